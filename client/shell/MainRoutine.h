// The client's main routine, between the start and the end of the kit
// binding: the restart flag, the title, the main window, the data module
// with the help viewer, the message loop, the restart program after a
// restore, and the destruction of the windows, the main window last.
#pragma once

#include <string>

class TApplication;

// The restart program: the program folder plus "Brontel".
std::string RestartProgramPath();

// Runs the client in the application and returns its exit code, 0. After a
// failed start-up the main window is never shown and the loop not entered.
// While another client holds the program folder (ClientLock.h), it shows a
// notice and returns before it reads or writes any data file: after a second,
// or after ten while that client is marked as ending for the restart after a
// restore, which it marks itself before it starts the restart program.
int RunMainRoutine(TApplication& application);

