/*
 * Expands format spans into the text shown on one page. VisitTextSpan passes a span's raw text to
 * Format, which copies literal text and splits each brace field into name, offset and format.
 * FormatField looks up the value and hands it to FormatStampNumber or FormatDate, or takes a
 * metadata string as it is. The result lands in the span's m_formattedText, which layout and
 * content writing read, so formatting has to run before them. A failure stores a message in
 * m_message and returns false up the whole chain.
 */
#include "converter/stamper/stampformat.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "pdf/document/document.h"
#include "pdf/document/metadata.h"

namespace PDF {

namespace {

// Bounds width and precision alike, so one conversion stays well below the 160 byte buffer it is
// printed into.
constexpr int kMaxFieldWidth = 64;
constexpr std::size_t kMaxFieldText = 255;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

// Rebuilds the conversion from characters checked one by one, so snprintf sees only the rebuilt
// spec. "No. %03d" with 7 gives "No. 007". The output parameter is written at the very end, so a
// failure leaves it untouched.
bool FormatStampNumber(const StampText& format, int64_t nValue, StampText& out) {
    const StampText f = format.empty() ? StampText(u"%d") : format;
    StampText result;
    int nConversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        // Backslash escapes n, t and r; before another character it yields that character, so "\%"
        // is a literal percent sign. A backslash at the very end is kept as text.
        if (c == u'\\' && i + 1 < f.size()) {
            const char16_t e = f[++i];
            result += e == u'n' ? u'\n' : e == u't' ? u'\t' : e == u'r' ? u'\r' : e;
            continue;
        }
        if (c != u'%') {
            result += c;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        // One conversion: flags, width, precision, then d i u x X o.
        std::string spec = "%";
        std::size_t j = i + 1;
        // The size limit admits seven flags. A further "-" is then taken for the conversion letter
        // and rejected below.
        while (j < f.size() && (f[j] == u'-' || f[j] == u'+' || f[j] == u' ' || f[j] == u'#' || f[j] == u'0') &&
               spec.size() < 8)
            spec += static_cast<char>(f[j++]);
        int nWidth = 0, nDigits = 0;
        while (j < f.size() && IsDigit(f[j]) && nDigits < 3) {
            nWidth = nWidth * 10 + (f[j] - u'0');
            spec += static_cast<char>(f[j++]);
            ++nDigits;
        }
        // At most three digits are read. A fourth digit, or a value above 64 such as 100, rejects
        // the format.
        if (nWidth > kMaxFieldWidth || (j < f.size() && IsDigit(f[j])))
            return false;
        // A point without digits is accepted and means precision 0, as in printf.
        if (j < f.size() && f[j] == u'.') {
            spec += '.';
            ++j;
            int nPrecision = 0;
            nDigits = 0;
            while (j < f.size() && IsDigit(f[j]) && nDigits < 3) {
                nPrecision = nPrecision * 10 + (f[j] - u'0');
                spec += static_cast<char>(f[j++]);
                ++nDigits;
            }
            if (nPrecision > kMaxFieldWidth || (j < f.size() && IsDigit(f[j])))
                return false;
        }
        if (j >= f.size())
            return false;
        const char16_t conv = f[j];
        if (conv != u'd' && conv != u'i' && conv != u'u' && conv != u'x' && conv != u'X' && conv != u'o')
            return false;
        if (++nConversions > 1)
            return false;
        // The length modifier has to match the long long argument passed below; without it
        // snprintf would read the argument with the wrong type.
        spec += "ll";
        spec += static_cast<char>(conv);
        char buffer[160];
        const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(nValue));
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer)
            return false;
        for (int k = 0; k < n; ++k)
            result += static_cast<char16_t>(static_cast<unsigned char>(buffer[k]));
        // Leaves i on the conversion letter; the loop's own increment steps past it.
        i = j;
    }
    // The length limit covers literal text and number together.
    if (nConversions != 1 || result.size() > kMaxFieldText)
        return false;
    out = result;
    return true;
}

CTextFormater::CTextFormater(CDocument* pDocument, CXOStamp* pStamp, int nPage)
    : m_nPage(nPage), m_pDocument(pDocument), m_pStamp(pStamp) {}

bool CTextFormater::Fail(const std::string& message) {
    m_message = StampTextFromUtf8(message);
    return false;
}

bool CTextFormater::VisitTextSpan(CSOpTextSpan& span) {
    // Plain spans are copied too, so later visitors can read m_formattedText for both kinds.
    if (!span.m_bFormat) {
        span.m_formattedText = span.m_rawText;
        return true;
    }
    StampText out;
    if (!Format(out, span.m_rawText))
        return false;
    span.m_formattedText = out;
    return true;
}

bool CTextFormater::Format(StampText& out, const StampText& t) {
    const std::string quoted = "\"" + StampTextToUtf8(t) + "\".";
    out.clear();
    // Reads as NUL past the end, so the look-ahead for doubled braces needs no bounds check of its
    // own.
    auto at = [&](std::size_t i) -> char16_t { return i < t.size() ? t[i] : u'\0'; };
    std::size_t i = 0;
    while (i < t.size()) {
        const char16_t c = t[i];
        // Doubled braces must be tested before single ones, or "{{" would open a field.
        if (c == u'{' && at(i + 1) == u'{') {
            out += u'{';
            i += 2;
            continue;
        }
        if (c == u'}' && at(i + 1) == u'}') {
            out += u'}';
            i += 2;
            continue;
        }
        if (c == u'}')
            return Fail("Unexpected '}' while parsing format string " + quoted);
        if (c != u'{') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        StampText name;
        // The name runs to the first sign, colon or closing brace: "{PageNumber+1}" gives the name
        // PageNumber and the offset 1.
        for (;; ++i) {
            const char16_t n = at(i);
            if (i >= t.size())
                return Fail("Unexpected end while parsing value of format string " + quoted);
            if (n == u'{')
                return Fail("Unexpected '{' in value of format string " + quoted);
            if (n == u'+' || n == u'-' || n == u':' || n == u'}')
                break;
            name += n;
        }
        int64_t nOffset = 0;
        if (at(i) == u'+' || at(i) == u'-') {
            const bool bNegative = at(i) == u'-';
            ++i;
            while (i < t.size() && IsDigit(t[i])) {
                // Tested before multiplying, so the largest offset accepted is 2147483649, which
                // int64_t holds easily.
                if (nOffset > 214748364)
                    return Fail("Format offset too large.");
                nOffset = nOffset * 10 + (t[i] - u'0');
                ++i;
            }
            if (bNegative)
                nOffset = -nOffset;
        }
        StampText fieldFormat;
        if (at(i) == u':') {
            ++i;
            for (;;) {
                if (i >= t.size())
                    return Fail("Unexpected end while parsing format of format string " + quoted);
                const char16_t n = t[i];
                // Pairs are taken greedily from the left. "{PageNumber:%d}}}" has the format
                // "%d}", while "{PageNumber:%d}}" reads the pair as a literal brace and then fails
                // for want of an end.
                if (n == u'{' && at(i + 1) == u'{') {
                    fieldFormat += u'{';
                    i += 2;
                } else if (n == u'}' && at(i + 1) == u'}') {
                    fieldFormat += u'}';
                    i += 2;
                } else if (n == u'{') {
                    return Fail("Unexpected '{' in format of format string " + quoted);
                } else if (n == u'}') {
                    ++i;
                    break;
                } else {
                    fieldFormat += n;
                    ++i;
                }
            }
        } else {
            ++i; // the character after the name or offset, normally "}"
        }
        StampText field;
        if (!FormatField(field, name, nOffset, fieldFormat))
            return false;
        out += field;
        if (out.size() > 4096)
            return Fail("Formatted text too long in format string " + quoted);
    }
    return true;
}

// Absent metadata is no error: the field becomes empty and the call succeeds. An unknown name
// fails. The offset counts for PageNumber and PageCount and is ignored for the other names.
bool CTextFormater::FormatField(StampText& out, const StampText& name, int64_t nOffset, const StampText& format) {
    out.clear();
    auto number = [&](int64_t n) {
        if (!FormatStampNumber(format, n, out))
            return Fail("Unable to format number \"" + StampTextToUtf8(format.empty() ? StampText(u"%d") : format) + "\".");
        return true;
    };
    // The clock is read anew for each field, so two time fields in one text may differ slightly.
    if (name == u"UTC" || name == u"LocalTime") {
        BSE::CDate now;
        if (name == u"UTC")
            now.SetUTCTime(nullptr, BSE::CDate::eAll);
        else
            now.SetLocalTime(nullptr, BSE::CDate::eAll);
        return FormatDate(out, now, format);
    }
    if (name == u"PageNumber") {
        // Records that the text depends on the page, which a caller can query through
        // UsesPageNumber.
        m_bUsesPageNumber = true;
        return number(static_cast<int64_t>(m_nPage) + nOffset);
    }
    if (name == u"PageCount")
        return number(static_cast<int64_t>(m_pDocument != nullptr ? m_pDocument->GetPageCount() : 0) + nOffset);
    CMetadata* pMeta = m_pDocument != nullptr ? m_pDocument->GetMetadata() : nullptr;
    typedef int (CMetadata::*TGetter)(unsigned short*, int);
    TGetter getter = name == u"Title"     ? &CMetadata::GetTitle
                     : name == u"Author"  ? &CMetadata::GetAuthor
                     : name == u"Subject" ? &CMetadata::GetSubject
                     : name == u"Creator" ? &CMetadata::GetCreator
                     : name == u"Producer" ? &CMetadata::GetProducer
                                           : nullptr;
    if (getter != nullptr) {
        if (pMeta == nullptr)
            return true;
        // The getter is called twice, first without a buffer for the length, then to fill one. A
        // length of 1 or less counts as no text.
        const int n = (pMeta->*getter)(nullptr, 0);
        if (n <= 1)
            return true;
        // One extra zeroed unit keeps the text terminated for ToStampText.
        std::vector<unsigned short> buffer(static_cast<std::size_t>(n) + 1, 0);
        if ((pMeta->*getter)(buffer.data(), n) > 0)
            out = ToStampText(buffer.data());
        return true;
    }
    if (name == u"CreationDate" || name == u"ModDate") {
        BSE::CDate date;
        if (pMeta == nullptr)
            return true;
        const bool bFound = name == u"CreationDate" ? pMeta->GetCreationDate(date) : pMeta->GetModDate(date);
        if (!bFound || !date.IsSet())
            return true;
        return FormatDate(out, date, format);
    }
    return Fail("Unknown value \"" + StampTextToUtf8(name) + "\" in format string.");
}

bool CTextFormater::FormatDate(StampText& out, const BSE::CDate& date, const StampText& pattern) {
    const std::string p = pattern.empty() ? std::string("%c") : StampTextToUtf8(pattern);
    if (p.empty() || p.size() > 128)
        return Fail("Unable to format date \"" + p + "\".");
    struct tm t;
    std::memset(&t, 0, sizeof t);
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. An
    // unset month or day falls back to January or the first.
    t.tm_year = date.GetYear() - 1900;
    t.tm_mon = date.GetMonth() > 0 ? date.GetMonth() - 1 : 0;
    t.tm_mday = date.GetDay() > 0 ? date.GetDay() : 1;
    t.tm_hour = date.GetHour();
    t.tm_min = date.GetMinute();
    t.tm_sec = date.GetSecond();
    t.tm_wday = date.GetWeekday();
    char buffer[256];
    const std::size_t n = std::strftime(buffer, sizeof buffer, p.c_str(), &t);
    // strftime returns 0 when the text does not fit and also when it is empty; both are reported
    // as failure.
    if (n == 0)
        return Fail("Unable to format date \"" + p + "\".");
    out = StampTextFromUtf8(std::string(buffer, n));
    return true;
}

} // namespace PDF
