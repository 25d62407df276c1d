// Reads a Type 3 glyph procedure once, without a receiver, to find whether it begins with d0
// (coloured: it sets its own colours) or d1 (a stencil with a box), its width and whether it
// uses colour at all (colour, shading or XObject operators; inline images do not count).
#pragma once

#include <cstdint>

#include "pdf/content/contentparser.h"

namespace PDFDOC {

class CCharProcTypeParser : public PDF::CContentParserBase {
public:
    // Option: a d0 procedure counts as coloured only when it also uses colour.
    enum { eColouredOnlyWithColour = 0x4 };

    CCharProcTypeParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream);

    // False (the outputs untouched) when the procedure has no d0/d1 or a d0/d1 lacks
    // operands. Otherwise coloured and width are set; the box (llx, lly, urx, ury) becomes the
    // d1 box (normalised) when the procedure is not coloured, and stays as given when it is.
    bool Analyze(bool& bColoured, double& dWidth, double box[4], uint32_t nOptions);

    int OnOperator(int nCode) override;

private:
    bool m_bMetricsSeen = false;
    bool m_bColoured = false;
    bool m_bUsesColour = false;
    double m_dWidth = 0;
    double m_aBox[4] = {0, 0, 0, 0};
};

} // namespace PDFDOC
