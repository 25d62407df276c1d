/*
 * Builds and keeps the faces of one font program, keyed by code page. A request to GetFont first
 * looks in the face map, then takes one of two routes: a code page with a glyph-list table gets a
 * simple font dictionary assembled here, while the others go through the installed services and
 * the program stream. AttachFace ties each new face to the family, which the face then keeps
 * referenced. Simple faces made under a locked base dictionary stay locked until CompleteFonts
 * runs, so that call has to come after the last text is shown and before the document is finished.
 */
#include "text/fonts/compoundfont.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"
#include "text/fonts/font.h"
#include "text/fonts/fontdetail.h"

namespace PDF {

namespace {

#include "text/fonts/codepagefaces.inc"

// Held without ownership: whoever installs the services must keep them alive until they are
// replaced or set to null.
ICompoundFontServices* s_pCompoundFontServices = nullptr;

// The first glyph-list index whose value is the Unicode value (0 for none or value 0).
unsigned short FirstGlyphOfUnicode(unsigned short u) {
    // Unmapped table entries are 0, so they leave here instead of matching a list entry whose own
    // value is 0.
    if (u == 0)
        return 0;
    for (int i = 0; i < kGlyphListCount; ++i)
        if (g_glyphList[i].m_nUnicode == u)
            return static_cast<unsigned short>(i);
    return 0;
}

// Turns a code page's 256 Unicode values into glyph-list indexes, the form the ready-made encoding
// tables already have. Each entry costs a linear search of the glyph list, so the instances are
// function statics, built once on first request.
struct SFaceTable {
    unsigned short m_aGlyphs[256];
    explicit SFaceTable(const unsigned short* pUnicodes) {
        for (int c = 0; c < 256; ++c)
            m_aGlyphs[c] = FirstGlyphOfUnicode(pUnicodes[c]);
    }
};

CObjectPtr NameValue(const char* sz) {
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr IntegerValue(int n) {
    return CObjectPtr(new CIntegerObject(n));
}

// Gives a comparable string for every code: a null or empty name becomes ".notdef", so the caller
// can pass the result straight to strcmp.
const char* WinAnsiName(int nCode) {
    const char* sz = g_winAnsiEncoding.GetGlyphName(nCode);
    return sz == nullptr || *sz == 0 ? ".notdef" : sz;
}

} // namespace

void SetCompoundFontServices(ICompoundFontServices* pServices) {
    s_pCompoundFontServices = pServices;
}

ICompoundFontServices* GetCompoundFontServices() {
    return s_pCompoundFontServices;
}

void CFont::SetCompoundFont(CCompoundFont* pCompound) {
    if (pCompound == GetCompoundFont())
        return;
    SSeldom& seldom = Seldom();
    // The new family is referenced and stored before the old one is released, because that release
    // may destroy the old family and run further code.
    if (pCompound != nullptr)
        pCompound->AddRef();
    CCompoundFont* pOld = seldom.m_pCompoundFont;
    seldom.m_pCompoundFont = pCompound;
    if (pOld != nullptr)
        pOld->Release();
    TrimSeldom();
}

CCompoundFont::CCompoundFont(CFont* pBase, int nCodePage, IByteStream* pProgramStream,
                             const unsigned short* szFontName, CFontProgram* pProgram, bool bOwnsProgram)
    : m_pProgramStream(pProgramStream), m_pBase(pBase), m_pProgram(pProgram), m_bOwnsProgram(bOwnsProgram) {
    if (szFontName != nullptr) {
        m_fontName = szFontName;
        m_bHasName = true;
    }
    if (m_pBase != nullptr) {
        // The base face enters the map directly, so a later GetFont for its code page returns it
        // without needing the services. SetCompoundFont also makes the base hold a reference to
        // this object.
        m_pBase->SetCodePage(nCodePage);
        m_faces[nCodePage] = m_pBase;
        m_pBase->SetCompoundFont(this);
        if (CDocument* pDocument = m_pBase->GetDocument())
            if (const CCompliance* pCompliance = pDocument->GetCompliance())
                m_compliance = *pCompliance;
    }
    // A program the family does not own is the base font's: it stays with its font file.
    if (m_pProgram != nullptr && !m_bOwnsProgram)
        CFontFile::KeepFontProgram(m_pBase);
    if (m_pProgram != nullptr) {
        m_pProgram->GetUnicodeRanges(m_unicodeToGlyph, m_glyphToUnicode);
        // On failure the first word is set again, so it reads as all ones whatever the call left
        // in it.
        if (!m_pProgram->GetCodePageRange(m_aCodePageRange[0], m_aCodePageRange[1]))
            m_aCodePageRange[0] = 0xFFFFFFFFu;
    }
}

// Only an owned program is deleted. The map holds plain pointers to fonts that belong to the
// document, so clearing it destroys no face.
CCompoundFont::~CCompoundFont() {
    if (m_bOwnsProgram)
        delete m_pProgram;
    m_faces.clear();
}

// The returned tables have static lifetime and must not be freed. A null result is what sends
// GetFont to the composite route, as for 1252 or 932.
const unsigned short* CCompoundFont::GetCodePageTable(int nCodePage) {
    switch (nCodePage) {
    case 1250:
        return g_encodingTables[eEncodingBlockCP1250];
    case 1251:
        return g_encodingTables[eEncodingBlockCP1251];
    case 1253:
        return g_encodingTables[eEncodingBlockCP1253];
    case 1254:
        return g_encodingTables[eEncodingBlockCP1254];
    case 1255:
        return g_encodingTables[eEncodingBlockCP1255];
    case 1256:
        return g_encodingTables[eEncodingBlockCP1256];
    case -1:
        return g_encodingTables[eEncodingBlockSymbolGlyphs];
    case 874: {
        static const SFaceTable s_thai(s_aCodePage874Unicodes);
        return s_thai.m_aGlyphs;
    }
    case 1257: {
        static const SFaceTable s_baltic(s_aCodePage1257Unicodes);
        return s_baltic.m_aGlyphs;
    }
    default:
        return nullptr;
    }
}

const char* CCompoundFont::GetCodePageCMap(int nCodePage) {
    switch (nCodePage) {
    case 932:
        return "UniJIS-UCS2-H";
    case 936:
        return "UniGB-UCS2-H";
    case 949:
        return "UniKS-UCS2-H";
    case 950:
        return "UniCNS-UCS2-H";
    default:
        return "Identity-H";
    }
}

// Replaces any entry already stored under the code page, so callers look the key up first.
void CCompoundFont::AttachFace(CFont* pFace, int nCodePage) {
    pFace->SetCodePage(nCodePage);
    pFace->SetCompoundFont(this);
    m_faces[nCodePage] = pFace;
}

CFont* CCompoundFont::GetFont(int nCodePage) {
    auto it = m_faces.find(nCodePage);
    if (it != m_faces.end())
        return it->second;
    ICompoundFontServices* pServices = s_pCompoundFontServices;
    CDocument* pDocument = m_pBase != nullptr ? m_pBase->GetDocument() : nullptr;
    // Failures are not recorded in the map, which is why a request made before the services are
    // installed can succeed later.
    if (pServices == nullptr || pDocument == nullptr || !pServices->IsCreator(pDocument))
        return nullptr;
    if (const unsigned short* pTable = GetCodePageTable(nCodePage)) {
        CFont* pFace = MakeSimpleFace(pTable);
        if (pFace != nullptr)
            AttachFace(pFace, nCodePage);
        return pFace;
    }
    if (!m_pProgramStream)
        return nullptr;
    // PDF/A part 1 uses Identity-H for every composite face. Code page 932 normally gives
    // UniJIS-UCS2-H stored under 932; in a part 1 document it gives Identity-H stored under 0.
    const char* szCMap = m_compliance.IsPDFA() && m_compliance.GetPart() == 1 ? "Identity-H" : GetCodePageCMap(nCodePage);
    const bool bIdentity = std::strcmp(szCMap, "Identity-H") == 0;
    const int nStored = bIdentity ? 0 : nCodePage;
    // The second lookup matters for Identity-H: if 1252 was asked for first, its face sits under
    // 0, and a request for 1258 finds it here instead of making a duplicate.
    it = m_faces.find(nStored);
    if (it != m_faces.end())
        return it->second;
    // The same stream serves each composite face, so it is rewound before being read again.
    m_pProgramStream->Reset();
    CFont* pFace = pServices->CreateFont(pDocument, m_pProgramStream.Get(), m_bHasName ? m_fontName.GetData() : nullptr,
                                         szCMap, true, bIdentity);
    if (pFace == nullptr)
        return nullptr;
    AttachFace(pFace, nStored);
    return pFace;
}

// Needs a base face with a document, which GetFont has checked. The table's indexes become glyph
// names, the program maps those names to its glyphs, and the glyphs supply the widths.
CFont* CCompoundFont::MakeSimpleFace(const unsigned short* pTable) {
    CDocument* pDocument = m_pBase->GetDocument();
    CFileImpl* pFile = pDocument->GetFile();
    PDF::CObject* pBaseDictionary = m_pBase->GetDictionary();
    if (pFile == nullptr || m_pProgram == nullptr || pBaseDictionary == nullptr)
        return nullptr;
    const char* names[256];
    // An index beyond the glyph list falls back to entry 0, keeping the lookup in bounds.
    for (int c = 0; c < 256; ++c)
        names[c] = g_glyphList[pTable[c] < kGlyphListCount ? pTable[c] : 0].m_szName;
    const int nGlyphs = m_pProgram->GetGlyphCount();
    const double* pWidths = m_pProgram->GetWidths();
    const unsigned short* pMap = m_pProgram->GetCodeToGlyphMap(256, false, names);
    // Starts as all zeros, so a program that returns no map yields zero widths rather than a
    // failed face.
    std::vector<unsigned short> glyphs(256, 0);
    if (pMap != nullptr)
        glyphs.assign(pMap, pMap + 256);

    CObjectPtr pDifferences(new CArrayObject());
    CObjectPtr pWidthArray(new CArrayObject());
    // Any value other than 31 works here: it forces a code number before the first difference,
    // even when that is code 32.
    int nPrevious = -2;
    for (int c = 32; c < 256; ++c) {
        const char* szName = names[c];
        if (szName != nullptr && *szName != 0 && std::strcmp(szName, ".notdef") != 0 &&
            std::strcmp(szName, WinAnsiName(c)) != 0) {
            // A number is written only where a run starts. If codes 140, 141 and 150 differ, the
            // array reads 140, name, name, 150, name.
            if (nPrevious != c - 1)
                pDifferences->Add(IntegerValue(c));
            pDifferences->Add(NameValue(szName));
            nPrevious = c;
        }
        const unsigned short g = glyphs[static_cast<size_t>(c)];
        double w = 0;
        // Glyph 0, 0xFFFF and indexes past the glyph count get width 0; other widths round to the
        // nearest integer, so 499.6 becomes 500.
        if (g != 0 && g != 0xFFFF && g < nGlyphs && pWidths != nullptr)
            w = std::floor(pWidths[g] + 0.5);
        pWidthArray->Add(IntegerValue(static_cast<int>(w)));
    }
    CObjectPtr pEncoding(new CDictionaryObject());
    pEncoding->AddEntry("Type", NameValue("Encoding"));
    pEncoding->AddEntry("BaseEncoding", NameValue("WinAnsiEncoding"));
    pEncoding->AddEntry("Differences", pDifferences);

    const bool bType1 = m_compliance.IsPDFA() && m_compliance.GetPart() == 1;
    CObjectPtr pFont = pFile->CreateIndirectObject(0, 0, 3);
    if (pFont.IsNull())
        return nullptr;
    pFont->AddEntry("Type", NameValue("Font"));
    pFont->AddEntry("Subtype", NameValue(bType1 ? "Type1" : "TrueType"));
    CObjectPtr pBaseName = (*pBaseDictionary)["BaseFont"];
    if (!pBaseName.IsNull())
        pFont->AddEntry("BaseFont", pBaseName);
    pFont->AddEntry("FirstChar", IntegerValue(32));
    pFont->AddEntry("LastChar", IntegerValue(255));
    pFont->AddEntry("Widths", pWidthArray);
    // Both faces refer to the base's descriptor, so no second one is made for the same program.
    CObjectPtr pDescriptor = (*pBaseDictionary)["FontDescriptor"];
    if (!pDescriptor.IsNull())
        pFont->AddEntry("FontDescriptor", pDescriptor);
    pFont->AddEntry("Encoding", pEncoding);

    // The document builds the font from this dictionary, so the encoding and widths are entered
    // beforehand.
    CFont* pFace = pDocument->GetFont(pFont);
    if (pFace == nullptr)
        return nullptr;
    if (!bType1 && pFace->GetEncoding() != nullptr) {
        CToUnicode* pMapping = pFace->GetOrCreateToUnicode();
        CObjectPtr pStream = pMapping != nullptr ? pFile->CreateIndirectObject(0, 0, 3) : CObjectPtr();
        if (!pStream.IsNull()) {
            bool bWritten = false;
            {
                // The inner scope releases the encode filter before the stream is attached to the
                // font.
                BSE::CObjectPtr<IByteStream> pOut(GetEncodeFilter(pStream, "FlateDecode", nullptr));
                bWritten = pOut && pMapping->Write(pOut.Get(), pFace->GetName(), nullptr, 256, false);
            }
            if (bWritten)
                pFont->AddEntry("ToUnicode", pStream);
        }
    }
    // Follows the base: a locked base means the codes in use are still being gathered, so this
    // face waits for CompleteFonts. Otherwise the dictionary is written now, which is why
    // ToUnicode is added above.
    if (pBaseDictionary->IsLocked())
        pFont->Lock();
    else
        pFont->Flush(true);
    return pFace;
}

bool CCompoundFont::CompleteFonts() {
    ICompoundFontServices* pServices = s_pCompoundFontServices;
    CDocument* pDocument = m_pBase != nullptr ? m_pBase->GetDocument() : nullptr;
    for (const auto& face : m_faces) {
        CFont* pFace = face.second;
        PDF::CObject* pDictionary = pFace != nullptr ? pFace->GetDictionary() : nullptr;
        if (pDictionary == nullptr)
            return false;
        // Faces that are already unlocked are passed over, so a repeated call does not complete
        // them twice.
        if (!pDictionary->IsLocked() || pFace->IsComposite())
            continue;
        if (pServices == nullptr || !pServices->CompleteFont(pDocument, pFace)) {
            // Not completed (no code of it was used): no longer held back, so that the saved
            // file still holds the dictionary.
            pDictionary->Unlock();
            continue;
        }
        // The lock is lifted before the flush that writes the completed dictionary. A failed flush
        // ends the loop, leaving later faces as they were.
        pDictionary->Unlock();
        if (!pDictionary->Flush(true))
            return false;
    }
    return true;
}

} // namespace PDF
