/*
 * Analyze runs the operators of a glyph procedure to the end while OnOperator notes metrics and
 * colour use in members. The caller's variables are written only after the whole run has
 * succeeded.
 */
#include "docmodel/charproctypeparser.h"

#include <cmath>

#include "base/messagecodes.h"
#include "docmodel/operators.h"

namespace PDFDOC {

namespace {

constexpr int kAll = -2;

} // namespace

CCharProcTypeParser::CCharProcTypeParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream)
    : CContentParserBase(pDocument, pStream) {
    Reset();
}

bool CCharProcTypeParser::Analyze(bool& bColoured, double& dWidth, double box[4], uint32_t nOptions) {
    m_bMetricsSeen = false;
    m_bUsesColour = false;
    // Preloaded with the caller's box, because a d0 sets none: if d0 is then reported as not
    // coloured, the copy at the end leaves the box unchanged.
    for (int i = 0; i < 4; ++i)
        m_aBox[i] = box[i];
    Reset();
    for (;;) {
        const int c = NextOperator();
        if (c == PDF::eTokInvalid)
            return false;
        if (c == PDF::eTokEnd)
            break;
    }
    if (!m_bMetricsSeen)
        return false;
    // With the option set, a d0 procedure that only fills paths is reported as not coloured.
    bColoured = m_bColoured && ((nOptions & eColouredOnlyWithColour) == 0 || m_bUsesColour);
    dWidth = m_dWidth;
    if (!bColoured)
        for (int i = 0; i < 4; ++i)
            box[i] = m_aBox[i];
    return true;
}

int CCharProcTypeParser::OnOperator(int c) {
    const int k = GetOperatorCategory(c);
    if (k == 10 || k == 11 || k == 13)
        m_bUsesColour = true;
    if (k != 9)
        return kAll;
    m_bMetricsSeen = true;
    // Operands count from the last one back, and a non-finite value is read as 0. For "500 0 10
    // -20 480 700 d1", number(6) is the width 500 and number(1) is 700.
    auto number = [this](int i) {
        const double d = GetOperand(i)->m_dValue;
        return std::isfinite(d) ? d : 0.0;
    };
    const int nNeeds = c == eOpd0 ? 2 : 6;
    if (GetOperandCount() < nNeeds) {
        Report(MSG::kOperatorHasAnInvalidNumberOf);
        return -1;
    }
    if (c == eOpd0) {
        m_bColoured = true;
        m_dWidth = number(2);
        return 2;
    }
    m_bColoured = false;
    m_dWidth = number(6);
    BSE::CRect r(number(4), number(3), number(2), number(1));
    r.Normalize();
    m_aBox[0] = r.x1;
    m_aBox[1] = r.y1;
    m_aBox[2] = r.x2;
    m_aBox[3] = r.y2;
    return 6;
}

} // namespace PDFDOC
