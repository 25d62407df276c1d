// Generators of the data of a font descriptor's /CIDSet stream and of a CIDFontType2 font's
// /CIDToGIDMap stream from tables the converter keeps in memory. Neither reads an inner stream
// nor copies its table: the caller keeps the table alive until the data are copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/filter.h"

namespace PDF {

// One bit per CID, most significant first; CID 0 is always present. Trailing absent CIDs
// are not written.
class CCIDSetStream : public BSE::CDecodeFilter {
public:
    CCIDSetStream(int nCount, const unsigned char* pPresent);

    bool IsValid() const override { return m_pPresent != nullptr; }
    bool Reset() override;
    std::size_t GetBlockSize() override;
    int GetCount() const { return m_nCount; }

protected:
    ~CCIDSetStream() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    int32_t m_nCount;
    const unsigned char* m_pPresent;
};

// Two bytes per CID, big-endian glyph indices; 0xFFFF (no glyph) is written as glyph 0.
class CCIDToGIDStream : public BSE::CDecodeFilter {
public:
    CCIDToGIDStream(int nCount, const unsigned short* pGlyphs);

    bool IsValid() const override { return m_pGlyphs != nullptr && m_nCount > 0; }
    bool Reset() override;
    // Only whole entries: with room for less than one entry nothing is read and the data
    // do not end.
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::size_t GetBlockSize() override;

protected:
    ~CCIDToGIDStream() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    int32_t m_nCount;
    const unsigned short* m_pGlyphs;
};

} // namespace PDF
