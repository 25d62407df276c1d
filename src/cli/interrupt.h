// Removal of the run's temporary files when SIGINT, SIGTERM or SIGHUP (its terminal or session
// went away) ends the run.
//
// While a CInterruptCleanup lives, those signals first remove the temporary files of the output
// file streams that are not committed (the output, the log, a linearized rewrite) and of the
// temporary file streams, and then end the process as the signal would have (the exit status
// still names the signal).
#pragma once

#include <signal.h>

class CInterruptCleanup {
public:
    CInterruptCleanup();
    ~CInterruptCleanup();
    CInterruptCleanup(const CInterruptCleanup&) = delete;
    CInterruptCleanup& operator=(const CInterruptCleanup&) = delete;

private:
    static constexpr int kSignalCount = 3;
    struct sigaction m_saved[kSignalCount];
};
