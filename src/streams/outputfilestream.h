// A file stream that writes a new version of a target file safely.
//
// The data goes into a temporary file made with mkstemp in the target's folder (so that the
// final rename stays on one file system); only Commit puts it in place, by renaming it over the
// target. Until then the target is untouched: a stream released without Commit, or a Commit
// that fails, removes the temporary file, and an old target keeps its bytes.
//
// The stream is read-write and seekable like a CFileStream of mode 2. GetName (and the paths
// in its error reports) answer the target path, the one users know; GetTemporaryPath answers
// where the data lives until Commit. Clone reads the data written so far (over a duplicated
// descriptor of the temporary file).
//
// The temporary file gets the permissions a newly created file would get (0666 less the
// umask), not mkstemp's 0600. A target that is a symbolic link to a regular file (or to
// nothing) is replaced by the new file (the link's destination is not written).
//
// A target that is a character device (/dev/null), a named pipe or a socket, also through a
// symbolic link (/dev/stdout), is never replaced: the temporary file is made in the system's
// temporary folder (CFile::SetToTempDirectory), and Commit writes the data into the target and
// then removes the temporary file. A write that the target refuses (/dev/full) is a failed
// Commit. A block device is refused (EPERM) as the stream is made: it is neither overwritten
// nor replaced.
//
// The temporary file is named ".pdfa-<process id>-XXXXXX" and the stream holds an flock on it
// while it lives. A process killed without a chance to clean up (SIGKILL, a power failure)
// leaves that file behind; RemoveStaleTemporaries, called by a later run, removes the ones whose
// process is gone and that nobody holds locked. A signal handler that ends the process removes
// the temporary files of the streams that are not committed with RemoveOpenTemporaryFiles
// (tempfile.h).
#pragma once

#include <cstddef>
#include <string>

#include "streams/filestream.h"

namespace BSE {

class COutputFileStream : public CFileStream {
public:
    // Creates the temporary file for the target path. A failure (a folder that does not exist
    // or cannot be written, a target that is a directory) is reported to the error context
    // and leaves a stream whose IsValid is false.
    explicit COutputFileStream(const char* targetPath, IErrorContext* errorContext = nullptr);

    // Writes all of the data or reports why not: a short write of the system is continued, and
    // the first failed write is reported to the error context with the system's reason (later
    // ones are not). Commit then refuses to put incomplete data in place.
    std::size_t Write(const unsigned char* data, std::size_t n) override;
    bool HasWriteFailed() const { return m_bWriteFailed; }
    // Records a failure to write the data that happened outside the stream (a rewrite of the
    // temporary file by its path), with the system's error number; it is not reported here.
    // Commit then refuses as after a failed Write. Only the first failure is kept.
    void SetWriteFailed(int errnum);
    // The system's error number of the first failure (a write, or the flush or rename of
    // Commit); 0 without one.
    int GetSystemError() const { return m_nWriteError; }

    // Flushes the data to the device and renames the temporary file over the target. False,
    // with a report to the error context, when the stream is not valid, a write failed, or
    // flushing or renaming fails; the temporary file is then removed and the stream closed.
    // After a successful Commit the stream stays open on the file that is now the target, and
    // a second Commit only flushes again.
    bool Commit();
    bool IsCommitted() const { return m_bCommitted; }
    // Without flushing, Commit only renames: a failed or killed run still never leaves a partial
    // target, but a system crash soon after may (the data may not have reached the device). For
    // outputs that are cheap to make again, such as a rendered page; the default flushes.
    void SetFlushOnCommit(bool bFlush) { m_bFlushOnCommit = bFlush; }

    const char* GetTargetPath() const { return m_target.c_str(); }
    // The temporary file's path while it exists; empty when it could not be made and after
    // Commit (it is the target then, or removed).
    const char* GetTemporaryPath() const { return m_temporary.c_str(); }

    // Removes, in the folder of the target path's temporary files, the temporary files of
    // output file streams whose process has ended without removing them: files of this user named
    // ".pdfa-<process id>-XXXXXX" whose process does not run and which nobody holds locked.
    // Files of running processes, of other users and of any other name stay. Answers the
    // number of files removed.
    static int RemoveStaleTemporaries(const char* targetPath);

protected:
    // Without Commit, closes and removes the temporary file.
    ~COutputFileStream() override;

private:
    struct SCreated {
        int fd;
        std::string temporary;
        int openSlot; // of RemoveOpenTemporaryFiles
        bool bIntoTarget; // the target is written into at Commit, not replaced
    };
    static SCreated Create(const char* targetPath, IErrorContext* errorContext);
    COutputFileStream(const char* targetPath, IErrorContext* errorContext, SCreated created);
    // Reports the failure, closes the stream and removes the temporary file; answers false.
    bool Abandon(int errnum, bool bReport = true);
    // Writes the temporary file's data into the target (opened for writing, not created); the
    // system's error number of a failure, else 0.
    int WriteIntoTarget() const;

    std::string m_target;
    std::string m_temporary;
    int m_nOpenSlot = -1; // where RemoveOpenTemporaryFiles finds the temporary file; -1: nowhere
    bool m_bCommitted = false;
    bool m_bIntoTarget = false;
    bool m_bFlushOnCommit = true;
    bool m_bWriteFailed = false; // reported when it happened
    int m_nWriteError = 0; // the system's error number of the first failure
};

} // namespace BSE
