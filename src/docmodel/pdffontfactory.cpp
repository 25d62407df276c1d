// The font, encoding and CMap lookups of the document's caches and the factories that write new
// font dictionaries, descriptors, width arrays, CMaps and ToUnicode streams.
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdfentries.h"
#include "docmodel/pdffonts.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"

namespace PDFDOC {

namespace {

// These four helpers each wrap one value in a newly made direct object, so every entry built from
// them below has an object of its own and no dictionary shares a value with another.
PDF::CObjectPtr FontName(const char* sz) { return PDF::CObjectPtr(new PDF::CNameObject(sz)); }
PDF::CObjectPtr FontReal(double d) { return PDF::CObjectPtr(new PDF::CRealObject(d)); }
PDF::CObjectPtr FontInteger(int64_t n) { return PDF::CObjectPtr(new PDF::CIntegerObject(n)); }
// The length is passed with the data, so the string is handed over whole and does not depend on a
// terminating zero.
PDF::CObjectPtr FontString(const std::string& s) {
    return PDF::CObjectPtr(new PDF::CStringObject(s.data(), static_cast<int>(s.size())));
}

// The UTF-16 text as UTF-8 (a name of the font).
PDF::CObjectPtr Utf16Name(const unsigned short* sz) {
    static const unsigned short kEmpty[1] = {0};
    // A null name becomes the empty name, so the font factories can pass szName on without testing
    // it first.
    return PDF::CObjectPtr(new PDF::CNameObject(sz != nullptr ? sz : kEmpty));
}

// An unset string, which has no buffer at all, and a string that starts with its terminator both
// count as empty.
bool IsEmptyText(const BSE::CBasicString<unsigned short>& s) { return s.GetData() == nullptr || s.GetData()[0] == 0; }

// The object of a simple encoding wrapper made by this model, or null.
PDF::CObject* EncodingObjectOf(DOC::IResource* p) {
    // The cast lets through only wrappers derived from CEncodingBase. For null or for another
    // implementation of the interface the result is null, and the font factories then leave out
    // the Encoding entry.
    auto* pBase = p != nullptr ? dynamic_cast<CEncodingBase*>(p) : nullptr;
    return pBase != nullptr ? pBase->GetPdfObject() : nullptr;
}

PDF::CObject* ToUnicodeObjectOf(DOC::IToUnicode* p) {
    auto* pMap = p != nullptr ? dynamic_cast<CToUnicode*>(p) : nullptr;
    return pMap != nullptr ? pMap->GetPdfObject() : nullptr;
}

// A new indirect object whose stream is the program, Flate-encoded.
PDF::CObjectPtr ProgramObject(CDocument* pDocument, BSE::IBasicStream<unsigned char>* pProgram) {
    // The stream has to be an indirect object in PDF, so it is made by the document. If the
    // document gives none, the null pointer goes back to the caller and nothing is encoded.
    PDF::CObjectPtr pObject = pDocument->NewIndirectObject();
    if (!pObject.IsNull())
        EncodeFlate(pObject.Get(), pProgram);
    return pObject;
}

// Format 1 gives FontFile, format 2 gives FontFile2 and every other number gives FontFile3.
const char* FontFileKey(int nFormat) { return nFormat == 1 ? "FontFile" : nFormat == 2 ? "FontFile2" : "FontFile3"; }
// Format 4 counts as TrueType here although FontFileKey puts it under FontFile3. The choice of the
// font's Subtype and the choice of the stream's key are therefore separate questions.
bool IsTrueTypeFormat(int nFormat) { return nFormat == 2 || nFormat == 4; }

} // namespace

// Lookups ------------------------------------------------------------------------------------

BSE::CObjectPtr<DOC::ISimpleEncoding> CResources::GetSimpleEncoding(PDF::CEncoding* pEncoding,
                                                                   BSE::IErrorContext* pContext) {
    // Wraps a library encoding for the model by its class. A font without an encoding gives null,
    // which GetFont passes on to the CSimpleFont it makes.
    if (pEncoding == nullptr)
        return nullptr;
    if (auto* pDifferences = dynamic_cast<PDF::CDifferenceEncoding*>(pEncoding)) {
        BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> pBase;
        if (pDifferences->GetBaseEncoding() != nullptr) {
            // The base is wrapped by the same method, and the cast then keeps it only if it is one
            // of the three predefined encodings. With any other base the difference encoding is
            // made with a null base.
            BSE::CObjectPtr<DOC::ISimpleEncoding> p =
                GetSimpleEncoding(const_cast<PDF::CEncoding*>(pDifferences->GetBaseEncoding()), pContext);
            pBase = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(p.Get());
        }
        // The lookups pass false as the last argument because the PDF::CEncoding was handed to
        // them. The Create methods further down pass true for an encoding they have just obtained
        // themselves.
        return BSE::CObjectPtr<DOC::ISimpleEncoding>(new CDifferenceEncoding(pBase, pEncoding, nullptr, false));
    }
    if (dynamic_cast<PDF::CWinAnsiEncoding*>(pEncoding) != nullptr ||
        dynamic_cast<PDF::CMacRomanEncoding*>(pEncoding) != nullptr ||
        dynamic_cast<PDF::CMacExpertEncoding*>(pEncoding) != nullptr)
        return BSE::CObjectPtr<DOC::ISimpleEncoding>(new CPredefinedSimpleEncoding(pEncoding, nullptr, false));
    // Any other encoding class gives null without a trace, so the caller cannot tell it from a
    // font that has no encoding.
    return nullptr;
}

BSE::CObjectPtr<DOC::ICmapEncoding> CResources::GetCmapEncoding(PDF::CObject* pObject, PDF::CEncoding* pEncoding,
                                                               BSE::IErrorContext* pContext, int nDepth) {
    // Simple encodings belong to GetSimpleEncoding and are turned away quietly. The trace at the
    // end is left for classes that neither method knows.
    if (pEncoding == nullptr || dynamic_cast<PDF::CSimpleEncoding*>(pEncoding) != nullptr)
        return nullptr;
    if (dynamic_cast<PDF::CStandardCMapEncoding*>(pEncoding) != nullptr)
        return BSE::CObjectPtr<DOC::ICmapEncoding>(new CStandardCmapEncoding(pEncoding, m_nCompliance, false));
    if (auto* pEmbedded = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(pEncoding)) {
        // pUsed stays null when the CMap has no parent or the depth limit is reached, and the
        // wrapper is then made without a used CMap.
        BSE::CObjectPtr<DOC::ICmapEncoding> pUsed;
        // The library follows UseCMap chains only so deep; so does the model.
        if (pEmbedded->GetParent() != nullptr && nDepth < 16) {
            // Two views of the chain are followed in step: the library's parent encoding and the
            // UseCMap entry of the PDF object. The object is needed as well because the wrapper of
            // an embedded CMap keeps its stream, which CCustomCmapEncoding::GetStream decodes.
            PDF::CObjectPtr pUse = pObject != nullptr ? (*pObject)["UseCMap"] : PDF::CObjectPtr();
            pUsed = GetCmapEncoding(pUse.Get(), const_cast<PDF::CEncoding*>(pEmbedded->GetParent()), pContext,
                                    nDepth + 1);
        }
        // Only a stream is kept as the wrapper's object. A name or a missing entry is replaced by
        // null, while the encoding itself is still wrapped.
        return BSE::CObjectPtr<DOC::ICmapEncoding>(
            new CCustomCmapEncoding(pUsed, pEncoding, pObject != nullptr && pObject->IsStream() ? pObject : nullptr,
                                    false));
    }
    BSE_TRACE("E", kDocComponent, "Invalid CMap encoding");
    return nullptr;
}

BSE::CObjectPtr<CFont> CResources::GetFont(PDF::CFont* pFont, BSE::IErrorContext* pContext) {
    // Gives one model font for each library font, made on first use and found in m_fonts
    // afterwards. Type 3 fonts are turned away before the cache is searched, so they never enter
    // it from here.
    if (pFont == nullptr)
        return nullptr;
    if (pFont->IsType3()) {
        // Type 3 fonts have one instance per context of use (GetType3Font).
        BSE_TRACE("E", kDocComponent, "Type 3 fonts are looked up with the graphics state of their use.");
        return nullptr;
    }
    auto it = m_fonts.find(pFont);
    if (it != m_fonts.end())
        return it->second;
    BSE::CObjectPtr<CFont> pResult;
    if (dynamic_cast<PDF::CType0Font*>(pFont) != nullptr) {
        // The raw Encoding entry goes along with the library's encoding, since an embedded CMap
        // needs both: the encoding for its mapping and the object for its stream.
        PDF::CObjectPtr pEncoding = (*pFont->GetDictionary())["Encoding"];
        BSE::CObjectPtr<DOC::ICmapEncoding> pCmap = GetCmapEncoding(pEncoding.Get(), pFont->GetEncoding(), pContext);
        pResult = new CCidKeyedFont(pFont, m_pOwner, pCmap);
    } else if (dynamic_cast<PDF::CSimpleFont*>(pFont) != nullptr) {
        BSE::CObjectPtr<DOC::ISimpleEncoding> pSimple = GetSimpleEncoding(pFont->GetEncoding(), pContext);
        pResult = new CSimpleFont(pFont, m_pOwner, pSimple);
    } else {
        // A font that is neither composite nor simple returns here, before the cache is written,
        // so no null entry is stored for it.
        return nullptr;
    }
    // The entry is stored only once the font is complete. If making it throws, the cache is
    // unchanged and the next call tries again.
    m_fonts[pFont] = pResult;
    return pResult;
}

BSE::CObjectPtr<CFont> CResources::GetFontOfDictionary(PDF::CObject* pDictionary, BSE::IErrorContext* pContext) {
    if (pDictionary == nullptr || !pDictionary->IsDictionary())
        return nullptr;
    // The qualified call reaches the library's own lookup in the base class, which turns the
    // dictionary into a PDF::CFont. That pointer is the key under which GetFont caches the model
    // font.
    return GetFont(m_pOwner->PDF::CDocument::GetFont(pDictionary), pContext);
}

// Encodings and CMaps --------------------------------------------------------------------------

BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> CDocument::CreatePredefinedSimpleEncoding(int nKind) {
    // Kinds 0 to 2 have a name. For any other kind the wrapper is made with an empty name object
    // and a null encoding, and CPredefinedSimpleEncoding::GetKind later answers 0 with a trace.
    const char* szName = CPredefinedSimpleEncoding::KindName(nKind);
    PDF::CObjectPtr pName = FontName(szName != nullptr ? szName : "");
    PDF::CEncoding* pEncoding = szName != nullptr ? PDF::CEncoding::Create(szName, false) : nullptr;
    return BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPredefinedSimpleEncoding(pEncoding, pName, true));
}

BSE::CObjectPtr<DOC::IDifferenceEncoding> CDocument::CreateDifferenceEncoding(const char* const* pNames,
                                                                             DOC::IPredefinedSimpleEncoding* pBase) {
    // A missing table, a null slot and an empty string all count as no name for the code.
    auto named = [&](int c) { return pNames != nullptr && pNames[c] != nullptr && pNames[c][0] != 0; };
    PDF::CObjectPtr pDifferences(new PDF::CArrayObject());
    for (int c = 0; c < 256; ++c) {
        if (!named(c))
            continue;
        // In a Differences array a number sets the code of the name after it, and further names
        // take the following codes. So the number is written only where a run begins: names at 65,
        // 66 and 70 give 65, name, name, 70, name. The test for 0 comes first because named(c - 1)
        // would otherwise read before the table.
        if (c == 0 || !named(c - 1))
            pDifferences->Add(FontInteger(c));
        pDifferences->Add(FontName(pNames[c]));
    }
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", FontName("Encoding"));
    PDF::CObject* pBaseObject = EncodingObjectOf(pBase);
    // BaseEncoding is written only when the base wrapper's object is a name that is not empty.
    const char* szBase = pBaseObject != nullptr && pBaseObject->IsName() ? pBaseObject->GetName() : nullptr;
    if (szBase != nullptr && szBase[0] != 0)
        pDict->AddEntry("BaseEncoding", PDF::CObjectPtr(pBaseObject));
    else
        szBase = nullptr;
    pDict->AddEntry("Differences", pDifferences);
    // The same names now go into a library encoding. The dictionary is what gets written to the
    // file, while this object answers questions such as those of
    // CDifferenceEncoding::GetDifferences.
    auto* pEncoding = new PDF::CDifferenceEncoding(szBase);
    for (int c = 0; pNames != nullptr && c < 256; ++c)
        if (pNames[c] != nullptr)
            pEncoding->SetGlyphName(c, pNames[c]);
    // Update follows the last SetGlyphName, so it sees the complete set of names before the
    // wrapper is handed out.
    pEncoding->Update();
    return BSE::CObjectPtr<DOC::IDifferenceEncoding>(new CDifferenceEncoding(pBase, pEncoding, pDict, true));
}

BSE::CObjectPtr<DOC::IStandardCmapEncoding> CDocument::CreateStandardCmapEncoding(const char* szName) {
    // An unknown name and a null name end the same way, in an exception that carries the name.
    // There is no null result that a caller would have to test.
    PDF::CEncoding* pEncoding = szName != nullptr ? PDF::CStandardCMapEncoding::Create(szName) : nullptr;
    if (pEncoding == nullptr) {
        char szFeature[256];
        // The buffer limits the message: a very long name is cut so that the text and its
        // terminator fit in 256 bytes.
        std::snprintf(szFeature, sizeof szFeature, "encoding type %s", szName != nullptr ? szName : "");
        throw BSE::CError(MSG::kFeatureIsNotImplemented, "feature", szFeature);
    }
    const PDF::CCompliance* pCompliance = GetCompliance();
    // The compliance code is kept in the wrapper because CStandardCmapEncoding::InfoOfName chooses
    // the supplement number by it. Without a compliance the code is 0, which selects the
    // supplement for codes below 0x1400.
    const int nCompliance = pCompliance != nullptr ? static_cast<int>(pCompliance->GetCode()) : 0;
    return BSE::CObjectPtr<DOC::IStandardCmapEncoding>(new CStandardCmapEncoding(pEncoding, nCompliance, true));
}

BSE::CObjectPtr<DOC::ICustomCmapEncoding>
CDocument::CreateCustomCmapEncoding(const char* szName, BSE::IBasicStream<unsigned char>* pProgram,
                                    DOC::ICmapEncoding* pUsed, bool bVertical, const DOC::CCidSystemInfo& info) {
    // Dictionary entries and stream data go into one indirect object. The entries repeat what a
    // reader needs without parsing the program: name, writing mode, character collection and
    // parent.
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->AddEntry("Type", FontName("CMap"));
    pObject->AddEntry("CMapName", FontName(szName != nullptr ? szName : ""));
    pObject->AddEntry("WMode", FontInteger(bVertical ? 1 : 0));
    // The collection is a direct dictionary inside the CMap here, unlike the indirect object that
    // CreateCidSystemInfo makes for a CID font.
    PDF::CObjectPtr pInfo(new PDF::CDictionaryObject());
    pInfo->AddEntry("Registry", FontString(info.m_registry));
    pInfo->AddEntry("Ordering", FontString(info.m_ordering));
    pInfo->AddEntry("Supplement", FontInteger(info.m_nSupplement));
    pObject->AddEntry("CIDSystemInfo", pInfo);
    if (pUsed != nullptr) {
        PDF::CObjectPtr pUse = GetCmapEncodingObject(pUsed);
        // A used CMap of an unknown class yields no object. The entry is then left out, though
        // pUsed still goes to the wrapper below.
        if (!pUse.IsNull())
            pObject->AddEntry("UseCMap", pUse);
    }
    EncodeFlate(pObject.Get(), pProgram);
    // The library encoding is built from the finished object, so the entries and the encoded
    // program have to be in place before this line.
    auto* pEncoding = new PDF::CEmbeddedCMapEncoding(pObject.Get());
    return BSE::CObjectPtr<DOC::ICustomCmapEncoding>(new CCustomCmapEncoding(pUsed, pEncoding, pObject, true));
}

PDF::CObjectPtr CDocument::GetCmapEncodingObject(DOC::ICmapEncoding* pEncoding) {
    // Gives the form in which a dictionary refers to the CMap: a new name object for a standard
    // one, and the object the wrapper already holds for a custom one. Both the Encoding entry of a
    // Type 0 font and the UseCMap entry of a CMap use it.
    if (pEncoding == nullptr)
        return nullptr;
    if (auto* pStandard = dynamic_cast<CStandardCmapEncoding*>(pEncoding))
        return FontName(pStandard->GetName());
    if (auto* pCustom = dynamic_cast<CCustomCmapEncoding*>(pEncoding))
        return PDF::CObjectPtr(pCustom->GetPdfObject());
    BSE_TRACE("E", kDocComponent, "Unknown/invalid CMap encoding type");
    return nullptr;
}

BSE::CObjectPtr<DOC::IToUnicode> CDocument::CreateToUnicode(BSE::IBasicStream<unsigned char>* pProgram,
                                                           DOC::IToUnicode* pUsed) {
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    // The parent is linked only if it is a CToUnicode of this model. Null or another
    // implementation leaves the entry out, and the map is still created.
    if (PDF::CObject* pUse = ToUnicodeObjectOf(pUsed))
        pObject->AddEntry("UseCMap", PDF::CObjectPtr(pUse));
    EncodeFlate(pObject.Get(), pProgram);
    return BSE::CObjectPtr<DOC::IToUnicode>(new CToUnicode(pObject.Get()));
}

// Fonts ----------------------------------------------------------------------------------------

PDF::CObjectPtr CDocument::CreateFontDescriptor(const unsigned short* szName, const DOC::CFontDescriptorInfo& v) {
    // Writes the descriptor as an indirect object. Values that PDF treats as optional are left out
    // when they are unset, while FontName, Flags, ItalicAngle, Ascent, Descent and StemV are
    // written even when they are 0.
    PDF::CObjectPtr p = NewIndirectObject();
    if (p.IsNull())
        return p;
    p->AddEntry("Type", FontName("FontDescriptor"));
    p->AddEntry("FontName", Utf16Name(szName));
    if (!IsEmptyText(v.m_fontFamily)) {
        // The family is a text string in PDF and goes through CTextString, while the stretch below
        // is a name.
        PDF::CTextString family(v.m_fontFamily.GetData());
        p->AddEntry("FontFamily", PDF::CObjectPtr(new PDF::CStringObject(family)));
    }
    if (!IsEmptyText(v.m_fontStretch))
        p->AddEntry("FontStretch", Utf16Name(v.m_fontStretch.GetData()));
    if (v.m_nFontWeight > 0)
        p->AddEntry("FontWeight", FontInteger(v.m_nFontWeight));
    int nFlags = v.m_nFlags;
    // PDF wants one of the two flags Symbolic and Nonsymbolic to be set. If Symbolic is clear,
    // Nonsymbolic is added: with the standard bit values 4 and 32, flags of 2 become 34. The
    // caller's structure is not changed.
    if ((nFlags & PDF::eFontSymbolic) == 0)
        nFlags |= PDF::eFontNonsymbolic;
    p->AddEntry("Flags", FontInteger(nFlags));
    const double* b = v.m_adFontBBox;
    // A box of four zeros stands for no box, and the entry is omitted. One coordinate other than 0
    // is enough to write all four.
    if (b[0] != 0 || b[1] != 0 || b[2] != 0 || b[3] != 0) {
        PDF::CObjectPtr pBox(new PDF::CArrayObject());
        for (int i = 0; i < 4; ++i)
            pBox->Add(FontReal(b[i]));
        p->AddEntry("FontBBox", pBox);
    }
    p->AddEntry("ItalicAngle", FontReal(v.m_dItalicAngle));
    p->AddEntry("Ascent", FontReal(v.m_dAscent));
    p->AddEntry("Descent", FontReal(v.m_dDescent));
    if (v.m_dLeading > 0)
        p->AddEntry("Leading", FontReal(v.m_dLeading));
    // CapHeight is tested against 0 and not for being positive, so a negative value is written
    // too, unlike Leading, XHeight and the entries after StemV.
    if (v.m_dCapHeight != 0)
        p->AddEntry("CapHeight", FontReal(v.m_dCapHeight));
    if (v.m_dXHeight > 0)
        p->AddEntry("XHeight", FontReal(v.m_dXHeight));
    p->AddEntry("StemV", FontReal(v.m_dStemV));
    if (v.m_dStemH > 0)
        p->AddEntry("StemH", FontReal(v.m_dStemH));
    if (v.m_dAvgWidth > 0)
        p->AddEntry("AvgWidth", FontReal(v.m_dAvgWidth));
    if (v.m_dMaxWidth > 0)
        p->AddEntry("MaxWidth", FontReal(v.m_dMaxWidth));
    return p;
}

bool CDocument::SetSimpleFontWidths(const DOC::CWidthTable& widths, PDF::CObject* pFont, PDF::CObject* pDescriptor) {
    // MissingWidth holds the width of codes outside FirstChar to LastChar. It is set before the
    // table is checked, so the descriptor has the entry even when the method returns false.
    if (pDescriptor != nullptr)
        pDescriptor->AddEntry("MissingWidth", FontReal(widths.GetDefault()));
    // A simple font has one FirstChar, one LastChar and one Widths array, which can describe a
    // single run only.
    if (widths.GetRunCount() != 1) {
        BSE_TRACE("E", kDocComponent, "simple fonts must have exactly one width range");
        return false;
    }
    const DOC::CWidthTable::CRun& run = widths.GetRuns()[0];
    const bool bEmpty = run.m_nCount == 0;
    // The first code is tested before the count, so 256 - m_nFirst is at least 1 and cannot wrap
    // around. With first 32, a count of 224 passes and ends at 255, while 225 is refused. An empty
    // run skips the range test, which lets through the run at 256 that CFont::GetWidths adds when
    // no width differs from the default.
    if (run.m_nKind != DOC::CWidthTable::eList || (!bEmpty && (run.m_nFirst > 255 || run.m_nCount > 256 - run.m_nFirst))) {
        BSE_TRACE("E", kDocComponent, "simple fonts must have explicit width range and must not exceed 255");
        return false;
    }
    PDF::CObjectPtr pWidths(new PDF::CArrayObject());
    // With no explicit widths, code 0 gets the default width, so the three entries are present and
    // agree with each other. All other codes fall back to MissingWidth.
    if (bEmpty) {
        pWidths->Add(FontReal(widths.GetDefault()));
        pFont->AddEntry("FirstChar", FontInteger(0));
        pFont->AddEntry("LastChar", FontInteger(0));
    } else {
        for (double d : run.m_aValues)
            pWidths->Add(FontReal(d));
        pFont->AddEntry("FirstChar", FontInteger(static_cast<int64_t>(run.m_nFirst)));
        // LastChar is inclusive: a run from 65 with three values gives 65 and 67, matching the
        // three elements of Widths.
        pFont->AddEntry("LastChar", FontInteger(static_cast<int64_t>(run.m_nFirst + run.m_nCount - 1)));
    }
    pFont->AddEntry("Widths", pWidths);
    return true;
}

bool CDocument::SetCidFontWidths(PDF::CObject* pFont, const DOC::CWidthTable& widths,
                                 const DOC::CVerticalMetricsTable& vertical) {
    // Writes the arrays that ReadMetricRuns takes apart again. The default width is written even
    // when it equals 1000, the value PDF assumes without the entry.
    pFont->AddEntry("DW", FontReal(widths.GetDefault()));
    PDF::CObjectPtr pW(new PDF::CArrayObject());
    for (const DOC::CWidthTable::CRun& run : widths.GetRuns()) {
        // An empty run has no last CID: first + count - 1 would lie below the first one, which a
        // reader takes for a malformed range.
        if (run.m_nCount == 0)
            continue;
        pW->Add(FontInteger(static_cast<int64_t>(run.m_nFirst)));
        // A list is written as the first CID and an inner array with a width for each CID. A range
        // is written as first CID, last CID and one width, so first 10, count 3 and width 500
        // become 10 12 500.
        if (run.m_nKind == DOC::CWidthTable::eList) {
            PDF::CObjectPtr pList(new PDF::CArrayObject());
            for (double d : run.m_aValues)
                pList->Add(FontReal(d));
            pW->Add(pList);
        } else {
            pW->Add(FontInteger(static_cast<int64_t>(run.m_nFirst + run.m_nCount - 1)));
            pW->Add(FontReal(run.m_value));
        }
    }
    pFont->AddEntry("W", pW);
    const DOC::CVerticalMetrics& d = vertical.GetDefault();
    // 880 and -1000 are the values PDF assumes when DW2 is absent, so the entry is written only if
    // one of them differs.
    if (d.m_dW1y != -1000 || d.m_dVy != 880) {
        PDF::CObjectPtr pDW2(new PDF::CArrayObject());
        // DW2 holds the vertical origin first and the advance second. The groups of W2 below start
        // with the advance, so the two orders must not be mixed up.
        pDW2->Add(FontReal(d.m_dVy));
        pDW2->Add(FontReal(d.m_dW1y));
        pFont->AddEntry("DW2", pDW2);
    }
    if (vertical.GetRunCount() > 0) {
        PDF::CObjectPtr pW2(new PDF::CArrayObject());
        for (const DOC::CVerticalMetricsTable::CRun& run : vertical.GetRuns()) {
            if (run.m_nCount == 0)
                continue;
            pW2->Add(FontInteger(static_cast<int64_t>(run.m_nFirst)));
            // Both forms of a run use the same group of three numbers. A list puts its groups into
            // the inner array, and a range puts its single group straight into W2 after the last
            // CID.
            auto add = [](PDF::CObject* pArray, const DOC::CVerticalMetrics& m) {
                pArray->Add(FontReal(m.m_dW1y));
                pArray->Add(FontReal(m.m_dVx));
                pArray->Add(FontReal(m.m_dVy));
            };
            if (run.m_nKind == DOC::CVerticalMetricsTable::eList) {
                PDF::CObjectPtr pList(new PDF::CArrayObject());
                for (const DOC::CVerticalMetrics& m : run.m_aValues)
                    add(pList.Get(), m);
                pW2->Add(pList);
            } else {
                pW2->Add(FontInteger(static_cast<int64_t>(run.m_nFirst + run.m_nCount - 1)));
                add(pW2.Get(), run.m_value);
            }
        }
        pFont->AddEntry("W2", pW2);
    }
    return true;
}

PDF::CObjectPtr CDocument::CreateCidToGidMap(const unsigned short* pTable, int nCount) {
    // Without a table each CID is its own glyph number, which PDF expresses by the name Identity
    // in place of a stream.
    if (pTable == nullptr)
        return FontName("Identity");
    // Each CID takes two bytes, so 3 entries need 6. A count of 0 or less gives an empty stream,
    // and the loop below does not run.
    const size_t nBytes = nCount > 0 ? 2 * static_cast<size_t>(nCount) : 0;
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(nBytes, 8192));
    std::vector<unsigned char> bytes(nBytes);
    for (int i = 0; i < nCount; ++i) {
        // The map is stored with the high byte first whatever the byte order of the machine. For
        // CID 1 and glyph 0x0123, byte 2 becomes 0x01 and byte 3 becomes 0x23.
        bytes[2 * static_cast<size_t>(i)] = static_cast<unsigned char>(pTable[i] >> 8);
        bytes[2 * static_cast<size_t>(i) + 1] = static_cast<unsigned char>(pTable[i] & 0xFF);
    }
    if (!bytes.empty())
        pData->Write(bytes.data(), bytes.size());
    return ProgramObject(this, pData.Get());
}

PDF::CObjectPtr CDocument::CreateCidSystemInfo(const DOC::CCidSystemInfo& info) {
    PDF::CObjectPtr p = NewIndirectObject();
    if (p.IsNull())
        return p;
    p->AddEntry("Registry", FontString(info.m_registry));
    p->AddEntry("Ordering", FontString(info.m_ordering));
    p->AddEntry("Supplement", FontInteger(info.m_nSupplement));
    return p;
}

namespace {

// The descriptor with an empty font-file stream under the format's key when embedding.
PDF::CObjectPtr DescriptorWithFile(CDocument* pDocument, const unsigned short* szName,
                                   const DOC::CFontDescriptorInfo& descriptor, int nFormat, bool bEmbed) {
    PDF::CObjectPtr pDescriptor = pDocument->CreateFontDescriptor(szName, descriptor);
    // When nothing is to be embedded, the plain descriptor is the result. A null descriptor also
    // leaves here, so the caller has one failure to test.
    if (pDescriptor.IsNull() || !bEmbed)
        return pDescriptor;
    PDF::CObjectPtr pFile = pDocument->NewIndirectObject();
    if (pFile.IsNull())
        return nullptr;
    // The empty stream is a placeholder. The library font built from the dictionary must find a
    // font file in its descriptor, because EmbedProgram later fills that file and throws when
    // there is none.
    BSE::CObjectPtr<BSE::CMemoryStream> pEmpty(new BSE::CMemoryStream(0, 16));
    pFile->Encode(pEmpty.Get(), nullptr, nullptr);
    pDescriptor->AddEntry(FontFileKey(nFormat), pFile);
    return pDescriptor;
}

// Reads the program and writes it into the font file of the library font; throws when the
// program cannot be read or the font has no font file.
void EmbedProgram(PDF::CFont* pFont, BSE::IBasicStream<unsigned char>* pProgram, unsigned int nOption) {
    PDF::CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    PDF::CFontFile* pFile = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
    // The stream may already have been read by the caller, so it is rewound before the program is
    // parsed.
    if (pProgram != nullptr)
        pProgram->Reset();
    PDF::CFontProgram* pRead = pProgram != nullptr ? PDF::CFontProgram::Create(pProgram, nullptr, true) : nullptr;
    if (pRead == nullptr || pFile == nullptr) {
        // One of the two may exist without the other. A program that was read but has no file to
        // go to is deleted here, and deleting null does nothing.
        delete pRead;
        throw BSE::CError(MSG::kUnknownFatalError);
    }
    pFile->SetFontProgram(pRead);
    // A failed write is only traced, so the caller still returns its font. The exception above is
    // kept for a program that cannot be read and a font without a font file.
    if (!pFile->WriteFontProgram(nOption, "FlateDecode"))
        BSE_TRACE("E", kDocComponent, "The font program could not be written.");
}

} // namespace

BSE::CObjectPtr<DOC::ISimpleStreamFont>
CDocument::CreateSimpleFont(const unsigned short* szName, const DOC::CFontDescriptorInfo& descriptor,
                            DOC::ISimpleEncoding* pEncoding, DOC::IToUnicode* pToUnicode, int nFormat,
                            BSE::IBasicStream<unsigned char>* pProgram, const DOC::CWidthTable& widths, bool bEmbed) {
    PDF::CObjectPtr pDescriptor = DescriptorWithFile(this, szName, descriptor, nFormat, bEmbed);
    // The font dictionary is requested only after the descriptor exists, so one test covers the
    // failure of either.
    PDF::CObjectPtr pDict = pDescriptor.IsNull() ? PDF::CObjectPtr() : NewIndirectObject();
    if (pDict.IsNull())
        return nullptr;
    pDict->AddEntry("Type", FontName("Font"));
    if (PDF::CObject* pEncodingObject = EncodingObjectOf(pEncoding))
        pDict->AddEntry("Encoding", PDF::CObjectPtr(pEncodingObject));
    if (PDF::CObject* pMap = ToUnicodeObjectOf(pToUnicode))
        pDict->AddEntry("ToUnicode", PDF::CObjectPtr(pMap));
    pDict->AddEntry("Subtype", FontName(IsTrueTypeFormat(nFormat) ? "TrueType" : "Type1"));
    pDict->AddEntry("BaseFont", Utf16Name(szName));
    pDict->AddEntry("FontDescriptor", pDescriptor);
    // The widths need both dictionaries, since MissingWidth belongs to the descriptor and the rest
    // to the font. A table that does not fit one run of codes up to 255 ends the creation with
    // null.
    if (!SetSimpleFontWidths(widths, pDict.Get(), pDescriptor.Get()))
        return nullptr;
    // The library chooses the font class from the dictionary, so Subtype, Encoding, descriptor and
    // widths are complete before the lookup. A result of another class is treated as fatal.
    PDF::CFont* pFont = PDF::CDocument::GetFont(pDict.Get());
    if (dynamic_cast<PDF::CSimpleFont*>(pFont) == nullptr || pFont->IsType3())
        throw BSE::CError(MSG::kUnknownFatalError);
    // Embedding comes last because it reaches the font file through the library font. The option
    // follows the Symbolic flag as the caller gave it.
    if (bEmbed)
        EmbedProgram(pFont, pProgram, (descriptor.m_nFlags & PDF::eFontSymbolic) != 0 ? 4u : 2u);
    return BSE::CObjectPtr<DOC::ISimpleStreamFont>(new CSimpleFont(pFont, this, pEncoding));
}

BSE::CObjectPtr<DOC::ICidKeyedFont>
CDocument::CreateCidKeyedFont(const unsigned short* szName, const DOC::CFontDescriptorInfo& descriptor,
                              DOC::ICmapEncoding* pEncoding, DOC::IToUnicode* pToUnicode, int nFormat,
                              BSE::IBasicStream<unsigned char>* pProgram, const DOC::CWidthTable& widths,
                              const DOC::CVerticalMetricsTable& vertical, const DOC::CCidSystemInfo& info,
                              const unsigned short* pCidToGid, int nCidToGid, bool bEmbed) {
    PDF::CObjectPtr pDescriptor = DescriptorWithFile(this, szName, descriptor, nFormat, bEmbed);
    // Each object is requested only if the one before it exists, so testing pCid alone covers the
    // descriptor and both font dictionaries.
    PDF::CObjectPtr pDict = pDescriptor.IsNull() ? PDF::CObjectPtr() : NewIndirectObject();
    PDF::CObjectPtr pCid = pDict.IsNull() ? PDF::CObjectPtr() : NewIndirectObject();
    if (pCid.IsNull())
        return nullptr;
    pDict->AddEntry("Type", FontName("Font"));
    // A standard CMap appears here as a name and a custom one as its stream. Without a usable
    // encoding object the entry is left out.
    PDF::CObjectPtr pEncodingObject = GetCmapEncodingObject(pEncoding);
    if (!pEncodingObject.IsNull())
        pDict->AddEntry("Encoding", pEncodingObject);
    if (PDF::CObject* pMap = ToUnicodeObjectOf(pToUnicode))
        pDict->AddEntry("ToUnicode", PDF::CObjectPtr(pMap));
    const bool bTrueType = IsTrueTypeFormat(nFormat);
    pCid->AddEntry("Type", FontName("Font"));
    // The format decides the kind of descendant. The glyph map below applies to CIDFontType2 only,
    // as does the reading side in GetCidToGidMap.
    pCid->AddEntry("Subtype", FontName(bTrueType ? "CIDFontType2" : "CIDFontType0"));
    pCid->AddEntry("BaseFont", Utf16Name(szName));
    pCid->AddEntry("CIDSystemInfo", CreateCidSystemInfo(info));
    pCid->AddEntry("FontDescriptor", pDescriptor);
    // PDF allows this entry only for a CIDFontType2 whose program is embedded, so both conditions
    // are needed.
    if (bTrueType && bEmbed)
        pCid->AddEntry("CIDToGIDMap", CreateCidToGidMap(pCidToGid, nCidToGid));
    // Widths and vertical metrics belong to the descendant and not to the Type 0 dictionary, which
    // is also where CFont::GetWidths and GetVerticalMetrics look for them.
    SetCidFontWidths(pCid.Get(), widths, vertical);
    PDF::CObjectPtr pDescendants(new PDF::CArrayObject());
    pDescendants->Add(pCid);
    pDict->AddEntry("Subtype", FontName("Type0"));
    // The Type 0 dictionary gets the same name as its descendant. CFont::GetName reads this entry
    // for composite fonts.
    pDict->AddEntry("BaseFont", Utf16Name(szName));
    pDict->AddEntry("DescendantFonts", pDescendants);
    PDF::CFont* pFont = PDF::CDocument::GetFont(pDict.Get());
    if (dynamic_cast<PDF::CType0Font*>(pFont) == nullptr)
        throw BSE::CError(MSG::kUnknownFatalError);
    if (bEmbed)
        EmbedProgram(pFont, pProgram, 1u);
    return BSE::CObjectPtr<DOC::ICidKeyedFont>(new CCidKeyedFont(pFont, this, pEncoding));
}


BSE::CObjectPtr<DOC::IType3Font> CDocument::CreateType3Font(const unsigned short* szName,
                                                           const DOC::CFontDescriptorInfo& descriptor,
                                                           DOC::ISimpleEncoding* pEncoding,
                                                           DOC::IToUnicode* pToUnicode,
                                                           const DOC::CWidthTable& widths, const BSE::CRect& box,
                                                           const BSE::CTransformMatrix& matrix) {
    // The glyphs of a Type 3 font are content streams and not a font program, so the descriptor is
    // made without a font file and no embedding step follows.
    PDF::CObjectPtr pDescriptor = CreateFontDescriptor(szName, descriptor);
    PDF::CObjectPtr pDict = pDescriptor.IsNull() ? PDF::CObjectPtr() : NewIndirectObject();
    if (pDict.IsNull())
        return nullptr;
    pDict->AddEntry("Type", FontName("Font"));
    pDict->AddEntry("Subtype", FontName("Type3"));
    if (PDF::CObject* pEncodingObject = EncodingObjectOf(pEncoding))
        pDict->AddEntry("Encoding", PDF::CObjectPtr(pEncodingObject));
    if (PDF::CObject* pMap = ToUnicodeObjectOf(pToUnicode))
        pDict->AddEntry("ToUnicode", PDF::CObjectPtr(pMap));
    // An empty name would be written as the empty name object: none is written then.
    if (szName != nullptr && szName[0] != 0)
        pDict->AddEntry("Name", Utf16Name(szName));
    pDict->AddEntry("FontDescriptor", pDescriptor);
    // A Type 3 font follows the same width rules as the other simple fonts: one explicit run
    // within the codes 0 to 255.
    if (!SetSimpleFontWidths(widths, pDict.Get(), pDescriptor.Get()))
        return nullptr;
    pDict->AddEntry("FontBBox", PDF::CreateRectArray(box));
    pDict->AddEntry("FontMatrix", PDF::CreateMatrixArray(matrix));
    // The glyph streams find their fonts, images and other resources through this entry, which
    // refers to the resources shared by the document.
    pDict->AddEntry("Resources", GetSharedResources());
    PDF::CFont* pFont = PDF::CDocument::GetFont(pDict.Get());
    if (pFont == nullptr || !pFont->IsType3())
        throw BSE::CError(MSG::kUnknownFatalError);
    // A Type 3 font object is tied to a graphics state, which is why CResources::GetFont refuses
    // such fonts. A new one has no use yet and starts from a fresh state of this document.
    SGraphicsState defaults(this);
    return BSE::CObjectPtr<DOC::IType3Font>(new CType3Font(pFont, this, pEncoding, defaults, false));
}

} // namespace PDFDOC
