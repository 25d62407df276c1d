// The command line of pdfa-converter: the options, read from left to right, each taking effect
// at once on the converter, the signature settings, the error handler and the values of the run.
//
// Besides the options of the usage text, "--secret-file OPT [NAME] FILE" and
// "--secret-env OPT [NAME] VAR" give one of -p, -tsc, -wpc, -cp or -cps (for -cps the property
// NAME) its value from the first line of a file or from an environment variable, so that no
// secret needs to stand on the command line; "--help" asks for the usage text. Every other
// argument beginning with "--" is an invalid option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"

class CErrorHandler;
class CSignatureSettings;

namespace PDF {
class CEmbeddedFile;
class CFileConverter;
} // namespace PDF

// The values of a run that are not kept by the converter, the settings or the handler.
struct CRunValues {
    CRunValues();
    ~CRunValues();

    bool m_hasInput = false;
    bool m_hasOutput = false;
    std::string m_input;
    std::string m_output;
    std::string m_password;
    bool m_listEngines = false;
    bool m_linearize = false;
    bool m_help = false;
    bool m_hasOcrEngine = false, m_hasOcrParameters = false, m_hasOcrLanguages = false;
    std::string m_ocrEngine, m_ocrParameters, m_ocrLanguages;
    // Files to embed (-ef, -af), with the association each asked for (-1 none, 0 the
    // document, n page n).
    std::vector<BSE::CObjectPtr<PDF::CEmbeddedFile>> m_embeddedFiles;
    // The invoice of -ai or -az, its type mask and AF relationship.
    BSE::CObjectPtr<PDF::CEmbeddedFile> m_invoiceFile;
    uint32_t m_invoiceTypes = 0;
    std::string m_invoiceRelationship;
};

// The outcome of reading the command line: nExit -1 means go on with the run; otherwise the
// run ends with that exit code after the message (to standard error) and, when bUsage is set,
// the usage text.
struct SParseResult {
    int nExit = -1;
    std::string message;
    bool bUsage = false;
};

// Reads the arguments from argv[1] on.
SParseResult ParseArguments(int argc, const char* const* argv, CRunValues& run, PDF::CFileConverter& converter,
                            CSignatureSettings& settings, CErrorHandler& handler);

// The locale's multibyte text in UTF-16 (a text the locale cannot convert: byte by byte).
std::u16string LocalToU16(const char* szText);

// The log path of an output path: the path without its extension, then "-log.txt".
std::string GetLogPath(const std::string& output);

// The value of the signer's "Proxy" session property: the proxy URL of the settings with the
// proxy credentials (or none) in place of its own user information.
std::string ComposeProxyUrl(const CSignatureSettings& settings);

// The whole run of the program (main): the exit code.
int RunPdfaConverter(int argc, const char* const* argv);
