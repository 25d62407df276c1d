/*
 * Checks XMP property texts against the built-in value types and, on request, rewrites near misses
 * into a canonical spelling. The scanners in the first unnamed namespace walk zero-terminated
 * 16-bit text and hand back where they stopped, so the callers decide what counts as an error.
 * CheckBuiltinValue only gives a verdict, while RepairBuiltinValue parses more leniently and
 * builds new text from the parts it recognised. The two share the number, language tag and URI
 * tests but read rationals and points with their own grammars. IsLanguageTag stands apart, adding
 * rules on the first two subtags to the plain tag scan. No state is kept between calls.
 */
#include "xmp/schemavalues.h"

#include "base/date.h"
#include "base/object.h"
#include "base/text.h"
#include "xmp/schema.h"
#include "xmp/uri.h"

namespace XMP {

namespace {

using CText16 = BSE::CBasicString<unsigned short>;

const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Covers tab to carriage return (9 to 13) and the blank. Zero is not a space, so loops built on
// this test stop at the terminator.
bool IsSpace(unsigned short c) {
    return (c >= 9 && c <= 13) || c == 32;
}
bool IsDigit(unsigned short c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(unsigned short c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsHex(unsigned short c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Sets the flag when something was skipped but never clears it, so one flag can gather the result
// of several calls, as ScanNumber does for leading and trailing space.
const unsigned short* SkipSpace(const unsigned short* p, bool* pbSpace = nullptr) {
    const unsigned short* q = p;
    while (IsSpace(*q))
        ++q;
    if (pbSpace && q != p)
        *pbSpace = true;
    return q;
}

const unsigned short* SkipDigits(const unsigned short* p) {
    while (IsDigit(*p))
        ++p;
    return p;
}

// A number: white space, sign, digits, point, digits, white space.
struct SNumber {
    bool bComplete = false; // the whole text was consumed
    bool bSpace = false;
    unsigned short cSign = 0;
    // Both pointers refer into the scanned text and are not terminated: use them with their
    // counts, and only while that text lives. Without a point, pFrac stays null and nFrac 0.
    const unsigned short* pInt = nullptr;
    size_t nInt = 0;
    bool bPoint = false;
    const unsigned short* pFrac = nullptr;
    size_t nFrac = 0;
};

// Splits the text without judging it: missing digits show as zero counts and leftover characters
// as bComplete false. " -12.50" gives the space flag, sign '-', 2 integer digits and 2 fraction
// digits; "1 2" stops at the 2 and is incomplete.
SNumber ScanNumber(const unsigned short* s) {
    SNumber n;
    const unsigned short* p = SkipSpace(s, &n.bSpace);
    if (*p == '+' || *p == '-')
        n.cSign = *p++;
    n.pInt = p;
    p = SkipDigits(p);
    n.nInt = static_cast<size_t>(p - n.pInt);
    if (*p == '.') {
        n.bPoint = true;
        n.pFrac = ++p;
        p = SkipDigits(p);
        n.nFrac = static_cast<size_t>(p - n.pFrac);
    }
    p = SkipSpace(p, &n.bSpace);
    n.bComplete = *p == 0;
    return n;
}

// An empty fraction counts as zero too, so "5." and "5.00" are treated alike.
bool FractionIsZero(const SNumber& n) {
    for (size_t i = 0; i < n.nFrac; ++i)
        if (n.pFrac[i] != '0')
            return false;
    return true;
}

// A language tag: 1 to 8 letters, then groups of a hyphen and 1 to 8 letters or digits.
enum ELocale { eLocaleValid, eLocaleBadSubtag };

// Success means only that a well-formed tag starts at p; *ppEnd tells where it stopped, and the
// caller must test what follows. "en_US" is valid with the end at the underscore, while "en-"
// fails because the group after the hyphen is empty.
ELocale ScanLocale(const unsigned short* p, const unsigned short** ppEnd) {
    const unsigned short* q = p;
    while (IsLetter(*q))
        ++q;
    size_t n = static_cast<size_t>(q - p);
    if (n == 0 || n > 8) {
        *ppEnd = q;
        return eLocaleBadSubtag;
    }
    while (*q == '-') {
        const unsigned short* r = ++q;
        while (IsLetter(*q) || IsDigit(*q))
            ++q;
        n = static_cast<size_t>(q - r);
        if (n == 0 || n > 8) {
            *ppEnd = q;
            return eLocaleBadSubtag;
        }
    }
    *ppEnd = q;
    return eLocaleValid;
}

} // namespace

// A null or empty value is accepted as a tag. CheckBuiltinValue does not go through here, so its
// locale test lacks the extra subtag rules below.
bool IsLanguageTag(const unsigned short* szValue, size_t nLength) {
    if (szValue == nullptr || nLength == 0)
        return true;
    // The subtags, each 1 to 8 ASCII letters or digits (the first letters only).
    const unsigned short* pEnd = nullptr;
    // The value comes with a length, while the scanner relies on a terminator, hence the copy.
    BSE::CBasicString<unsigned short> text;
    text.Assign(szValue, nLength);
    const unsigned short* p = text.GetData();
    // Comparing the end with the full length rejects trailing text as well as a zero character
    // inside the value.
    if (ScanLocale(p, &pEnd) != eLocaleValid || pEnd != p + nLength)
        return false;
    // The primary subtag: a language code of 2 to 8 letters, or "i" or "x" followed by a
    // subtag.
    const unsigned short* q = p;
    while (q != pEnd && *q != '-')
        ++q;
    const size_t nPrimary = static_cast<size_t>(q - p);
    const bool bSingleton = nPrimary == 1;
    // The scan has already ensured that this character is an ASCII letter, so setting bit 0x20
    // merely folds it to lower case.
    if (bSingleton && ((*p | 0x20) != 'i' && (*p | 0x20) != 'x'))
        return false;
    if (bSingleton && q == pEnd)
        return false;
    // Later subtags need no further test here, since the scan has checked their length and
    // characters: "x-abc" and "en" both end at this point.
    if (bSingleton || q == pEnd)
        return true;
    // The second subtag of a language code: a two-letter country code or three digits (a
    // region), a single letter or digit opening an extension that must follow, or a longer
    // registered subtag.
    const unsigned short* r = ++q;
    while (q != pEnd && *q != '-')
        ++q;
    const size_t nSecond = static_cast<size_t>(q - r);
    // "en-a" fails because nothing follows the single character; "en-a-bc" passes.
    if (nSecond == 1)
        return q != pEnd;
    if (nSecond == 2)
        return IsLetter(r[0]) && IsLetter(r[1]);
    // One digit among the three is enough to demand digits throughout: "es-419" passes and
    // "es-4ab" fails, while the all-letter "zh-yue" falls through to the final return.
    if (nSecond == 3 && (IsDigit(r[0]) || IsDigit(r[1]) || IsDigit(r[2])))
        return IsDigit(r[0]) && IsDigit(r[1]) && IsDigit(r[2]);
    return true;
}

namespace {

// False covers both a text that does not parse as a URI and one that parses but is relative.
bool IsAbsoluteUri(const unsigned short* szValue) {
    BSE::CObjectPtr<XML::CUri> pUri = new XML::CUri(szValue);
    return pUri->IsValid() && !pUri->IsRelative();
}

// Matches 32 hex digits in groups of 8-4-4-4-12 and nothing after them. A short text ends the
// match at its terminator, which is neither a hyphen nor a hex digit, so reading stops there.
bool IsBareUuid(const unsigned short* s) {
    static const int kGroups[] = {8, 4, 4, 4, 12};
    const unsigned short* p = s;
    for (int g = 0; g < 5; ++g) {
        if (g > 0 && *p++ != '-')
            return false;
        for (int i = 0; i < kGroups[g]; ++i)
            if (!IsHex(*p++))
                return false;
    }
    return *p == 0;
}

} // namespace

// A null value is checked as empty text. Strictness does not affect booleans, dates and locales;
// for numbers it only objects to surrounding space, and for URIs, URLs, rationals and points
// nothing is tested without it. Unlisted type indexes are valid.
EValueCheck CheckBuiltinValue(int32_t iBuiltin, const unsigned short* szValue, bool bStrict) {
    const unsigned short* s = szValue ? szValue : U(u"");
    switch (iBuiltin) {
    case eBuiltinBoolean:
        return BSE::StrCmpU16(s, U(u"True")) == 0 || BSE::StrCmpU16(s, U(u"False")) == 0 ? eValueValid
                                                                                         : eValueInvalid;
    case eBuiltinDate: {
        BSE::CDate date;
        bool bStrictForm = true;
        // The && order matters: the form flag is read only after Parse has run and succeeded.
        return date.Parse(s, 2, &bStrictForm) && bStrictForm ? eValueValid : eValueInvalid;
    }
    case eBuiltinInteger:
    case eBuiltinReal: {
        const SNumber n = ScanNumber(s);
        // An integer needs a digit and no point, so "5." is invalid here although the repair turns
        // it into "5". A real needs a digit on either side: ".5" and "5." pass, "." does not.
        const bool bOk = iBuiltin == eBuiltinInteger ? (n.bComplete && !n.bPoint && n.nInt > 0)
                                                     : (n.bComplete && n.nInt + n.nFrac > 0);
        if (!bOk)
            return eValueInvalid;
        return bStrict && n.bSpace ? eValueNonConforming : eValueValid;
    }
    case eBuiltinLocale: {
        const unsigned short* pEnd = nullptr;
        return ScanLocale(s, &pEnd) == eLocaleValid && *pEnd == 0 ? eValueValid : eValueInvalid;
    }
    case eBuiltinURI:
    case eBuiltinURL:
        if (!bStrict)
            return eValueValid;
        return IsAbsoluteUri(s) ? eValueValid : eValueNonConforming;
    case eBuiltinRational: {
        if (!bStrict)
            return eValueValid;
        const unsigned short* p = SkipDigits(s);
        if (p == s || *p != '/')
            return eValueNonConforming;
        const unsigned short* q = SkipDigits(++p);
        return q != p && *q == 0 ? eValueValid : eValueNonConforming;
    }
    case eBuiltinPoint: {
        if (!bStrict)
            return eValueValid;
        const unsigned short* p = SkipDigits(s);
        if (p == s || *p != ',')
            return eValueNonConforming;
        ++p;
        // One blank after the comma is allowed, so "3,4" and "3, 4" both conform, but two blanks
        // do not.
        if (*p == ' ')
            ++p;
        const unsigned short* q = SkipDigits(p);
        return q != p && *q == 0 ? eValueValid : eValueNonConforming;
    }
    default:
        return eValueValid;
    }
}

// *pCanonical is written only when the result is eValueReplaced; on other results it keeps its old
// content, and it may be null if only the verdict is wanted.
EValueCheck RepairBuiltinValue(int32_t iBuiltin, const unsigned short* szValue, bool bUuidToUrn,
                               BSE::CBasicString<unsigned short>* pCanonical) {
    const unsigned short* s = szValue ? szValue : U(u"");
    CText16 canonical;
    EValueCheck eResult = eValueValid;
    switch (iBuiltin) {
    case eBuiltinBoolean: {
        if (BSE::StrCmpU16(s, U(u"True")) == 0 || BSE::StrCmpU16(s, U(u"False")) == 0)
            return eValueValid;
        const unsigned short* p = SkipSpace(s);
        const unsigned short* q = p;
        while (*q && !IsSpace(*q))
            ++q;
        // The first word decides, compared without regard to case: " TRUE " becomes "True".
        CText16 word(p, static_cast<size_t>(q - p));
        if (BSE::StrICmpU16(word.GetData(), U(u"True")) == 0)
            canonical = U(u"True");
        else if (BSE::StrICmpU16(word.GetData(), U(u"False")) == 0)
            canonical = U(u"False");
        else
            return eValueInvalid;
        eResult = eValueReplaced;
        break;
    }
    case eBuiltinDate: {
        BSE::CDate date;
        bool bStrictForm = true;
        if (!date.Parse(s, 2, &bStrictForm))
            return eValueInvalid;
        // A date already in strict form is left as it stands; one that parses otherwise is
        // formatted anew from the parsed value.
        if (bStrictForm)
            return eValueValid;
        unsigned short buffer[32] = {};
        if (!date.Format(buffer, 32, 2))
            return eValueInvalid;
        canonical = buffer;
        eResult = eValueReplaced;
        break;
    }
    case eBuiltinInteger:
    case eBuiltinReal: {
        const SNumber n = ScanNumber(s);
        if (!n.bComplete)
            return eValueInvalid;
        if (iBuiltin == eBuiltinInteger) {
            // A fraction of zeros may be dropped without changing the value: "+7.00" becomes "7",
            // while "7.5" is refused rather than rounded. A plus sign is dropped and leading zeros
            // stay.
            if (n.nInt == 0 || (n.bPoint && !FractionIsZero(n)))
                return eValueInvalid;
            if (n.cSign == '-')
                canonical += static_cast<unsigned short>('-');
            canonical.Append(n.pInt, n.nInt);
        } else {
            if (n.nInt + n.nFrac == 0)
                return eValueInvalid;
            if (n.cSign == '-')
                canonical += static_cast<unsigned short>('-');
            // A missing integer part is written as 0 and a zero fraction disappears with its
            // point: "-.50" becomes "-0.50" and "3.0" becomes "3".
            if (n.nInt > 0)
                canonical.Append(n.pInt, n.nInt);
            else
                canonical += static_cast<unsigned short>('0');
            if (!FractionIsZero(n)) {
                canonical += static_cast<unsigned short>('.');
                canonical.Append(n.pFrac, n.nFrac);
            }
        }
        eResult = eValueReplaced;
        break;
    }
    case eBuiltinLocale: {
        const unsigned short* p = SkipSpace(s);
        const unsigned short* pEnd = nullptr;
        const ELocale e = ScanLocale(p, &pEnd);
        // A malformed subtag, or no tag at all, asks for removal, whereas a good tag followed by
        // other text, such as "en_US", is invalid.
        if (e == eLocaleBadSubtag)
            return eValueRemoved;
        if (*SkipSpace(pEnd) != 0)
            return eValueInvalid;
        canonical.Assign(p, static_cast<size_t>(pEnd - p));
        eResult = eValueReplaced;
        break;
    }
    case eBuiltinURI:
        if (IsAbsoluteUri(s))
            return eValueValid;
        // Only a bare UUID is rewritten, and only if the caller asks for it. Other relative texts
        // come back as valid, although the strict check calls them non-conforming.
        if (bUuidToUrn && IsBareUuid(s)) {
            canonical = U(u"urn:uuid:");
            canonical += s;
            eResult = eValueReplaced;
            break;
        }
        return eValueValid;
    case eBuiltinURL:
        if (IsAbsoluteUri(s))
            return eValueValid;
        // The host prefix picks the scheme, with case respected. A relative URL with neither
        // prefix is invalid, unlike a relative URI.
        if (BSE::StrNCmpU16(s, U(u"www."), 4) == 0)
            canonical = U(u"http://");
        else if (BSE::StrNCmpU16(s, U(u"ftp."), 4) == 0)
            canonical = U(u"ftp://");
        else
            return eValueInvalid;
        canonical += s;
        eResult = eValueReplaced;
        break;
    case eBuiltinRational: {
        const unsigned short* p = SkipSpace(s);
        const unsigned short* pNum = p;
        p = SkipDigits(p);
        const size_t nNum = static_cast<size_t>(p - pNum);
        if (nNum == 0)
            return eValueInvalid;
        p = SkipSpace(p);
        const unsigned short* pDen = nullptr;
        size_t nDen = 0;
        if (*p == '/') {
            p = SkipSpace(p + 1);
            pDen = p;
            p = SkipDigits(p);
            nDen = static_cast<size_t>(p - pDen);
            if (nDen == 0)
                return eValueInvalid;
            p = SkipSpace(p);
        }
        if (*p != 0)
            return eValueInvalid;
        canonical.Append(pNum, nNum);
        canonical += static_cast<unsigned short>('/');
        // A lone number gets the denominator 1: "72" becomes "72/1", and " 3 / 4 " becomes "3/4".
        if (pDen)
            canonical.Append(pDen, nDen);
        else
            canonical += static_cast<unsigned short>('1');
        eResult = eValueReplaced;
        break;
    }
    case eBuiltinPoint: {
        const unsigned short* p = SkipSpace(s);
        if (*p == '(')
            p = SkipSpace(p + 1);
        const unsigned short* pX = p;
        p = SkipDigits(p);
        const size_t nX = static_cast<size_t>(p - pX);
        if (nX == 0)
            return eValueInvalid;
        p = SkipSpace(p);
        if (*p != ',')
            return eValueInvalid;
        p = SkipSpace(p + 1);
        const unsigned short* pY = p;
        p = SkipDigits(p);
        const size_t nY = static_cast<size_t>(p - pY);
        if (nY == 0)
            return eValueInvalid;
        // Closing parentheses and spaces are skipped in any order, so "( 3 ,4 )" yields "3, 4".
        while (IsSpace(*p) || *p == ')')
            ++p;
        if (*p != 0)
            return eValueInvalid;
        canonical.Append(pX, nX);
        canonical += U(u", ");
        canonical.Append(pY, nY);
        eResult = eValueReplaced;
        break;
    }
    default:
        return eValueValid;
    }
    // The cases above mark their result as replaced without comparing, so text that was canonical
    // already, such as "12", is turned back into valid here and not reported as a change.
    if (eResult == eValueReplaced && BSE::StrCmpU16(canonical.GetData(), s) == 0)
        return eValueValid;
    if (pCanonical)
        *pCanonical = canonical;
    return eResult;
}

} // namespace XMP
