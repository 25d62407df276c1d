// Outlines of TrueType programs drawn with their components placed, as contours of
// segments that compare with what truetype_oracle.py --outlines prints.
#pragma once

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/programs/truetypeprogram.h"

namespace truetypetest {

// A contour as its segments: kind 'L' or 'C' with the end point last; the closing line
// back to the start is made explicit so that contours starting elsewhere compare equal
// up to rotation.
struct SSegment {
    char kind;
    // X and y by turns: two numbers for 'L', six for 'C' (two control points, then the end point).
    // CloseContour takes the last two as the end point, so v must not be empty.
    std::vector<double> v;
};
using Contour = std::vector<SSegment>;

// Adds a line to the start (sx, sy) unless the last segment already ends within 1e-6 of it on both
// axes. With the start at 0 0, an end at 10 0 gains a line and an end at 0 0 gains none.
inline void CloseContour(Contour& c, double sx, double sy) {
    // A contour with a start point but no segment has no end point to compare, so it stays empty.
    if (c.empty())
        return;
    const auto& last = c.back().v;
    if (std::abs(last[last.size() - 2] - sx) > 1e-6 || std::abs(last.back() - sy) > 1e-6)
        c.push_back({'L', {sx, sy}});
}

inline bool SameSegment(const SSegment& a, const SSegment& b) {
    if (a.kind != b.kind || a.v.size() != b.v.size())
        return false;
    // The equal sizes checked above keep the index inside b. The tolerance holds for each
    // coordinate by itself: 10 and 10.001 match, 10 and 10.003 do not.
    for (std::size_t i = 0; i < a.v.size(); ++i)
        if (std::abs(a.v[i] - b.v[i]) > 0.002)
            return false;
    return true;
}

inline bool SameContour(const Contour& a, const Contour& b) {
    if (a.size() != b.size())
        return false;
    // Tries each segment of a as the start: a = s0 s1 s2 and b = s1 s2 s0 match at r = 1. The
    // order is not reversed, so the direction of a contour counts.
    for (std::size_t r = 0; r < a.size(); ++r) {
        bool same = true;
        for (std::size_t i = 0; i < a.size() && same; ++i)
            same = SameSegment(a[(i + r) % a.size()], b[i]);
        if (same)
            return true;
    }
    // Reached without a match, or with two empty contours, for which the loop does not run and
    // which count as the same.
    return a.empty();
}

// The glyph drawn with its components placed through their matrices.
inline void DrawDecomposed(PDF::CFontProgramTrueType& p, int g, const double m[6], int depth,
                    std::vector<Contour>& out) {
    const PDF::CFontProgram::COutline* o = p.GetOutline(g, false);
    // The depth limit ends the recursion when a glyph names itself as a component, directly or
    // through others.
    if (o == nullptr || depth > 64)
        return;
    if (o->m_nKind == 1) {
        for (const auto& c : static_cast<const PDF::CFontProgram::CCompound*>(o)->m_aComponents) {
            const double* k = c.m;
            // The component's matrix acts first, then the parent's: an offset of 10 inside a
            // parent scaled by 2 becomes 10 * 2 + m[4].
            const double n[6] = {k[0] * m[0] + k[1] * m[2],        k[0] * m[1] + k[1] * m[3],
                                 k[2] * m[0] + k[3] * m[2],        k[2] * m[1] + k[3] * m[3],
                                 k[4] * m[0] + k[5] * m[2] + m[4], k[4] * m[1] + k[5] * m[3] + m[5]};
            DrawDecomposed(p, c.glyph, n, depth + 1, out);
        }
        return;
    }
    const auto* path = static_cast<const PDF::CFontProgram::CPath*>(o);
    double sx = 0, sy = 0;
    Contour current;
    bool open = false;
    for (int i = 0; i < path->m_nPoints; ++i) {
        const int f = path->m_aFlags[static_cast<std::size_t>(i)] & 0x7F;
        auto at = [&](int j) {
            const auto& q = path->m_aPoints[static_cast<std::size_t>(j)];
            return std::vector<double>{m[0] * q.x + m[2] * q.y + m[4], m[1] * q.x + m[3] * q.y + m[5]};
        };
        // The close flag is read from the last point of a segment, which for a curve is its third
        // point.
        int lastIndex = i;
        if (f == 0) {
            // A new start point also ends a contour that no close flag has ended.
            if (open) {
                CloseContour(current, sx, sy);
                out.push_back(current);
            }
            current.clear();
            open = true;
            const auto s = at(i);
            sx = s[0];
            sy = s[1];
        } else if (f == 1) {
            current.push_back({'L', at(i)});
        } else if (i + 2 < path->m_nPoints) {
            std::vector<double> v = at(i), b = at(i + 1), c = at(i + 2);
            v.insert(v.end(), b.begin(), b.end());
            v.insert(v.end(), c.begin(), c.end());
            current.push_back({'C', v});
            i += 2;
            lastIndex = i;
        }
        if (path->m_aFlags[static_cast<std::size_t>(lastIndex)] & PDF::CFontProgram::kClose) {
            CloseContour(current, sx, sy);
            out.push_back(current);
            current.clear();
            open = false;
        }
    }
    if (open) {
        CloseContour(current, sx, sy);
        out.push_back(current);
    }
}

// The oracle's glyphs by index.
inline std::map<int, std::vector<Contour>> OracleOutlines(const std::string& text) {
    std::map<int, std::vector<Contour>> glyphs;
    std::istringstream in(text);
    std::string op;
    int glyph = -1;
    Contour c;
    double sx = 0, sy = 0;
    while (in >> op) {
        if (op == "glyph") {
            in >> glyph;
            // The subscript alone creates the entry, so a glyph without contours is present with
            // an empty list.
            glyphs[glyph];
        } else if (op == "M") {
            in >> sx >> sy;
            c.clear();
        } else if (op == "L" || op == "C") {
            SSegment s{op[0], std::vector<double>(op == "L" ? 2 : 6)};
            for (double& v : s.v)
                in >> v;
            c.push_back(s);
        } else if (op == "Z") {
            // "M 0 0 L 10 0 L 10 10 Z" gives three lines, the third one back to 0 0, just as
            // DrawDecomposed closes its contours.
            CloseContour(c, sx, sy);
            glyphs[glyph].push_back(c);
        }
    }
    return glyphs;
}

} // namespace truetypetest
