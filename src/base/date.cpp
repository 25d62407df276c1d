// Date and time records, their text forms and time values.
#include "base/date.h"

#include <climits>
#include <cstdint>
#include <limits>
#include <sys/time.h>

namespace BSE {

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const unsigned char s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return m == 2 && IsLeapYear(y) ? 29 : s_days[m - 1];
}

// Days from 1970-01-01 to the given civil date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The local zone's offset in minutes at a local date and time.
int LocalOffsetAt(int y, int mo, int d, int h, int mi, int s) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = (mo > 0 ? mo : 1) - 1;
    t.tm_mday = d > 0 ? d : 1;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    if (mktime(&t) == static_cast<time_t>(-1) && t.tm_gmtoff == 0) {
        time_t now = time(nullptr);
        struct tm n = {};
        if (localtime_r(&now, &n) == nullptr)
            return 0;
        return static_cast<int>(n.tm_gmtoff / 60);
    }
    return static_cast<int>(t.tm_gmtoff / 60);
}

// Fields read from a text, before they are checked and stored.
struct SFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    int offset = 0;
    unsigned mask = 0;
    bool zone = false;
};

// Reads ASCII digits from a zero-terminated text of C.
template <class C> class CCursor {
public:
    explicit CCursor(const C* p) : m_p(p) {}

    unsigned Peek(size_t i = 0) const {
        for (size_t k = 0; k < i; ++k)
            if (m_p[k] == 0)
                return 0;
        return static_cast<unsigned>(m_p[i]);
    }
    bool IsDigit(size_t i = 0) const {
        unsigned c = Peek(i);
        return c >= '0' && c <= '9';
    }
    bool Accept(unsigned c) {
        if (Peek() != c || c == 0)
            return false;
        ++m_p;
        return true;
    }
    // Exactly n digits.
    bool Digits(int n, int& value) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            if (!IsDigit(i))
                return false;
            v = v * 10 + static_cast<int>(Peek(i) - '0');
        }
        m_p += n;
        value = v;
        return true;
    }
    // One or more digits of a fraction: milliseconds from the first three.
    bool Fraction(int& ms) {
        if (!IsDigit())
            return false;
        int v = 0, n = 0;
        while (IsDigit()) {
            if (n < 3) {
                v = v * 10 + static_cast<int>(Peek() - '0');
                ++n;
            }
            ++m_p;
        }
        while (n++ < 3)
            v *= 10;
        ms = v;
        return true;
    }
    bool SkipBlanks() {
        bool any = false;
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n') {
            ++m_p;
            any = true;
        }
        return any;
    }
    bool AtEnd() const { return Peek() == 0; }

private:
    const C* m_p;
};

bool CheckFields(const SFields& f) {
    if ((f.mask & CDate::eYear) && (f.year < 0 || f.year > 9999))
        return false;
    if ((f.mask & CDate::eMonth) && (f.month < 1 || f.month > 12))
        return false;
    if ((f.mask & CDate::eDay) && (f.day < 1 || f.day > DaysInMonth(f.year, f.month)))
        return false;
    if ((f.mask & CDate::eHour) && f.hour > 23)
        return false;
    if ((f.mask & CDate::eMinute) && f.minute > 59)
        return false;
    if ((f.mask & CDate::eSecond) && f.second > 59)
        return false;
    if (f.offset < -(23 * 60 + 59) || f.offset > 23 * 60 + 59)
        return false;
    return true;
}

// A signed zone "+hh:mm"; lenient forms "+hhmm" and "+hh" set bLenient. The sign is next.
template <class C> bool ReadSignedZone(CCursor<C>& c, SFields& f, bool& bLenient) {
    int sign = c.Peek() == '-' ? -1 : 1;
    if (!c.Accept('+') && !c.Accept('-'))
        return false;
    int hh = 0, mm = 0;
    if (!c.Digits(2, hh) || hh > 23)
        return false;
    if (c.Accept(':')) {
        if (!c.Digits(2, mm))
            return false;
    } else if (c.Digits(2, mm)) {
        bLenient = true;
    } else {
        bLenient = true;
    }
    if (mm > 59)
        return false;
    f.offset = sign * (hh * 60 + mm);
    f.zone = true;
    return true;
}

// The PDF form: optional "D:", YYYY, then MM DD HH mm SS as far as they go, then the zone.
template <class C> bool ParsePdf(const C* text, SFields& f) {
    CCursor<C> c(text);
    c.SkipBlanks();
    if (c.Peek() == 'D' && c.Peek(1) == ':') {
        c.Accept('D');
        c.Accept(':');
    }
    if (!c.Digits(4, f.year))
        return false;
    f.mask = CDate::eYear;
    int* fields[5] = {&f.month, &f.day, &f.hour, &f.minute, &f.second};
    const unsigned bits[5] = {CDate::eMonth, CDate::eDay, CDate::eHour, CDate::eMinute,
                              CDate::eSecond};
    for (int i = 0; i < 5; ++i) {
        if (!c.IsDigit())
            break;
        if (!c.Digits(2, *fields[i]))
            return false;
        f.mask |= bits[i];
    }
    if (c.Peek() == 'Z' || c.Peek() == 'z') {
        c.Accept(c.Peek());
        // Some writers follow the Z with a zero offset: "Z00'00'".
        int ignored = 0;
        if (c.Digits(2, ignored)) {
            c.Accept('\'');
            if (c.Digits(2, ignored))
                c.Accept('\'');
        }
        f.offset = 0;
        f.zone = true;
    } else if (c.Peek() == '+' || c.Peek() == '-') {
        int sign = c.Peek() == '-' ? -1 : 1;
        c.Accept(c.Peek());
        int hh = 0, mm = 0;
        if (!c.Digits(2, hh) || hh > 23)
            return false;
        c.Accept('\'');
        if (c.IsDigit()) {
            if (!c.Digits(2, mm) || mm > 59)
                return false;
            c.Accept('\'');
        }
        f.offset = sign * (hh * 60 + mm);
        f.zone = true;
    }
    c.SkipBlanks();
    return c.AtEnd();
}

// The ISO 8601 form of XMP; lenient variants set bLenient.
template <class C> bool ParseIso(const C* text, SFields& f, bool& bLenient) {
    CCursor<C> c(text);
    if (c.SkipBlanks())
        bLenient = true;
    if (!c.Digits(4, f.year))
        return false;
    f.mask = CDate::eYear;
    if (c.Accept('-')) {
        if (!c.Digits(2, f.month))
            return false;
        f.mask |= CDate::eMonth;
        if (c.Accept('-')) {
            if (!c.Digits(2, f.day))
                return false;
            f.mask |= CDate::eDay;
            bool time = false;
            if (c.Accept('T')) {
                time = true;
            } else if ((c.Peek() == 't' || c.Peek() == ' ') && c.IsDigit(1)) {
                c.Accept(c.Peek());
                bLenient = true;
                time = true;
            }
            if (time) {
                if (!c.Digits(2, f.hour) || !c.Accept(':') || !c.Digits(2, f.minute))
                    return false;
                f.mask |= CDate::eHour | CDate::eMinute;
                if (c.Accept(':')) {
                    if (!c.Digits(2, f.second))
                        return false;
                    f.mask |= CDate::eSecond;
                    if (c.Accept('.')) {
                        if (!c.Fraction(f.ms))
                            return false;
                        f.mask |= CDate::eMilliseconds;
                    }
                }
                if (c.Accept('Z')) {
                    f.zone = true;
                } else if (c.Accept('z')) {
                    f.zone = true;
                    bLenient = true;
                } else if (c.Peek() == '+' || c.Peek() == '-') {
                    if (!ReadSignedZone(c, f, bLenient))
                        return false;
                }
            }
        }
    }
    if (c.SkipBlanks())
        bLenient = true;
    return c.AtEnd();
}

// The TIFF DateTime form and its variants.
template <class C> bool ParseTiff(const C* text, SFields& f) {
    CCursor<C> c(text);
    c.SkipBlanks();
    auto sep = [&c]() { return c.Accept(':') || c.Accept('.') || c.Accept('-'); };
    if (!c.Digits(4, f.year) || !sep() || !c.Digits(2, f.month) || !sep() ||
        !c.Digits(2, f.day))
        return false;
    if (!c.Accept('T') && !c.Accept(' '))
        return false;
    if (!c.Digits(2, f.hour) || !c.Accept(':') || !c.Digits(2, f.minute) || !c.Accept(':') ||
        !c.Digits(2, f.second))
        return false;
    f.mask = CDate::eYear | CDate::eMonth | CDate::eDay | CDate::eHour | CDate::eMinute |
             CDate::eSecond;
    if (c.Accept('.')) {
        if (!c.Fraction(f.ms))
            return false;
        f.mask |= CDate::eMilliseconds;
    }
    bool ignored = false;
    if (c.Accept('Z'))
        f.zone = true;
    else if ((c.Peek() == '+' || c.Peek() == '-') && !ReadSignedZone(c, f, ignored))
        return false;
    c.SkipBlanks();
    return c.AtEnd();
}

// Writes ASCII text into a buffer of C; remembers when it ran out of room.
template <class C> class CWriter {
public:
    CWriter(C* p, size_t n) : m_p(p), m_n(n) {}

    void Put(char ch) {
        if (m_pos + 1 < m_n)
            m_p[m_pos] = static_cast<C>(static_cast<unsigned char>(ch));
        else
            m_full = true;
        ++m_pos;
    }
    void Number(int v, int width) {
        char digits[12];
        int n = 0;
        unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0 && n < 11);
        while (n < width && n < 11)
            digits[n++] = '0';
        while (n > 0)
            Put(digits[--n]);
    }
    // Ends the text: the length written, or 0 with an empty buffer when it did not fit.
    size_t Finish() {
        if (m_p == nullptr || m_n == 0)
            return 0;
        if (m_full) {
            m_p[0] = 0;
            return 0;
        }
        m_p[m_pos] = 0;
        return m_pos;
    }

private:
    C* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_full = false;
};

} // namespace

template <class C> struct CDateText {
    static bool Parse(CDate& d, const C* text, int kind, bool* pbStrict) {
        if (pbStrict != nullptr)
            *pbStrict = true;
        d.Clear();
        if (text == nullptr)
            return false;
        SFields f;
        bool lenient = false;
        bool ok = false;
        switch (kind) {
        case CDate::eKindXml:
            ok = ParseIso(text, f, lenient) && !lenient;
            break;
        case CDate::eKindXmp:
            ok = ParseIso(text, f, lenient);
            if (!ok) {
                f = SFields();
                ok = ParsePdf(text, f);
                lenient = true;
            }
            break;
        case CDate::eKindPdf:
            ok = ParsePdf(text, f);
            break;
        case CDate::eKindTiff:
            ok = ParseTiff(text, f);
            break;
        default:
            break;
        }
        if (!ok || !CheckFields(f))
            return false;
        if (lenient && pbStrict != nullptr)
            *pbStrict = false;
        d.m_nYear = static_cast<unsigned short>(f.year);
        d.m_nMonth = static_cast<unsigned short>(f.month);
        d.m_nDay = static_cast<unsigned short>(f.day);
        d.m_nHour = static_cast<unsigned short>(f.hour);
        d.m_nMinute = static_cast<unsigned short>(f.minute);
        d.m_nSecond = static_cast<unsigned short>(f.second);
        d.m_nMilliseconds = static_cast<unsigned short>(f.ms);
        unsigned mask = f.mask;
        if (f.zone) {
            mask |= CDate::eOffset;
            d.m_nOffset = static_cast<short>(f.offset);
        } else {
            d.m_nOffset = static_cast<short>(
                LocalOffsetAt(f.year, f.month, f.day, f.hour, f.minute, f.second));
        }
        d.m_nMask = static_cast<unsigned short>(mask);
        return true;
    }

    // Fills the fields chosen by the mask from a time value (null: now).
    static bool SetClock(CDate& d, const time_t* pTime, unsigned mask, bool local) {
        d.Clear();
        time_t t;
        int ms = 0;
        if (pTime != nullptr) {
            t = *pTime;
        } else {
            struct timeval tv = {};
            gettimeofday(&tv, nullptr);
            t = tv.tv_sec;
            ms = static_cast<int>(tv.tv_usec / 1000);
        }
        struct tm v = {};
        if ((local ? localtime_r(&t, &v) : gmtime_r(&t, &v)) == nullptr)
            return false;
        const long long year = static_cast<long long>(v.tm_year) + 1900;
        if (year < 0 || year > 65535)
            return false;
        auto pick = [mask](unsigned bit, long long value, int otherwise) {
            return static_cast<unsigned short>((mask & bit) ? value : otherwise);
        };
        d.m_nYear = pick(CDate::eYear, year, 0);
        d.m_nMonth = pick(CDate::eMonth, v.tm_mon + 1, 1);
        d.m_nDay = pick(CDate::eDay, v.tm_mday, 1);
        d.m_nHour = pick(CDate::eHour, v.tm_hour, 0);
        d.m_nMinute = pick(CDate::eMinute, v.tm_min, 0);
        // A leap second reads as the last second of its minute.
        d.m_nSecond = pick(CDate::eSecond, v.tm_sec > 59 ? 59 : v.tm_sec, 0);
        d.m_nMilliseconds = pick(CDate::eMilliseconds, ms, 0);
        d.m_nOffset = static_cast<short>(local && (mask & CDate::eOffset) ? v.tm_gmtoff / 60 : 0);
        d.m_nWeekday = pick(CDate::eWeekday, v.tm_wday, 0);
        d.m_nMask = static_cast<unsigned short>(mask & 0x3FF);
        return true;
    }

    static void Zone(CWriter<C>& w, int offset, bool pdf) {
        if (offset == 0) {
            w.Put('Z');
            return;
        }
        w.Put(offset < 0 ? '-' : '+');
        int a = offset < 0 ? -offset : offset;
        w.Number(a / 60, 2);
        w.Put(pdf ? '\'' : ':');
        w.Number(a % 60, 2);
        if (pdf)
            w.Put('\'');
    }

    static size_t ToText(const CDate& d, C* buf, size_t size, int kind) {
        if (buf != nullptr && size > 0)
            buf[0] = 0;
        if (buf == nullptr || size == 0 || !(d.m_nMask & CDate::eYear))
            return 0;
        CWriter<C> w(buf, size);
        const unsigned mask = d.m_nMask;
        // The smallest field set decides how far the short forms go.
        unsigned depth = 0;
        for (unsigned bit = CDate::eMilliseconds; bit != 0; bit >>= 1)
            if (mask & bit) {
                depth = bit;
                break;
            }
        const bool zone = (mask & CDate::eOffset) != 0;
        switch (kind) {
        case CDate::eKindXml:
        case CDate::eKindXmp:
            w.Number(d.m_nYear, 4);
            if (depth >= CDate::eMonth) {
                w.Put('-');
                w.Number(d.m_nMonth, 2);
            }
            if (depth >= CDate::eDay) {
                w.Put('-');
                w.Number(d.m_nDay, 2);
            }
            if (depth >= CDate::eHour) {
                w.Put('T');
                w.Number(d.m_nHour, 2);
                w.Put(':');
                w.Number(d.m_nMinute, 2);
                if (depth >= CDate::eSecond) {
                    w.Put(':');
                    w.Number(d.m_nSecond, 2);
                    if (mask & CDate::eMilliseconds) {
                        // The fraction without trailing zeros, at least one digit.
                        int ms = d.m_nMilliseconds % 1000;
                        int width = 3;
                        while (width > 1 && ms % 10 == 0) {
                            ms /= 10;
                            --width;
                        }
                        w.Put('.');
                        w.Number(ms, width);
                    }
                }
                if (zone)
                    Zone(w, d.m_nOffset, false);
            }
            break;
        case CDate::eKindPdf: {
            w.Put('D');
            w.Put(':');
            w.Number(d.m_nYear, 4);
            const unsigned short fields[5] = {d.m_nMonth, d.m_nDay, d.m_nHour, d.m_nMinute,
                                              d.m_nSecond};
            unsigned bit = CDate::eMonth;
            for (int i = 0; i < 5; ++i, bit <<= 1)
                if (depth >= bit)
                    w.Number(fields[i], 2);
            if (zone && depth >= CDate::eHour)
                Zone(w, d.m_nOffset, true);
            break;
        }
        case CDate::eKindTiff:
        case CDate::eKindText: {
            const char ds = kind == CDate::eKindTiff ? ':' : '-';
            w.Number(d.m_nYear, 4);
            w.Put(ds);
            w.Number(d.m_nMonth, 2);
            w.Put(ds);
            w.Number(d.m_nDay, 2);
            w.Put(' ');
            w.Number(d.m_nHour, 2);
            w.Put(':');
            w.Number(d.m_nMinute, 2);
            w.Put(':');
            w.Number(d.m_nSecond, 2);
            if (kind == CDate::eKindText) {
                if (mask & CDate::eMilliseconds) {
                    w.Put('.');
                    w.Number(d.m_nMilliseconds % 1000, 3);
                }
                if (zone)
                    Zone(w, d.m_nOffset, false);
            }
            break;
        }
        default:
            return 0;
        }
        return w.Finish();
    }
};

void CDate::Clear() { *this = CDate(); }

bool CDate::IsSet() const {
    return m_nYear != 0 || m_nMonth != 0 || m_nDay != 0 || m_nHour != 0 || m_nMinute != 0 ||
           m_nSecond != 0 || m_nOffset != 0;
}

bool CDate::SetLocalTime(const time_t* pTime, unsigned int nMask) {
    return CDateText<char>::SetClock(*this, pTime, nMask, true);
}

bool CDate::SetUTCTime(const time_t* pTime, unsigned int nMask) {
    return CDateText<char>::SetClock(*this, pTime, nMask, false);
}

bool CDate::Set(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                int nMilliseconds, int nOffset) {
    Clear();
    m_nYear = static_cast<unsigned short>(nYear);
    m_nMonth = static_cast<unsigned short>(nMonth);
    m_nDay = static_cast<unsigned short>(nDay);
    m_nHour = static_cast<unsigned short>(nHour);
    m_nMinute = static_cast<unsigned short>(nMinute);
    m_nSecond = static_cast<unsigned short>(nSecond);
    unsigned mask = eYear | eMonth | eDay | eHour | eMinute | eSecond | eOffset;
    if (nMilliseconds >= 0) {
        m_nMilliseconds = static_cast<unsigned short>(nMilliseconds);
        mask |= eMilliseconds;
    }
    if (nOffset == -1)
        nOffset = LocalOffsetAt(nYear, nMonth, nDay, nHour, nMinute, nSecond);
    m_nOffset = static_cast<short>(nOffset);
    m_nMask = static_cast<unsigned short>(mask);
    return true;
}

time_t CDate::GetTime() const {
    long long days = DaysFromCivil(m_nYear, m_nMonth > 0 ? m_nMonth : 1, m_nDay > 0 ? m_nDay : 1);
    long long t = days * 86400 + m_nHour * 3600LL + m_nMinute * 60LL + m_nSecond -
                  m_nOffset * 60LL;
    return static_cast<time_t>(t);
}

bool CDate::Parse(const char* szText, int nKind, bool* pbStrict) {
    return CDateText<char>::Parse(*this, szText, nKind, pbStrict);
}

bool CDate::Parse(const unsigned short* szText, int nKind, bool* pbStrict) {
    return CDateText<unsigned short>::Parse(*this, szText, nKind, pbStrict);
}

bool CDate::Format(char* pBuffer, size_t nSize, int nKind) const {
    return CDateText<char>::ToText(*this, pBuffer, nSize, nKind) != 0;
}

bool CDate::Format(unsigned short* pBuffer, size_t nSize, int nKind) const {
    return CDateText<unsigned short>::ToText(*this, pBuffer, nSize, nKind) != 0;
}

size_t CDate::ToText(char* pBuffer, size_t nSize, int nKind) const {
    return CDateText<char>::ToText(*this, pBuffer, nSize, nKind);
}

size_t CDate::ToText(unsigned short* pBuffer, size_t nSize, int nKind) const {
    return CDateText<unsigned short>::ToText(*this, pBuffer, nSize, nKind);
}

void AddTimeSpan(time_t& tTime, long long nSeconds) {
    time_t result;
    if (__builtin_add_overflow(tTime, nSeconds, &result))
        result = nSeconds > 0 ? std::numeric_limits<time_t>::max()
                              : std::numeric_limits<time_t>::min();
    tTime = result;
}

} // namespace BSE
