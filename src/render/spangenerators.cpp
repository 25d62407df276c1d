/*
 * Produces the pixels of one row span at a time for shadings, triangles, rendered forms, glyphs
 * and soft masks. Installed factory functions build a generator for a target surface; its
 * constructor does the work that doesn't depend on the row, such as colour conversion and lookup
 * tables, and Generate then answers for a row and a span. Shading generators map each pixel centre
 * through a matrix into shading space, while forms and glyphs shift whole pixels. An empty span
 * gives null, whereas pixels that nothing paints are left as zero bytes. The triangle generator
 * needs SetTriangle before Generate, and the two soft mask generators share an image generator and
 * a 256-entry transfer table.
 */
#include "render/spangenerators.h"
#include "render/meshes.h"

#include <cmath>
#include <cstring>

#include "colour/function.h"
#include "render/engine/colgen.h"
#include "render/engine/colortransform.h"

namespace PDF {

namespace {

// Two bytes beyond the colour components mean that a pixel starts with two alpha bytes: three
// components in a five-byte sample pass, three in a three-byte sample don't.
bool SpanHasAlphaBytes(const REN::ISurface* p) { return p && p->GetSampleSize() == p->GetComponentCount() + 2; }

// floor of a double limited to the int range.
int FloorToInt(double t) {
    // The negated comparison also catches a NaN, which ends up at the lower limit. Without the two
    // limits the cast of a huge value to int would be undefined.
    if (!(t > -1e9))
        return -1000000000;
    if (!(t < 1e9))
        return 1000000000;
    return static_cast<int>(std::floor(t));
}

// The ceiling counterpart, with the same limits and the same result for a NaN.
int CeilToInt(double t) {
    if (!(t > -1e9))
        return -1000000000;
    if (!(t < 1e9))
        return 1000000000;
    return static_cast<int>(std::ceil(t));
}

// int(t × 255) for 0 ≤ t ≤ 1.
int EntryOf(double t) {
    // Truncates, so 0.5 gives 127 and only t = 1 reaches entry 255. The clamp keeps the result
    // usable as an index into a 256-entry table.
    const int k = static_cast<int>(t * 255);
    return k < 0 ? 0 : k > 255 ? 255 : k;
}

// Returns a transform only if its source pixels consist of colour components alone, since callers
// hand it plain component values without alpha bytes. Null means that no such conversion exists;
// ColorToPixel then leaves its pixel zero. The pointer comes from the target's transform cache and
// isn't deleted here.
REN::CColorTransform* PlainTransform(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace) {
    if (!pTarget || !pColorSpace)
        return nullptr;
    REN::CColorTransform* p =
        REN::CColorTransformCache::Get(pTarget->GetColorTransformCache(), pColorSpace, pTarget->GetColorSpace(),
                                       pColorSpace->GetComponentCount(), pTarget->GetSampleSize(), false);
    return p && p->IsValid() && p->GetSourceSize() == p->GetSourceComponents() ? p : nullptr;
}

// The background pixel: the colour by the colour-to-bytes rule, all zeros without one.
void BackgroundPixel(REN::CColorTransform* pTransform, const DOC::CColorValue& background, int nPixelSize,
                     BSE::CBuffer<64>& out) {
    // The buffer keeps at least one byte even when there is no target, so the memset below has
    // storage to work on.
    out.Resize(nPixelSize > 0 ? static_cast<size_t>(nPixelSize) : 1);
    std::memset(out.GetData(), 0, out.GetSize());
    if (nPixelSize > 0 && background.m_nCount > 0)
        ColorToPixel(pTransform, background, out.GetData(), nPixelSize);
}

// The constructors installed into the engine's factory.
REN::CSpanGenerator* NewLuminosity(REN::ISurface*, REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                   CFunction* pTransfer, const DOC::CColorValue& backdrop) {
    return pSource ? new CLuminositySpanGenerator(pSource, accessor, pTransfer, backdrop) : nullptr;
}

REN::CSpanGenerator* NewAlpha(REN::ISurface*, REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                              CFunction* pTransfer) {
    return pSource ? new CAlphaSpanGenerator(pSource, accessor, pTransfer) : nullptr;
}

REN::CSpanGenerator* NewXObject(REN::ISurface* pTarget, REN::ISurface* pSource, int x, int y) {
    return pTarget && pSource ? new CXObjectSpanGenerator(pTarget, pSource, x, y) : nullptr;
}

REN::CSpanGenerator* NewGlyph(REN::ISurface*, REN::ISurface* pBitmap, double x, double y) {
    return pBitmap ? new CGlyphSpanGenerator(pBitmap, x, y) : nullptr;
}

// Takes over pFunction in either case: it is deleted here when there is no target, and otherwise
// by the generator's destructor. The caller must not delete it after the call.
REN::CSpanGenerator* NewType1(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                              const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                              const double domain[4], CFunction* pFunction) {
    if (!pTarget) {
        delete pFunction;
        return nullptr;
    }
    return new CType1ShadingPatternGenerator(pTarget, pColorSpace, matrix, background, domain, pFunction);
}

REN::CSpanGenerator* NewAxial(REN::ISurface* pTarget, int nType, DOC::IColorSpace* pColorSpace,
                              const BSE::CRect& area, const BSE::CTransformMatrix& matrix,
                              const DOC::CColorValue& background, const double* pCoords, bool bExtend0,
                              bool bExtend1, const DOC::CColorValue* pTable) {
    if (!pTarget || !pCoords || !pTable)
        return nullptr;
    // Type 3 reads six values from pCoords (centre and radius of two circles); any other type
    // takes the axial path and reads four. pTable must hold 256 colours for both.
    if (nType == 3)
        return new CType3ShadingPatternGenerator(pTarget, pColorSpace, area, matrix, background, pCoords, bExtend0,
                                                 bExtend1, pTable);
    return new CType2ShadingPatternGenerator(pTarget, pColorSpace, area, matrix, background, pCoords, bExtend0,
                                             bExtend1, pTable);
}

} // namespace

// The static initializer runs once, however often this is called, and C++ makes concurrent first
// calls wait for it.
void InstallSpanGenerators() {
    static const bool bInstalled = [] {
        // Starts from the table already in place, so that entries not assigned below keep their
        // constructors.
        EREI::SColGenConstructors table = EREI::GetColGenConstructors();
        table.pfnLuminosity = NewLuminosity;
        table.pfnAlpha = NewAlpha;
        table.pfnXObject = NewXObject;
        table.pfnGlyph = NewGlyph;
        table.pfnType1 = NewType1;
        table.pfnAxial = NewAxial;
        table.pfnMesh = NewMeshShading;
        EREI::SetColGenConstructors(&table);
        return true;
    }();
    (void)bInstalled;
}

// Samples the function at i / 255 for each byte value and stores the first output as a byte. An
// output of 0.5 is stored as 127, because the product is truncated. With no function, or one
// without inputs or outputs, the input value itself goes through the same steps.
void MakeTransferTable(CFunction* pFunction, unsigned char aTable[256]) {
    for (int i = 0; i < 256; ++i) {
        double in = i / 255.0;
        double out[CFunction::kMaxPairs] = {};
        out[0] = in; // a function that writes nothing leaves the input
        if (pFunction && pFunction->GetOutputCount() >= 1 && pFunction->GetInputCount() >= 1) {
            // Sized for the largest function, so that one with more than a single input finds
            // zeros for the rest.
            double inputs[CFunction::kMaxPairs] = {};
            inputs[0] = in;
            pFunction->Evaluate(inputs, out);
        }
        double v = out[0];
        // Written as a negation so that a NaN becomes 0 too; it must not reach the cast to an
        // integer below.
        if (!(v >= 0))
            v = 0;
        if (v > 1)
            v = 1;
        aTable[i] = static_cast<unsigned char>(static_cast<int>(255 * v));
    }
}

void ColorToPixel(REN::CColorTransform* pTransform, const DOC::CColorValue& color, unsigned char* pPixel,
                  int nPixelSize) {
    // Clears the pixel first, so it has a defined value even when no conversion follows.
    std::memset(pPixel, 0, static_cast<size_t>(nPixelSize));
    // The size check protects the caller's buffer: a transform made for another pixel size could
    // write past nPixelSize bytes or fill only part of them.
    if (pTransform && pTransform->GetDestinationSize() == nPixelSize)
        pTransform->ConvertColor(color.m_aComponents, pPixel);
}

// ---------------------------------------------------------------------------------------------
// Axial

CType2ShadingPatternGenerator::CType2ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                                             const BSE::CRect& bbox,
                                                             const BSE::CTransformMatrix& matrix,
                                                             const DOC::CColorValue& background, bool bExtend0,
                                                             bool bExtend1, const DOC::CColorValue* pTable)
    : m_bbox(bbox), m_matrix(matrix) {
    // This constructor holds what axial and radial shadings share; the geometry is set by the
    // constructor that delegates or derives from it.
    m_nSampleSize = pTarget ? pTarget->GetSampleSize() : 0;
    m_bAlphaBytes = SpanHasAlphaBytes(pTarget);
    m_pTransform = PlainTransform(pTarget, pColorSpace);
    m_bbox.Normalize();
    // A box without width or height means no clipping at all, not that everything is clipped.
    // Normalize has to come first, since Outside compares against x1 and y1 as the lower bounds.
    m_bUseBBox = m_bbox.x2 - m_bbox.x1 != 0 && m_bbox.y2 - m_bbox.y1 != 0;
    m_bExtend[0] = bExtend0;
    m_bExtend[1] = bExtend1;
    const size_t ss = static_cast<size_t>(m_nSampleSize > 0 ? m_nSampleSize : 0);
    BackgroundPixel(m_pTransform, background, m_nSampleSize, m_background);
    // Holds the 256 colours already converted to target pixels, so that painting a pixel is a copy
    // and not a colour conversion. With five-byte pixels the table takes 1280 bytes, and entry i
    // starts at i × 5.
    m_table.Resize(ss > 0 ? 256 * ss : 1);
    std::memset(m_table.GetData(), 0, m_table.GetSize());
    if (ss > 0 && pTable)
        for (int i = 0; i < 256; ++i)
            ColorToPixel(m_pTransform, pTable[i], m_table.GetData() + i * ss, m_nSampleSize);
}

CType2ShadingPatternGenerator::CType2ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                                             const BSE::CRect& bbox,
                                                             const BSE::CTransformMatrix& matrix,
                                                             const DOC::CColorValue& background,
                                                             const double coords[4], bool bExtend0, bool bExtend1,
                                                             const DOC::CColorValue* pTable)
    : CType2ShadingPatternGenerator(pTarget, pColorSpace, bbox, matrix, background, bExtend0, bExtend1, pTable) {
    // The delegated constructor has filled the colour table and the background by now; what
    // remains is the axis from (x0, y0) to (x1, y1).
    m_x0 = coords[0];
    m_y0 = coords[1];
    m_x1 = coords[2];
    m_y1 = coords[3];
    m_dx = m_x1 - m_x0;
    m_dy = m_y1 - m_y0;
    const double l2 = m_dx * m_dx + m_dy * m_dy;
    // The inverse of the squared axis length turns the dot product in Generate into t. When the
    // end points coincide, 1 avoids a division by zero, and as dx and dy are 0 then, t is 0
    // everywhere.
    m_dInverse = l2 != 0 ? 1 / l2 : 1;
}

// Takes a point in shading space, after the matrix. The edges of the box count as inside, and a
// NaN coordinate counts as outside because the whole test is negated.
bool CType2ShadingPatternGenerator::Outside(double u, double v) const {
    return m_bUseBBox && !(m_bbox.x1 <= u && u <= m_bbox.x2 && m_bbox.y1 <= v && v <= m_bbox.y2);
}

namespace {

// One pixel of n bytes, with fixed-size copies for the surface formats.
inline void CopyPixel(unsigned char* d, const unsigned char* s, int n) {
    // A memcpy with a constant size can be compiled to a few moves, which matters in a step run
    // once per pixel.
    switch (n) {
    case 3: std::memcpy(d, s, 3); break;
    case 5: std::memcpy(d, s, 5); break;
    case 6: std::memcpy(d, s, 6); break;
    default: std::memcpy(d, s, static_cast<size_t>(n)); break;
    }
}

} // namespace

// nEntry must lie in 0 to 255; EntryOf and the extension cases keep to that. In formats with alpha
// bytes the span's coverage replaces both of the entry's own alpha bytes.
void CType2ShadingPatternGenerator::PutEntry(unsigned char* p, int nEntry, int nCoverage) const {
    CopyPixel(p, m_table.GetData() + static_cast<size_t>(nEntry) * m_nSampleSize, m_nSampleSize);
    if (m_bAlphaBytes)
        p[0] = p[1] = static_cast<unsigned char>(nCoverage);
}

void CType2ShadingPatternGenerator::PutBackground(unsigned char* p) const {
    CopyPixel(p, m_background.GetData(), m_nSampleSize);
}

const unsigned char* CType2ShadingPatternGenerator::Generate(int row, const REN::CSpan& span) {
    if (m_nSampleSize <= 0 || span.length <= 0)
        return nullptr;
    unsigned char* out = Reserve(span.length);
    // Pixels skipped by the box test below rely on this clearing.
    std::memset(out, 0, static_cast<size_t>(span.length) * m_nSampleSize);
    // Rows and columns are sampled at the pixel centre, hence the half added to both coordinates.
    const double y = row + 0.5;
    const double x0 = static_cast<double>(span.x) + 0.5;
    // t is linear along the row: its value at the first pixel and its step.
    const double u0 = m_matrix.a * x0 + m_matrix.c * y + m_matrix.e;
    const double v0 = m_matrix.b * x0 + m_matrix.d * y + m_matrix.f;
    // Projects the point onto the axis: 0 at the start point, 1 at the end point. With an identity
    // matrix and an axis from (0, 0) to (100, 0), the pixel at x = 24 has its centre at 24.5,
    // giving t = 24.5 × 100 / 10000 = 0.245 and table entry 62.
    const double t0 = ((u0 - m_x0) * m_dx + (v0 - m_y0) * m_dy) * m_dInverse;
    // One pixel to the right moves the point by (a, b) in shading space, so t grows by the
    // projection of that vector.
    const double dt = (m_matrix.a * m_dx + m_matrix.b * m_dy) * m_dInverse;
    for (int i = 0; i < span.length; ++i) {
        unsigned char* p = out + static_cast<size_t>(i) * m_nSampleSize;
        // Outside the box not even the background is painted; the pixel keeps its zeros.
        if (m_bUseBBox && Outside(u0 + m_matrix.a * i, v0 + m_matrix.b * i))
            continue;
        // Computed from i and not by adding dt repeatedly, so rounding errors don't build up along
        // a long span.
        const double t = t0 + dt * i;
        // Before the start and beyond the end, an extended side repeats its end colour and a side
        // that isn't extended shows the background.
        if (t < 0) {
            if (m_bExtend[0])
                PutEntry(p, 0, span.coverage);
            else
                PutBackground(p);
        } else if (t > 1) {
            if (m_bExtend[1])
                PutEntry(p, 255, span.coverage);
            else
                PutBackground(p);
        } else if (t >= 0) {
            PutEntry(p, EntryOf(t), span.coverage);
        } else {
            PutBackground(p); // not a number
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Radial

CType3ShadingPatternGenerator::CType3ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                                             const BSE::CRect& bbox,
                                                             const BSE::CTransformMatrix& matrix,
                                                             const DOC::CColorValue& background,
                                                             const double coords[6], bool bExtend0, bool bExtend1,
                                                             const DOC::CColorValue* pTable)
    : CType2ShadingPatternGenerator(pTarget, pColorSpace, bbox, matrix, background, bExtend0, bExtend1, pTable) {
    // The coordinates are centre and radius of the start circle, then of the end circle. All the
    // values below are constant for the shading and are computed once to keep the pixel loop
    // short.
    m_x0 = coords[0];
    m_y0 = coords[1];
    m_r0 = coords[2];
    m_x1 = coords[3];
    m_y1 = coords[4];
    m_r1 = coords[5];
    m_cdx = m_x1 - m_x0;
    m_cdy = m_y1 - m_y0;
    m_dr = m_r1 - m_r0;
    m_r0dr = m_r0 * m_dr;
    m_r0sq = m_r0 * m_r0;
    // The factor of t² in the equation for the circles through a point: squared distance of the
    // centres minus squared difference of the radii. It is 0 when the circles touch from inside,
    // and negative when one lies wholly within the other.
    m_A = m_cdx * m_cdx + m_cdy * m_cdy - m_dr * m_dr;
}

// Turns a solution t into a table entry, or -1 when the circle at t doesn't paint. The radius is
// tested first because extension must not run past the point where the circle shrinks to nothing:
// with r0 = 10 and r1 = 0, t = 1.5 would mean a radius of -5 and is refused even if the end is
// extended.
int CType3ShadingPatternGenerator::Judge(double t) const {
    if (!(m_dr * t + m_r0 > 0))
        return -1;
    if (t < 0)
        return m_bExtend[0] ? 0 : -1;
    if (t > 1)
        return m_bExtend[1] ? 255 : -1;
    if (t >= 0)
        return EntryOf(t);
    return -1;
}

// For each pixel, solves for the t whose circle passes through the pixel centre. Up to two circles
// may do so; the one with the larger t that Judge accepts decides the colour.
const unsigned char* CType3ShadingPatternGenerator::Generate(int row, const REN::CSpan& span) {
    if (m_nSampleSize <= 0 || span.length <= 0)
        return nullptr;
    unsigned char* out = Reserve(span.length);
    std::memset(out, 0, static_cast<size_t>(span.length) * m_nSampleSize);
    const double y = row + 0.5;
    for (int i = 0; i < span.length; ++i) {
        const double x = static_cast<double>(span.x) + i + 0.5;
        const double su = m_matrix.a * x + m_matrix.c * y + m_matrix.e;
        const double sv = m_matrix.b * x + m_matrix.d * y + m_matrix.f;
        unsigned char* p = out + static_cast<size_t>(i) * m_nSampleSize;
        // As in the axial case, pixels outside the box keep their zeros and get no background.
        if (Outside(su, sv))
            continue;
        const double u = su - m_x0, v = sv - m_y0;
        if (m_A == 0) {
            // One circle touches the other from inside: the equation in t is linear,
            // 2·b·t = u² + v² − r0².
            const double b = m_cdx * u + m_cdy * v + m_r0dr;
            // Without the linear term there is no single solution, so b = 0 goes to the background
            // and isn't divided by.
            const int nLinear = b != 0 ? Judge((u * u + v * v - m_r0sq) / (2 * b)) : -1;
            if (nLinear < 0)
                PutBackground(p);
            else
                PutEntry(p, nLinear, span.coverage);
            continue;
        }
        // The solutions are m ± √D. For circles around one centre with radii 0 and 100, a point at
        // distance 50 has A = -10000, m = 0 and D = 2500 / 10000 = 0.25, so t is 0.5 or -0.5.
        const double m = (m_cdx * u + m_cdy * v + m_r0dr) / m_A;
        const double D = m * m - (u * u + v * v - m_r0sq) / m_A;
        // No circle passes through the point. The negated form also keeps a NaN away from the
        // square root.
        if (!(D >= 0)) {
            PutBackground(p);
            continue;
        }
        int nEntry;
        if (D == 0) {
            nEntry = Judge(m);
        } else {
            const double root = std::sqrt(D);
            // The larger t comes first since circles are painted in order of rising t and later
            // ones cover earlier ones. The smaller one counts only if the larger is refused, by
            // its radius or by an end that isn't extended.
            nEntry = Judge(m + root);
            if (nEntry < 0)
                nEntry = Judge(m - root);
        }
        if (nEntry < 0)
            PutBackground(p);
        else
            PutEntry(p, nEntry, span.coverage);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Function-based

CType1ShadingPatternGenerator::CType1ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                                             const BSE::CTransformMatrix& matrix,
                                                             const DOC::CColorValue& background,
                                                             const double domain[4], CFunction* pFunction)
    : m_matrix(matrix), m_pFunction(pFunction) {
    m_nSampleSize = pTarget ? pTarget->GetSampleSize() : 0;
    m_pTransform = PlainTransform(pTarget, pColorSpace);
    m_nComponents = pColorSpace ? pColorSpace->GetComponentCount() : 0;
    if (m_nComponents < 0 || m_nComponents > DOC::CColorValue::kMaxComponents)
        m_nComponents = 0;
    // The order is lower and upper bound of the first input, then of the second.
    for (int i = 0; i < 4; ++i)
        m_aDomain[i] = domain[i];
    BackgroundPixel(m_pTransform, background, m_nSampleSize, m_background);
}

// The generator owns the function it was given; deleting null is harmless when there was none.
CType1ShadingPatternGenerator::~CType1ShadingPatternGenerator() { delete m_pFunction; }

// Evaluates the function once per pixel, at the pixel centre mapped into the domain. No colour
// table is possible here because the colour depends on two coordinates.
const unsigned char* CType1ShadingPatternGenerator::Generate(int row, const REN::CSpan& span) {
    if (m_nSampleSize <= 0 || span.length <= 0)
        return nullptr;
    unsigned char* out = Reserve(span.length);
    const size_t ss = static_cast<size_t>(m_nSampleSize);
    std::memset(out, 0, static_cast<size_t>(span.length) * ss);
    // Without a function the answer is a span of zeros and not null, and the background isn't
    // painted either.
    if (!m_pFunction)
        return out;
    // ConvertColor writes a whole target pixel, so the size must match exactly. If it doesn't,
    // pixels inside the domain stay zero.
    const bool bConvert = m_pTransform && m_pTransform->GetDestinationSize() == m_nSampleSize;
    const double y = row + 0.5;
    for (int i = 0; i < span.length; ++i) {
        const double x = static_cast<double>(span.x) + i + 0.5;
        const double u = m_matrix.a * x + m_matrix.c * y + m_matrix.e;
        const double v = m_matrix.b * x + m_matrix.d * y + m_matrix.f;
        unsigned char* p = out + static_cast<size_t>(i) * ss;
        // All four bounds are inclusive. A NaN coordinate fails the test and gets the background.
        if (m_aDomain[0] <= u && u <= m_aDomain[1] && m_aDomain[2] <= v && v <= m_aDomain[3]) {
            double inputs[CFunction::kMaxPairs] = {u, v};
            double outputs[CFunction::kMaxPairs] = {};
            m_pFunction->Evaluate(inputs, outputs);
            if (bConvert)
                m_pTransform->ConvertColor(outputs, p);
        } else {
            std::memcpy(p, m_background.GetData(), ss);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Gouraud triangles

CGouraudSpanGenerator::CGouraudSpanGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace) {
    m_nSampleSize = pTarget ? pTarget->GetSampleSize() : 0;
    m_nComponents = pTarget ? pTarget->GetComponentCount() : 0;
    // Only formats with two alpha bytes and at most 32 components are accepted, as the fixed
    // arrays hold no more. For others the count becomes 0, which makes Generate return null.
    if (m_nComponents < 0 || m_nComponents > 32 || m_nSampleSize != m_nComponents + 2)
        m_nComponents = 0;
    m_pTransform = PlainTransform(pTarget, pColorSpace);
}

// Sorts the vertices by rising y and converts their colours to target components. Cross and
// Generate depend on this order, so each new triangle has to go through here before its rows are
// generated.
void CGouraudSpanGenerator::SetTriangle(const SVertex& a, const SVertex& b, const SVertex& c) {
    // The lower of the first two (the second on a tie), then the third by strict comparison.
    const SVertex* lo = b.y <= a.y ? &b : &a;
    const SVertex* hi = b.y <= a.y ? &a : &b;
    const SVertex* order[3];
    if (c.y > hi->y) {
        order[0] = lo;
        order[1] = hi;
        order[2] = &c;
    } else if (c.y < lo->y) {
        order[0] = &c;
        order[1] = lo;
        order[2] = hi;
    } else {
        order[0] = lo;
        order[1] = &c;
        order[2] = hi;
    }
    // Room for two alpha bytes and the 32 components allowed by the constructor.
    unsigned char pixel[34];
    for (int k = 0; k < 3; ++k) {
        SPoint& p = m_aVertex[k];
        p.x = order[k]->x;
        p.y = order[k]->y;
        std::memset(p.c, 0, sizeof p.c);
        if (m_nComponents > 0) {
            // Colours are converted at the vertices only; everything between is mixed in target
            // components, which saves a conversion per pixel.
            ColorToPixel(m_pTransform, order[k]->color, pixel, m_nSampleSize);
            for (int i = 0; i < m_nComponents; ++i)
                p.c[i] = pixel[2 + i];
        }
    }
    m_nFirst = FloorToInt(m_aVertex[0].y);
    m_nLast = CeilToInt(m_aVertex[2].y);
}

// Finds where the edge from p to q meets the row, with the colour there. p must not lie below q in
// the sort order, that is p.y ≤ q.y. When it returns false, out is untouched.
bool CGouraudSpanGenerator::Cross(const SPoint& p, const SPoint& q, int row, SPoint& out) const {
    if (!(CeilToInt(p.y) <= row && row <= FloorToInt(q.y)))
        return false;
    out = p;
    const double dy = q.y - p.y;
    // An edge of almost no height would make the division below meaningless, so its first point
    // stands for the whole edge.
    if (std::fabs(dy) > 1.0 / 512) {
        // At the row's centre, kept within the edge.
        double t = (row + 0.5 - p.y) / dy;
        // The row's centre may lie beyond the end of the edge: for an edge from y = 2 to 5.2, row
        // 5 passes the test above, but t = 3.5 / 3.2 exceeds 1. Without the clamp, x and the
        // colour would be extrapolated.
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        out.x = p.x + (q.x - p.x) * t;
        if (t >= 1) {
            std::memcpy(out.c, q.c, sizeof out.c);
        } else if (t > 0) {
            // Colours are mixed in integer steps of 1/255. Halfway between 0 and 200, m is 127 and
            // the result 200 × 127 / 255 = 99.
            const int m = static_cast<int>(t * 255);
            for (int i = 0; i < m_nComponents; ++i)
                out.c[i] = p.c[i] + (q.c[i] - p.c[i]) * m / 255;
        }
    }
    return true;
}

const unsigned char* CGouraudSpanGenerator::Generate(int row, const REN::CSpan& span) {
    if (row < m_nFirst || row > m_nLast || m_nSampleSize <= 0 || span.length <= 0 || m_nComponents <= 0)
        return nullptr;
    SPoint found[2];
    int n = 0;
    // Pairs of sorted vertices, upper index last, so that Cross gets its points in the order it
    // needs.
    const int edges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& e : edges) {
        // found has room for two crossings, so the search must stop here.
        if (n == 2)
            break;
        if (Cross(m_aVertex[e[0]], m_aVertex[e[1]], row, found[n]))
            ++n;
    }
    if (n == 0)
        return nullptr;
    // A single crossing is used as both ends and gives a segment without width.
    if (n == 1)
        found[1] = found[0];
    const SPoint& L = found[0].x <= found[1].x ? found[0] : found[1];
    const SPoint& R = found[0].x <= found[1].x ? found[1] : found[0];
    unsigned char* out = Reserve(span.length);
    const size_t ss = static_cast<size_t>(m_nSampleSize);
    std::memset(out, 0, static_cast<size_t>(span.length) * ss);
    int diff[32] = {};
    bool bInterpolate = false;
    const double w = R.x - L.x;
    // A segment narrower than this keeps bInterpolate false, so the division by w in the pixel
    // loop isn't reached and the left colour fills it. The same shortcut serves segments with
    // equal colours at both ends.
    if (std::fabs(w) > 1.0 / 512)
        for (int i = 0; i < m_nComponents; ++i) {
            diff[i] = R.c[i] - L.c[i];
            bInterpolate = bInterpolate || diff[i] != 0;
        }
    // Rounding outwards makes pixels that the segment only touches belong to it, which leaves no
    // gaps between neighbouring triangles along the row.
    const int first = FloorToInt(L.x), last = CeilToInt(R.x);
    for (int i = 0; i < span.length; ++i) {
        // Computed in 64 bits because span.x + i might overflow an int.
        const int64_t x = static_cast<int64_t>(span.x) + i;
        if (x < first || x > last)
            continue;
        unsigned char* p = out + static_cast<size_t>(i) * ss;
        p[0] = p[1] = 255;
        const int* c = L.c;
        int mixed[32];
        if (bInterpolate) {
            // The position within the segment in 255ths, at the pixel centre. With the left end at
            // 10 and a width of 20, pixel 19 gives 9.5 × 255 / 20, so m = 121; a component that
            // grows by 100 is raised by 47.
            const double mm = (static_cast<double>(x) + 0.5 - L.x) * 255 / w;
            // Limited before the cast, as a very small w can make the quotient too large for an
            // int.
            const int m = mm < 0 ? 0 : mm > 1e6 ? 1000000 : static_cast<int>(mm);
            if (m > 254) {
                c = R.c;
            } else if (m >= 1) {
                for (int k = 0; k < m_nComponents; ++k)
                    mixed[k] = diff[k] * m / 255 + L.c[k];
                c = mixed;
            }
        }
        for (int k = 0; k < m_nComponents; ++k)
            p[2 + k] = static_cast<unsigned char>(c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k]);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rendered forms and groups

CXObjectSpanGenerator::CXObjectSpanGenerator(REN::ISurface* pTarget, REN::ISurface* pSource, int x, int y)
    : m_pSource(pSource), m_nX(x), m_nY(y) {
    // Both surfaces are used without a null check here, so callers must pass valid ones, as
    // NewXObject does. The source must outlive the generator, which reads its pixels in Generate.
    m_nSourceSize = pSource->GetSampleSize();
    m_nSampleSize = pTarget->GetSampleSize();
    if (pSource->GetColorSpace() && pTarget->GetColorSpace())
        m_pTransform = REN::CColorTransformCache::Get(pTarget->GetColorTransformCache(), pSource->GetColorSpace(),
                                                      pTarget->GetColorSpace(), m_nSourceSize, m_nSampleSize, false);
    // A copy between equal formats needs no transform.
    if (m_pTransform && m_pTransform->GetCode() == REN::eConvertCopy && m_nSourceSize == m_nSampleSize)
        m_pTransform = nullptr;
}

// Collects the source pixels under the span in an intermediate row in the source's format, then
// converts that row to the target's format if a transform is set.
const unsigned char* CXObjectSpanGenerator::Generate(int row, const REN::CSpan& span) {
    if (span.length <= 0 || m_nSourceSize <= 0 || !m_pSource->GetData() || m_nSampleSize <= 0)
        return nullptr;
    const size_t ss = static_cast<size_t>(m_nSourceSize);
    const size_t n = static_cast<size_t>(span.length);
    // The buffer only grows and is reused between calls.
    if (m_intermediate.GetSize() < n * ss)
        m_intermediate.Resize(n * ss);
    unsigned char* mid = m_intermediate.GetData();
    // Old content has to go on every call: pixels beyond the source's edges are skipped below and
    // must read as zeros.
    std::memset(mid, 0, n * ss);
    const int64_t sy = static_cast<int64_t>(row) - m_nY;
    const bool bAlpha = SpanHasAlphaBytes(m_pSource);
    if (sy >= 0 && sy < m_pSource->GetHeight()) {
        const unsigned char* src = m_pSource->GetData() + static_cast<size_t>(sy) * m_pSource->GetStride();
        const int64_t w = m_pSource->GetWidth();
        for (size_t i = 0; i < n; ++i) {
            // The source column under this pixel. For a form placed at x = 100 and a span starting
            // at 95, the first five pixels have negative columns and stay zero, and the sixth
            // reads column 0.
            const int64_t sx = static_cast<int64_t>(span.x) + static_cast<int64_t>(i) - m_nX;
            if (sx < 0 || sx >= w)
                continue;
            unsigned char* p = mid + i * ss;
            std::memcpy(p, src + static_cast<size_t>(sx) * ss, ss);
            if (bAlpha) {
                // Coverage scales the two alpha bytes and leaves the colour bytes as they are: an
                // alpha of 200 under a coverage of 128 becomes 100.
                p[0] = static_cast<unsigned char>(p[0] * span.coverage / 255);
                p[1] = static_cast<unsigned char>(p[1] * span.coverage / 255);
            }
        }
    }
    // The caller gets the intermediate buffer itself, so its content lasts only until the next
    // call of Generate.
    if (!m_pTransform)
        return mid;
    unsigned char* out = Reserve(span.length);
    m_pTransform->Convert(mid, out, span.length, span.coverage);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Glyphs

CGlyphSpanGenerator::CGlyphSpanGenerator(REN::ISurface* pGlyph, double x, double y)
    : m_pGlyph(pGlyph), m_nLeft(FloorToInt(x + 0.5)), m_nTop(FloorToInt(y + 0.5)) {
    // The output is one coverage byte per pixel. The position was rounded to whole pixels above,
    // halves upwards (10.5 becomes 11), so the raster is copied without resampling.
    m_nSampleSize = 1;
}

const unsigned char* CGlyphSpanGenerator::Generate(int row, const REN::CSpan& span) {
    if (span.length <= 0)
        return nullptr;
    unsigned char* out = Reserve(span.length);
    std::memset(out, 0, static_cast<size_t>(span.length));
    const unsigned char* data = m_pGlyph->GetData();
    const int64_t gy = static_cast<int64_t>(row) - m_nTop;
    // Rows above or below the glyph are answered with zeros, not null. The test must precede the
    // row pointer below, which would otherwise point outside the raster.
    if (!data || gy < 0 || gy >= m_pGlyph->GetHeight())
        return out;
    // The step between source pixels; of each pixel only the first byte is used.
    const int gs = m_pGlyph->GetSampleSize() > 0 ? m_pGlyph->GetSampleSize() : 1;
    const unsigned char* src = data + static_cast<size_t>(gy) * m_pGlyph->GetStride();
    // The overlap of the span with the glyph's columns. If they don't meet, from is not below to
    // and the loop does nothing.
    const int64_t from = std::max<int64_t>(span.x, m_nLeft);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(span.x) + span.length,
                                         static_cast<int64_t>(m_nLeft) + m_pGlyph->GetWidth());
    for (int64_t x = from; x < to; ++x)
        out[x - span.x] = src[static_cast<size_t>(x - m_nLeft) * gs];
    return out;
}

// ---------------------------------------------------------------------------------------------
// Soft masks

CAlphaSpanGenerator::CAlphaSpanGenerator(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                         CFunction* pTransfer) {
    m_nSampleSize = 1;
    m_nSourceSize = pSource->GetSampleSize();
    m_pImage = new REN::CImageSpanGenerator<REN::CImageAccessor>(pSource, pSource, accessor, REN::eImageFilter);
    // The table is filled once here, so the transfer function isn't evaluated per pixel.
    MakeTransferTable(pTransfer, m_aTable);
}

// Fetches the mask's pixels through the image generator and sends the first byte of each, the
// alpha, through the transfer table.
const unsigned char* CAlphaSpanGenerator::Generate(int row, const REN::CSpan& span) {
    if (span.length <= 0)
        return nullptr;
    unsigned char* out = Reserve(span.length);
    std::memset(out, 0, static_cast<size_t>(span.length));
    const unsigned char* src = m_pImage->Generate(row, span);
    const int ss = m_pImage->GetSampleSize();
    // Without image samples the mask is 0 for the whole span; the transfer table isn't applied to
    // these pixels.
    if (!src || ss < 1)
        return out;
    for (int i = 0; i < span.length; ++i)
        out[i] = m_aTable[src[static_cast<size_t>(i) * ss]];
    return out;
}

CLuminositySpanGenerator::CLuminositySpanGenerator(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                                   CFunction* pTransfer, const DOC::CColorValue& backdrop)
    : CAlphaSpanGenerator(pSource, accessor, pTransfer) {
    // The two alpha bytes aren't colour. For a source smaller than that, n is negative and the
    // loop doesn't run.
    const int n = std::min(m_nSourceSize - 2, 32);
    for (int i = 0; i < n; ++i) {
        // Components that the backdrop doesn't give count as 0. The value is limited to 0 to 1,
        // with a NaN taken as 0, and rounded to a byte, so 0.5 becomes 128.
        double b = i < backdrop.m_nCount ? backdrop.m_aComponents[i] : 0;
        if (!(b >= 0))
            b = 0;
        if (b > 1)
            b = 1;
        m_aBackdrop[i] = static_cast<int>(255 * b + 0.5);
    }
}

// Composites each mask pixel over the backdrop, reduces the result to one luminosity value and
// sends that through the transfer table.
const unsigned char* CLuminositySpanGenerator::Generate(int row, const REN::CSpan& span) {
    if (span.length <= 0)
        return nullptr;
    unsigned char* out = Reserve(span.length);
    std::memset(out, 0, static_cast<size_t>(span.length));
    const int ps = m_nSourceSize;
    // Accepts one, three or four components after the two alpha bytes. This also bounds the writes
    // to c below, which has four elements.
    if (ps != 3 && ps != 5 && ps != 6)
        return out;
    const unsigned char* src = m_pImage->Generate(row, span);
    if (!src || m_pImage->GetSampleSize() != ps)
        return out;
    for (int i = 0; i < span.length; ++i) {
        const unsigned char* p = src + static_cast<size_t>(i) * ps;
        const int a = p[0];
        int c[4];
        // Weights colour by alpha and backdrop by the remainder: an alpha of 0 gives the backdrop
        // alone, 255 the pixel's colour alone.
        for (int k = 0; k < ps - 2; ++k)
            c[k] = Div255(p[2 + k] * a + m_aBackdrop[k] * (255 - a));
        // One component is the luminosity itself. Three are weighted by 306, 601 and 116 in
        // 1024ths; these add up to 1023, and the 512 added for rounding still brings full white to
        // 261377 >> 10 = 255. With four, that sum is scaled by the last component, so a 0 there
        // gives 0.
        int lum;
        if (ps == 3)
            lum = c[0];
        else if (ps == 5)
            lum = (c[0] * 306 + c[1] * 601 + c[2] * 116 + 512) >> 10;
        else
            lum = Div255(c[3] * ((c[0] * 306 + c[1] * 601 + c[2] * 116 + 512) >> 10));
        out[i] = m_aTable[lum < 0 ? 0 : lum > 255 ? 255 : lum];
    }
    return out;
}

} // namespace PDF
