/*
 * Turns each reported code into text by looking up its template, filling in the arguments and
 * writing the result to the log, then to the echo stream if verbose mode is on. Whether a message
 * gets indented depends on how the one before it ended, so the line-start state is carried from
 * call to call. The message of a successful conversion can be held back and is later sent through
 * the same path once the holding has ended. The second half is independent of this: constant
 * tables and the function that prints them as the usage text.
 */
#include "cli/errorhandler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/library.h"
#include "base/messagecodes.h"
#include "base/messages.h"
#include "base/text.h"
#include "cli/version.h"
#include "converter/converter.h"

CErrorHandler::CErrorHandler() = default;

CErrorHandler::~CErrorHandler() = default;

// The result points into m_indent, so the next call overwrites it. The buffer has 21 bytes: at
// most 20 blanks and the terminator, and raising the limit of 20 means enlarging it too.
const char* CErrorHandler::GetIndentation() {
    const int32_t level = GetNestingLevel();
    // Level 3 gives 6 blanks; level 10 and all deeper ones give 20. The doubling is done in 64
    // bits so that a very large level cannot overflow before the limit is applied.
    const int n = level <= 0 ? 0 : static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(level), 20));
    std::memset(m_indent, ' ', static_cast<size_t>(n));
    m_indent[n] = 0;
    return m_indent;
}

// Only packs its arguments into the va_list that OnReport takes. Nothing checks them against the
// template of the code, so the caller must pass exactly the types that the template reads.
void CErrorHandler::Emit(uint32_t code, ...) {
    va_list args;
    va_start(args, code);
    OnReport(code, args);
    va_end(args);
}

// The holding must end before Emit runs: Emit comes back through OnReport, which would otherwise
// catch the message again instead of writing it. The name is cleared last because Emit passes a
// pointer into it. If no message was held, nothing is written, whatever bWrite says.
void CErrorHandler::ReleaseSuccessMessage(bool bWrite) {
    m_bHoldSuccess = false;
    if (m_bSuccessHeld && bWrite)
        Emit(MSG::kFileConvertedSuccessfully, reinterpret_cast<const unsigned short*>(m_successName.c_str()));
    m_bSuccessHeld = false;
    m_successName.clear();
}

void CErrorHandler::OnReport(uint32_t code, va_list args) {
    if (m_bHoldSuccess && code == MSG::kFileConvertedSuccessfully) {
        va_list copy;
        va_copy(copy, args);
        const auto* szName = va_arg(copy, const unsigned short*);
        va_end(copy);
        // The name is copied because the message may be written long after this call, when the
        // caller's string may be gone. A null name is kept as an empty one, and a second success
        // message during the holding replaces the first.
        m_successName = szName != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(szName)) : u"";
        m_bSuccessHeld = true;
        return;
    }
    // Without a usable log the message is dropped altogether, so there is no echo either, and the
    // line-start state stays as it was. The same goes for a code that has no template.
    BSE::CTextOutputStream* pLog = GetLogStream();
    if (pLog == nullptr || !pLog->IsValid())
        return;
    const unsigned short* szTemplate = BSE::GetMessageTemplate(code);
    if (szTemplate == nullptr)
        return;
    // Only a message that begins a line is indented; one that continues an open line gets an empty
    // prefix. The prefix is fetched once and serves both the log and the echo, so both show the
    // same layout.
    const char* szPrefix = IsAtLineStart() ? GetIndentation() : "";
    BSE::CTextOutputStream::Printf(pLog, "%s", szPrefix);
    va_list copy;
    // Formatting uses up a va_list, so the log works on a copy and args stays fresh for the second
    // copy that the echo makes below.
    va_copy(copy, args);
    pLog->WriteFormatV(szTemplate, copy);
    va_end(copy);
    pLog->Flush();
    if (m_verbose && m_pEcho != nullptr) {
        // The echo is limited to 1023 UTF-16 units and the terminator, which is set by hand below
        // so that the text ends there however the formatting went. This buffer has no effect on
        // the log, which is formatted separately.
        unsigned short text[1024];
        va_list echo;
        va_copy(echo, args);
        BSE::VSPrintfU16(text, 1024, szTemplate, echo);
        va_end(echo);
        text[1023] = 0;
        // The first call only asks for the size, the second one converts. If the size is 0, the
        // string still gets one zero byte, so there is a valid buffer to pass on and the echo
        // shows just the prefix.
        const size_t nSize = BSE::Utf16ToLocal(nullptr, 0, text);
        std::string local(nSize > 0 ? nSize : 1, '\0');
        BSE::Utf16ToLocal(&local[0], local.size(), text);
        // The finished text goes through "%s" and never serves as a format itself, since a file
        // name in it may contain a percent sign.
        std::fprintf(m_pEcho, "%s%s", szPrefix, local.c_str());
        std::fflush(m_pEcho);
    }
    // The template decides, not the formatted text: one that ends in "%s" leaves the line open
    // even if its argument ended in a line feed. The length test keeps an empty template from
    // being read at index -1; it counts as an open line.
    const size_t nLength = BSE::StrLenU16(szTemplate);
    SetAtLineStart(nLength > 0 && szTemplate[nLength - 1] == '\n');
}

namespace {

// One option of the usage text. Entries of "more" that are left out of an initializer have a null
// text, which is how PrintUsage knows to skip them.
struct SUsageEntry {
    const char* szEntry;
    const char* szDescription;
    // Continuation lines: blanks before each, then the text; up to three.
    struct {
        // Counted from the left margin, not from the description column, because each continuation
        // is printed as a line of its own.
        int nBlanks;
        const char* szText;
    } more[3];
};

// Help text only, printed in this order. The parser in options.cpp does not read this table, so an
// option that is added, renamed or removed there has to be changed here as well. An entry longer
// than 16 characters would push its description out of the column.
const SUsageEntry kOptions[] = {
    {"-cl compl", "Set compliance (pdfa-1b, pdfa-1a,",
     {{23, "pdfa-2b, pdfa-2u, pdfa-2a,"}, {23, "pdfa-3b, pdfa-3u, pdfa-3a, default: pdfa-2b)"}}},
    {"-cem mask", "Conversion error mask, defines not allowed operations and",
     {{23, "conditions that cause a conversion error"}}},
    {"-ad", "Allow automatic downgrades of the conformance level, e.g. from PDF/A-2a to PDF/A-2u.", {}},
    {"-au", "Allow automatic upgrades from PDF/A-1 to PDF/A-2.", {}},
    {"-cs profile", "ICC profile for device-specific color spaces", {}},
    {"-oi profile", "ICC profile for output intent", {}},
    {"-fd dir", "Font directory", {}},
    {"-le", "List OCR plug-ins", {}},
    {"-p password", "Password to decrypt input file", {}},
    {"-ax file", "Add XMP metadata (unchecked)", {}},
    {"-id key value", "Set value in the document information dictionary", {}},
    {"-ocr name", "Load OCR engine plug-in (if available)", {}},
    {"-ocl lang", "Set OCR language", {}},
    {"-ocp params", "Set a list of OCR recognition parameters", {}},
    {"-ocri", "Reembed preprocessed image (if provided by OCR engine)", {{22, "(use with -occs only)"}}},
    {"-occs", "Correct skew angle (if provided by OCR engine)", {}},
    {"-ocd n", "Resolution for OCR recognition (default 300dpi)", {}},
    {"-oct n", "Threshold resolution, images with higher resolution are",
     {{20, "resampled before OCR, (default 400dpi, -1: no resampling)"}}},
    {"-ocb", "Convert images to bitonal before OCR recognition", {}},
    {"-ocm n", "OCR mode (1: ocr images without ocr text (default),",
     {{30, "2: replace old ocr text (if OCR engine active),"},
      {30, "3: remove old ocr text,"},
      {30, "4: ocr if input contains no text)"}}},
    {"-oca", "Rotate page according to rotation detected by ocr engine", {}},
    {"-ocbc", "Embed recognized barcodes in XMP metadata", {}},
    {"-ocx file", "Export recognized ocr text to file", {}},
    {"-ow", "Optimize for the web (linearize)", {}},
    {"-q n", "Image quality due to lossy compression (1..100)", {}},
    {"-rd", "Report details", {}},
    {"-rs", "Report summary", {}},
    {"-ma", "Analyze only", {}},
    {"-mc", "Force conversion even if there are analysis errors", {}},
    {"-cn name", "Certificate name", {}},
    {"-ci issuer", "Certificate issuer", {}},
    {"-cno serialno", "Certificate serial number (hex string)", {}},
    {"-cfp fp", "Certificate sha1 finger print (hex string)", {}},
    {"-co", "Don't embed revocation info", {}},
    {"-cp prov", "Set cryptographic provider", {}},
    {"-cps name str", "Set provider property bag string", {}},
    {"-cpf name file", "Set provider property bag data from file", {}},
    {"-csn store", "Certificate store (MY, ROOT, CA, etc.)", {}},
    {"-csl location", "Certificate store location (0: local system,", {{48, "1: current user)"}}},
    {"-tsu url", "Time-stamp server URL", {}},
    {"-tsc cred", "Time-stamp server credentials (user:pw)", {}},
    {"-wpu url", "Web proxy server URL", {}},
    {"-wpc cred", "Web proxy server credentials (user:pw)", {}},
    {"-cr reason", "Signature reason", {}},
    {"-cci info", "Signer's contact info", {}},
    {"-ar x y w h", "Signature annotation rectangle (default: 0 0 0 0)", {}},
    {"-ap page", "Signature annotation page number (default: last page)", {}},
    {"-af1 font name", "Signature font name 1", {}},
    {"-af2 font name", "Signature font name 2", {}},
    {"-afs1 size", "Signature font size 1", {}},
    {"-afs2 size", "Signature font size 2", {}},
    {"-at1 text", "Signature text 1", {}},
    {"-at2 text", "Signature text 2", {}},
    {"-abg image", "Signature annotation background image", {}},
    {"-st sf", "Set signature SubFilter (e.g. ETSI.CAdES.detached).", {}},
    {"-nc", "Disable the cache for CRL and OCSP responses", {}},
    {"-nd", "Do not use DSS ", {}},
    {"-uf file", "Update the fonts' unicodes as specified by file", {}},
    {"-cff", "Embed Type 1 fonts as CFF", {}},
    {"-ef file", "Add embedded file (same as -af ;;;;file)", {}},
    {"-af i;r;m;d;f", "Add associated file (i: association (0-nPages), r: af relationship,",
     {{41, "m: mime-type, d: description, f: file name)"}}},
    {"-ai t;f[;a]", "Add an electronic invoice XML (Factur-X or ZUGFeRD) file",
     {{22, "t: type (see below), f: filename, a: AF relationship"}}},
    {"-cef", "Try to convert embedded PDF documents (PDF/A-3 only)", {}},
    {"-v", "Verbose mode", {}},
};

// Each line is itself used as a printf format with one %c for the mark, so it must keep exactly
// that one conversion, and a literal percent sign would have to be doubled. The bits here and
// those of kInvalidMaskBits in options.cpp do not overlap and together fill bits 0 to 16 (119548 +
// 11523 = 131071); a bit that moves from one side to the other must be changed in both places.
const struct {
    unsigned int nBit;
    const char* szLine;
} kMaskLines[] = {
    {4, "      4  %c Visual differences in output file.\n"},
    {8, "      8  %c Resolve name collisions of colorants (PDF/A-2 and PDF/A-3 only).\n"},
    {16, "     16  %c Remove optional content groups (layers) (PDF/A-1 only).\n"},
    {32, "     32  %c Remove transparency (PDF/A-1 only).\n"},
    {64, "     64  %c Remove embedded files.\n"},
    {128, "    128  %c Remove non convertible XMP metadata.\n"},
    {512, "    512  %c Conversion of signed document forced removal of signatures.\n"},
    {4096, "   4096  %c The input document is corrupt.\n"},
    {16384, "  16384  %c Font substituted.\n"},
    {32768, "  32768  %c Remove interactive elements such as actions or annotations.\n"},
    {65536, "  65536  %c Remove logical structure information.\n"},
};

// Short name and meaning. The names are recognized by PDF::ParseInvoiceType, not by this table, so
// a line added here does not make a type known to -ai.
const char* const kInvoiceTypes[][2] = {
    {"zf", "ZUGFeRD (version and profile is determined automatically)"},
    {"fx", "Factur-X (version and profile is determined automatically)"},
    {"zf1bas", "ZUGFeRD 1.0 BASIC"},
    {"zf1com", "ZUGFeRD 1.0 COMFORT"},
    {"zf1ext", "ZUGFeRD 1.0 EXTENDED"},
    {"zf2min", "ZUGFeRD 2.X MINIMUM (or zf20min for 2.0 only, zf21min for 2.1 only)"},
    {"zf2bwl", "ZUGFeRD 2.X BASIC WL (or zf20bwl for 2.0 only, zf21bwl for 2.1 only)"},
    {"zf2bas", "ZUGFeRD 2.X BASIC (or zf20bas for 2.0 only, zf21bas for 2.1 only)"},
    {"zf2en", "ZUGFeRD 2.X EN 16931 (or zf20en for 2.0 only, zf21en for 2.1 only)"},
    {"zf2ext", "ZUGFeRD 2.X EXTENDED (or zf20ext for 2.0 only, zf21ext for 2.1 only)"},
    {"zf2xr", "ZUGFeRD 2.X XRECHNUNG (or zf21xr for 2.1 only)"},
    {"fx1min", "Factur-X 1.0 MINIMUM"},
    {"fx1bwl", "Factur-X 1.0 BASIC WL"},
    {"fx1bas", "Factur-X 1.0 BASIC"},
    {"fx1en", "Factur-X 1.0 EN 16931"},
    {"fx1ext", "Factur-X 1.0 EXTENDED"},
};

// The meanings shown to the user. Code 3 is the one that CParser::Fail in options.cpp sets for
// every refused command line.
const struct {
    int nCode;
    const char* szMeaning;
} kExitCodes[] = {
    {0, "success"},
    {1, "cannot open input file"},
    {2, "cannot create output file"},
    {3, "parameter error"},
    {4, "cannot convert input file due to conformance problems"},
    {5, "output file has conversion errors"},
    {6, "output file is not conformant (post analysis)"},
    {8, "input file is not conformant (pre analysis)"},
};

// The section of this program's own options, after the usage text proper.
const char kSecretSection[] =
    "  Secret values (kept off the command line, which every user of the machine can see):\n"
    "    --secret-file OPT [NAME] FILE\n"
    "                    Give OPT (-p, -tsc, -wpc, -cp, or -cps with the property NAME)\n"
    "                    the first line of FILE as its value\n"
    "    --secret-env OPT [NAME] VAR\n"
    "                    Give OPT the value of the environment variable VAR\n"
    "    --help          Print this text\n"
    "\n";

} // namespace

// Null names are printed as empty text, because passing null to "%s" is undefined.
void PrintUsage(const char* szProgram, std::FILE* pOut) {
    const char* szProduct = BSE::CLibrary::GetInstance()->GetProductNameA();
    std::fprintf(pOut, "%s. Version %s of %s.\n", szProduct != nullptr ? szProduct : "", kProgramVersion,
                 kProgramBuildDate);
    std::fprintf(pOut, "%s: [options] in.pdf out.pdf\n", szProgram != nullptr ? szProgram : "");
    std::fprintf(pOut, "  Options:\n");
    for (const SUsageEntry& e : kOptions) {
        std::fprintf(pOut, "    %-16s%s\n", e.szEntry, e.szDescription);
        // "%*s" with an empty string prints nBlanks blanks, which puts the continuation text at
        // its own column.
        for (const auto& more : e.more)
            if (more.szText != nullptr)
                std::fprintf(pOut, "%*s%s\n", more.nBlanks, "", more.szText);
    }
    std::fprintf(pOut, "\n");
    uint32_t nMask;
    {
        // This converter is created only to read the mask that it starts with, so the marks below
        // follow the converter's real default and need no second constant here. The block ends its
        // life at once.
        PDF::CFileConverter converter(nullptr);
        nMask = converter.m_errorMask;
    }
    std::fprintf(pOut,
                 "  Conversion error mask: (defaults marked with *, value %d)\n"
                 "   Setting a bit makes the respective event cause a conversion error.\n"
                 "      0    None (never return a conversion error)\n",
                 static_cast<int>(nMask));
    // A line is marked when its bit is set in the default mask: a mask of 4100 (4096 + 4) would
    // mark the lines of 4 and 4096 and leave the others blank.
    for (const auto& line : kMaskLines)
        std::fprintf(pOut, line.szLine, (nMask & line.nBit) != 0 ? '*' : ' ');
    std::fprintf(pOut, "  Invoice types:\n");
    for (const auto& type : kInvoiceTypes)
        std::fprintf(pOut, "    %-8s%s\n", type[0], type[1]);
    std::fprintf(pOut, "\n");
    std::fprintf(pOut, "  Error codes:\n");
    for (const auto& code : kExitCodes)
        std::fprintf(pOut, "%7d    %s\n", code.nCode, code.szMeaning);
    std::fprintf(pOut, "\n");
    std::fputs(kSecretSection, pOut);
    std::fflush(pOut);
}
