#pragma once
#include <functional>

// SIGTERM, SIGINT and SIGHUP as a request to close the program in good order: the
// request reaches onStop on the event loop's thread, at the next pass of the event loop
// (a running job passes it between its steps). A second signal ends the program at once,
// as if no handler were installed, for a job that no longer answers.
namespace StopSignals {

bool Install(std::function<void(int signal)> onStop);
// The signal that asked the program to stop; 0 while none has.
int Received();

} // namespace StopSignals
