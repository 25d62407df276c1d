// The encodings that a simple font's own data defines: the font's built-in encoding
// (CIntrinsicEncoding) and a base encoding edited by /Differences (CDifferenceEncoding).
// CEncoding::CreateFromObject and CEncoding::CreateIntrinsic (declared with CEncoding) are
// defined here, and the program-wide pool that lets fonts share equal encodings.
#pragma once

#include <cstddef>

#include "text/encodings/encoding.h"

namespace PDF {

class CFont;
class CObject;

// A simple encoding whose glyph names come from a font's own data. A name of the glyph list
// points at the list's own copy of it; only other names are copied, owned by the encoding and
// freed with it. Every name starts null (the derived encoding sets them).
class CFontDataEncoding : public CSimpleEncoding {
public:
    ~CFontDataEncoding() override;
    CFontDataEncoding(const CFontDataEncoding&) = delete;
    CFontDataEncoding& operator=(const CFontDataEncoding&) = delete;

protected:
    CFontDataEncoding();
    // Gives the code (0 to 255) the name (null and empty: the empty name) and frees a name of
    // its own that the code had. Answers the glyph-list index of the name, or -1 when the name
    // is not in the list (and was copied). Allocation failure throws and keeps the old name.
    int SetName(int code, const char* name);

private:
    bool IsOwned(int code) const { return (m_aOwned[code >> 3] >> (code & 7)) & 1; }
    // One bit per code: its name is a copy of its own.
    unsigned char m_aOwned[32] = {};
};

class CIntrinsicEncoding : public CFontDataEncoding {
public:
    explicit CIntrinsicEncoding(CFont* pFont);

    const char* GetName() const override { return "IntrinsicEncoding"; }
    bool HasMappings() const override;
};

class CDifferenceEncoding : public CFontDataEncoding {
public:
    // From an encoding dictionary (/BaseEncoding, /Differences) of a font (may be null).
    CDifferenceEncoding(CObject* pDictionary, CFont* pFont);
    // To be filled by hand (SetGlyphName, then Update) over a named base encoding or none.
    explicit CDifferenceEncoding(const char* szBaseName);
    ~CDifferenceEncoding() override;

    const char* GetName() const override { return "DifferenceEncoding"; }
    bool HasMappings() const override;

    void SetGlyphName(int code, const char* name);
    void Update();
    const CEncoding* GetBaseEncoding() const { return m_pBase; }

private:
    CEncoding* m_pBase = nullptr;
};

// Shared encodings. ShareEncoding takes over a new encoding (null gives null) and answers the one
// its holder keeps: a built-in or predefined simple encoding (nobody changes those) comes from a
// program-wide pool, where encodings of the same kind with the same glyph names and values, code
// for code, are one instance (the copies of a font that a merged document repeats hold one); a
// differences encoding and any other encoding come back as they are. The holder gives it back with
// ReleaseEncoding, never delete: the last holder of a pooled encoding frees it, an encoding that
// is not pooled is deleted at once. Safe to use from several threads.
CEncoding* ShareEncoding(CEncoding* pEncoding);
void ReleaseEncoding(CEncoding* pEncoding);
// The number of encodings the pool holds (for diagnostics and tests).
std::size_t GetSharedEncodingCount();

} // namespace PDF
