// A new, uniquely named temporary file opened for reading and writing; the file
// is removed when the stream is destroyed (its last reference released), or by a
// signal handler that ends the process (RemoveOpenTemporaryFiles).
//
// The folder is PDFTMPDIR, else TMP, else "/tmp" (CFile::SetToTempDirectory);
// the file is made with mkstemp, so only its owner can read it (0600).
#pragma once

#include <signal.h>

#include <string>

#include "streams/filestream.h"

namespace BSE {

class CTempFileStream : public CFileStream {
public:
    explicit CTempFileStream(IErrorContext* errorContext = nullptr);

protected:
    ~CTempFileStream() override;

private:
    struct SCreated {
        int fd;
        std::string path;
        int openSlot;
    };
    static SCreated Create(IErrorContext* errorContext);
    CTempFileStream(IErrorContext* errorContext, const SCreated& created);
    int m_nOpenSlot = -1; // of RemoveOpenTemporaryFiles
};

// The temporary files of this process that a signal handler ending it removes
// (RemoveOpenTemporaryFiles): the files of temporary file streams while they live and of output
// file streams until they are committed, up to 64 at a time (a file beyond is only removed by
// its stream). KeepOpenTemporary answers the slot that now holds a copy of the path, -1 when
// all are taken; DropOpenTemporary frees a slot (and sets it to -1). A file made and kept
// within one scope with the signals blocked (CSignalsBlocked) is never left behind by a
// handler that runs in between.
int KeepOpenTemporary(const std::string& path);
void DropOpenTemporary(int& slot);
// Only unlinks: a signal handler may call it.
void RemoveOpenTemporaryFiles();

// Blocks every signal in the thread for its scope.
class CSignalsBlocked {
public:
    CSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_saved);
    }
    ~CSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
    CSignalsBlocked(const CSignalsBlocked&) = delete;
    CSignalsBlocked& operator=(const CSignalsBlocked&) = delete;

private:
    sigset_t m_saved;
};

// Creates a new file from a pattern ending in "XXXXXX" (mkostemp, close-on-exec, mode 0600):
// the open descriptor, and the name made in the pattern. A failure is reported for szReportName
// (the pattern when null) and answers -1.
int CreateUniqueFile(std::string& pattern, IErrorContext* errorContext, const char* szReportName = nullptr);

} // namespace BSE
