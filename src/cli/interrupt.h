// Removal of the run's temporary files when SIGINT or SIGTERM ends the run.
//
// While a CInterruptCleanup lives, those signals first remove the files it watches and then end
// the process as the signal would have (the exit status still names the signal). Up to two files
// are watched, each in its own slot; a watched path is copied.
#pragma once

#include <signal.h>

class CInterruptCleanup {
public:
    enum ESlot { eOutput = 0, eLog = 1, eSlots = 2 };

    CInterruptCleanup();
    ~CInterruptCleanup();
    CInterruptCleanup(const CInterruptCleanup&) = delete;
    CInterruptCleanup& operator=(const CInterruptCleanup&) = delete;

    // Watches the path in the slot (an empty path or null watches none).
    void Watch(ESlot slot, const char* path);
    void Forget(ESlot slot) { Watch(slot, nullptr); }

private:
    struct sigaction m_saved[2];
};
