// TrueType outlines: simple glyphs as paths (quadratic segments as cubics), composite
// glyphs as compounds of their components with the components' own transforms, the
// glyph test, the closing of a subset over components and glyph hashing.
#include <algorithm>
#include <cstdlib>

#include "base/trace.h"
#include "fonts/programs/truetypeprogram.h"

namespace PDF {

using namespace FontProgramDetail;

namespace {

using TTF::CGlyf;

// The deepest nesting of components followed, whatever maxp claims.
constexpr int kMaxDepth = TTF::CTTF::kMaxCompositeNesting;
// Work bounds of one flattening or hashing call (points, glyph visits).
constexpr std::size_t kMaxFlatPoints = std::size_t(1) << 20;
// The depth bound alone does not limit the work: components shared between glyphs are walked once
// per use, so the visits can multiply at each level of nesting. This count stops that growth.
constexpr std::size_t kMaxHashVisits = std::size_t(1) << 16;

// Signed fixed point with 14 fraction bits: 0x4000 (16384) gives 1.0, 0xC000 (-16384) gives -1.0,
// and the range runs from -2 to just under 2.
double F2Dot14(std::int16_t v) {
    return v / 16384.0;
}

// The matrix of a component: its F2Dot14 transform, and its offset unless anchored
// (then e and f are set by the caller). With SCALED_COMPONENT_OFFSET the offset is
// transformed too.
void ComponentMatrix(const CGlyf::SComponent& c, double m[6]) {
    m[0] = F2Dot14(c.m_nXX);
    m[1] = F2Dot14(c.m_nXY);
    m[2] = F2Dot14(c.m_nYX);
    m[3] = F2Dot14(c.m_nYY);
    m[4] = m[5] = 0;
    // An anchored component leaves with a zero translation, so the caller can transform its points
    // first and then measure the distance between the two anchor points.
    if (c.IsAnchored())
        return;
    // With a scale of 0.5 and an offset of 100 the component moves by 50 under this flag and by
    // 100 without it.
    if (c.m_nFlags & 0x0800) {
        m[4] = m[0] * c.m_nDX + m[2] * c.m_nDY;
        m[5] = m[1] * c.m_nDX + m[3] * c.m_nDY;
    } else {
        m[4] = c.m_nDX;
        m[5] = c.m_nDY;
    }
}

// Elements 0 and 1 are the image of the x unit, 2 and 3 that of the y unit, 4 and 5 the
// translation: {0.5, 0, 0, 0.5, 10, 0} takes (100, 40) to (60, 20).
CFontProgram::SPoint Apply(const double m[6], CFontProgram::SPoint p) {
    return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

} // namespace

// The sign is tested before the cast, which would turn a negative index into a huge unsigned one.
bool CFontProgramTrueType::GlyphRange(int g, std::uint32_t& start, std::uint32_t& end) const {
    return g >= 0 && m_font.GetGlyphRange(static_cast<std::uint32_t>(g), start, end);
}

// Decodes into the one m_font.m_glyf that all methods here share, so each call overwrites the
// glyph decoded before. A caller that goes on to other glyphs must copy what it still needs, as
// BuildOutline and FlatPoints do with the component list.
bool CFontProgramTrueType::DecodeGlyph(int g) {
    TTF::CGlyf& glyf = m_font.m_glyf;
    if (m_font.HasDeferredGlyphs()) {
        // The glyph read from the font file is decoded from a copy of its bytes, which go after:
        // glyf holds no bytes while its glyphs are in the file.
        const unsigned char* data = nullptr;
        std::uint32_t length = 0;
        if (g < 0 || !m_font.GetGlyphBytes(static_cast<std::uint32_t>(g), data, length))
            return false;
        glyf.Assign(data, length);
        // The assigned bytes are those of this glyph alone, so parsing starts at 0 and not at the
        // glyph's offset in the table.
        glyf.m_nPosition = 0;
        const bool ok = glyf.Parse(m_font);
        glyf.Free();
        return ok;
    }
    std::uint32_t start, end;
    if (!GlyphRange(g, start, end))
        return false;
    glyf.m_nPosition = start;
    return glyf.Parse(m_font);
}

// Appends the points of glyph g, in its own coordinates, to out; a composite is resolved
// recursively. BuildOutline needs them to find the points that anchored components refer to. False
// means a cycle, too deep a nesting or a spent budget, and ends the whole flattening. The caller
// must have checked that g lies within marks.
bool CFontProgramTrueType::FlatPoints(int g, int depth, std::vector<SPoint>& out,
                                      std::vector<unsigned char>& marks, std::size_t& budget) {
    if (depth > kMaxDepth || marks[static_cast<std::size_t>(g)] != 0)
        return false;
    // A glyph that cannot be decoded adds no points but does not fail the composite that uses it.
    if (!DecodeGlyph(g))
        return true;
    const CGlyf& glyf = m_font.m_glyf;
    if (glyf.m_nNumberOfContours >= 0) {
        const std::size_t n = glyf.GetPointCount();
        if (n > budget)
            return false;
        // The budget is passed by reference through the recursion, so it bounds the sum over all
        // components and not each glyph.
        budget -= n;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back({double(glyf.m_aX[i]), double(glyf.m_aY[i])});
        return true;
    }
    // The mark stands while g's components are being walked, so only a glyph that contains itself
    // is refused; the same component used twice side by side is fine.
    marks[static_cast<std::size_t>(g)] = 1;
    const auto components = glyf.m_aComponents; // the decoded glyph is overwritten below
    bool ok = true;
    for (const CGlyf::SComponent& c : components) {
        if (c.m_nGlyphIndex >= m_font.m_maxp.m_nNumGlyphs)
            continue;
        // A new vector for each component makes child point numbers count from the component's own
        // first point. In the recursive call it is the out that parent point numbers index, which
        // is why it must start empty.
        std::vector<SPoint> part;
        if (!FlatPoints(c.m_nGlyphIndex, depth + 1, part, marks, budget)) {
            // Leaving by break rather than return lets the mark of g be cleared below.
            ok = false;
            break;
        }
        double m[6];
        ComponentMatrix(c, m);
        for (SPoint& p : part)
            p = Apply(m, p);
        if (c.IsAnchored()) {
            // Both points are taken after the component's transform: a parent point at (300, 0)
            // and a child point at (100, 50) shift the part by (200, -50). If either number is out
            // of range the part stays unshifted.
            if (c.m_nParentPoint < out.size() && c.m_nChildPoint < part.size()) {
                const double dx = out[c.m_nParentPoint].x - part[c.m_nChildPoint].x;
                const double dy = out[c.m_nParentPoint].y - part[c.m_nChildPoint].y;
                for (SPoint& p : part)
                    p = {p.x + dx, p.y + dy};
            }
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    marks[static_cast<std::size_t>(g)] = 0;
    return ok;
}

const CFontProgram::COutline* CFontProgramTrueType::GetOutline(int glyph, bool) {
    return BuildOutline(glyph, 0);
}

// Builds the outline of g into its slot, which owns it; the returned pointer is borrowed. A glyph
// that fails leaves its slot empty and is tried again at the next request. Depth is 0 for the
// glyph asked for and grows by one per level of components.
const CFontProgram::COutline* CFontProgramTrueType::BuildOutline(int g, int depth) {
    std::unique_ptr<COutline>* slot = OutlineSlot(g);
    if (slot == nullptr)
        return nullptr;
    // Tested before the depth, so an outline already built is returned at any level. This also
    // ends cycles, since a composite is in its slot before its components are built.
    if (*slot != nullptr)
        return slot->get();
    // With a maxComponentDepth of 1 the components of the requested glyph are built, but not
    // components of those components.
    if (m_font.m_maxp.m_nMaxComponentDepth < depth || depth > kMaxDepth) {
        BSE_TRACE("E", kFontProgramComponent, "TTF: Recursion depth > maxComponentDepth");
        return nullptr;
    }
    if (!DecodeGlyph(g))
        return nullptr;
    const CGlyf& glyf = m_font.m_glyf;
    const auto& metrics = m_font.m_hmtx.m_aMetrics;
    const double lsb = static_cast<std::size_t>(g) < metrics.size()
                           ? metrics[static_cast<std::size_t>(g)].m_nSideBearing
                           : 0;
    // The distance that brings the left edge of the glyph to its side bearing: a bearing of 60 and
    // an xMin of 50 give 10. It is stored with the outline; the points themselves are not moved.
    const double xOffset = lsb - glyf.m_nXMin;
    if (glyf.m_nNumberOfContours > 0) {
        // Count the points first: a move per contour, a point per line and three per
        // quadratic segment.
        std::size_t count = 0;
        std::size_t first = 0;
        for (std::size_t k = 0; k < glyf.m_aEndPoints.size(); ++k) {
            const std::size_t last = std::min<std::size_t>(glyf.m_aEndPoints[k], glyf.GetPointCount() - 1);
            // An upper bound for the contour, not its exact size: four off-curve points reserve 1
            // + 3 * 5 = 16 points and use 13, a move and four curves.
            if (last >= first && last - first + 1 >= 3)
                count += 1 + 3 * (last - first + 2);
            first = last + 1;
        }
        auto path = std::make_unique<CPath>();
        path->m_dXOffset = xOffset;
        path->Allocate(static_cast<int>(std::min<std::size_t>(count, 0x7FFFFFFF)), 0);
        // The slot takes ownership next, so the points are added through this plain pointer.
        CPath* p = path.get();
        *slot = std::move(path);
        first = 0;
        for (std::size_t k = 0; k < glyf.m_aEndPoints.size(); ++k) {
            const std::size_t last = std::min<std::size_t>(glyf.m_aEndPoints[k], glyf.GetPointCount() - 1);
            const std::size_t begin = first;
            first = last + 1;
            // A contour of fewer than three points encloses no area and is dropped, as is one
            // whose end point lies before its beginning. first has already moved on, so the next
            // contour still starts at the right point.
            if (last < begin || last - begin + 1 < 3)
                continue;
            auto pt = [&](std::size_t i) { return SPoint{double(glyf.m_aX[i]), double(glyf.m_aY[i])}; };
            auto on = [&](std::size_t i) { return (glyf.m_aFlags[i] & CGlyf::ON_CURVE) != 0; };
            auto mid = [](SPoint a, SPoint b) { return SPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
            SPoint current;
            bool pending = false;
            SPoint control{};
            // Raises the quadratic segment from current over c to e to a cubic by placing each
            // control point two thirds of the way towards c. From (0, 0) over (30, 60) to (60, 0)
            // the control points are (20, 40) and (40, 40).
            auto quad = [&](SPoint c, SPoint e) {
                p->AddPoint(kCurve, current.x + 2.0 / 3.0 * (c.x - current.x),
                            current.y + 2.0 / 3.0 * (c.y - current.y));
                p->AddPoint(kCurve, e.x + 2.0 / 3.0 * (c.x - e.x), e.y + 2.0 / 3.0 * (c.y - e.y));
                p->AddPoint(kCurve, e.x, e.y);
                current = e;
            };
            // A contour may begin off the curve. It then starts at its last point if that is on
            // the curve, else midway between last and first, where the format implies a point.
            const SPoint start = on(begin) ? pt(begin) : on(last) ? pt(last) : mid(pt(last), pt(begin));
            if (!on(begin)) {
                control = pt(begin);
                pending = true;
            }
            current = start;
            p->AddPoint(kMove, start.x, start.y);
            // pending says that control still waits for its end point. An on-curve point ends the
            // curve; a second off-curve point ends it midway, so controls (0, 100) and (100, 100)
            // meet at (50, 100).
            for (std::size_t i = begin + 1; i <= last; ++i) {
                const SPoint q = pt(i);
                if (on(i)) {
                    if (pending)
                        quad(control, q);
                    else {
                        p->AddPoint(kLine, q.x, q.y);
                        current = q;
                    }
                    pending = false;
                } else {
                    if (pending)
                        quad(control, mid(control, q));
                    control = q;
                    pending = true;
                }
            }
            // An off-curve last point needs one more curve back to the start. The end computed
            // here is the same point that start was given above.
            if (pending)
                quad(control, on(begin) ? pt(begin) : mid(pt(last), pt(begin)));
            // The closing edge is a flag on the last point, so no extra line back to the start is
            // added.
            if (p->m_nPoints > 0)
                p->m_aFlags[static_cast<std::size_t>(p->m_nPoints - 1)] |= kClose;
        }
        return p;
    }
    // A glyph of zero contours has no outline and gives null, like one that fails to decode.
    if (glyf.m_nNumberOfContours != -1)
        return nullptr;
    // A composite: each component keeps its own transform; a component anchored by
    // point numbers is placed so that its point meets the point of the glyph built so
    // far.
    const auto components = glyf.m_aComponents;
    auto compound = std::make_unique<CCompound>();
    compound->m_dXOffset = xOffset;
    CCompound* c = compound.get();
    *slot = std::move(compound);
    // The transformed points of the components placed so far, in order, as parent point numbers
    // count them. They are gathered only if some component is anchored, which spares other
    // composites the flattening.
    std::vector<SPoint> sofar;
    bool anchors = std::any_of(components.begin(), components.end(),
                               [](const CGlyf::SComponent& k) { return k.IsAnchored(); });
    std::vector<unsigned char> marks;
    std::size_t budget = kMaxFlatPoints;
    if (anchors) {
        Fill(marks, static_cast<std::size_t>(GetGlyphCount()), static_cast<unsigned char>(0));
        // With g itself marked, flattening a component that leads back to g fails instead of
        // looping.
        marks[static_cast<std::size_t>(g)] = 1;
    }
    for (const CGlyf::SComponent& k : components) {
        CCompound::SComponent record{k.m_nGlyphIndex, {}};
        ComponentMatrix(k, record.m);
        if (anchors && k.m_nGlyphIndex < m_font.m_maxp.m_nNumGlyphs) {
            std::vector<SPoint> part;
            if (!FlatPoints(k.m_nGlyphIndex, depth + 1, part, marks, budget)) {
                BSE_TRACE("E", kFontProgramComponent, "TTF: Composite glyph %d cannot be resolved.", g);
                // From here on no component is flattened, as the numbering of the points is lost.
                // Later anchored components keep their transform with a zero translation.
                anchors = false;
            } else {
                for (SPoint& q : part)
                    q = Apply(record.m, q);
                if (k.IsAnchored() && k.m_nParentPoint < sofar.size() && k.m_nChildPoint < part.size()) {
                    // The points were transformed with a zero translation, so the difference
                    // between the two anchors is the translation itself.
                    record.m[4] = sofar[k.m_nParentPoint].x - part[k.m_nChildPoint].x;
                    record.m[5] = sofar[k.m_nParentPoint].y - part[k.m_nChildPoint].y;
                    for (SPoint& q : part)
                        q = {q.x + record.m[4], q.y + record.m[5]};
                }
                sofar.insert(sofar.end(), part.begin(), part.end());
            }
        }
        c->m_aComponents.push_back(record);
    }
    // Each component goes into its own slot; the compound refers to it by glyph index, so a
    // component that cannot be built does not undo the compound.
    for (const CGlyf::SComponent& k : components)
        BuildOutline(k.m_nGlyphIndex, depth + 1);
    return c;
}

// Tells whether the glyph has something to draw. A composite counts without a look at its
// components; a simple glyph needs a contour with two points at different places, so contours
// collapsed to one spot do not count.
bool CFontProgramTrueType::HasGlyph(int g) {
    if (!DecodeGlyph(g))
        return false;
    const CGlyf& glyf = m_font.m_glyf;
    if (glyf.m_nNumberOfContours == -1)
        return true;
    std::size_t first = 0;
    for (std::size_t k = 0; k < glyf.m_aEndPoints.size() && glyf.m_nNumberOfContours > 0; ++k) {
        const std::size_t last = std::min<std::size_t>(glyf.m_aEndPoints[k], glyf.GetPointCount() - 1);
        for (std::size_t i = first + 1; i <= last; ++i)
            if (glyf.m_aX[i] != glyf.m_aX[first] || glyf.m_aY[i] != glyf.m_aY[first])
                return true;
        first = last + 1;
    }
    return false;
}

// Marks the components of every used glyph as used too, in the caller's usage buffer. Only bytes
// equal to 1 are followed and only bytes equal to 0 are changed; other values stay as they are.
// Glyph 0 is always kept.
bool CFontProgramTrueType::CompleteSubset() {
    unsigned char* usage = GetBuffer();
    if (usage == nullptr)
        return false;
    const int count = std::min(GetGlyphCount(), GetBufferLength());
    if (count > 0)
        usage[0] = 1;
    // An explicit work list: a glyph is entered only when its byte changes, so cycles
    // and deep chains end without recursion.
    std::vector<int> work;
    for (int g = 0; g < count; ++g) {
        if (usage[g] != 1)
            continue;
        // The work list follows components at once, since the outer scan may already have passed
        // them: with glyph 50 built of 10 and 90, the scan alone would miss the components of 10.
        work.push_back(g);
        while (!work.empty()) {
            const int h = work.back();
            work.pop_back();
            if (!DecodeGlyph(h) || m_font.m_glyf.m_nNumberOfContours != -1)
                continue;
            // The shared component list can be walked without a copy here, because nothing is
            // decoded until the loop ends.
            for (const CGlyf::SComponent& c : m_font.m_glyf.m_aComponents)
                if (c.m_nGlyphIndex < count && usage[c.m_nGlyphIndex] == 0) {
                    usage[c.m_nGlyphIndex] = 1;
                    work.push_back(c.m_nGlyphIndex);
                }
        }
    }
    return true;
}

void CFontProgramTrueType::HashGlyph(BSE::CHashFunction& hash, int glyph, bool flag) {
    if (glyph < 0 || glyph >= GetGlyphCount())
        return;
    std::vector<unsigned char> marks;
    Fill(marks, static_cast<std::size_t>(GetGlyphCount()), static_cast<unsigned char>(0));
    std::size_t budget = kMaxHashVisits;
    HashGlyphAt(hash, glyph, flag, 0, marks, budget);
}

// Feeds the contour count, then the components or the glyph's bytes, then the metrics if asked.
// Components are fed by content and not by index, so a composite can hash alike in fonts that
// number its parts differently. Any change to the order or width of the fed values changes the
// hashes.
void CFontProgramTrueType::HashGlyphAt(BSE::CHashFunction& hash, int g, bool metrics, int depth,
                                       std::vector<unsigned char>& marks, std::size_t& budget) {
    auto feed16 = [&](unsigned v) { Feed16(hash, v); };
    if (budget == 0)
        return;
    --budget;
    const unsigned char* data = nullptr;
    std::uint32_t length = 0;
    const bool present = g >= 0 && m_font.GetGlyphBytes(static_cast<std::uint32_t>(g), data, length);
    // Read from the raw bytes, high byte first: FF FF gives -1, a composite. A missing glyph or
    // one shorter than two bytes counts as zero contours.
    const std::int16_t contours = present && length >= 2 ? static_cast<std::int16_t>((data[0] << 8) | data[1]) : 0;
    feed16(static_cast<std::uint16_t>(contours));
    if (contours < 0) {
        DecodeGlyph(g);
        // Copied because the recursive calls below decode other glyphs into the same object.
        const auto components = m_font.m_glyf.m_aComponents;
        Feed32(hash, static_cast<std::uint32_t>(components.size()));
        marks[static_cast<std::size_t>(g)] = 1;
        for (const CGlyf::SComponent& c : components) {
            for (std::int16_t v : {c.m_nXX, c.m_nXY, c.m_nYX, c.m_nYY})
                feed16(static_cast<std::uint16_t>(v));
            feed16(c.IsAnchored() ? c.m_nParentPoint : static_cast<std::uint16_t>(c.m_nDX));
            feed16(c.IsAnchored() ? c.m_nChildPoint : static_cast<std::uint16_t>(c.m_nDY));
            // A component leading back into the chain being hashed counts as the glyph
            // itself; the depth is bounded as well.
            const bool self = c.m_nGlyphIndex == g || c.m_nGlyphIndex >= marks.size() ||
                              marks[c.m_nGlyphIndex] != 0 || depth >= kMaxDepth;
            // The byte is fed in both cases, so a component that is not followed differs from one
            // whose content comes next.
            const unsigned char b = self ? 1 : 0;
            Feed(hash, &b, 1);
            if (!self)
                HashGlyphAt(hash, c.m_nGlyphIndex, (c.m_nFlags & CGlyf::USE_MY_METRICS) != 0, depth + 1,
                            marks, budget);
        }
        marks[static_cast<std::size_t>(g)] = 0;
    } else {
        // For a missing glyph the length becomes 0, so data is not read below and the hash gets a
        // length of zero.
        if (!present)
            length = 0;
        // Zero bytes at the end are left out, so padding between glyphs does not make equal glyphs
        // differ: 12 00 00 hashes as 12 with length 1.
        while (length > 0 && data[length - 1] == 0)
            --length;
        Feed32(hash, length);
        if (length > 0)
            Feed(hash, data, length);
    }
    if (metrics) {
        const auto& m = m_font.m_hmtx.m_aMetrics;
        const auto metric = static_cast<std::size_t>(g) < m.size() ? m[static_cast<std::size_t>(g)]
                                                                   : TTF::CMetrics::SMetric{};
        feed16(metric.m_nAdvance);
        feed16(static_cast<std::uint16_t>(metric.m_nSideBearing));
    }
}

} // namespace PDF
