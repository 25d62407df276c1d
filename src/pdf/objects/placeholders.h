// The signature placeholders: room for a signature's byte range and contents that the writer
// reserves and the signer fills in later.
#pragma once

#include <cstdint>

#include "pdf/objects/array.h"
#include "pdf/objects/values.h"

namespace PDF {

// The contents placeholder: a string of n zero bytes, written as "<", n times "00" and ">"
// (the written width 2n+2), and the position at which the writer wrote its "<" (-1 before).
class CContentsObject : public CStringObject {
public:
    explicit CContentsObject(int nBytes);

    bool IsPlaceholder() override { return true; }

    int64_t GetPosition() const { return m_nPosition; }
    void SetPosition(int64_t nPosition) { m_nPosition = nPosition; }
    // Characters the writer writes: the hexadecimal string with its two angle brackets.
    int64_t GetWidth() const { return m_nWidth; }

protected:
    ~CContentsObject() override = default;

private:
    int64_t m_nPosition = -1;
    int64_t m_nWidth;
};

// The byte-range placeholder: the array [0 2147483647 2147483647 2147483647], the contents
// placeholder it belongs to, the position at which the writer wrote the array and the number of
// bytes it wrote for it.
class CByteRangeObject : public CArrayObject {
public:
    explicit CByteRangeObject(CContentsObject* pContents);

    bool IsPlaceholder() override { return true; }

    CContentsObject* GetContents() const { return m_pContents; }
    int64_t GetPosition() const { return m_nPosition; }
    void SetPosition(int64_t nPosition) { m_nPosition = nPosition; }
    int64_t GetWrittenLength() const { return m_nWrittenLength; }
    void SetWrittenLength(int64_t nLength) { m_nWrittenLength = nLength; }

protected:
    ~CByteRangeObject() override;

private:
    CContentsObject* m_pContents; // one reference held
    int64_t m_nPosition = -1;
    int64_t m_nWrittenLength = 0;
};

} // namespace PDF
