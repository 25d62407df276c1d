// The byte and character stream interface used by every reader and writer.
//
// IStreamBase<T> declares every stream operation in its fixed virtual order and
// gives the generic operations (CopyFrom and the ones after it) bodies built on
// the basic ones. IBasicStream<T> adds default bodies for the basic operations a
// stream can do without (Skip, Tell, Seek, ReadEx, names, Clone ...), so a new
// stream class only implements IsValid, Reset, Read and Write and what it can do
// better.
//
// Conventions:
// - Positions and lengths are 64-bit; -1 means unknown.
// - Read answers the count delivered, 0 at the end or on an error; ReadEx answers
//   -1 on an error instead.
// - Objects answered by Clone are new objects whose count is 0; the caller takes
//   the first reference (usually by putting them into a CObjectPtr).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/object.h"

namespace BSE {

class IErrorContext;

// The largest 64-bit value: "no limit" for CopyFrom.
constexpr std::int64_t kStreamNoLimit = std::numeric_limits<std::int64_t>::max();

// The preferred chunk size of file, memory and buffered streams, and the default.
constexpr std::size_t kDefaultBlockSize = 8192;

template <class T> class IStreamBase : public virtual IObject {
public:
    // Slot 2 is IObject::IsValid: the stream is usable (false for a stream that
    // could not be opened, a closed or a failed stream).

    // The length in units, -1 when unknown.
    virtual std::int64_t GetLength() = 0;
    // True when the stream can be read a second time (after Reset).
    virtual bool IsReReadable() = 0;
    // Back to position 0, clearing the end state; false when the stream cannot restart.
    virtual bool Reset() = 0;
    // n units forward; -1 to the end.
    virtual bool Skip(std::int64_t n) = 0;
    // The current position, or -1.
    virtual std::int64_t Tell() = 0;
    // To an absolute position; a negative position counts from the end. False on failure.
    virtual bool Seek(std::int64_t position) = 0;
    // The preferred chunk size (1 when unknown).
    virtual std::size_t GetBlockSize() = 0;
    // Up to n units into the buffer; the count read, 0 at the end or on an error.
    virtual std::size_t Read(T* buffer, std::size_t n) = 0;
    // As Read, but -1 on an error.
    virtual std::ptrdiff_t ReadEx(T* buffer, std::size_t n) = 0;
    // The count taken, 0 on an error.
    virtual std::size_t Write(const T* data, std::size_t n) = 0;
    // True for a stream over a file that has a path.
    virtual bool IsFile() = 0;
    // The path of a file stream (locale 8-bit text), or null.
    virtual const char* GetName() = 0;
    // Another name for GetName.
    const char* GetFileName() { return GetName(); }
    // An independent reader over the same data (a new object), or null.
    virtual IStreamBase* Clone() = 0;

    // Copies the source, from its current position, into this stream until its end
    // or until maxLength units (kStreamNoLimit: no limit). Chunks have the source's
    // block size, or this stream's when that is smaller and not the default. False
    // on a read failure or when a chunk cannot be written. The flags are reserved.
    virtual bool CopyFrom(IStreamBase* source, std::int64_t maxLength = kStreamNoLimit,
                          int flags = 0);
    // Compares the remaining data of this stream with the remaining data of the
    // other: 0 when both deliver the same units, else negative when this stream's
    // data sorts first (a stream that ends first sorts first) and positive when it
    // sorts last. A null other stream or a read error answers a non-zero value.
    virtual int Compare(IStreamBase* other);
    // Repeats Write until all is written; false when a Write takes nothing.
    virtual bool WriteAll(const T* data, std::size_t n);
    // Repeats Read until n units or the end; the count read (0 on an error).
    virtual std::size_t ReadAll(T* buffer, std::size_t n);
    // Repeats ReadEx until n units or the end; -1 on an error.
    virtual std::ptrdiff_t ReadAllEx(T* buffer, std::size_t n);
    // Replaces the buffer's content with the whole remaining data; false on failure.
    virtual bool ReadToBuffer(std::vector<T>& buffer);

protected:
    ~IStreamBase() override = default;
};

template <class T = unsigned char> class IBasicStream : public IStreamBase<T> {
public:
    std::int64_t GetLength() override { return -1; }
    bool IsReReadable() override { return false; }
    // Reads and drops n units; -1 reads to the end.
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override { return -1; }
    bool Seek(std::int64_t) override { return false; }
    std::size_t GetBlockSize() override { return kDefaultBlockSize; }
    std::ptrdiff_t ReadEx(T* buffer, std::size_t n) override {
        return static_cast<std::ptrdiff_t>(this->Read(buffer, n));
    }
    std::size_t Write(const T*, std::size_t) override { return 0; }
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }
    IStreamBase<T>* Clone() override { return nullptr; }

protected:
    ~IBasicStream() override = default;
};

extern template class IStreamBase<unsigned char>;
extern template class IBasicStream<unsigned char>;
extern template class IStreamBase<unsigned short>;
extern template class IBasicStream<unsigned short>;
extern template class IStreamBase<wchar_t>;
extern template class IBasicStream<wchar_t>;

} // namespace BSE
