// Removal of the run's temporary files when SIGINT or SIGTERM ends the run.
//
// While a CInterruptCleanup lives, those signals first remove the temporary files of the output
// file streams that are not committed (the output, the log, a linearized rewrite) and then end
// the process as the signal would have (the exit status still names the signal).
#pragma once

#include <signal.h>

class CInterruptCleanup {
public:
    CInterruptCleanup();
    ~CInterruptCleanup();
    CInterruptCleanup(const CInterruptCleanup&) = delete;
    CInterruptCleanup& operator=(const CInterruptCleanup&) = delete;

private:
    struct sigaction m_saved[2];
};
