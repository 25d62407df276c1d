// Type 3 fonts rebuilt after the copy: widths read from the glyph procedures, every glyph
// procedure converted like page content, and a .notdef procedure for used codes without one.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/fonts/fontwriter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "base/format.h"
#include "pdf/content/charprocparser.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "validator/contextdesc.h"

namespace PDF {

namespace {

constexpr const char kEmptyNotdef[] = "0 0 d0\n";

// A glyph procedure is an indirect stream.
bool IsGlyphProcedure(CObject* pEntry) {
    return pEntry != nullptr && pEntry->GetType() == eIndirect && pEntry->IsStream();
}

int IntegerEntry(CObject* pDictionary, const char* szKey, int nDefault) {
    CObjectPtr p = DirectValue(GetEntry(pDictionary, szKey).Get());
    if (p.IsNull() || (p->GetType() != eInteger && p->GetType() != eReal))
        return nDefault;
    const double d = p->GetRealValue();
    return d >= 0 && d <= 255 ? static_cast<int>(d) : nDefault;
}

constexpr const char* kResourceCategories[] = {"Font",    "XObject", "ExtGState", "ColorSpace",
                                               "Pattern", "Shading", "Properties"};

// Adds to the merged resources the names of the resources that it does not have yet; true when
// one was added.
bool MergeNewNames(CObject* pMerged, CObject* pResources) {
    bool bAdded = false;
    for (const char* szCategory : kResourceCategories) {
        CObjectPtr pEntries = DirectValue(GetEntry(pResources, szCategory).Get());
        if (pEntries.IsNull() || !pEntries->IsDictionary())
            continue;
        CObjectPtr pTarget = (*pMerged)[szCategory];
        if (pTarget.IsNull()) {
            pTarget = new CDictionaryObject();
            pMerged->AddEntry(szCategory, pTarget);
        }
        for (int nPos = pEntries->GetBegin(); nPos != pEntries->GetEnd(); nPos = pEntries->GetNext(nPos)) {
            const char* szName = pEntries->GetKey(nPos);
            if (szName == nullptr || !(*pTarget)[szName].IsNull())
                continue;
            pTarget->AddEntry(szName, pEntries->GetValue(nPos));
            bAdded = true;
        }
    }
    return bAdded;
}

// The names of the resources of the document's first 1000 pages, the first page's that has a
// name winning.
CObjectPtr PagesResources(CDocument* pDocument) {
    constexpr int kMaxPages = 1000;
    CObjectPtr pMerged(new CDictionaryObject());
    const int nPages = pDocument != nullptr ? std::min(pDocument->GetPageCount(), kMaxPages) : 0;
    for (int i = 1; i <= nPages; ++i) {
        CObjectPtr pPageResources = DirectValue(pDocument->GetPage(i).GetResourcesDict().Get());
        if (!pPageResources.IsNull() && pPageResources->IsDictionary())
            MergeNewNames(pMerged.Get(), pPageResources.Get());
    }
    return pMerged;
}

} // namespace

CObjectPtr CConverter::ConvertGlyphProcedure(CObject* pProcedure, CObject* pInputResources,
                                             CObject* pOutputResources, double dUndeclaredWidth, double* pWidth) {
    CObjectPtr pCopy = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pCopy.IsNull())
        return pCopy;
    MakeEmptyStream(pCopy.Get());
    CCharProcContextDescription description(&m_contextDescription);
    BSE::CObjectPtr<IByteStream> pData(PDF::GetDecodedStream(pProcedure));
    if (!pData)
        pData = new BSE::CMemoryStream();
    // Readers take a glyph's metrics from its first operator: a procedure that declares none
    // (a damaged d0) declares the width given in its copy, and one that declares them after
    // other operators declares them first.
    bool bDeclares = true, bFirst = true, bColored = true;
    double aMetrics[6] = {dUndeclaredWidth, 0, 0, 0, 0, 0};
    {
        CCharProcParser parser(GetInput(), pData.Get());
        bDeclares = parser.ParseGlyphMetrics();
        if (bDeclares) {
            bFirst = parser.m_bMetricsFirst;
            bColored = parser.m_bColored;
            const double values[6] = {parser.m_dWidthX, parser.m_dWidthY, parser.m_dLLX,
                                      parser.m_dLLY,    parser.m_dURX,    parser.m_dURY};
            std::copy(values, values + 6, aMetrics);
        }
        pData->Reset();
    }
    const double dWidth = aMetrics[0];
    if (pWidth != nullptr)
        *pWidth = dWidth;
    {
        BSE::CObjectPtr<IByteStream> pEncoder(PDF::GetEncodeFilter(pCopy.Get(), "FlateDecode", nullptr));
        if (!pEncoder)
            return CObjectPtr();

        CParserContext source(GetInput(), pInputResources);
        const CObjectPtr pTargetResources(pOutputResources);
        CGeneratorContext target(pTargetResources);
        ScopedObjectAssignment<CObject*> inRes(m_currentInputResources, pInputResources);
        ScopedObjectAssignment<CObject*> outRes(m_currentOutputResources, pOutputResources);
        ScopedObjectAssignment<CParserContext*> parser(m_currentParserContext, &source);
        ScopedObjectAssignment<CGeneratorContext*> generator(m_currentGeneratorContext, &target);
        CConverterCharProcCopier copier(GetInput(), pData.Get(), GetOutput(), this);
        const std::string metrics = copier.LeadingMetrics(bDeclares, bFirst, bColored, aMetrics);
        if (!metrics.empty())
            pEncoder->Write(reinterpret_cast<const unsigned char*>(metrics.data()), metrics.size());
        ScopedObjectAssignment<CConverterContentCopier*> content(m_currentContent, &copier);
        ScopedObjectAssignment<COCRContentProcessor*> processor(m_pContentProcessor, &copier);
        RunContent(copier, &source, &target, pEncoder.Get());
    }
    if (GetFlush())
        pCopy->Flush();
    return pCopy;
}

void CConverter::RebuildType3Font(CObject* pSource, CObject* pCopy, CFont* pFont, CFontRef* pRef) {
    // The code range, widened to every used code.
    int nFirst = IntegerEntry(pSource, "FirstChar", 0), nLast = IntegerEntry(pSource, "LastChar", 255);
    const CCodeSet* pUsed = pRef != nullptr && pRef->m_pUsedCodes != nullptr ? pRef->m_pUsedCodes : &pFont->GetUsedCodes();
    const int nUsedCount = pRef != nullptr && pRef->m_pUsedCodes != nullptr ? pRef->m_nCodeCount : pFont->GetCodeCount();
    auto isUsed = [&](int c) { return pUsed != nullptr && c < nUsedCount && pUsed->Test(c); };
    for (int c = 0; c < nFirst; ++c)
        if (isUsed(c)) {
            nFirst = c;
            break;
        }
    for (int c = 255; c > nLast; --c)
        if (isUsed(c)) {
            nLast = c;
            break;
        }
    if (nFirst > nLast)
        nFirst = nLast;
    pCopy->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(nFirst)));
    pCopy->AddEntry("LastChar", CObjectPtr(new CIntegerObject(nLast)));
    // A matrix or box that is no array of 6 (4) numbers (a damaged element, a lost array) is
    // read as viewers read it: the numbers it has in their places, the identity matrix's (the
    // empty box's) values for the others; the copy states what was read.
    auto readNumbers = [](CObject* pEntry, double* pValues, int n) {
        CObjectPtr pArray = DirectValue(pEntry);
        bool bWhole = !pArray.IsNull() && pArray->IsArray() && pArray->GetSize() == n;
        const int nSize = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : 0;
        for (int i = 0; i < n && i < nSize; ++i) {
            CObjectPtr e = DirectValue(CObjectPtr((*pArray)[i]).Get());
            if (!e.IsNull() && (e->IsInteger() || e->IsReal()) && std::isfinite(e->GetRealValue()))
                pValues[i] = e->GetRealValue();
            else
                bWhole = false;
        }
        return bWhole;
    };
    // (A number beyond those the level takes, a damaged one, is written at the limit, as a
    // width is below.)
    const double dLimit = NumberLimit(m_compliance.GetPart() == 1);
    auto reportBeyondLimit = [&]() {
        const BSE::CError text(m_compliance.GetPart() == 1 ? MSG::kNumberValueIsLargerThan2151_0041831F
                                                            : MSG::kNumberValuesAbsoluteValueIsLargerThan2311_00418320);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    };
    auto numbers = [&](const double* pValues, int n) {
        CObjectPtr pArray(new CArrayObject());
        bool bClipped = false;
        for (int i = 0; i < n; ++i) {
            const double d = std::clamp(pValues[i], -dLimit, dLimit);
            bClipped = bClipped || d != pValues[i];
            pArray->Add(CObjectPtr(new CRealObject(d)));
        }
        if (bClipped)
            reportBeyondLimit();
        return pArray;
    };
    double aMatrix[6] = {1, 0, 0, 1, 0, 0};
    if (!readNumbers(GetEntry(pSource, "FontMatrix").Get(), aMatrix, 6))
        pCopy->AddEntry("FontMatrix", numbers(aMatrix, 6));
    double aBox[4] = {0, 0, 0, 0};
    if (!readNumbers(GetEntry(pSource, "FontBBox").Get(), aBox, 4))
        pCopy->AddEntry("FontBBox", numbers(aBox, 4));
    CObjectPtr pWidths(new CArrayObject());
    CObjectPtr pProcs(new CDictionaryObject());
    CObjectPtr pResources(new CDictionaryObject());
    CObjectPtr pInputProcs = DirectValue(GetEntry(pSource, "CharProcs").Get());
    CObjectPtr pFontResources = DirectValue(GetEntry(pSource, "Resources").Get());
    CObject* pGlyphResources = pFontResources.Get();
    if (pGlyphResources == nullptr && m_currentParserContext != nullptr)
        pGlyphResources = m_currentParserContext->m_resources.Get();
    // A Type 3 font without resources of its own: its glyph procedures also find the names that
    // only other pages have (a viewer looks them up in the page the glyph is drawn on; the rebuilt
    // font serves every page), those of the content that uses it first. The pages' names are
    // gathered once per run.
    CObjectPtr pMergedResources;
    if (pFontResources.IsNull()) {
        if (m_type3PageResources.IsNull())
            m_type3PageResources = PagesResources(GetInput());
        pMergedResources = new CDictionaryObject();
        if (pGlyphResources != nullptr)
            MergeNewNames(pMergedResources.Get(), pGlyphResources);
        if (MergeNewNames(pMergedResources.Get(), m_type3PageResources.Get()))
            pGlyphResources = pMergedResources.Get();
    }
    // .notdef: the input's procedure converted, else an empty glyph.
    CObjectPtr pNotdef;
    double dNotdefWidth = 0;
    CObjectPtr pInputNotdef = GetEntry(pInputProcs.Get(), ".notdef");
    if (IsGlyphProcedure(pInputNotdef.Get())) {
        CObjectPtr pOwn = DirectValue(GetEntry(pInputNotdef.Get(), "Resources").Get());
        pNotdef = ConvertGlyphProcedure(pInputNotdef.Get(), pFontResources.IsNull() ? pOwn.Get() : pFontResources.Get(),
                                        pResources.Get(), 0, &dNotdefWidth);
    }
    if (pNotdef.IsNull()) {
        pNotdef = CreateFlateStream(GetOutputFile(), CObjectPtr(new CDictionaryObject()), kEmptyNotdef);
        dNotdefWidth = 0;
    }
    if (!pNotdef.IsNull())
        pProcs->AddEntry(".notdef", pNotdef);
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    // Each glyph name's procedure is converted once.
    std::map<std::string, std::pair<CObjectPtr, double>> converted;
    const double* pInputWidths = pFont->GetWidths();
    // The names the codes were read with, for a copy that lost the font's encoding.
    CObjectPtr pDifferences(new CArrayObject());
    int nNextCode = -1;
    for (int c = nFirst; c <= nLast; ++c) {
        const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
        double dWidth = 0;
        if (szName != nullptr && *szName != 0) {
            std::string name = szName;
            if (m_compliance.GetPart() > 1) {
                std::string repaired;
                if (RepairNameText(name, repaired))
                    name = repaired;
            }
            if (name != ".notdef") {
                if (c != nNextCode)
                    pDifferences->Add(CObjectPtr(new CIntegerObject(c)));
                pDifferences->Add(CObjectPtr(new CNameObject(name.c_str())));
                nNextCode = c + 1;
            }
            CObjectPtr pProcedure = GetEntry(pInputProcs.Get(), szName);
            if (name == ".notdef") {
                dWidth = dNotdefWidth;
            } else if (!IsGlyphProcedure(pProcedure.Get())) {
                if (isUsed(c)) {
                    if (!pNotdef.IsNull())
                        pProcs->AddEntry(name.c_str(), pNotdef);
                    dWidth = dNotdefWidth;
                }
            } else {
                auto it = converted.find(name);
                if (it == converted.end()) {
                    double dDeclared = 0;
                    CObjectPtr pNew =
                        ConvertGlyphProcedure(pProcedure.Get(), pGlyphResources, pResources.Get(),
                                              UndeclaredType3Width(pEncoding, pInputWidths, szName), &dDeclared);
                    it = converted.emplace(name, std::make_pair(pNew, dDeclared)).first;
                }
                if (!it->second.first.IsNull())
                    pProcs->AddEntry(name.c_str(), it->second.first);
                dWidth = it->second.second;
            }
        }
        // An unused code keeps the input's width: nothing shows it, and text extraction guesses
        // a Type 3 font's glyph scale from the width of one of its codes, used or not.
        if (!isUsed(c) && pInputWidths != nullptr)
            dWidth = pInputWidths[c];
        // (A width beyond the numbers the level takes, a damaged glyph procedure's, is written
        // at the limit: the glyphs after it stay far off the page.)
        if (!(std::fabs(dWidth) <= dLimit)) {
            dWidth = dWidth < 0 ? -dLimit : dLimit;
            reportBeyondLimit();
        }
        pWidths->Add(CObjectPtr(new CRealObject(dWidth)));
    }
    pCopy->AddEntry("Resources", pResources);
    pCopy->AddEntry("CharProcs", pProcs);
    pCopy->AddEntry("Widths", pWidths);
    // A Type 3 font whose encoding is missing or was left out (of no kind a font may have, or a
    // reference to an object the file lost) was read with the standard encoding: the copy writes
    // the names so read, which its glyph procedures carry, reported.
    if (GetEntry(pCopy, "Encoding").IsNull()) {
        if (GetEntry(pSource, "Encoding").IsNull()) {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Encoding");
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        CObjectPtr pNew(new CDictionaryObject());
        pNew->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
        pNew->AddEntry("Differences", pDifferences);
        pCopy->AddEntry("Encoding", pNew);
    }
}

} // namespace PDF
