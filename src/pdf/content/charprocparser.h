// The metrics of one Type 3 glyph procedure: its leading "d0" (coloured glyph, width) or "d1"
// (uncoloured glyph, width and bounding box).
#pragma once

#include "pdf/content/contentparser.h"

namespace PDF {

class CCharProcParser : public CContentParser {
public:
    CCharProcParser(CDocument* pDocument, IByteStream* pStream);
    ~CCharProcParser() override = default;

    void SetCharWidth(double wx, double wy) override;
    void SetCacheDevice(double wx, double wy, double llx, double lly, double urx, double ury) override;
    // Scans up to the first drawing operator; true when "d0" or "d1" came first.
    bool ParseGlyphMetrics();

    bool m_bMetricsFound = false;
    // Whether d0 or d1 was the first operator.
    bool m_bMetricsFirst = false;
    bool m_bColored = true;
    double m_dWidthX = 0;
    double m_dWidthY = 0;
    double m_dLLX = 0;
    double m_dLLY = 0;
    double m_dURX = 0;
    double m_dURY = 0;
};

} // namespace PDF
