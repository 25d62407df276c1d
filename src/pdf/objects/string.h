// The raw bytes of a PDF string.
#pragma once

#include <cstddef>

namespace PDF {

// The bytes of a PDF string: any byte value (zero included), not zero-terminated, in a heap
// buffer whose size follows a fixed rule (see SetLength). A string that never held bytes, or
// was cleared, has no buffer.
//
// There is one shared empty string (GetEmpty), the answer for a missing string; every
// assigning or appending operation leaves it unchanged and returns it.
//
// Growing a buffer throws the out-of-memory error; the string is then left as it was.
class CString {
public:
    CString() = default;
    // The bytes of a C string without its terminator; null gives the empty string.
    CString(const char* szText);
    CString(const void* pData, int nLength);
    CString(const CString& other);
    // Takes over buffer, length and capacity; the source is left empty.
    CString(CString&& other) noexcept;
    virtual ~CString();

    // Copies the bytes; a source without buffer clears the target.
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    // The bytes of a C string without terminator; null clears.
    CString& operator=(const char* szText);

    // The bytes from a buffer and a length (a negative length counts as 0).
    CString& Set(const void* pData, int nLength);
    // Frees its own buffer and takes over the other's buffer, length and capacity; the other
    // is left empty.
    CString& MoveFrom(CString& other);
    CString& Append(const void* pData, int nLength);
    // A C string's bytes; null appends nothing.
    CString& Append(const char* szText);
    // Another string's bytes; one without buffer appends nothing.
    CString& Append(const CString& other);
    CString& Append(char c);

    // Sets the length to n bytes; the bytes between the old and the new length are zero.
    // The capacity is 0 for n = 0 (the buffer is freed), 2 for n of 1 or 2, the smallest power
    // of two not below n (at least 4) up to 4096, and the smallest multiple of 4096 not below n
    // beyond. The buffer is reallocated only when the capacity changes, shrinking included.
    // A negative n counts as 0.
    void SetLength(int n);
    // Frees the buffer: no data, length and capacity 0.
    void Clear();

    // The bytes, or null when there is no buffer.
    unsigned char* GetData() { return m_pData; }
    const unsigned char* GetData() const { return m_pData; }
    int GetLength() const { return m_nLength; }
    int GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nLength == 0; }
    // The byte at an index; for an index outside 0..length-1 a shared zero byte.
    const unsigned char* GetAt(int i) const;

    // Equal when the lengths and the bytes are equal (two strings without buffer are equal).
    bool operator==(const CString& other) const;
    bool operator!=(const CString& other) const { return !(*this == other); }
    // Byte order: unsigned bytes over the shorter length; on a tie the shorter string comes
    // first; a string without buffer comes before every string with one.
    bool operator<(const CString& other) const { return Compare(other) < 0; }
    bool operator>(const CString& other) const { return Compare(other) > 0; }
    bool operator<=(const CString& other) const { return Compare(other) <= 0; }
    bool operator>=(const CString& other) const { return Compare(other) >= 0; }
    // Negative, 0 or positive by the byte order above.
    int Compare(const CString& other) const;

    // The shared empty string.
    static CString& GetEmpty();
    bool IsSharedEmpty() const { return this == &GetEmpty(); }

    // The capacity that SetLength gives for n bytes.
    static int CapacityFor(int n);

protected:
    // Called after every change of the bytes (the text string empties its caches here).
    virtual void OnChange() {}

private:
    // Length n with the capacity rule, keeping the first bytes; answers false for the shared
    // empty string.
    bool Resize(int n);
    CString& Assign(const void* pData, int nLength);

    unsigned char* m_pData = nullptr;
    int m_nLength = 0;
    int m_nCapacity = 0;
};

} // namespace PDF
