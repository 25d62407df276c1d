#include "cli/interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

const int kSignals[2] = {SIGINT, SIGTERM};

// The watched paths; the handler reads them, the run swaps them with the signals blocked.
std::atomic<char*> g_watched[CInterruptCleanup::eSlots];

extern "C" void RemoveWatchedAndEnd(int signal) {
    for (std::atomic<char*>& slot : g_watched) {
        const char* path = slot.load();
        if (path != nullptr)
            (void)::unlink(path);
    }
    // Ends by the signal itself: its default action, then raised again on return.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signal, &fallback, nullptr);
    (void)::raise(signal);
}

// Blocks the two signals in this thread while it lives.
class CBlocked {
public:
    CBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals)
            sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &m_saved);
    }
    ~CBlocked() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
    CBlocked(const CBlocked&) = delete;
    CBlocked& operator=(const CBlocked&) = delete;

private:
    sigset_t m_saved;
};

} // namespace

CInterruptCleanup::CInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveWatchedAndEnd;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    for (int i = 0; i < 2; ++i) {
        // A signal that the caller ignores (a run started with nohup or in the background of
        // a shell without job control) stays ignored.
        (void)::sigaction(kSignals[i], nullptr, &m_saved[i]);
        if (m_saved[i].sa_handler != SIG_IGN)
            (void)::sigaction(kSignals[i], &action, nullptr);
    }
}

CInterruptCleanup::~CInterruptCleanup() {
    for (int i = 0; i < 2; ++i)
        (void)::sigaction(kSignals[i], &m_saved[i], nullptr);
    for (int i = 0; i < eSlots; ++i)
        Forget(static_cast<ESlot>(i));
}

void CInterruptCleanup::Watch(ESlot slot, const char* path) {
    char* copy = path != nullptr && *path != 0 ? ::strdup(path) : nullptr;
    char* old;
    {
        const CBlocked blocked;
        old = g_watched[slot].exchange(copy);
    }
    std::free(old);
}
