// The encodings that a simple font's own data defines: the font's built-in encoding
// (CIntrinsicEncoding) and a base encoding edited by /Differences (CDifferenceEncoding).
// CEncoding::CreateFromObject and CEncoding::CreateIntrinsic (declared with CEncoding) are
// defined here.
#pragma once

#include "text/encodings/encoding.h"

namespace PDF {

class CFont;
class CObject;

class CIntrinsicEncoding : public CSimpleEncoding {
public:
    explicit CIntrinsicEncoding(CFont* pFont);
    ~CIntrinsicEncoding() override;
    CIntrinsicEncoding(const CIntrinsicEncoding&) = delete;
    CIntrinsicEncoding& operator=(const CIntrinsicEncoding&) = delete;

    const char* GetName() const override { return "IntrinsicEncoding"; }
    bool HasMappings() const override;

private:
    void SetName(int code, const char* name);
};

class CDifferenceEncoding : public CSimpleEncoding {
public:
    // From an encoding dictionary (/BaseEncoding, /Differences) of a font (may be null).
    CDifferenceEncoding(CObject* pDictionary, CFont* pFont);
    // To be filled by hand (SetGlyphName, then Update) over a named base encoding or none.
    explicit CDifferenceEncoding(const char* szBaseName);
    ~CDifferenceEncoding() override;
    CDifferenceEncoding(const CDifferenceEncoding&) = delete;
    CDifferenceEncoding& operator=(const CDifferenceEncoding&) = delete;

    const char* GetName() const override { return "DifferenceEncoding"; }
    bool HasMappings() const override;

    void SetGlyphName(int code, const char* name);
    void Update();
    const CEncoding* GetBaseEncoding() const { return m_pBase; }

private:
    void SetName(int code, const char* name);
    CEncoding* m_pBase = nullptr;
};

} // namespace PDF
