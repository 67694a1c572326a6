// SIGTERM, SIGHUP and SIGINT end the editor the way a closed window does:
// their handler only requests the quit (QuitCause::Signal); every key wait
// then returns and the program ends on its one way out, where it keeps
// unsaved changes. A second one, while that first request is on its way
// (during the recovery write, say), changes nothing: the write ends and
// the program with it. A third ends the program at once, killed by that
// signal as if it had not been caught.
#pragma once

// Installs the handlers, remembering the ones before.
void catchQuitSignals();
// Puts the handlers from before back.
void releaseQuitSignals();
// The signal that requested the quit; 0 when none did.
int quitSignal();
