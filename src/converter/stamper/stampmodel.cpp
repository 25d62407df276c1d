/*
 * Converts stamp text between UTF-8 and UTF-16 and supplies the default walk of the visitors.
 * Operators are visited in list order; each one calls the visitor back for its own type, and text
 * goes on through its lines to its spans. The first false ends the walk and is passed up to the
 * caller.
 */
#include "converter/stamper/stampmodel.h"

#include "base/text.h"

namespace PDF {

// A UTF-8 byte yields at most one UTF-16 unit, so the input size plus one is enough. A count that
// reaches the buffer size gives an empty text.
StampText StampTextFromUtf8(const std::string& text) {
    std::vector<unsigned short> buffer(text.size() + 1);
    const std::size_t n = BSE::Utf8ToUtf16(text.data(), text.size(), buffer.data(), buffer.size());
    return StampText(reinterpret_cast<const char16_t*>(buffer.data()), n < buffer.size() ? n : 0);
}

// A unit needs at most three bytes; a surrogate pair takes four, within the six reserved for its
// two units.
std::string StampTextToUtf8(const StampText& text) {
    std::vector<char> buffer(text.size() * 3 + 1);
    const std::size_t n = BSE::Utf16ToUtf8(U16(text), text.size(), buffer.data(), buffer.size());
    return std::string(buffer.data(), n < buffer.size() ? n : 0);
}

DOC::CColorValue StampRGB(double r, double g, double b) {
    DOC::CColorValue value;
    value.m_nCount = 3;
    value.m_aComponents[0] = r;
    value.m_aComponents[1] = g;
    value.m_aComponents[2] = b;
    return value;
}

bool CSOpTransform::Accept(CStampOperatorVisitor& visitor) { return visitor.VisitTransform(*this); }
bool CSOpSave::Accept(CStampOperatorVisitor& visitor) { return visitor.VisitSave(*this); }
bool CSOpRestore::Accept(CStampOperatorVisitor& visitor) { return visitor.VisitRestore(*this); }
bool CSOpText::Accept(CStampOperatorVisitor& visitor) { return visitor.VisitText(*this); }
bool CSOpImage::Accept(CStampOperatorVisitor& visitor) { return visitor.VisitImage(*this); }
bool CSOpRectangle::Accept(CStampOperatorVisitor& visitor) { return visitor.VisitRectangle(*this); }

// An override that still needs the spans has to call this one.
bool CStampOperatorVisitor::VisitText(CSOpText& text) {
    for (auto& pLine : text.m_lines)
        if (!VisitTextLine(*pLine))
            return false;
    return true;
}

bool CStampOperatorVisitor::VisitTextLine(CSOpTextLine& line) {
    for (auto& pSpan : line.m_spans)
        if (!VisitTextSpan(*pSpan))
            return false;
    return true;
}

bool VisitStampOperators(CStampOperatorVisitor& visitor, const StampList<CStampOperator>& operators) {
    for (const auto& pOperator : operators)
        if (!pOperator->Accept(visitor))
            return false;
    return true;
}

// A size of 0 is kept here and filled in by CreateInstance from the measured content.
CXOStampInstance::CXOStampInstance(int nPage, CXOStamp* pStamp)
    : m_nPage(nPage), m_pStamp(pStamp), m_dWidth(pStamp != nullptr ? pStamp->m_dWidth : 0),
      m_dHeight(pStamp != nullptr ? pStamp->m_dHeight : 0),
      m_bTransparency(pStamp != nullptr && pStamp->m_dAlpha < 1.0) {}

void CXOStamp::SetName(const StampText& name) {
    m_name = name;
    m_nameUtf8 = StampTextToUtf8(name);
}

} // namespace PDF
