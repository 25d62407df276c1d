// A byte stream over a file.
//
// Modes: 1 read-only; 2 read-write, created when absent and truncated; 3
// read-write, created when absent, not truncated; 4 as 2. New files get the
// permissions 0666 less the umask. The empty path means standard input in mode 1,
// standard output in mode 2 and standard error in mode 4 (these descriptors are
// not closed). A directory cannot be opened, nor a character device for reading (ESPIPE:
// data without an end, such as /dev/zero, or a terminal, which every whole read would wait on
// or read without end; a pipe is read to its end). A failure is reported to the error
// context (none: not reported), kept as the thread's last error, and leaves a
// stream whose IsValid is false.
//
// Regular files are read and written at the stream's own 64-bit position, so a
// clone (over a duplicated descriptor) reads independently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/object.h"
#include "streams/stream.h"

namespace BSE {

class IErrorContext;

class CFileStream : public CObject, public IBasicStream<unsigned char> {
public:
    enum EMode { eRead = 1, eWrite = 2, eReadWrite = 3, eWriteStdErr = 4 };

    CFileStream(const char* path, int mode, IErrorContext* errorContext = nullptr);
    // Takes over an open descriptor (closed by the stream) with its path; a
    // negative descriptor gives an invalid stream without a report.
    CFileStream(int fd, const char* path, bool writable, IErrorContext* errorContext);
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    bool IsValid() const override { return m_fd >= 0; }
    // The file's size, -1 for pipes and terminals. Only this stream is taken to change the
    // file (a clone only reads): the size is asked for once and then follows the writes.
    std::int64_t GetLength() override;
    // True for a file that can be positioned (a regular file).
    bool IsReReadable() override { return m_fd >= 0 && m_bSeekable; }
    bool Reset() override { return Seek(0); }
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override { return m_fd >= 0 ? m_nPosition : -1; }
    // A negative position counts from the end; a read-only file cannot be
    // positioned behind its end.
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override { return kDefaultBlockSize; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;
    bool IsFile() override { return m_fd >= 0 && !m_path.empty(); }
    const char* GetName() override { return m_path.empty() ? nullptr : m_path.c_str(); }
    // A reader over a duplicated descriptor, at position 0; null for pipes.
    IStreamBase<unsigned char>* Clone() override;

    // Closes the file; the stream is invalid afterwards. False when closing failed.
    bool Close();
    // Flushes the file's data to the device.
    bool Sync();

protected:
    ~CFileStream() override;

    IErrorContext* GetErrorContext() const { return m_pErrorContext; }
    int m_fd = -1;

private:
    void Adopt(int fd);
    void Fail(int errnum);

    std::string m_path;
    IErrorContext* m_pErrorContext;
    std::int64_t m_nPosition = 0;
    bool m_bSeekable = false;
    bool m_bOwnsFd = true;
    bool m_bWritable = false;
    // The stream knows the size (m_nLength once asked for): all but clones.
    bool m_bOwnLength = true;
    std::int64_t m_nLength = -1;
};

} // namespace BSE
