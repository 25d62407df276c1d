/*
 * Finds a drawable FreeType face and a map from character codes to glyph indices for a PDF font,
 * and keeps both for as long as the document is attached. FindOrCreateFont answers from a cache
 * and otherwise runs CreateFont, which tries the embedded program first, then an installed font by
 * name, then the nearest installed font. Faces made from memory belong to their font object, while
 * faces opened from font files are shared through the document object's face table. Because faces
 * read their bytes in place, teardown runs in a fixed order: fonts, then instances, then shared
 * faces, then the FreeType library.
 */
#include "render/rendererfonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "fonts/cff/cff.h"
#include "fonts/cffconv/converters.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/collection.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "pdf/document/document.h"
#include "pdf/objects/library.h"
#include "render/imagerenderer.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/inifile.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// The most bytes of font data read into memory for one face.
constexpr std::size_t kMaxFontDataBytes = std::size_t(64) << 20;

// Both types are 16-bit units, so u"..." literals can be handed to the functions that take
// unsigned short strings.
const unsigned short* FontU16(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Converts a zero-terminated UTF-16 string; null gives an empty string.
std::string FontUtf8(const unsigned short* s) {
    if (s == nullptr)
        return std::string();
    std::size_t n = 0;
    while (s[n] != 0)
        ++n;
    // Three bytes for each unit are enough: a single unit needs at most three in UTF-8, and a
    // surrogate pair needs four for its two units. A name of 5 units gets a buffer of 16 bytes.
    std::string out(n * 3 + 1, '\0');
    const std::size_t written = BSE::Utf16ToUtf8(s, n, &out[0], out.size());
    out.resize(std::min(written, out.size()));
    // Zero bytes left at the end of the buffer would otherwise become part of the string and spoil
    // comparisons and the face keys built from it.
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Spaces removed, at most kMaxSearchName units.
BSE::CBasicString<unsigned short> StripName(const unsigned short* s) {
    BSE::CBasicString<unsigned short> out;
    for (std::size_t i = 0; s != nullptr && s[i] != 0 && out.GetLength() < std::size_t(kMaxSearchName); ++i)
        if (s[i] != ' ')
            out.Append(s[i]);
    return out;
}

// All or nothing: out is emptied first and holds data only when the result is true. An empty
// stream counts as failure, which lets callers take empty bytes as "no font data".
bool ReadAllBytes(IByteStream* pStream, std::vector<unsigned char>& out) {
    out.clear();
    if (pStream == nullptr || !pStream->IsValid())
        return false;
    // Reading starts at the beginning even when the stream has just been written, as WriteProgram
    // and ConvertType1 do with their memory streams.
    pStream->Reset();
    unsigned char buffer[65536];
    for (;;) {
        const std::size_t n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        // Checked before the block is appended, so out never grows past the limit; data of exactly
        // 64 MiB (67108864 bytes) is still accepted.
        if (out.size() + n > kMaxFontDataBytes) {
            BSE_TRACE("D", kRendererFontComponent, "Font data beyond %zu bytes not read", kMaxFontDataBytes);
            out.clear();
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    return !out.empty();
}

// Serialises the program into memory and reads it back as one block. When writing fails, out is
// not touched, so an empty buffer stays empty and CreateFont falls back to the font file's own
// bytes.
bool WriteProgram(CFontProgram* pProgram, std::vector<unsigned char>& out) {
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(std::size_t(8192), 8192));
    {
        // The inner scope ends the buffered writer before the memory stream is read. The explicit
        // Flush is what turns a failure to write the last buffered bytes into a false result.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(
            new BSE::CBufferedOutputStream(pMemory.Get(), false));
        if (!pProgram->Write(pOut.Get()) || !pOut->Flush())
            return false;
    }
    return ReadAllBytes(pMemory.Get(), out);
}

// Rebuilds a Type 1 font as a bare CFF program from its parsed model, so the face is opened on the
// CFF bytes and not on the Type 1 data.
bool ConvertType1(CFontProgramType1* pType1, std::vector<unsigned char>& out) {
    CFF::CCFF cff;
    if (!CFF::ImportType1(cff, pType1->GetModel()))
        return false;
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(std::size_t(8192), 8192));
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(
            new BSE::CBufferedOutputStream(pMemory.Get(), false));
        if (!cff.Write(pOut.Get()) || !pOut->Flush())
            return false;
    }
    return ReadAllBytes(pMemory.Get(), out);
}

// Only the TrueType and OpenType program classes carry the flag; for other programs the answer is
// false and their file bytes are used as they are.
bool IsRepaired(CFontProgram* pProgram) {
    if (auto* p = dynamic_cast<CFontProgramTrueType*>(pProgram))
        return p->GetModel().m_bRepaired;
    if (auto* p = dynamic_cast<CFontProgramOpenType*>(pProgram))
        return p->GetTablePart().GetModel().m_bRepaired;
    return false;
}

// The face data of a font: bytes in memory, or an installed font file.
struct SFaceData {
    // CreateFont goes by m_path: when it is empty the face is opened from m_bytes, otherwise from
    // the file. DataOfInstalled fills one or the other, never both.
    std::vector<unsigned char> m_bytes;
    std::string m_path;
    bool IsEmpty() const { return m_bytes.empty() && m_path.empty(); }
};

// Opening the stream comes first even for a font with a path, so a file that cannot be opened is
// refused here and the caller can go on to another font. The file's bytes are not read, because
// FreeType opens the path itself.
bool DataOfInstalled(const CInstalledFont* pFont, SFaceData& data) {
    BSE::IBasicStream<unsigned char>* pRaw = OpenInstalledFontStream(pFont);
    if (pRaw == nullptr)
        return false;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream(pRaw);
    pRaw->Release();
    if (!pFont->m_path.IsEmpty()) {
        data.m_path = pFont->m_path.GetData();
        return true;
    }
    return ReadAllBytes(pStream.Get(), data.m_bytes);
}

bool HasToUnicodeMappings(CFont* pFont) {
    const IToUnicode* p = pFont->GetToUnicode();
    return p != nullptr && p->HasMappings();
}

BSE::CBasicString<unsigned short> FromAscii(const char* s) {
    BSE::CBasicString<unsigned short> out;
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9 and not
    // 0xFFE9. The string must not be null.
    for (; *s != 0; ++s)
        out.Append(static_cast<unsigned short>(static_cast<unsigned char>(*s)));
    return out;
}

// Cuts the name at the first occurrence of the suffix; false when it has none.
bool CutAt(BSE::CBasicString<unsigned short>& name, const char16_t* szSuffix) {
    const std::size_t n = name.GetLength();
    std::size_t m = 0;
    while (szSuffix[m] != 0)
        ++m;
    const unsigned short* p = name.GetData();
    // Whatever follows the suffix goes too: in "Arial,BoldItalic" the text ",Bold" matches at i =
    // 5 and "Arial" remains. The comparison is case-sensitive, and a name shorter than the suffix
    // never enters the loop.
    for (std::size_t i = 0; i + m <= n; ++i) {
        std::size_t k = 0;
        while (k < m && p[i + k] == static_cast<unsigned short>(szSuffix[k]))
            ++k;
        if (k == m) {
            BSE::CBasicString<unsigned short> cut;
            for (std::size_t j = 0; j < i; ++j)
                cut.Append(p[j]);
            name = cut;
            return true;
        }
    }
    return false;
}

// Chosen by the PDF font's own name in CreateFont; the two symbol values make the glyph map go
// through glyph names instead of Unicode.
enum ESymbolMapping { eMapNone, eMapSymbol, eMapZapfDingbats };

// A face without a selected character map gets its first Windows (3, x) map.
void SelectWindowsCharmap(FT_Face face) {
    // FreeType selects a Unicode map on opening when the face has one, so a face that gets past
    // this test has none, as with many symbol fonts. Without a selected map FT_Get_Char_Index
    // returns 0 for each code.
    if (face == nullptr || face->charmap != nullptr)
        return;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == 3) {
            FT_Set_Charmap(face, face->charmaps[i]);
            return;
        }
}

} // namespace

// Reduces a base font name to the form used for lookups: "ABCDEF+Times New Roman" becomes
// "TimesNewRoman". Null gives an empty name.
BSE::CBasicString<unsigned short> MakeSearchName(const unsigned short* szBaseFont) {
    if (szBaseFont == nullptr)
        return BSE::CBasicString<unsigned short>();
    std::size_t n = 0;
    while (szBaseFont[n] != 0)
        ++n;
    const unsigned short* p = szBaseFont;
    // Just the place of the plus sign is tested, not the six characters before it. The length must
    // exceed 7 so that something remains: "ABCDEF+" alone is kept whole.
    if (n > 7 && p[6] == '+')
        p += 7;
    return StripName(p);
}

// CImageRendererFont -------------------------------------------------------------------------

CImageRendererFont::CImageRendererFont() = default;

CImageRendererFont::~CImageRendererFont() {
    // The face is closed here, before the members are destroyed, because a face opened from memory
    // still reads m_fontData. Shared faces are left to the document object.
    if (m_pFace != nullptr && m_bOwnsFace)
        FT_Done_Face(m_pFace);
    // An owned map comes from calloc and must go back through free; a map borrowed from the PDF
    // font is left alone.
    if (m_bOwnsGlyphMap)
        std::free(const_cast<uint16_t*>(m_pGlyphMap));
    for (int pos = m_glyphCache.GetStartPosition(); pos < m_glyphCache.GetEndPosition();
         pos = m_glyphCache.GetNextPosition(pos))
        delete static_cast<SGlyphCacheEntry*>(m_glyphCache.GetValueAt(pos));
    m_glyphCache.RemoveAll();
}

// The key is the name, a zero byte and the raw bytes of four doubles, so "A" gives 1 + 1 + 32 = 34
// bytes. The zero byte keeps the name apart from the numbers. The translation is left out, so one
// entry serves a glyph at different positions.
std::string CImageRendererFont::GlyphKey(const char* szName, const BSE::CTransformMatrix& device) {
    std::string key(szName != nullptr ? szName : "");
    key.push_back('\0');
    const double v[4] = {device.a, device.b, device.c, device.d};
    key.append(reinterpret_cast<const char*>(v), sizeof v);
    return key;
}

const SGlyphCacheEntry* CImageRendererFont::FindGlyph(const std::string& key) const {
    return static_cast<const SGlyphCacheEntry*>(m_glyphCache.Lookup(key.data(), key.size()));
}

// Takes ownership of pEntry whatever the result: on false the entry has already been deleted and
// the caller must not use it. A key already present keeps its old entry, so pointers from
// FindGlyph stay good.
bool CImageRendererFont::InsertGlyph(const std::string& key, SGlyphCacheEntry* pEntry) {
    std::unique_ptr<SGlyphCacheEntry> owned(pEntry);
    if (pEntry == nullptr || m_glyphCache.Lookup(key.data(), key.size()) != nullptr)
        return false;
    const int64_t nBytes = pEntry->m_pSurface ? static_cast<int64_t>(pEntry->m_pSurface->GetSize()) : 0;
    // The budget counts surface bytes only, and an entry without a surface costs nothing. Nothing
    // is evicted to make room; a glyph that does not fit is simply not cached.
    if (m_nGlyphBytes + nBytes > kMaxGlyphCacheBytes) {
        BSE_TRACE("D", kRendererFontComponent, "Glyph cache budget of %lld bytes spent",
                  static_cast<long long>(kMaxGlyphCacheBytes));
        return false;
    }
    m_glyphCache.SetAt(key.data(), key.size(), owned.release());
    m_nGlyphBytes += nBytes;
    return true;
}

bool CImageRendererFont::IsGlyphInProgress(const std::string& key) const {
    return m_inProgress.Lookup(key.data(), key.size()) != nullptr;
}

void CImageRendererFont::SetGlyphInProgress(const std::string& key, bool bOn) {
    // The map stores pointers and Lookup reports absence as null, so a mark needs some non-null
    // address. The value behind it is never read.
    static int s_nMark = 1;
    if (bOn)
        m_inProgress.SetAt(key.data(), key.size(), &s_nMark);
    else
        m_inProgress.RemoveKey(key.data(), key.size());
}

// CImageRendererDocument ---------------------------------------------------------------------

CImageRendererDocument::CImageRendererDocument(CImageRendererParams* pParams) : m_pParams(pParams) {
    // If FreeType cannot start, the handle stays null; opening a face then fails with an error
    // code, and the destructor skips FT_Done_FreeType.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    m_pFreeType = library;
}

// The result of Attach is dropped here; a refused document leaves the object unattached, and
// FindOrCreateFont then returns null.
CImageRendererDocument::CImageRendererDocument(CDocument* pDocument, CImageRendererParams* pParams)
    : CImageRendererDocument(pParams) {
    if (pDocument != nullptr)
        Attach(pDocument);
}

CImageRendererDocument::~CImageRendererDocument() {
    // Detach deletes the font objects and the faces they own while the library still exists. The
    // shared faces follow, and the library goes last because closing a face needs it.
    Detach();
    for (int pos = m_faces.GetStartPosition(); pos < m_faces.GetEndPosition();
         pos = m_faces.GetNextPosition(pos))
        if (auto* pFace = static_cast<FT_Face>(m_faces.GetValueAt(pos)))
            FT_Done_Face(pFace);
    m_faces.RemoveAll();
    if (m_pFreeType != nullptr)
        FT_Done_FreeType(m_pFreeType);
}

bool CImageRendererDocument::Attach(CDocument* pDocument) {
    if (pDocument == nullptr)
        return false;
    // Both refusals report an error on the document's file and return before m_pDocument is set.
    if (pDocument->NeedsRendering()) {
        BSE::ReportError(pDocument->GetFile(),
                         new BSE::CError(MSG::kFileContainsUnrenderedXFAFields, "msg", "The file contains unrendered XFA fields."));
        return false;
    }
    if (pDocument->IsPortfolio() || pDocument->HasCollection()) {
        BSE::ReportError(pDocument->GetFile(),
                         new BSE::CError(MSG::kFileIsACollectionPDFPortfolio, "msg", "The file is a collection (PDF Portfolio)."));
        return false;
    }
    // Missing parameters count as "flag not set", so the usage settings are applied by default.
    if (m_pParams == nullptr || (m_pParams->GetRenderFlags() & eRenderNoOptionalContentView) == 0)
        pDocument->ApplyUsageApplication(0);
    m_pDocument = pDocument;
    return true;
}

// Ends the use of the document and always returns true. The shared faces in m_faces stay open,
// since they depend on font files and not on the document, and can serve the next one.
bool CImageRendererDocument::Detach() {
    ReleasePageJob();
    m_bStampsTagged = false;
    // The fonts first: faces of instances read the instances' bytes.
    for (int pos = m_fonts.GetStartPosition(); pos < m_fonts.GetEndPosition();
         pos = m_fonts.GetNextPosition(pos))
        delete static_cast<CImageRendererFont*>(m_fonts.GetValueAt(pos));
    m_fonts.RemoveAll();
    m_instances.clear();
    m_pDocument = nullptr;
    return true;
}

CImageRendererFont* CImageRendererDocument::FindOrCreateFont(CFont* pFont) {
    // Fonts belong to the attached document: without one there are none.
    if (pFont == nullptr || m_pDocument == nullptr)
        return nullptr;
    // The key is the pointer value itself, so a cached entry is valid only while the CFont lives
    // at that address. A failed creation is not stored, and the next call tries again.
    if (auto* pCached = static_cast<CImageRendererFont*>(m_fonts.Lookup(&pFont, sizeof pFont)))
        return pCached;
    CImageRendererFont* pNew = CreateFont(pFont);
    if (pNew == nullptr)
        return nullptr;
    pNew->m_pFont = pFont;
    m_fonts.SetAt(&pFont, sizeof pFont, pNew);
    return pNew;
}

// Builds the renderer's font in numbered steps and gives it to the caller to own. Null means there
// was no font or no data for it; a face that fails to open still yields an object, with m_pFace
// null and, for the faces of step 8, the code in m_nFaceError.
CImageRendererFont* CImageRendererDocument::CreateFont(CFont* pFont) {
    if (pFont == nullptr)
        return nullptr;
    std::unique_ptr<CImageRendererFont> pR(new CImageRendererFont());
    CImageRendererFont& R = *pR;
    R.m_pFont = pFont;
    // 2. Type 3: glyphs from procedures.
    if (pFont->GetFontType() == -1) {
        R.m_bType3 = true;
        return pR.release();
    }
    const bool bComposite = pFont->IsComposite();
    SFaceData data;
    // 3. The embedded program.
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    CFontProgram* pProgram =
        pDescriptor != nullptr ? CFontDescriptor::LoadFontProgram(pDescriptor, pFont) : nullptr;
    // The map is borrowed from the PDF font and must not be freed here. Without a map the code
    // count is 0, and a negative count is raised to 0.
    auto takeFontMap = [&]() {
        R.m_pGlyphMap = pFont->GetGlyphMap();
        R.m_nCodeCount =
            R.m_pGlyphMap != nullptr ? static_cast<uint32_t>(std::max(0, pFont->GetCodeCount())) : 0;
    };
    // Uses pDescriptor unchecked, so it may be called only when a program was loaded, which
    // implies a descriptor. A missing file or stream leaves the bytes empty.
    auto readFontFile = [&]() {
        CFontFile* pFile = pDescriptor->GetFontFile(pFont);
        CObject* pStream = pFile != nullptr ? pFile->GetDictionary() : nullptr;
        BSE::CObjectPtr<IByteStream> pData(pStream != nullptr ? pStream->OnGetDecodedStream() : nullptr);
        ReadAllBytes(pData.Get(), data.m_bytes);
    };
    if (pProgram != nullptr) {
        // The renderer's font keeps the pointer: the program stays with its font file.
        CFontFile::KeepFontProgram(pFont);
        R.m_pProgram = pProgram;
        R.m_bEmbedded = true;
        switch (pProgram->GetOutlineFormat()) {
        case 2:
            // FreeType must see the repaired tables, not the damaged originals, so a repaired
            // program is written out afresh. If that fails the bytes are still empty and the font
            // file is read as usual.
            if (IsRepaired(pProgram) && WriteProgram(pProgram, data.m_bytes))
                R.m_eSource = eFaceRepaired;
            if (data.IsEmpty()) {
                readFontFile();
                R.m_eSource = eFaceEmbedded;
            }
            takeFontMap();
            break;
        case 3:
            readFontFile();
            R.m_eSource = eFaceEmbedded;
            // A bare CID-keyed program gets no map here, while an OpenType one does.
            if (!pProgram->IsCIDFont() || dynamic_cast<CFontProgramOpenType*>(pProgram) != nullptr)
                takeFontMap();
            break;
        case 1:
            takeFontMap();
            // When the conversion fails the data stays empty, and the block below also drops the
            // map just taken, as it belongs to the embedded glyphs.
            if (auto* pType1 = dynamic_cast<CFontProgramType1*>(pProgram))
                if (ConvertType1(pType1, data.m_bytes))
                    R.m_eSource = eFaceConverted;
            break;
        default:
            break;
        }
    }
    ESymbolMapping eMapping = eMapNone;
    BSE::CBasicString<unsigned short> N;
    CLibrary* pLibrary = CLibrary::GetInstance();
    // The collection is fetched only when the embedded program gave no data, so a non-null
    // pCollection also means that a substitute is needed.
    CInstalledFontCollection* pCollection =
        pLibrary != nullptr && data.IsEmpty() ? pLibrary->GetInstalledFontCollection() : nullptr;
    if (pProgram != nullptr && data.IsEmpty()) {
        // A program of no usable kind (or one that could not be converted): the nearest font.
        R.m_bEmbedded = false;
        // The borrowed map numbers glyphs of the embedded program; with a substitute face it would
        // pick unrelated glyphs. Step 9 builds a new one where it can.
        R.m_pGlyphMap = nullptr;
        R.m_nCodeCount = 0;
        R.m_eSource = eFaceNone;
    }
    if (pProgram == nullptr) {
        R.m_bEmbedded = false;
        // 5. The search name.
        N = MakeSearchName(pFont->GetName());
        BSE::CIniFile* pIni = pLibrary != nullptr ? pLibrary->GetFontConfiguration() : nullptr;
        CInstalledFont* pInstalled = nullptr;
        auto lookUp = [&](const BSE::CBasicString<unsigned short>& name) -> CInstalledFont* {
            if (pCollection == nullptr || name.GetLength() == 0)
                return nullptr;
            return pCollection->FindFont(name.GetData());
        };
        // 6.1 Replace.
        if (BSE::CIniSection* pReplace = BSE::CIniFile::GetSection(pIni, FontU16(u"Replace")))
            if (const unsigned short* szValue = pReplace->GetValue(N.GetData()))
                N = StripName(szValue);
        // 6.2 Standard-font aliases.
        const int nAlias = FindStandardFontAlias(N.GetData());
        // An alias leads to the standard font's own name, and that name is also what the Fonts
        // section is asked for next.
        if (nAlias >= 0) {
            N = FromAscii(g_standardFonts[nAlias].m_szName);
            pInstalled = lookUp(N);
        }
        // 6.3 Fonts.
        if (pInstalled == nullptr) {
            if (BSE::CIniSection* pFonts = BSE::CIniFile::GetSection(pIni, FontU16(u"Fonts")))
                if (const unsigned short* szValue = pFonts->GetValue(N.GetData()))
                    N = StripName(szValue);
            // Also runs without a configured entry, and then looks up the name as it stands.
            pInstalled = lookUp(N);
        }
        // 6.4 Style suffix.
        if (pInstalled == nullptr && !pFont->IsSymbolic() && (!bComposite || HasToUnicodeMappings(pFont))) {
            BSE::CBasicString<unsigned short> cut = N;
            // ",Bold" is tried first, so "Arial,BoldItalic" is cut once to "Arial". N keeps the
            // shortened name even if no font is found, and the search name is taken from it.
            if (CutAt(cut, u",Bold") || CutAt(cut, u",Italic")) {
                N = cut;
                pInstalled = lookUp(N);
            }
        }
        if (pInstalled != nullptr && DataOfInstalled(pInstalled, data)) {
            R.m_bSubstituted = true;
            R.m_eSource = eFaceInstalled;
            R.m_installedName = !pInstalled->m_path.IsEmpty() ? std::string(pInstalled->m_path.GetData())
                                                              : FontUtf8(pInstalled->m_mainName.GetData());
            if (!bComposite) {
                char szPlain[256] = {};
                pFont->GetNameWithoutSubsetTag(szPlain, sizeof szPlain);
                // The decision rests on the name in the PDF, not on the installed font's, because
                // the codes on the page follow the PDF font.
                if (std::strcmp(szPlain, "Symbol") == 0)
                    eMapping = eMapSymbol;
                else if (std::strcmp(szPlain, "ZapfDingbats") == 0)
                    eMapping = eMapZapfDingbats;
            } else {
                // A composite font counts as substituted only with ToUnicode mappings. It gets no
                // glyph map in step 9 either way.
                R.m_bSubstituted = HasToUnicodeMappings(pFont);
            }
            BSE_TRACE("D", kRendererFontComponent, "Font %s replaced by installed font %s.",
                      pFont->GetBaseFontName() != nullptr ? pFont->GetBaseFontName() : "",
                      FontUtf8(N.GetData()).c_str());
        }
    }
    // 7. The nearest installed font.
    if (data.IsEmpty() && pCollection != nullptr) {
        unsigned int nFlags = 0;
        // GetNearestFont may append a newly made instance to m_instances. Growth of the list
        // together with a matching last element shows that the result is such an instance and not
        // a plain installed font.
        const std::size_t nBefore = m_instances.size();
        CInstalledFont* pNearest = pCollection->GetNearestFont(pFont, &m_instances, nFlags, nullptr);
        if (pNearest != nullptr && DataOfInstalled(pNearest, data)) {
            R.m_bSubstituted = true;
            R.m_eSource = eFaceInstalled;
            R.m_installedName = !pNearest->m_path.IsEmpty() ? std::string(pNearest->m_path.GetData())
                                                            : FontUtf8(pNearest->m_mainName.GetData());
            const bool bInstance = m_instances.size() > nBefore && m_instances.back().get() == pNearest;
            if (bInstance && pNearest->m_path.IsEmpty()) {
                R.m_eSource = eFaceInstance;
                BSE::CObjectPtr<BSE::CMemoryStream> pMemory(
                    new BSE::CMemoryStream(pNearest->m_data.data(), pNearest->m_data.size()));
                R.m_pOwnedProgram.reset(CFontProgram::Create(pMemory.Get(), nullptr, true));
                R.m_pProgram = R.m_pOwnedProgram.get();
                if (R.m_pProgram != nullptr) {
                    const CEncoding* pEncoding = pFont->GetEncoding();
                    const unsigned short* pMap = R.m_pProgram->GetCodeToGlyphMap(
                        256, false, pEncoding ? pEncoding->GetGlyphNames() : nullptr);
                    if (pMap != nullptr) {
                        // The font gets its own copy of 256 entries (512 bytes), which the
                        // destructor frees. If no memory is left, the font goes on without a map.
                        auto* pCopy = static_cast<uint16_t*>(std::calloc(256, sizeof(uint16_t)));
                        if (pCopy != nullptr) {
                            std::memcpy(pCopy, pMap, 256 * sizeof(uint16_t));
                            R.m_pGlyphMap = pCopy;
                            R.m_bOwnsGlyphMap = true;
                            R.m_nCodeCount = 256;
                        }
                    }
                }
                // FreeType does not copy the bytes, so the instance in m_instances must outlive
                // this face; Detach keeps that order. The font is returned even when the face
                // fails to open.
                FT_Face face = nullptr;
                const FT_Error error =
                    FT_New_Memory_Face(m_pFreeType, pNearest->m_data.data(),
                                       static_cast<FT_Long>(pNearest->m_data.size()), 0, &face);
                if (error != 0)
                    BSE_TRACE("D", kNewFaceComponent, "Error code %d", static_cast<int>(error));
                R.m_pFace = error == 0 ? face : nullptr;
                R.m_bOwnsFace = R.m_pFace != nullptr;
                R.m_searchName = FontUtf8(N.GetData());
                return pR.release();
            }
        }
    }
    // Must be set before step 8, which uses it in the key of shared faces. It is empty when an
    // embedded program could not be used, as N is then never filled.
    R.m_searchName = FontUtf8(N.GetData());
    // 10. No data at all.
    if (data.IsEmpty()) {
        BSE_TRACE("D", kCreateFontComponent, "Couldn't create font %s.",
                  pFont->GetBaseFontName() != nullptr ? pFont->GetBaseFontName() : "");
        return nullptr;
    }
    // 8. The face.
    if (data.m_path.empty()) {
        // The bytes move into the font before the face is opened, because the face points into
        // them from then on. m_fontData must not be changed while the face is open.
        R.m_fontData.swap(data.m_bytes);
        FT_Face face = nullptr;
        const FT_Error error = FT_New_Memory_Face(m_pFreeType, R.m_fontData.data(),
                                                  static_cast<FT_Long>(R.m_fontData.size()), 0, &face);
        if (error != 0)
            BSE_TRACE("D", kNewFaceComponent, "Error code %d", static_cast<int>(error));
        R.m_nFaceError = static_cast<int>(error);
        R.m_pFace = error == 0 ? face : nullptr;
        R.m_bOwnsFace = R.m_pFace != nullptr;
        // An installed font held in memory (the built-in symbol font) chooses its map as a file does.
        if (R.m_bSubstituted)
            SelectWindowsCharmap(R.m_pFace);
        // Keep the bytes for the glyph map below.
        data.m_bytes = R.m_fontData;
    } else {
        // One collection file holds several faces, and the name decides which is opened. With the
        // path alone as key, two members of the same file would share one face.
        const std::string key = data.m_path + "-" + R.m_searchName;
        // The position is asked for rather than the value, because a failed open is stored as
        // null: a known failure is found again without reopening the file.
        const int nPos = m_faces.LookupPosition(key.data(), key.size());
        if (nPos >= 0) {
            R.m_pFace = static_cast<FT_Face>(m_faces.GetValueAt(nPos));
        } else {
            FT_Face face = nullptr;
            FT_Error error = FT_New_Face(m_pFreeType, data.m_path.c_str(), 0, &face);
            // Face 0 was opened just to learn the number of faces. If the collection has a member
            // named N, face 0 is closed and the member opened by its index; otherwise face 0 stays
            // in use.
            if (error == 0 && face->num_faces > 1) {
                BSE::CObjectPtr<BSE::CFileStream> pFile(
                    new BSE::CFileStream(data.m_path.c_str(), BSE::CFileStream::eRead, nullptr));
                if (pFile->IsValid()) {
                    BSE::CObjectPtr<BSE::CBufferedInputStream> pIn(
                        new BSE::CBufferedInputStream(pFile.Get(), false, 8192));
                    CTrueTypeCollection members(pIn.Get());
                    if (const CTrueTypeCollection::SEntry* pEntry = members.Find(N.GetData())) {
                        FT_Done_Face(face);
                        face = nullptr;
                        error = FT_New_Face(m_pFreeType, data.m_path.c_str(),
                                            static_cast<FT_Long>(pEntry->m_nIndex), &face);
                        R.m_nFaceIndex = static_cast<long>(pEntry->m_nIndex);
                    }
                }
            }
            if (error == 0)
                SelectWindowsCharmap(face);
            if (error != 0) {
                BSE_TRACE("D", kNewFaceComponent, "Error code %d", static_cast<int>(error));
                face = nullptr;
            }
            R.m_nFaceError = static_cast<int>(error);
            // From here the table owns the face, and the document object's destructor closes it.
            // Fonts with the same key share the pointer, hence m_bOwnsFace is false below.
            m_faces.SetAt(key.data(), key.size(), face);
            R.m_pFace = face;
        }
        R.m_bOwnsFace = false;
    }
    // 9. The glyph map.
    FT_Face face = R.m_pFace;
    if (R.m_pGlyphMap == nullptr && eMapping != eMapNone) {
        std::unique_ptr<CFontProgram> pOwn;
        if (!data.m_path.empty()) {
            BSE::CObjectPtr<BSE::CFileStream> pFile(
                new BSE::CFileStream(data.m_path.c_str(), BSE::CFileStream::eRead, nullptr));
            if (pFile->IsValid())
                pOwn.reset(CFontProgram::Create(pFile.Get(), nullptr, true));
        } else {
            BSE::CObjectPtr<BSE::CMemoryStream> pMemory(
                new BSE::CMemoryStream(data.m_bytes.data(), data.m_bytes.size()));
            pOwn.reset(CFontProgram::Create(pMemory.Get(), nullptr, true));
        }
        // B gives the glyph for each code of the installed font's built-in layout; it may be null,
        // and then each glyph below starts as 0.
        const unsigned short* B = pOwn ? pOwn->GetCodeToGlyphMap(256, true, nullptr) : nullptr;
        auto* pMap = static_cast<uint16_t*>(std::calloc(256, sizeof(uint16_t)));
        if (pMap != nullptr) {
            static const CSymbolEncoding s_symbol;
            static const CZapfDingbatsEncoding s_dingbats;
            const CEncoding& builtIn =
                eMapping == eMapSymbol ? static_cast<const CEncoding&>(s_symbol) : s_dingbats;
            const CEncoding* pEncoding = pFont->GetEncoding();
            // Goes from the PDF code to a glyph name, from there to the code in the built-in
            // encoding, and on to the glyph. If the PDF encoding puts "alpha" at code 5, Symbol
            // has it at 97, so pMap[5] becomes B[97]. A code without a known name stands for
            // itself.
            for (int c = 0; c < 256; ++c) {
                const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
                const int k = szName != nullptr ? builtIn.GetCodeFromGlyphName(szName) : -1;
                const int index = k >= 0 && k < 256 ? k : c;
                uint16_t g = B != nullptr ? B[index] : 0;
                if (g == 0xFFFF)
                    g = 0;
                // Both "no glyph" values, 0 and 0xFFFF, end up as glyph 1, so this map never
                // contains 0.
                pMap[c] = g == 0 ? 1 : g;
            }
            R.m_pGlyphMap = pMap;
            R.m_bOwnsGlyphMap = true;
            R.m_nCodeCount = 256;
        }
    } else if (R.m_pGlyphMap == nullptr && !bComposite && face != nullptr) {
        auto* pMap = static_cast<uint16_t*>(std::calloc(256, sizeof(uint16_t)));
        if (pMap != nullptr) {
            const CEncoding* pEncoding = pFont->GetEncoding();
            const bool bEncodingUnicode = pEncoding != nullptr && pEncoding->HasMappings();
            const bool bWindows = face->charmap != nullptr && face->charmap->platform_id == 3;
            const IToUnicode* pToUnicode = pFont->GetToUnicode();
            for (int c = 0; c < 256; ++c) {
                // For a face that is not a substitute the code itself is looked up; a substitute
                // needs a character value, chosen in the order encoding, Windows map, ToUnicode.
                unsigned long u = static_cast<unsigned long>(c);
                if (R.m_bSubstituted) {
                    if (bEncodingUnicode)
                        u = pEncoding->GetUnicodeChar(static_cast<unsigned short>(c));
                    else if (bWindows)
                        u = 0xF000 + static_cast<unsigned long>(c);
                    else
                        u = pToUnicode != nullptr ? pToUnicode->GetUnicodeChar(static_cast<unsigned short>(c))
                                                  : 0;
                }
                // FT_Get_Char_Index returns 0 for a character the face lacks, so such codes map to
                // the missing glyph. In the Windows case above, code 65 is looked up as 0xF041,
                // the private range where symbol fonts keep their characters.
                pMap[c] = static_cast<uint16_t>(FT_Get_Char_Index(face, u));
            }
            R.m_pGlyphMap = pMap;
            R.m_bOwnsGlyphMap = true;
            R.m_nCodeCount = 256;
        }
    }
    return pR.release();
}

} // namespace PDF
