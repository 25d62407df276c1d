// What the flattener, the validator, the converter and the renderer ask of annotations:
// visibility, placement of appearances, inherited form-field attributes; and the markup
// recolouring that keeps the normal appearance in step.
#include "annotations/annotation.h"

#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/format.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "streams/memorystream.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace PDF {

namespace {

// All four corners are transformed because a rotation can move the extremes to different ones.
// With the matrix (0, 1, -1, 0, 50, 0), the corners of the box 0 0 100 50 go to (50, 0), (50,
// 100), (0, 100) and (0, 0), which gives 0 0 50 100.
BSE::CRect BoxOfCorners(const BSE::CRect& r, const BSE::CTransformMatrix& m) {
    double xy[8] = {r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < 4; ++i) {
        double x = xy[2 * i], y = xy[2 * i + 1];
        m.TransformPoint(x, y);
        // The first corner seeds both ends of the ranges; starting from zero would pull the origin
        // into the result.
        if (i == 0)
            x1 = x2 = x, y1 = y2 = y;
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
    return BSE::CRect(x1, y1, x2, y2);
}

// M x F: M applied first.
BSE::CTransformMatrix Product(const BSE::CTransformMatrix& M, const BSE::CTransformMatrix& F) {
    return BSE::CTransformMatrix(M.a * F.a + M.b * F.c, M.a * F.b + M.b * F.d, M.c * F.a + M.d * F.c,
                                 M.c * F.b + M.d * F.d, M.e * F.a + M.f * F.c + F.e, M.e * F.b + M.f * F.d + F.f);
}

// The C++ remainder keeps the sign of n, so -90 stays -90 until 360 is added and gives 270; 450
// gives 90.
int NormalizeRotation(int n) {
    n %= 360;
    return n < 0 ? n + 360 : n;
}

// Maps Btn, Tx, Ch and Sig to 0, 1, 2 and 3. A null object, an object that is not a name and an
// unknown name all give 4, so callers can pass a lookup result straight in.
int FieldTypeOf(const CObjectPtr& pFT) {
    const char* sz = !pFT.IsNull() && pFT->IsName() ? pFT->GetName() : nullptr;
    if (sz == nullptr)
        return 4;
    if (std::strcmp(sz, "Tx") == 0)
        return 1;
    if (std::strcmp(sz, "Btn") == 0)
        return 0;
    if (std::strcmp(sz, "Ch") == 0)
        return 2;
    if (std::strcmp(sz, "Sig") == 0)
        return 3;
    return 4;
}

CObjectPtr AcroFormOf(CDocument* pDocument) {
    if (pDocument == nullptr)
        return CObjectPtr();
    // An AcroForm entry that is not a dictionary counts as absent, so the result can serve
    // directly as the fallback of an attribute lookup.
    CObjectPtr pForm = pDocument->GetCatalog()["AcroForm"];
    return !pForm.IsNull() && pForm->IsDictionary() ? pForm : CObjectPtr();
}

// Whether the text at the position stands alone: bounded by the data's ends, white space or
// delimiters on both sides.
bool IsBoundary(unsigned char c) {
    return c == 0 || std::strchr(" \t\r\n\f()<>[]{}/%", c) != nullptr;
}

// After a rejected hit the search resumes one character further on, so overlapping hits are tried
// too. "1 g" is not found in "11 g", where a digit stands before it, nor in "1 gs", where a letter
// follows.
const char* FindWhole(const char* szData, const std::string& text) {
    for (const char* p = std::strstr(szData, text.c_str()); p != nullptr; p = std::strstr(p + 1, text.c_str())) {
        const bool bStart = p == szData || IsBoundary(static_cast<unsigned char>(p[-1]));
        if (bStart && IsBoundary(static_cast<unsigned char>(p[text.size()])))
            return p;
    }
    return nullptr;
}

std::string ColorText(const DOC::CColorValue& c, const char* szOperator) {
    char buffer[256];
    const double* v = c.m_aComponents;
    switch (c.m_nCount) {
    case 1:
        FormatString(buffer, sizeof buffer, "%f %s", v[0], szOperator);
        break;
    case 3:
        FormatString(buffer, sizeof buffer, "%f %f %f %s", v[0], v[1], v[2], szOperator);
        break;
    case 4:
        FormatString(buffer, sizeof buffer, "%f %f %f %f %s", v[0], v[1], v[2], v[3], szOperator);
        break;
    default:
        // The empty string marks a component count without a textual form; AddEntry then drops the
        // pair.
        return std::string();
    }
    return buffer;
}

const char* DeviceOperator(int nCount, bool bStroke) {
    switch (nCount) {
    case 1:
        return bStroke ? "G" : "g";
    case 3:
        return bStroke ? "RG" : "rg";
    case 4:
        return bStroke ? "K" : "k";
    default:
        return nullptr;
    }
}

// The table is ordered by priority: SetColor tries the entries from the front and applies the
// first that matches. A repeated search text keeps its first replacement.
void AddEntry(std::vector<std::pair<std::string, std::string>>& table, std::string from, std::string to) {
    if (from.empty() || to.empty())
        return;
    for (const auto& entry : table)
        if (entry.first == from)
            return;
    table.emplace_back(std::move(from), std::move(to));
}

} // namespace

// Visibility and placement -------------------------------------------------------------------

bool CAnnotationModel::IsVisible(bool bPrinting) const {
    // The Invisible flag matters just for annotations of unknown type; a known type passes on to
    // the checks below.
    if ((m_nFlags & eAnnotFlagInvisible) != 0 && GetType() == eAnnotUnknown)
        return false;
    if ((m_nFlags & eAnnotFlagHidden) != 0)
        return false;
    // Printing depends on the Print flag alone once Hidden is ruled out, so NoView does not keep
    // an annotation off paper.
    if (bPrinting)
        return (m_nFlags & eAnnotFlagPrint) != 0;
    // Hides the annotation on screen when NoView is set and ToggleNoView is not; with both set it
    // is shown.
    return (m_nFlags & (eAnnotFlagNoView | eAnnotFlagToggleNoView)) != eAnnotFlagNoView;
}

int CAnnotationModel::GetPageRotation() const {
    return m_pPage != nullptr && m_pPage->GetObject() != nullptr ? m_pPage->GetRotate() : 0;
}

BSE::CRect CAnnotationModel::GetDisplayRect() const { return RotateNoRotateRect(m_rect, GetPageRotation(), m_nFlags); }

// Turns the rectangle about its upper-left corner (x1, y2), which stays fixed, so that the
// annotation looks upright on a rotated page. Without the NoRotate flag, or for an angle other
// than 90, 180 or 270, the rectangle comes back unchanged.
BSE::CRect RotateNoRotateRect(const BSE::CRect& r, int nRotation, int nFlags) {
    int n = nRotation;
    while (n < 0)
        n += 360;
    while (n > 360)
        n -= 360;
    if ((nFlags & eAnnotFlagNoRotate) == 0 || (n != 90 && n != 180 && n != 270))
        return r;
    const double w = r.x2 - r.x1, h = r.y2 - r.y1;
    // Width and height change places at 90 and 270. At 90 the rectangle 10 10 110 60 has w = 100
    // and h = 50 and becomes 10 60 60 160.
    if (n == 90)
        return BSE::CRect(r.x1, r.y2, r.x1 + h, r.y2 + w);
    if (n == 180)
        return BSE::CRect(r.x1 - w, r.y2, r.x1, r.y2 + h);
    return BSE::CRect(r.x1 - h, r.y2 - w, r.x1, r.y2);
}

// Computes A, which fits the transformed BBox of the appearance into the effective rectangle. M is
// input and output: with NoRotate its incoming value is replaced by a rotation, otherwise the
// caller's value is kept and combined with the stream's Matrix.
void ComputeAppearanceMatrix(BSE::CTransformMatrix& M, PDF::CObject* pStream, const BSE::CRect& R, int nRotation,
                             int nFlags, BSE::CTransformMatrix& A, BSE::CRect& effective) {
    const int n = NormalizeRotation(nRotation);
    CObjectPtr pMatrix = BSE::IsNull(pStream) ? CObjectPtr() : (*pStream)["Matrix"];
    const BSE::CTransformMatrix F = ReadMatrix(pMatrix.Get());
    if ((nFlags & eAnnotFlagNoRotate) != 0) {
        const double w = R.x2 - R.x1, h = R.y2 - R.y1;
        switch (n) {
        case 90:
            // The offsets move the turned box back to the origin: a w by h box at 0 0 lands on 0 0
            // h w.
            M = BSE::CTransformMatrix(0, 1, -1, 0, h, 0);
            break;
        case 180:
            M = BSE::CTransformMatrix(-1, 0, 0, -1, w, h);
            break;
        case 270:
            M = BSE::CTransformMatrix(0, -1, 1, 0, 0, w);
            break;
        default:
            M = BSE::CTransformMatrix(1, 0, 0, 1, 0, 0);
            break;
        }
    }
    M = Product(M, F);
    effective = RotateNoRotateRect(R, n, nFlags);
    const double w = effective.x2 - effective.x1, h = effective.y2 - effective.y1;
    // Without a BBox array the effective rectangle's own size stands in, so an unrotated
    // appearance with an identity matrix is drawn at scale 1.
    BSE::CRect B(0, 0, w, h);
    CObjectPtr pBox = BSE::IsNull(pStream) ? CObjectPtr() : (*pStream)["BBox"];
    if (!pBox.IsNull() && pBox->IsArray())
        B = ReadRect(pBox.Get());
    const BSE::CRect T = BoxOfCorners(B, M);
    // A box without extent gets scale 0 instead of a division by zero. For T = 0 0 100 50 and the
    // effective rectangle 10 10 60 35, both scales are 0.5 and both offsets are 10.
    const double sx = T.x2 - T.x1 != 0 ? w / (T.x2 - T.x1) : 0;
    const double sy = T.y2 - T.y1 != 0 ? h / (T.y2 - T.y1) : 0;
    A = BSE::CTransformMatrix(sx, 0, 0, sy, effective.x1 - T.x1 * sx, effective.y1 - T.y1 * sy);
}

// The outputs are filled even when there is no appearance stream; the return value tells the
// caller whether one was found.
bool CMarkupAnnotation::ComputeAppearanceMatrix(BSE::CTransformMatrix& M, int nKind, const char* szState,
                                                BSE::CTransformMatrix& A, BSE::CRect& effective) const {
    CObjectPtr pStream = GetAppearance(nKind, szState);
    PDF::ComputeAppearanceMatrix(M, pStream.Get(), m_rect, GetPageRotation(), m_nFlags, A, effective);
    return !pStream.IsNull();
}

// Form fields --------------------------------------------------------------------------------

CObjectPtr GetInheritableFieldAttribute(PDF::CObject* pField, const char* szKey, PDF::CObject* pFallback) {
    // Climbs the Parent chain and returns the first value found, so the nearest field wins. The
    // fallback is asked when the chain ends without a value, including when it ends at a loop.
    if (szKey == nullptr)
        return CObjectPtr();
    std::unordered_set<PDF::CObject*> visited;
    std::unordered_set<int> visitedNumbers;
    CObjectPtr d(pField);
    while (!d.IsNull() && d->IsDictionary()) {
        CObjectPtr pValue = d[szKey];
        if (!pValue.IsNull())
            return pValue;
        visited.insert(d.Get());
        if (d->GetObjNumber() > 0)
            visitedNumbers.insert(d->GetObjNumber());
        CObjectPtr pParent = d["Parent"];
        if (pParent.IsNull())
            break;
        // The object number is compared as well as the pointer, so a parent that comes back as a
        // different object with the same number still stops the climb. Without this check a field
        // that is its own ancestor would loop forever.
        if (visited.count(pParent.Get()) != 0 ||
            (pParent->GetObjNumber() > 0 && visitedNumbers.count(pParent->GetObjNumber()) != 0)) {
            BSE_TRACE("E", "PDF Annotation", "Loop in form field hierarchy detected.");
            break;
        }
        d = pParent;
    }
    return BSE::IsNull(pFallback) ? CObjectPtr() : (*pFallback)[szKey];
}

CObjectPtr CAnnotationModel::GetInheritableFieldAttribute(const char* szKey, PDF::CObject* pFallback) const {
    return PDF::GetInheritableFieldAttribute(m_pObject.Get(), szKey, pFallback);
}

int CAnnotationModel::GetFieldType() const {
    return FieldTypeOf(GetInheritableFieldAttribute("FT", AcroFormOf(m_pDocument).Get()));
}

int CAnnotationModel::GetFieldFlags() const {
    CObjectPtr p = GetInheritableFieldAttribute("Ff", AcroFormOf(m_pDocument).Get());
    return !p.IsNull() && (p->IsInteger() || p->IsReal()) ? static_cast<int>(p->GetIntegerValue()) : 0;
}

// The widget's separate field entries take precedence over the inherited lookup. An FT found there
// is final even if it is not a valid type name: the result is then 4, not the inherited type.
int CWidgetAnnotation::GetFieldType() const {
    CObjectPtr pFT = m_pFieldEntries.IsNull() ? CObjectPtr() : m_pFieldEntries["FT"];
    return pFT.IsNull() ? CAnnotationModel::GetFieldType() : FieldTypeOf(pFT);
}

int CWidgetAnnotation::GetFieldFlags() const {
    CObjectPtr p = m_pFieldEntries.IsNull() ? CObjectPtr() : m_pFieldEntries["Ff"];
    if (p.IsNull())
        return CAnnotationModel::GetFieldFlags();
    // An entry of the wrong type yields 0 and does not fall back to the inherited flags.
    return p->IsInteger() || p->IsReal() ? static_cast<int>(p->GetIntegerValue()) : 0;
}

bool CAnnotationModel::IsTextOrChoiceField() const {
    const int n = GetFieldType();
    return n == 1 || n == 2;
}

bool CAnnotationModel::CreateStateAppearance(int nKind, const char* szState) {
    // Restricted to type 0, the button fields, with flag bit 0x10000 clear, and to callers that
    // name a state.
    if (GetFieldType() != 0 || (GetFieldFlags() & 0x10000) != 0 || szState == nullptr)
        return false;
    return CreateAppearance(nKind, szState, true);
}

// Recolouring --------------------------------------------------------------------------------

void CMarkupAnnotation::ReplaceColorOperators(const DOC::CColorValue& o, const DOC::CColorValue& c,
                                              std::vector<std::pair<std::string, std::string>>& table) {
    // These operators are entered before the device ones, so they are also searched first.
    for (const char* szOperator : {"scn", "SCN", "sc", "SC"})
        AddEntry(table, ColorText(o, szOperator), ColorText(c, szOperator));
    for (bool bStroke : {true, false}) {
        const char* szOld = DeviceOperator(o.m_nCount, bStroke);
        const char* szNew = DeviceOperator(c.m_nCount, bStroke);
        if (szOld == nullptr)
            break;
        // Old and new operator are chosen separately because each device operator also selects its
        // colour space. Red turned into a mid grey thus replaces an "rg" by a "g" with a single
        // operand.
        if (szNew != nullptr)
            AddEntry(table, ColorText(o, szOld), ColorText(c, szNew));
    }
    // An RGB colour with equal components may have been written as grey, so black is also looked
    // up as one component with "g" or "G". The recursion stops after one level because the grey
    // colour has a single component.
    if (o.m_nCount == 3 && o.m_aComponents[0] == o.m_aComponents[1] && o.m_aComponents[1] == o.m_aComponents[2]) {
        DOC::CColorValue gray;
        gray.m_aComponents[0] = o.m_aComponents[0], gray.m_nCount = 1;
        ReplaceColorOperators(gray, c, table);
    }
}

void CMarkupAnnotation::SetColor(const DOC::CColorValue& color) {
    // The old colour is copied before the base class sets the new one, since the search texts are
    // built from it.
    const DOC::CColorValue old = m_color;
    CAnnotationModel::SetColor(color);
    if (old.m_nCount <= 0)
        return;
    const char* szState = GetAppearanceState();
    CObjectPtr pOld = GetAppearance(eAppearanceNormal, szState);
    if (pOld.IsNull() || m_pObject.IsNull())
        return;
    std::vector<std::pair<std::string, std::string>> table;
    ReplaceColorOperators(old, color, table);
    CFile* pFile = m_pObject->GetFile();
    CObjectPtr pNew = pFile != nullptr ? pFile->CreateIndirectObject(0, 0, 3) : CObjectPtr();
    if (pNew.IsNull())
        return;
    BSE::CObjectPtr<IByteStream> pIn(GetDecodedStream(pOld.Get()));
    if (pIn.IsNull())
        return;
    char head[256] = {};
    // At most 255 bytes are read, which leaves room for the terminating zero. A colour set later
    // in the stream is not found.
    const std::size_t nHead = pIn->ReadAll(reinterpret_cast<unsigned char*>(head), 255);
    head[nHead] = 0;
    // The head is searched as text up to its first zero byte.
    for (const auto& entry : table) {
        const char* p = FindWhole(head, entry.first);
        if (p == nullptr)
            continue;
        BSE_TRACE("I", "PDF Annotation", "Color operator replacement: %s -> %s", entry.first.c_str(), entry.second.c_str());
        const char* szHead = head;
        std::string data(szHead, static_cast<std::size_t>(p - szHead));
        data += entry.second;
        const char* pAfter = p + entry.first.size();
        // The length comes from nHead, not from the terminator, so bytes after an embedded zero
        // are carried over as well.
        data.append(pAfter, static_cast<std::size_t>(szHead + nHead - pAfter));
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(4096, 4096));
        pData->Write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        unsigned char block[256];
        // The input already stands behind the head, so this copies the remainder; a short block
        // marks its end.
        for (std::size_t n; (n = pIn->ReadAll(block, sizeof block)) > 0;) {
            pData->Write(block, n);
            if (n < sizeof block)
                break;
        }
        pData->Reset();
        pNew->Encode(pData, "FlateDecode", nullptr);
        for (int i = pOld->GetBegin(); i != pOld->GetEnd(); i = pOld->GetNext(i)) {
            const char* szKey = pOld->GetKey(i);
            // Filter, DecodeParms and Length describe the old encoding and would be wrong for the
            // newly encoded data. Other entries, such as BBox and Resources, are taken over.
            if (szKey == nullptr || std::strcmp(szKey, "AS") == 0 || std::strcmp(szKey, "Filter") == 0 ||
                std::strcmp(szKey, "DecodeParms") == 0 || std::strcmp(szKey, "Length") == 0)
                continue;
            pNew->AddEntry(szKey, pOld->GetValue(i));
        }
        // An appearance held without a state is exchanged in place, which needs the modified flag
        // set by hand; otherwise the new stream is stored under the current state.
        if (m_stateless[eAppearanceNormal] == pOld)
            m_stateless[eAppearanceNormal] = pNew, m_bModified = true;
        else
            SetAppearance(eAppearanceNormal, szState, pNew);
        return;
    }
    BSE_TRACE("E", "PDF Annotation", "Failed to adjust appearance stream of annotation %d.", m_pObject->GetObjNumber());
}

} // namespace PDF
