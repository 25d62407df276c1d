#include "text/fonts/fontencodings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/object.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// The one empty name the encodings share: most codes of a subset font have no glyph name, and
// a copy each would cost an allocation per code and font.
const char kEmptyName[] = "";

const char* CopyName(const char* name) {
    if (name == nullptr || *name == 0)
        return kEmptyName;
    const std::size_t n = std::strlen(name);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p == nullptr)
        throw BSE::GetOutOfMemoryError();
    std::memcpy(p, name, n + 1);
    return p;
}

void FreeName(const char* name) {
    if (name != kEmptyName)
        std::free(const_cast<char*>(name));
}

// The standard-14 record of a font's name without its subset tag, or -1.
int StandardRecordOf(CFont* pFont) {
    const unsigned short* name = pFont->GetName();
    if (name == nullptr)
        return -1;
    std::size_t n = 0;
    while (name[n] != 0)
        ++n;
    if (n > 7 && name[6] == '+')
        name += 7;
    return FindStandardFontAlias(name);
}

bool AnyUnicode(const unsigned short* values) {
    for (int c = 0; c < 256; ++c)
        if (values[c] != 0)
            return true;
    return false;
}

} // namespace

// CIntrinsicEncoding -----------------------------------------------------------------------

CIntrinsicEncoding::CIntrinsicEncoding(CFont* pFont) {
    for (const char*& name : m_aGlyphNames)
        name = nullptr;
    try {
        if (pFont != nullptr && pFont->GetFontType() == 2) {
            const int record = StandardRecordOf(pFont);
            const char* encoding = record >= 0 ? g_standardFonts[record].m_szEncoding : nullptr;
            if (encoding == kSymbolEncodingName || encoding == kZapfDingbatsEncodingName) {
                const EEncodingBlock block =
                    encoding == kSymbolEncodingName ? eEncodingBlockSymbol : eEncodingBlockZapfDingbats;
                for (int c = 0; c < 256; ++c) {
                    const SGlyphListEntry& e = GetGlyphListEntry(g_encodingTables[block][c]);
                    SetName(c, e.m_szName);
                    m_aUnicodes[c] = e.m_nUnicode;
                }
            } else {
                for (int c = 0; c < 256; ++c) {
                    SetName(c, c == 0 ? ".notdef" : "");
                    m_aUnicodes[c] = 0;
                }
            }
        } else {
            CFontProgram* program = pFont != nullptr ? pFont->GetFontProgram() : nullptr;
            const char* const* names = program != nullptr ? program->GetEncoding() : nullptr;
            for (int c = 0; c < 256; ++c) {
                const char* name = names != nullptr && names[c] != nullptr ? names[c] : "";
                SetName(c, name);
                m_aUnicodes[c] = GetUnicodeFromGlyphName(name);
            }
        }
    } catch (...) {
        for (const char* name : m_aGlyphNames)
            FreeName(name);
        throw;
    }
    BuildIndexes();
}

CIntrinsicEncoding::~CIntrinsicEncoding() {
    for (const char* name : m_aGlyphNames)
        FreeName(name);
}

void CIntrinsicEncoding::SetName(int code, const char* name) {
    m_aGlyphNames[code] = CopyName(name);
}

bool CIntrinsicEncoding::HasMappings() const {
    return AnyUnicode(m_aUnicodes);
}

// CDifferenceEncoding ----------------------------------------------------------------------

CDifferenceEncoding::CDifferenceEncoding(const char* szBaseName) {
    for (const char*& name : m_aGlyphNames)
        name = nullptr;
    if (szBaseName != nullptr)
        m_pBase = CEncoding::Create(szBaseName, false);
}

CDifferenceEncoding::CDifferenceEncoding(CObject* pDictionary, CFont* pFont) {
    for (const char*& name : m_aGlyphNames)
        name = nullptr;
    try {
        CObjectPtr pBaseEncoding = pDictionary != nullptr ? (*pDictionary)["BaseEncoding"] : CObjectPtr();
        if (!pBaseEncoding.IsNull())
            m_pBase = CEncoding::CreateFromObject(pBaseEncoding, nullptr, false);
        // A /BaseEncoding that gives no encoding: the font's built-in one, as without the entry.
        if (m_pBase == nullptr)
            m_pBase = CEncoding::CreateIntrinsic(pFont);
        const char* const* baseNames = m_pBase->GetGlyphNames();
        for (int c = 0; c < 256; ++c) {
            SetName(c, baseNames != nullptr ? baseNames[c] : "");
            unsigned short u[2] = {};
            m_aUnicodes[c] = m_pBase->GetUnicode(static_cast<unsigned short>(c), u, 2) == 1 ? u[0] : 0;
        }
        if (pFont != nullptr)
            pFont->IsSymbolic();
        bool changed[256] = {};
        CObjectPtr pDifferences = pDictionary != nullptr ? (*pDictionary)["Differences"] : CObjectPtr();
        if (!pDifferences.IsNull() && pDifferences->IsArray()) {
            std::int64_t code = 0;
            const int n = pDifferences->GetSize();
            for (int i = 0; i < n; ++i) {
                CObjectPtr p = pDifferences[i];
                if (p.IsNull())
                    continue;
                if (p->IsInteger()) {
                    code = p->GetIntegerValue();
                } else if (p->IsName()) {
                    if (code >= 0 && code <= 255) {
                        FreeName(m_aGlyphNames[code]);
                        m_aGlyphNames[code] = nullptr;
                        SetName(static_cast<int>(code), p->GetName());
                        changed[code] = true;
                    }
                    ++code;
                }
            }
        }
        bool allKnown = true;
        for (int c = 0; c < 256; ++c) {
            if (!changed[c])
                continue;
            const char* name = m_aGlyphNames[c];
            if (name[0] == 0 || std::strcmp(name, ".notdef") == 0)
                continue;
            const int glyph = FindGlyphIndex(name);
            m_aUnicodes[c] = glyph >= 0 ? GetGlyphListEntry(glyph).m_nUnicode : 0;
            if (glyph < 0)
                allKnown = false;
        }
        if (!allKnown && pFont != nullptr) {
            const int type = pFont->GetFontType();
            const bool clear = type == -1 || (type == 2 ? pFont->IsSymbolic() : pFont->GetFontProgram() != nullptr);
            if (clear) {
                for (int c = 0; c < 256; ++c)
                    if (changed[c])
                        m_aUnicodes[c] = 0;
            }
        }
        // The name index: changed codes first, then unchanged codes whose name no changed
        // code has; stable by name, the first of each name kept.
        std::vector<SNameEntry> names;
        names.reserve(256);
        for (int c = 0; c < 256; ++c)
            if (changed[c])
                names.push_back({m_aGlyphNames[c], static_cast<unsigned char>(c)});
        const std::size_t nChanged = names.size();
        for (int c = 0; c < 256; ++c) {
            if (changed[c])
                continue;
            bool taken = false;
            for (std::size_t k = 0; k < nChanged && !taken; ++k)
                taken = CompareGlyphNames(names[k].m_szName, m_aGlyphNames[c]) == 0;
            if (!taken)
                names.push_back({m_aGlyphNames[c], static_cast<unsigned char>(c)});
        }
        std::vector<SNameEntry> tmp(names.size());
        Detail::StableSort(names.data(), tmp.data(), static_cast<int>(names.size()),
                           [](const SNameEntry& a, const SNameEntry& b) {
                               return CompareGlyphNames(a.m_szName, b.m_szName) < 0;
                           });
        m_nNameIndexCount = 0;
        const char* last = nullptr;
        for (const SNameEntry& e : names) {
            if (e.m_szName == nullptr || e.m_szName[0] == 0)
                continue;
            if (last != nullptr && CompareGlyphNames(last, e.m_szName) == 0)
                continue;
            SNameEntry kept = e;
            if (std::strcmp(kept.m_szName, ".notdef") == 0)
                kept.m_nCode = 0;
            m_aNameIndex[m_nNameIndexCount++] = kept;
            last = e.m_szName;
        }
        // The Unicode index the same way.
        std::vector<SUnicodeEntry> values;
        values.reserve(256);
        for (int c = 0; c < 256; ++c)
            if (changed[c])
                values.push_back({m_aUnicodes[c], static_cast<unsigned char>(c)});
        const std::size_t nChangedValues = values.size();
        for (int c = 0; c < 256; ++c) {
            if (changed[c])
                continue;
            bool taken = false;
            for (std::size_t k = 0; k < nChangedValues && !taken; ++k)
                taken = values[k].m_nUnicode == m_aUnicodes[c];
            if (!taken)
                values.push_back({m_aUnicodes[c], static_cast<unsigned char>(c)});
        }
        std::vector<SUnicodeEntry> vtmp(values.size());
        SortUnicodeEntries(values.data(), vtmp.data(), static_cast<int>(values.size()));
        m_nUnicodeIndexCount = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0 && values[i].m_nUnicode == values[i - 1].m_nUnicode)
                continue;
            m_aUnicodeIndex[m_nUnicodeIndexCount++] = values[i];
        }
    } catch (...) {
        for (const char* name : m_aGlyphNames)
            FreeName(name);
        delete m_pBase;
        throw;
    }
}

CDifferenceEncoding::~CDifferenceEncoding() {
    for (const char* name : m_aGlyphNames)
        FreeName(name);
    delete m_pBase;
}

void CDifferenceEncoding::SetName(int code, const char* name) {
    m_aGlyphNames[code] = CopyName(name);
}

void CDifferenceEncoding::SetGlyphName(int code, const char* name) {
    code &= 0xFF;
    const char* copy = CopyName(name);
    FreeName(m_aGlyphNames[code]);
    m_aGlyphNames[code] = copy;
}

void CDifferenceEncoding::Update() {
    for (int c = 0; c < 256; ++c) {
        if (m_aGlyphNames[c] == nullptr)
            SetName(c, m_pBase != nullptr ? m_pBase->GetGlyphName(c) : "");
        m_aUnicodes[c] = GetUnicodeFromGlyphName(m_aGlyphNames[c]);
    }
    BuildIndexes();
}

bool CDifferenceEncoding::HasMappings() const {
    return AnyUnicode(m_aUnicodes);
}

// The encoding factories of fonts ----------------------------------------------------------

CEncoding* CEncoding::CreateFromObject(CObject* pObject, CFont* pFont, bool isCMap) {
    if (BSE::IsNull(pObject))
        return nullptr;
    if (pObject->IsName())
        return CEncoding::Create(pObject->GetName(), isCMap);
    if (pObject->IsDictionary()) {
        if (isCMap)
            return new CEmbeddedCMapEncoding(pObject);
        return new CDifferenceEncoding(pObject, pFont);
    }
    return nullptr;
}

CEncoding* CEncoding::CreateIntrinsic(CFont* pFont) {
    if (pFont == nullptr)
        return new CStandardEncoding();
    const int record = StandardRecordOf(pFont);
    if (pFont->GetFontType() == 2) {
        if (pFont->IsSymbolic())
            return new CIntrinsicEncoding(pFont);
    } else if (pFont->GetFontDescriptor() != nullptr) {
        CFontProgram* program = pFont->GetFontProgram();
        if (program != nullptr && program->GetEncoding() != nullptr)
            return new CIntrinsicEncoding(pFont);
    }
    if (record >= 0)
        return CEncoding::Create(g_standardFonts[record].m_szEncoding, false);
    return new CStandardEncoding();
}

} // namespace PDF
