// The interactive mode's command loop: JSON commands on standard input, frames and replies on standard output.
#pragma once

class Session;

// Handles commands until "quit" or the end of standard input. Failed commands are answered and the loop goes
// on; only a failure outside a command (reading the input) or standard output lost (OutputLost) leaves it by
// an exception.
void runCommandLoop(Session& session);
