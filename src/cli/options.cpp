/*
 * Reads the command line from left to right and stores each value directly in the object it
 * belongs to: the run values, the converter, the signature settings or the error handler. One
 * cursor is shared by the main loop and all option methods; a method that takes values moves it
 * on, so the loop resumes behind them. Dispatch goes by the single letters of an option, first in
 * Option and then in a method per large group. A failure is recorded in the result and ends the
 * loop, while settings made by earlier options stay in place. The free functions convert local
 * text to UTF-16 and derive the log's path.
 */
#include "cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "cli/errorhandler.h"
#include "signature/settings/signaturesettings.h"
#include "colour/values/colorvalue.h"
#include "converter/converter.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/invoice.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/library.h"
#include "streams/file.h"
#include "streams/filestream.h"

CRunValues::CRunValues() = default;
CRunValues::~CRunValues() = default;

namespace {

// The conversion-error-mask bits that no event may be tied to.
constexpr long kInvalidMaskBits = 11523;
// The invoice mask of "zf" (-az) and of all types (-ai with an empty type).
constexpr uint32_t kZugferdMask = 516351;
// This is 2^19 - 1, that is bits 0 to 18 all set; a type with a higher bit would need a larger
// value here.
constexpr uint32_t kAllInvoiceTypes = 524287;

} // namespace

std::u16string LocalToU16(const char* sz) {
    if (sz == nullptr || *sz == 0)
        return std::u16string();
    // With a null buffer the call only returns the number of units needed; 0 means that the text
    // cannot be converted.
    const size_t n = BSE::LocalToUtf16(nullptr, 0, sz);
    if (n == 0) {
        // Not in the locale's encoding: byte by byte.
        std::u16string out;
        // The cast to unsigned char matters where char is signed: byte 0xE9 must become U+00E9,
        // not the sign-extended 0xFFE9.
        for (; *sz != 0; ++sz)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz)));
        return out;
    }
    std::u16string out(n, u'\0');
    BSE::LocalToUtf16(reinterpret_cast<unsigned short*>(&out[0]), n, sz);
    // Cuts the string at its first zero unit, so that a terminator counted in n does not become
    // part of the text.
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

namespace {

std::u16string ToU16(const char* sz) { return LocalToU16(sz); }

// The pointer is valid only while the string lives. U(ToU16(x)) may be used as an argument, since
// the temporary lasts until the whole call is done, but the pointer must not be kept in a
// variable.
const unsigned short* U(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// Measures first, then writes. The format must contain exactly one "%s". For "Invalid option
// %s.\n" with "-x" the first call gives 19, the buffer gets 20 bytes for the terminator, and the
// result is cut back to 19. If formatting fails, the result is empty.
std::string Format(const char* szFormat, const std::string& value) {
    const int n = std::snprintf(nullptr, 0, szFormat, value.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    std::snprintf(&out[0], out.size(), szFormat, value.c_str());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The fields of an -af or -ai argument, split at every ";".
std::vector<std::string> SplitFields(const char* sz, size_t nCount) {
    // The result has exactly nCount fields, so callers can index it without a check; those missing
    // from the argument are empty. With five fields, "0;Data;;;a.xml" gives "0", "Data", "", ""
    // and "a.xml". Whatever follows the last field's own ";" is dropped, so a file name in that
    // field ends at its first semicolon.
    std::vector<std::string> fields(nCount);
    size_t i = 0;
    for (const char* p = sz; p != nullptr && i < nCount; ++p) {
        if (*p == ';')
            ++i;
        else if (*p == 0)
            break;
        else
            fields[i].push_back(*p);
    }
    return fields;
}

BSE::CObjectPtr<PDF::CEmbeddedFile> CreateEmbedded(const std::string& path, CErrorHandler& handler, int nAssociation,
                                                   const std::string& relationship, const std::string& mimeType,
                                                   const std::string& description) {
    // A null result stands for failure, and callers report it as a file that could not be opened.
    if (path.empty())
        return BSE::CObjectPtr<PDF::CEmbeddedFile>();
    // The converted texts are held in locals because the call below takes pointers into them.
    // Empty texts are passed as null, not as empty strings.
    const std::u16string r = ToU16(relationship.c_str()), m = ToU16(mimeType.c_str()),
                         d = ToU16(description.c_str());
    return PDF::CEmbeddedFile::CreateFromPath(path.c_str(), &handler, nullptr, nAssociation,
                                              relationship.empty() ? nullptr : U(r), mimeType.empty() ? nullptr : U(m),
                                              description.empty() ? nullptr : U(d), nullptr);
}

// The first line of a file (without its line end); false when the file cannot be read or
// the line is longer than any secret (kMaxSecretBytes).
constexpr size_t kMaxSecretBytes = 65536;

// An empty file is not an error: it gives true and an empty line. On failure the line is emptied,
// so the caller never gets part of a value.
bool ReadFirstLine(const char* szPath, std::string& line) {
    line.clear();
    std::FILE* pFile = std::fopen(szPath, "rb");
    if (pFile == nullptr)
        return false;
    int c;
    // The loop may read one byte more than the limit; that extra byte is how a line that is too
    // long is told from one of exactly 65536 bytes. A carriage return counts towards the limit, as
    // it is removed only afterwards.
    while ((c = std::getc(pFile)) != EOF && c != '\n' && line.size() <= kMaxSecretBytes)
        line.push_back(static_cast<char>(c));
    // The error state has to be read before fclose, after which the stream may no longer be used.
    const bool bOk = !std::ferror(pFile) && line.size() <= kMaxSecretBytes;
    std::fclose(pFile);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!bOk)
        line.clear();
    return bOk;
}

// Serves for one pass over one command line. It holds only references to the objects it fills, so
// they must outlive it. A negative m_result.nExit means that nothing has failed so far.
class CParser {
public:
    CParser(int argc, const char* const* argv, CRunValues& run, PDF::CFileConverter& converter,
            CSignatureSettings& settings, CErrorHandler& handler)
        : m_argc(argc), m_argv(argv), m_run(run), m_converter(converter), m_settings(settings), m_handler(handler) {}

    SParseResult Parse();

private:
    // Remaining arguments after the current one.
    int Left() const { return m_argc - 1 - m_i; }
    // Moves the cursor without any check, so Left must have been asked first. With m_argc 3 and
    // m_i 1, Left gives 1 and a single call is allowed.
    const char* Next() { return m_argv[++m_i]; }
    // The argument of a one-argument option; without one parsing ends there (the option has
    // no effect).
    bool TakeValue(const char*& szValue) {
        // Sets the flag but no failure, so a trailing option without its value ends parsing with
        // the result unchanged. Option methods then still answer true, and it is the flag that
        // stops the loop in Parse.
        if (Left() < 1) {
            m_bStop = true;
            return false;
        }
        szValue = Next();
        return true;
    }
    void Fail(const std::string& message, bool bUsage) {
        m_result.nExit = 3;
        m_result.message = message;
        m_result.bUsage = bUsage;
    }
    void Invalid(const char* szArg) { Fail(Format("Invalid option %s.\n", szArg), true); }

    // Each answers false when parsing stops.
    bool Option(const char* szArg);
    bool OptionA(const char* szArg, char c2, char c3, char c4);
    bool OptionC(const char* szArg, char c2, char c3);
    bool OptionO(const char* szArg, char c2, char c3, char c4, char c5);
    bool SecretOption(const char* szArg, bool bFromFile);
    void ApplySecret(const std::string& option, const std::string& name, const std::string& value);

    int m_argc;
    const char* const* m_argv;
    // Index of the argument consumed last, be it an option or its value.
    int m_i = 0;
    CRunValues& m_run;
    PDF::CFileConverter& m_converter;
    CSignatureSettings& m_settings;
    CErrorHandler& m_handler;
    SParseResult m_result;
    bool m_bStop = false;
};

// Starts at 1 to pass over the program name. Paths and options may be mixed freely: the first
// argument without a leading dash is the input, the second the output, and a third one is an
// error. An empty argument counts as a path too.
SParseResult CParser::Parse() {
    for (m_i = 1; m_i < m_argc && m_result.nExit < 0 && !m_bStop; ++m_i) {
        const char* szArg = m_argv[m_i];
        if (szArg == nullptr)
            continue;
        if (szArg[0] != '-') {
            if (!m_run.m_hasInput) {
                m_run.m_hasInput = true;
                m_run.m_input = szArg;
            } else if (!m_run.m_hasOutput) {
                m_run.m_hasOutput = true;
                m_run.m_output = szArg;
            } else
                Fail(Format("Too many parameters (%s).\n", szArg), true);
            continue;
        }
        if (!Option(szArg))
            break;
    }
    return m_result;
}

bool CParser::Option(const char* szArg) {
    const size_t n = std::strlen(szArg);
    // Reading past the end gives zero, so the letters c1 to c5 can be tested without a length
    // check, and a zero means that the option ends there. Letters behind those that are tested
    // have no influence.
    auto at = [&](size_t i) { return i < n ? szArg[i] : '\0'; };
    const char c1 = at(1), c2 = at(2), c3 = at(3), c4 = at(4), c5 = at(5);
    // This program's own long options; every other "--" argument is invalid.
    if (c1 == '-') {
        if (std::strcmp(szArg, "--help") == 0) {
            m_run.m_help = true;
            return true;
        }
        // Index 9 is the first letter after "--secret-", so it is "f" for the file form and "e"
        // for the environment form.
        if (std::strcmp(szArg, "--secret-file") == 0 || std::strcmp(szArg, "--secret-env") == 0)
            return SecretOption(szArg, szArg[9] == 'f');
        Invalid(szArg);
        return false;
    }
    // Lets through just the letters that have a case in the switch below. An option with a new
    // first letter needs both a case there and a change here, else it is refused.
    if (c1 < 'a' || c1 > 'w' || c1 == 'b' || c1 == 'd' || c1 == 'g' || c1 == 'h' || c1 == 'j' || c1 == 'k') {
        Invalid(szArg);
        return false;
    }
    auto one = [&](const char*& szValue) { return TakeValue(szValue); };
    const char* v = nullptr;
    switch (c1) {
    case 'a':
        return OptionA(szArg, c2, c3, c4);
    case 'c':
        return OptionC(szArg, c2, c3);
    case 'e':
        if (c2 == 'f') {
            if (!one(v))
                return true;
            BSE::CObjectPtr<PDF::CEmbeddedFile> p = CreateEmbedded(v, m_handler, -1, "", "", "");
            if (!p) {
                Fail(Format("Failed to open file %s.\n", v), true);
                return false;
            }
            m_run.m_embeddedFiles.push_back(p);
        } else if (c2 == 'p')
            m_converter.m_embedPredefinedCMaps = true;
        return true;
    case 'f':
        if (c2 == 'd') {
            if (one(v))
                if (PDF::CInstalledFontCollection* pFonts =
                        PDF::CLibrary::GetInstance()->GetInstalledFontCollection())
                    pFonts->AddDirectory(v);
        } else if (c2 == 's' && c3 == 'l') {
            if (one(v)) {
                // The value counts units of 1048576 bytes: 5 becomes 5242880. Anything above nMax
                // (8796093022207) becomes the largest 64-bit value and anything below -nMax is
                // raised to it, as the multiplication would overflow otherwise. The three-letter
                // form is tested before plain -fs, whose test looks at one letter less.
                const long long nMiB = std::strtoll(v, nullptr, 10);
                const long long nMax = std::numeric_limits<int64_t>::max() / 1048576;
                m_converter.m_outputSizeLimit =
                    nMiB > nMax ? std::numeric_limits<int64_t>::max() : (nMiB < -nMax ? -nMax : nMiB) * 1048576LL;
            }
        } else if (c2 == 's')
            m_converter.m_signedFieldsToStamps = true;
        return true;
    case 'i':
        if (c2 == 'd') {
            // Unlike TakeValue, a shortage here does not set m_bStop: the option does nothing, and
            // an argument that is left is parsed on its own.
            if (Left() < 2)
                return true;
            // Two separate statements, so that the key is taken before the value; as arguments of
            // one call the order would be unspecified.
            const std::u16string key = ToU16(Next());
            const std::u16string value = ToU16(Next());
            m_converter.SetInfoEntry(U(key), U(value));
        }
        return true;
    case 'l':
        if (c2 == 'e')
            m_run.m_listEngines = true;
        return true;
    case 'm':
        if (c2 == 'a')
            m_converter.m_analyzeOnly = true;
        else if (c2 == 'c')
            m_converter.m_forceConversion = true;
        else if (c2 == 'p')
            m_converter.m_postAnalysis = true;
        return true;
    case 'n':
        if (c2 == 'd')
            m_converter.SetNoSecurityStore(true);
        else
            m_converter.SetNoCache(true);
        return true;
    case 'o':
        return OptionO(szArg, c2, c3, c4, c5);
    case 'p':
        // The password option must be exactly "-p", and a missing value is an error here, not a
        // quiet end of parsing.
        if (c2 != 0 || Left() < 1) {
            Invalid(szArg);
            return false;
        }
        m_run.m_password = Next();
        return true;
    case 'q':
        if (c2 != 0 || Left() < 1) {
            Invalid(szArg);
            return false;
        }
        m_converter.m_nJpegQuality = static_cast<int>(std::strtol(Next(), nullptr, 10));
        return true;
    case 'r':
        if (c2 == 'd')
            m_converter.m_reportDetails = true;
        else if (c2 == 's')
            m_converter.m_reportSummary = true;
        return true;
    case 's':
        if (c2 == 0) {
            if (!one(v))
                return true;
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStamp(
                new BSE::CFileStream(v, BSE::CFileStream::eRead, nullptr));
            if (!m_converter.SetStampFile(pStamp.Get())) {
                Fail(Format("Invalid stamp file %s.\n", v), true);
                return false;
            }
        } else if (c2 == 't') {
            if (one(v)) {
                // The filter is set along with the SubFilter, so the two always change together
                // here.
                m_settings.m_filter = "Adobe.PPKLite";
                m_settings.m_subFilter = v;
            }
        }
        return true;
    case 't':
    case 'w':
        // The third letter tells an URL (u) from credentials (c), and it is checked before a value
        // is taken. The first letter then selects the time-stamp server or the proxy.
        if (c3 != 'u' && c3 != 'c') {
            Invalid(szArg);
            return false;
        }
        if (!one(v))
            return true;
        if (c1 == 't') {
            if (c3 == 'u')
                m_settings.m_timeStampUrl = ToU16(v);
            else
                m_settings.m_timeStampCredentials = ToU16(v);
        } else {
            if (c3 == 'u')
                m_settings.m_proxyUrl = ToU16(v);
            else
                m_settings.m_proxyCredentials = ToU16(v);
        }
        return true;
    case 'u':
        if (c2 == 'f') {
            if (!one(v))
                return true;
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pFile(
                new BSE::CFileStream(v, BSE::CFileStream::eRead, nullptr));
            // An unreadable correction file is a parameter error, not a silent no-op.
            if (!pFile->IsValid()) {
                Fail(Format("Failed to open file %s.\n", v), false);
                return false;
            }
            m_converter.m_fontEncodingUpdate = pFile;
        }
        return true;
    case 'v':
        m_handler.m_verbose = true;
        return true;
    // Not reached as long as the letter check above and the cases agree.
    default:
        return true;
    }
}

// The options starting with -af are told apart from the longest to the shortest: -afs1 and -afs2,
// then -af1 and -af2, and then -af, which must end after the f.
bool CParser::OptionA(const char* szArg, char c2, char c3, char c4) {
    const char* v = nullptr;
    auto one = [&]() { return TakeValue(v); };
    if (c2 == 'd')
        m_converter.m_allowDowngrade = true;
    else if (c2 == 'u')
        m_converter.m_allowUpgrade = true;
    else if (c2 == 'x') {
        if (one() && !m_converter.SetMetadataToAdd(v)) {
            Fail(Format("Invalid XMP metadata file %s.\n", v), false);
            return false;
        }
    } else if (c2 == 'r') {
        if (Left() < 4)
            return true;
        // Each declarator is complete before the next one starts, so the values are taken in the
        // order x, y, w, h.
        const double x = std::strtod(Next(), nullptr), y = std::strtod(Next(), nullptr);
        const double w = std::strtod(Next(), nullptr), h = std::strtod(Next(), nullptr);
        // The rectangle is stored by its corners: "10 20 100 50" becomes 10, 20, 110, 70.
        m_settings.m_rect = BSE::CRect(x, y, x + w, y + h);
    } else if (c2 == 'p') {
        if (one())
            m_settings.m_nPage = static_cast<int>(std::strtol(v, nullptr, 10));
    } else if (c2 == 'f' && c3 == 's') {
        // The digit is tested before the value is taken, so another digit leaves the following
        // argument alone.
        if ((c4 == '1' || c4 == '2') && one())
            (c4 == '1' ? m_settings.m_dFontSize1 : m_settings.m_dFontSize2) = std::strtod(v, nullptr);
    } else if (c2 == 'f' && (c3 == '1' || c3 == '2')) {
        if (one())
            (c3 == '1' ? m_settings.m_fontName1 : m_settings.m_fontName2) = ToU16(v);
    } else if (c2 == 'f' && c3 == 0) {
        if (!one())
            return true;
        // The order is association, relationship, MIME type, description, path. An empty
        // association is read as 0.
        const std::vector<std::string> f = SplitFields(v, 5);
        const int nAssociation = static_cast<int>(std::strtol(f[0].c_str(), nullptr, 10));
        BSE::CObjectPtr<PDF::CEmbeddedFile> p = CreateEmbedded(f[4], m_handler, nAssociation, f[1], f[2], f[3]);
        if (!p) {
            Fail(Format("Failed to open associated file %s.\n", f[4].empty() ? std::string("(null)") : f[4]), true);
            return false;
        }
        m_run.m_embeddedFiles.push_back(p);
    } else if (c2 == 't' && (c3 == '1' || c3 == '2')) {
        if (one())
            (c3 == '1' ? m_settings.m_text1 : m_settings.m_text2) = ToU16(v);
    } else if (c2 == 'b') {
        if (one())
            m_settings.m_imagePath = ToU16(v);
    } else if (c2 == 'i' || c2 == 'z') {
        if (!one())
            return true;
        // The values for -az, whose whole argument is the path, semicolons included. For -ai they
        // are replaced by the fields: "zf2en;inv.xml;Alternative" gives the type, the path and the
        // relationship. An empty type, as in ";inv.xml", stands for all types.
        std::string type = "zf", path = v, relationship;
        uint32_t nMask = kZugferdMask;
        if (c2 == 'i') {
            const std::vector<std::string> f = SplitFields(v, 3);
            type = f[0];
            path = f[1];
            relationship = f[2];
            nMask = type.empty() ? kAllInvoiceTypes : PDF::ParseInvoiceType(type.c_str());
            if (nMask == 0) {
                Fail(Format("Invalid invoice type %s.\n", type), true);
                return false;
            }
        }
        BSE::CObjectPtr<PDF::CEmbeddedFile> p = CreateEmbedded(path, m_handler, -1, "", "", "");
        if (!p) {
            Fail(Format("Failed to open invoice file %s.\n", path), true);
            return false;
        }
        // The three values belong together, and a later invoice option replaces them all, while
        // files given by -ef and -af add up. The relationship is not passed to CreateEmbedded but
        // kept here beside the file.
        m_run.m_invoiceTypes = nMask;
        m_run.m_invoiceFile = p;
        m_run.m_invoiceRelationship = relationship;
    }
    (void)szArg;
    return true;
}

bool CParser::OptionC(const char* szArg, char c2, char c3) {
    const char* v = nullptr;
    auto one = [&]() { return TakeValue(v); };
    switch (c2) {
    case 'l': {
        if (!one())
            return true;
        static const char* const kNames[] = {"pdfa-1b", "pdfa-1a", "pdfa-2b", "pdfa-2u",
                                             "pdfa-2a", "pdfa-3b", "pdfa-3u", "pdfa-3a"};
        // The name must match one of the list exactly, case included, before FindCompliance is
        // asked; "PDFA-2B" is refused.
        for (const char* szName : kNames)
            if (std::strcmp(szName, v) == 0) {
                m_converter.SetCompliance(PDF::FindCompliance(v));
                return true;
            }
        Fail(Format("Invalid compliance level %s.\n", v), true);
        return false;
    }
    case 'e':
        if (c3 == 'm') {
            if (!one())
                return true;
            const long nMask = std::strtol(v, nullptr, 10);
            // One forbidden bit is enough to refuse the whole mask: 4100 (4096 + 4) passes, 4101
            // fails because of bit 1, and -1 fails because it has all bits set.
            if ((nMask & kInvalidMaskBits) != 0) {
                Fail("Invalid conversion error mask.\n", false);
                return false;
            }
            m_converter.m_errorMask = static_cast<uint32_t>(nMask);
        } else if (c3 == 'f')
            m_converter.m_convertEmbeddedPdf = true;
        return true;
    case 's':
        // This form takes no value, so it must be handled before the next argument is consumed.
        if (c3 == 'r') {
            m_converter.ResetColorProfiles();
            return true;
        }
        if (!one())
            return true;
        // Every remaining form that is neither -csn nor -csl is taken as a colour profile.
        if (c3 == 'n')
            m_settings.m_store = ToU16(v);
        else if (c3 == 'l')
            m_settings.m_nStoreLocation = static_cast<int>(std::strtol(v, nullptr, 10));
        else if (!m_converter.SetColorSpaceProfile(v)) {
            Fail(Format("Invalid color space profile %s\n", v), false);
            return false;
        }
        return true;
    case 'n':
        if (c3 == 0 || c3 == 'o') {
            if (one())
                (c3 == 0 ? m_settings.m_name : m_settings.m_serialNumber) = ToU16(v);
        }
        return true;
    case 'i':
        if (one())
            m_settings.m_issuer = ToU16(v);
        return true;
    case 'f':
        if (c3 == 'p') {
            if (one())
                m_settings.SetFingerprint(ToU16(v));
        } else if (c3 == 'f')
            m_converter.m_embedType1AsCff = true;
        return true;
    case 'o':
        m_settings.m_nEmbedRevocationInfo = 0;
        return true;
    case 'p':
        if (c3 == 0) {
            if (one())
                m_settings.m_provider = ToU16(v);
            return true;
        }
        // Both property options need a name and a value or file; with fewer arguments left they do
        // nothing.
        if (Left() < 2)
            return true;
        {
            const char* szName = Next();
            const char* szValue = Next();
            if (c3 == 's')
                m_converter.SetSessionPropertyString(U(ToU16(szName)), U(ToU16(szValue)));
            else if (c3 == 'f') {
                BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szValue, BSE::CFileStream::eRead, nullptr));
                std::vector<unsigned char> bytes;
                // The file is read whole and at once, so an unreadable one ends parsing here with
                // the property's name in the message. The buffer lasts only until the end of this
                // block.
                if (!pFile->IsValid() || !pFile->ReadToBuffer(bytes)) {
                    Fail(Format("Invalid file specified for session property %s\n", szName), false);
                    return false;
                }
                m_converter.SetSessionPropertyBytes(U(ToU16(szName)), bytes.data(), bytes.size());
            }
        }
        return true;
    case 'r':
        if (one())
            m_settings.m_reason = ToU16(v);
        return true;
    case 'c':
        if (c3 == 'i' && one())
            m_settings.m_contactInfo = ToU16(v);
        return true;
    default:
        (void)szArg;
        return true;
    }
}

bool CParser::OptionO(const char* szArg, char c2, char c3, char c4, char c5) {
    const char* v = nullptr;
    auto one = [&]() { return TakeValue(v); };
    if (c2 == 'i') {
        if (one() && !m_converter.SetOutputIntentProfile(v)) {
            Fail(Format("Invalid output intent profile %s\n", v), false);
            return false;
        }
        return true;
    }
    if (c2 == 'f') {
        if (c3 == 'n')
            m_converter.SetKeepEmbeddedFontPrograms(false);
        else if (c3 == 'e')
            m_converter.m_embedAllFonts = true;
        return true;
    }
    if (c2 == 'w') {
        m_run.m_linearize = true;
        return true;
    }
    if (c2 != 'c')
        return true;
    // The longer names come first and are matched to their end, because the tests further down
    // look at the third letter alone: "-ocbc" would otherwise be taken for "-ocb".
    if (c3 == 'b' && c4 == 'c' && c5 == 0)
        m_converter.m_bEmbedBarcodes = true;
    else if (c3 == 'c' && c4 == 's' && c5 == 0)
        m_converter.m_bCorrectSkew = true;
    else if (c3 == 'c' && c4 == 0) {
        if (one()) {
            const long n = std::strtol(v, nullptr, 10);
            DOC::CColorValue color;
            // The lowest byte gives the first component: 255 becomes (1, 0, 0) and 16711680
            // becomes (0, 0, 1). For -1 the colour is passed on just as its constructor left it.
            if (n != -1) {
                color.m_nCount = 3;
                color.m_aComponents[0] = static_cast<double>(n & 0xFF) / 255.0;
                color.m_aComponents[1] = static_cast<double>((n >> 8) & 0xFF) / 255.0;
                color.m_aComponents[2] = static_cast<double>((n >> 16) & 0xFF) / 255.0;
            }
            m_converter.SetTextColor(color);
        }
    } else if ((c3 == 'l' || c3 == 'p' || c3 == 'r') && c4 == 0) {
        if (one()) {
            // The flag and the text must be picked by the same letter. The flag is what tells an
            // empty value from an option that was not given.
            bool& bHas = c3 == 'l' ? m_run.m_hasOcrLanguages : c3 == 'p' ? m_run.m_hasOcrParameters : m_run.m_hasOcrEngine;
            std::string& text = c3 == 'l' ? m_run.m_ocrLanguages : c3 == 'p' ? m_run.m_ocrParameters : m_run.m_ocrEngine;
            bHas = true;
            text = v;
        }
    } else if (c3 == 'r' && c4 == 'i' && c5 == 0)
        m_converter.SetReembedImage(true);
    else if (c3 == 's')
        m_converter.SetReembedImage(false);
    else if (c3 == 'd') {
        if (one())
            m_converter.m_dResolution = static_cast<double>(std::strtol(v, nullptr, 10));
    } else if (c3 == 't') {
        if (one())
            m_converter.m_dThresholdResolution = static_cast<double>(std::strtol(v, nullptr, 10));
    } else if (c3 == 'b')
        m_converter.m_bBitonal = true;
    else if (c3 == 'm') {
        if (one()) {
            const long n = std::strtol(v, nullptr, 10);
            // Text that is not a number is read as 0 and so is refused here as well.
            if (n < 1 || n > 4) {
                Fail(Format("Invalid ocr mode %s.\n", v), false);
                return false;
            }
            m_converter.m_nMode = static_cast<int>(n);
        }
    } else if (c3 == 'i')
        m_converter.m_bCorrectSkew = false;
    else if (c3 == 'a')
        m_converter.m_bRotatePage = true;
    else if (c3 == 'x') {
        // Left is tested first so that Next cannot run past the end. A missing file name gives the
        // same error as a file that is refused.
        if (Left() < 1 || !m_converter.SetTextExportFile(Next())) {
            Fail("Invalid file for ocr text export.\n", false);
            return false;
        }
    } else {
        Invalid(szArg);
        return false;
    }
    return true;
}

// Expects the option, for -cps also the property name, and then the file or variable, as in
// "--secret-env -cps Name VAR". All of these are taken before the source is read, and a shortage
// is an error.
bool CParser::SecretOption(const char* szArg, bool bFromFile) {
    static const char* const kOptions[] = {"-p", "-tsc", "-wpc", "-cp", "-cps"};
    if (Left() < 2) {
        Invalid(szArg);
        return false;
    }
    const std::string option = Next();
    bool bKnown = false;
    // Only options in this list can take their value this way. One that is added here also needs a
    // branch in ApplySecret.
    for (const char* sz : kOptions)
        bKnown = bKnown || option == sz;
    if (!bKnown) {
        Invalid(option.c_str());
        return false;
    }
    std::string name;
    if (option == "-cps") {
        if (Left() < 2) {
            Invalid(szArg);
            return false;
        }
        name = Next();
    }
    const char* szSource = Next();
    std::string value;
    if (bFromFile) {
        if (!ReadFirstLine(szSource, value)) {
            Fail(Format("Cannot read secret file %s.\n", szSource), false);
            return false;
        }
    } else {
        const char* sz = std::getenv(szSource);
        // A variable that is set but empty is accepted and gives an empty value; only an unset one
        // is an error.
        if (sz == nullptr) {
            Fail(Format("Environment variable %s is not set.\n", szSource), false);
            return false;
        }
        value = sz;
    }
    ApplySecret(option, name, value);
    return true;
}

// Stores the value where the option itself would have put it. The last branch stands for -cps
// without testing for it, so an option without a branch of its own would end up as a session
// property with an empty name.
void CParser::ApplySecret(const std::string& option, const std::string& name, const std::string& value) {
    if (option == "-p")
        m_run.m_password = value;
    else if (option == "-tsc")
        m_settings.m_timeStampCredentials = ToU16(value.c_str());
    else if (option == "-wpc")
        m_settings.m_proxyCredentials = ToU16(value.c_str());
    else if (option == "-cp")
        m_settings.m_provider = ToU16(value.c_str());
    else
        m_converter.SetSessionPropertyString(U(ToU16(name.c_str())), U(ToU16(value.c_str())));
}

} // namespace

// The objects passed in are changed while parsing runs, so after a failure they may hold part of
// the settings; the result tells whether they may be used.
SParseResult ParseArguments(int argc, const char* const* argv, CRunValues& run, PDF::CFileConverter& converter,
                            CSignatureSettings& settings, CErrorHandler& handler) {
    CParser parser(argc, argv, run, converter, settings, handler);
    return parser.Parse();
}

// The suffix replaces the extension, so "out.pdf" leads to "out-log.txt" in the same directory. A
// null path counts as empty and leaves the bare suffix.
std::string GetLogPath(const std::string& output) {
    BSE::CFile file(output.c_str());
    file.RemoveExtension();
    return std::string(file.GetPath() != nullptr ? file.GetPath() : "") + "-log.txt";
}
