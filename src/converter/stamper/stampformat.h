// Stamp text fields: a span whose format flag is set holds a format string, fixed text with
// fields in braces such as "Page {PageNumber} of {PageCount}" or "{LocalTime:%d.%m.%Y}".
// CTextFormater expands them for one page.
//
// Field formats come from outside and never reach printf as formats: a number format is
// literal text with exactly one integer conversion whose flags, width and precision are
// checked and bounded; anything else fails with "Unable to format number ...". Date patterns
// go to strftime with a bounded buffer.
#pragma once

#include <cstdint>

#include "base/date.h"
#include "converter/stamper/stampmodel.h"

namespace PDF {

class CDocument;

// The number through a checked number format ("%d" when empty) into at most 255 units;
// false when the format is not literal text with one integer conversion or the result does
// not fit.
bool FormatStampNumber(const StampText& format, int64_t nValue, StampText& out);

class CTextFormater : public CStampOperatorVisitor {
public:
    // The document supplies the page count and the metadata (may be null).
    CTextFormater(CDocument* pDocument, CXOStamp* pStamp, int nPage);

    bool VisitTextSpan(CSOpTextSpan& span) override;

    bool Format(StampText& out, const StampText& format);
    bool FormatField(StampText& out, const StampText& name, int64_t nOffset, const StampText& format);
    bool FormatDate(StampText& out, const BSE::CDate& date, const StampText& pattern);

    bool UsesPageNumber() const { return m_bUsesPageNumber; }
    const StampText& GetMessage() const { return m_message; }

private:
    bool Fail(const std::string& message);

    int m_nPage;
    bool m_bUsesPageNumber = false;
    StampText m_message;
    CDocument* m_pDocument;
    BSE::CObjectPtr<CXOStamp> m_pStamp;
};

} // namespace PDF
