#include "platform/signals.h"

#include <signal.h>

#include "platform/keyboard.h"

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int QUIT_SIGNAL_COUNT = sizeof kQuitSignals / sizeof kQuitSignals[0];
struct sigaction before[QUIT_SIGNAL_COUNT];

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t received = 0;

// Only what is safe in a handler: a flag, or the default action again.
// The second signal comes while the way out is under way (a reflexive
// double Ctrl-C): the recovery write it may cut takes milliseconds, so it
// is let end. Only a third ends the program at once.
void onQuitSignal(int signal) {
    received = received + 1;
    if (received == 2) return;
    if (received > 2) {
        struct sigaction fallBack {};
        fallBack.sa_handler = SIG_DFL;
        sigemptyset(&fallBack.sa_mask);
        sigaction(signal, &fallBack, nullptr);
        // Blocked while the handler runs; delivered as it returns.
        raise(signal);
        return;
    }
    caught = signal;
    requestQuit(QuitCause::Signal);
}

}  // namespace

void catchQuitSignals() {
    caught = 0;
    received = 0;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // The other quit signals wait while the handler runs, so the second
    // one always sees the first's flag. Interrupted calls go on: the
    // waits look at the flag themselves.
    for (int s : kQuitSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < QUIT_SIGNAL_COUNT; i++) sigaction(kQuitSignals[i], &action, &before[i]);
}

void releaseQuitSignals() {
    for (int i = 0; i < QUIT_SIGNAL_COUNT; i++) sigaction(kQuitSignals[i], &before[i], nullptr);
}

int quitSignal() { return caught; }
