// Standard output tuned for pixel blocks.
#pragma once

// When standard output is a pipe, asks the kernel for a 1 MiB pipe buffer: a full-size frame then crosses in
// far fewer wake-ups of the reader. Nothing changes when it is not a pipe or the kernel refuses.
void widenOutputPipe();
