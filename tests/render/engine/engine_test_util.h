// Helpers of the raster-surface tests: device colour spaces from the colour layer's test
// document, pixel-aligned rectangles and fills through engine surfaces with solid colours.
#pragma once

#include <memory>
#include <vector>

#include "../../colour/colourspace_test_util.h"
#include "render/engine/blend.h"
#include "render/engine/colortransform.h"
#include "render/engine/enginesurface.h"
#include "render/engine/surface.h"

namespace rentest {

// A document with Little CMS whose device spaces the tests draw in.
struct CSpaces {
    pdfa_test::CColorTestDocument doc;
    DOC::IColorSpace* Gray() { return doc.GetStandardColorSpace(0); }
    DOC::IColorSpace* RGB() { return doc.GetStandardColorSpace(1); }
    DOC::IColorSpace* CMYK() { return doc.GetStandardColorSpace(2); }
};

// A closed rectangle path in device pixels.
inline REN::CPathStream DeviceRect(double x1, double y1, double x2, double y2) {
    REN::CPathStream p;
    p.MoveTo(x1, y1);
    p.LineTo(x2, y1);
    p.LineTo(x2, y2);
    p.LineTo(x1, y2);
    p.ClosePath();
    return p;
}

inline DOC::CColorValue Color(std::vector<double> v) {
    DOC::CColorValue c;
    for (double x : v)
        c.m_aComponents[c.m_nCount++] = x;
    return c;
}

// Fills a rectangle with a solid colour through an engine surface.
inline bool FillRect(EREI::ISurface* surface, DOC::IColorSpace* cs, const DOC::CColorValue& color, double x1,
                     double y1, double x2, double y2) {
    EREI::CColGenPtr gen = surface->GetColGenFactory()->CreateSolid(color, cs);
    REN::CPathStream path = DeviceRect(x1, y1, x2, y2);
    return surface->FillPath(path, 0, gen.Get());
}

inline EREI::ITransparentSurface* Attributes(EREI::ISurface* p) { return dynamic_cast<EREI::ITransparentSurface*>(p); }

} // namespace rentest
