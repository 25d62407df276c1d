// Text runs.
#include "text/fonts/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "pdf/objects/object.h"
#include "pdf/objects/utilities.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Keeps a run of text as two parallel arrays, characters and their widths and advances, and turns
// distances along the run into device points through the text matrix and then the CTM. AppendCodes
// stores characters and metrics together and moves the caller's text state on. SetText stores
// characters only, and GetDisplacement measures them through Recompute when the first width is
// zero. Boxes, positions and angles work from whatever metrics are stored at the time.
// GetPositions answers from a cache until SetCount, Clear or Recompute drops it.
void Identity(double m[6]) {
    const double id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(m, id, sizeof id);
}

// a × b: first a, then b (row vectors).
void Multiply(const double a[6], const double b[6], double out[6]) {
    // The product is built in a local array first, so out may be the same array as a or b.
    const double r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                         a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                         a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::memcpy(out, r, sizeof r);
}

// When realloc fails, the old block stays allocated. The throw happens before the caller assigns
// the result, so the run keeps its old pointer and can still free it.
void* Grow(void* p, std::size_t n) {
    void* q = std::realloc(p, n);
    if (q == nullptr)
        throw BSE::GetOutOfMemoryError();
    return q;
}

} // namespace

CText::CText(CFont* pFont) : m_aReserved{0, 0}, m_dFontSize(1), m_dHorizontalScaling(1), m_dRise(0), m_pFont(pFont) {
    Identity(m_aCTM);
    Identity(m_aTextMatrix);
}

// The matrices are copied, so the run keeps its own origin while AppendCodes moves the state's
// text matrix. The font is held as a plain pointer and the destructor does not delete it.
CText::CText(const CTextState& state)
    : m_aReserved{0, 0}, m_dFontSize(state.m_dFontSize), m_dHorizontalScaling(state.m_dHorizontalScaling),
      m_dRise(state.m_dRise), m_pFont(state.m_pFont), m_bVertical(state.m_nWMode != 0),
      m_dCharSpacing(state.m_dCharSpacing), m_dWordSpacing(state.m_dWordSpacing), m_dLeading(state.m_dLeading) {
    std::memcpy(m_aCTM, state.m_aCTM, sizeof m_aCTM);
    std::memcpy(m_aTextMatrix, state.m_aTextMatrix, sizeof m_aTextMatrix);
}

CText::~CText() {
    Clear();
}

// The two arrays come from realloc and go to free; the positions come from new[] and go to
// delete[]. The null pointers and the zero capacity let SetCount start afresh afterwards and make
// a second Clear harmless.
void CText::Clear() {
    std::free(m_pMetrics);
    std::free(m_pChars);
    delete[] m_pPositions;
    m_pMetrics = nullptr;
    m_pChars = nullptr;
    m_pPositions = nullptr;
    m_nCapacity = 0;
    m_nCount = 0;
}

void CText::SetCount(int nCount) {
    delete[] m_pPositions;
    m_pPositions = nullptr;
    if (nCount < 0)
        nCount = 0;
    // Testing with >= keeps at least one slot beyond the count. A count of 63 gives (63 + 64) / 64
    // * 64 = 64 slots, and a count of 64 gives 128. A smaller count keeps the capacity and the old
    // contents.
    if (nCount >= m_nCapacity) {
        const int nCapacity = (nCount + 64) / 64 * 64;
        m_pMetrics = static_cast<SMetrics*>(Grow(m_pMetrics, sizeof(SMetrics) * static_cast<std::size_t>(nCapacity)));
        m_pChars = static_cast<unsigned short*>(
            Grow(m_pChars, sizeof(unsigned short) * static_cast<std::size_t>(nCapacity)));
        // realloc leaves the added part uninitialised, so just the slots from the old capacity
        // onwards are zeroed. m_nCapacity must therefore still hold the old value here.
        std::memset(m_pMetrics + m_nCapacity, 0, sizeof(SMetrics) * static_cast<std::size_t>(nCapacity - m_nCapacity));
        std::memset(m_pChars + m_nCapacity, 0,
                    sizeof(unsigned short) * static_cast<std::size_t>(nCapacity - m_nCapacity));
        m_nCapacity = nCapacity;
    }
    m_nCount = nCount;
}

void CText::SetText(const unsigned short* szText) {
    if (szText == nullptr) {
        Clear();
        return;
    }
    CEncoding* pEncoding = m_pFont != nullptr ? m_pFont->GetEncoding() : nullptr;
    // Without an encoding the run keeps the text it had.
    if (pEncoding == nullptr)
        return;
    m_bVertical = pEncoding->GetWMode() != 0;
    const int n = static_cast<int>(BSE::StrLenU16(szText));
    // Only characters are written here. Metrics in fresh slots are zero, and a zero first width is
    // what makes GetDisplacement call Recompute.
    SetCount(n);
    std::memcpy(m_pChars, szText, sizeof(unsigned short) * static_cast<std::size_t>(n));
}

void CText::AppendCodes(CTextState& state, const unsigned char* pCodes, int nLength) {
    CFont* pFont = state.m_pFont;
    if (pFont == nullptr || pCodes == nullptr || nLength <= 0)
        return;
    const bool bComposite = pFont->IsComposite();
    CEncoding* pEncoding = pFont->GetEncoding();
    const IToUnicode* pMap = pFont->GetToUnicode();
    const bool bVertical = state.m_nWMode != 0;
    // Widths of composite fonts are in thousandths of the font size; other fonts bring their own
    // scale.
    const double scale = bComposite ? 0.001 : pFont->GetGlyphScale();
    for (int i = 0; i < nLength; ++i) {
        int cid = pCodes[i];
        bool bSpace = pCodes[i] == 32;
        if (bComposite && pEncoding != nullptr) {
            // Each byte is tried as a one-byte code first. If it has no CID, it becomes the high
            // byte of a two-byte code: 0x12 0x34 is looked up as 0x1234, and a lone 0x12 at the
            // end as 0x1200. A code that still has no CID shows CID 0.
            cid = pEncoding->GetCIDFromCode1(pCodes[i]);
            if (cid < 0 || cid == 0xFFFF) {
                const unsigned int code = i + 1 < nLength ? (pCodes[i] << 8 | pCodes[i + 1]) : (pCodes[i] << 8);
                ++i;
                cid = pEncoding->GetCIDFromCode2(static_cast<unsigned short>(code));
                if (cid < 0 || cid == 0xFFFF)
                    cid = 0;
                // Word spacing belongs to the one-byte code 32 alone, so a two-byte code whose
                // first byte is 32 must not get it.
                bSpace = false;
            }
        }
        unsigned short u[4] = {};
        const int n = pMap != nullptr ? pMap->GetUnicode(static_cast<unsigned short>(cid), u, 4) : 0;
        // A slot holds one UTF-16 unit. A code that maps to several units, or to none, is stored
        // as its CID instead.
        const unsigned short ch = n == 1 ? u[0] : static_cast<unsigned short>(cid);
        const double extra = state.m_dCharSpacing + (bSpace ? state.m_dWordSpacing : 0);
        SMetrics metrics;
        if (bVertical) {
            metrics.m_dWidth = pFont->GetVerticalWidth(cid) * scale * state.m_dFontSize;
            metrics.m_dAdvance = extra + metrics.m_dWidth;
        } else {
            const double w = pFont->GetWidth(cid) * scale;
            metrics.m_dWidth = w * state.m_dFontSize * state.m_dHorizontalScaling;
            // Horizontal scaling applies to the spacing as well as the glyph, but not in vertical
            // mode. With a glyph width of 500 at 0.001, size 12, character spacing 0.5 and scaling
            // 0.5, the width is 3 and the advance (6 + 0.5) * 0.5 = 3.25.
            metrics.m_dAdvance = (w * state.m_dFontSize + extra) * state.m_dHorizontalScaling;
        }
        const int k = m_nCount;
        // SetCount may move both arrays and changes m_nCount, so the index is taken before it and
        // the slots are written after it.
        SetCount(k + 1);
        m_pChars[k] = ch;
        m_pMetrics[k] = metrics;
        double* m = state.m_aTextMatrix;
        if (bVertical) {
            // This is a translation in text space ahead of the matrix: the advance is multiplied
            // by the row of the writing axis, and the linear part of the matrix stays as it is.
            m[4] += metrics.m_dAdvance * m[2];
            m[5] += metrics.m_dAdvance * m[3];
        } else {
            m[4] += metrics.m_dAdvance * m[0];
            m[5] += metrics.m_dAdvance * m[1];
        }
    }
    m_bVertical = bVertical;
}

// Coordinates are in text space with font size and scaling already applied, as in the stored
// metrics. The rise is not added here; callers that need it add it to y.
void CText::Map(double x, double y, double& outX, double& outY) const {
    const double* t = m_aTextMatrix;
    const double ux = t[0] * x + t[2] * y + t[4], uy = t[1] * x + t[3] * y + t[5];
    const double* c = m_aCTM;
    outX = c[0] * ux + c[2] * uy + c[4];
    outY = c[1] * ux + c[3] * uy + c[5];
}

void CText::GetQuadrilateral(SQuadrilateral& quad, int nFirst, int nCount) {
    // The range is clamped to the run, and a negative count means up to the end. In a run of 10,
    // first 8 with count 5 covers characters 8 and 9.
    nFirst = nFirst < 0 ? 0 : nFirst > m_nCount ? m_nCount : nFirst;
    const int nEnd = nCount < 0 || nFirst + nCount > m_nCount ? m_nCount : nFirst + nCount;
    double start = 0;
    for (int i = 0; i < nFirst; ++i)
        start += m_pMetrics[i].m_dAdvance;
    double end = start;
    if (nEnd > nFirst) {
        for (int i = nFirst; i < nEnd - 1; ++i)
            end += m_pMetrics[i].m_dAdvance;
        // The last character adds its width and not its advance, so trailing spacing stays outside
        // the box. An empty range leaves start equal to end.
        end += m_pMetrics[nEnd - 1].m_dWidth;
    }
    double x1, y1, x2, y2;
    if (m_bVertical) {
        // These are the default extents across the line. At size 12 a horizontal run reaches from
        // -3 to 12 around the baseline, and a vertical one from -4.8 to 4.8 around its centre
        // line.
        x1 = -0.4 * m_dFontSize;
        x2 = 0.4 * m_dFontSize;
        y1 = y2 = 0;
    } else {
        y1 = -0.25 * m_dFontSize;
        y2 = m_dFontSize;
        x1 = x2 = 0;
    }
    if (m_pFont != nullptr && m_pFont->GetFontType() == -1) {
        SFontRect box;
        if (!m_pFont->ComputeFontBBox(box)) {
            CObject* pDict = m_pFont->GetDictionary();
            BSE::CRect r = ReadRect(pDict != nullptr ? (*pDict)["FontBBox"] : CObjectPtr());
            box = SFontRect{r.x1, r.y1, r.x2, r.y2};
        }
        double m[6];
        m_pFont->GetFontMatrix(m);
        // The box is in glyph space, so the diagonal of the font matrix and the font size bring it
        // to text space: a top of 750 with m[3] = 0.001 at size 12 becomes 9. min and max accept a
        // box with swapped corners.
        const double bx1 = std::min(box.x1, box.x2) * m[0] * m_dFontSize, bx2 = std::max(box.x1, box.x2) * m[0] * m_dFontSize;
        const double by1 = std::min(box.y1, box.y2) * m[3] * m_dFontSize, by2 = std::max(box.y1, box.y2) * m[3] * m_dFontSize;
        if (m_bVertical) {
            x1 = bx1;
            x2 = bx2;
        } else {
            y1 = by1;
            y2 = by2;
        }
    }
    SPoint corners[4];
    if (m_bVertical) {
        corners[0] = {x1, start};
        corners[1] = {x1, end};
        corners[2] = {x2, end};
        corners[3] = {x2, start};
    } else {
        corners[0] = {start, y1};
        corners[1] = {end, y1};
        corners[2] = {end, y2};
        corners[3] = {start, y2};
    }
    for (int i = 0; i < 4; ++i)
        Map(corners[i].x, corners[i].y + m_dRise, quad.m_aCorners[i].x, quad.m_aCorners[i].y);
    quad.m_dLeft = quad.m_dRight = quad.m_aCorners[0].x;
    quad.m_dBottom = quad.m_dTop = quad.m_aCorners[0].y;
    // The matrices may rotate or mirror the run, so the bounding box has to look at each of the
    // four corners.
    for (const SPoint& p : quad.m_aCorners) {
        quad.m_dLeft = std::min(quad.m_dLeft, p.x);
        quad.m_dRight = std::max(quad.m_dRight, p.x);
        quad.m_dBottom = std::min(quad.m_dBottom, p.y);
        quad.m_dTop = std::max(quad.m_dTop, p.y);
    }
}

void CText::GetBounds(double& left, double& bottom, double& right, double& top, int nFirst, int nCount) {
    SQuadrilateral quad;
    GetQuadrilateral(quad, nFirst, nCount);
    left = quad.m_dLeft;
    bottom = quad.m_dBottom;
    right = quad.m_dRight;
    top = quad.m_dTop;
}

const CText::SPoint* CText::GetPositions() {
    if (m_pPositions != nullptr)
        return m_pPositions;
    m_pPositions = new SPoint[static_cast<std::size_t>(m_nCount) + 1];
    double along = 0;
    for (int i = 0; i <= m_nCount; ++i) {
        if (m_bVertical)
            Map(0, along + m_dRise, m_pPositions[i].x, m_pPositions[i].y);
        else
            Map(along, m_dRise, m_pPositions[i].x, m_pPositions[i].y);
        // The final step uses the width, so the end point leaves out trailing spacing just as
        // GetQuadrilateral and GetDisplacement do. An empty run yields one point, its origin.
        if (i < m_nCount)
            along += i == m_nCount - 1 ? m_pMetrics[i].m_dWidth : m_pMetrics[i].m_dAdvance;
    }
    return m_pPositions;
}

const unsigned short* CText::GetLowerText() {
    if (m_nCount == 0)
        return m_pChars;
    // The run's own text is changed in place. The lowering works on a copy with a terminator
    // because the slot after the last character is not sure to hold zero.
    std::vector<unsigned short> s(m_pChars, m_pChars + m_nCount);
    s.push_back(0);
    BSE::StrLowerU16(s.data());
    std::memcpy(m_pChars, s.data(), sizeof(unsigned short) * static_cast<std::size_t>(m_nCount));
    return m_pChars;
}

const unsigned short* CText::GetFontName() {
    if (m_pFont == nullptr)
        return nullptr;
    const unsigned short* name = m_pFont->GetName();
    const std::size_t n = BSE::StrLenU16(name);
    // At least one character must follow the plus sign: "ABCDEF+Name" becomes "Name", while
    // "ABCDEF+" stays whole. The returned pointer refers to m_fontName, which the next call
    // assigns again.
    bool bTag = n > 7 && name[6] == '+';
    for (int i = 0; i < 6 && bTag; ++i)
        bTag = name[i] >= 'A' && name[i] <= 'Z';
    m_fontName = bTag ? name + 7 : name;
    return m_fontName.GetData();
}

namespace {
double Distance(double dx, double dy) {
    if (dx == 0)
        return std::fabs(dy);
    if (dy == 0)
        return std::fabs(dx);
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

// Measures a vector one font size long on the text y axis. The rise and the translations are in
// both points and cancel out, so size 12 under a uniform scale of 2 gives 24.
double CText::GetFontSizeOnDevice() {
    double x0, y0, x1, y1;
    Map(0, m_dRise, x0, y0);
    Map(0, m_dFontSize + m_dRise, x1, y1);
    return Distance(x1 - x0, y1 - y0);
}

double CText::GetAverageWidthOnDevice() {
    const double w = m_pFont != nullptr ? m_pFont->GetAverageWidth() : 0;
    double x0, y0, x1, y1;
    Map(0, 0, x0, y0);
    Map(w * m_dFontSize / 1000, 0, x1, y1);
    return Distance(x1 - x0, y1 - y0);
}

void CText::Recompute() {
    if (m_pFont == nullptr)
        return;
    const IToUnicode* pMap = m_pFont->GetToUnicode();
    const double scale = m_pFont->IsComposite() ? 0.001 : m_pFont->GetGlyphScale();
    for (int i = 0; i < m_nCount; ++i) {
        // The code is recovered from the stored character; a character without a code keeps its
        // metrics. The formulas below must stay in step with those in AppendCodes.
        const int code = CEncoding::GetCodeFromUnicode(pMap, m_pChars[i]);
        if (code < 0)
            continue;
        const bool bSpace = m_pChars[i] == 0x20;
        const double extra = m_dCharSpacing + (bSpace ? m_dWordSpacing : 0);
        if (m_bVertical) {
            m_pMetrics[i].m_dWidth = m_pFont->GetVerticalWidth(code) * scale * m_dFontSize;
            m_pMetrics[i].m_dAdvance = extra + m_pMetrics[i].m_dWidth;
        } else {
            const double w = m_pFont->GetWidth(code) * scale;
            m_pMetrics[i].m_dWidth = w * m_dFontSize * m_dHorizontalScaling;
            m_pMetrics[i].m_dAdvance = (w * m_dFontSize + extra) * m_dHorizontalScaling;
        }
    }
    delete[] m_pPositions;
    m_pPositions = nullptr;
}

bool CText::GetDisplacement(double& dx, double& dy) {
    dx = dy = 0;
    if (m_nCount == 0)
        return false;
    // A first width of zero is taken to mean that the run has not been measured.
    if (m_pMetrics[0].m_dWidth == 0)
        Recompute();
    double along = 0;
    for (int i = 0; i < m_nCount - 1; ++i)
        along += m_pMetrics[i].m_dAdvance;
    along += m_pMetrics[m_nCount - 1].m_dWidth;
    double x0, y0, x1, y1;
    Map(0, 0, x0, y0);
    if (m_bVertical)
        Map(0, along, x1, y1);
    else
        Map(along, 0, x1, y1);
    dx = x1 - x0;
    dy = y1 - y0;
    return true;
}

double CText::GetLength() {
    double dx, dy;
    if (!GetDisplacement(dx, dy))
        return 0;
    // Backwards when the displacement opposes the writing direction on the device.
    double x0, y0, x1, y1;
    Map(0, 0, x0, y0);
    // Vertical writing runs down, towards negative y. A total of -24 under identity matrices gives
    // the displacement (0, -24) and the direction (0, -1), so the dot product is 24 and the length
    // is positive.
    if (m_bVertical)
        Map(0, -1, x1, y1);
    else
        Map(1, 0, x1, y1);
    const double dot = dx * (x1 - x0) + dy * (y1 - y0);
    const double length = std::sqrt(dx * dx + dy * dy);
    return dot < 0 ? -length : length;
}

double CText::GetAngle() {
    if (m_nCount == 0)
        return 0;
    const SPoint* p = GetPositions();
    const double dx = p[m_nCount].x - p[0].x, dy = p[m_nCount].y - p[0].y;
    // A level run gives exactly 0 or pi. atan2 would return -pi for a negative zero dy with a
    // negative dx. The angle is in radians.
    if (dy == 0)
        return dx < 0 ? M_PI : 0;
    return std::atan2(dy, dx);
}

void CText::GetRenderingMatrix(double m[6]) const {
    // Size, horizontal scaling and rise act first, then the text matrix, then the CTM. The result
    // places the start of the run; advances of later characters are not in it.
    const double trm[6] = {m_dFontSize * m_dHorizontalScaling, 0, 0, m_dFontSize, 0, m_dRise};
    double tmp[6];
    Multiply(trm, m_aTextMatrix, tmp);
    Multiply(tmp, m_aCTM, m);
}

} // namespace PDF
