// The number of handles (Windows) or file descriptors (POSIX) the process has
// open, to show that an operation closes everything it opened.
#pragma once

int OpenHandleCount();
