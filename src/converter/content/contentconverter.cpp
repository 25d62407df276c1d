// The content-stream converter: construction, the run, the graphics-state stack and the state
// operators, colour operators, paths and painting with the PDF/A-1 transparency removal.
#include "converter/content/contentconverter.h"
#include "pdf/document/visited.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "base/messagecodes.h"
#include "colour/devicen.h"
#include "colour/pdfcolorspace.h"
#include "colour/separation.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "validator/sharedchecks.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

bool IsDevice(int nFamily) {
    return nFamily >= DOC::eFamilyDeviceGray && nFamily <= DOC::eFamilyDeviceCMYK;
}

} // namespace

const char* const kDeviceSpaceNames[3] = {"DevGrayCS", "DevRGBCS", "DevCMYKCS"};

void CActualGraphicsState::Clear() {
    *this = CActualGraphicsState();
}

CConverterContentCopier::CConverterContentCopier(CDocument* pInput, IByteStream* pContent, const BSE::CRect& box,
                                                 int nRotation, CDocument* pOutput, CConverter* pConverter)
    : COCRContentProcessor(pInput, pContent, box, nRotation, pOutput, pConverter), m_pConverter(pConverter) {
    m_bReduceNesting = pConverter->m_reduceNesting;
    m_bPdfA1Limits = pConverter->m_compliance.GetPart() == 1;
    SetIgnoreOptionalContent(!m_bPdfA1Limits);
    // The operators clamp and split numbers themselves.
    SetNumberCheck(false);
    m_clipChanged.push_back(0);
}

CConverterContentCopier::~CConverterContentCopier() = default;

bool CConverterContentCopier::Run(CParserContext* pSource, CGeneratorContext* pTarget, IByteStream* pOutput,
                                  bool bCompatibility, bool bOcr) {
    m_clipChanged.assign(1, 0);
    m_mergedQ.clear();
    m_bPendingScaling = false;
    m_nMarkedDepth = 0;
    m_placed.clear();
    if (pSource != nullptr && m_bPdfA1Limits) {
        const CGraphicsState& s = pSource->m_state;
        if (s.m_nBlendMode != 0) {
            m_bStrokeTransparency = m_bFillTransparency = true;
        } else {
            m_bStrokeTransparency = s.m_dStrokeAlpha < 0.75;
            m_bFillTransparency = s.m_dFillAlpha < 0.75;
        }
    } else {
        m_bStrokeTransparency = m_bFillTransparency = false;
    }
    if (m_bInTransparencyGroup)
        m_bStrokeTransparency = m_bFillTransparency = true;
    return AnalyzeAndCopy(m_pStream.Get(), pSource, pTarget, pOutput, bCompatibility, bOcr);
}

void CConverterContentCopier::BeginCopy(CParserContext* pContext) {
    if (pContext != nullptr) {
        CColorSpace* pGray = m_pDocument != nullptr ? m_pDocument->GetCachedDeviceGray() : nullptr;
        for (CColorSpace* p : {pContext->m_state.m_pStrokeColorSpace, pContext->m_state.m_pFillColorSpace}) {
            if (p == nullptr || p == pGray || p->GetObject() == nullptr)
                continue;
            CObjectPtr pConverted = m_pConverter->CopyColorSpace(p->GetObject());
            m_pConverter->CopyColorSpaceResources(InputResources(), OutputResources(), pConverted.Get());
        }
    }
    COCRContentProcessor::BeginCopy(pContext);
    if (m_dInitialScale != 1 && m_pGenerator) {
        m_pGenerator->ConcatMatrix(m_dInitialScale, 0, 0, m_dInitialScale, 0, 0);
        m_pGenerator->FlushGraphicsState(false, false);
    }
}

// Resources --------------------------------------------------------------------------------------

CObjectPtr CConverterContentCopier::ConvertWithTag(CObject* pObject, const void* pTag) {
    if (pObject == nullptr)
        return CObjectPtr();
    ScopedObjectAssignment<const void*> scope(m_pConverter->m_keyTag, pTag);
    return m_pConverter->Traverse(pObject);
}

CObjectPtr CConverterContentCopier::CopyExtGState(CObject* p) { return ConvertWithTag(p, ExtGStateKeys); }
CObjectPtr CConverterContentCopier::CopyColorSpace(CObject* p) { return ConvertWithTag(p, ColorSpaceTag); }
CObjectPtr CConverterContentCopier::CopyDefaultColorSpace(const char* szName, CObject* p) {
    const std::string name(szName != nullptr ? szName : "");
    const int nFamily = name == "DefaultGray" ? 0 : name == "DefaultRGB" ? 1 : name == "DefaultCMYK" ? 2 : -1;
    // A default space viewers do not use is left out, reported.
    if (m_pConverter->IsUnusableDefaultSpace(p, nFamily)) {
        Report(MSG::kColorSpaceIsInvalid);
        return CObjectPtr();
    }
    if (m_pConverter->IsDefaultSpaceNotKept(p))
        return CObjectPtr();
    ScopedObjectAssignment<int> standsFor(m_pConverter->m_nDefaultSpaceFamily, nFamily);
    return CopyColorSpace(p);
}
CObjectPtr CConverterContentCopier::CopyPattern(CObject* p) {
    // A tiling pattern painted in its own cell (its resources name it again, or those of a form
    // it paints) paints nothing in viewers, which stop the recursion, and the analysis stops
    // there: the inner one becomes a pattern that paints nothing, reported as the analysis names
    // it (written as it was, the output nested without end).
    if (m_pConverter->IsTilingPatternBeingConverted(p)) {
        const BSE::CError text(MSG::kAnalysisHasBeenStopped);
        m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return m_pConverter->CreateEmptyTilingPattern();
    }
    return ConvertWithTag(p, PatternTag);
}
CObjectPtr CConverterContentCopier::CopyFont(CObject* p) {
    CObjectPtr pCopy = ConvertWithTag(p, FontKeys);
    // The output's font object of a copied font serves the text written with it only: the
    // page's release point may delete it once no page uses it any more.
    CDocument* pTarget = GetTargetDocument();
    if (!pCopy.IsNull() && pCopy->IsIndirect() && pTarget != nullptr)
        if (CFont* pFont = pTarget->GetFont(pCopy))
            pFont->m_bReleasable = 1;
    return pCopy;
}
CObjectPtr CConverterContentCopier::CopyShading(CObject* p) { return ConvertWithTag(p, ShadingKeys); }
CObjectPtr CConverterContentCopier::CopyProperties(CObject* p) { return ConvertWithTag(p, nullptr); }

CObject* CConverterContentCopier::OutputResources() {
    if (m_pTargetContext == nullptr)
        return nullptr;
    CResources& r = m_pTargetContext->m_resources;
    if (r.IsNull())
        r.SetObject(CObjectPtr(new CDictionaryObject()));
    return r.Get();
}

bool CConverterContentCopier::RequestsInitialColor(bool bStroke) const {
    const CColorSpace* pSpace = bStroke ? m_requested.m_pStrokeSpace : m_requested.m_pFillSpace;
    if (pSpace == nullptr)
        return true;
    // The space asked for by name (its conversion stands in the state): DeviceGray, black.
    const CName& name = bStroke ? m_requested.m_strokeSpaceName : m_requested.m_fillSpaceName;
    const DOC::CColorValue& color = bStroke ? m_requested.m_strokeColor : m_requested.m_fillColor;
    const CObjectPtr& pPattern = bStroke ? m_requested.m_pStrokePattern : m_requested.m_pFillPattern;
    const char* sz = name.IsEmpty() ? "" : name.GetString();
    return (std::strcmp(sz, "DeviceGray") == 0 || std::strcmp(sz, "G") == 0) && pPattern.IsNull() &&
           color.m_nCount == 1 && color.m_aComponents[0] == 0;
}

CObject* CConverterContentCopier::InputResources() const {
    return m_pContext != nullptr ? m_pContext->m_resources.Get() : nullptr;
}

std::string CConverterContentCopier::PlaceResource(const char* szCategory, char cKind, const std::string& preferred,
                                                   const CObjectPtr& pObject) {
    std::string key(szCategory);
    key.push_back('\0');
    key.push_back(cKind);
    key += preferred;
    auto it = m_placed.find(key);
    if (it != m_placed.end())
        return it->second;
    CObject* pResources = OutputResources();
    if (pResources == nullptr || pObject.IsNull())
        return preferred;
    CObjectPtr pCategory = (*pResources)[szCategory];
    if (pCategory.IsNull() || !pCategory->IsDictionary()) {
        pCategory = new CDictionaryObject();
        pResources->AddEntry(szCategory, pCategory);
    }
    // The name the converter would use may already stand for another object (the input's
    // own resource of that name): the next free name then.
    std::string name = preferred;
    for (int i = 1;; ++i) {
        CObjectPtr pExisting = pCategory[name.c_str()];
        if (pExisting.IsNull()) {
            pCategory->AddEntry(name.c_str(), pObject);
            break;
        }
        if (IsSameObject(pExisting.Get(), pObject.Get()))
            break;
        name = preferred + std::to_string(i);
    }
    m_placed[key] = name;
    return name;
}

// Graphics state ---------------------------------------------------------------------------------

void CConverterContentCopier::UpdateTransparency() {
    if (!m_bPdfA1Limits) {
        m_bStrokeTransparency = m_bFillTransparency = false;
    } else if (m_state.m_nBlendMode != 0 || m_bInTransparencyGroup) {
        m_bStrokeTransparency = m_bFillTransparency = true;
    } else {
        m_bStrokeTransparency = m_state.m_dStrokeAlpha < 0.75;
        m_bFillTransparency = m_state.m_dFillAlpha < 0.75;
    }
}

void CConverterContentCopier::SaveGraphicsState() {
    FlushHorizontalScaling(true);
    // A q that no Q closes saves what nothing restores: it is not written (nor kept, so that
    // the nesting stays within the limit). A q whose Q the Q of the save around it follows at
    // once saves a state nothing uses: neither Q is written for it (the one around restores).
    const size_t n = m_nSaves++;
    const ESave save = n < m_saves.size() ? m_saves[n] : ESave::kKept;
    if (save == ESave::kUnclosed)
        return;
    m_redundantOpen.push_back(save == ESave::kRedundant ? 1 : 0);
    if (save == ESave::kRedundant)
        return;
    if (m_bReduceNesting) {
        m_pGenerator->SetReplayBase(kMaxWrittenNesting);
        m_clipChanged.push_back(0);
        const size_t n = m_clipChanged.size();
        // (A merged save's restore goes back to the last save written: not past a replayed one.)
        if (GetStateDepth() > 0 && m_nUnstoredSaves == 0 && n > 1 && m_clipChanged[n - 2] == 0 &&
            m_state == m_pStates[m_nStates - 1] && !m_pGenerator->HasReplayedSaves()) {
            m_mergedQ.push_back(1);
            return;
        }
        // A save beyond the nesting the copy writes is replayed on its restore.
        if (m_pGenerator->GetStackDepth() >= kMaxWrittenNesting && m_pGenerator->CanReplaySave()) {
            m_mergedQ.push_back(2);
            m_savedRequested.push_back(m_requested);
            WritePendingColors();
            CContentParser::SaveGraphicsState();
            m_pGenerator->SaveGraphicsStateReplayed();
            return;
        }
        m_mergedQ.push_back(0);
    }
    m_savedRequested.push_back(m_requested);
    COCRContentProcessor::SaveGraphicsState();
}

void CConverterContentCopier::RestoreGraphicsState() {
    if (!m_redundantOpen.empty()) {
        const bool bRedundant = m_redundantOpen.back() != 0;
        m_redundantOpen.pop_back();
        if (bRedundant)
            return;
    }
    bool bMerged = false, bReplayed = false;
    if (m_bReduceNesting) {
        if (!m_clipChanged.empty())
            m_clipChanged.pop_back();
        if (!m_mergedQ.empty()) {
            bMerged = m_mergedQ.back() == 1;
            bReplayed = m_mergedQ.back() == 2;
            m_mergedQ.pop_back();
        }
    }
    if (bReplayed && GetStateDepth() > 0) {
        CContentParser::RestoreGraphicsState();
        m_pGenerator->RestoreGraphicsStateReplayed();
        m_bPendingStrokeColor = m_bPendingFillColor = false;
        // (The clip of text shown with a clipping mode in a save that stays open is not set
        // again: what the content paints after it there is not clipped by it, a visual
        // difference.)
        if (m_pGenerator->TakeUnreplayedTextClip()) {
            const BSE::CError text(MSG::kMaximumDepthOfGraphicsStateNesting);
            m_pConverter->AddConversionEvent(0x1, 1, ErrorMessage(&text));
        }
        PopSavedRequested();
    } else if (bMerged && GetStateDepth() > 0) {
        m_pGenerator->RestoreGraphicsState();
        m_pGenerator->SaveGraphicsState();
        const int nText = m_state.m_nTextObject;
        m_state = m_pStates[m_nStates - 1];
        m_state.m_nTextObject = nText;
        if (!m_savedRequested.empty())
            m_requested = m_savedRequested.back();
    } else {
        COCRContentProcessor::RestoreGraphicsState();
        PopSavedRequested();
    }
    UpdateTransparency();
    m_bPendingScaling = false;
}

void CConverterContentCopier::PopSavedRequested() {
    if (!m_savedRequested.empty()) {
        m_requested = std::move(m_savedRequested.back());
        m_savedRequested.pop_back();
    } else {
        m_requested.Clear();
    }
}

void CConverterContentCopier::MarkClipChanged() {
    if (m_bReduceNesting && !m_clipChanged.empty())
        m_clipChanged.back() = 1;
}

bool CConverterContentCopier::ClampOperand(double& d) {
    return ClampNumber(m_bPdfA1Limits, this, d);
}

void CConverterContentCopier::ConcatMatrix(double a, double b, double c, double d, double e, double f) {
    double m[6] = {a, b, c, d, e, f};
    for (double v : m)
        if (!std::isfinite(v))
            return;
    const double dLimit = m_bPdfA1Limits ? 32767.00000001 : 2147483647.0;
    const double dLow = m_bPdfA1Limits ? -32767.00000001 : -2147483648.0;
    const double dMaxSplit = m_bPdfA1Limits ? 16384.0 : 1073741824.0;
    auto fits = [&](const double* p, double h) {
        for (int i = 0; i < 6; ++i) {
            const double v = p[i] / h;
            if (v > dLimit || v < dLow)
                return false;
        }
        return true;
    };
    if (fits(m, 1)) {
        COCRContentProcessor::ConcatMatrix(a, b, c, d, e, f);
        return;
    }
    auto scale = [&](double h) {
        COCRContentProcessor::ConcatMatrix(h, 0, 0, h, 0, 0);
        m_pGenerator->FlushGraphicsState(false, false);
    };
    for (;;) {
        for (double h = 2; h <= dMaxSplit; h *= 2) {
            if (fits(m, h)) {
                scale(h);
                COCRContentProcessor::ConcatMatrix(m[0] / h, m[1] / h, m[2] / h, m[3] / h, m[4] / h, m[5] / h);
                return;
            }
        }
        scale(dMaxSplit);
        for (double& v : m)
            v /= dMaxSplit;
    }
}

void CConverterContentCopier::SetLineWidth(double d) {
    ClampOperand(d);
    COCRContentProcessor::SetLineWidth(d);
}

void CConverterContentCopier::SetCacheDevice(double, double, double, double, double, double) {
    m_state.m_bUncolouredGlyph = m_bUncolouredBeforeCacheDevice;
}

void CConverterContentCopier::SetMiterLimit(double d) {
    ClampOperand(d);
    COCRContentProcessor::SetMiterLimit(d);
}

// Dashes and their phase beyond what a number may be are as long as the largest: each is
// written as that, reported.
void CConverterContentCopier::SetDashPattern(const double* pValues, int nCount, double dPhase) {
    double dashes[16];
    const int n = pValues == nullptr ? 0 : std::clamp(nCount, 0, 16);
    for (int i = 0; i < n; ++i) {
        dashes[i] = pValues[i];
        ClampOperand(dashes[i]);
    }
    ClampOperand(dPhase);
    COCRContentProcessor::SetDashPattern(pValues == nullptr ? nullptr : dashes, n, dPhase);
}

void CConverterContentCopier::SetRenderingIntent(const char* szName) {
    if (IsStandardRenderingIntent(szName))
        COCRContentProcessor::SetRenderingIntent(szName);
}

void CConverterContentCopier::SetExtGState(const char* szName) {
    FlushHorizontalScaling(true);
    COCRContentProcessor::SetExtGState(szName);
    UpdateTransparency();
}

void CConverterContentCopier::PaintShading(const char* szName) {
    FlushHorizontalScaling(true);
    CObjectPtr pShading = m_pContext != nullptr && szName != nullptr
                              ? m_pContext->m_resources.GetShading(m_pDocument, szName)
                              : CObjectPtr();
    // A shading viewers cannot paint paints nothing: the operator is left out (reported).
    if (!pShading.IsNull() && !m_pConverter->IsPaintableShading(pShading.Get()))
        return;
    const double dScale = pShading.IsNull() ? 1 : m_pConverter->ShadingScale(pShading.Get());
    if (dScale <= 1 || !m_pGenerator) {
        COCRContentProcessor::PaintShading(szName);
        return;
    }
    // The copy of the shading lies in a shrunk space (the shading's coordinates beyond the limit).
    m_pGenerator->SaveGraphicsState();
    m_pGenerator->ConcatMatrix(dScale, 0, 0, dScale, 0, 0);
    COCRContentProcessor::PaintShading(szName);
    m_pGenerator->RestoreGraphicsState();
}

// Colour -----------------------------------------------------------------------------------------

void CConverterContentCopier::SetStrokeColorSpace(const char* szName) {
    SetColorSpace(true, szName);
}

void CConverterContentCopier::SetFillColorSpace(const char* szName) {
    SetColorSpace(false, szName);
}

void CConverterContentCopier::SetColorSpace(bool bStroke, const char* szName) {
    if (szName == nullptr || IsUncoloured())
        return;
    // The space set last on this side, set again within the same resources: it passed the
    // checks below then, and its copy and the output's space are the ones made then.
    SCopiedSpace& copied = m_copiedSpaces[bStroke ? 0 : 1];
    CObject* pOutputNow = m_pTargetContext != nullptr ? m_pTargetContext->m_resources.Get() : nullptr;
    const bool bCopied = !copied.m_pConverted.IsNull() && copied.m_pContext == m_pContext &&
                         copied.m_pInput.Get() == InputResources() && pOutputNow != nullptr &&
                         copied.m_pOutput.Get() == pOutputNow && copied.m_name == szName;
    // A space whose tint transform cannot be evaluated is one viewers do without: the current
    // space and colour stay as they are (reported), and the colour operands that follow are read
    // in that space (SetColor).
    bool& bLeftOut = bStroke ? m_bStrokeSpaceLeftOut : m_bFillSpaceLeftOut;
    bLeftOut = !bCopied && m_pContext != nullptr &&
               m_pConverter->HasRejectedTintTransform(m_pContext->m_resources.GetResource("ColorSpace", szName).Get());
    if (bLeftOut) {
        const BSE::CError text(MSG::kFunctionIsInvalid);
        m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return;
    }
    // A space of no components other than a pattern space (an ICC-based space whose profile,
    // N and Alternate are all lost), also as an Indexed or Pattern space's base, is one viewers
    // cannot set: as with a name that names no space, the current space and colour stay, and the
    // colour operands after it are read in that space; the operator goes, reported.
    CColorSpace* pNamed = bCopied ? copied.m_pNamed
                          : m_pContext != nullptr ? m_pContext->m_resources.GetColorSpace(m_pDocument, szName)
                                                  : nullptr;
    if (CConverter::HasNoComponents(pNamed)) {
        Report(MSG::kColorSpaceIsInvalid);
        return;
    }
    // So is a space viewers cannot read for how it is built (a space named as its own base, a
    // base that is a number, an alternate that leads back to the space): poppler and MuPDF
    // keep the current space and colour.
    if (!bCopied && pNamed != nullptr && m_pConverter->ColorSpaceFault(pNamed) != 0) {
        Report(MSG::kColorSpaceIsInvalid);
        return;
    }
    // A DeviceN space the copy cannot keep (more colorants than the level allows, a colorant
    // named All; a Separation space of All under an output intent of another family) is painted
    // in its alternate space: the copy sets the alternate, and each colour goes through the tint
    // transform (SetColor); the parser reads the operands in the space given.
    // So is one that is the base of an Indexed space (its lookup's entries go through the tint
    // transform) or of a Pattern space (the colours given with its patterns go through it).
    CDeviceNColorSpace* pThrough = m_pConverter->PaintedThroughAlternate(pNamed);
    CDeviceNColorSpace* pBaseThrough = pThrough == nullptr ? m_pConverter->BaseThroughAlternate(pNamed) : nullptr;
    const bool bPatternThrough = pBaseThrough != nullptr && pNamed->GetFamily() == DOC::eFamilyPattern;
    CContentParser::TakeColorSpace(bStroke, pNamed, szName);
    CColorSpace*& pCurrent = bStroke ? m_state.m_pStrokeColorSpace : m_state.m_pFillColorSpace;
    bool& bPending = bStroke ? m_bPendingStrokeColor : m_bPendingFillColor;
    bPending = false;
    if (pCurrent == nullptr)
        return;
    const int nFamily = pCurrent->GetFamily();
    (bStroke ? m_requested.m_strokeSpaceName : m_requested.m_fillSpaceName) = CName(szName);
    if (!bCopied) {
        CObjectPtr pDefinition =
            m_pContext != nullptr ? m_pContext->m_resources.GetResource("ColorSpace", szName) : CObjectPtr();
        // Where the parser took the family of the name, the resource of that name is not the
        // space (a pattern dictionary under /Pattern in a damaged ColorSpace dictionary, which
        // makes no space; a space under the name of a device family, which is never looked up):
        // the copy writes the family's name, and no resource of that name stands in the
        // output's ColorSpace dictionary beside it (a viewer that looks there first would keep
        // the current colour and paint where the input paints nothing, or in another space).
        if (pDefinition.IsNull() ||
            (m_pDocument != nullptr && pNamed == m_pDocument->GetColorSpaceByName(szName) &&
             CreateColorSpace(m_pDocument, pDefinition.Get()) != pNamed))
            pDefinition = new CNameObject(szName);
        if (pThrough != nullptr) {
            pDefinition = CObjectPtr(pThrough->GetAlternate()->GetObject());
            m_pConverter->ReportDeviceNNotKept(pThrough, m_pConverter->DeviceNKeptFault(pThrough), 1);
        }
        CObjectPtr pConverted;
        if (pBaseThrough != nullptr && !bPatternThrough)
            pConverted = m_pConverter->ConvertImageSpaceThroughAlternate(pDefinition.Get());
        if (bPatternThrough) {
            CObjectPtr pPattern(new CArrayObject());
            pPattern->Add(CObjectPtr(new CNameObject("Pattern")));
            pPattern->Add(CObjectPtr(pBaseThrough->GetAlternate()->GetObject()));
            pDefinition = pPattern;
            m_pConverter->ReportDeviceNNotKept(pBaseThrough, m_pConverter->DeviceNKeptFault(pBaseThrough), 1);
        }
        if (pConverted.IsNull())
            pConverted = m_pConverter->CopyColorSpace(pDefinition.Get());
        if (pConverted.IsNull())
            pConverted = pDefinition;
        m_pConverter->CopyColorSpaceResources(InputResources(), OutputResources(), pConverted.Get());
        std::string written;
        if (pConverted->IsName()) {
            written = pConverted->GetName();
        } else if (IsDevice(nFamily)) {
            written = PlaceResource("ColorSpace", 'm', kDeviceSpaceNames[nFamily], pConverted);
        } else {
            written = PlaceResource("ColorSpace", 'n', szName, pConverted);
        }
        copied.m_name = szName;
        copied.m_pContext = m_pContext;
        copied.m_pInput = InputResources();
        copied.m_pOutput = m_pTargetContext != nullptr ? m_pTargetContext->m_resources.Get() : nullptr;
        copied.m_pConverted = pConverted;
        copied.m_written = std::move(written);
        copied.m_pNamed = pNamed;
        copied.m_pOutputSpace = CreateColorSpace(m_pTarget, pConverted.Get());
    }
    CColorSpace* pOutput = copied.m_pOutputSpace;
    if (pOutput != nullptr && (pThrough != nullptr || bPatternThrough)) {
        // (The current space stays the one given, whose operands the content holds.)
        if (bStroke)
            m_pGenerator->WriteStrokeColorSpace(copied.m_written.c_str());
        else
            m_pGenerator->WriteFillColorSpace(copied.m_written.c_str());
    } else if (pOutput != nullptr) {
        pCurrent = pOutput;
        if (IsDevice(pOutput->GetFamily())) {
            bPending = true;
        } else if (bStroke) {
            m_pGenerator->WriteStrokeColorSpace(copied.m_written.c_str());
        } else {
            m_pGenerator->WriteFillColorSpace(copied.m_written.c_str());
        }
    }
    if (bStroke) {
        m_requested.m_pStrokeSpace = pCurrent;
        m_requested.m_strokeColor = m_state.m_strokeColor;
        m_requested.m_pStrokePattern = m_state.m_pStrokePattern;
    } else {
        m_requested.m_pFillSpace = pCurrent;
        m_requested.m_fillColor = m_state.m_fillColor;
        m_requested.m_pFillPattern = m_state.m_pFillPattern;
    }
    // The space's initial colour (a tint of 1 for each colorant) paints until a colour is set:
    // it goes through the tint transform too (the alternate set alone starts at its own, black).
    if (pOutput != nullptr && pThrough != nullptr) {
        const DOC::CColorValue initial = bStroke ? m_state.m_strokeColor : m_state.m_fillColor;
        SetColor(bStroke, initial, nullptr);
    }
}

CColorSpace* CConverterContentCopier::OperandColorSpace(bool bStroke) {
    CColorSpace* pRequested = bStroke ? m_requested.m_pStrokeSpace : m_requested.m_pFillSpace;
    return pRequested != nullptr ? pRequested : COCRContentProcessor::OperandColorSpace(bStroke);
}

void CConverterContentCopier::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    SetColor(true, color, szPattern);
}

void CConverterContentCopier::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    SetColor(false, color, szPattern);
}

bool CConverterContentCopier::PatternSetsNothing(bool bStroke, const char* szPattern) {
    if (szPattern == nullptr)
        return false;
    CColorSpace* pSpace = OperandColorSpace(bStroke);
    if (pSpace == nullptr)
        return false;
    if (pSpace->GetFamily() != DOC::eFamilyPattern)
        return true;
    if (pSpace->GetBase() != nullptr || GetOperandCount() <= 1)
        return false;
    CObjectPtr pPattern =
        m_pContext != nullptr ? m_pContext->m_resources.GetPattern(m_pDocument, szPattern) : CObjectPtr();
    return IsUncolouredTilingPattern(pPattern.Get());
}

void CConverterContentCopier::SetColor(bool bStroke, const DOC::CColorValue& color, const char* szPattern) {
    if (IsUncoloured())
        return;
    // A pattern given where the content's space takes none sets nothing, as viewers read it: the
    // operator goes (reported), and the space's colour stays (written as that space's colour:
    // a device space set by a name is written with the next colour or paint).
    if (PatternSetsNothing(bStroke, szPattern)) {
        Report(MSG::kOperatorHasAnInvalidNumberOf);
        return;
    }
    // After a space left out, operands meant for it that the current space cannot take (another
    // number of them) set no colour, as viewers read them.
    if ((bStroke ? m_bStrokeSpaceLeftOut : m_bFillSpaceLeftOut) && szPattern == nullptr &&
        GetOperandCount() != color.m_nCount)
        return;
    CColorSpace* pRequested = bStroke ? m_requested.m_pStrokeSpace : m_requested.m_pFillSpace;
    CColorSpace* pCurrent = bStroke ? m_state.m_pStrokeColorSpace : m_state.m_pFillColorSpace;
    if (pRequested != nullptr && pRequested != pCurrent) {
        // The output shows a colour of the converter: only the parser takes the colour.
        if (bStroke)
            CContentParser::SetStrokeColor(color, szPattern);
        else
            CContentParser::SetFillColor(color, szPattern);
    } else {
        if (m_pDocument != nullptr && pCurrent == m_pDocument->GetCachedDeviceGray()) {
            if (bStroke)
                SetStrokeColorSpace("DeviceGray");
            else
                SetFillColorSpace("DeviceGray");
        }
        // A colour of a DeviceN space painted in its alternate space goes through its tint
        // transform.
        DOC::CColorValue painted = color;
        if (CDeviceNColorSpace* pThrough = szPattern == nullptr ? m_pConverter->PaintedThroughAlternate(pCurrent) : nullptr)
            EvaluateTint(pThrough->GetFunction(), color.m_aComponents, color.m_nCount, painted,
                         pThrough->GetAlternate()->GetComponentCount());
        // (So does one given with a pattern of a Pattern space on such a space.)
        if (CDeviceNColorSpace* pBase = szPattern != nullptr && pCurrent != nullptr &&
                                                pCurrent->GetFamily() == DOC::eFamilyPattern
                                            ? m_pConverter->BaseThroughAlternate(pCurrent)
                                            : nullptr;
            pBase != nullptr && color.m_nCount > 0)
            EvaluateTint(pBase->GetFunction(), color.m_aComponents, color.m_nCount, painted,
                         pBase->GetAlternate()->GetComponentCount());
        ScopedObjectAssignment<const void*> scope(m_pConverter->m_keyTag, PatternTag);
        if (bStroke)
            COCRContentProcessor::SetStrokeColor(painted, szPattern);
        else
            COCRContentProcessor::SetFillColor(painted, szPattern);
    }
    if (bStroke) {
        m_requested.m_strokeColor = color;
        m_requested.m_strokePatternName = CName(szPattern != nullptr ? szPattern : "");
        m_requested.m_pStrokePattern = m_state.m_pStrokePattern;
    } else {
        m_requested.m_fillColor = color;
        m_requested.m_fillPatternName = CName(szPattern != nullptr ? szPattern : "");
        m_requested.m_pFillPattern = m_state.m_pFillPattern;
    }
}

void CConverterContentCopier::ApplyRequestedColors(bool bStroke, bool bFill) {
    CActualGraphicsState taken = std::move(m_requested);
    m_requested.Clear();
    auto apply = [&](bool bStrokeSide) {
        CColorSpace* pSpace = bStrokeSide ? taken.m_pStrokeSpace : taken.m_pFillSpace;
        const CName& spaceName = bStrokeSide ? taken.m_strokeSpaceName : taken.m_fillSpaceName;
        CColorSpace* pCurrent = bStrokeSide ? m_state.m_pStrokeColorSpace : m_state.m_pFillColorSpace;
        if (pSpace != nullptr && pSpace != pCurrent && !spaceName.IsEmpty())
            SetColorSpace(bStrokeSide, spaceName.GetString());
        const DOC::CColorValue& color = bStrokeSide ? taken.m_strokeColor : taken.m_fillColor;
        const CObjectPtr& pPattern = bStrokeSide ? taken.m_pStrokePattern : taken.m_pFillPattern;
        const CName& patternName = bStrokeSide ? taken.m_strokePatternName : taken.m_fillPatternName;
        const DOC::CColorValue& currentColor = bStrokeSide ? m_state.m_strokeColor : m_state.m_fillColor;
        CObject* pCurrentPattern = bStrokeSide ? m_state.m_pStrokePattern.Get() : m_state.m_pFillPattern.Get();
        if ((color.m_nCount > 0 || !pPattern.IsNull()) &&
            (color != currentColor || pPattern.Get() != pCurrentPattern))
            SetColor(bStrokeSide, color,
                     pPattern.IsNull() || patternName.IsEmpty() ? nullptr : patternName.GetString());
    };
    if (bStroke)
        apply(true);
    if (bFill)
        apply(false);
    m_requested = std::move(taken);
}

// Paths and painting -----------------------------------------------------------------------------

// Path coordinates beyond the number limit are kept: the path is written in a larger space
// (EmitPath). What is no finite number is clamped.
void CConverterContentCopier::ClampInfinite(double& d) {
    if (!std::isfinite(d))
        ClampOperand(d);
}

void CConverterContentCopier::MoveTo(double x, double y) {
    ClampInfinite(x);
    ClampInfinite(y);
    COCRContentProcessor::MoveTo(x, y);
}

void CConverterContentCopier::LineTo(double x, double y) {
    ClampInfinite(x);
    ClampInfinite(y);
    COCRContentProcessor::LineTo(x, y);
}

void CConverterContentCopier::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    for (double* p : {&x1, &y1, &x2, &y2, &x3, &y3})
        ClampInfinite(*p);
    COCRContentProcessor::CurveTo(x1, y1, x2, y2, x3, y3);
}

void CConverterContentCopier::Rectangle(double x, double y, double w, double h) {
    for (double* p : {&x, &y, &w, &h})
        ClampInfinite(*p);
    COCRContentProcessor::Rectangle(x, y, w, h);
}

void CConverterContentCopier::EmitPath() {
    const double dLimit = NumberLimit(m_bPdfA1Limits);
    double dScale = PowerOfTwoWithin(m_path.GetLargestNumber(), dLimit);
    // The scale itself is a number of the content: a path beyond what the largest scale within
    // the limit brings back (a damaged box of 10^19) is taken to the bounds that scale allows.
    const double dLargestScale = PowerOfTwoWithin(dLimit, 1) / 2;
    if (dScale > dLargestScale) {
        dScale = dLargestScale;
        m_path.Clamp(dLimit * dScale / 2);
    }
    if (dScale > 1 && m_pGenerator) {
        // The path in a space larger by the scale, the stroke's width and dashes with it; the
        // space shrinks back after the operator (AfterPath). A clip made meanwhile stays.
        m_path.Scale(1 / dScale);
        m_pGenerator->ConcatMatrix(dScale, 0, 0, dScale, 0, 0);
        // The width and dashes asked for; where the generator does not know them (inherited by
        // a form), the content's own.
        const CGraphicsState& r = m_pGenerator->GetRequestedState();
        const CGraphicsState& width = r.m_dLineWidth >= 0 ? r : m_state;
        const CGraphicsState& dashes = r.m_nDashCount >= 0 ? r : m_state;
        m_dPathScale = dScale;
        m_dPathLineWidth = width.m_dLineWidth;
        m_nPathDashCount = std::clamp(dashes.m_nDashCount, 0, 16);
        std::copy(dashes.m_aDashValues, dashes.m_aDashValues + m_nPathDashCount, m_aPathDash);
        m_dPathDashPhase = dashes.m_dDashPhase;
        double dash[16];
        for (int i = 0; i < m_nPathDashCount; ++i)
            dash[i] = m_aPathDash[i] / dScale;
        m_pGenerator->SetLineWidth(m_dPathLineWidth / dScale);
        if (m_nPathDashCount > 0)
            m_pGenerator->SetDashPattern(dash, m_nPathDashCount, m_dPathDashPhase / dScale);
    }
    COCRContentProcessor::EmitPath();
}

void CConverterContentCopier::AfterPath() {
    if (m_dPathScale <= 1 || !m_pGenerator)
        return;
    m_pGenerator->ConcatMatrix(1 / m_dPathScale, 0, 0, 1 / m_dPathScale, 0, 0);
    m_pGenerator->SetLineWidth(m_dPathLineWidth);
    if (m_nPathDashCount > 0)
        m_pGenerator->SetDashPattern(m_aPathDash, m_nPathDashCount, m_dPathDashPhase);
    m_dPathScale = 1;
}

void CConverterContentCopier::MakeGrayExplicit(bool bStroke, bool bFill) {
    if (IsUncoloured() || m_pDocument == nullptr)
        return;
    // A glyph procedure paints in the colour of the text until it sets its own: it states none.
    CColorSpace* pGray = m_pDocument->GetCachedDeviceGray();
    if (bStroke && m_state.m_pStrokeColorSpace == pGray && !m_state.m_bInheritedStrokeColor)
        SetStrokeColorSpace("DeviceGray");
    if (bFill && m_state.m_pFillColorSpace == pGray && !m_state.m_bInheritedFillColor)
        SetFillColorSpace("DeviceGray");
}

bool CConverterContentCopier::PaintsColorOfPainter(bool bStroke, bool bFill) const {
    // A side the form's content has asked for no colour of its own on paints in the painter's.
    return (bStroke && m_bStrokeFromPainter && m_requested.m_pStrokeSpace == nullptr) ||
           (bFill && m_bFillFromPainter && m_requested.m_pFillSpace == nullptr);
}

void CConverterContentCopier::PaintNormally(bool bStroke, bool bFill) {
    if (m_bClipPending)
        MarkClipChanged();
    ApplyRequestedColors(bStroke, bFill);
    if (IsUncoloured() || (bStroke && m_state.m_bInheritedStrokeColor) ||
        (bFill && m_state.m_bInheritedFillColor) || PaintsColorOfPainter(bStroke, bFill))
        m_pConverter->PaintsInheritedColor();
    MakeGrayExplicit(bStroke, bFill);
    // The copier's own painting (a member pointer would dispatch back here).
    if (bStroke && bFill)
        CContentCopier::FillAndStroke();
    else if (bStroke)
        CContentCopier::Stroke();
    else
        CContentCopier::Fill();
}

void CConverterContentCopier::Stroke() {
    if (m_bStrokeTransparency && !m_bClipPending) {
        if (m_state.m_dStrokeAlpha < kInvisiblePaintAlpha) {
            EndPath();
            return;
        }
        BSE::CRect box(0, 0, 0, 0);
        static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
        m_path.GetBBox(box, kIdentity, 0);
        const double w = m_state.m_dLineWidth;
        if (!m_path.IsEmpty() && std::fmin(box.x2 - box.x1, box.y2 - box.y1) == 0 && w > 0) {
            m_path.Clear();
            m_path.Rectangle(box.x1 - w / 2, box.y1 - w / 2, box.x2 - box.x1 + w, box.y2 - box.y1 + w);
            m_pGenerator->SetLineWidth(0);
            m_state.m_dLineWidth = 0;
            if (m_requested.m_pFillSpace != nullptr &&
                (m_requested.m_fillColor.m_nCount > 0 || !m_requested.m_pFillPattern.IsNull()))
                FillAndStroke();
            else
                Stroke();
            m_state.m_dLineWidth = w;
            m_pGenerator->SetLineWidth(w);
            return;
        }
    }
    PaintNormally(true, false);
}

void CConverterContentCopier::Fill() {
    if (m_bFillTransparency) {
        if (m_state.m_dFillAlpha < kInvisiblePaintAlpha) {
            EndPath();
            return;
        }
        if (PaintTransparentFill(false, true))
            return;
    }
    PaintNormally(false, true);
}

void CConverterContentCopier::FillAndStroke() {
    if (m_bStrokeTransparency || m_bFillTransparency) {
        const bool bNoStroke = m_state.m_dStrokeAlpha < kInvisiblePaintAlpha;
        const bool bNoFill = m_state.m_dFillAlpha < kInvisiblePaintAlpha;
        if (!m_bClipPending) {
            if (bNoStroke) {
                if (bNoFill)
                    EndPath();
                else
                    Fill();
                return;
            }
            if (bNoFill) {
                Stroke();
                return;
            }
        }
        if (PaintTransparentFill(true, true))
            return;
    }
    PaintNormally(true, true);
}

void CConverterContentCopier::EndPath() {
    if (m_bClipPending)
        MarkClipChanged();
    COCRContentProcessor::EndPath();
}

bool CConverterContentCopier::StrokeWithFillColor(SSavedStroke& saved) {
    if (m_requested.m_pFillSpace == nullptr ||
        (m_requested.m_fillColor.m_nCount == 0 && m_requested.m_pFillPattern.IsNull()))
        return false;
    const CGraphicsState& r = m_pGenerator->GetRequestedState();
    saved.m_nRenderingMode = r.m_nTextRenderingMode;
    saved.m_dLineWidth = r.m_dLineWidth;
    saved.m_nDashCount = r.m_nDashCount;
    std::memcpy(saved.m_aDash, r.m_aDashValues, sizeof saved.m_aDash);
    saved.m_dPhase = r.m_dDashPhase;
    // The initial DeviceGray of strokes the content has not left yet (not a painter's colour) is
    // asked for by name from here on: the strokes after the outline go back to it, and their
    // operands are read in it.
    if (m_requested.m_pStrokeSpace == nullptr && !m_bStrokeFromPainter && m_pDocument != nullptr &&
        m_state.m_pStrokeColorSpace == m_pDocument->GetCachedDeviceGray() && !m_state.m_bInheritedStrokeColor) {
        m_requested.m_pStrokeSpace = m_state.m_pStrokeColorSpace;
        m_requested.m_strokeSpaceName = CName("DeviceGray");
        m_requested.m_strokeColor = m_state.m_strokeColor;
        m_requested.m_pStrokePattern = nullptr;
    }
    const CActualGraphicsState keep = m_requested;
    if (m_state.m_pStrokeColorSpace != keep.m_pFillSpace && !keep.m_fillSpaceName.IsEmpty())
        SetStrokeColorSpace(keep.m_fillSpaceName.GetString());
    // (The outline's colour is the copy's own, written in the space the outline strokes in
    // whatever space the content asked for strokes.)
    m_requested.m_pStrokeSpace = m_state.m_pStrokeColorSpace;
    if (m_state.m_strokeColor != keep.m_fillColor || m_state.m_pStrokePattern.Get() != keep.m_pFillPattern.Get())
        SetStrokeColor(keep.m_fillColor, keep.m_pFillPattern.IsNull() || keep.m_fillPatternName.IsEmpty()
                                             ? nullptr
                                             : keep.m_fillPatternName.GetString());
    m_requested = keep;
    m_pGenerator->SetDashPattern(nullptr, 0, 0);
    return true;
}

void CConverterContentCopier::RestoreStroke(const SSavedStroke& saved) {
    if (saved.m_nRenderingMode >= 0)
        m_pGenerator->SetTextRenderingMode(saved.m_nRenderingMode);
    if (saved.m_dLineWidth >= 0)
        m_pGenerator->SetLineWidth(saved.m_dLineWidth);
    if (saved.m_nDashCount >= 0)
        m_pGenerator->SetDashPattern(saved.m_aDash, saved.m_nDashCount, saved.m_dPhase);
}

bool CConverterContentCopier::PaintTransparentFill(bool bStroke, bool bFill) {
    if (!m_bPdfA1Limits || !bFill)
        return false;
    if (m_state.m_dFillAlpha >= 0.75 && m_state.m_nBlendMode == 0 && !m_bInTransparencyGroup)
        return false;
    if (m_requested.m_pFillSpace == nullptr ||
        (m_requested.m_fillColor.m_nCount == 0 && m_requested.m_pFillPattern.IsNull()))
        return false;
    const int nFamily = m_requested.m_pFillSpace->GetFamily();
    const bool bPatternFamily = nFamily == DOC::eFamilyPattern;
    SSavedStroke saved;
    const bool bOutline = !bStroke;
    if (bOutline) {
        if (!StrokeWithFillColor(saved))
            return false;
        COCRContentProcessor::ClosePath();
        m_pGenerator->SetLineWidth(0);
    }
    if (!IsUncoloured()) {
        const CActualGraphicsState keep = m_requested;
        MakeGrayExplicit(true, !bPatternFamily);
        m_requested = keep;
    }
    if (!bPatternFamily) {
        CObject* pResources = OutputResources();
        CObjectPtr pHatch = m_pConverter->GetHatchPattern(
            m_pContext != nullptr ? m_pContext->m_state.m_aCTM : m_state.m_aCTM);
        const std::string hatchName = PlaceResource("Pattern", 'm', "TTP010", pHatch);
        CColorSpace* pCurrent = m_state.m_pFillColorSpace;
        const bool bHatchSpace = pCurrent != nullptr && pCurrent->GetFamily() == DOC::eFamilyPattern &&
                                 pCurrent->GetBase() == m_requested.m_pFillSpace;
        if (!bHatchSpace && pResources != nullptr) {
            CObjectPtr pSpace(new CArrayObject());
            pSpace->Add(CObjectPtr(new CNameObject("Pattern")));
            CColorSpace* pBase = m_requested.m_pFillSpace;
            CObjectPtr pBaseObject = pBase->GetObject();
            if (pBaseObject.IsNull())
                pBaseObject = new CNameObject(m_requested.m_fillSpaceName.GetString());
            pSpace->Add(pBaseObject);
            const std::string spaceName =
                PlaceResource("ColorSpace", 'm', std::string(m_requested.m_fillSpaceName.GetString()) + "TTP", pSpace);
            CObjectPtr pPlaced = (*pResources)["ColorSpace"];
            CObjectPtr pEntry = pPlaced.IsNull() ? pSpace : pPlaced[spaceName.c_str()];
            CColorSpace* pPatternSpace = CreateColorSpace(m_pTarget, pEntry.Get());
            if (pPatternSpace != nullptr)
                m_state.m_pFillColorSpace = pPatternSpace;
            m_pGenerator->WriteFillColorSpace(spaceName.c_str());
        }
        if (m_state.m_fillColor != m_requested.m_fillColor || m_state.m_pFillPattern.Get() != pHatch.Get()) {
            m_pGenerator->WriteFillColorN(m_requested.m_fillColor, hatchName.c_str());
            m_state.m_fillColor = m_requested.m_fillColor;
            m_state.m_pFillPattern = pHatch;
        }
    }
    if (m_bClipPending)
        MarkClipChanged();
    m_bPendingStrokeColor = m_bPendingFillColor = false;
    if (!bPatternFamily)
        CContentCopier::FillAndStroke();
    else
        CContentCopier::Stroke();
    if (bOutline)
        RestoreStroke(saved);
    return true;
}

} // namespace PDF
