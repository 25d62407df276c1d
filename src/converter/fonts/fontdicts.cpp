// The rules of the dictionary hook for fonts left to the ordinary copy: font dictionary
// entries, font descriptors (metrics filled from the program or given defaults, consistent
// symbolic flags, CharSet and CIDSet only in PDF/A-1), simple-font encoding dictionaries and
// plain ASCII character-collection strings.
#include <cmath>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/limits.h"
#include "base/text.h"
#include "converter/converter.h"
#include "converter/fonts/fontwriter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "text/cmaps/cmapencoding.h"
#include "text/fonts/font.h"
#include "validator/sharedchecks.h"

namespace PDF {

std::string PlainAsciiText(CObject* pValue) {
    CObjectPtr p = DirectValue(pValue);
    if (p.IsNull() || p->GetType() != eString)
        return std::string();
    CTextString text(p->GetStringValue());
    CString bytes;
    text.ToPDFDocEncoding(bytes);
    std::string out;
    const unsigned char* pData = bytes.GetData();
    for (int i = 0; pData != nullptr && i < bytes.GetLength() && pData[i] != 0; ++i)
        out += (pData[i] >= 0x20 && pData[i] <= 0x7E) ? static_cast<char>(pData[i]) : '?';
    CutCollectionText(out);
    return out;
}

bool IsPlainAsciiCollectionText(CObject* pValue) {
    CObjectPtr p = DirectValue(pValue);
    if (p.IsNull() || p->GetType() != eString)
        return false;
    CTextString text(p->GetStringValue());
    CString bytes;
    text.ToPDFDocEncoding(bytes);
    const unsigned char* pData = bytes.GetData();
    const int n = bytes.GetLength();
    if (n > static_cast<int>(kMaxPdfA2StringBytes))
        return false;
    for (int i = 0; pData != nullptr && i < n; ++i)
        if (pData[i] < 0x20 || pData[i] > 0x7E)
            return false;
    return true;
}

void CutCollectionText(std::string& text) {
    if (text.size() > kMaxPdfA2StringBytes)
        text.resize(kMaxPdfA2StringBytes);
}

namespace {

bool IsIntegerIn(CObject* pValue, int64_t nLow, int64_t nHigh) {
    CObjectPtr p = DirectValue(pValue);
    if (p.IsNull() || (p->GetType() != eInteger && p->GetType() != eReal))
        return false;
    const int64_t n = p->GetIntegerValue();
    return n >= nLow && n <= nHigh;
}

// A string of the plain ASCII text of a string (PlainAsciiText); another value as it is.
CObjectPtr PlainAsciiString(CObject* pValue) {
    CObjectPtr p = DirectValue(pValue);
    if (p.IsNull() || p->GetType() != eString)
        return p;
    const std::string out = PlainAsciiText(p.Get());
    return CObjectPtr(new CStringObject(out.data(), static_cast<int>(out.size())));
}

// The font's name for its descriptor: cut before the character that precedes the style text
// when the font has a style ("Arial,Bold" gives "Arial").
std::string DescriptorFontName(CFont* pFont) {
    std::string name = pFont->GetBaseFontName();
    const char* szStyle = pFont->GetStyle();
    if (szStyle == nullptr)
        return name;
    const size_t nAt = name.rfind(szStyle);
    if (nAt != std::string::npos && nAt >= 2)
        name.erase(nAt - 1);
    return name;
}

// A font name given as a string (viewers find no name there): the name of its text in UTF-8;
// null for an empty one and for other values.
CObjectPtr NameOfString(CObject* pValue) {
    CObjectPtr p = DirectValue(pValue);
    if (p.IsNull() || p->GetType() != eString)
        return CObjectPtr();
    // The string is text (UTF-16 after its byte order mark, else PDFDocEncoding): the name is
    // that text in UTF-8 without the U+0000 characters, which no name holds (the bytes
    // themselves made a name of the mark, /#fe#ff, that is no UTF-8).
    CTextString text(p->GetStringValue());
    const unsigned short* pUnits = text.GetUnicode();
    std::vector<unsigned short> kept;
    for (int i = 0; pUnits != nullptr && i < text.GetUnicodeLength(); ++i)
        if (pUnits[i] != 0)
            kept.push_back(pUnits[i]);
    const std::string name = BSE::Utf16ToUtf8Text(kept.data(), kept.size());
    return name.empty() ? CObjectPtr() : CObjectPtr(new CNameObject(name.c_str()));
}

bool IsOfType(CObject* pValue, int nType) {
    CObjectPtr p = DirectValue(pValue);
    return !p.IsNull() && p->GetType() == nType;
}

bool IsNumberValue(CObject* pValue) {
    return pValue != nullptr && (pValue->GetType() == eInteger || pValue->GetType() == eReal);
}

void ReportElementType(CConverter* pConverter, const char* szKey, int nIndex, const char* szType) {
    const std::string key = std::string(szKey) + "[" + std::to_string(nIndex) + "]";
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
    text.Add("type", szType);
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
}

// The copy of a damaged array whose elements that bFits rejects are each reported as not of
// szType and given to replace (which adds what stands in their place, or nothing); null when
// the value is no array or every element fits (the ordinary copy takes the array).
template <class TFits, class TReplace>
CObjectPtr RepairedElements(CConverter* pConverter, CObject* pValue, const char* szKey, const char* szType,
                            TFits bFits, TReplace replace) {
    CObjectPtr pArray = DirectValue(pValue);
    if (pArray.IsNull() || !pArray->IsArray())
        return CObjectPtr();
    const int n = pArray->GetSize();
    int nFirst = 0;
    while (nFirst < n && bFits(DirectValue((*pArray)[nFirst].Get()).Get()))
        ++nFirst;
    if (nFirst == n)
        return CObjectPtr();
    CObjectPtr pCopy(new CArrayObject());
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = DirectValue((*pArray)[i].Get());
        if (bFits(pElement.Get())) {
            pCopy->Add(pElement);
            continue;
        }
        ReportElementType(pConverter, szKey, i, szType);
        replace(pCopy.Get());
    }
    return pCopy;
}

// A simple font's Widths with elements that are no numbers (a damaged array): viewers give
// those codes the descriptor's MissingWidth (0 without one), and so does the copy, each repair
// reported. Null when every element is a number.
CObjectPtr RepairedWidths(CConverter* pConverter, CObject* pDictionary, CObject* pWidths) {
    return RepairedElements(
        pConverter, pWidths, "Widths", "number", [](CObject* p) { return IsNumberValue(p); },
        [pDictionary](CObject* pCopy) {
            CObjectPtr pMissing =
                DirectValue(GetEntry(GetEntry(pDictionary, "FontDescriptor").Get(), "MissingWidth").Get());
            pCopy->Add(CObjectPtr(new CRealObject(IsNumberValue(pMissing.Get()) ? pMissing->GetRealValue() : 0.0)));
        });
}

// Differences with elements that are neither codes nor glyph names (a damaged array): viewers
// skip them, and the copy leaves them out, each reported. Null when all are of those kinds.
CObjectPtr RepairedDifferences(CConverter* pConverter, CObject* pDifferences) {
    return RepairedElements(
        pConverter, pDifferences, "Differences", "integer or name",
        [](CObject* p) { return p != nullptr && (p->GetType() == eInteger || p->GetType() == eName); },
        [](CObject*) {});
}

// Where a CIDFont's W (nRangeValues 1) or W2 (3) array stops reading: the index of the first
// entry that does not read as one (a first CID that is no integer, or neither a last CID nor an
// array after it), the number of entries read before it, and the type it would need; -1 when
// every entry reads.
int WidthArrayStop(CObject* pArray, int nRangeValues, int& nRead, const char*& szType) {
    const int n = pArray->GetSize();
    auto element = [&](int i) { return i < n ? DirectValue((*pArray)[i].Get()) : CObjectPtr(); };
    int i = 0;
    while (i < n) {
        CObjectPtr e = element(i);
        if (e.IsNull() || e->GetType() != eInteger) {
            nRead = i;
            szType = "integer";
            return i;
        }
        CObjectPtr next = element(i + 1);
        if (!next.IsNull() && next->GetType() == eInteger) {
            i += 2 + nRangeValues;
        } else if (!next.IsNull() && next->IsArray()) {
            i += 2;
        } else {
            nRead = i;
            szType = "integer or array";
            return i + 1;
        }
    }
    return -1;
}

// The copy of a CIDFont's W or W2 array (pW; the input's pInputW) up to where it stops reading:
// viewers stop reading there, and the copy keeps what they read, the cut reported as the
// analysis reports the element ("W[n]", counted from 1). Where the input's array stops is
// where the analysis stops: its copy brings numbers into the limits (a first CID beyond them,
// read as a real, written an integer), which read on. Null when every entry reads.
CObjectPtr CutWidthArray(CConverter* pConverter, CObject* pInputW, CObject* pW, const char* szKey,
                         int nRangeValues) {
    CObjectPtr pArray = DirectValue(pW);
    if (pArray.IsNull() || !pArray->IsArray())
        return CObjectPtr();
    CObjectPtr pInput = DirectValue(pInputW);
    int nRead = 0, nBad = -1;
    const char* szType = nullptr;
    // (The input's stop holds where its copy has the same entries, one for one.)
    if (!pInput.IsNull() && pInput->IsArray() && pInput->GetSize() == pArray->GetSize())
        nBad = WidthArrayStop(pInput.Get(), nRangeValues, nRead, szType);
    if (nBad < 0)
        nBad = WidthArrayStop(pArray.Get(), nRangeValues, nRead, szType);
    if (nBad < 0)
        return CObjectPtr();
    const std::string key = std::string(szKey) + "[" + std::to_string(nBad + 1) + "]";
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
    text.Add("type", szType);
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
    CObjectPtr pCut(new CArrayObject());
    for (int k = 0; k < nRead; ++k)
        pCut->Add((*pArray)[k]);
    return pCut;
}

} // namespace

bool CConverter::IsFontEncodingOfItsKind(CObject* pFont, CObject* pValue) {
    // A simple font's encoding that is neither a name nor a dictionary (a damaged value, a
    // reference to an object the file lost) is one viewers ignore, reading the codes through the
    // font's own encoding: the copy leaves it out, reported.
    // So is a composite font's that is neither a name nor a stream: the copy writes the CMap the
    // font was read with (CompleteFontDictionary).
    // (A value that is a reference again is judged as the object at the chain's end, as the font
    // was read.)
    CObjectPtr pLast = LastOfReferenceChain(pValue);
    CObjectPtr p = DirectValue(pLast.Get());
    // (Of the kind the font is written as, also where its Subtype was lost.)
    const bool bType0 = WrittenFontSubtype(pFont, nullptr) == "Type0";
    if (!p.IsNull() && (p->GetType() == eName || (bType0 ? pLast->IsStream() : p->GetType() == eDictionary)))
        return true;
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "Encoding");
    text.Add("type", bType0 ? "name or stream" : "name or dictionary");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return false;
}

void CConverter::ReportEncodingOfAnotherName(const char* szName) {
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Encoding");
    text.Add("v1", szName != nullptr ? szName : "");
    text.Add("v2", "WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding");
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

int CConverter::ConvertFontEntry(const void* pRole, CObject* pDictionary, CObject* pReferring, const std::string& key,
                                 CObject* pValue, CObjectPtr& pResult) {
    const int nRule = ConvertFontEntryRule(pRole, pDictionary, pReferring, key, pValue, pResult);
    return nRule != 0 ? nRule : RepairRejectedFontEntry(pRole, pDictionary, pReferring, key, pValue, pResult);
}

int CConverter::RepairRejectedFontEntry(const void* pRole, CObject* pDictionary, CObject* pReferring,
                                        const std::string& key, CObject* pValue, CObjectPtr& pResult) {
    const bool bCMap = (pRole == EncodingTag || pRole == CIDFontEncodingTag) && pReferring != nullptr &&
                       pReferring->IsStream();
    const EFontDictionary kind = pRole == FontKeys || pRole == Type3FontKeys ? EFontDictionary::kFont
                                 : pRole == FontDescriptorKeys               ? EFontDictionary::kFontDescriptor
                                 : pRole == CIDSystemInfoTag                 ? EFontDictionary::kCIDSystemInfo
                                 : pRole == SimpleFontEncodingTag            ? EFontDictionary::kEncoding
                                 : bCMap                                     ? EFontDictionary::kCMap
                                                                             : EFontDictionary(-1);
    if (kind == EFontDictionary(-1) || pValue == nullptr)
        return 0;
    // (An array of its own object, such as Widths, is dropped again after the look.)
    CObjectLoadGuard guard(pValue, IsUnloadedIndirect(pValue));
    // (A reference to no object is left out by the ordinary copy.)
    CObjectPtr pDirect = DirectValue(pValue);
    if (pDirect.IsNull() || pDirect->GetType() == 0)
        return 0;
    // A simple font's encoding given as a stream is read as the stream's dictionary, as the font
    // was read: copied as an encoding, it becomes that dictionary (TraverseIndirectObject).
    if (CObjectPtr pLast = kind == EFontDictionary::kFont && key == "Encoding" ? LastOfReferenceChain(pValue) : CObjectPtr();
        !pLast.IsNull() && pLast->IsStream() && WrittenFontSubtype(pDictionary, pReferring) != "Type0") {
        ScopedObjectAssignment<const void*> scope(m_keyTag, SimpleFontEncodingTag);
        pResult = Traverse(pValue);
        return pResult.IsNull() ? 1 : 2;
    }
    BSE::CError* pIssue = RejectedFontEntry(kind, pDictionary, key.c_str(), pValue, m_compliance.GetCode());
    if (pIssue == nullptr)
        return 0;
    ReportEvent(2, 1, pIssue);
    // A collection's Registry or Ordering given as a name is read as the name's text (a
    // descendant's yields to its embedded CMap's); one of another kind is read from the font's
    // CMap (WriteLostCollection).
    if (kind == EFontDictionary::kCIDSystemInfo && pDirect->GetType() == eName && pDirect->GetName() != nullptr) {
        const std::string text = pDirect->GetName();
        pResult = PlainAsciiString(CObjectPtr(new CStringObject(text.data(), static_cast<int>(text.size()))).Get());
        return 2;
    }
    // Every other entry viewers ignore (a DW of another kind reads as the default width 1000, a
    // simple font's Encoding as its built-in encoding, a CMap's entries as its program's): left
    // out; the completion writes the ones the analysis requires.
    return 1;
}

// An embedded CMap's copy is read by its program: its stream dictionary's Type, CMapName and
// CIDSystemInfo that were missing or left out (of another kind), and a CIDSystemInfo with an
// entry the analysis rejects or lacks, are written as the program defines them, reported where
// the input lacked them (one of another kind was reported as it went).
void CConverter::CompleteCMapDictionary(CObject* pDictionary, CObject* pStream, CObject* pCopy) {
    CObjectPtr pProgram;
    bool bRead = false;
    auto program = [&](const char* szKey) {
        if (!bRead) {
            bRead = true;
            pProgram = CMapProgramDictionary(pStream);
        }
        return DirectValue(GetEntry(pProgram.Get(), szKey).Get());
    };
    auto reportMissing = [&](const char* szKey) {
        if (!GetEntry(pDictionary, szKey).IsNull())
            return;
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szKey);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    };
    if (!IsName(GetEntry(pCopy, "Type").Get(), "CMap")) {
        reportMissing("Type");
        pCopy->AddEntry("Type", CObjectPtr(new CNameObject("CMap")));
    }
    if (GetEntry(pCopy, "CMapName").IsNull()) {
        CObjectPtr pName = program("CMapName");
        if (!pName.IsNull() && pName->IsName()) {
            reportMissing("CMapName");
            pCopy->AddEntry("CMapName", CObjectPtr(new CNameObject(pName->GetName())));
        }
    }
    // (The first of an array of collections is the one the analysis reads.)
    auto collectionOf = [](CObject* pCMap) {
        CObjectPtr pEntry = DirectValue(GetEntry(pCMap, "CIDSystemInfo").Get());
        if (!pEntry.IsNull() && pEntry->IsArray())
            pEntry = pEntry->GetSize() > 0 ? DirectValue((*pEntry)[0].Get()) : CObjectPtr();
        return pEntry;
    };
    CObjectPtr pInfo = collectionOf(pCopy);
    bool bSound = !pInfo.IsNull() && pInfo->IsDictionary();
    // (An entry naming an object whose copy is still being filled, a damaged reference naming the
    // CMap itself, reads as nothing yet: the input's entry stands for it.)
    CObjectPtr pInputInfo = collectionOf(pDictionary);
    for (const char* szKey : {"Registry", "Ordering", "Supplement"}) {
        if (!bSound)
            break;
        CObjectPtr pValue = GetEntry(pInfo.Get(), szKey);
        if (!pValue.IsNull() && pValue->GetType() == eIndirect && pValue->GetValueObject().IsNull() &&
            !pInputInfo.IsNull() && pInputInfo->IsDictionary())
            pValue = GetEntry(pInputInfo.Get(), szKey);
        BSE::CError* pIssue = pValue.IsNull() ? nullptr
                                              : RejectedFontEntry(EFontDictionary::kCIDSystemInfo, pInfo.Get(), szKey,
                                                                  pValue.Get(), m_compliance.GetCode());
        bSound = !pValue.IsNull() && pIssue == nullptr;
        if (pIssue != nullptr)
            ReportEvent(2, 1, pIssue);
    }
    if (bSound)
        return;
    CObjectPtr pProgramInfo = program("CIDSystemInfo");
    CObjectPtr pRegistry = DirectValue(GetEntry(pProgramInfo.Get(), "Registry").Get());
    CObjectPtr pOrdering = DirectValue(GetEntry(pProgramInfo.Get(), "Ordering").Get());
    CObjectPtr pSupplement = DirectValue(GetEntry(pProgramInfo.Get(), "Supplement").Get());
    if (pRegistry.IsNull() || !pRegistry->IsString() || pOrdering.IsNull() || !pOrdering->IsString())
        return;
    reportMissing("CIDSystemInfo");
    CObjectPtr pNew(new CDictionaryObject());
    pNew->AddEntry("Registry", PlainAsciiString(pRegistry.Get()));
    pNew->AddEntry("Ordering", PlainAsciiString(pOrdering.Get()));
    pNew->AddEntry("Supplement", CObjectPtr(new CIntegerObject(
                                     !pSupplement.IsNull() && pSupplement->IsInteger() ? pSupplement->GetIntegerValue() : 0)));
    pCopy->AddEntry("CIDSystemInfo", pNew);
}

namespace {

// The Type of a font's descriptor entry that names a dictionary of another kind by its Type (a
// damaged reference naming the font itself or another font); null for any other.
const char* DescriptorTypeOfAnotherKind(CObject* pDescriptor) {
    CObjectPtr pNamed = DirectValue(pDescriptor);
    CObjectPtr pType =
        pNamed.IsNull() || !pNamed->IsDictionary() ? CObjectPtr() : DirectValue(GetEntry(pNamed.Get(), "Type").Get());
    const KeyTableEntry* pKind = pType.IsNull() ? nullptr : ClassifyObject(pNamed.Get());
    return pKind != nullptr && pKind != FontDescriptorKeys && pType->IsName() ? pType->GetName() : nullptr;
}

// Whether a key is one of a font dictionary's (of a Type 3 font's with bType3).
bool IsFontDictionaryKey(const std::string& key, bool bType3) {
    return BSE::IsOneOf(key.c_str(), {"Type", "Subtype", "Name", "BaseFont", "FirstChar", "LastChar", "Widths",
                                      "FontDescriptor", "Encoding", "ToUnicode", "DescendantFonts", "CIDSystemInfo",
                                      "DW", "W", "DW2", "W2", "CIDToGIDMap"}) ||
           (bType3 && BSE::IsOneOf(key.c_str(), {"FontBBox", "FontMatrix", "CharProcs", "Resources"}));
}

// Whether a key is one of a font descriptor's.
bool IsFontDescriptorKey(const std::string& key) {
    return BSE::IsOneOf(key.c_str(), {"Type", "FontName", "FontFamily", "FontStretch", "FontWeight", "Flags",
                                      "FontBBox", "ItalicAngle", "Ascent", "Descent", "Leading", "CapHeight",
                                      "XHeight", "StemV", "StemH", "AvgWidth", "MaxWidth", "MissingWidth",
                                      "FontFile", "FontFile2", "FontFile3", "CharSet", "Style", "Lang", "FD",
                                      "CIDSet"});
}

// Whether a descriptor's entries name a font program.
bool NamesFontProgram(CObject* pDescriptor) {
    return !GetEntry(pDescriptor, "FontFile").IsNull() || !GetEntry(pDescriptor, "FontFile2").IsNull() ||
           !GetEntry(pDescriptor, "FontFile3").IsNull();
}

// Whether a font's descriptor entry names a stream (or a chain of references ending at one)
// whose dictionary names a font program.
bool IsProgramDescriptorStream(CObject* pValue) {
    // (The value read first: an object not loaded yet tells its kind once it is.)
    CObjectPtr pLast = LastOfReferenceChain(pValue);
    CObjectPtr pDirect = DirectValue(pLast.Get());
    return !pDirect.IsNull() && (pLast->IsStream() || pDirect->IsStream()) && NamesFontProgram(pDirect.Get());
}

} // namespace

int CConverter::ConvertFontEntryRule(const void* pRole, CObject* pDictionary, CObject* pReferring,
                                     const std::string& key, CObject* pValue, CObjectPtr& pResult) {
    // A font converted in a copy of its own apart from an object of another kind (the catalog or
    // a page that a damaged file joined with it) writes a font's entries alone: the other kind's
    // (a page's Parent and Contents, the catalog's Pages) stay with that object's own copy.
    // So does a composite font's descendant or a descriptor copied apart from the catalog or a
    // page (a damaged Kids entry listing it as a page): copied, a page's Parent wrote a second
    // node of the page tree.
    if ((pRole == FontKeys || pRole == Type3FontKeys) && pReferring != nullptr &&
        (m_fontCloneSources.count(pReferring) != 0 || m_catalogOrPageClones.count(pReferring) != 0) &&
        !IsFontDictionaryKey(key, IsName(GetEntry(pDictionary, "Subtype").Get(), "Type3")))
        return 1;
    if (pRole == FontDescriptorKeys && pReferring != nullptr && m_catalogOrPageClones.count(pReferring) != 0 &&
        !IsFontDescriptorKey(key))
        return 1;
    // The resources and glyph procedures of a font that is no Type 3 font (a damaged file that
    // joined a form with the font) are read by no viewer, and are left out: copied, their fonts
    // were copied as the entries of the font being converted, neither prepared nor embedded, and
    // an appearance that shares such a font took that copy.
    if (pRole == FontKeys && (key == "Resources" || key == "CharProcs") &&
        !(m_pCopiedFont != nullptr ? m_pCopiedFont->IsType3()
                                   : IsName(GetEntry(pDictionary, "Subtype").Get(), "Type3")))
        return 1;
    // A descriptor given as a stream whose dictionary names a font program (a damaged file that
    // joined the descriptor with the stream after it) is the descriptor the font is read with:
    // the document reads its entries and program there, as MuPDF and Ghostscript do (poppler
    // reads no descriptor and draws a stand-in). It is reported as a stream and copied as the
    // dictionary of its entries, program and all (TraverseIndirectObject). Left out, the font
    // lost the program the analysis had found, and its copy was written without one.
    if (pRole == FontKeys && key == "FontDescriptor" && IsProgramDescriptorStream(pValue)) {
        ReportValueOfAnotherKind("FontDescriptor", "stream");
        pResult = TraverseEntry(key.c_str(), pValue);
        return pResult.IsNull() ? 1 : 2;
    }
    // A descriptor of another kind than a dictionary (a damaged file's number) describes nothing:
    // it is left out, reported, and the font gets one of its own (WriteLostFontDescriptor).
    if (pRole == FontKeys && key == "FontDescriptor" &&
        IsMistypedEntry(key, pValue, {{"FontDescriptor", EEntryKind::kDictionary}}))
        return 1;
    // So is a reference to an object the damaged file lost (one the cross-reference lists but
    // that reads as null): copied, it would name a null object and leave the font without one.
    if (pRole == FontKeys && key == "FontDescriptor" && DirectValue(LastOfReferenceChain(pValue).Get()).IsNull())
        return 1;
    // So is a dictionary of another kind by its Type (a damaged reference naming the font itself
    // or another font), reported as the analysis names its Type. One that holds a font program
    // (a descriptor whose Type a damaged file took from another object) is the descriptor
    // viewers read the font's program from: it is copied as one, in a copy of its own
    // (TraverseIndirectObject), and its Type written as a descriptor's.
    if (pRole == FontKeys && key == "FontDescriptor") {
        if (const char* szType = DescriptorTypeOfAnotherKind(pValue)) {
            ReportTypeOfAnotherName(szType, "FontDescriptor");
            if (!NamesFontProgram(DirectValue(pValue).Get()))
                return 1;
        }
    }
    // A descriptor dictionary of fonts that write other programs into its copy.
    if (pRole == FontKeys && key == "FontDescriptor" && HasDescriptorCopyOfItsOwn(m_pCopiedFont, pValue)) {
        pResult = CopyDescriptorOfItsOwn(m_pCopiedFont, pValue);
        if (!pResult.IsNull())
            return 2;
    }
    // A font name written as a string is written as the name of its text (an empty one as the
    // name the font goes by).
    if ((pRole == FontKeys && key == "BaseFont") || (pRole == FontDescriptorKeys && key == "FontName")) {
        // So is a descriptor's FontName of another kind (a damaged value), reported. (A BaseFont
        // of another kind is written from the descriptor, WriteLostBaseFont.)
        CObjectPtr p = DirectValue(pValue);
        if (p.IsNull() || p->GetType() == eName || (pRole == FontKeys && p->GetType() != eString))
            return 0;
        if (p->GetType() == eString) {
            pResult = NameOfString(p.Get());
        } else {
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
            text.Add("type", "name");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            pResult = CObjectPtr();
        }
        if (pResult.IsNull()) {
            CObject* pOwner = pReferring != nullptr ? pReferring : pDictionary;
            CFont* pFont = pRole == FontDescriptorKeys ? FontOfDescriptor(pOwner) : InputFontOf(pOwner);
            const std::string name = pFont == nullptr            ? std::string("Unknown")
                                     : pRole == FontDescriptorKeys ? DescriptorFontName(pFont)
                                                                   : std::string(pFont->GetBaseFontName());
            pResult = CObjectPtr(new CNameObject(name.c_str()));
        }
        return 2;
    }
    if (((pRole == FontKeys || pRole == Type3FontKeys) && key == "Widths") ||
        (key == "Differences" && (pRole == SimpleFontEncodingTag || pRole == EncodingTag || pRole == nullptr ||
                                  IsName(GetEntry(pDictionary, "Type").Get(), "Encoding")))) {
        // (An encoding dictionary met first outside a font, such as under a form's default
        // resources, has no role, and may have lost its Type.)
        // The repaired array takes the ordinary copy of its elements. (An array of its own
        // object is dropped again after the look, as the ordinary copy drops it.)
        CObjectLoadGuard guard(pValue, IsUnloadedIndirect(pValue));
        CObjectPtr pRepaired =
            key == "Widths" ? RepairedWidths(this, pDictionary, pValue) : RepairedDifferences(this, pValue);
        if (pRepaired.IsNull())
            return 0;
        pResult = TraverseEntry(key.c_str(), pRepaired.Get());
        return pResult.IsNull() ? 1 : 2;
    }
    if (pRole == FontKeys) {
        if (m_rebuildingType3 && (key == "CharProcs" || key == "Resources"))
            return 1;
        if (key == "Encoding") {
            // (Of the kind the font is written as, also where its Subtype was lost.)
            const std::string written = WrittenFontSubtype(pDictionary, pReferring);
            if (written == "TrueType" && GetInput() != nullptr) {
                CFont* pFont = InputFontOf(pReferring != nullptr ? pReferring : pDictionary);
                if (pFont != nullptr && pFont->IsSymbolic())
                    return 1;
            }
            if (!IsFontEncodingOfItsKind(pDictionary, pValue))
                return 1;
            // An embedded CMap whose program does not read as one (data that do not decode) maps
            // no codes viewers read: it goes, reported as the analysis names it, and the copy
            // writes the CMap the font was read with (WriteLostCompositeEncoding).
            // (A simple font's encoding given as a stream is copied as its dictionary.)
            CObjectPtr pLast = LastOfReferenceChain(pValue);
            if (pLast->IsStream() && written == "Type0" &&
                CMapProgramDictionary(pLast.Get()).IsNull()) {
                const BSE::CError text(MSG::kFormatErrorInCMap, "msg", "CMap must be compliant to the Adobe CMap format.");
                AddConversionEvent(2, 1, ErrorMessage(&text));
                return 1;
            }
            // A Type 3 font's encoding named by another name than those of the simple encodings
            // (a damaged name) is none viewers read: they read the codes through the standard
            // encoding, whose glyph names the rebuilt font writes as its Differences. It goes,
            // reported. (The repair of the other fonts writes an encoding of their own.)
            CObjectPtr p = DirectValue(pLast.Get());
            if (p->GetType() == eName && !IsSimpleEncodingName(p->GetName()) && written == "Type3") {
                ReportEncodingOfAnotherName(p->GetName());
                return 1;
            }
            return 0;
        }
        if (key == "Name") {
            CObjectPtr p = DirectValue(pValue);
            if (!p.IsNull() && p->GetType() == eName)
                return 0;
            // (Of the kind the font is written as, also where its Subtype was lost.)
            const std::string subtype = WrittenFontSubtype(pDictionary, pReferring);
            return subtype == "Type1" || subtype == "Type3" ? 1 : 0;
        }
        if (key == "ToUnicode") {
            CObjectPtr p = DirectValue(pValue);
            if (!p.IsNull() && p->IsStream())
                return 0;
            if (!p.IsNull() && p->GetType() == eName && std::string(p->GetName()).compare(0, 8, "Identity") == 0 &&
                GetInput() != nullptr) {
                CFont* pFont = InputFontOf(pReferring != nullptr ? pReferring : pDictionary);
                if (pFont != nullptr)
                    pFont->m_nProblems |= 0x400;
            }
            return 1;
        }
        return 0;
    }
    if (pRole == FontDescriptorKeys) {
        if ((key == "CharSet" || key == "CIDSet") && m_compliance.GetPart() >= 2)
            return 1;
        // The entries of a stream's data (a descriptor given as a stream, copied as the
        // dictionary of its entries) describe data the copy does not have.
        if (BSE::IsOneOf(key.c_str(), {"Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"}))
            return 1;
        if (key == "ItalicAngle")
            return IsIntegerIn(pValue, -90, 90) ? 0 : 1;
        if (key == "StemV")
            return IsIntegerIn(pValue, 0, 1000) ? 0 : 1;
        if (key == "FontFamily") {
            CObjectPtr p = DirectValue(pValue);
            return !p.IsNull() && p->GetType() == eString ? 0 : 1;
        }
        // A name or a dictionary of another kind (a damaged value) is one viewers ignore: it goes,
        // reported.
        for (const auto& [szKey, nType] : {std::pair<const char*, int>{"FontStretch", eName},
                                           {"Lang", eName},
                                           {"Style", eDictionary},
                                           {"FD", eDictionary}}) {
            if (key != szKey)
                continue;
            CObjectPtr p = DirectValue(pValue);
            if (!p.IsNull() && p->GetType() == nType)
                return 0;
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
            text.Add("type", nType == eName ? "name" : "dictionary");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return 1;
        }
        // A box that is no array of four numbers (a damaged element, a lost or an extra one) is
        // one viewers do not read as the font's box: it goes, reported, and the completion writes
        // the program's box.
        if (key == "FontBBox") {
            CObjectPtr p = DirectValue(pValue);
            const int n = !p.IsNull() && p->IsArray() ? p->GetSize() : -1;
            int nBad = -1;
            for (int i = 0; i < n && nBad < 0; ++i) {
                CObjectPtr e = DirectValue(CObjectPtr((*p)[i]).Get());
                if (e.IsNull() || (e->GetType() != eInteger && e->GetType() != eReal) ||
                    !std::isfinite(e->GetRealValue()))
                    nBad = i;
            }
            if (n == 4 && nBad < 0)
                return 0;
            if (n >= 0 && n != 4) {
                BSE::CError text(MSG::kArrayHasButMustHaveElements, "name", "FontBBox");
                text.Add("n1", n);
                text.Add("n2", 4);
                AddConversionEvent(2, 1, ErrorMessage(&text));
            } else {
                const std::string name = n < 0 ? std::string("FontBBox") : "FontBBox[" + std::to_string(nBad) + "]";
                BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", name.c_str());
                text.Add("type", n < 0 ? "array" : "number");
                AddConversionEvent(2, 1, ErrorMessage(&text));
            }
            return 1;
        }
        // A metric that is no number (a damaged value) is one viewers ignore: it goes, reported,
        // and the completion writes the program's value where the entry is required.
        for (const char* sz : {"Ascent", "Descent", "Leading", "CapHeight", "XHeight", "StemH", "AvgWidth",
                               "MaxWidth", "MissingWidth", "FontWeight"}) {
            if (key != sz)
                continue;
            CObjectPtr p = DirectValue(pValue);
            if (!p.IsNull() && (p->GetType() == eInteger || p->GetType() == eReal))
                return 0;
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", sz);
            text.Add("type", "number");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return 1;
        }
        return 0;
    }
    if (pRole == SimpleFontEncodingTag) {
        if (key == "BaseEncoding" && IsName(DirectValue(pValue).Get(), "StandardEncoding"))
            return 1;
        // So does a base encoding of another name than those of the simple encodings (a damaged
        // name), which viewers do not know (reading the codes the differences do not name through
        // the font's own encoding), reported.
        if (key == "BaseEncoding" && IsOfType(pValue, eName) && !IsSimpleEncodingName(DirectValue(pValue)->GetName())) {
            ReportEncodingOfAnotherName(DirectValue(pValue)->GetName());
            return 1;
        }
        // A damaged Type goes, reported; the completion writes the encoding's.
        if (key == "Type") {
            CObjectPtr pType = DirectValue(pValue);
            if (IsName(pType.Get(), "Encoding"))
                return 0;
            ReportTypeOfAnotherName(!pType.IsNull() && pType->IsName() ? pType->GetName() : "", "Encoding");
            return 1;
        }
        return 0;
    }
    // (One of another kind is repaired as the analysis's table rejects it.)
    if (pRole == CIDSystemInfoTag && (key == "Registry" || key == "Ordering") && IsOfType(pValue, eString)) {
        pResult = PlainAsciiString(pValue);
        return pResult.IsNull() ? 1 : 2;
    }
    // A Supplement of another kind goes; the copy's completion writes the one the analysis reads.
    if (pRole == CIDSystemInfoTag && key == "Supplement") {
        CObjectPtr p = DirectValue(pValue);
        if (!p.IsNull() && p->GetType() == eInteger)
            return 0;
        BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "Supplement");
        text.Add("type", "integer");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return 1;
    }
    return 0;
}

// A font whose Subtype was lost (a damaged dictionary) is read by its other entries, as viewers
// read it: composite with DescendantFonts, a CIDFont with CIDSystemInfo (a descendant: a font
// resource is none), else of the kind its program or the document's reading of it gives. The
// Subtype the copy writes: that kind, or the font's own (empty where none is known). A simple
// font read as a TrueType one whose program has other outlines than TrueType ones (an OpenType
// CFF or a CFF program in its file, of a damaged Subtype or file) is one viewers draw as the
// Type 1 font its program is: the copy
// writes it as one (RepairFontSubtype), so its entries are judged as that kind's (a symbolic
// one's encoding is kept, whose glyph names select its glyphs).
std::string CConverter::WrittenFontSubtype(CObject* pDictionary, CObject* pReferring) {
    CObjectPtr pSubtype = DirectValue(GetEntry(pDictionary, "Subtype").Get());
    CFont* pFont = nullptr;
    auto inputFont = [&]() {
        if (pFont == nullptr)
            pFont = InputFontOf(pReferring != nullptr ? pReferring : pDictionary);
        return pFont;
    };
    auto trueTypeOrItsProgramsKind = [&]() -> std::string {
        CFont* pInput = inputFont();
        if (pInput == nullptr || pInput->IsComposite() || (pInput->m_nProblems & 0x200) == 0)
            return "TrueType";
        // (The program the repair takes: the one font preparation chose, else the font's own.)
        const CFontRef* pRef = FindFontRef(pInput);
        CFontProgram* pProgram =
            pRef != nullptr && pRef->m_pDescRef != nullptr ? pRef->m_pDescRef->m_pProgram : nullptr;
        if (pProgram == nullptr)
            pProgram = pInput->GetFontProgram();
        const int nOutline = pProgram != nullptr ? pProgram->GetOutlineFormat() : 0;
        return nOutline == 1 || nOutline == 3 ? "Type1" : "TrueType";
    };
    if (!pSubtype.IsNull() && pSubtype->IsName() &&
        BSE::IsOneOf(pSubtype->GetName(), {"Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0",
                                           "CIDFontType2"}))
        return std::strcmp(pSubtype->GetName(), "TrueType") == 0 ? trueTypeOrItsProgramsKind()
                                                                 : pSubtype->GetName();
    CObjectPtr pDescriptor = GetEntry(pDictionary, "FontDescriptor");
    const bool bTrueTypeProgram = !GetEntry(pDescriptor.Get(), "FontFile2").IsNull();
    if (!GetEntry(pDictionary, "DescendantFonts").IsNull())
        return "Type0";
    if (!GetEntry(pDictionary, "CIDSystemInfo").IsNull() && m_fontResourcesOfLostSubtype.count(pDictionary) == 0)
        return bTrueTypeProgram ? "CIDFontType2" : "CIDFontType0";
    if (inputFont() != nullptr)
        return pFont->IsType3() ? "Type3" : pFont->GetFontType() == 2 ? trueTypeOrItsProgramsKind() : "Type1";
    return std::string();
}

void CConverter::NoteFontResourceOfLostSubtype(CObject* pDictionary) {
    if (pDictionary == nullptr || !pDictionary->IsDictionary() || pDictionary->IsStream())
        return;
    CObjectPtr pSubtype = DirectValue(GetEntry(pDictionary, "Subtype").Get());
    if (!pSubtype.IsNull() && pSubtype->IsName() &&
        (IsFontResourceSubtype(pSubtype->GetName()) || IsCIDFontSubtype(pSubtype.Get())))
        return;
    m_fontResourcesOfLostSubtype.emplace(pDictionary, CObjectPtr(pDictionary));
}

// The copy of a font whose Subtype was lost says the kind it is read as, reported.
void CConverter::WriteLostFontSubtype(CObject* pDictionary, CObject* pReferring, CObject* pCopy) {
    CObjectPtr pSubtype = DirectValue(GetEntry(pCopy, "Subtype").Get());
    const bool bNamed = !pSubtype.IsNull() && pSubtype->IsName();
    if (bNamed && BSE::IsOneOf(pSubtype->GetName(), {"Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0",
                                                      "CIDFontType2"}))
        return;
    const std::string subtype = WrittenFontSubtype(pDictionary, pReferring);
    if (subtype.empty())
        return;
    const char* szSubtype = subtype.c_str();
    // (A damaged name, no font type, is replaced by the kind the font was read as.)
    if (bNamed) {
        BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Subtype");
        text.Add("v1", pSubtype->GetName());
        text.Add("v2", szSubtype);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    } else {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Subtype");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject(szSubtype)));
}

// A font other than a Type 3 one whose BaseFont was lost goes by the name its descriptor
// gives (FontName), else by the name the document's reading of it gives: the copy says it,
// reported.
void CConverter::WriteLostBaseFont(CObject* pDictionary, CObject* pReferring, CObject* pCopy) {
    CObjectPtr pName = DirectValue(GetEntry(pCopy, "BaseFont").Get());
    if ((!pName.IsNull() && pName->IsName()) || IsName(GetEntry(pCopy, "Subtype").Get(), "Type3"))
        return;
    std::string name;
    CObjectPtr pFontName = DirectValue(GetEntry(GetEntry(pDictionary, "FontDescriptor").Get(), "FontName").Get());
    if (!pFontName.IsNull() && pFontName->IsName() && pFontName->GetName() != nullptr)
        name = pFontName->GetName();
    CFont* pFont = InputFontOf(pReferring != nullptr ? pReferring : pDictionary);
    if (name.empty() && pFont != nullptr && pFont->GetBaseFontName() != nullptr)
        name = pFont->GetBaseFontName();
    if (name.empty())
        return;
    const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "BaseFont");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    pCopy->AddEntry("BaseFont", CObjectPtr(new CNameObject(name.c_str())));
}

// A simple font's copy that its repair left without /FirstChar, /LastChar or /Widths of their
// kinds (a damaged file: a reference to an object the file lost, a program that cannot be read
// to take widths from): the copy gives it the widths the font is read with, over its codes (its
// own FirstChar and LastChar where they are sound), reported.
void CConverter::WriteLostWidths(CFont* pFont, CObject* pCopy) {
    CObjectPtr pSubtype = GetEntry(pCopy, "Subtype");
    if (pFont == nullptr ||
        (!IsName(pSubtype.Get(), "Type1") && !IsName(pSubtype.Get(), "MMType1") && !IsName(pSubtype.Get(), "TrueType")))
        return;
    auto code = [&](const char* szKey) {
        CObjectPtr p = DirectValue(GetEntry(pCopy, szKey).Get());
        return !p.IsNull() && p->GetType() == eInteger && p->GetIntegerValue() >= 0 && p->GetIntegerValue() <= 255
                   ? static_cast<int>(p->GetIntegerValue())
                   : -1;
    };
    // A standard font needs no widths (as the analysis reads its name, byte by byte).
    if (IsExemptStandardFont(CObjectPtr(pCopy), m_compliance.GetCode()))
        return;
    // (An object the copier fills later is there.)
    auto queued = [&](const char* szKey) {
        CObjectPtr p = GetEntry(pCopy, szKey);
        return !p.IsNull() && p->GetType() == eIndirect && p->GetValueObject().IsNull();
    };
    if (queued("Widths") || queued("FirstChar") || queued("LastChar"))
        return;
    int nFirst = code("FirstChar"), nLast = code("LastChar");
    CObjectPtr pWidths = DirectValue(GetEntry(pCopy, "Widths").Get());
    const bool bWidths = !pWidths.IsNull() && pWidths->IsArray();
    if (bWidths && nFirst >= 0 && nLast >= 0)
        return;
    const char* szKey = !bWidths ? "Widths" : nFirst < 0 ? "FirstChar" : "LastChar";
    if (nFirst < 0 || nLast < nFirst) {
        nFirst = 0;
        nLast = std::max(0, std::min(pFont->GetCodeCount(), 256) - 1);
    }
    const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szKey);
    AddConversionEvent(2, 1, ErrorMessage(&text));
    CObjectPtr pArray(new CArrayObject());
    for (int c = nFirst; c <= nLast; ++c)
        pArray->Add(WidthObject(pFont->GetWidth(c), NumberLimit(m_compliance.GetPart() == 1)));
    pCopy->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(nFirst)));
    pCopy->AddEntry("LastChar", CObjectPtr(new CIntegerObject(nLast)));
    pCopy->AddEntry("Widths", pArray);
}

// A composite font whose encoding was lost (a damaged key, a value of no kind a CMap has) was
// read with a predefined CMap (Identity-H): the copy names it, reported when it was missing. (Its
// text is not written: viewers draw none with such a font.)
void CConverter::WriteLostCompositeEncoding(CObject* pDictionary, CObject* pReferring, CObject* pCopy) {
    if (!GetEntry(pCopy, "Encoding").IsNull() || GetInput() == nullptr)
        return;
    CFont* pFont = InputFontOf(pReferring != nullptr ? pReferring : pDictionary);
    const auto* pCMap =
        pFont != nullptr ? dynamic_cast<const CStandardCMapEncoding*>(pFont->GetEncoding()) : nullptr;
    if (pCMap == nullptr || pCMap->GetName() == nullptr)
        return;
    if (GetEntry(pDictionary, "Encoding").IsNull()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Encoding");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    pCopy->AddEntry("Encoding", CObjectPtr(new CNameObject(pCMap->GetName())));
}

// A descendant's character collection that lost its Registry or Ordering (a damaged key, a value
// of another kind, a string of no plain ASCII) is that of the CMap the font was read with: a
// predefined one's (Adobe, its ordering) or an embedded one's (its CIDSystemInfo's strings). The
// copy says it, reported when the entry was missing (one of another kind was reported as it
// went). One given as a name differing from an embedded CMap's is that CMap's too.
// A CIDFont whose copy has no collection at all (a damaged dictionary whose reading stopped before
// it, a reference to an object the file lost) is one viewers do not draw with: the copy gives it
// the CMap's collection, with the CMap's Supplement (0 for a predefined CMap, as a collection
// without one is read), reported.
void CConverter::WriteLostCollection(CObject* pDictionary, CObject* pReferring, CObject* pCopy) {
    CObjectPtr pCopies = DirectValue(GetEntry(pCopy, "DescendantFonts").Get());
    if (pCopies.IsNull() || !pCopies->IsArray() || pCopies->GetSize() == 0 || GetInput() == nullptr)
        return;
    CObjectPtr pDescendant = DirectValue((*pCopies)[0].Get());
    if (pDescendant.IsNull() || !pDescendant->IsDictionary())
        return;
    // (An entry naming an object the copier fills later is there; one of another kind stays as
    // it is.)
    const bool bLost = GetEntry(pDescendant.Get(), "CIDSystemInfo").IsNull();
    if (bLost && !IsName(GetEntry(pDescendant.Get(), "Subtype").Get(), "CIDFontType0") &&
        !IsName(GetEntry(pDescendant.Get(), "Subtype").Get(), "CIDFontType2"))
        return;
    CObjectPtr pInfo = bLost ? CObjectPtr(new CDictionaryObject())
                             : DirectValue(GetEntry(pDescendant.Get(), "CIDSystemInfo").Get());
    if (pInfo.IsNull() || !pInfo->IsDictionary())
        return;
    CFont* pFont = InputFontOf(pReferring != nullptr ? pReferring : pDictionary);
    const auto* pCMap =
        pFont != nullptr ? dynamic_cast<const CStandardCMapEncoding*>(pFont->GetEncoding()) : nullptr;
    // (An embedded CMap's collection, the first of an array of them.)
    CObjectPtr pCMapInfo;
    if (CObjectPtr pEncoding = GetEntry(pDictionary, "Encoding"); !pEncoding.IsNull() && pEncoding->IsStream()) {
        pCMapInfo = DirectValue(GetEntry(pEncoding.Get(), "CIDSystemInfo").Get());
        if (!pCMapInfo.IsNull() && pCMapInfo->IsArray())
            pCMapInfo = pCMapInfo->GetSize() > 0 ? DirectValue((*pCMapInfo)[0].Get()) : CObjectPtr();
    }
    auto value = [&](const char* szKey) -> CObjectPtr {
        if (pCMap != nullptr && pCMap->GetOrdering() != nullptr) {
            const std::string text = std::string(szKey) == "Registry" ? std::string("Adobe") : pCMap->GetOrdering();
            return CObjectPtr(new CStringObject(text.data(), static_cast<int>(text.size())));
        }
        CObjectPtr p = DirectValue(GetEntry(pCMapInfo.Get(), szKey).Get());
        return !p.IsNull() && p->GetType() == eString ? PlainAsciiString(p.Get()) : CObjectPtr();
    };
    if (bLost) {
        CObjectPtr pRegistry = value("Registry"), pOrdering = value("Ordering");
        if (pRegistry.IsNull() || pOrdering.IsNull())
            return;
        CObjectPtr pSupplement =
            pCMap != nullptr ? CObjectPtr() : DirectValue(GetEntry(pCMapInfo.Get(), "Supplement").Get());
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "CIDSystemInfo");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        pInfo->AddEntry("Registry", pRegistry);
        pInfo->AddEntry("Ordering", pOrdering);
        const bool bSupplement = !pSupplement.IsNull() && pSupplement->IsInteger();
        pInfo->AddEntry("Supplement",
                        CObjectPtr(new CIntegerObject(bSupplement ? pSupplement->GetIntegerValue() : 0)));
        pDescendant->AddEntry("CIDSystemInfo", pInfo);
        return;
    }
    CObjectPtr pInputInfo = DirectValue(
        GetEntry(DirectValue(GetElement(DirectValue(GetEntry(pDictionary, "DescendantFonts").Get()).Get(), 0).Get()).Get(),
                 "CIDSystemInfo")
            .Get());
    for (const char* szKey : {"Registry", "Ordering"}) {
        // A name, which the copy wrote as its text, yields to an embedded CMap's collection: the
        // font's CIDs are those of its CMap, so the font's collection is the CMap's (a damaged
        // value naming another collection would leave the two at odds).
        // So does a damaged string (one that ran on over the entries after it, of bytes outside
        // plain ASCII), which names no collection.
        CObjectPtr pInputValue = DirectValue(GetEntry(pInputInfo.Get(), szKey).Get());
        const bool bNamed = !pCMapInfo.IsNull() && !pInputValue.IsNull() &&
                            (pInputValue->GetType() == eName ||
                             (pInputValue->GetType() == eString && !IsPlainAsciiCollectionText(pInputValue.Get())));
        if (!GetEntry(pInfo.Get(), szKey).IsNull() && !bNamed)
            continue;
        CObjectPtr pValue = value(szKey);
        if (pValue.IsNull())
            continue;
        if (GetEntry(pInputInfo.Get(), szKey).IsNull()) {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szKey);
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        pInfo->AddEntry(szKey, pValue);
    }
}

// A simple font's or a CIDFont's copy without a descriptor (a damaged file: lost, of another
// kind, or never written for a font that is not one of the standard ones, as the analysis reads
// its name): the copy gives it one with the font's name, metrics and flags, reported. So does a
// symbolic TrueType copy of a standard font (ZapfDingbats, Symbol): without a descriptor the
// analysis reads a TrueType font as nonsymbolic, whose encoding must then be WinAnsiEncoding or
// MacRomanEncoding, which would change the glyphs its codes select; it is written without one
// (IsSymbolicTrueTypeCopy), and its descriptor says that it is symbolic.
void CConverter::WriteLostFontDescriptor(CFont* pFont, CObject* pCopy) {
    CObjectPtr pSubtype = GetEntry(pCopy, "Subtype");
    if (pFont == nullptr || pCopy == nullptr || !GetEntry(pCopy, "FontDescriptor").IsNull() ||
        (!IsName(pSubtype.Get(), "Type1") && !IsName(pSubtype.Get(), "MMType1") && !IsName(pSubtype.Get(), "TrueType") &&
         !IsName(pSubtype.Get(), "CIDFontType0") && !IsName(pSubtype.Get(), "CIDFontType2")))
        return;
    CObjectPtr pName = DirectValue(GetEntry(pCopy, "BaseFont").Get());
    if (pName.IsNull() || pName->GetType() != eName || pName->GetName() == nullptr ||
        (IsExemptStandardFont(CObjectPtr(pCopy), m_compliance.GetCode()) && !IsSymbolicTrueTypeCopy(pFont, pCopy)))
        return;
    CObjectPtr pDescriptor = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pDescriptor.IsNull())
        return;
    const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "FontDescriptor");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("Type", CObjectPtr(new CNameObject("FontDescriptor")));
    pDict->AddEntry("FontName", CObjectPtr(new CNameObject(pName->GetName())));
    pDict->AddEntry("Flags", CObjectPtr(new CIntegerObject(pFont->IsSymbolic() ? 4 : 32)));
    WriteLostDescriptorEntries(pFont, pDict.Get());
    pDescriptor->SetValueObject(pDict);
    pCopy->AddEntry("FontDescriptor", pDescriptor);
}

int64_t CConverter::DescriptorDictKey(CObject* pDictionary) {
    if (pDictionary != nullptr && pDictionary->IsIndirect() && pDictionary->GetObjNumber() > 0)
        return pDictionary->GetObjNumber();
    return -static_cast<int64_t>(reinterpret_cast<uintptr_t>(pDictionary));
}

int64_t CConverter::DescriptorDictKey(const CFontDescriptor* pDescriptor) {
    const int n = pDescriptor->GetObjectNumber();
    return n > 0 ? n : DescriptorDictKey(pDescriptor->GetHeldObject());
}

CFont* CConverter::FontOfDescriptor(CObject* pDictionary) const {
    // The numbers are those of the input's objects.
    CDocument* pInput = GetInput();
    if (pDictionary == nullptr ||
        (pDictionary->IsIndirect() && (pInput == nullptr || pDictionary->GetFile() != pInput->GetFile())))
        return nullptr;
    // A clone that the descriptor's role copies apart (the object was copied first as it was,
    // for a reference of no role, or is of another kind by its Type) is the descriptor of the
    // object it clones.
    if (auto it = m_roleCloneObjects.find(pDictionary); it != m_roleCloneObjects.end())
        return FontOfDescriptorKey(it->second->GetObjNumber());
    return FontOfDescriptorKey(DescriptorDictKey(pDictionary));
}

CFont* CConverter::FontOfDescriptorKey(int64_t nKey) const {
    auto at = std::lower_bound(m_fontByDescriptorDict.begin(), m_fontByDescriptorDict.end(), nKey,
                               [](const std::pair<int64_t, CFont*>& a, int64_t n) { return a.first < n; });
    return at != m_fontByDescriptorDict.end() && at->first == nKey ? at->second : nullptr;
}

CFont* CConverter::OtherHolderOfDescriptorDict(CFont* pFont, int64_t nKey) const {
    if (!std::binary_search(m_sharedDescriptorDicts.begin(), m_sharedDescriptorDicts.end(), nKey))
        return nullptr;
    CFont* pHolder = FontOfDescriptorKey(nKey);
    return pHolder != pFont ? pHolder : nullptr;
}

bool CConverter::DescriptorDictServesAnother(CFont* pFont, const CFontRef* pRef) const {
    const CFontDescriptor* pDescriptor = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    if (pDescriptor == nullptr || pRef == nullptr || pRef->m_pDescRef == nullptr)
        return false;
    CFont* pHolder = OtherHolderOfDescriptorDict(pFont, DescriptorDictKey(pDescriptor));
    if (pHolder == nullptr)
        return false;
    const CFontRef* pHeld = FindFontRef(pHolder);
    return pHeld == nullptr || pHeld->m_pDescRef != pRef->m_pDescRef;
}

bool CConverter::GetsDescriptorOfItsOwn(CFont* pFont, const CFontRef* pRef) const {
    if (pFont == nullptr || pRef == nullptr || pRef->m_pDescRef == nullptr)
        return false;
    const CFontDescRef* pDescRef = pRef->m_pDescRef;
    return pRef->m_bCompositeRewrite ||
           (pDescRef->m_pProgram != nullptr &&
            (pDescRef->m_bProgramChanged || (!pFont->IsComposite() && DescriptorDictServesAnother(pFont, pRef))));
}

bool CConverter::WritesProgramIntoDescriptorCopy(uint32_t nProblems, const CFontDescRef* pDescRef) {
    return pDescRef != nullptr && ((nProblems & 0x310) != 0 || pDescRef->m_pOwnedProgram != nullptr ||
                                   pDescRef->m_pParked != nullptr || pDescRef->HasAdvances());
}

bool CConverter::WritesProgramIntoDescriptorCopy(CFont* pFont, const CFontRef* pRef) const {
    if (pFont == nullptr || pRef == nullptr || GetsDescriptorOfItsOwn(pFont, pRef))
        return false;
    return WritesProgramIntoDescriptorCopy(pFont->m_nProblems, pRef->m_pDescRef);
}

bool CConverter::HasDescriptorCopyOfItsOwn(CFont* pFont, CObject* pDescriptor) const {
    const CFontDescriptor* pOwn = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    if (pOwn == nullptr || pDescriptor == nullptr || !pDescriptor->IsIndirect() ||
        pDescriptor->GetFile() != static_cast<CFile*>(GetInputFile()))
        return false;
    const int64_t nKey = DescriptorDictKey(pOwn);
    CFont* pHolder = nKey == pDescriptor->GetObjNumber() ? OtherHolderOfDescriptorDict(pFont, nKey) : nullptr;
    if (pHolder == nullptr)
        return false;
    const CFontRef* pRef = FindFontRef(pFont);
    const CFontRef* pHeld = FindFontRef(pHolder);
    const CFontDescRef* pDescRef = pRef != nullptr ? pRef->m_pDescRef : nullptr;
    if (pDescRef == (pHeld != nullptr ? pHeld->m_pDescRef : nullptr))
        return false;
    return WritesProgramIntoDescriptorCopy(pFont, pRef) || WritesProgramIntoDescriptorCopy(pHolder, pHeld);
}

CObjectPtr CConverter::CopyDescriptorOfItsOwn(CFont* pFont, CObject* pDescriptor) {
    const CFontRef* pRef = FindFontRef(pFont);
    const std::pair<int64_t, const CFontDescRef*> key(pDescriptor->GetObjNumber(),
                                                      pRef != nullptr ? pRef->m_pDescRef : nullptr);
    if (auto it = m_ownDescriptorCopies.find(key); it != m_ownDescriptorCopies.end())
        return it->second;
    CObjectPtr pValue = pDescriptor->GetValueObject();
    if (pValue.IsNull() || pValue->GetType() != eDictionary || pDescriptor->IsStream())
        return CObjectPtr();
    CObjectPtr pCopy = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pCopy.IsNull())
        return CObjectPtr();
    m_ownDescriptorCopies[key] = pCopy;
    {
        // (The copy's entries are those of the descriptor of the input's object.)
        ScopedObjectAssignment<const void*> role(m_keyTag, FontDescriptorKeys);
        m_referringObject = CObjectPtr(pDescriptor);
        CObjectPtr pEntries = Traverse(pValue.Get());
        m_referringObject = CObjectPtr();
        pCopy->SetValueObject(pEntries.IsNull() ? CObjectPtr(new CDictionaryObject()) : pEntries);
    }
    if (GetFlush())
        pCopy->Flush();
    return pCopy;
}

// The entries a font descriptor's copy lacks (or whose symbolic flags disagree), from the font's
// program, else the defaults viewers take. (Entries it has are kept.)
void CConverter::WriteLostDescriptorEntries(CFont* pFont, CObject* pCopy) {
    CObjectPtr pFlags = DirectValue(GetEntry(pCopy, "Flags").Get());
    int64_t nFlags = pFlags.IsNull() ? 0 : pFlags->GetIntegerValue();
    // (Flags given as a real, a damaged 5.4, are read by their whole part where the fonts are
    // read, and as no flags by the analysis: they are written as the integer the fonts read.)
    if (!pFlags.IsNull() && pFlags->IsReal()) {
        nFlags = static_cast<int32_t>(static_cast<uint32_t>(nFlags));
        pCopy->AddEntry("Flags", CObjectPtr(new CIntegerObject(nFlags)));
    }
    const bool bConsistent = ((nFlags & 4) != 0) != ((nFlags & 32) != 0);
    CFontProgram* pProgram = pFont != nullptr ? pFont->GetFontProgram() : nullptr;
    if (GetEntry(pCopy, "FontName").IsNull() && pFont != nullptr && pFont->GetBaseFontName() != nullptr) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "FontName");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        pCopy->AddEntry("FontName", CObjectPtr(new CNameObject(DescriptorFontName(pFont).c_str())));
    }
    // (Without a program, the box of the default ascent and descent below.)
    // (A Type 1 program gives its box but does not vouch for it: one that is not empty is
    // taken.)
    double box[4] = {0, -211, 1000, 905};
    if (GetEntry(pCopy, "FontBBox").IsNull()) {
        double programBox[4] = {0, 0, 0, 0};
        const bool bRead = pProgram != nullptr && pProgram->GetFontBBox(programBox);
        if (bRead || programBox[2] > programBox[0] || programBox[3] > programBox[1])
            std::copy(programBox, programBox + 4, box);
        CObjectPtr pBox(new CArrayObject());
        for (double v : box)
            pBox->Add(CObjectPtr(new CRealObject(v)));
        pCopy->AddEntry("FontBBox", pBox);
    }
    struct SMetric {
        const char* key;
        double value;
    };
    const SMetric metrics[] = {
        {"StemV", pProgram != nullptr ? pProgram->GetStemV() : 0},
        {"ItalicAngle", pProgram != nullptr ? pProgram->GetItalicAngle() : 0},
        {"Ascent", pProgram != nullptr ? pProgram->GetAscent() : 905},
        {"Descent", pProgram != nullptr ? pProgram->GetDescent() : -211},
        {"CapHeight", pProgram != nullptr ? pProgram->GetCapHeight() : 0},
    };
    for (const SMetric& m : metrics)
        if (GetEntry(pCopy, m.key).IsNull())
            pCopy->AddEntry(m.key, CObjectPtr(new CRealObject(m.value)));
    if (!bConsistent) {
        // (Without a program, the font's own reading: one with a standard encoding is
        // nonsymbolic, as the copy of its encoding says.)
        nFlags &= ~static_cast<int64_t>(4 | 32);
        const bool bSymbolic = pProgram != nullptr ? (pProgram->GetFlags() & 4) != 0 : pFont == nullptr || pFont->IsSymbolic();
        nFlags |= bSymbolic ? 4 : 32;
        pCopy->AddEntry("Flags", CObjectPtr(new CIntegerObject(nFlags)));
    }
}

void CConverter::CompleteFontDictionary(const void* pRole, CObject* pDictionary, CObject* pReferring, CObject* pCopy) {
    if ((pRole == EncodingTag || pRole == CIDFontEncodingTag) && pReferring != nullptr && pReferring->IsStream()) {
        CompleteCMapDictionary(pDictionary, pReferring, pCopy);
        return;
    }
    if (pRole == SimpleFontEncodingTag) {
        pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
        return;
    }
    // A character collection without its Supplement is read as supplement 0 (so the analysis
    // compares it with the CMap's and the descendant's): the copy says so, reported when it was
    // missing (one of another kind was reported as it went).
    if (pRole == CIDSystemInfoTag) {
        if (GetEntry(pCopy, "Supplement").IsNull()) {
            if (GetEntry(pDictionary, "Supplement").IsNull()) {
                const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Supplement");
                AddConversionEvent(2, 1, ErrorMessage(&text));
            }
            pCopy->AddEntry("Supplement", CObjectPtr(new CIntegerObject(0)));
        }
        return;
    }
    if (pRole == FontKeys) {
        WriteLostFontSubtype(pDictionary, pReferring, pCopy);
        WriteLostBaseFont(pDictionary, pReferring, pCopy);
        // A descriptor written in the font's dictionary (whose font the descriptor's own
        // completion may not know) that lacks its FontName goes by the font's name.
        if (CObjectPtr pDescriptor = GetEntry(pCopy, "FontDescriptor");
            !pDescriptor.IsNull() && pDescriptor->GetType() == eDictionary &&
            GetEntry(pDescriptor.Get(), "FontName").IsNull()) {
            CObjectPtr pName = DirectValue(GetEntry(pCopy, "BaseFont").Get());
            if (!pName.IsNull() && pName->IsName() && pName->GetName() != nullptr) {
                const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "FontName");
                AddConversionEvent(2, 1, ErrorMessage(&text));
                pDescriptor->AddEntry("FontName", CObjectPtr(new CNameObject(pName->GetName())));
            }
        }
        if (!IsName(GetEntry(pCopy, "Type").Get(), "Font"))
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
        if (IsName(GetEntry(pCopy, "Subtype").Get(), "CIDFontType0") ||
            IsName(GetEntry(pCopy, "Subtype").Get(), "CIDFontType2")) {
            for (const auto& [szKey, nRangeValues] : {std::pair<const char*, int>{"W", 1}, {"W2", 3}})
                if (CObjectPtr pCut = CutWidthArray(this, GetEntry(pDictionary, szKey).Get(),
                                                    GetEntry(pCopy, szKey).Get(), szKey, nRangeValues);
                    !pCut.IsNull())
                    pCopy->AddEntry(szKey, pCut);
        }
        if (m_compliance.GetPart() == 1) {
            CObjectPtr pDW = DirectValue(GetEntry(pCopy, "DW").Get());
            const bool bNumber = !pDW.IsNull() && (pDW->GetType() == eInteger || pDW->GetType() == eReal);
            const double dDefault = bNumber ? pDW->GetRealValue() : 1000.0;
            if (CObjectPtr pW = FitWidthRuns(GetEntry(pCopy, "W").Get(), dDefault); !pW.IsNull())
                pCopy->AddEntry("W", pW);
        }
        // (Of a font written as a composite one, also where its Subtype was lost.)
        if (WrittenFontSubtype(pDictionary, pReferring) != "Type0")
            return;
        WriteLostCompositeEncoding(pDictionary, pReferring, pCopy);
        WriteLostCollection(pDictionary, pReferring, pCopy);
        CObjectPtr pDescendants = DirectValue(GetEntry(pDictionary, "DescendantFonts").Get());
        if (pDescendants.IsNull() || !pDescendants->IsArray() || pDescendants->GetSize() == 0)
            return;
        CObjectPtr pDescendant = DirectValue((*pDescendants)[0].Get());
        // A map that is neither a stream nor /Identity is read as the identity: written so. (A
        // stream is asked as the entry: the value of its object is the stream's dictionary.)
        CObjectPtr pEntry = GetEntry(pDescendant.Get(), "CIDToGIDMap");
        CObjectPtr pMap = DirectValue(pEntry.Get());
        if (!IsName(GetEntry(pDescendant.Get(), "Subtype").Get(), "CIDFontType2") ||
            (!pMap.IsNull() && (pEntry->IsStream() || IsName(pMap.Get(), "Identity"))))
            return;
        CObjectPtr pDescriptor = DirectValue(GetEntry(pDescendant.Get(), "FontDescriptor").Get());
        if (GetEntry(pDescriptor.Get(), "FontFile2").IsNull())
            return;
        CObjectPtr pCopies = DirectValue(GetEntry(pCopy, "DescendantFonts").Get());
        if (pCopies.IsNull() || !pCopies->IsArray() || pCopies->GetSize() == 0)
            return;
        CObjectPtr pOutput = DirectValue((*pCopies)[0].Get());
        if (!pOutput.IsNull() && pOutput->IsDictionary())
            pOutput->AddEntry("CIDToGIDMap", CObjectPtr(new CNameObject("Identity")));
        return;
    }
    if (pRole != FontDescriptorKeys)
        return;
    if (!IsName(GetEntry(pDictionary, "Type").Get(), "FontDescriptor"))
        pCopy->AddEntry("Type", CObjectPtr(new CNameObject("FontDescriptor")));
    // The font whose descriptor this is (a direct one: the font being copied).
    CFont* pFont = FontOfDescriptor(pReferring != nullptr ? pReferring : pDictionary);
    if (pFont == nullptr && !pDictionary->IsIndirect() && m_pCopiedFont != nullptr &&
        GetEntry(m_pCopiedFont->GetObject(), "FontDescriptor").Get() == pDictionary)
        pFont = m_pCopiedFont;
    WriteLostDescriptorEntries(pFont, pCopy);
    if (const CFontDescriptor* pFontDescriptor = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr) {
        auto it = m_fontDescRefByDescriptor.find(pFontDescriptor->GetIdentity());
        if (it != m_fontDescRefByDescriptor.end() && it->second->m_nNewFlags != 0)
            // (The flags are 32 bits, written as the signed integer of theirs that the analysis
            // accepts: the high one set, as a damaged -1 has it, is a negative number.)
            pCopy->AddEntry("Flags", CObjectPtr(new CIntegerObject(static_cast<int32_t>(it->second->m_nNewFlags))));
    }
}

} // namespace PDF
