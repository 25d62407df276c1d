// Soft masks, transparency groups, form XObjects and the pattern cells rendered per painted area
// of the image renderer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/pdffile.h"
#include "colour/function.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "pdf/document/resources.h"
#include "pdf/objects/utilities.h"
#include "render/engine/clip.h"
#include "render/fitpath.h"
#include "render/imagerenderer.h"
#include "render/patterns.h"

namespace PDF {

namespace {

constexpr const char* kSoftMaskComponent = "SoftMask";
constexpr const char* kGroupComponent = "PDF Renderer";
constexpr const char* kCellComponent = "TilingPattern";
// The user data the page renderer stores in the stamp forms it leaves out.
constexpr intptr_t kHiddenStamp = 2147483647;

DOC::IColorSpace* GroupSpaceInterface(CColorSpace* p) { return CColorSpace::AsInterface(p); }

// The comparison is exact because it serves as a cache key: a difference in the last bit costs a
// rebuild, whereas a tolerance could return a mask made for another placement.
bool SameMatrix(const BSE::CTransformMatrix& x, const BSE::CTransformMatrix& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.e == y.e && x.f == y.f;
}

// The rectangle as a closed device-space path under the matrix.
void RectanglePath(const BSE::CRect& r, const BSE::CTransformMatrix& m, REN::CPathStream& out) {
    // The corners run around the rectangle: (0,0)-(10,20) gives (0,0), (10,0), (10,20), (0,20).
    // Each is transformed by itself, so a rotation yields the turned outline and not its bounding
    // box.
    double c[8] = {r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2};
    m.TransformPoints(c, 4);
    out.Clear();
    out.MoveTo(c[0], c[1]);
    out.LineTo(c[2], c[3]);
    out.LineTo(c[4], c[5]);
    out.LineTo(c[6], c[7]);
    out.ClosePath();
}

// A copy of the caller's state in which a transparency group's content starts.
PDFDOC::SGraphicsState GroupState(const PDFDOC::SGraphicsState& state) {
    // Blend mode, alpha and soft mask belong to the group as a whole and are applied when
    // PaintGroup fills with the finished raster. Left in the state, they would act a second time
    // on the objects inside.
    PDFDOC::SGraphicsState s(state);
    s.m_rendering.m_nBlendMode = 0;
    s.m_fill.m_dAlpha = 1;
    s.m_stroke.m_dAlpha = 1;
    s.m_rendering.m_bAlphaIsShape = false;
    s.m_rendering.m_pSoftMask = PDF::CObjectPtr();
    s.m_rendering.m_softMaskMatrix = BSE::CTransformMatrix();
    return s;
}

// Enters a content for its lifetime (not entered when it already is).
class CContentEntry {
public:
    CContentEntry(CImageRendererDocument* pDocument, PDF::CObject* pContent, const char* szWhat)
        : m_pDocument(pDocument), m_pContent(pContent) {
        m_bEntered = m_pDocument && m_pContent && m_pDocument->EnterContent(pContent, szWhat);
    }
    // Leaves only what this object itself entered. A refused nested entry must not remove the key,
    // which still belongs to the outer entry of the same content.
    ~CContentEntry() {
        if (m_bEntered)
            m_pDocument->LeaveContent(m_pContent);
    }
    // A copy would leave the same content twice, and the first of the two would open it to
    // recursion while it is still being painted.
    CContentEntry(const CContentEntry&) = delete;
    CContentEntry& operator=(const CContentEntry&) = delete;
    bool IsEntered() const { return m_bEntered; }

private:
    CImageRendererDocument* m_pDocument;
    PDF::CObject* m_pContent;
    bool m_bEntered = false;
};

// A sub-renderer whose raster cannot be made is reported to the document's error context.
void ReportMemory(CImageRendererDocument* pDocument) {
    // Without a document or its file there is no error context to report to, so the failure is
    // only traced.
    CDocument* pDoc = pDocument ? pDocument->GetDocument() : nullptr;
    if (pDoc && pDoc->GetFile())
        BSE::ReportError(pDoc->GetFile(), new BSE::CError(MSG::kMemoryAllocationError));
    else
        BSE_TRACE("E", kGroupComponent, "Memory allocation error.");
}

} // namespace

bool CImageRendererDocument::EnterContent(PDF::CObject* pContent, const char* szWhat) {
    if (!pContent)
        return false;
    // The key is derived from the object, and LeaveContent derives it again, so both calls must be
    // given the same object.
    const SObjectKey key = ObjectKeyOf(pContent);
    if (m_contentInProgress.Lookup(&key, sizeof key)) {
        BSE_TRACE("D", kGroupComponent, "%s painted inside itself: skipped", szWhat ? szWhat : "Content");
        return false;
    }
    if (m_nContentEntries >= kMaxContentEntries) {
        // The counter keeps growing on refused calls, so the equality holds for the first refusal
        // alone and the message is traced once.
        if (m_nContentEntries++ == kMaxContentEntries)
            BSE_TRACE("D", kGroupComponent, "Forms and groups beyond the document's limit: not painted");
        return false;
    }
    // LeaveContent does not give this back: the counter limits the number of entries made, not how
    // deeply they nest. Contents that are refused as nested do not use it up.
    ++m_nContentEntries;
    m_contentInProgress.SetAt(&key, sizeof key, pContent);
    return true;
}

// Called before each parse of a tiling cell. The budget is separate from that of EnterContent,
// because one small pattern can be parsed many times for a single area. False means the cell must
// not be rendered.
bool CImageRendererDocument::SpendCellParse() {
    if (m_nCellParses >= kMaxCellParses) {
        if (m_nCellParses++ == kMaxCellParses)
            BSE_TRACE("D", kCellComponent, "Pattern cells beyond the document's limit: not painted");
        return false;
    }
    ++m_nCellParses;
    return true;
}

void CImageRendererDocument::LeaveContent(PDF::CObject* pContent) {
    if (!pContent)
        return;
    const SObjectKey key = ObjectKeyOf(pContent);
    m_contentInProgress.RemoveKey(&key, sizeof key);
}

// ---------------------------------------------------------------------------------------------
// Soft masks

REN::CSoftMask* CImageRenderer::GetSoftMask(PDF::CObject* pSoftMask, PDF::CObject* pResources,
                                            const BSE::CTransformMatrix& softMaskMatrix) {
    if (!pSoftMask)
        return nullptr;
    // A cache of one mask. The CTM is part of the key because BuildSoftMask places the group
    // through it, so the same mask dictionary under another CTM needs another raster.
    if (m_bSoftMaskCached && m_pSoftMaskObject.Get() == pSoftMask && m_pSoftMaskResources.Get() == pResources &&
        SameMatrix(m_softMaskMatrix, softMaskMatrix) && SameMatrix(m_softMaskCTM, m_pTop->m_matrix))
        return m_pSoftMask.Get();
    // The key is stored before building, for two reasons: BuildSoftMask reads m_softMaskMatrix,
    // and a mask that fails to build is remembered as null and not tried again for the same key.
    m_bSoftMaskCached = true;
    m_pSoftMaskObject = pSoftMask;
    m_pSoftMaskResources = pResources;
    m_softMaskMatrix = softMaskMatrix;
    m_softMaskCTM = m_pTop->m_matrix;
    m_pSoftMask = nullptr;
    BuildSoftMask(pSoftMask, pResources);
    return m_pSoftMask.Get();
}

// Renders the mask's group into a sub-renderer of its own, then converts that raster to one level
// per pixel in a mask as large as this surface. m_pSoftMask is assigned at the very end, so each
// early return leaves it null, as GetSoftMask set it.
void CImageRenderer::BuildSoftMask(PDF::CObject* pSoftMask, PDF::CObject* pResources) {
    ++m_nSoftMasksBuilt;
    CDocument* pDocument = m_pDocument ? m_pDocument->GetDocument() : nullptr;
    if (!pDocument || !m_pSurface || !pSoftMask->IsDictionary())
        return;
    PDF::CObjectPtr pS = (*pSoftMask)["S"];
    const bool bLuminosity = IsName(pS, "Luminosity");
    if (!bLuminosity && !IsName(pS, "Alpha")) {
        BSE_TRACE("D", kSoftMaskComponent, "Soft mask ignored due to missing Luminosity or Alpha entry");
        return;
    }
    PDF::CObjectPtr pGroup = (*pSoftMask)["G"];
    if (pGroup.IsNull() || !pGroup->IsStream()) {
        BSE_TRACE("D", kSoftMaskComponent, "Soft mask ignored due to missing group object");
        return;
    }
    // Held until the function returns, so a group whose content uses the same mask again is
    // refused here instead of recursing.
    CContentEntry entry(m_pDocument, pGroup.Get(), "Soft mask group");
    if (!entry.IsEntered())
        return;
    CObjectLoadGuard guard(pGroup, false);
    // Group space to device: the group's Matrix, then the inverse of the soft-mask matrix, then
    // the CTM.
    BSE::CTransformMatrix inverseMask = m_softMaskMatrix;
    inverseMask.Invert();
    BSE::CTransformMatrix rendering = m_pTop->m_matrix;
    rendering.Multiply(inverseMask);
    rendering.Multiply(ReadMatrix((*pGroup)["Matrix"].Get()));
    BSE::CRect area = ReadRect((*pGroup)["BBox"].Get());
    area.Normalize();
    BSE::CTransformMatrix toGroup = rendering;
    bool bRender = toGroup.Invert();
    BSE::CRect clipBox;
    // The clip's bounds are taken into group space and intersected with the BBox, which keeps the
    // sub-raster to the part that can show. A BBox from 0 to 200 and a clip from 50 to 120 leave
    // 50 to 120.
    m_pTop->m_clip.GetBoundingBox(clipBox, toGroup);
    clipBox.Normalize();
    area.x1 = std::fmax(area.x1, clipBox.x1);
    area.y1 = std::fmax(area.y1, clipBox.y1);
    area.x2 = std::fmin(area.x2, clipBox.x2);
    area.y2 = std::fmin(area.y2, clipBox.y2);
    // The negated test also catches NaN coordinates. An empty area does not end the build: a unit
    // square gives the sub-renderer a valid size, and the mask becomes one constant level, that of
    // the backdrop.
    if (!(area.x1 < area.x2 && area.y1 < area.y2) || m_pTop->m_clip.GetCount() == 0) {
        area = BSE::CRect(0, 0, 1, 1);
        bRender = false;
    }
    BSE::CObjectPtr<IByteStream> pContent(pGroup->OnGetDecodedStream());
    if (!pContent.Get())
        bRender = false;
    PDF::CFunction* pTransfer = nullptr;
    PDF::CObjectPtr pTR = (*pSoftMask)["TR"];
    // An absent or Identity function stays null, and the generators below receive that null. The
    // raw pointer is used from here on, while pOwnedTransfer deletes the function on whichever
    // return is taken.
    if (!pTR.IsNull() && !IsName(pTR, "Identity"))
        pTransfer = PDF::CFunction::Create(pTR.Get());
    std::unique_ptr<PDF::CFunction> pOwnedTransfer(pTransfer);
    PDF::CObjectPtr pGroupResources = (*pGroup)["Resources"];
    if (pGroupResources.IsNull())
        pGroupResources = pResources;
    // The fallback space serves an Alpha mask without CS, and also a CS from which no colour space
    // can be created. A luminosity mask with no CS at all is dropped below.
    CColorSpace* pSpace = pDocument->GetStandardColorSpace(0);
    PDF::CObjectPtr pGroupDict = (*pGroup)["Group"];
    PDF::CObjectPtr pCS = pGroupDict.IsNull() ? PDF::CObjectPtr() : (*pGroupDict)["CS"];
    if (!pCS.IsNull()) {
        if (CColorSpace* p = CreateColorSpace(pDocument, pCS.Get()))
            pSpace = p;
    } else if (bLuminosity) {
        BSE_TRACE("D", kSoftMaskComponent, "Soft mask ignored due to missing color space");
        return;
    }
    BSE::CObjectPtr<CImageRenderer> pSub;
    try {
        // A throw and a renderer without raster data are brought to the same check below, so both
        // are reported as a memory error and leave no mask.
        CreateImageRenderer(pSub, m_pDocument, pSpace, area, rendering, 0, 1, 0, 0, 0, 0, nullptr, 0, 0);
    } catch (...) {
        pSub = nullptr;
    }
    if (!pSub.Get() || !pSub->GetSurface() || !pSub->GetSurface()->GetData()) {
        ReportMemory(m_pDocument);
        return;
    }
    const int n = pSpace->GetComponentCount();
    double backdrop[4] = {0, 0, 0, 0};
    // With four components the default backdrop is all ones, which the inversion below turns into
    // zeros. The default level is thus 0, black, as it is with three components.
    if (n == 4)
        backdrop[0] = backdrop[1] = backdrop[2] = backdrop[3] = 1;
    double luminosity = 0;
    DOC::CColorValue backdropColor;
    if (bLuminosity) {
        PDF::CObjectPtr pBC = (*pSoftMask)["BC"];
        // A BC array whose length differs from the component count is ignored as a whole and the
        // default backdrop stays. The bound of 4 protects the fixed arrays.
        if (!pBC.IsNull() && pBC->IsArray() && pBC->GetSize() == n && n <= 4)
            for (int i = 0; i < n; ++i) {
                PDF::CObjectPtr p = (*pBC)[i];
                const double v = p.IsNull() ? 0 : p->GetRealValue();
                backdrop[i] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0;
            }
        REN::CDeviceColor fill;
        double values[4] = {backdrop[0], backdrop[1], backdrop[2], backdrop[3]};
        if (n == 3) {
            // A backdrop of 1 0 0 gives the level 0.299.
            luminosity = 0.299 * values[0] + 0.587 * values[1] + 0.114 * values[2];
        } else if (n == 4) {
            // The four components are inverted before they are weighted, so the last one acts as a
            // factor: 0 0 0 0.5 becomes 1 1 1 0.5 and gives the level 0.5.
            for (int i = 0; i < 4; ++i)
                values[i] = 1 - backdrop[i];
            luminosity = (0.299 * values[0] + 0.587 * values[1] + 0.114 * values[2]) * values[3];
        } else {
            luminosity = values[0];
        }
        fill.SetValues(values, std::min(n, 4));
        // Painted before the content, so places the group leaves bare take the backdrop's level.
        // The fill has the inverted values in the four-component case, while backdropColor keeps
        // the components as they were read.
        pSub->FillBackground(fill);
        backdropColor.m_nCount = std::min(n, 4);
        for (int i = 0; i < backdropColor.m_nCount; ++i)
            backdropColor.m_aComponents[i] = backdrop[i];
    }
    if (bRender) {
        // The content works on a saved entry above the base one. Going back to index 0 afterwards
        // drops whatever states the content left unbalanced.
        pSub->SaveState();
        pContent->Reset();
        const bool bDone = pSub->Render(pContent.Get(), pGroupResources.Get());
        pSub->SetTopIndex(0);
        if (!bDone) {
            BSE_TRACE("D", kSoftMaskComponent, "Soft mask ignored due to error in content stream");
            return;
        }
    }
    BSE::CObjectPtr<REN::CSoftMask> pMask;
    try {
        // The size is that of this surface, not of the group's area, so pixels outside the group
        // need a value too; the memset below supplies it.
        pMask = new REN::CSoftMask(m_pSurface->GetColorTransformCache(), m_pSurface->GetWidth(),
                                   m_pSurface->GetHeight());
    } catch (...) {
        ReportMemory(m_pDocument);
        return;
    }
    if (!pMask->GetData())
        return;
    if (pTransfer) {
        // The level outside the group passes through the transfer function just as the generators
        // are given it for the inside. For an Alpha mask the input is 0, so a function that
        // inverts makes the outside fully opaque.
        double in[PDF::CFunction::kMaxPairs] = {luminosity};
        double out[PDF::CFunction::kMaxPairs] = {};
        pTransfer->Evaluate(in, out);
        luminosity = out[0];
    }
    const double clamped = std::isfinite(luminosity) ? std::clamp(luminosity, 0.0, 1.0) : 0;
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 128 and 1 gives 255. A level that is not
    // finite, which a transfer function can produce, counts as 0.
    std::memset(pMask->GetData(), static_cast<int>(255 * clamped + 0.5), pMask->GetSize());
    if (bRender) {
        // This surface draws into the mask itself. The fill below covers just the rendered area,
        // and elsewhere the constant level remains.
        BSE::CObjectPtr<EREI::ISurface> pMaskSurface = EREI::CreateSurface(EREI::eSurfaceCpu, pMask.Get(), nullptr, 1);
        EREI::IColGenFactory* pFactory = pMaskSurface.Get() ? pMaskSurface->GetColGenFactory() : nullptr;
        if (pFactory) {
            REN::CImageAccessor accessor(pSub->GetBaseMatrix(), rendering);
            EREI::CColGenPtr pGenerator =
                bLuminosity ? pFactory->CreateLuminosity(pSub->GetSurface(), accessor, pTransfer, backdropColor)
                            : pFactory->CreateAlpha(pSub->GetSurface(), accessor, pTransfer);
            REN::CPathStream rect;
            RectanglePath(area, rendering, rect);
            if (pGenerator.Get())
                pMaskSurface->FillPath(rect, 1, pGenerator.Get());
        }
    }
    m_pSoftMask = pMask;
}

// ---------------------------------------------------------------------------------------------
// Forms and groups

void CImageRenderer::PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) {
    if (!pForm || !m_pDocument || !m_pDocument->GetDocument())
        return;
    const CImageRendererParams* pParams = m_pDocument->GetParams();
    // Marked forms are skipped when the parameters ask for it. PaintGroup repeats the test because
    // it does not always come through here.
    if (pParams && pParams->m_bOmitStamps && reinterpret_cast<intptr_t>(pForm->GetUserData()) == kHiddenStamp)
        return;
    BSE::CObjectPtr<IByteStream> pContent(pForm->OnGetDecodedStream());
    if (!pContent.Get())
        return;
    CContentEntry entry(m_pDocument, pForm, "Form");
    if (!entry.IsEntered())
        return;
    BSE::CRect bbox = ReadRect((*pForm)["BBox"].Get());
    PDF::CObjectPtr pFormResources = (*pForm)["Resources"];
    if (pFormResources.IsNull())
        pFormResources = ResourcesOf(resources);
    PDF::CObjectPtr pGroup = (*pForm)["Group"];
    const bool bTransparency = !pGroup.IsNull() && IsName((*pGroup)["S"], "Transparency");
    const BSE::CTransformMatrix matrix = ReadMatrix((*pForm)["Matrix"].Get());
    // Taken before SaveState so the exit can find its way back. From index 3 the form runs at 4;
    // if its content ends at 6, the index is set to 4 and RestoreState returns to 3.
    const int nTop = GetTopIndex();
    SaveState();
    // The matrix must be in the CTM before the BBox is turned into a path, since the BBox is given
    // in the form's own space.
    Concat(matrix);
    REN::CPathStream rect;
    RectanglePath(bbox, m_pTop->m_matrix, rect);
    IntersectClip(rect, false);
    // With an empty clip nothing of the form can show, so its content is not parsed. The state is
    // restored below in either case.
    if (m_pTop->m_clip.GetCount() > 0) {
        // The reference keeps the caller's resources alive while the form's are set, so they can
        // be put back after the parse.
        BSE::CObjectPtr<CImageRendererResources> pPrevious = m_pResources;
        BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pFormResources.Get()));
        SetResources(pWrapper.Get());
        PDFDOC::SGraphicsState initial = bTransparency ? GroupState(state) : PDFDOC::SGraphicsState(state);
        pContent->Reset();
        PDFDOC::CContentStreamParser parser(m_pDocument->GetDocument(), pContent.Get(), pFormResources.Get(), &initial,
                                            true, matrix);
        parser.Parse(this, 0);
        SetResources(pPrevious.Get());
    }
    // Back to the entry the form started from, whatever its content left unbalanced.
    SetTopIndex(nTop + 1);
    RestoreState();
}

void CImageRenderer::PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state,
                                bool, const PDFDOC::SRenderingParams& params, double dFillAlpha) {
    if (!pForm || !m_pDocument || !m_pDocument->GetDocument() || !m_pSurface)
        return;
    BSE::CObjectPtr<IByteStream> pContent(pForm->OnGetDecodedStream());
    if (!pContent.Get())
        return;
    CDocument* pDocument = m_pDocument->GetDocument();
    BSE::CRect bbox = ReadRect((*pForm)["BBox"].Get());
    bbox.Normalize();
    PDF::CObjectPtr pFormResources = (*pForm)["Resources"];
    if (pFormResources.IsNull())
        pFormResources = ResourcesOf(resources);
    PDF::CObjectPtr pGroup = (*pForm)["Group"];
    const BSE::CTransformMatrix matrix = ReadMatrix((*pForm)["Matrix"].Get());
    // A missing Group, a missing key and a value that is not a boolean all count as false.
    auto Flag = [&](const char* szKey) {
        PDF::CObjectPtr p = pGroup.IsNull() ? PDF::CObjectPtr() : (*pGroup)[szKey];
        return !p.IsNull() && p->IsBoolean() && p->GetBooleanValue();
    };
    const bool bIsolated = Flag("I");
    const bool bKnockout = Flag("K");
    // Such a group looks the same painted straight onto this surface, which saves a raster. This
    // must come before the entry below: PaintForm enters the form itself and would refuse it as
    // painted inside itself.
    if (bKnockout == m_pSurface->IsKnockout() && !bIsolated && params.m_nBlendMode == 0 && dFillAlpha == 1 &&
        params.m_pSoftMask.IsNull()) {
        PaintForm(resources, pForm, state);
        return;
    }
    const CImageRendererParams* pParams = m_pDocument->GetParams();
    if (pParams && pParams->m_bOmitStamps && reinterpret_cast<intptr_t>(pForm->GetUserData()) == kHiddenStamp)
        return;
    CContentEntry entry(m_pDocument, pForm, "Group");
    if (!entry.IsEntered())
        return;
    CColorSpace* pSpace = m_pColorSpace;
    // Only an isolated group may bring its own colour space. Others are composited with the
    // colours already on this surface and so keep its space.
    if (bIsolated && !pGroup.IsNull()) {
        PDF::CObjectPtr pCS = (*pGroup)["CS"];
        if (!pCS.IsNull())
            if (CColorSpace* p = CreateColorSpace(pDocument, pCS.Get()))
                pSpace = p;
    }
    // The group area: the BBox under Matrix and CTM, fitted outward, within the clip.
    BSE::CTransformMatrix toDevice = m_pTop->m_matrix;
    toDevice.Multiply(matrix);
    REN::CPathStream rect;
    RectanglePath(bbox, toDevice, rect);
    CFitPath fitted;
    fitted.Assign(&rect);
    FitOutward(fitted, false);
    REN::CPathStream clipped;
    bool bAreaEvenOdd = false;
    if (!ClipArea(fitted, false, clipped, bAreaEvenOdd))
        return;
    CFitPath area;
    area.Assign(&clipped);
    // This fitted outline serves twice: its bounds decide how large the sub-raster is, and at the
    // end it is the path that gets filled.
    FitOutward(area, bAreaEvenOdd);
    if (area.GetCount() == 0)
        return;
    BSE::CTransformMatrix toForm = toDevice;
    // A matrix without an inverse flattens the group to a line or a point, so there is nothing to
    // paint.
    if (!toForm.Invert())
        return;
    BSE::CRect box;
    area.GetBoundingBox(box, toForm);
    box.Normalize();
    box.x1 = std::fmax(box.x1, bbox.x1);
    box.y1 = std::fmax(box.y1, bbox.y1);
    box.x2 = std::fmin(box.x2, bbox.x2);
    box.y2 = std::fmin(box.y2, bbox.y2);
    // Tested as not large enough, so that NaN is rejected along with empty and vanishingly thin
    // boxes.
    if (!(box.x2 - box.x1 >= 1e-15) || !(box.y2 - box.y1 >= 1e-15))
        return;
    double corners[8] = {box.x1, box.y1, box.x2, box.y1, box.x2, box.y2, box.x1, box.y2};
    toDevice.TransformPoints(corners, 4);
    // The smallest device coordinates of the four corners, needed because a rotation or flip can
    // bring another corner than the first to the lower edge.
    double xmin = corners[0], ymin = corners[1];
    for (int i = 1; i < 4; ++i) {
        xmin = std::fmin(xmin, corners[2 * i]);
        ymin = std::fmin(ymin, corners[2 * i + 1]);
    }
    // The range is checked before the cast, as converting a double outside the range of int is
    // undefined. 12.7 becomes 12, while negative values and NaN become 0.
    const int x = xmin > 0 && xmin < 2147483647.0 ? static_cast<int>(xmin) : 0;
    const int y = ymin > 0 && ymin < 2147483647.0 ? static_cast<int>(ymin) : 0;
    BSE::CObjectPtr<CImageRenderer> pSub;
    try {
        CreateImageRenderer(pSub, m_pDocument, pSpace, box, toDevice, bIsolated ? 0 : 1, bKnockout ? 0 : 1, 0, 0, 0, 0,
                            m_pSurface, x, y);
    } catch (...) {
        pSub = nullptr;
    }
    if (!pSub.Get() || !pSub->GetSurface() || !pSub->GetSurface()->GetData()) {
        ReportMemory(m_pDocument);
        return;
    }
    REN::CSoftMask* pMask = SoftMaskOf(resources, params);
    // Holds a reference until the fill at the end, so the mask survives even if the renderer's
    // cached one is replaced in between.
    BSE::CObjectPtr<REN::CSoftMask> pKeep(pMask);
    // The sub-raster's origin in this raster: its base matrix differs from toDevice by it.
    const int ox = static_cast<int>(std::lround(toDevice.e - pSub->GetBaseMatrix().e));
    const int oy = static_cast<int>(std::lround(toDevice.f - pSub->GetBaseMatrix().f));
    BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pFormResources.Get()));
    pSub->SetResources(pWrapper.Get());
    pSub->SaveState();
    PDFDOC::SGraphicsState initial = GroupState(state);
    pContent->Reset();
    {
        // The identity is passed here, unlike in PaintForm, because the sub-renderer was created
        // with toDevice, which already contains the form's Matrix.
        PDFDOC::CContentStreamParser parser(pDocument, pContent.Get(), pFormResources.Get(), &initial, true,
                                            BSE::CTransformMatrix());
        parser.Parse(pSub.Get(), 0);
    }
    pSub->SetTopIndex(0);
    // A group that is not isolated was painted over the colours beneath it. They must be taken out
    // before compositing, or the backdrop would count twice.
    if (!bIsolated)
        pSub->RemoveBackdrop();
    EREI::IColGenFactory* pFactory = m_pEngineSurface.Get() ? m_pEngineSurface->GetColGenFactory() : nullptr;
    if (!pFactory)
        return;
    EREI::CColGenPtr pGenerator = pFactory->CreateXObject(pSub->GetSurface(), ox, oy);
    // Here alpha, blend mode and soft mask act once on the whole group, which is why GroupState
    // cleared them for its content.
    PrepareAndFill(area, bAreaEvenOdd, pGenerator.Get(), dFillAlpha, params, pMask);
}

// ---------------------------------------------------------------------------------------------
// Pattern cells rendered for an area

EREI::CColGenPtr CImageRenderer::GetFillColorGenerator(REN::CPathStream& area) {
    return AreaColorGenerator(m_fillCache, area, true);
}

EREI::CColGenPtr CImageRenderer::GetStrokeColorGenerator(REN::CPathStream& area) {
    return AreaColorGenerator(m_strokeCache, area, false);
}

EREI::CColGenPtr CImageRenderer::AreaColorGenerator(SColorCacheEntry& entry, REN::CPathStream& area, bool bFill) {
    // Without a pattern waiting to be rendered for the area, the cached generator is complete and
    // is returned as it is.
    if (!entry.m_pNotTiled)
        return entry.m_pGenerator;
    // A reference to the member, so the assignments below update it. The returned generator reads
    // from this tile, which therefore has to outlive the call and is deleted on the next one: a
    // generator must not be used after another is made for the same slot. Fill and stroke have a
    // slot each.
    REN::CTransparentSurface*& pTile = bFill ? m_pFillTile : m_pStrokeTile;
    delete pTile;
    pTile = nullptr;
    auto* pPattern = static_cast<CImageRendererTilingPattern*>(entry.m_pNotTiled);
    PDF::CObject* pObject = pPattern->GetPatternObject();
    CDocument* pDocument = m_pDocument ? m_pDocument->GetDocument() : nullptr;
    EREI::IColGenFactory* pFactory = m_pEngineSurface.Get() ? m_pEngineSurface->GetColGenFactory() : nullptr;
    if (!pObject || !pDocument || !pFactory)
        return {};
    PDFDOC::CNestedContentGuard depth;
    if (!depth.IsAllowed()) {
        BSE_TRACE("D", kCellComponent, "Pattern cells nested too deeply: not painted");
        return {};
    }
    // The flag is set around the rendering of cells below. Without this test a cell that paints
    // with its own pattern would recurse.
    if (m_pDocument->IsTileInProgress(pObject)) {
        BSE_TRACE("D", kCellComponent, "Pattern used inside its own cell: not painted");
        return {};
    }
    BSE::CTransformMatrix inverse = m_pTop->m_matrix;
    if (!inverse.Invert())
        return {};
    BSE::CRect userBox;
    area.GetBoundingBox(userBox, inverse);
    userBox.Normalize();
    const int nPaintType = pPattern->GetPaintType();
    // Paint type 2 is an uncoloured pattern: its cell supplies a shape, and the colour comes from
    // the cache entry at the end.
    CColorSpace* pSpace = nPaintType == 2 ? pDocument->GetStandardColorSpace(0) : m_pColorSpace;
    BSE::CObjectPtr<CImageRenderer> pSub;
    try {
        CreateImageRenderer(pSub, m_pDocument, pSpace, userBox, m_pTop->m_matrix, 0, 1, 0, 2, 0, 0, nullptr, 0, 0);
    } catch (...) {
        pSub = nullptr;
    }
    if (!pSub.Get() || !pSub->GetSurface() || !pSub->GetSurface()->GetData()) {
        ReportMemory(m_pDocument);
        return {};
    }
    const BSE::CTransformMatrix& patternMatrix = pPattern->GetPatternMatrix();
    BSE::CTransformMatrix toPattern = patternMatrix;
    if (!toPattern.Invert())
        return {};
    BSE::CRect cellArea;
    area.GetBoundingBox(cellArea, toPattern);
    cellArea.Normalize();
    BSE::CTransformMatrix cellMatrix = patternMatrix;
    // The sub-raster has its own origin, so the pattern matrix is moved by the difference of the
    // two bases. With e = 100 here and 20 there, the cells move by -80.
    cellMatrix.e += pSub->GetBaseMatrix().e - m_pTop->m_matrix.e;
    cellMatrix.f += pSub->GetBaseMatrix().f - m_pTop->m_matrix.f;
    CObjectLoadGuard guard(pObject, false);
    BSE::CRect bbox = ReadRect((*pObject)["BBox"].Get());
    bbox.Normalize();
    PDF::CObjectPtr pResources = (*pObject)["Resources"];
    // A negative step describes the same grid as its absolute value. Zero and NaN are turned away
    // below, before the divisions by the steps.
    const double xStep = std::fabs(pPattern->GetXStep()), yStep = std::fabs(pPattern->GetYStep());
    BSE::CObjectPtr<IByteStream> pContent(pObject->OnGetDecodedStream());
    if (!pContent.Get() || !(xStep > 0) || !(yStep > 0))
        return {};
    // The first cell is the grid position at or below the area's start, counted from the BBox
    // corner. With a corner at 0, a step of 10 and an area from 23 to 47, x0 is 20 and nx is 3:
    // the cells at 20, 30 and 40.
    const double x0 = bbox.x1 + std::floor((cellArea.x1 - bbox.x1) / xStep) * xStep;
    const double y0 = bbox.y1 + std::floor((cellArea.y1 - bbox.y1) / yStep) * yStep;
    const double nx = std::ceil((cellArea.x2 - x0) / xStep), ny = std::ceil((cellArea.y2 - y0) / yStep);
    // The product is compared as a double, so huge counts cannot overflow an integer, and the
    // negation sends NaN to this branch as well instead of into the loops.
    if (!(nx * ny <= static_cast<double>(kMaxCellsPerArea))) {
        // Too many cells: the area is filled from one rendered cell through the pattern sampler.
        BSE_TRACE("D", kCellComponent, "Pattern cells per area beyond the limit: one cell repeated");
        BSE::CObjectPtr<CImageRenderer> pCell;
        BSE::CRect cellBox = bbox;
        if (!(cellBox.x2 - cellBox.x1 > 0) || !(cellBox.y2 - cellBox.y1 > 0))
            return {};
        CreateImageRenderer(pCell, m_pDocument, pSpace, cellBox, patternMatrix, 0, 1, 0, 1, 0, 0, nullptr, 0, 0);
        if (!pCell.Get() || !pCell->GetSurface() || !pCell->GetSurface()->GetData())
            return {};
        m_pDocument->SetTileInProgress(pObject, true);
        pCell->SaveState();
        pContent->Reset();
        if (m_pDocument->SpendCellParse())
            pCell->Render(pContent.Get(), pResources.Get());
        m_pDocument->SetTileInProgress(pObject, false);
        ++m_nCellsRendered;
        REN::CPatternAccessor accessor(pCell->GetBaseMatrix(), PixelCentres(patternMatrix), cellBox, xStep, yStep);
        // Detaching hands the raster over to the tile slot. It has to outlive pCell, which is
        // destroyed on return, because the generator samples it later.
        pTile = pCell->DetachSurface();
        if (!pTile)
            return {};
        EREI::CColGenPtr pImage = nPaintType == 2 ? pFactory->CreateUncoloredPatternImage(pTile, accessor, 4)
                                                  : pFactory->CreatePatternImage(pTile, accessor, 4);
        // The solid colour is interpreted in the pattern space's base space and shows through the
        // cell's shape. Without a base space the bare shape generator is returned.
        if (nPaintType == 2 && entry.m_pColorSpace && entry.m_pColorSpace->GetBase()) {
            EREI::CColGenPtr pSolid =
                pFactory->CreateSolid(entry.m_color, GroupSpaceInterface(entry.m_pColorSpace->GetBase()));
            return pFactory->CreateMasked(pSolid.Get(), pImage.Get());
        }
        return pImage;
    }
    m_pDocument->SetTileInProgress(pObject, true);
    for (double y = y0; y < cellArea.y2; y += yStep) {
        for (double x = x0; x < cellArea.x2; x += xStep) {
            // Each cell begins again at the base entry, which drops the states the previous cell
            // left behind, and gets its own matrix there before the save.
            pSub->SetTopIndex(0);
            SRendererGraphicsState& top = pSub->GetTop();
            BSE::CTransformMatrix m = cellMatrix;
            // The shift is in pattern units and a whole number of steps: with a BBox corner at 5
            // and a cell at 25, the content moves by 20, since it already starts at 5 by itself.
            m.Multiply(BSE::CTransformMatrix(1, 0, 0, 1, x - bbox.x1, y - bbox.y1));
            top.m_matrix = m;
            top.m_dDevicePixelFactor = DevicePixelFactor(m);
            pSub->m_context.m_matrix = m;
            pSub->SaveState();
            pContent->Reset();
            // Once the budget is spent, the following rows stop at their first cell too. The cells
            // rendered so far are kept and used.
            if (!m_pDocument->SpendCellParse())
                break;
            pSub->Render(pContent.Get(), pResources.Get());
            ++m_nCellsRendered;
        }
    }
    // Cleared after the loops whether or not the budget ran out; otherwise later areas would take
    // the pattern for one in progress and leave it unpainted.
    m_pDocument->SetTileInProgress(pObject, false);
    pSub->SetTopIndex(0);
    const BSE::CTransformMatrix subBase = pSub->GetBaseMatrix();
    pTile = pSub->DetachSurface();
    if (!pTile)
        return {};
    // The sub-raster already holds the cells at their places in the area, so it is read as a plain
    // image through the two matrices, with no repeating as in the branch above.
    REN::CImageAccessor accessor(subBase, m_pTop->m_matrix);
    if (nPaintType == 2) {
        EREI::CColGenPtr pImage = pFactory->CreateUncoloredImage(pTile, accessor, 0);
        if (entry.m_pColorSpace && entry.m_pColorSpace->GetBase()) {
            EREI::CColGenPtr pSolid =
                pFactory->CreateSolid(entry.m_color, GroupSpaceInterface(entry.m_pColorSpace->GetBase()));
            return pFactory->CreateMasked(pSolid.Get(), pImage.Get());
        }
        return pImage;
    }
    return pFactory->CreateImage(pTile, accessor, 0);
}

} // namespace PDF
