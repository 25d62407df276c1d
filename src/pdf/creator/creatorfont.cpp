// Fonts made from font programs: the descriptor, the simple TrueType/Type1 font under
// WinAnsiEncoding or a code-page file, and the Type0 font over a CIDFont under an identity or a
// predefined CJK CMap.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/errorcontext.h"
#include "base/hash.h"
#include "base/messagecodes.h"
#include "base/string.h"
#include "base/trace.h"
#include "fonts/cffconv/converters.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "pdf/creator/creator.h"
#include "pdf/creator/creatorfontdetail.h"
#include "text/fonts/compoundfont.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "text/cmaps/cjktables.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace PDF {

namespace CreatorFontDetail {

CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr Integer(int n) { return CObjectPtr(new CIntegerObject(n)); }
CObjectPtr Real(double d) { return CObjectPtr(new CRealObject(d)); }

// Rounds half up for non-negative widths: 499.5 gives 500 and 499.4 gives 499, because the cast
// drops the fraction.
int RoundWidth(double w) { return static_cast<int>(w + 0.5); }

// Null and empty input both give an empty string, so callers need only test empty(). The result is
// a copy, as the buffer of utf8 ends with this function.
std::string Utf8Of(const unsigned short* sz) {
    if (sz == nullptr || *sz == 0)
        return std::string();
    const BSE::CBasicString<char> utf8(sz);
    return utf8.GetData() != nullptr ? std::string(utf8.GetData()) : std::string();
}

// Builds the W array of a CIDFont as pairs of a first CID and the widths that follow from it. A
// CID that is not present or has the default width ends the run; readers take DW for it. With
// nDefault 500 and widths 500, 600, 610, 500, 700, all present, the result is 1 [600 610] 4 [700].
void AppendRuns(CObject* pW, const std::vector<int>& widths, const std::vector<unsigned char>& present, int nDefault) {
    CObjectPtr pRun;
    int nStart = 0;
    auto close = [&]() {
        if (!pRun.IsNull()) {
            pW->Add(Integer(nStart));
            pW->Add(pRun);
            pRun = CObjectPtr();
        }
    };
    for (size_t cid = 0; cid < widths.size(); ++cid) {
        if (present[cid] == 0 || widths[cid] == nDefault) {
            close();
            continue;
        }
        if (pRun.IsNull()) {
            pRun = CObjectPtr(new CArrayObject());
            nStart = static_cast<int>(cid);
        }
        pRun->Add(Integer(widths[cid]));
    }
    // A run that reaches the last CID is still open here.
    close();
}

} // namespace CreatorFontDetail

using namespace CreatorFontDetail;

namespace {

constexpr const char* kComponent = "PDF Creator";

std::mutex g_folderLock;
std::string g_codePageFolder;

std::string HexDigest(const unsigned char digest[16]) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += kHex[digest[i] >> 4];
        s += kHex[digest[i] & 15];
    }
    return s;
}

void ReportUnreadable(CCreator* pCreator) {
    if (pCreator->GetFile() != nullptr)
        BSE::ReportError(pCreator->GetFile(), new CError(MSG::kFontProgramCannotBeRead));
    else
        BSE_TRACE("E", kComponent, "Error 0x%08X not reported.", MSG::kFontProgramCannotBeRead);
}

// A code-page name is a plain file name: letters, digits, '-' and '_', at most 64.
bool IsCodePageName(const char* sz) {
    // The name becomes part of a path in ReadCodePage; without '/' and '.' it stays within the
    // code-page folder. An empty name and a 65th character both fail.
    size_t n = 0;
    for (; sz[n] != 0; ++n) {
        const char c = sz[n];
        if (n >= 64 || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_'))
            return false;
    }
    return n > 0;
}

// A code page that cannot be used does not stop the font: ReadCodePage returns false and
// BuildSimpleFont stays with plain WinAnsiEncoding.
void WarnCodePage(CCreator* pCreator, const char* szEncoding) {
    BSE_TRACE("W", kComponent, "Cannot open codepage file %s.", szEncoding);
    if (pCreator->GetFile() != nullptr) {
        CError* pError = new CError(MSG::kCodePageFileCannotBeUsed);
        pError->Add("name", szEncoding);
        BSE::ReportError(pCreator->GetFile(), pError);
    }
}

// The glyph names of a code-page file over WinAnsiEncoding; false when it cannot be used.
bool ReadCodePage(CCreator* pCreator, const char* szEncoding, CFontProgram* pProgram,
                  std::vector<std::string>& names) {
    if (!IsCodePageName(szEncoding)) {
        WarnCodePage(pCreator, szEncoding);
        return false;
    }
    std::string path = CCreator::GetCodePageFolder();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += szEncoding;
    path += ".txt";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        WarnCodePage(pCreator, szEncoding);
        return false;
    }
    const int nGlyphs = pProgram->GetGlyphCount();
    // Names from the program itself are tried first, since they are the ones its glyphs can be
    // found by; the general glyph list is the fallback.
    CUnicodeToGlyphNameMap own(nGlyphs, pProgram->GetUnicodes(), pProgram->GetGlyphNames());
    char line[1024];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] != '\n' && !std::feof(f)) {
            // The rest of an over-long line is not a line of its own.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        unsigned code = 0, unicode = 0;
        // A mapping line such as 0x80 0x20AC sets code 128 to the name for U+20AC. Lines of
        // another form, blank ones among them, do not give two numbers and are skipped.
        if (std::sscanf(line, "0x%02X 0x%04X", &code, &unicode) != 2 || code >= 256 || unicode > 0xFFFF)
            continue;
        const unsigned short u = static_cast<unsigned short>(unicode);
        const char* szName = own.GetGlyphName(u);
        if (szName == nullptr)
            szName = g_unicodeToGlyphMap.GetGlyphName(u);
        if (szName == nullptr) {
            // The code page names a character without a known glyph name. An explicit .notdef
            // replaces the WinAnsiEncoding name, which could show a different character.
            names[code] = ".notdef";
            continue;
        }
        // A name already in place that stands for the same character is kept, so that a synonym
        // does not add a needless entry to Differences.
        const std::string& present = names[code];
        if (!present.empty() && g_unicodeToGlyphMap.GetGlyphName(u) != nullptr &&
            FontProgramDetail::GlyphNameToUnicode(present.c_str()) == u)
            continue;
        names[code] = szName;
    }
    std::fclose(f);
    return true;
}

} // namespace

// A glyph index out of range falls back to the width of glyph 0. With 300 glyphs, the 0xFFFF that
// marks an unmapped code therefore gets widths[0]. The vector must not be empty; CreateFont sees
// to this by refusing programs without glyphs.
double CreatorFontDetail::Width(const SFontRequest& r, int glyph) {
    return glyph >= 0 && glyph < r.nGlyphs && glyph < static_cast<int>(r.widths.size()) ? r.widths[glyph]
                                                                                         : r.widths[0];
}

// LastChar is fixed at 255, so pWidths must hold 256 - nFirstChar entries; BuildSimpleFont passes
// 0 and 256 widths. A null pEncoding leaves the entry out, which BuildSimpleFont uses for symbolic
// fonts.
CObjectPtr CreatorFontDetail::WriteSimpleFont(CDocument* pDocument, const SFontRequest& r, const CObjectPtr& pDescriptor,
                                              const CObjectPtr& pEncoding, int nFirstChar, const CObjectPtr& pWidths) {
    CObjectPtr pFont = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    if (pFont.IsNull())
        return pFont;
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name(r.bTrueType ? "TrueType" : "Type1"));
    pFont->AddEntry("BaseFont", Name(r.psName.c_str()));
    pFont->AddEntry("FontDescriptor", pDescriptor);
    if (!pEncoding.IsNull())
        pFont->AddEntry("Encoding", pEncoding);
    pFont->AddEntry("FirstChar", Integer(nFirstChar));
    pFont->AddEntry("LastChar", Integer(255));
    pFont->AddEntry("Widths", pWidths);
    return pFont;
}

// Metrics come from r.pMetrics, which for an OpenType source is the program as read, while the
// flags come from r.pProgram, the one that can be embedded. Leading, XHeight and StemH are written
// only when they are not 0; in PDF a missing entry means 0.
CObjectPtr CreatorFontDetail::WriteDescriptorEntries(CDocument* pDocument, const SFontRequest& r) {
    CObjectPtr p = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    if (p.IsNull())
        return p;
    CFontProgram* m = r.pMetrics;
    p->AddEntry("Type", Name("FontDescriptor"));
    p->AddEntry("FontName", Name(r.psName.c_str()));
    p->AddEntry("FontWeight", Integer(m->GetFontWeight()));
    p->AddEntry("Flags", Integer(static_cast<int>(r.pProgram->GetFlags())));
    double box[4] = {0, 0, 0, 0};
    if (!m->GetFontBBox(box))
        box[0] = box[1] = box[2] = box[3] = 0;
    CObjectPtr pBox(new CArrayObject());
    for (double d : box)
        pBox->Add(Real(d));
    p->AddEntry("FontBBox", pBox);
    p->AddEntry("ItalicAngle", Real(m->GetItalicAngle()));
    p->AddEntry("Ascent", Real(m->GetAscent()));
    p->AddEntry("Descent", Real(m->GetDescent()));
    if (m->GetLeading() != 0)
        p->AddEntry("Leading", Real(m->GetLeading()));
    p->AddEntry("CapHeight", Real(m->GetCapHeight()));
    if (m->GetXHeight() != 0)
        p->AddEntry("XHeight", Real(m->GetXHeight()));
    p->AddEntry("StemV", Real(m->GetStemV()));
    if (m->GetStemH() != 0)
        p->AddEntry("StemH", Real(m->GetStemH()));
    return p;
}

namespace {

// Adds what depends on the kind of font and on embedding. The stream object must exist now so that
// the descriptor can refer to it; the program is written into it by CreateFont or, for a subset,
// at completion.
CObjectPtr WriteDescriptor(CCreator* pCreator, SFontRequest& r, const char* szFontFileKey) {
    CObjectPtr p = WriteDescriptorEntries(pCreator, r);
    if (p.IsNull())
        return p;
    // A Type0 font carries its default width in the DW entry of the CIDFont instead.
    if (!r.bType0 && r.nDefault != 0)
        p->AddEntry("MissingWidth", Integer(r.nDefault));
    if (r.bEmbed) {
        CObjectPtr pFile = pCreator->GetFile()->CreateIndirectObject(0, 0, 3);
        if (pFile.IsNull())
            return CObjectPtr();
        // An empty stream until the program is written into it.
        BSE::CObjectPtr<BSE::CMemoryStream> pEmpty(new BSE::CMemoryStream(0, 16));
        pFile->Encode(pEmpty.Get(), nullptr, nullptr);
        p->AddEntry(szFontFileKey, pFile);
    }
    return p;
}

// Works out a glyph name for each of the 256 codes, maps codes to glyphs through these names and
// writes the widths in code order. A symbolic font passes no names and gets no Encoding entry, so
// the program's own mapping decides.
CObjectPtr BuildSimpleFont(CCreator* pCreator, SFontRequest& r, const CObjectPtr& pDescriptor) {
    std::vector<std::string> names(256);
    CObjectPtr pEncoding;
    if (!r.bSymbolic) {
        pEncoding = Name("WinAnsiEncoding");
        for (int c = 0; c < 256; ++c) {
            const char* sz = g_winAnsiEncoding.GetGlyphName(c);
            names[c] = sz != nullptr ? sz : "";
        }
        if (r.encoding != "WinAnsiEncoding" && ReadCodePage(pCreator, r.encoding.c_str(), r.pProgram, names)) {
            CObjectPtr pDifferences(new CArrayObject());
            // The start value -2 makes the first differing code write its number. If codes 128,
            // 129 and 200 differ, the array is 128 with two names, then 200 with one, because a
            // name without a number belongs to the code after the previous one.
            int nLast = -2;
            for (int c = 32; c < 256; ++c) {
                const char* szWinAnsi = g_winAnsiEncoding.GetGlyphName(c);
                if (names[c] == (szWinAnsi != nullptr ? szWinAnsi : ""))
                    continue;
                if (c != nLast + 1)
                    pDifferences->Add(Integer(c));
                pDifferences->Add(Name(names[c].empty() ? ".notdef" : names[c].c_str()));
                nLast = c;
            }
            pEncoding = CObjectPtr(new CDictionaryObject());
            pEncoding->AddEntry("Type", Name("Encoding"));
            pEncoding->AddEntry("BaseEncoding", Name("WinAnsiEncoding"));
            pEncoding->AddEntry("Differences", pDifferences);
        }
    }
    // The pointers refer to the strings in names, so names must not change while they are in use.
    std::vector<const char*> pointers(256, nullptr);
    for (int c = 0; c < 256; ++c)
        pointers[c] = names[c].empty() ? nullptr : names[c].c_str();
    const char* const* pNames = r.bSymbolic ? nullptr : pointers.data();

    // 0xFFFF stands for no glyph. If the program gives no map, all codes keep it and get the width
    // of glyph 0 through Width.
    std::vector<unsigned short> map(256, 0xFFFF);
    if (const unsigned short* p = r.pProgram->GetCodeToGlyphMap(256, r.bSymbolic, pNames))
        map.assign(p, p + 256);
    CObjectPtr pWidths(new CArrayObject());
    for (int c = 0; c < 256; ++c)
        pWidths->Add(Integer(RoundWidth(Width(r, map[c]))));

    // Even when no subset is asked for, a simple font can show only the glyphs its 256 codes
    // reach. These are marked and the program is cut to them now, since a font without bSubset is
    // not put on the pending list.
    if (!r.bSubset && !r.bCodePage && r.bEmbed) {
        unsigned char* usage = r.pProgram->GetBuffer();
        const unsigned short* reach = r.pProgram->GetCodeToGlyphMap(256, false, pointers.data());
        if (usage != nullptr && reach != nullptr) {
            for (int c = 0; c < 256; ++c)
                if (reach[c] < r.nGlyphs)
                    usage[reach[c]] = 1;
            if (r.pProgram->CompleteSubset())
                r.pProgram->Subset(r.bSymbolic ? 4 : 2);
        }
    }

    return WriteSimpleFont(pCreator, r, pDescriptor, r.bSymbolic ? CObjectPtr() : pEncoding, 0, pWidths);
}

// Calls f(cid, unicode) for every CID of the CMap's code ranges whose ordering gives a Unicode
// value in 1 to 0xFFFF.
template <class F> void ForEachCMapCID(const SPredefinedCMap* pCMap, const SCIDToUnicode* pTable, F&& f) {
    // Goes through one list of code ranges. The value passed to f depends only on the CID, so a
    // CID reached by several codes is reported again with the same Unicode value.
    auto walk = [&](const SCodeRange* ranges, int n) {
        for (int i = 0; i < n; ++i)
            for (unsigned code = ranges[i].m_nFirst; code <= ranges[i].m_nLast; ++code) {
                // CIDs run in step with codes: in a range that starts at code 100 with CID 500,
                // code 103 gives CID 503. Once a CID passes 0xFFFF the rest of the range does too,
                // hence the break.
                const unsigned cid = ranges[i].m_nValue + (code - ranges[i].m_nFirst);
                if (cid > 0xFFFF)
                    break;
                const int k = FindRange(pTable->m_pRanges, pTable->m_nRanges, cid);
                if (k < 0)
                    continue;
                const unsigned u = pTable->m_pRanges[k].m_nValue + (cid - pTable->m_pRanges[k].m_nFirst);
                if (u >= 1 && u <= 0xFFFF)
                    f(cid, static_cast<unsigned short>(u));
            }
    };
    walk(pCMap->m_pRanges1, pCMap->m_nRanges1);
    walk(pCMap->m_pRanges2, pCMap->m_nRanges2);
}

// Gives one more than the greater of the last codes of the two lists. Only the last range of each
// list is looked at, so the ranges must be in ascending order; an empty list counts as 0.
size_t MapLength(const SPredefinedCMap* pCMap) {
    size_t n1 = pCMap->m_nRanges1 > 0 ? pCMap->m_pRanges1[pCMap->m_nRanges1 - 1].m_nLast + 1u : 0u;
    size_t n2 = pCMap->m_nRanges2 > 0 ? pCMap->m_pRanges2[pCMap->m_nRanges2 - 1].m_nLast + 1u : 0u;
    return std::max(n1, n2);
}

} // namespace

// Writes CIDSystemInfo, the CIDFont with its widths and the Type0 dictionary over it. Under an
// identity CMap a CID is a glyph index; under a predefined one the way goes from the CID to
// Unicode by the ordering's table and on to the program's glyph. A null result means that an
// object could not be made or a table is missing.
CObjectPtr CreatorFontDetail::BuildType0Font(CDocument* pCreator, const SFontRequest& r, const CObjectPtr& pDescriptor) {
    CFile* pFile = pCreator->GetFile();
    const char* szOrdering = r.bIdentity ? "Identity" : r.pCMap->m_szOrdering;
    CObjectPtr pInfo = pFile->CreateIndirectObject(0, 0, 3);
    if (pInfo.IsNull())
        return pInfo;
    pInfo->AddEntry("Registry", CObjectPtr(new CStringObject(CString("Adobe"))));
    pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(CString(szOrdering))));
    pInfo->AddEntry("Supplement", Integer(0));

    // Holds the glyph for each CID and is filled only for a predefined CMap; 0 marks a CID the
    // font has no glyph for.
    std::vector<unsigned short> map;
    if (!r.bIdentity) {
        CToUnicode::CRangeList unicodeToGlyph, glyphToUnicode;
        if (!r.pMetrics->GetUnicodeRanges(unicodeToGlyph, glyphToUnicode)) {
            BSE_TRACE("E", "Vellumar", "Unable to get unicode ranges of font %s.", r.psName.c_str());
            return CObjectPtr();
        }
        unicodeToGlyph.Sort();
        const SCIDToUnicode* pTable = CCJKTables::GetUnicodeTable(szOrdering);
        if (pTable == nullptr || std::strcmp(szOrdering, "Identity") == 0) {
            BSE_TRACE("E", "Vellumar", "Unable to get Ordering %s.", szOrdering);
            return CObjectPtr();
        }
        map.assign(MapLength(r.pCMap), 0);
        ForEachCMapCID(r.pCMap, pTable, [&](unsigned cid, unsigned short u) {
            if (cid >= map.size())
                return;
            const int k = unicodeToGlyph.Find(u);
            if (k < 0)
                return;
            // If a range leads from U+4E00 to glyph 100, U+4E05 gives glyph 105. Glyph 0 and
            // indexes past the glyph count leave the CID without a glyph.
            const unsigned g = unicodeToGlyph[k].m_nValue + (u - unicodeToGlyph[k].m_nFirst);
            if (g >= 1 && g < static_cast<unsigned>(r.nGlyphs))
                map[cid] = static_cast<unsigned short>(g);
        });
    }
    const size_t nCIDs = r.bIdentity ? static_cast<size_t>(r.nGlyphs) : map.size();
    std::vector<int> widths(nCIDs, 0);
    // Under an identity CMap all glyphs count as present, glyph 0 too; otherwise a CID without a
    // glyph is kept out of W.
    std::vector<unsigned char> present(nCIDs, 1);
    for (size_t cid = 0; cid < nCIDs; ++cid) {
        const int g = r.bIdentity ? static_cast<int>(cid) : map[cid];
        if (!r.bIdentity && g == 0)
            present[cid] = 0;
        else
            widths[cid] = RoundWidth(Width(r, g));
    }
    CObjectPtr pW(new CArrayObject());
    AppendRuns(pW.Get(), widths, present, r.nDefault);

    CObjectPtr pCID = pFile->CreateIndirectObject(0, 0, 3);
    if (pCID.IsNull())
        return pCID;
    pCID->AddEntry("Type", Name("Font"));
    pCID->AddEntry("Subtype", Name(r.bTrueType ? "CIDFontType2" : "CIDFontType0"));
    pCID->AddEntry("BaseFont", Name(r.psName.c_str()));
    pCID->AddEntry("CIDSystemInfo", pInfo);
    pCID->AddEntry("FontDescriptor", pDescriptor);
    pCID->AddEntry("DW", Integer(r.nDefault));
    pCID->AddEntry("W", pW);
    // In PDF this map applies to an embedded TrueType program, and the identity one is right only
    // where CIDs are glyph indexes.
    if (r.bEmbed && r.bTrueType && r.bIdentity)
        pCID->AddEntry("CIDToGIDMap", Name("Identity"));

    CObjectPtr pToUnicode;
    // An embedded subset is left out here: CompleteCompositeFont writes its ToUnicode CMap once
    // the used glyphs are known.
    if (r.bIdentity && !(r.bEmbed && r.bSubset)) {
        const std::u16string name(r.psName.begin(), r.psName.end());
        pToUnicode = CCreator::CreateToUnicodeCMap(pCreator, nullptr, r.nGlyphs, r.pMetrics->GetUnicodes(), true,
                                                   false, reinterpret_cast<const unsigned short*>(name.c_str()));
    }
    CObjectPtr pFont = pFile->CreateIndirectObject(0, 0, 3);
    if (pFont.IsNull())
        return pFont;
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type0"));
    pFont->AddEntry("BaseFont", Name((r.psName + "-" + r.encoding).c_str()));
    pFont->AddEntry("Encoding", Name(r.encoding.c_str()));
    CObjectPtr pDescendants(new CArrayObject());
    pDescendants->Add(pCID);
    pFont->AddEntry("DescendantFonts", pDescendants);
    if (!pToUnicode.IsNull())
        pFont->AddEntry("ToUnicode", pToUnicode);
    return pFont;
}

namespace {

// Fills the mapping of the font object, apart from the ToUnicode stream in the file. An identity
// font takes it from r.pMetrics, because its codes are glyph indexes of that program; a font under
// a predefined CMap gets it by CID from the same ordering table that BuildType0Font uses.
void FillUnicodes(CFont* pFont, SFontRequest& r) {
    CToUnicode* pMap = pFont->GetOrCreateToUnicode();
    if (pMap == nullptr)
        return;
    if (r.bIdentity) {
        pMap->ReadFromFontProgram(r.pMetrics);
        return;
    }
    const SCIDToUnicode* pTable = CCJKTables::GetUnicodeTable(r.pCMap->m_szOrdering);
    if (pTable == nullptr)
        return;
    ForEachCMapCID(r.pCMap, pTable,
                   [&](unsigned cid, unsigned short u) { pMap->SetUnicode(static_cast<unsigned short>(cid), u); });
    pMap->Compact();
}

} // namespace

void CCreator::SetCodePageFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_codePageFolder = folder;
}

// Returns a copy made under the lock, so a later change of the folder does not affect a path being
// built.
std::string CCreator::GetCodePageFolder() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_codePageFolder;
}

// Makes a PDF font from a program in a stream: look for the request in the cache, read the
// program, settle on a simple or Type0 font and on embedding, write the descriptor and
// dictionaries, then write the program at once or leave the font pending until
// CompletePendingObjects. Invalid arguments and failed steps give nullptr.
CFont* CCreator::CreateFont(BSE::IBasicStream<unsigned char>* pStream, const unsigned short* szFaceName,
                            const char* szEncoding, bool bSubset, bool bEmbed) {
    if (pStream == nullptr || !pStream->IsValid() || szEncoding == nullptr || GetFile() == nullptr)
        return nullptr;
    SFontRequest r;
    r.encoding = szEncoding;
    // The encoding name makes the first choice: the name of a predefined CMap asks for a Type0
    // font, anything else for a simple one.
    r.pCMap = CCJKTables::GetCMap(szEncoding);
    r.bType0 = r.pCMap != nullptr;
    r.bEmbed = bEmbed;
    r.bSubset = bSubset;

    BSE::CHashMD5 md5;
    unsigned char digest[16];
    if (!md5.ComputeStream(pStream, digest))
        return nullptr;
    const std::string hex = HexDigest(digest);
    const std::string face = szFaceName != nullptr ? Utf8Of(szFaceName) : std::string("none");
    // The key holds the request as it came, before the choices below change the encoding, bEmbed
    // and bSubset, so that a repeated request finds its font. For a subset under WinAnsiEncoding,
    // not embedded and without a face name, the digest is followed by -none-WinAnsiEncoding-1-0.
    const std::string identityKey =
        hex + "-" + face + "-" + r.encoding + "-" + (bSubset ? "1" : "0") + "-" + (bEmbed ? "1" : "0");
    auto cached = m_fontCache.find(identityKey);
    if (cached != m_fontCache.end())
        return cached->second;

    // ComputeStream has read through the stream, so it must go back to the start before the
    // program is parsed.
    if (!pStream->Reset())
        return nullptr;
    std::unique_ptr<CFontProgram> pRead(CFontProgram::Create(pStream, szFaceName, false));
    if (pRead == nullptr) {
        ReportUnreadable(this);
        return nullptr;
    }
    pRead->Normalize();
    std::unique_ptr<CFontProgram> pOpenType;
    std::unique_ptr<CFontProgram> pProgram;
    // An OpenType program is kept as read for metrics, Unicode values and the name, while its
    // clone is the one that gets converted, subset and embedded. For other formats one object does
    // both jobs.
    if (auto* pOT = dynamic_cast<CFontProgramOpenType*>(pRead.get())) {
        pProgram.reset(pOT->Clone());
        if (pProgram == nullptr) {
            ReportUnreadable(this);
            return nullptr;
        }
        pOpenType = std::move(pRead);
    } else {
        pProgram = std::move(pRead);
    }
    r.pProgram = pProgram.get();
    r.pMetrics = pOpenType != nullptr ? pOpenType.get() : pProgram.get();
    r.nGlyphs = pProgram->GetGlyphCount();
    if (r.nGlyphs <= 0) {
        BSE_TRACE("E", kComponent, "The font program has no glyphs; no font is made.");
        return nullptr;
    }

    const int nKind = pProgram->GetOutlineFormat();
    auto* pCFF = dynamic_cast<CFontProgramType1C*>(pProgram.get());
    // A CFF program serves as a CIDFont once it is CID-keyed; a Type 1 program never does.
    const bool bCIDCapable = nKind == 2 || pCFF != nullptr;
    // A CMap request that the program cannot serve becomes a simple font under WinAnsiEncoding
    // instead of failing.
    if (r.bType0 && !bCIDCapable) {
        r.bType0 = false;
        r.pCMap = nullptr;
        r.encoding = "WinAnsiEncoding";
    }
    // An OpenType program names the font itself.
    r.psName = Utf8Of((pOpenType != nullptr ? pOpenType.get() : pProgram.get())->GetFontName());
    if (r.psName.empty())
        r.psName = "Unnamed";
    r.bSymbolic = (pProgram->GetFlags() & 4) != 0;
    r.bTrueType = nKind == 2;
    r.bIdentity = !r.bType0 || r.encoding.compare(0, 9, "Identity-") == 0;

    // Codes under an identity CMap are glyph indexes of this very program and mean nothing in a
    // substitute font, so it is embedded as a subset even if embedding was not asked for. Under
    // another predefined CMap the codes stand for characters; the font stays outside the file and
    // bSubset is turned off too.
    if (!r.bEmbed && r.bType0) {
        r.bEmbed = r.bSubset = r.bIdentity;
    } else if (!r.bEmbed && r.bSymbolic && r.bTrueType) {
        // The codes of a symbolic TrueType font likewise depend on its own program, so a request
        // for a simple font without embedding becomes an embedded Identity-H subset.
        r.bType0 = true;
        r.encoding = "Identity-H";
        r.pCMap = CCJKTables::GetCMap("Identity-H");
        r.bIdentity = true;
        r.bEmbed = r.bSubset = true;
    } else if (!r.bType0 && r.bTrueType && !r.bEmbed && !r.bSymbolic) {
        r.bCodePage = true;
    }

    // A name-keyed CFF program becomes CID-keyed for a CIDFont; its glyphs keep their indexes.
    if (r.bType0 && pCFF != nullptr && !pCFF->IsCIDFont()) {
        if (pOpenType == nullptr)
            r.pMetrics = nullptr;  // the names that give the Unicode values go with the conversion
        if (!CFF::ConvertToCIDFont(pCFF->GetModel())) {
            ReportUnreadable(this);
            return nullptr;
        }
        pCFF->Clear();
        if (r.pMetrics == nullptr) {
            // Keep the Unicode values through a second reading of the original program.
            if (!pStream->Reset())
                return nullptr;
            pOpenType.reset(CFontProgram::Create(pStream, szFaceName, false));
            if (pOpenType == nullptr) {
                ReportUnreadable(this);
                return nullptr;
            }
            r.pMetrics = pOpenType.get();
        }
    }

    if (const double* p = pProgram->GetWidths())
        r.widths.assign(p, p + r.nGlyphs);
    else
        r.widths.assign(static_cast<size_t>(r.nGlyphs), 0.0);
    r.nDefault = RoundWidth(r.widths[0]);

    const char* szKind = !r.bEmbed ? "x" : r.bType0 ? "emb-cid" : "emb-spl";
    // Fonts that are not embedded and differ only in encoding share a descriptor; the kind is then
    // x and the last digit 0. This method stores only such descriptors, as an embedded one belongs
    // to its own font file.
    const std::string descriptorKey =
        hex + "-" + r.psName + "-" + szKind + "-" + (r.bEmbed && r.bSubset ? "1" : "0");
    const char* szFontFileKey = nKind == 2 ? "FontFile2" : nKind == 3 ? "FontFile3" : "FontFile";
    CObjectPtr pDescriptor;
    bool bNewDescriptor = false;
    auto found = m_descriptorCache.find(descriptorKey);
    if (found != m_descriptorCache.end() && found->second->GetDictionary() != nullptr) {
        pDescriptor = CObjectPtr(found->second->GetDictionary());
    } else {
        pDescriptor = WriteDescriptor(this, r, szFontFileKey);
        bNewDescriptor = true;
        if (pDescriptor.IsNull())
            return nullptr;
    }

    CObjectPtr pDictionary = r.bType0 ? BuildType0Font(this, r, pDescriptor) : BuildSimpleFont(this, r, pDescriptor);
    if (pDictionary.IsNull())
        return nullptr;
    CFont* pFont = GetFont(pDictionary.Get());
    if (pFont == nullptr)
        return nullptr;
    // Entered before the font is finished, so the failure path for the font file below has to take
    // it out again.
    m_fontCache[identityKey] = pFont;
    if (bNewDescriptor && !r.bEmbed && pFont->GetFontDescriptor() != nullptr)
        m_descriptorCache[descriptorKey] = pFont->GetFontDescriptor();
    if (r.bType0)
        FillUnicodes(pFont, r);

    bool bPending = false;
    if (r.bEmbed) {
        CFontDescriptor* pFontDescriptor = pFont->GetFontDescriptor();
        CFontFile* pFontFile = pFontDescriptor != nullptr ? pFontDescriptor->GetFontFile(pFont) : nullptr;
        if (pFontFile == nullptr) {
            BSE_TRACE("E", kComponent, "The font file of %s cannot be made.", r.psName.c_str());
            m_fontCache.erase(identityKey);
            return nullptr;
        }
        // The form must agree with the one used at completion: 1 for Type0 fonts, 4 for symbolic
        // and 2 for other simple fonts.
        const unsigned nForm = r.bType0 ? 1u : r.bSymbolic ? 4u : 2u;
        if (!r.bSubset && r.bType0 && pCFF != nullptr) {
            // The whole program, written in its CID-keyed form.
            if (unsigned char* usage = pProgram->GetBuffer()) {
                std::memset(usage, 1, static_cast<size_t>(pProgram->GetBufferLength()));
                pProgram->Subset(1);
            }
        }
        // Ownership passes to the font file and pProgram is null from here on, so the marking
        // above has to come first.
        pFontFile->SetFontProgram(pProgram.release());
        if (r.bSubset) {
            bPending = true;
        } else {
            pFontFile->WriteFontProgram(nForm, "FlateDecode");
            pDictionary->Flush(true);
        }
    } else if (r.bSubset) {
        // Without embedding, a subset means that the widths and Differences are cut to the used
        // codes at completion.
        bPending = true;
    } else {
        pDictionary->Flush(true);
    }
    if (bPending) {
        m_pendingFonts.push_back(pFont);
        // The lock holds the dictionary back until the used codes are known;
        // CompletePendingObjects unlocks it.
        pDictionary->Lock();
    }
    // A code-page font shows the characters outside code page 1252 through the further faces
    // of a compound font, which takes the program over.
    if (r.bCodePage)
        new CCompoundFont(pFont, 1252, pStream, szFaceName, pProgram.release(), true);
    return pFont;
}

// Opens the program of an installed font and hands it to CreateFont. The separate cache key saves
// opening and hashing the data again, and its prefix cannot clash with the digest that starts
// CreateFont's keys. Failures are not cached, so a later call tries again.
CFont* CCreator::GetFontFromInstalled(const CInstalledFont* pInstalled, const char* szEncoding, bool bSubset,
                                      bool bEmbed) {
    if (pInstalled == nullptr || szEncoding == nullptr)
        return nullptr;
    const unsigned short* szFace = pInstalled->m_mainName.IsEmpty() ? nullptr : pInstalled->m_mainName.GetData();
    const std::string key = "installed-" + Utf8Of(szFace) + "-" + szEncoding + "-" + (bSubset ? "1" : "0") + "-" +
                            (bEmbed ? "1" : "0");
    auto cached = m_fontCache.find(key);
    if (cached != m_fontCache.end())
        return cached->second;
    BSE::IBasicStream<unsigned char>* pData = pInstalled->OpenData();
    if (pData == nullptr)
        return nullptr;
    // pHeld takes its own reference before Release gives up the one from OpenData; the other way
    // round the stream could be destroyed before use.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pHeld(pData);
    pData->Release();
    CFont* pFont = CreateFont(pData, szFace, szEncoding, bSubset, bEmbed);
    if (pFont != nullptr)
        m_fontCache[key] = pFont;
    return pFont;
}

} // namespace PDF
