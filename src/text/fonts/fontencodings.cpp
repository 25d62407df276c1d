#include "text/fonts/fontencodings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "base/memory.h"
#include "base/text.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/library.h"
#include "pdf/objects/object.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"
#include "text/fonts/sharedpools.h"

namespace PDF {

namespace {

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

// True when the installed font that stands in for a font by its name is a symbol program: a
// TrueType program with a symbol (3,0) map and no Unicode one, or a Type 1 program whose own
// encoding is not the standard encoding. Its codes then select its glyphs, as the font's own
// program's would; a text font that stands in reads them through an encoding.
bool SubstituteIsSymbolProgram(CFont* pFont) {
    CLibrary* pLibrary = CLibrary::GetInstance();
    CInstalledFontCollection* pCollection = pLibrary != nullptr ? pLibrary->GetInstalledFontCollection() : nullptr;
    unsigned int nFlags = 0;
    CInstalledFont* pInstalled = pCollection != nullptr ? pCollection->FindFontByName(pFont, nFlags) : nullptr;
    if (pInstalled == nullptr)
        return false;
    const std::unique_ptr<CFontProgram> pProgram(pInstalled->CreateProgram());
    if (pProgram == nullptr)
        return false;
    if (pProgram->GetOutlineFormat() != 1)
        return (pProgram->GetFlags() & 4) != 0;
    const char* const* names = pProgram->GetEncoding();
    if (names == nullptr)
        return false;
    static const CStandardEncoding s_standard;
    for (int c = 0; c < 256; ++c) {
        const char* szStandard = s_standard.GetGlyphName(c);
        if (names[c] != nullptr && names[c][0] != 0 &&
            (szStandard == nullptr || std::strcmp(names[c], szStandard) != 0))
            return true;
    }
    return false;
}

bool AnyUnicode(const unsigned short* values) {
    for (int c = 0; c < 256; ++c)
        if (values[c] != 0)
            return true;
    return false;
}

// Glyph-list indexes of the empty name and of ".notdef".
constexpr int kEmptyGlyph = 0;
constexpr int kNotdefGlyph = 1;

// The simple encoding p when its kind is one that nobody changes after construction (the
// built-in encoding of a font, the predefined encodings), else null.
const CSimpleEncoding* PoolableEncoding(const CEncoding* p) {
    if (p == nullptr)
        return nullptr;
    const std::type_info& type = typeid(*p);
    if (type == typeid(CIntrinsicEncoding) || type == typeid(CStandardEncoding) || type == typeid(CWinAnsiEncoding) ||
        type == typeid(CMacRomanEncoding) || type == typeid(CMacExpertEncoding) || type == typeid(CPDFDocEncoding) ||
        type == typeid(CSymbolEncoding) || type == typeid(CZapfDingbatsEncoding))
        return static_cast<const CSimpleEncoding*>(p);
    return nullptr;
}

const char* NameOf(const CSimpleEncoding& e, int c) {
    const char* name = e.GetGlyphName(c);
    return name != nullptr ? name : "";
}

// The kind, glyph names and values of an encoding (all its indexes are made from them).
std::size_t ContentHash(const CSimpleEncoding& e) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](unsigned char b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    const std::size_t type = typeid(e).hash_code();
    for (std::size_t i = 0; i < sizeof(type); ++i)
        mix(static_cast<unsigned char>(type >> (8 * i)));
    for (int c = 0; c < 256; ++c) {
        for (const char* name = NameOf(e, c); *name != 0; ++name)
            mix(static_cast<unsigned char>(*name));
        unsigned short u = 0;
        e.GetUnicode(c, u);
        mix(0);
        mix(static_cast<unsigned char>(u));
        mix(static_cast<unsigned char>(u >> 8));
    }
    return static_cast<std::size_t>(h);
}

bool SameContent(const CSimpleEncoding& a, const CSimpleEncoding& b) {
    if (typeid(a) != typeid(b))
        return false;
    for (int c = 0; c < 256; ++c) {
        unsigned short ua = 0;
        unsigned short ub = 0;
        a.GetUnicode(c, ua);
        b.GetUnicode(c, ub);
        if (ua != ub || std::strcmp(NameOf(a, c), NameOf(b, c)) != 0)
            return false;
    }
    return true;
}

// The program-wide pool of unchanging simple encodings: fonts whose built-in (or predefined)
// encodings are equal hold one instance; it goes with its last holder. Never destroyed: fonts
// may outlive any static object.
FontDetail::CSharedObjectPool<CEncoding>& SharedEncodings() {
    static auto* const pPool = new FontDetail::CSharedObjectPool<CEncoding>(
        [](const CEncoding& e) { return ContentHash(*PoolableEncoding(&e)); },
        [](const CEncoding& a, const CEncoding& b) { return SameContent(*PoolableEncoding(&a), *PoolableEncoding(&b)); });
    return *pPool;
}

} // namespace

// CFontDataEncoding ------------------------------------------------------------------------

CFontDataEncoding::CFontDataEncoding() {
    for (const char*& name : m_aGlyphNames)
        name = nullptr;
}

CFontDataEncoding::~CFontDataEncoding() {
    for (int c = 0; c < 256; ++c)
        if (IsOwned(c))
            std::free(const_cast<char*>(m_aGlyphNames[c]));
}

int CFontDataEncoding::SetName(int code, const char* name) {
    const int glyph = FindGlyphIndex(name != nullptr ? name : "");
    const char* kept = nullptr;
    if (glyph >= 0) {
        kept = GetGlyphListEntry(glyph).m_szName;
    } else {
        const std::size_t n = std::strlen(name);
        char* p = static_cast<char*>(std::malloc(n + 1));
        if (p == nullptr)
            throw BSE::GetOutOfMemoryError();
        std::memcpy(p, name, n + 1);
        kept = p;
    }
    if (IsOwned(code))
        std::free(const_cast<char*>(m_aGlyphNames[code]));
    m_aGlyphNames[code] = kept;
    const unsigned char bit = static_cast<unsigned char>(1u << (code & 7));
    if (glyph >= 0)
        m_aOwned[code >> 3] &= static_cast<unsigned char>(~bit);
    else
        m_aOwned[code >> 3] |= bit;
    return glyph;
}

// CIntrinsicEncoding -----------------------------------------------------------------------

CIntrinsicEncoding::CIntrinsicEncoding(CFont* pFont) {
    if (pFont != nullptr && pFont->GetFontType() == 2) {
        const int record = StandardRecordOf(pFont);
        const char* encoding = record >= 0 ? g_standardFonts[record].m_szEncoding : nullptr;
        if (encoding == kSymbolEncodingName || encoding == kZapfDingbatsEncodingName) {
            LoadBlock(encoding == kSymbolEncodingName ? eEncodingBlockSymbol : eEncodingBlockZapfDingbats);
        } else {
            for (int c = 0; c < 256; ++c)
                SetGlyph(c, c == 0 ? kNotdefGlyph : kEmptyGlyph);
        }
    } else {
        CFontProgram* program = pFont != nullptr ? pFont->GetFontProgram() : nullptr;
        const char* const* names = program != nullptr ? program->GetEncoding() : nullptr;
        for (int c = 0; c < 256; ++c) {
            const int glyph = SetName(c, names != nullptr ? names[c] : nullptr);
            m_aUnicodes[c] = glyph >= 0 ? GetGlyphListEntry(glyph).m_nUnicode : 0;
        }
    }
    BuildIndexes();
}

bool CIntrinsicEncoding::HasMappings() const {
    return AnyUnicode(m_aUnicodes);
}

// CDifferenceEncoding ----------------------------------------------------------------------

CDifferenceEncoding::CDifferenceEncoding(const char* szBaseName) {
    if (szBaseName != nullptr)
        m_pBase = ShareEncoding(CEncoding::Create(szBaseName, false));
}

CDifferenceEncoding::CDifferenceEncoding(CObject* pDictionary, CFont* pFont) {
    try {
        // Only a name is a base encoding, as viewers read it (a dictionary there, or a damaged
        // reference naming the encoding itself, gives none).
        CObjectPtr pBaseEncoding = pDictionary != nullptr ? (*pDictionary)["BaseEncoding"] : CObjectPtr();
        if (!pBaseEncoding.IsNull() && pBaseEncoding->IsName())
            m_pBase = ShareEncoding(CEncoding::CreateFromObject(pBaseEncoding, nullptr, false));
        // A /BaseEncoding that gives no encoding: the font's built-in one, as without the entry.
        if (m_pBase == nullptr)
            m_pBase = ShareEncoding(CEncoding::CreateIntrinsic(pFont));
        const char* const* baseNames = m_pBase->GetGlyphNames();
        for (int c = 0; c < 256; ++c) {
            SetName(c, baseNames != nullptr ? baseNames[c] : nullptr);
            unsigned short u[2] = {};
            m_aUnicodes[c] = m_pBase->GetUnicode(static_cast<unsigned short>(c), u, 2) == 1 ? u[0] : 0;
        }
        if (pFont != nullptr)
            pFont->IsSymbolic();
        bool changed[256] = {};
        short glyphs[256] = {};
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
                        glyphs[code] = static_cast<short>(SetName(static_cast<int>(code), p->GetName()));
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
            m_aUnicodes[c] = glyphs[c] >= 0 ? GetGlyphListEntry(glyphs[c]).m_nUnicode : 0;
            if (glyphs[c] < 0)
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
        // Both indexes prefer the codes the differences name.
        BuildIndexes(changed);
    } catch (...) {
        ReleaseEncoding(m_pBase);
        throw;
    }
}

CDifferenceEncoding::~CDifferenceEncoding() {
    ReleaseEncoding(m_pBase);
}

void CDifferenceEncoding::SetGlyphName(int code, const char* name) {
    SetName(code & 0xFF, name);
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
    if (pObject->IsName()) {
        // A simple font's encoding (or base encoding) named by another name than those of the
        // standard, Mac Roman, Mac expert and WinAnsi encodings (a damaged name, or one of the
        // symbol fonts' built-in encodings) is one viewers do not know: they read the codes
        // through the font's built-in encoding, as without the entry.
        const char* szName = pObject->GetName();
        if (!isCMap && !BSE::IsOneOf(szName != nullptr ? szName : "",
                                     {"StandardEncoding", "MacRomanEncoding", "MacExpertEncoding", "WinAnsiEncoding"}))
            return nullptr;
        return CEncoding::Create(szName, isCMap);
    }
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
        // A symbolic font's codes select the glyphs of its own program. Without one, a font that
        // is no symbol font, and for which no symbol program stands in, is drawn by a text font
        // through the standard encoding, as viewers draw it, whatever its flags say.
        const char* szRecordEncoding = record >= 0 ? g_standardFonts[record].m_szEncoding : nullptr;
        const bool bSymbolFont = szRecordEncoding == kSymbolEncodingName || szRecordEncoding == kZapfDingbatsEncodingName;
        if (pFont->IsSymbolic() && (bSymbolFont || CFontDescriptor::GetFontFileKind(pFont->GetFontDescriptor()) != 0 ||
                                    SubstituteIsSymbolProgram(pFont)))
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

// Shared encodings -----------------------------------------------------------------------------

CEncoding* ShareEncoding(CEncoding* pEncoding) {
    return PoolableEncoding(pEncoding) != nullptr ? SharedEncodings().Share(pEncoding) : pEncoding;
}

void ReleaseEncoding(CEncoding* pEncoding) {
    SharedEncodings().Release(pEncoding);
}

std::size_t GetSharedEncodingCount() {
    return SharedEncodings().Count();
}

} // namespace PDF
