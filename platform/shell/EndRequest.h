// EndRequest: what asks the application to end without ending it. SIGTERM (a
// desktop's log-out, a task or service manager), SIGHUP (the terminal that started
// it closes) and SIGINT (ctrl + C) only note the request; the main loop (the desktop
// window's turns, a tour's steps and waits) sees it within a frame and leaves, and the
// application's one end (runApplication) runs on the main thread. A second signal
// while the end runs notes nothing new.
#pragma once

namespace shell {

// Catches SIGTERM, SIGHUP and SIGINT from now on (the handler only notes the signal),
// leaving a SIGHUP that was ignored when the process started ignored, and ignores
// SIGPIPE; the three are unblocked (the command `cubby` holds them blocked while the
// application's program loads). The program calls it before its libraries start, so a
// signal that comes while the application still starts is noted too and ends it once
// its main loop runs.
void catchEndSignals();
// True once a signal (or requestEnd) asked for the end; clearEndRequest forgets it.
bool endRequested();
// The signal that asked, 0 when none did (or requestEnd did).
int endSignal();
void requestEnd();
void clearEndRequest();

}  // namespace shell
