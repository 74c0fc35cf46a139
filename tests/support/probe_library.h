// The fault probe's fault inside a library of the system's, which the probe
// (unlike the shipped program) links dynamically.
#pragma once

// Prints the library's file name, the start of its image and the page it is
// made to read, in hexadecimal, on one line of standard output; then reads
// that page, which may not be read, inside the library.  Returns only if
// that cannot be set up.
int FaultInSystemLibrary();

// Sends the probe the fault signal `signal` and writes "held" on a line of
// standard output when it is then waiting rather than delivered, "delivered"
// when it came back from a handler.  POSIX systems only.
void SendFaultSignalToSelf(int signal);
