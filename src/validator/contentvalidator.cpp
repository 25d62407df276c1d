/*
 * Runs a content stream for the validator and turns what its operators use into checks of colour
 * spaces, patterns, fonts, images and forms. The operator methods look a resource up, have the
 * validator check it and pass the operator on to the base parser; colour and font operators go to
 * the parser first where the check needs the new graphics state. Parse lends the page context and
 * the graphics state to the validator while it runs and afterwards merges its flags into it. From
 * part 2 on, resources that the stream does not hold itself are reported as they are used.
 */
#include "validator/contentvalidator.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/messagecodes.h"
#include "colour/pdfcolorspace.h"
#include "images/object/image.h"
#include "pdf/document/document.h"
#include "pdf/objects/values.h"
#include "text/fonts/font.h"
#include "validator/contentchecks.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// Accepts the full names alone, as the colour space operators do not take the short ones. It
// decides whether such an operator counts as a use of resources.
bool IsDeviceName(const char* sz) {
    return sz != nullptr &&
           (std::strcmp(sz, "DeviceGray") == 0 || std::strcmp(sz, "DeviceRGB") == 0 || std::strcmp(sz, "DeviceCMYK") == 0);
}

// Adds the short names that inline images may use. Another name in an inline image is looked up in
// the resources.
bool IsInlineDeviceName(const char* sz) {
    static const char* const kNames[] = {"DeviceGray", "G", "DeviceRGB", "RGB", "DeviceCMYK", "CMYK"};
    if (sz == nullptr)
        return false;
    for (const char* n : kNames)
        if (std::strcmp(sz, n) == 0)
            return true;
    return false;
}

// Number of saves that may be open at once; the save that would go beyond it is reported.
constexpr int kMaxQNesting = 28;

} // namespace

// The three flags start from the validator's values, so what earlier content established is kept,
// and Parse merges them back.
CContentValidator::CContentValidator(CValidator* pValidator, IByteStream* pStream, const BSE::CRect& box,
                                     int nRotation)
    : CContentTraverser(pValidator, pStream, box, nRotation), m_pValidator(pValidator),
      m_bUnicodeText(pValidator->m_bUnicodeText), m_bScannedImage(pValidator->m_bScannedImage),
      m_bColored(pValidator->m_bColored) {
    SetNumberCheck(true);
    SetIgnoreOptionalContent(true);
    // A PDF/A file holds no operator the format does not define, not even in a "BX" section.
    m_bSkipUnknownInCompatibility = !pValidator->GetComplianceOfRun().IsPDFA();
    // Findings of the parser go through the validator, which places them.
    SetParent(pValidator);
}

CContentValidator::~CContentValidator() = default;

// Records whether the content came with resources of its own. OwnResources and the colour-space
// check read this mark to find resources that were taken from elsewhere. The context passed as
// third argument is not used.
CParserContext* CContentValidator::CreateContext(CDocument* pDocument, CObject* pResources, CParserContext*) {
    auto* p = new CContentValidatorContext(pDocument, pResources);
    p->m_bOwnResources = pResources != nullptr;
    return p;
}

bool CContentValidator::Parse(CParserContext* pContext, bool bCompatibility) {
    CValidator* v = m_pValidator;
    m_bResourcesUsed = false;
    // Content can be parsed while other content is being checked, so the previous context and
    // state are put back on leaving, also by an exception. Otherwise the validator would keep a
    // pointer to the state of a finished parser.
    struct SRestore {
        CValidator* m_v;
        CParserContext* m_pContext;
        CGraphicsState* m_pState;
        ~SRestore() {
            m_v->m_pPageContext = m_pContext;
            m_v->m_pGraphicsState = m_pState;
        }
    } restore{v, v->m_pPageContext, v->m_pGraphicsState};
    v->m_pPageContext = pContext;
    v->m_pGraphicsState = &GetGraphicsState();
    // Starts as true just when the parent tree entry is an array with elements; without such an
    // entry there is nothing to refer to.
    m_bStructParentsUnreferenced =
        !m_pParentTreeEntry.IsNull() && m_pParentTreeEntry->IsArray() && m_pParentTreeEntry->GetSize() > 0;
    m_noUnicodeNeeded[0] = m_bStructParentActualText ? 1 : 0;
    const bool bResult = CContentTraverser::Parse(pContext, bCompatibility);
    if (IsTruncated())
        v->m_bContentReadShort = true;
    MarkedContentEnd();
    // Saves or marked content sections still open at the end of the stream are reported as a
    // conversion hint. Both sums add the ones that were counted but not stored, so deep nesting
    // does not hide an imbalance.
    if (v->m_bConversionHints && (m_nStates + m_nUnstoredSaves != 0 || m_nVisibilityDepth + m_nUncountedMarked != 0))
        BSE::ReportError(v, v->NewIssue(MSG::kContentStreamContainsAnInvalidOperator_83420502, 0x2));
    // The first three flags turn true with the first content that sets them. m_bBlankPage works
    // the other way: it stays true as long as nothing was painted, and one painting stream makes
    // it false for good.
    v->m_bUnicodeText = v->m_bUnicodeText || m_bUnicodeText;
    v->m_bScannedImage = v->m_bScannedImage || m_bScannedImage;
    v->m_bColored = v->m_bColored || m_bColored;
    v->m_bBlankPage = v->m_bBlankPage && !HasPainted();
    return bResult;
}

bool CContentValidator::OwnResources() const {
    auto* p = dynamic_cast<CContentValidatorContext*>(GetContext());
    // Without a context of the validator's own class the answer is true, so that no issue is
    // raised on a guess.
    return p == nullptr || p->m_bOwnResources;
}

void CContentValidator::ExplicitResources(const CObjectPtr& pResource) {
    // A resource that was not found is no finding here, so callers can pass the result of a lookup
    // untested.
    if (pResource.IsNull() || m_pValidator->GetComplianceOfRun().GetPart() < 2 || OwnResources())
        return;
    m_pValidator->Issue(MSG::kContentStreamMustHaveAnExplicitly, 0x2);
}

void CContentValidator::CheckInUse(CColorSpace* pSpace) {
    // Uncoloured content takes its colour from outside, so its colour spaces are not checked. The
    // test of the checked flag saves a call for each painting operator.
    if (pSpace != nullptr && !Uncoloured() && !pSpace->IsChecked())
        m_pValidator->CheckColorSpace(pSpace, true, false);
}

// Applies when overprint mode is 1 and overprint is on for the kind of painting in question;
// stroke and fill have separate flags. The resources are passed on so that a DefaultCMYK is looked
// through.
void CContentValidator::Overprint(CColorSpace* pSpace, bool bStroke) {
    const CGraphicsState& s = GetGraphicsState();
    if (pSpace == nullptr || m_pValidator->GetComplianceOfRun().GetPart() < 2 || s.m_nOverprintMode != 1 ||
        !(bStroke ? s.m_bStrokeOverprint : s.m_bFillOverprint))
        return;
    CParserContext* pContext = GetContext();
    if (IsICCBasedCMYK(pSpace, GetDocument(), pContext != nullptr ? &pContext->m_resources : nullptr))
        m_pValidator->Issue(MSG::kICCBasedCMYKColorSpaceMustNot, 0x2);
}

void CContentValidator::ColoredUpdate(CColorSpace* pSpace) {
    if (!m_bColored && pSpace != nullptr && pSpace->IsColored())
        m_bColored = true;
}

// Runs at the moment of painting because the overprint settings may change after the colour space
// was set. It also reaches a colour space that no operator has named, such as the initial one.
void CContentValidator::Painted(bool bStroke) {
    CColorSpace* pSpace = bStroke ? GetGraphicsState().m_pStrokeColorSpace : GetGraphicsState().m_pFillColorSpace;
    CheckInUse(pSpace);
    Overprint(pSpace, bStroke);
    ColoredUpdate(pSpace);
}

void CContentValidator::SaveGraphicsState() {
    m_pValidator->OnCheckpoint();
    // Tested for equality before the save is done: with 28 saves open the next one raises the
    // issue, while deeper ones do not repeat it.
    if (m_nStates + m_nUnstoredSaves == kMaxQNesting)
        m_pValidator->Issue(MSG::kMaximumDepthOfGraphicsStateNesting, 0x2);
    CContentParser::SaveGraphicsState();
}

void CContentValidator::SetRenderingIntent(const char* szName) {
    m_pValidator->OnRenderingIntent(szName);
    CContentParser::SetRenderingIntent(szName);
}

void CContentValidator::SetExtGState(const char* szName) {
    m_pValidator->OnCheckpoint();
    CObjectPtr p = Lookup("ExtGState", szName);
    // A missing entry is not checked here, but the operator still goes to the parser and still
    // counts as a use of resources.
    if (!p.IsNull()) {
        ExplicitResources(p);
        m_pValidator->OnExtGState(p);
    }
    m_bResourcesUsed = true;
    CContentParser::SetExtGState(szName);
}

void CContentValidator::ColorSpaceOperator(bool bStroke, const char* szName) {
    m_pValidator->OnCheckpoint();
    ExplicitResources(Lookup("ColorSpace", szName));
    // The parser sets the space first, because CheckInUse below reads the space now current from
    // the graphics state.
    if (bStroke)
        CContentParser::SetStrokeColorSpace(szName);
    else
        CContentParser::SetFillColorSpace(szName);
    if (!IsDeviceName(szName))
        m_bResourcesUsed = true;
    CheckInUse(bStroke ? GetGraphicsState().m_pStrokeColorSpace : GetGraphicsState().m_pFillColorSpace);
}

void CContentValidator::ColorOperator(bool bStroke, const DOC::CColorValue& color, const char* szPattern) {
    m_pValidator->OnCheckpoint();
    if (szPattern != nullptr) {
        m_bResourcesUsed = true;
        ExplicitResources(Lookup("Pattern", szPattern));
    }
    if (bStroke)
        CContentParser::SetStrokeColor(color, szPattern);
    else
        CContentParser::SetFillColor(color, szPattern);
    // Read after the parser has taken the operator: the pattern comes from the graphics state, not
    // from the lookup above, which serves just the test for explicit resources.
    CObjectPtr pPattern = bStroke ? GetGraphicsState().m_pStrokePattern : GetGraphicsState().m_pFillPattern;
    if (!pPattern.IsNull())
        m_pValidator->OnPattern(pPattern);
}

void CContentValidator::SetStrokeColorSpace(const char* szName) { ColorSpaceOperator(true, szName); }
void CContentValidator::SetFillColorSpace(const char* szName) { ColorSpaceOperator(false, szName); }

void CContentValidator::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    ColorOperator(true, color, szPattern);
}

void CContentValidator::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    ColorOperator(false, color, szPattern);
}

void CContentValidator::PaintShading(const char* szName) {
    m_pValidator->OnCheckpoint();
    CObjectPtr p = Lookup("Shading", szName);
    if (!p.IsNull()) {
        m_pValidator->OnShading(p);
        ExplicitResources(p);
    }
    ColoredUpdate(GetGraphicsState().m_pFillColorSpace);
    m_bResourcesUsed = true;
    CContentParser::PaintShading(szName);
}

void CContentValidator::Stroke() {
    Painted(true);
    CContentParser::Stroke();
}

void CContentValidator::Fill() {
    Painted(false);
    CContentParser::Fill();
}

void CContentValidator::FillAndStroke() {
    // Both colours are used, so each is checked with its own colour space and its own overprint
    // flag, the fill first.
    Painted(false);
    Painted(true);
    CContentParser::FillAndStroke();
}

void CContentValidator::InlineImage(CObject* pImage) {
    m_pValidator->OnCheckpoint();
    CValidator* v = m_pValidator;
    CObjectPtr pI(pImage);
    CImageContextDescription desc(&v->m_pContextDesc, pImage, 0);
    if (pImage == nullptr) {
        CContentParser::InlineImage(pImage);
        return;
    }
    const CCompliance& c = v->GetComplianceOfRun();
    if (c.IsPDFA()) {
        // Inline images may write a key in short or in full form, so both are read. An Interpolate
        // of false is allowed and raises nothing.
        if (IsTrue(pI["I"]) || IsTrue(pI["Interpolate"])) {
            BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x10, "key", "Interpolate");
            p->Add("v1", "true");
            p->Add("v2", "false");
            BSE::ReportError(v, p);
        }
        if (!pI["Alternates"].IsNull())
            v->Issue(MSG::kDictionaryMustNotContainTheKey, 0x20, "key", "Alternates");
        if (!pI["OPI"].IsNull())
            v->Issue(MSG::kDictionaryMustNotContainTheKey, 0x80, "key", "OPI");
    }
    if (const char* szIntent = NameOf(pI["Intent"]))
        SetRenderingIntent(szIntent);
    CColorSpace* pSpace = nullptr;
    CObjectPtr pObject;
    bool bAbbreviations = true;
    bool bFound = false;
    // A mask has no colour space of its own and is painted in the current fill colour. That space
    // was not written in the image, so the short names of inline images do not apply to it.
    if (IsTrue(pI["IM"]) || IsTrue(pI["ImageMask"])) {
        pSpace = GetGraphicsState().m_pFillColorSpace;
        bAbbreviations = false;
        bFound = pSpace != nullptr;
    } else {
        CObjectPtr pCS = pI["CS"];
        if (pCS.IsNull())
            pCS = pI["ColorSpace"];
        const char* szName = GetInlineImageColorSpaceName();
        if (!pCS.IsNull()) {
            bFound = true;
            if (szName != nullptr && !IsInlineDeviceName(szName)) {
                CObjectPtr pResource = Lookup("ColorSpace", szName);
                if (!pResource.IsNull()) {
                    // A resource such as /CS0 is defined outside the image, so it must use full
                    // names and is subject to the test for explicit resources. When the lookup
                    // fails, the plain name is used instead, and the check judges whether it
                    // yields a space.
                    bAbbreviations = false;
                    ExplicitResources(pResource);
                    pObject = pResource;
                } else
                    pObject = new CNameObject(szName);
            } else
                pObject = pCS;
            pSpace = CreateColorSpace(GetDocument(), pObject.Get());
        }
    }
    // An image that is no mask and names no colour space is not checked. pObject is null just for
    // a mask, where the space exists already and is passed directly.
    if (bFound && !Uncoloured()) {
        if (!pObject.IsNull())
            v->CheckColorSpaceObject(pObject, true, bAbbreviations);
        else
            v->CheckColorSpace(pSpace, true, bAbbreviations);
        Overprint(pSpace, false);
        ColoredUpdate(pSpace);
    }
    if (c.GetCode() > 0x1FFF) {
        // PDF 2.0: the length of the image data is given.
        CObjectPtr pL = pI["L"];
        if (pL.IsNull()) {
            v->Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "L");
        } else if (!pL->IsInteger()) {
            BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "L");
            p->Add("type", "integer");
            BSE::ReportError(v, p);
        } else {
            CObjectPtr pData = pI->GetStreamObject();
            IByteStream* pStream = pData.IsNull() ? nullptr : pData->GetStream();
            // A missing stream counts as length 0. If L says 120 and the stream has 118 bytes, the
            // issue carries 120 as the value found and 118 as the value wanted.
            const int64_t nActual = pStream != nullptr ? pStream->GetLength() : 0;
            if (pL->GetIntegerValue() != nActual) {
                BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "L");
                p->Add("v1", std::to_string(pL->GetIntegerValue()).c_str());
                p->Add("v2", std::to_string(nActual).c_str());
                BSE::ReportError(v, p);
            }
        }
    }
    v->CheckImageResolution(pI, false);
    CContentParser::InlineImage(pImage);
}

// A scanned image: the unit square in the current transformation, clipped to the box, is wider
// than half the box and taller than half of it (as the page is shown). Sets m_bScannedImage.
bool CContentValidator::CoversMostOfTheBox() {
    const BSE::CRect& box = GetBox();
    const double* m = GetGraphicsState().m_aCTM;
    // The corners (0,0), (1,0), (0,1) and (1,1) of the unit square after the transformation. For a
    // rotated or skewed image the rectangle around them is used, which is larger than the image
    // itself.
    const double xs[4] = {m[4], m[0] + m[4], m[2] + m[4], m[0] + m[2] + m[4]};
    const double ys[4] = {m[5], m[1] + m[5], m[3] + m[5], m[1] + m[3] + m[5]};
    BSE::CRect image(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                     *std::max_element(ys, ys + 4));
    BSE::CRect b = box;
    // The corners of the box may be given in either order; the overlap below needs x1 and y1 to be
    // the smaller ones.
    b.Normalize();
    // An image outside the box gives a negative overlap, which fails the test below. In a box of
    // 600 by 800, an overlap of 500 by 500 passes (500 > 300 and 500 > 400), while one exactly 300
    // wide does not.
    const double dW = std::min(image.x2, b.x2) - std::max(image.x1, b.x1);
    const double dH = std::min(image.y2, b.y2) - std::max(image.y1, b.y1);
    double dBoxW = b.GetWidth(), dBoxH = b.GetHeight();
    double dClipW = dW, dClipH = dH;
    if (GetRotation() == 90 || GetRotation() == 270) {
        std::swap(dBoxW, dBoxH);
        std::swap(dClipW, dClipH);
    }
    if (dClipW > dBoxW / 2 && dClipH > dBoxH / 2) {
        m_bScannedImage = true;
        return true;
    }
    return false;
}

void CContentValidator::PaintXObject(const char* szName) {
    CValidator* v = m_pValidator;
    v->OnCheckpoint();
    CObjectPtr p = Lookup("XObject", szName);
    m_bResourcesUsed = true;
    if (p.IsNull()) {
        // Returns before m_bNothingPainted is cleared, so a missing XObject does not count as
        // painting.
        v->Issue(MSG::kNameOfAXobjectResourceIs, 0x2, "name", szName != nullptr ? szName : "");
        return;
    }
    ExplicitResources(p);
    if (!p["OC"].IsNull())
        v->MarkOCUsage(p["OC"]);
    CObjectPtr pSubtype = p["Subtype"];
    if (IsName(pSubtype.Get(), "Image")) {
        CColorSpace* pSpace;
        if (IsTrue(p["ImageMask"])) {
            // An image mask is painted with the current fill colour, so the fill space is checked
            // in place of one from the image.
            pSpace = GetGraphicsState().m_pFillColorSpace;
            if (!Uncoloured()) {
                v->CheckColorSpace(pSpace, true, false);
                ColoredUpdate(pSpace);
            }
        } else {
            CImage image(p);
            pSpace = image.GetColorSpace();
            ColoredUpdate(pSpace);
        }
        Overprint(pSpace, false);
        // The order of the conditions matters: CoversMostOfTheBox sets m_bScannedImage as a side
        // effect, and is reached just for page content and with a profile.
        v->CheckImageResolution(p, m_bPageContent && v->GetProfile() != nullptr && CoversMostOfTheBox());
        v->OnXObject(p);
    } else if (IsName(pSubtype.Get(), "Form") || (pSubtype.IsNull() && CValidator::XObjectKind(p) == 1)) {
        // (One without Subtype that has a BBox is a form, as the copy takes it: it looks up
        // what its resources lack in those of the content painting it, as any form.)
        if (p->IsLocked()) {
            // The lock taken below is held while a form is checked, so a form found locked is
            // being painted by its own content. Going on would recurse without end.
            v->Issue(MSG::kFormXobjectContainsItself, 0x1, "name", szName != nullptr ? szName : "");
            return;
        }
        CScopedLock lock(p.Get());
        CParserContext* pContext = GetContext();
        // Forms nest, so the resources of the content painting the outer form are saved and put
        // back after the inner one.
        const CResources* pSaved = v->m_pPaintingResources;
        v->m_pPaintingResources = pContext != nullptr ? &pContext->m_resources : nullptr;
        v->OnXObject(p);
        v->m_pPaintingResources = pSaved;
    } else
        v->OnXObject(p);
    m_bNothingPainted = false;
}

void CContentValidator::SetFont(const char* szName, double dSize) {
    m_pValidator->OnCheckpoint();
    CObjectPtr p = Lookup("Font", szName);
    ExplicitResources(p);
    m_bResourcesUsed = true;
    CContentParser::SetFont(szName, dSize);
    // When the resources have no such font, the parser may still have put one in place; its
    // dictionary is then checked instead.
    if (p.IsNull() && GetGraphicsState().m_pFont != nullptr)
        p = GetGraphicsState().m_pFont->GetDictionary();
    if (!p.IsNull())
        m_pValidator->CheckFont(p);
    // The descriptor of the font now current is loaded for the text checks.
    if (CFont* pFont = GetGraphicsState().m_pFont)
        pFont->GetFontDescriptor();
}

} // namespace PDF
