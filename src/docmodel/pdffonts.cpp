/*
 * Answers questions about encodings, CMaps and fonts by reading the library objects and PDF
 * dictionaries behind the model's wrappers. The answers are worked out again at each call and put
 * into tables or structures that the caller supplies. Width and vertical metric arrays share one
 * parser, ReadMetricRuns, which finds the runs and hands them to callbacks that fill the table.
 * For composite fonts the metrics and the character collection come from the descendant
 * dictionary, while the name and the ToUnicode map come from the font's own. Absent entries mostly
 * give defaults, empty text or null, but GetDescriptor throws if it finds neither a descriptor nor
 * standard metrics.
 */
#include "docmodel/pdffonts.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdfentries.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "pdf/objects/textstring.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"

namespace PDFDOC {

namespace {

int64_t IntegerAt(PDF::CObject* pArray, int i) {
    // A missing array, a missing element and an element that is not a number all read as 0. A real
    // number is accepted and taken as an integer.
    PDF::CObjectPtr p = pArray != nullptr ? (*pArray)[i] : PDF::CObjectPtr();
    return p && (p->IsInteger() || p->IsReal()) ? p->GetIntegerValue() : 0;
}

// The runs of a /W (nValues 1) or /W2 (nValues 3) array: "first [v ...]" gives a list of the
// array's values in groups of nValues, "first last v ..." a range of last - first + 1 CIDs. A
// run before a negative first CID or ending below its first CID is skipped with a trace.
template <class List, class Range> void ReadMetricRuns(PDF::CObject* pArray, int nValues, List list, Range range) {
    if (pArray == nullptr || !pArray->IsArray())
        return;
    const int n = pArray->GetSize();
    // The loop header has no step because runs differ in length: a list takes two elements, a
    // range two plus nValues.
    for (int i = 0; i < n;) {
        const int64_t first = IntegerAt(pArray, i);
        // In a truncated array this index may lie past the last element, so pNext is tested before
        // it is used.
        PDF::CObjectPtr pNext = (*pArray)[i + 1];
        if (pNext && pNext->IsArray()) {
            if (first >= 0)
                list(first, pNext.Get());
            else
                BSE_TRACE("E", kDocComponent, "Metric run at CID %lld skipped.", static_cast<long long>(first));
            i += 2;
            continue;
        }
        const int64_t last = IntegerAt(pArray, i + 1);
        // The callback gets the index of the first value and not the value itself, so the same
        // parser serves one width or three vertical numbers. For 10 12 500 at the start of W it is
        // called with 10, 12 and 2.
        if (first >= 0 && last >= first)
            range(first, last, i + 2);
        else
            BSE_TRACE("E", kDocComponent, "Metric range %lld to %lld skipped.", static_cast<long long>(first),
                      static_cast<long long>(last));
        // The step is the same for a skipped range, so the next run is still read from its proper
        // start.
        i += 2 + nValues;
    }
}

// UTF-16 of a text through the PDF text-string rules.
void AssignText(BSE::CBasicString<unsigned short>& out, PDF::CTextString text) {
    const unsigned short* p = text.GetUnicode();
    out.Assign(p);
}

// The descendant CID font dictionary of a Type 0 font, or null.
PDF::CObject* DescendantDict(PDF::CFont* pFont) {
    // Every step that fails gives null: a font that is not composite, no DescendantFonts array, or
    // a first element that is no dictionary. PDF allows one descendant, so only element 0 is read.
    auto* p = dynamic_cast<PDF::CType0Font*>(pFont);
    if (p == nullptr)
        return nullptr;
    PDF::CObject* pArray = EntryOf(p->GetDictionary(), "DescendantFonts");
    if (pArray == nullptr || !pArray->IsArray())
        return nullptr;
    PDF::CObjectPtr pFirst = (*pArray)[0];
    return pFirst && pFirst->IsDictionary() ? pFirst.Get() : nullptr;
}

} // namespace

// Encodings ------------------------------------------------------------------------------------

CEncodingBase::~CEncodingBase() {
    // The encoding is deleted only when the wrapper owns it. Otherwise it belongs to someone else
    // and must outlive the wrapper.
    if (m_bOwns)
        delete m_pEncoding;
}

// A wrapper without a PDF object has nothing to write, which counts as success.
bool CEncodingBase::Flush() { return m_pObject.IsNull() || m_pObject->Flush(true); }

const char* CPredefinedSimpleEncoding::KindName(int nKind) {
    // The position in this table is the kind number that GetKind returns, so the two must keep the
    // same order.
    static const char* const kNames[3] = {"MacRomanEncoding", "MacExpertEncoding", "WinAnsiEncoding"};
    return nKind >= 0 && nKind < 3 ? kNames[nKind] : nullptr;
}

int CPredefinedSimpleEncoding::GetKind() {
    if (dynamic_cast<PDF::CMacRomanEncoding*>(m_pEncoding) != nullptr)
        return 0;
    if (dynamic_cast<PDF::CMacExpertEncoding*>(m_pEncoding) != nullptr)
        return 1;
    if (dynamic_cast<PDF::CWinAnsiEncoding*>(m_pEncoding) != nullptr)
        return 2;
    // An encoding of another class, or none, is traced and then reported as kind 0, the same
    // number as MacRomanEncoding.
    BSE_TRACE("E", kDocComponent, "invalid predefined simple encoding");
    return 0;
}

void CDifferenceEncoding::GetDifferences(std::vector<std::string>& names) {
    // The vector grows to 256 slots if needed and is never shortened. Slots of codes that do not
    // differ keep what the caller had in them, so an empty vector gives an empty string for each
    // of those codes.
    if (names.size() < 256)
        names.resize(256);
    const char* const* pNames = m_pEncoding != nullptr ? m_pEncoding->GetGlyphNames() : nullptr;
    if (pNames == nullptr)
        return;
    const PDF::CEncoding* pBase = nullptr;
    if (auto* p = dynamic_cast<PDF::CDifferenceEncoding*>(m_pEncoding))
        pBase = p->GetBaseEncoding();
    const char* const* pBaseNames = pBase != nullptr ? pBase->GetGlyphNames() : nullptr;
    for (int c = 0; c < 256; ++c) {
        const char* sz = pNames[c] != nullptr ? pNames[c] : "";
        // A name equal to the base's name for the code is no difference, and a null name on either
        // side compares as an empty one. Without base names every code is copied.
        if (pBaseNames != nullptr && std::strcmp(sz, pBaseNames[c] != nullptr ? pBaseNames[c] : "") == 0)
            continue;
        names[c] = sz;
    }
}

const char* CStandardCmapEncoding::GetName() {
    const char* sz = m_pEncoding != nullptr ? m_pEncoding->GetName() : nullptr;
    // The substitute matches no row in InfoOfName, so a wrapper without a name ends up with the
    // registry and ordering Unknown.
    return sz != nullptr ? sz : "Unknown";
}

void CStandardCmapEncoding::InfoOfName(const char* szName, int nCompliance, DOC::CCidSystemInfo& info) {
    struct SRow {
        const char* m_szOrdering;
        int m_nSupplement;
        int m_nNewSupplement; // from compliance code 0x1400 on
        const char* m_aszNames[8];
    };
    // Rows group the CMaps that share an ordering and both supplement numbers. Rows with fewer
    // than eight names are filled up with null pointers, which the search has to pass over.
    static const SRow kRows[] = {
        {"Identity", 0, 0, {"Identity-H", "Identity-V"}},
        {"GB1", 0, 0, {"GB-EUC-H", "GB-EUC-V", "GBpc-EUC-H", "GBpc-EUC-V"}},
        {"GB1", 2, 2, {"GBK-EUC-H", "GBK-EUC-V", "GBKp-EUC-H", "GBKp-EUC-V"}},
        {"GB1", 4, 4, {"GBK2K-H", "GBK2K-V", "UniGB-UTF16-H", "UniGB-UTF16-V"}},
        {"GB1", 2, 4, {"UniGB-UCS2-H", "UniGB-UCS2-V"}},
        {"CNS1", 0, 0, {"B5pc-H", "B5pc-V", "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V", "CNS-EUC-H",
                        "CNS-EUC-V"}},
        {"CNS1", 3, 3, {"HKscs-B5-H", "HKscs-B5-V"}},
        {"CNS1", 0, 3, {"UniCNS-UCS2-H", "UniCNS-UCS2-V"}},
        {"CNS1", 4, 4, {"UniCNS-UTF16-H", "UniCNS-UTF16-V"}},
        {"Japan1", 1, 1, {"83pv-RKSJ-H", "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "EUC-H", "EUC-V", "H", "V"}},
        {"Japan1", 2, 2, {"90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V", "Ext-RKSJ-H", "Ext-RKSJ-V"}},
        {"Japan1", 2, 4, {"UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V"}},
        {"Japan1", 5, 5, {"UniJIS-UTF16-H", "UniJIS-UTF16-V"}},
        {"Korea1", 0, 0, {"KSC-EUC-H", "KSC-EUC-V", "KSCpc-EUC-H"}},
        {"Korea1", 1, 1, {"KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "UniKS-UCS2-H",
                          "UniKS-UCS2-V"}},
        {"Korea1", 2, 2, {"UniKS-UTF16-H", "UniKS-UTF16-V"}},
    };
    for (const SRow& row : kRows)
        for (const char* sz : row.m_aszNames)
            if (sz != nullptr && szName != nullptr && std::strcmp(sz, szName) == 0) {
                info.m_registry = "Adobe";
                info.m_ordering = row.m_szOrdering;
                // The two numbers differ only for CMaps whose supplement changed with the
                // compliance. UniJIS-UCS2-H gives 2 for a code of 0x1300 and 4 for 0x1400.
                info.m_nSupplement = nCompliance >= 0x1400 ? row.m_nNewSupplement : row.m_nSupplement;
                return;
            }
    // A name outside the table is not an error for the caller: it gets a complete structure with
    // placeholder texts and supplement 0.
    BSE_TRACE("E", kDocComponent, "Invalid standard CMap encoding");
    info.m_registry = "Unknown";
    info.m_ordering = "Unknown";
    info.m_nSupplement = 0;
}

void CStandardCmapEncoding::GetCIDSystemInfo(DOC::CCidSystemInfo& info) { InfoOfName(GetName(), m_nCompliance, info); }

const char* CCustomCmapEncoding::GetName() {
    const char* sz = m_pEncoding != nullptr ? m_pEncoding->GetName() : nullptr;
    return sz != nullptr ? sz : "";
}

void CCustomCmapEncoding::GetCIDSystemInfo(DOC::CCidSystemInfo& info) {
    auto* p = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(m_pEncoding);
    // Without an embedded CMap the structure is left as the caller passed it.
    if (p == nullptr)
        return;
    // The library may answer null for a text the CMap lacks, and a string must not be assigned
    // from null.
    info.m_registry = p->GetRegistry() != nullptr ? p->GetRegistry() : "";
    info.m_ordering = p->GetCMapOrdering() != nullptr ? p->GetCMapOrdering() : "";
    info.m_nSupplement = p->GetSupplement();
}

BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> CCustomCmapEncoding::GetStream() { return DecodedData(m_pObject.Get()); }

// Only mode 1 is vertical. Any other value, and a wrapper without an encoding, counts as
// horizontal.
int CCustomCmapEncoding::GetWritingMode() { return m_pEncoding != nullptr && m_pEncoding->GetWMode() == 1 ? 1 : 0; }

BSE::CObjectPtr<DOC::IToUnicode> CToUnicode::GetUseCMap() {
    PDF::CObject* p = EntryOf(m_pStream.Get(), "UseCMap");
    // A parent given by name is not followed. A map that names itself as its parent is treated as
    // having none, so a caller walking up the chain does not stay on the same stream.
    if (p == nullptr || !p->IsStream() || p == m_pStream.Get())
        return nullptr;
    return BSE::CObjectPtr<DOC::IToUnicode>(new CToUnicode(p));
}

BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> CToUnicode::GetStream() { return DecodedData(m_pStream.Get()); }

// Fonts ----------------------------------------------------------------------------------------

PDF::CObject* CFont::GetPdfObject() const { return m_pFont != nullptr ? m_pFont->GetDictionary() : nullptr; }

BSE::CBasicString<unsigned short> CFont::GetName() {
    BSE::CBasicString<unsigned short> name;
    // A wrapper without a library font gives an empty name.
    if (m_pFont == nullptr)
        return name;
    // A Type 0 font is named by its own BaseFont (the library answers its descendant's), as
    // viewers show it.
    PDF::CObject* pBaseFont = m_pFont->IsComposite() ? EntryOf(GetPdfObject(), "BaseFont") : nullptr;
    const char* sz = pBaseFont != nullptr && pBaseFont->IsName() ? pBaseFont->GetName() : nullptr;
    if (sz != nullptr && sz[0] != 0) {
        // The first call has no buffer and only measures. The buffer then gets one element more
        // than that, filled with zeros, so the text is terminated in any case.
        const size_t n = BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, nullptr, 0);
        if (n > 0) {
            std::vector<unsigned short> buffer(n + 1, 0);
            BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, buffer.data(), buffer.size());
            name.Assign(buffer.data());
            return name;
        }
    }
    // Simple fonts come here directly, and composite fonts do when their BaseFont is missing, is
    // no name, is empty or converts to nothing.
    name.Assign(m_pFont->GetName());
    return name;
}

void CFont::GetDescriptor(DOC::CFontDescriptorInfo& info) {
    // The values come from the font's descriptor if it has one, and otherwise from the built-in
    // metrics of the standard fonts. Either way the symbolic flag is settled at the end.
    PDF::CFontDescriptor* pDescriptor = m_pFont != nullptr ? m_pFont->GetFontDescriptor() : nullptr;
    if (pDescriptor != nullptr && pDescriptor->GetDictionary() != nullptr) {
        PDF::CObject* pDict = pDescriptor->GetDictionary();
        // Both texts are cleared first, so an entry missing from the descriptor does not leave
        // text from an earlier use of the structure.
        info.m_fontFamily = BSE::CBasicString<unsigned short>();
        info.m_fontStretch = BSE::CBasicString<unsigned short>();
        PDF::CObject* pFamily = EntryOf(pDict, "FontFamily");
        if (pFamily != nullptr && pFamily->IsString())
            AssignText(info.m_fontFamily, PDF::CTextString(pFamily->GetStringValue()));
        PDF::CObject* pStretch = EntryOf(pDict, "FontStretch");
        if (pStretch != nullptr && pStretch->IsName() && pStretch->GetName() != nullptr)
            AssignText(info.m_fontStretch, PDF::CTextString(pStretch->GetName()));
        const double dWeight = PDF::CFontDescriptor::GetFontWeight(pDescriptor);
        // Converting a double that is infinite, not a number or too large to int is undefined in
        // C++. Such a weight becomes 0, which CreateFontDescriptor treats as unset.
        info.m_nFontWeight = std::isfinite(dWeight) && std::fabs(dWeight) < 1e9 ? static_cast<int>(dWeight) : 0;
        info.m_nFlags = PDF::CFontDescriptor::GetFlags(pDescriptor);
        PDF::SFontRect box;
        PDF::CFontDescriptor::GetFontBBox(pDescriptor, box);
        info.m_adFontBBox[0] = box.x1;
        info.m_adFontBBox[1] = box.y1;
        info.m_adFontBBox[2] = box.x2;
        info.m_adFontBBox[3] = box.y2;
        info.m_dItalicAngle = PDF::CFontDescriptor::GetItalicAngle(pDescriptor);
        info.m_dAscent = PDF::CFontDescriptor::GetAscent(pDescriptor);
        info.m_dDescent = PDF::CFontDescriptor::GetDescent(pDescriptor);
        info.m_dLeading = PDF::CFontDescriptor::GetLeading(pDescriptor);
        info.m_dCapHeight = PDF::CFontDescriptor::GetCapHeight(pDescriptor);
        info.m_dXHeight = PDF::CFontDescriptor::GetXHeight(pDescriptor);
        info.m_dStemV = PDF::CFontDescriptor::GetStemV(pDescriptor);
        info.m_dStemH = PDF::CFontDescriptor::GetStemH(pDescriptor);
        info.m_dAvgWidth = PDF::CFontDescriptor::GetAvgWidth(pDescriptor);
        info.m_dMaxWidth = PDF::CFontDescriptor::GetMaxWidth(pDescriptor);
    } else {
        const int nRecord = m_pFont != nullptr ? PDF::FindStandardFontAlias(m_pFont->GetName()) : -1;
        if (nRecord < 0 || nRecord >= PDF::kStandardFontCount) {
            // A Type 3 font without a descriptor is valid, and the structure stays as it was. Any
            // other font must be one of the standard ones, and a missing library font ends in the
            // exception too.
            if (m_pFont != nullptr && m_pFont->IsType3())
                return;
            throw BSE::CError(MSG::kUnknownFatalError);
        }
        const PDF::SStandardFontMetrics& m = PDF::g_standardFonts[nRecord];
        // The family is the name before its style ("Helvetica-Bold" is of Helvetica).
        std::string family = m.m_szName;
        const size_t dash = family.find('-');
        if (dash != std::string::npos)
            family.resize(dash);
        // The names of the standard fonts are plain ASCII, so each char widens to one UTF-16 unit.
        // The zero added below terminates the text for Assign.
        std::vector<unsigned short> u(family.begin(), family.end());
        u.push_back(0);
        info.m_fontFamily.Assign(u.data());
        info.m_fontStretch = BSE::CBasicString<unsigned short>();
        // The metrics record is not asked for a weight, so it is taken from the name: 700 if the
        // name contains Bold, otherwise 400.
        info.m_nFontWeight = std::strstr(m.m_szName, "Bold") != nullptr ? 700 : 400;
        info.m_nFlags = m.m_nFlags;
        for (int i = 0; i < 4; ++i)
            info.m_adFontBBox[i] = m.m_aFontBBox[i];
        info.m_dItalicAngle = m.m_dItalicAngle;
        info.m_dAscent = m.m_dAscent;
        info.m_dDescent = m.m_dDescent;
        info.m_dCapHeight = m.m_dCapHeight;
        info.m_dXHeight = m.m_dXHeight;
        info.m_dStemV = m.m_dStemV;
        info.m_dStemH = m.m_dStemH;
        // These three get no value from the record and are set to 0, so nothing from the caller's
        // structure remains. CreateFontDescriptor leaves out each of them at 0.
        info.m_dLeading = info.m_dAvgWidth = info.m_dMaxWidth = 0;
    }
    // The flag from the descriptor or the record is replaced by the library's own judgement of the
    // font. m_pFont needs no test here, since a null font has already left through the exception.
    info.m_nFlags &= ~PDF::eFontSymbolic;
    if (m_pFont->IsSymbolic())
        info.m_nFlags |= PDF::eFontSymbolic;
}

void CFont::GetWidths(DOC::CWidthTable& widths) {
    if (m_pFont == nullptr)
        return;
    if (m_pFont->IsComposite()) {
        PDF::CObject* pDescendant = DescendantDict(m_pFont);
        PDF::CObject* pDW = EntryOf(pDescendant, "DW");
        // 1000 is the width PDF assumes for a CID font without DW. An entry that is not a number
        // is treated as missing.
        widths.SetDefault(pDW != nullptr && (pDW->IsInteger() || pDW->IsReal()) ? pDW->GetRealValue() : 1000);
        PDF::CObject* pW = EntryOf(pDescendant, "W");
        ReadMetricRuns(
            pW, 1,
            [&](int64_t first, PDF::CObject* pList) {
                const int n = pList->GetSize();
                std::vector<double> values(static_cast<size_t>(n));
                // The whole inner array forms one run, with element k belonging to CID first + k.
                for (int k = 0; k < n; ++k)
                    values[static_cast<size_t>(k)] = NumberAt(pList, k);
                widths.AddList(static_cast<uint64_t>(first), static_cast<uint64_t>(n), values.data());
            },
            [&](int64_t first, int64_t last, int nValue) {
                // The last CID is inclusive, hence the + 1: the elements 10 12 500 add three CIDs
                // from 10 with the width 500.
                widths.AddRange(static_cast<uint64_t>(first), static_cast<uint64_t>(last - first + 1),
                                NumberAt(pW, nValue));
            });
        return;
    }
    const double dDefault = PDF::CFontDescriptor::GetMissingWidth(m_pFont->GetFontDescriptor());
    widths.SetDefault(dDefault);
    const double* pWidths = m_pFont->GetWidths();
    // For a simple font the 256 widths are cut down to the span from the first to the last code
    // that differs from the default. If only 65 and 90 differ, the run starts at 65 with 26
    // values, and the default widths between them are part of it.
    int first = -1, last = -1;
    for (int c = 0; pWidths != nullptr && c < 256; ++c)
        if (!(pWidths[c] == dDefault)) {
            if (first < 0)
                first = c;
            last = c;
        }
    if (first < 0)
        widths.AddList(256, 0, nullptr);
    else
        widths.AddList(static_cast<uint64_t>(first), static_cast<uint64_t>(last - first + 1), pWidths + first);
}

BSE::CObjectPtr<DOC::IToUnicode> CFont::GetToUnicode() {
    PDF::CObject* p = EntryOf(GetPdfObject(), "ToUnicode");
    if (p == nullptr)
        return nullptr;
    // Only an embedded map can be wrapped. A predefined one given by name is traced and reported
    // as null, like a font without the entry.
    if (p->IsStream())
        return BSE::CObjectPtr<DOC::IToUnicode>(new CToUnicode(p));
    if (p->IsName())
        BSE_TRACE("E", kDocComponent, "TODO: Predefined ToUnicode entry not yet supported.");
    return nullptr;
}

bool CFont::Flush() {
    PDF::CObject* p = GetPdfObject();
    return p == nullptr || p->Flush(true);
}

bool CStreamFont::HasFontFile() {
    PDF::CFontDescriptor* p = m_pFont != nullptr ? m_pFont->GetFontDescriptor() : nullptr;
    PDF::CFontFile* pFile = p != nullptr ? p->GetFontFile(m_pFont) : nullptr;
    // A font-file entry that refers to no stream (a null object) embeds nothing.
    return pFile != nullptr && pFile->GetObject() != nullptr && pFile->GetObject()->IsStream();
}

BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> CStreamFont::GetFontFileStream() {
    PDF::CFontDescriptor* p = m_pFont != nullptr ? m_pFont->GetFontDescriptor() : nullptr;
    PDF::CFontFile* pFile = p != nullptr ? p->GetFontFile(m_pFont) : nullptr;
    // Unlike HasFontFile this does not check that the object is a stream, so a caller who needs to
    // know whether a program is embedded asks that method first.
    return pFile != nullptr ? DecodedData(pFile->GetObject()) : nullptr;
}

int CStreamFont::GetFontFileType() {
    if (m_pFont == nullptr)
        return DOC::IStreamFont::eNone;
    PDF::CFontDescriptor* pDescriptor = m_pFont->GetFontDescriptor();
    PDF::CFontProgram* pProgram =
        pDescriptor != nullptr ? PDF::CFontDescriptor::LoadFontProgram(pDescriptor, m_pFont) : nullptr;
    // The loaded program decides before the font dictionary does, since a program in an OpenType
    // wrapper is told apart only by its class and its outline format.
    if (pProgram != nullptr) {
        const int nOutlines = pProgram->GetOutlineFormat();
        if (dynamic_cast<PDF::CFontProgramOpenType*>(pProgram) != nullptr) {
            if (nOutlines == 2)
                return DOC::IStreamFont::eOpenTypeTrueType;
            if (nOutlines == 3)
                return DOC::IStreamFont::eOpenTypeCFF;
        } else if (nOutlines >= 1 && nOutlines <= 3) {
            // For a program that is not OpenType the outline numbers 1 to 3 are returned unchanged
            // as the type.
            return nOutlines;
        }
    }
    // This is reached without a program and also with outlines that the branches above do not
    // cover. The library's font type is then used if it is 1 to 3, and anything else means no font
    // file type.
    const int nKind = m_pFont->GetFontType();
    return nKind >= 1 && nKind <= 3 ? nKind : DOC::IStreamFont::eNone;
}

bool CSimpleFont::IsSymbolic() { return m_pFont != nullptr && m_pFont->IsSymbolic(); }

void CCidKeyedFont::GetVerticalMetrics(DOC::CVerticalMetricsTable& metrics) {
    // The defaults of PDF are set and old runs removed before anything is read, so a font without
    // a usable descendant still gives a valid table. The members are in the order advance,
    // horizontal origin, vertical origin.
    metrics.SetDefault(DOC::CVerticalMetrics{-1000, 0, 880});
    metrics.RemoveAll();
    PDF::CObject* pDescendant = DescendantDict(m_pFont);
    if (pDescendant == nullptr)
        return;
    PDF::CObject* pDW2 = EntryOf(pDescendant, "DW2");
    if (pDW2 != nullptr && pDW2->IsArray())
        metrics.SetDefault(DOC::CVerticalMetrics{NumberAt(pDW2, 1), 0, NumberAt(pDW2, 0)});
    PDF::CObject* pW2 = EntryOf(pDescendant, "W2");
    ReadMetricRuns(
        pW2, 3,
        [&](int64_t first, PDF::CObject* pList) {
            // The list holds three numbers for each CID, and the division drops an incomplete
            // group at the end: 7 numbers give 2 CIDs.
            const int n = pList->GetSize() / 3;
            std::vector<DOC::CVerticalMetrics> values(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                values[static_cast<size_t>(k)] = {NumberAt(pList, 3 * k), NumberAt(pList, 3 * k + 1),
                                                  NumberAt(pList, 3 * k + 2)};
            metrics.AddList(static_cast<uint64_t>(first), static_cast<uint64_t>(n), values.data());
        },
        [&](int64_t first, int64_t last, int nValue) {
            // nValue is the index of the advance within W2. The two origin values follow directly
            // after it.
            metrics.AddRange(static_cast<uint64_t>(first), static_cast<uint64_t>(last - first + 1),
                             {NumberAt(pW2, nValue), NumberAt(pW2, nValue + 1), NumberAt(pW2, nValue + 2)});
        });
}

void CCidKeyedFont::GetCIDSystemInfo(DOC::CCidSystemInfo& info) {
    PDF::CObject* pInfo = EntryOf(DescendantDict(m_pFont), "CIDSystemInfo");
    // The text is copied into a std::string because the buffer behind GetMultiByte belongs to s,
    // which ends with the call. A missing entry, or one that is no string, gives an empty text.
    auto text = [&](const char* szKey) {
        PDF::CObject* p = EntryOf(pInfo, szKey);
        if (p == nullptr || !p->IsString())
            return std::string();
        PDF::CTextString s(p->GetStringValue());
        const char* sz = s.GetMultiByte();
        return std::string(sz != nullptr ? sz : "");
    };
    info.m_registry = text("Registry");
    info.m_ordering = text("Ordering");
    PDF::CObject* pSupplement = EntryOf(pInfo, "Supplement");
    // A supplement that is missing or is not an integer reads as 0.
    info.m_nSupplement =
        pSupplement != nullptr && pSupplement->IsInteger() ? static_cast<int>(pSupplement->GetIntegerValue()) : 0;
}

int CCidKeyedFont::GetCidToGidMap(unsigned short* pTable) {
    auto* pType0 = dynamic_cast<PDF::CType0Font*>(m_pFont);
    PDF::CCIDFont* pDescendant = pType0 != nullptr ? pType0->GetDescendantFont() : nullptr;
    // Only a CIDFontType2 descendant maps CIDs to glyph numbers through a table. The cast also
    // fails for null, so fonts that are not composite get -1 here as well.
    if (dynamic_cast<PDF::CCIDType2Font*>(pDescendant) == nullptr)
        return -1;
    const unsigned short* pMap = pDescendant->GetGlyphMap();
    const int nCount = pDescendant->GetCodeCount();
    if (pMap == nullptr || nCount < 0)
        return -1;
    // With a null pTable the method only reports the number of entries. A caller asks for the
    // count first, provides at least that many elements and calls again, since the copy does not
    // check the room.
    if (pTable != nullptr)
        std::memcpy(pTable, pMap, static_cast<size_t>(nCount) * sizeof(unsigned short));
    return nCount;
}

} // namespace PDFDOC
