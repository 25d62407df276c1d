/*
 * Fills a font descriptor record from plain values in its constructor, the only code here.
 */
#include "text/cmapdecoding/metrics.h"

namespace DOC {

CFontDescriptorInfo::CFontDescriptorInfo(const unsigned short* family, const unsigned short* stretch,
                                         int weight, int flags, const double bbox[4], double italicAngle,
                                         double ascent, double descent, double leading, double capHeight,
                                         double xHeight, double stemV, double stemH, double avgWidth,
                                         double maxWidth)
    : m_fontFamily(family), m_fontStretch(stretch), m_nFontWeight(weight), m_nFlags(flags),
      m_dItalicAngle(italicAngle), m_dAscent(ascent), m_dDescent(descent), m_dLeading(leading),
      m_dCapHeight(capHeight), m_dXHeight(xHeight), m_dStemV(stemV), m_dStemH(stemH), m_dAvgWidth(avgWidth),
      m_dMaxWidth(maxWidth) {
    // The box may be null; the member then keeps the value its declaration gives it. A non-null
    // pointer must lead to four readable doubles, which are copied, so the caller's array is not
    // needed afterwards.
    if (bbox != nullptr)
        for (int i = 0; i < 4; ++i)
            m_adFontBBox[i] = bbox[i];
}

} // namespace DOC
