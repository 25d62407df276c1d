/*
 * Turns entries of shading and pattern dictionaries into model values and back. The getters look
 * the entry up at each call and keep no parsed copy, mostly through two local helpers that reduce
 * a missing or mistyped entry to null and a missing number to a default. Background, BBox and
 * Decode answer false when absent and leave the outputs alone, while domains, coordinates and
 * extends fall back to defaults. The setters build a new value and store it in the same object the
 * getters read.
 */
#include "docmodel/pdfshadings.h"

#include <algorithm>

#include "pdf/objects/array.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDFDOC {

namespace {

// Callers pass a null array when the entry is absent and rely on getting a null element back, so
// one default covers both an absent array and a short one.
double Element(PDF::CObject* pArray, int i, double dDefault) {
    PDF::CObjectPtr p = PDF::GetElement(pArray, i);
    return p.IsNull() ? dDefault : p->GetRealValue();
}

PDF::CObjectPtr ArrayEntry(PDF::CObject* pObject, const char* szKey) {
    PDF::CObjectPtr p = PDF::GetEntry(pObject, szKey);
    return !p.IsNull() && p->IsArray() ? p : PDF::CObjectPtr();
}

} // namespace

// An absent entry and a stored 0 give the same answer, so 0 has to be read as not specified.
int CShading::IntegerEntry(const char* szKey) {
    PDF::CObjectPtr p = PDF::GetEntry(m_pObject.Get(), szKey);
    return p.IsNull() ? 0 : static_cast<int>(p->GetIntegerValue());
}

int CShading::GetType() { return IntegerEntry("ShadingType"); }

bool CShading::GetBackground(DOC::CColorValue& background) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Background");
    if (pArray.IsNull())
        return false;
    // The colour space sets the count, not the array: with four components and an array of three
    // numbers, the fourth component becomes 0, and surplus numbers are ignored.
    background.m_nCount = std::min(ComponentCount(), DOC::CColorValue::kMaxComponents);
    for (int i = 0; i < background.m_nCount; ++i)
        background.m_aComponents[i] = Element(pArray.Get(), i, 0);
    return true;
}

bool CShading::GetBBox(BSE::CRect& box) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "BBox");
    if (pArray.IsNull())
        return false;
    box = PDF::ReadRect(pArray.Get());
    return true;
}

bool CShading::GetAntiAlias() {
    PDF::CObjectPtr p = PDF::GetEntry(m_pObject.Get(), "AntiAlias");
    return !p.IsNull() && p->GetBooleanValue();
}

void CShading::SetBackground(const DOC::CColorValue& background) {
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    for (int i = 0; i < std::min(background.m_nCount, DOC::CColorValue::kMaxComponents); ++i)
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(background.m_aComponents[i])));
    m_pObject->AddEntry("Background", pArray);
}

void CShading::SetBBox(const BSE::CRect& box) { m_pObject->AddEntry("BBox", PDF::CreateRectArray(box)); }

// False is stored as the absence of the entry, which GetAntiAlias reads as false; the object is
// left untouched when there is nothing to delete.
void CShading::SetAntiAlias(bool bAntiAlias) {
    if (bAntiAlias)
        m_pObject->AddEntry("AntiAlias", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    else if (!PDF::GetEntry(m_pObject.Get(), "AntiAlias").IsNull())
        m_pObject->DeleteEntry("AntiAlias");
}

// Domain lists both x limits before the y limits, unlike a PDF rectangle: [0 2 0 3] gives x 0 to 2
// and y 0 to 3. Missing numbers default to the unit square.
void CFunctionBasedShading::GetDomain(BSE::CRect& domain) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Domain");
    domain.x1 = Element(pArray.Get(), 0, 0);
    domain.x2 = Element(pArray.Get(), 1, 1);
    domain.y1 = Element(pArray.Get(), 2, 0);
    domain.y2 = Element(pArray.Get(), 3, 1);
}

BSE::CTransformMatrix CFunctionBasedShading::GetMatrix() {
    return PDF::ReadMatrix(PDF::GetEntry(m_pObject.Get(), "Matrix").Get());
}

void CGradientShading::GetCoords(double p0[2], double p1[2]) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Coords");
    const int n = pArray.IsNull() ? 0 : pArray->GetSize();
    p0[0] = Element(pArray.Get(), 0, 0);
    p0[1] = Element(pArray.Get(), 1, 0);
    // The end point follows the start point directly in an axial array of four numbers, but comes
    // after the start radius in a radial one: [x0 y0 r0 x1 y1 r1] puts x1 at index 3.
    const int j = n == 4 ? 2 : 3;
    p1[0] = Element(pArray.Get(), j, 0);
    p1[1] = Element(pArray.Get(), j + 1, 0);
}

void CGradientShading::GetDomain(double& t0, double& t1) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Domain");
    t0 = Element(pArray.Get(), 0, 0);
    t1 = Element(pArray.Get(), 1, 1);
}

void CGradientShading::GetExtend(bool& bStart, bool& bEnd) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Extend");
    PDF::CObjectPtr p0 = PDF::GetElement(pArray.Get(), 0), p1 = PDF::GetElement(pArray.Get(), 1);
    bStart = !p0.IsNull() && p0->GetBooleanValue();
    bEnd = !p1.IsNull() && p1->GetBooleanValue();
}

// Only a Coords array of six numbers has radii; otherwise r0 and r1 keep the values the caller
// gave them.
void CGradientShading::GetRadii(double& r0, double& r1) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Coords");
    if (pArray.IsNull() || pArray->GetSize() != 6)
        return;
    r0 = Element(pArray.Get(), 2, 0);
    r1 = Element(pArray.Get(), 5, 0);
}

bool CMeshShading::GetDecode(double xyMin[2], double xyMax[2], DOC::CColorValue& cMin, DOC::CColorValue& cMax) {
    PDF::CObjectPtr pArray = ArrayEntry(m_pObject.Get(), "Decode");
    if (pArray.IsNull())
        return false;
    xyMin[0] = Element(pArray.Get(), 0, 0);
    xyMax[0] = Element(pArray.Get(), 1, 0);
    xyMin[1] = Element(pArray.Get(), 2, 0);
    xyMax[1] = Element(pArray.Get(), 3, 0);
    // As many colour pairs as the array holds: one for a parametric mesh, else one per
    // component of the colour space.
    const int nPairs = std::max(0, (pArray->GetSize() - 4) / 2);
    // Ten numbers leave (10 - 4) / 2 = 3 pairs, enough for three components; with a function only
    // the first pair is read, as the parameter's range.
    const int nCount = std::min({nPairs, m_pFunction ? 1 : ComponentCount(), DOC::CColorValue::kMaxComponents});
    cMin.m_nCount = cMax.m_nCount = nCount;
    for (int i = 0; i < nCount; ++i) {
        cMin.m_aComponents[i] = Element(pArray.Get(), 4 + 2 * i, 0);
        cMax.m_aComponents[i] = Element(pArray.Get(), 5 + 2 * i, 0);
    }
    return true;
}

BSE::IBasicStream<unsigned char>* CMeshShading::GetStream() {
    return DecodedFromStart(m_pObject.Get());
}

void CMeshShading::SetDecode(const double xyMin[2], const double xyMax[2], const DOC::CColorValue& cMin,
                             const DOC::CColorValue& cMax) {
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    auto add = [&](double v) { pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(v))); };
    // The order must match the indices GetDecode reads: x limits, y limits, then a minimum and
    // maximum for each component, so three components make ten numbers.
    add(xyMin[0]), add(xyMax[0]), add(xyMin[1]), add(xyMax[1]);
    // One pair per component of cMin; cMax is read at the same places.
    for (int i = 0; i < std::min(cMin.m_nCount, DOC::CColorValue::kMaxComponents); ++i)
        add(cMin.m_aComponents[i]), add(cMax.m_aComponents[i]);
    m_pObject->AddEntry("Decode", pArray);
}

BSE::CTransformMatrix CShadingPattern::GetMatrix() {
    return PDF::ReadMatrix(PDF::GetEntry(m_pObject.Get(), "Matrix").Get());
}

} // namespace PDFDOC
