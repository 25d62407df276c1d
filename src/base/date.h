// Date and time records, their text forms and time values.
#pragma once

#include <cstddef>
#include <ctime>

namespace BSE {

// A date and time with a mask of the fields that are set.
//
// Text forms ("kinds"), for Parse, Format and ToText:
//   1  ISO 8601 as the XML typed readers read it: the XMP form below, strictly.
//   2  the XMP form: YYYY[-MM[-DD[Thh:mm[:ss[.fraction]][zone]]]], zone "Z" or "+hh:mm".
//      Parse also accepts, as lenient forms that clear the strict flag: a PDF date (with or
//      without "D:"), a blank or lower-case 't' instead of 'T', a lower-case 'z', a zone
//      without colon ("+0100", "+01") and blanks around the text.
//   3  the PDF form: "D:YYYYMMDDHHmmSS" then "Z" or "+HH'mm'"; Parse takes the "D:" as
//      optional, lets the fields stop after any one of them and the apostrophes be missing.
//   4  the TIFF DateTime form "YYYY:MM:DD HH:MM:SS"; Parse also takes '.' or '-' between
//      the date fields, 'T' before the time, a fraction and a zone ("Z", "+hh:mm", "+hhmm").
//   5  the readable form "YYYY-MM-DD HH:MM:SS", then ".mmm" when the milliseconds are set,
//      then the zone as "Z" or "+01:00" when it is set. It also serves the 40-character
//      modification date of pop-up notes.
// A text without zone takes the local zone's offset at that date and time (the zone bits of
// the mask stay clear, so formatting writes no zone back).
//
// Format (kinds 1 to 3) writes the fields up to the smallest one that is set, together with
// every larger one; the zone follows only a written time. Kinds 4 and 5 always write the
// whole date and time. Formatting fails (false, or 0 from ToText) when the year is not set or
// the text and its terminator do not fit.
class CDate {
public:
    enum {
        eYear = 0x1,
        eMonth = 0x2,
        eDay = 0x4,
        eHour = 0x8,
        eMinute = 0x10,
        eSecond = 0x20,
        eMilliseconds = 0x40,
        eOffset = 0x180,
        eWeekday = 0x200,
        eAll = 0x3BF, // every field but the milliseconds
    };
    enum {
        eKindXml = 1,
        eKindXmp = 2,
        eKindPdf = 3,
        eKindTiff = 4,
        eKindText = 5,
    };

    CDate() = default;

    // Zeroes every field and the mask.
    void Clear();
    // True when any of year, month, day, hour, minute, second or zone offset is not zero.
    bool IsSet() const;

    // Sets the fields chosen by the mask from the time value (null: now) in local time, with
    // the local offset; unset month and day become 1, other unset fields 0. False, with the
    // date cleared, when the time cannot be converted.
    bool SetLocalTime(const time_t* pTime, unsigned int nMask);
    // The same in UTC (offset 0).
    bool SetUTCTime(const time_t* pTime, unsigned int nMask);
    // Sets every field from year to second; milliseconds -1 leave them unset, offset -1
    // takes the local zone's offset at that date and time. Answers true.
    bool Set(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
             int nMilliseconds, int nOffset);

    // Seconds since the epoch of the fields, read as UTC and corrected by the zone offset.
    time_t GetTime() const;

    // Fills the date from text of the given kind; on failure the date is cleared and the
    // answer is false. *pbStrict (when given) is set to true at the start and cleared when
    // the text is accepted only in a lenient form.
    bool Parse(const char* szText, int nKind, bool* pbStrict = nullptr);
    bool Parse(const unsigned short* szText, int nKind, bool* pbStrict = nullptr);

    bool Format(char* pBuffer, size_t nSize, int nKind) const;
    bool Format(unsigned short* pBuffer, size_t nSize, int nKind) const;
    // As Format; answers the number of characters written without the terminator, 0 when
    // the text does not fit or there is nothing to write.
    size_t ToText(char* pBuffer, size_t nSize, int nKind) const;
    size_t ToText(unsigned short* pBuffer, size_t nSize, int nKind) const;

    int GetYear() const { return m_nYear; }
    int GetMonth() const { return m_nMonth; }
    int GetDay() const { return m_nDay; }
    int GetHour() const { return m_nHour; }
    int GetMinute() const { return m_nMinute; }
    int GetSecond() const { return m_nSecond; }
    int GetMilliseconds() const { return m_nMilliseconds; }
    // Minutes east of UTC.
    int GetOffset() const { return m_nOffset; }
    // 0 Sunday to 6 Saturday.
    int GetWeekday() const { return m_nWeekday; }
    unsigned int GetMask() const { return m_nMask; }

private:
    template <class C> friend struct CDateText;

    unsigned short m_nYear = 0;
    unsigned short m_nMonth = 0;
    unsigned short m_nDay = 0;
    unsigned short m_nHour = 0;
    unsigned short m_nMinute = 0;
    unsigned short m_nSecond = 0;
    unsigned short m_nMilliseconds = 0;
    short m_nOffset = 0;
    unsigned short m_nWeekday = 0;
    unsigned short m_nMask = 0;
};

// Adds a number of seconds to a time value in place; the sum saturates at the limits.
void AddTimeSpan(time_t& tTime, long long nSeconds);

} // namespace BSE
