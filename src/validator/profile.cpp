// The custom-check profile: string lists with wildcards, page sizes and the INI reader.
#include "validator/profile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "streams/inifile.h"

namespace PDF {

namespace {

// Widens each byte to one unit, with null giving an empty string. The cast through unsigned char
// matters where char is signed: byte 0xE9 becomes 0x00E9, while a direct cast would sign-extend it
// to 0xFFE9.
std::u16string U16(const char* sz) {
    std::u16string s;
    while (sz != nullptr && *sz != 0)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz++)));
    return s;
}

// Points into s without copying, so the string must outlive the pointer and stay unchanged while
// it is in use.
const unsigned short* Key(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// Sizes the buffer for the worst case: a unit needs at most three UTF-8 bytes, and a surrogate
// pair takes four for its two units. Zeros at the end are stripped afterwards, so a terminator
// that the converter counted does not stay in the string. Null gives an empty string.
std::string Utf8Of(const unsigned short* sz) {
    const size_t n = sz != nullptr ? BSE::StrLenU16(sz) : 0;
    std::string out(n * 3 + 1, '\0');
    out.resize(BSE::Utf16ToUtf8(sz, n, &out[0], out.size()));
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Exact, case-sensitive comparison. Null equals nothing, which lets callers pass the result of a
// lookup for an absent key directly. If sz is the shorter text, its terminator differs from the
// next ASCII character and ends the loop before anything is read past it.
bool Equals(const unsigned short* sz, const char* szAscii) {
    if (sz == nullptr)
        return false;
    for (; *szAscii != 0; ++sz, ++szAscii)
        if (*sz != static_cast<unsigned char>(*szAscii))
            return false;
    return *sz == 0;
}

// qsort passes the addresses of the elements, and the elements are themselves pointers to text,
// hence the double indirection.
int CompareUnits(const void* a, const void* b) {
    return BSE::StrCmpU16(*static_cast<unsigned short* const*>(a), *static_cast<unsigned short* const*>(b));
}

const unsigned short* Value(const BSE::CIniSection* pSection, const char* szKey) {
    std::u16string k = U16(szKey);
    return pSection->GetValue(Key(k));
}

// The list family: a count key and numbered keys (at most kMaxEntries of them).
void ReadList(const BSE::CIniSection* pSection, CStrList& list, const char* szCountKey, const char* szFormat) {
    // Appends to the list without clearing it. An absent or unreadable count is expected to fall
    // back to 0, and a negative one also reads nothing. szFormat must hold exactly one %d for the
    // index, counted from 1.
    std::u16string k = U16(szCountKey);
    int64_t n = pSection->GetIntegerValue(Key(k), 0);
    if (n > CStrList::kMaxEntries)
        n = CStrList::kMaxEntries;
    for (int64_t i = 1; i <= n; ++i) {
        char szKey[128];
        std::snprintf(szKey, sizeof szKey, szFormat, static_cast<int>(i));
        const unsigned short* szValue = Value(pSection, szKey);
        // The first missing number ends the list: with a count of 3 and only numbers 1 and 3
        // present, just number 1 is read. A value that Add refuses is passed over and reading goes
        // on.
        if (szValue == nullptr)
            break;
        list.Add(szValue);
    }
}

// Changes only the parts it could read: "1.7" sets the first two and leaves the third, "1.7.3"
// sets all three, and a bare "2" changes nothing because at least two numbers are required.
void ReadVersion(const std::string& text, int (&version)[3]) {
    int a = 0, b = 0, c = 0;
    const int n = std::sscanf(text.c_str(), "%d.%d.%d", &a, &b, &c);
    if (n >= 2) {
        version[0] = a;
        version[1] = b;
    }
    if (n >= 3)
        version[2] = c;
}

// Takes the number at the start and ignores what follows, so "300 dpi" gives 300. Unreadable text,
// infinity and NaN give 0, the same value the resolution fields start with.
double ReadReal(const std::string& text) {
    double d = 0;
    return std::sscanf(text.c_str(), "%lf", &d) == 1 && std::isfinite(d) ? d : 0;
}

} // namespace

std::u16string LocalTextToUtf16(const char* szText) {
    if (szText == nullptr || *szText == 0)
        return std::u16string();
    const size_t nBytes = std::strlen(szText);
    // Room for one unit per input byte plus the terminator.
    std::u16string out(nBytes + 1, u'\0');
    const size_t n = BSE::LocalToUtf16(reinterpret_cast<unsigned short*>(&out[0]), out.size(), szText);
    // A result of 0 is taken as failure; otherwise the count includes the terminator, which the
    // final resize drops by using n - 1.
    if (n == 0) {
        out.clear();
        for (const char* p = szText; *p != 0; ++p)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
        return out;
    }
    out.resize(n - 1);
    return out;
}

std::string Utf16ToLocalText(const std::u16string& text) {
    if (text.empty())
        return std::string();
    // Allows up to six bytes of local text for each UTF-16 unit, plus the terminator.
    std::string out(text.size() * 6 + 1, '\0');
    const size_t n = BSE::Utf16ToLocal(&out[0], out.size(), reinterpret_cast<const unsigned short*>(text.c_str()));
    if (n == 0) {
        out.clear();
        // The fallback keeps units below 256 as single bytes and writes a question mark for the
        // others, so the result has exactly one byte per unit.
        for (char16_t c : text)
            out.push_back(c < 256 ? static_cast<char>(c) : '?');
        return out;
    }
    out.resize(n - 1);
    return out;
}

// CStrList -------------------------------------------------------------------------------------

bool CStrList::Add(const unsigned short* szText) {
    // A lone "*" would match every text, so it is refused along with null and empty ones. Match
    // therefore finds at least one literal unit beside the star in each wildcard entry.
    if (szText == nullptr || *szText == 0 || (szText[0] == '*' && szText[1] == 0))
        return false;
    const size_t n = BSE::StrLenU16(szText);
    // Looks only between the first and last unit. An inner star is reported once and the entry is
    // still stored; Match then compares that star as an ordinary character.
    for (size_t i = 1; i + 1 < n; ++i)
        if (szText[i] == '*') {
            BSE_TRACE("E", "PDF Custom Checks", "Wildcard supported at string beginning or end only, string \"%s\".",
                      Utf8Of(szText).c_str());
            break;
        }
    // The list owns this copy, terminator included, and RemoveAll releases it with delete[]. The
    // caller's text need not outlive the call.
    unsigned short* pCopy = new unsigned short[n + 1];
    std::memcpy(pCopy, szText, (n + 1) * sizeof(unsigned short));
    m_entries.push_back(pCopy);
    // Sorting is put off until the next Match, so adding many entries in a row costs one sort, not
    // one per entry.
    m_bSorted = false;
    m_iWildcardFirst = -1;
    return true;
}

void CStrList::RemoveAll() {
    for (unsigned short* p : m_entries)
        delete[] p;
    m_entries.clear();
    m_bSorted = true;
    m_iWildcardFirst = -1;
}

// Tests the text against each entry as a whole, as a prefix and as a suffix, and stops at the
// first hit. It is not const because the first call after an Add reorders the entries. Null or
// empty text matches nothing.
bool CStrList::Match(const unsigned short* szText) {
    if (szText == nullptr || *szText == 0)
        return false;
    if (!m_bSorted) {
        // An empty vector may return a null data pointer, which must not be handed to qsort.
        if (!m_entries.empty())
            std::qsort(m_entries.data(), m_entries.size(), sizeof(unsigned short*), CompareUnits);
        m_bSorted = true;
        // Entries beginning with "*" sort first ('*' is below every letter and digit, but not
        // below every unit): remember where they are by scanning.
        m_iWildcardFirst = -1;
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i][0] == '*') {
                m_iWildcardFirst = static_cast<int>(i);
                break;
            }
    }
    const size_t nText = BSE::StrLenU16(szText);
    for (unsigned short* pEntry : m_entries) {
        const size_t n = BSE::StrLenU16(pEntry);
        if (BSE::StrCmpU16(pEntry, szText) == 0)
            return true;
        // Trailing star: "Helv*" has n = 5, so the first four units must agree. The star may also
        // stand for nothing, so "Helv" itself matches. The length test keeps the comparison within
        // texts long enough to hold the prefix.
        if (n >= 2 && pEntry[n - 1] == '*' && nText >= n - 1 && BSE::StrNCmpU16(pEntry, szText, n - 1) == 0)
            return true;
        // Leading star: for "*Bold", n - 1 = 4, and the last four units of the text are compared
        // with "Bold". The length test must come first, or the offset into the text would wrap
        // below zero.
        if (n >= 2 && pEntry[0] == '*' && nText >= n - 1 && BSE::StrCmpU16(pEntry + 1, szText + (nText - (n - 1))) == 0)
            return true;
    }
    return false;
}

// Page sizes -----------------------------------------------------------------------------------

int ComparePageSize(const SPageSize& size, const SPageSize& reference, double dTolerance) {
    double dShort = size.m_dShort - reference.m_dShort;
    double dLong = size.m_dLong - reference.m_dLong;
    // Turns the differences into fractions of the reference. With a tolerance of 0.05, 620 against
    // 595 gives 25 / 595 = 0.042 and passes; with a tolerance of 3 the same 25 points count as
    // larger. A reference side of 0 keeps its plain difference, avoiding a division by zero.
    if (dTolerance > 0 && dTolerance < 1) {
        dShort = reference.m_dShort != 0 ? dShort / reference.m_dShort : dShort;
        dLong = reference.m_dLong != 0 ? dLong / reference.m_dLong : dLong;
    }
    // Larger wins over smaller: a page too long on one side and too short on the other gives 1.
    if (dShort > dTolerance || dLong > dTolerance)
        return 1;
    if (dShort < -dTolerance || dLong < -dTolerance)
        return -1;
    return 0;
}

// Accepts an A format, a text starting with L or D, or two numbers with a unit, and converts to
// points. The first letter alone selects the branch and case matters. On failure size is left
// untouched, since it is written only at the end.
bool CValProfile::ParsePageSize(const unsigned short* szText, SPageSize& size) {
    const std::string text = Utf8Of(szText);
    double w = 0, h = 0;
    if (!text.empty() && text[0] == 'A') {
        // ISO 216 in millimetres, A0 to A10.
        static const int kSizes[11][2] = {{841, 1189}, {594, 841}, {420, 594}, {297, 420}, {210, 297}, {148, 210},
                                          {105, 148},  {74, 105},  {52, 74},   {37, 52},   {26, 37}};
        int n = -1;
        char c = 0;
        // The extra %c detects trailing characters: "A4" converts one item and passes, while "A4x"
        // converts two and is refused.
        if (std::sscanf(text.c_str() + 1, "%d%c", &n, &c) != 1 || n < 0 || n > 10)
            return false;
        // Millimetres to points: A4 is 210 x 297 mm, which becomes about 595.28 x 841.89.
        w = kSizes[n][0] * 72.0 / 25.4;
        h = kSizes[n][1] * 72.0 / 25.4;
    } else if (!text.empty() && text[0] == 'L') {
        w = 612;
        h = 792;
    } else if (!text.empty() && text[0] == 'D') {
        w = 281;
        h = 595;
    } else {
        char szUnit[16] = "";
        // All three items are required, so a size without a unit fails. "8.5 x 11 in" gives 8.5 *
        // 72 = 612 and 11 * 72 = 792. The width of 15 leaves room for the terminator in szUnit.
        if (std::sscanf(text.c_str(), "%lf x %lf %15s", &w, &h, szUnit) != 3)
            return false;
        double f;
        if (std::strcmp(szUnit, "in") == 0)
            f = 72;
        else if (std::strcmp(szUnit, "cm") == 0)
            f = 28.346456692913385;
        else if (std::strcmp(szUnit, "mm") == 0)
            f = 2.834645669291339;
        else if (std::strcmp(szUnit, "pt") == 0)
            f = 1;
        else
            return false;
        w *= f;
        h *= f;
        // Written as negated comparisons so that NaN is refused together with zero and negative
        // sides.
        if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
            return false;
    }
    // Orientation is dropped here: "11 x 8.5 in" and "8.5 x 11 in" give the same size, as
    // ComparePageSize expects its sides in this order.
    size.m_dShort = std::min(w, h);
    size.m_dLong = std::max(w, h);
    return true;
}

// The comparison is case-sensitive, and null leaves the setting alone, so the result of a failed
// lookup can be passed in. A setting that starts at 0 thus stays 0 for "not specified".
void CValProfile::ParseTriState(const unsigned short* szText, int& nSetting) {
    if (Equals(szText, "true"))
        nSetting = 1;
    else if (Equals(szText, "false"))
        nSetting = 2;
}

// Loading --------------------------------------------------------------------------------------

bool CValProfile::Load(BSE::IBasicStream<unsigned char>* pStream, std::u16string& failure) {
    // Sections are read one after the other into the members, and an absent section leaves its
    // members as they are. Nothing is reset at the start or rolled back on failure: lists would
    // grow on a second call, and a false return can leave a partly filled profile.
    if (pStream == nullptr || !pStream->IsValid()) {
        failure = u"Unable to read source stream.";
        return false;
    }
    BSE::CObjectPtr<BSE::CIniFile> pIni(BSE::CIniFile::Load(pStream, 0));
    if (pIni.IsNull()) {
        failure = u"Unable to read ini file.";
        return false;
    }
    auto section = [&](const char* szName) {
        std::u16string k = U16(szName);
        return pIni->GetSection(Key(k));
    };
    // Walks the section's entries, skipping those with an empty key or value, and calls fn for the
    // rest. When fn returns false the walk stops and false is passed on; only the Pages section
    // makes use of that.
    auto each = [](BSE::CIniSection* pSection, auto&& fn) -> bool {
        for (int pos = pSection->GetStartPosition(); pos < pSection->GetEndPosition(); pos = pSection->GetNextPosition(pos)) {
            const unsigned short* szKey = pSection->GetKeyAt(pos);
            const unsigned short* szValue = pSection->GetValueAt(pos);
            if (szKey == nullptr || *szKey == 0 || szValue == nullptr || *szValue == 0)
                continue;
            if (!fn(szKey, szValue))
                return false;
        }
        return true;
    };
    if (BSE::CIniSection* p = section("File")) {
        each(p, [&](const unsigned short* k, const unsigned short* v) {
            const std::string value = Utf8Of(v);
            if (Equals(k, "FileSize1"))
                std::sscanf(value.c_str(), "%d", &m_nFileSize1);
            else if (Equals(k, "FileSize2"))
                std::sscanf(value.c_str(), "%d", &m_nFileSize2);
            else if (Equals(k, "MinPdfVersion"))
                ReadVersion(value, m_minVersion);
            else if (Equals(k, "MaxPdfVersion"))
                ReadVersion(value, m_maxVersion);
            else if (Equals(k, "Encryption"))
                ParseTriState(v, m_nEncryption);
            else if (Equals(k, "Linearization"))
                ParseTriState(v, m_nLinearization);
            else if (Equals(k, "NonFilters"))
                ReadList(p, m_NonFilters, "NonFilters", "NonFilter%d");
            // Nothing in this section makes loading fail: an unreadable number, version or switch
            // leaves the member at its previous value.
            return true;
        });
    }
    if (BSE::CIniSection* p = section("Document")) {
        each(p, [&](const unsigned short* k, const unsigned short* v) {
            if (Equals(k, "ProhibitEmbeddedFiles"))
                m_bProhibitEmbeddedFiles = Equals(v, "true");
            else if (Equals(k, "XfaNeedsRendering"))
                ParseTriState(v, m_nXfaNeedsRendering);
            return true;
        });
        // These lists are looked up by name, so they need no walk over the entries and do not
        // depend on the order of the keys.
        ReadList(p, m_NonCreators, "NonCreators", "NonCreator%d");
        ReadList(p, m_NonProducers, "NonProducers", "NonProducer%d");
        ReadList(p, m_EmbeddedFiles, "EmbeddedFiles", "EmbeddedFile%d");
    }
    if (BSE::CIniSection* p = section("Pages")) {
        const bool bOk = each(p, [&](const unsigned short* k, const unsigned short* v) {
            const std::string value = Utf8Of(v);
            if (Equals(k, "SizeTolerance")) {
                double d = 0;
                // A percentage is stored as a fraction, so "5%" becomes 0.05, which
                // ComparePageSize treats as relative. A plain "3" stays 3 and means points. Text
                // without a leading number keeps the earlier tolerance.
                if (value.find('%') != std::string::npos) {
                    if (std::sscanf(value.c_str(), "%lf%%", &d) == 1)
                        m_dSizeTolerance = d / 100.0;
                } else if (std::sscanf(value.c_str(), "%lf", &d) == 1)
                    m_dSizeTolerance = d;
                // Negative and non-finite tolerances fall back to the default of 3 points.
                if (!std::isfinite(m_dSizeTolerance) || m_dSizeTolerance < 0)
                    m_dSizeTolerance = 3.0;
            } else if (Equals(k, "EmptyPage"))
                ParseTriState(v, m_nEmptyPage);
            else if (Equals(k, "RequirePageResources"))
                ParseTriState(v, m_nRequirePageResources);
            else if (Equals(k, "MaxPageSize")) {
                // Unlike most settings, a bad page size ends loading: the false return stops the
                // walk and becomes the result of Load.
                if (!ParsePageSize(v, m_MaxPageSize)) {
                    failure = u"Page size \"" + std::u16string(reinterpret_cast<const char16_t*>(v)) +
                              u"\" of MaxPageSize not supported.";
                    return false;
                }
            } else if (Equals(k, "PageSizes")) {
                int n = -1;
                char c = 0;
                // As with the A formats, %c refuses trailing characters, so "12x" is invalid. A
                // count of 0 is allowed and leaves the list empty.
                if (std::sscanf(value.c_str(), "%d%c", &n, &c) != 1 || n < 0) {
                    failure = u"Invalid value of PageSizes.";
                    return false;
                }
                if (n > kMaxPageSizes) {
                    failure = u"Invalid value of PageSizes.";
                    return false;
                }
                m_PageSizes.clear();
                for (int i = 1; i <= n; ++i) {
                    char szKey[32];
                    std::snprintf(szKey, sizeof szKey, "PageSize%d", i);
                    const unsigned short* szSize = Value(p, szKey);
                    // Stricter than ReadList: with PageSizes at 3, all of PageSize1 to PageSize3
                    // must be present and readable, or loading fails with the offending key named.
                    if (szSize == nullptr) {
                        failure = u"Key \"" + U16(szKey) + u"\" missing.";
                        return false;
                    }
                    SPageSize size;
                    if (!ParsePageSize(szSize, size)) {
                        failure = u"Page size \"" + std::u16string(reinterpret_cast<const char16_t*>(szSize)) +
                                  u"\"  of " + U16(szKey) + u" not supported.";
                        return false;
                    }
                    m_PageSizes.push_back(size);
                }
            }
            return true;
        });
        if (!bOk)
            return false;
    }
    if (BSE::CIniSection* p = section("Graphics")) {
        // Resolutions that cannot be read become 0. The plain switches are true only for the exact
        // text "true"; the tri-state ones keep their value for unknown text.
        each(p, [&](const unsigned short* k, const unsigned short* v) {
            const std::string value = Utf8Of(v);
            if (Equals(k, "ImageMaxDPI"))
                m_dImageMaxDPI = ReadReal(value);
            else if (Equals(k, "ImageMinDPI"))
                m_dImageMinDPI = ReadReal(value);
            else if (Equals(k, "ScanMaxDPI"))
                m_dScanMaxDPI = ReadReal(value);
            else if (Equals(k, "ScanMinDPI"))
                m_dScanMinDPI = ReadReal(value);
            else if (Equals(k, "ScanColor"))
                ParseTriState(v, m_nScanColor);
            else if (Equals(k, "OCRText"))
                ParseTriState(v, m_nOCRText);
            else if (Equals(k, "ProhibitColor"))
                m_bProhibitColor = Equals(v, "true");
            else if (Equals(k, "ProhibitTransparency"))
                m_bProhibitTransparency = Equals(v, "true");
            else if (Equals(k, "Layers"))
                ParseTriState(v, m_nLayers);
            else if (Equals(k, "HiddenLayers"))
                ParseTriState(v, m_nHiddenLayers);
            else if (Equals(k, "IndexedColorSpaceSize"))
                m_bIndexedColorSpaceSize = Equals(v, "true");
            return true;
        });
    }
    if (BSE::CIniSection* p = section("Fonts")) {
        ReadList(p, m_Fonts, "Fonts", "Font%d");
        ReadList(p, m_NonFonts, "NonFonts", "NonFont%d");
        ParseTriState(Value(p, "Subsetting"), m_nSubsetting);
        ParseTriState(Value(p, "NonStdEmbedded"), m_nNonStdEmbedded);
        ParseTriState(Value(p, "Embedding"), m_nEmbedding);
        // Must follow the reading of Embedding: the exception list is loaded only once that
        // setting has been given, whether as true or false.
        if (m_nEmbedding != 0)
            ReadList(p, m_EmbeddingExcFonts, "EmbeddingExcFonts", "EmbeddingExcFont%d");
    }
    if (BSE::CIniSection* p = section("Interactive Features")) {
        ReadList(p, m_Annotations, "Annotations", "Annotation%d");
        ReadList(p, m_NonActions, "NonActions", "NonAction%d");
    }
    if (BSE::CIniSection* p = section("Digital Signatures")) {
        m_bValidateNewest = Equals(Value(p, "ValidateNewest"), "true");
        // Leaves the whole function, which works because this is the last section. A section added
        // after this one would be skipped whenever ValidateNewest is off.
        if (!m_bValidateNewest)
            return true;
        // An absent Provider key is passed on as a null pointer, distinct from an empty name. The
        // provider string is a named local so that its c_str() stays valid during the call.
        const unsigned short* szProvider = Value(p, "Provider");
        const std::string provider =
            szProvider != nullptr ? Utf16ToLocalText(reinterpret_cast<const char16_t*>(szProvider)) : std::string();
        BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
        m_pSession = SIG::CreateProfileSession(szProvider != nullptr ? provider.c_str() : nullptr, pProperties.Get());
        if (m_pSession.IsNull() || !m_pSession->IsValid()) {
            // The error text is copied before the session is released below; a failed session is
            // not kept in the profile.
            const std::u16string error = m_pSession.IsNull() ? std::u16string() : m_pSession->GetErrorText();
            failure = u"Unable to create cryptographic provider (key Provider)" + (error.empty() ? u"." : u": " + error);
            m_pSession = nullptr;
            return false;
        }
        int64_t n = p->GetIntegerValue(reinterpret_cast<const unsigned short*>(u"Criteria"), 0);
        // Bounds the loop and keeps the index within int for the key. Criteria may come in any
        // order: each recognised one sets its flag, while missing numbers and unknown names are
        // passed over without ending the loop.
        n = std::min<int64_t>(n, CStrList::kMaxEntries);
        for (int64_t i = 1; i <= n; ++i) {
            char szKey[32];
            std::snprintf(szKey, sizeof szKey, "Criterion%d", static_cast<int>(i));
            const unsigned short* v = Value(p, szKey);
            if (Equals(v, "Verification"))
                m_bCriterionVerification = true;
            else if (Equals(v, "EntireDoc"))
                m_bCriterionEntireDoc = true;
            else if (Equals(v, "Visible"))
                m_bCriterionVisible = true;
        }
    }
    return true;
}

} // namespace PDF
