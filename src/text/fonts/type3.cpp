// Type 3 fonts: font matrix, glyph scale, glyph procedures and the measured glyph box.
#include "text/fonts/type3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "pdf/objects/streamdata.h"
#include "text/fonts/fontdetail.h"

namespace PDF {

using FontDetail::Entry;

namespace {

FCharProcMeasurer s_pCharProcMeasurer = nullptr;
// Type 3 fonts being measured on this thread, one inside another.
thread_local int t_nType3Measuring = 0;

// A box without width or without height counts as no box. The test is for difference and not for
// order, so swapped corners still count as an area.
bool HasArea(const SFontRect& r) {
    return r.x2 - r.x1 != 0 && r.y2 - r.y1 != 0;
}

// Takes the corners of r in either order: 500 0 100 700 grows the box as 100 0 500 700 would. As
// ComputeFontBBox starts from 0 0 0 0, the origin is always inside its result.
void Grow(SFontRect& box, const SFontRect& r) {
    box.x1 = std::min(box.x1, std::min(r.x1, r.x2));
    box.y1 = std::min(box.y1, std::min(r.y1, r.y2));
    box.x2 = std::max(box.x2, std::max(r.x1, r.x2));
    box.y2 = std::max(box.y2, std::max(r.y1, r.y2));
}

} // namespace

void SetCharProcMeasurer(FCharProcMeasurer pMeasurer) {
    s_pCharProcMeasurer = pMeasurer;
}

FCharProcMeasurer GetCharProcMeasurer() {
    return s_pCharProcMeasurer;
}

CType3Font::~CType3Font() = default;

// The matrix of the base class stays in force unless the entry is an array of exactly six finite
// numbers. The numbers are gathered in v first, so a bad sixth element does not leave m half
// replaced.
void CType3Font::GetFontMatrix(double m[6]) {
    CFont::GetFontMatrix(m);
    CObjectPtr pMatrix = Entry(GetObject(), "FontMatrix");
    if (pMatrix.IsNull() || !pMatrix->IsArray() || pMatrix->GetSize() != 6)
        return;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        CObjectPtr e = pMatrix[i];
        if (!FontDetail::IsNumber(e) || !std::isfinite(e->GetRealValue()))
            return;
        v[i] = e->GetRealValue();
    }
    std::memcpy(m, v, sizeof v);
}

// Only the first matrix element counts: 0.01 0 0 0.01 0 0 gives 0.01, and a matrix turned by 90
// degrees, whose first element is 0, gives 0.001.
double CType3Font::GetGlyphScale() {
    double m[6];
    GetFontMatrix(m);
    // A zero scale would make every width vanish and the fall-back widths infinite.
    return m[0] != 0 ? m[0] : 0.001;
}

// Keeps one stream per name, so later calls get the same stream object with the read position its
// last user left. A name without a procedure is kept as null and not looked up again; a missing
// CharProcs dictionary is not remembered.
BSE::CObjectPtr<IByteStream> CType3Font::GetCharProc(const char* szGlyphName) {
    if (szGlyphName == nullptr)
        return BSE::CObjectPtr<IByteStream>();
    auto it = m_charProcs.find(szGlyphName);
    if (it != m_charProcs.end())
        return it->second;
    CObjectPtr pCharProcs = Entry(GetObject(), "CharProcs");
    if (pCharProcs.IsNull() || !pCharProcs->IsDictionary())
        return BSE::CObjectPtr<IByteStream>();
    CObjectPtr pProc = (*pCharProcs)[szGlyphName];
    BSE::CObjectPtr<IByteStream> pStream(pProc.IsNull() ? nullptr : GetDecodedStream(pProc));
    m_charProcs[szGlyphName] = pStream;
    return pStream;
}

// m_nBoxState is 0 before measuring, 1 during it and 2 once m_box holds the result. A result
// without area is kept too: it answers false from then on without another run.
bool CType3Font::ComputeFontBBox(SFontRect& box) {
    if (m_nBoxState == 2) {
        box = m_box;
        return HasArea(box);
    }
    box = SFontRect();
    if (m_nBoxState == 1)
        return false; // shown inside one of its own glyph procedures
    const FCharProcMeasurer pMeasure = s_pCharProcMeasurer;
    if (pMeasure == nullptr) {
        BSE_TRACE("E", kFontComponent, "Type 3 glyph procedures cannot be measured: no content parser installed.");
        return false;
    }
    // The counter holds the fonts under measurement on this thread, so the ninth one inside
    // another is refused. Its state stays 0 and a later call from less deep can still measure it.
    if (t_nType3Measuring >= kMaxType3MeasuringDepth) {
        BSE_TRACE("E", kFontComponent, "Type 3 fonts nested too deep in glyph procedures; a font is not measured.");
        return false;
    }
    struct SMeasuring {
        unsigned char& m_nState;
        explicit SMeasuring(unsigned char& n) : m_nState(n) {
            m_nState = 1;
            ++t_nType3Measuring;
        }
        // Runs on every way out. A state still at 1 means the measuring did not finish (an
        // exception, say) and goes back to 0; otherwise the font would answer false for good. A
        // state of 2 is left alone.
        ~SMeasuring() {
            --t_nType3Measuring;
            if (m_nState == 1)
                m_nState = 0;
        }
    } measuring(m_nBoxState);

    CObject* pFont = GetObject();
    CObjectPtr pResources = Entry(pFont, "Resources");
    CObjectPtr pCharProcs = Entry(pFont, "CharProcs");
    SFontRect running;
    if (!pCharProcs.IsNull() && pCharProcs->IsDictionary()) {
        for (int pos = pCharProcs->GetBegin(); pos != pCharProcs->GetEnd(); pos = pCharProcs->GetNext(pos)) {
            CObjectPtr pProc = pCharProcs->GetValue(pos);
            // Opened for the measuring only: a font of many glyphs does not keep a decoder per glyph.
            BSE::CObjectPtr<IByteStream> pStream(pProc.IsNull() ? nullptr : GetDecodedStream(pProc));
            if (!pStream || !pStream->IsValid())
                continue;
            SFontRect glyph;
            // The answer is not used: a procedure that broke off still adds what it painted up to
            // there. Text shown in the procedure may lead back into this method, for this font or
            // another.
            pMeasure(GetDocument(), pResources.IsNull() ? nullptr : pResources.Get(), pStream.Get(), glyph);
            Grow(running, glyph);
        }
    }
    m_box = running;
    m_nBoxState = 2;
    box = m_box;
    return HasArea(box);
}

} // namespace PDF
