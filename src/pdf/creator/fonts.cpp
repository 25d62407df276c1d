// Standard Type 1 fonts, Type 3 fonts and ToUnicode CMaps.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/string.h"
#include "base/trace.h"
#include "pdf/creator/creator.h"
#include "pdf/creator/creatorfontdetail.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/name.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "text/encodings/canonical.h"
#include "text/encodings/encoding.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Creates the dictionaries of standard Type 1 and Type 3 fonts and writes ToUnicode CMap streams.
// The standard font factory is reached through a hook that InstallCreatorServices sets, and its
// special encodings are shared through the document. A Type 3 font starts as an empty skeleton,
// and each added glyph then rewrites its encoding and widths. The CMap writer works apart from
// both: it first collects ranges of codes and then prints them through a Flate filter into a new
// stream object.
CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr Integer(int n) { return CObjectPtr(new CIntegerObject(n)); }
CObjectPtr Real(double d) { return CObjectPtr(new CRealObject(d)); }

std::string Utf8Of(const unsigned short* sz) {
    if (sz == nullptr)
        return std::string();
    const BSE::CBasicString<char> utf8(sz);
    return utf8.GetData() != nullptr ? std::string(utf8.GetData()) : std::string();
}

// ".notdef" counts as no name, so an undefined code adds no entry to the differences.
bool HasGlyphName(const char* sz) {
    return sz != nullptr && *sz != 0 && std::strcmp(sz, ".notdef") != 0;
}

// The Encoding dictionary of a special encoding: its differences from WinAnsiEncoding.
CObjectPtr MakeEncodingDictionary(CDocument* pDocument, const char* szEncoding) {
    std::unique_ptr<CEncoding> pEncoding(CEncoding::Create(szEncoding, false));
    CObjectPtr pDifferences(new CArrayObject());
    // -2 + 1 equals no code, so the first difference found is always preceded by its code number.
    int nLast = -2;
    for (int code = 1; code < 256 && pEncoding; ++code) {
        const char* szName = pEncoding->GetGlyphName(code);
        if (!HasGlyphName(szName))
            continue;
        const char* szWinAnsi = g_winAnsiEncoding.GetGlyphName(code);
        if (szWinAnsi != nullptr && std::strcmp(szWinAnsi, szName) == 0)
            continue;
        // The number is written only where a run begins; the following names take the next codes.
        // Differences at 65, 66 and 70 give 65, two names, 70, one name.
        if (code != nLast + 1)
            pDifferences->Add(Integer(code));
        pDifferences->Add(Name(szName));
        nLast = code;
    }
    CObjectPtr pDict = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    if (pDict.IsNull())
        return pDict;
    pDict->AddEntry("Type", Name("Encoding"));
    pDict->AddEntry("Differences", pDifferences);
    pDict->AddEntry("BaseEncoding", Name("WinAnsiEncoding"));
    return pDict;
}

// The weight a standard font's name implies.
int FontWeightOf(const char* szStandardName) {
    return std::strstr(szStandardName, "Bold") != nullptr ? 700 : 400;
}

} // namespace

CObjectPtr CreatorFontDetail::EncodingValue(CDocument* pDocument, const char* szEncoding) {
    if (std::strcmp(szEncoding, "WinAnsiEncoding") == 0 || std::strcmp(szEncoding, "MacRomanEncoding") == 0)
        return Name(szEncoding);
    CObjectPtr pEncoding = pDocument->GetEncodingDictionary(szEncoding);
    // The dictionary is made once per encoding name and then shared by the fonts of the document.
    // A failure is not stored, so the next call tries again.
    if (pEncoding.IsNull()) {
        pEncoding = MakeEncodingDictionary(pDocument, szEncoding);
        if (!pEncoding.IsNull())
            pDocument->SetEncodingDictionary(szEncoding, pEncoding);
    }
    return pEncoding;
}

namespace {

// Makes a minimal Type1 dictionary and lets GetFont interpret it. Widths and a descriptor are
// added afterwards, and only for a compliance code above 0x1FFF and a name that
// FindStandardFontAlias knows, because they are computed from the encoding and widths of the
// finished CFont. In the other cases the font is returned without them.
CFont* MakeStandardFont(CDocument* pDocument, const unsigned short* szName, const char* szEncoding) {
    if (pDocument->GetFile() == nullptr)
        return nullptr;
    CObjectPtr pFont = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    if (pFont.IsNull())
        return nullptr;
    const std::string name = Utf8Of(szName);
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type1"));
    pFont->AddEntry("BaseFont", Name(name.c_str()));
    if (szEncoding != nullptr) {
        CObjectPtr pEncoding = CreatorFontDetail::EncodingValue(pDocument, szEncoding);
        if (!pEncoding.IsNull())
            pFont->AddEntry("Encoding", pEncoding);
    }
    CFont* pResult = pDocument->GetFont(pFont);
    const int nRecord = FindStandardFontAlias(szName);
    if (pResult == nullptr || pDocument->GetComplianceCode() <= 0x1FFF || nRecord < 0 || nRecord >= kStandardFontCount)
        return pResult;
    const SStandardFontMetrics& metrics = g_standardFonts[nRecord];
    CEncoding* pEncoding = pResult->GetEncoding();
    const int nCount = pResult->GetCodeCount();
    int nFirst = 0, nLast = 0;
    bool bAny = false;
    // Finds the first and last code with a glyph name, leaving code 0 out. Names from 32 to 126
    // give 95 widths, and unnamed codes in between keep their place in the array. If no code has a
    // name, both ends stay 0 and one width is written.
    for (int code = 1; code < nCount && pEncoding != nullptr; ++code) {
        const char* sz = pEncoding->GetGlyphName(code);
        if (sz == nullptr || *sz == 0)
            continue;
        if (!bAny)
            nFirst = code;
        nLast = code;
        bAny = true;
    }
    CObjectPtr pWidths(new CArrayObject());
    for (int code = nFirst; code <= nLast; ++code)
        pWidths->Add(Real(pResult->GetWidth(code)));
    pFont->AddEntry("FirstChar", Integer(nFirst));
    pFont->AddEntry("LastChar", Integer(nLast));
    pFont->AddEntry("Widths", pWidths);
    CObjectPtr pDescriptor = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    // The font is already usable at this point, so a failed descriptor still returns it, with its
    // widths but no FontDescriptor.
    if (pDescriptor.IsNull())
        return pResult;
    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
    pDescriptor->AddEntry("FontName", Name(name.c_str()));
    pDescriptor->AddEntry("FontWeight", Integer(FontWeightOf(metrics.m_szName)));
    pDescriptor->AddEntry("Flags", Integer(metrics.m_nFlags));
    pDescriptor->AddEntry("FontBBox", CreateRectArray(BSE::CRect(metrics.m_aFontBBox[0], metrics.m_aFontBBox[1],
                                                                 metrics.m_aFontBBox[2], metrics.m_aFontBBox[3])));
    pDescriptor->AddEntry("ItalicAngle", Real(metrics.m_dItalicAngle));
    pDescriptor->AddEntry("Ascent", Real(metrics.m_dAscent));
    pDescriptor->AddEntry("Descent", Real(metrics.m_dDescent));
    pDescriptor->AddEntry("CapHeight", Real(metrics.m_dCapHeight));
    pDescriptor->AddEntry("StemV", Real(metrics.m_dStemV));
    pDescriptor->AddEntry("MissingWidth", Real(pResult->GetWidth(0)));
    pFont->AddEntry("FontDescriptor", pDescriptor);
    return pResult;
}

// A PostScript string body: parentheses and backslashes escaped, bytes outside the printable
// ASCII range as three octal digits.
std::string PostScriptString(const std::string& bytes) {
    std::string out;
    // The unsigned type matters: a byte such as 0xE9 must reach the format as 233 to become \351,
    // where a signed char could arrive as a negative number and print far more digits.
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\%03o", c);
            out += sz;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A run of codes mapped to consecutive values. With nFirst 0x41, nLast 0x43 and nValue 0x61, code
// 0x42 maps to 0x62.
struct SRange {
    unsigned nFirst;
    unsigned nLast;
    unsigned nValue;
};

} // namespace

// The hooks are set through CDocument itself and not on one document, so this has to run before a
// document asks for these fonts.
void InstallCreatorServices() {
    InstallFontObjects();
    CDocument::SetStandardFontFactory(&MakeStandardFont);
    InstallInstalledFontFactory();
    InstallFontUnicodeUpdater();
    InstallCompoundFontServices();
}

unsigned int GetCanonicalSingleton(unsigned int c) {
    return GetCanonicalEquivalent(c);
}

// Type 3 fonts --------------------------------------------------------------------------------

CObjectPtr CCreator::CreateType3Font(const unsigned short* szName, const BSE::CRect& bbox,
                                     const BSE::CTransformMatrix& matrix) {
    // The containers are empty here but already linked into the font, ready for AddType3Glyph to
    // fill.
    CObjectPtr pCharProcs(new CDictionaryObject());
    CObjectPtr pDifferences(new CArrayObject());
    CObjectPtr pEncoding(new CDictionaryObject());
    pEncoding->AddEntry("Type", Name("Encoding"));
    pEncoding->AddEntry("Differences", pDifferences);
    CObjectPtr pWidths(new CArrayObject());
    CObjectPtr pFont = GetFile() != nullptr ? GetFile()->CreateIndirectObject(0, 0, 3) : CObjectPtr();
    if (pFont.IsNull())
        return pFont;
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type3"));
    pFont->AddEntry("BaseFont", Name(Utf8Of(szName).c_str()));
    pFont->AddEntry("FontBBox", CreateRectArray(bbox));
    pFont->AddEntry("FontMatrix", CreateMatrixArray(matrix));
    pFont->AddEntry("CharProcs", pCharProcs);
    pFont->AddEntry("Encoding", pEncoding);
    // The range covers all 256 codes although Widths is still empty. The first AddType3Glyph call
    // brings the array to 256 entries, with zero for the codes that have no glyph yet.
    pFont->AddEntry("FirstChar", Integer(0));
    pFont->AddEntry("LastChar", Integer(255));
    pFont->AddEntry("Widths", pWidths);
    return pFont;
}

// Sets one glyph: the procedure under its name in CharProcs, the name at nCode in Differences, and
// the width in Widths. Both arrays are unpacked into 256 slots, changed and packed again, so codes
// may come in any order and a repeated code replaces its name and width. The procedure stored
// under a replaced name stays in CharProcs. Containers that are missing or of the wrong type are
// created anew.
void CCreator::AddType3Glyph(const CObjectPtr& pFont, int nCode, const unsigned short* szGlyphName,
                             const CObjectPtr& pProcedure, double dWidth) {
    if (pFont.IsNull() || nCode < 0 || nCode > 255 || szGlyphName == nullptr) {
        BSE_TRACE("E", "PDF Document", "Type 3 glyph code %d refused.", nCode);
        return;
    }
    // The shortened name is used for both CharProcs and Differences, since a glyph's procedure is
    // found by the name its code has in the encoding.
    std::string glyph = Utf8Of(szGlyphName);
    if (glyph.size() > 127)
        glyph.resize(127);
    CObjectPtr pCharProcs = pFont["CharProcs"];
    if (pCharProcs.IsNull() || !pCharProcs->IsDictionary()) {
        pCharProcs = new CDictionaryObject();
        pFont->AddEntry("CharProcs", pCharProcs);
    }
    pCharProcs->AddEntry(glyph.c_str(), pProcedure);

    CObjectPtr pEncoding = pFont["Encoding"];
    if (pEncoding.IsNull() || !pEncoding->IsDictionary()) {
        pEncoding = new CDictionaryObject();
        pEncoding->AddEntry("Type", Name("Encoding"));
        pFont->AddEntry("Encoding", pEncoding);
    }
    CObjectPtr pDifferences = pEncoding["Differences"];
    if (pDifferences.IsNull() || !pDifferences->IsArray()) {
        pDifferences = new CArrayObject();
        pEncoding->AddEntry("Differences", pDifferences);
    }
    CObjectPtr names[256];
    int64_t nCurrent = 0;
    const int nDiff = pDifferences->GetSize();
    // An integer sets the current code, and each name takes that code and moves on by one: 65 /A
    // /B fills slots 65 and 66. Names outside 0 to 255 are dropped but still advance the count,
    // which keeps later names at their right codes.
    for (int i = 0; i < nDiff; ++i) {
        CObjectPtr p = pDifferences[i];
        if (p.IsNull())
            continue;
        if (p->IsInteger()) {
            nCurrent = p->GetIntegerValue();
        } else if (p->IsName()) {
            if (nCurrent >= 0 && nCurrent <= 255)
                names[nCurrent] = p;
            ++nCurrent;
        }
    }
    names[nCode] = Name(glyph.c_str());
    // The slots hold the name objects, so the array can be emptied before it is refilled. As in
    // any Differences array, a code number is written only at the start of a run.
    pDifferences->SetSize(0);
    for (int code = 0; code < 256; ++code) {
        if (names[code].IsNull())
            continue;
        if (code == 0 || names[code - 1].IsNull())
            pDifferences->Add(Integer(code));
        pDifferences->Add(names[code]);
    }

    CObjectPtr pFirst = pFont["FirstChar"], pLast = pFont["LastChar"];
    int64_t nFirst = !pFirst.IsNull() && pFirst->IsInteger() ? pFirst->GetIntegerValue() : 0;
    int64_t nLast = !pLast.IsNull() && pLast->IsInteger() ? pLast->GetIntegerValue() : 255;
    // Values read from the dictionary are brought into 0 to 255 with first not above last, because
    // they index the 256 width slots below.
    if (nFirst < 0 || nFirst > 255)
        nFirst = 0;
    if (nLast < nFirst || nLast > 255)
        nLast = 255;
    CObjectPtr widths[256];
    CObjectPtr pWidths = pFont["Widths"];
    if (!pWidths.IsNull() && pWidths->IsArray()) {
        const int n = pWidths->GetSize();
        // Widths are stored relative to FirstChar: with FirstChar 32, entry 33 belongs to code 65.
        // A short array leaves the remaining slots null.
        for (int64_t code = nFirst; code <= nLast && code - nFirst < n; ++code)
            widths[code] = pWidths[static_cast<int>(code - nFirst)];
    } else {
        pWidths = new CArrayObject();
        pFont->AddEntry("Widths", pWidths);
    }
    widths[nCode] = Real(dWidth);
    // The range only grows. Adding code 200 to a font covering 32 to 126 gives 32 to 200, so 169
    // widths, and the codes 127 to 199 get zero.
    const int64_t nNewFirst = nCode < nFirst ? nCode : nFirst;
    const int64_t nNewLast = nCode > nLast ? nCode : nLast;
    CObjectPtr pZero = Real(0);
    pWidths->SetSize(static_cast<int>(nNewLast - nNewFirst + 1));
    for (int64_t code = nNewFirst; code <= nNewLast; ++code)
        pWidths->SetAt(static_cast<int>(code - nNewFirst), widths[code].IsNull() ? pZero : widths[code]);
    pFont->AddEntry("FirstChar", Integer(static_cast<int>(nNewFirst)));
    pFont->AddEntry("LastChar", Integer(static_cast<int>(nNewLast)));
}

// ToUnicode CMaps -------------------------------------------------------------------------------

CObjectPtr CCreator::CreateToUnicodeCMap(CDocument* pDocument, const unsigned char* pUsed, int nCount,
                                         const unsigned short* pUnicode, bool bTwoByte, bool bUsedOnly,
                                         const unsigned short* szRegistry) {
    if (pUnicode == nullptr || pDocument == nullptr || pDocument->GetFile() == nullptr || nCount <= 0)
        return CObjectPtr();
    // Codes are printed with at most four hexadecimal digits, so 65536 is the most that can be
    // expressed.
    if (nCount > 65536)
        nCount = 65536;
    const bool bUnicodeLevel = pDocument->GetCompliance()->GetLevel() == 2;
    std::vector<SRange> ranges;
    bool bOpen = false;
    // Merges neighbouring codes into ranges. bOpen tells whether the last range may still grow; it
    // also guards ranges.back(), which needs a range to exist. A code left out as unused or
    // without a value closes the range.
    for (int code = 0; code < nCount; ++code) {
        if (bUsedOnly && pUsed != nullptr && pUsed[code] == 0) {
            bOpen = false;
            continue;
        }
        unsigned value = pUnicode[code];
        // At this level the two values are replaced by a private use character derived from the
        // code: code 65 gives 0xE041. The remainder keeps the result between 0xE000 and 0xF8FE.
        if (bUnicodeLevel && (value == 0xFFFE || value == 0xFEFF))
            value = 0xE000 + static_cast<unsigned>(code) % 6399;
        if (value == 0) {
            bOpen = false;
            continue;
        }
        const unsigned c = static_cast<unsigned>(code);
        if (bOpen) {
            SRange& r = ranges.back();
            // A range grows only if the code follows directly, the value has the same distance
            // from the start, and neither high byte changes. Codes 0x41 and 0x42 with values 0x61
            // and 0x62 merge; codes 0x00FF and 0x0100 never do, since only the last byte may vary
            // within a bfrange. A value below nValue wraps in the unsigned subtraction and fails
            // the comparison.
            if (r.nLast + 1 == c && (c >> 8) == (r.nFirst >> 8) && c - r.nFirst == value - r.nValue &&
                (value >> 8) == (r.nValue >> 8)) {
                r.nLast = c;
                continue;
            }
        }
        ranges.push_back(SRange{c, c, value});
        bOpen = true;
    }
    // Leaving before the stream is created means that a font without any mapping adds no empty
    // object to the document.
    if (ranges.empty())
        return CObjectPtr();

    // The registry is reduced to PDFDocEncoding bytes, at most 127 of them, with a question mark
    // for each unit that has no code there.
    std::string registry;
    for (const unsigned short* p = szRegistry; p != nullptr && *p != 0 && registry.size() < 127; ++p) {
        const int code = CEncoding::GetCodeFromUnicode(&g_pdfDocEncoding, *p);
        registry += code > 0 && code < 256 ? static_cast<char>(code) : '?';
    }
    CObjectPtr pStream = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    BSE::CObjectPtr<IByteStream> pFilter(pStream->OnGetEncodeFilter("FlateDecode", nullptr));
    if (pFilter.IsNull())
        return CObjectPtr();
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(pFilter.Get()));
    out->WriteString("/CIDInit /ProcSet findresource begin\n");
    out->WriteString("12 dict begin\n");
    out->WriteString("begincmap\n");
    out->WriteString(("/CIDSystemInfo << /Registry (" + PostScriptString(registry) +
                      ") /Ordering (UCS) /Supplement 0 >> def\n").c_str());
    // A name escape turns one byte into three characters (#xx), so the buffer takes three per byte
    // plus some room: 127 bytes need 389.
    const size_t nNameSize = registry.size() * 3 + 8;
    std::vector<char> name(nNameSize, 0);
    EscapeName(name.data(), nNameSize, registry.c_str());
    out->WriteString((std::string("/CMapName ") + name.data() + " def\n").c_str());
    out->WriteString("/CMapType 2 def\n");
    out->WriteString("1 begincodespacerange\n");
    char line[64];
    // The codespace runs from 0 to the last code, not just to the last mapped one: 300 two-byte
    // codes give <0000> <012B>.
    std::snprintf(line, sizeof line, bTwoByte ? "<%04X> <%04X>\n" : "<%02X> <%02X>\n", 0u,
                  static_cast<unsigned>(nCount - 1) & (bTwoByte ? 0xFFFFu : 0xFFu));
    out->WriteString(line);
    out->WriteString("endcodespacerange\n");
    // A bfrange block may hold at most 100 entries and its count is written before them, so the
    // end of each block is found first. A new high byte of the code also starts a new block; 250
    // ranges under one high byte give blocks of 100, 100 and 50.
    for (size_t i = 0; i < ranges.size();) {
        size_t j = i + 1;
        while (j < ranges.size() && j - i < 100 && (ranges[j].nFirst >> 8) == (ranges[i].nFirst >> 8))
            ++j;
        std::snprintf(line, sizeof line, "%d beginbfrange\n", static_cast<int>(j - i));
        out->WriteString(line);
        for (size_t k = i; k < j; ++k) {
            std::snprintf(line, sizeof line, bTwoByte ? "<%04X> <%04X> <%04X>\n" : "<%02X> <%02X> <%04X>\n",
                          ranges[k].nFirst, ranges[k].nLast, ranges[k].nValue);
            out->WriteString(line);
        }
        out->WriteString("endbfrange\n");
        i = j;
    }
    out->WriteString("endcmap CMapName\n");
    out->WriteString("currentdict /CMap defineresource pop\n");
    out->WriteString("end\n");
    out->WriteString("end\n");
    // The buffered stream writes into the filter, so it is let go first and the filter second.
    // Both must be finished before the caller gets the stream object.
    out = nullptr;
    pFilter = nullptr;
    return pStream;
}

} // namespace PDF
