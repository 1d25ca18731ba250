// Messages of the libraries the program uses, kept off standard error.
#pragma once

// Qt's warnings (and those of the image libraries it passes on) are dropped: outside encoder mode standard
// error stays empty, and in encoder mode it carries only ffmpeg's messages and the program's failure line. A
// fatal message still ends the process, as Qt always does after one.
void keepLibraryMessagesOffStandardError();
