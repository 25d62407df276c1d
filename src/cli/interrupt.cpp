#include "cli/interrupt.h"

#include "streams/tempfile.h"

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signal) {
    BSE::RemoveOpenTemporaryFiles();
    // Ends by the signal itself: its default action, then raised again on return.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signal, &fallback, nullptr);
    (void)::raise(signal);
}

} // namespace

CInterruptCleanup::CInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    for (int i = 0; i < kSignalCount; ++i) {
        // A signal that the caller ignores (a run started with nohup or in the background of
        // a shell without job control) stays ignored.
        (void)::sigaction(kSignals[i], nullptr, &m_saved[i]);
        if (m_saved[i].sa_handler != SIG_IGN)
            (void)::sigaction(kSignals[i], &action, nullptr);
    }
}

CInterruptCleanup::~CInterruptCleanup() {
    for (int i = 0; i < kSignalCount; ++i)
        (void)::sigaction(kSignals[i], &m_saved[i], nullptr);
}
