// The run of pdfa-converter: set-up, the command line, input, output and log, one conversion.
//
// Choices made here (beside the usage text's options):
// - A command line with arguments but without both file names is a parameter error (3); only a
//   command line without any argument, "--help" and the engine list end with 0.
// - An output or log path that names the input file (same device and inode) ends the run
//   with 2 before anything is created or truncated.
// - An input that is a character device, a pipe or a socket (no end to seek to: /dev/zero, a
//   pipe) ends the run with 1 before anything is created, instead of a search without end.
// - A requested signature (a signer name, a fingerprint, or an issuer with a serial number),
//   the files to embed or associate and the invoice are handed to the converter, which makes
//   them during its copy; the font switches -ofn and -ep are converter settings as well.
// - Nothing is truncated before the conversion: the output and the log are written into
//   temporary files beside them (".pdfa-<process id>-XXXXXX") and renamed into place at the
//   end; the output only for the results 0, 5 and 6, the log for every run that got so far.
//   An input that cannot be opened, the results 1 to 4 and 8, analysis only ("-ma"), a write
//   error and SIGINT, SIGTERM or SIGHUP leave an existing output as it was and no temporary
//   file; the temporary files that a killed run (SIGKILL) leaves behind are removed by the next
//   run in that folder. A write error (a full disk) ends with 2 and its reason in the log.
// - A run that ends with 1 or 2 says why in one line on standard error, also without "-v":
//   the input that cannot be opened (also a damaged file, or a wrong or missing password, with
//   the reader's reason), the output or the log that cannot be created or written (with the
//   system's reason). The reader's reason is in the log as well.
#include <sys/stat.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/library.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "cli/errorhandler.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "signature/settings/signaturesettings.h"
#include "converter/converter.h"
#include "converter/reporting.h"
#include "converter/signer/sighandler.h"
#include "startup/startup.h"
#include "net/http.h"
#include "net/uri.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/objects/textstring.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace {

// Calls the signature handler's termination when the run ends, whatever its road.
class CSignatureHandlerGuard {
public:
    CSignatureHandlerGuard() = default;
    ~CSignatureHandlerGuard() { PDF::CSigner::Terminate(); }
    CSignatureHandlerGuard(const CSignatureHandlerGuard&) = delete;
    CSignatureHandlerGuard& operator=(const CSignatureHandlerGuard&) = delete;
};

std::string ToLocal(const unsigned short* sz) {
    if (sz == nullptr)
        return "(null)";
    const size_t n = BSE::Utf16ToLocal(nullptr, 0, sz);
    if (n == 0)
        return std::string();
    std::string out(n, '\0');
    BSE::Utf16ToLocal(&out[0], n, sz);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::u16string ToU16(const std::string& text) { return LocalToU16(text.c_str()); }

std::string ToUtf8(const std::u16string& text) {
    return BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(text.c_str()), text.size());
}

// The path as it may be shown: an http: URL without its user information.
std::string Shown(const std::string& path) {
    return path.compare(0, 5, "http:") == 0 ? BSE::RemoveUserInfo(path.c_str()) : path;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether a local path names something other than a file or a folder: a character device, a
// pipe or a socket (data without an end the reader can seek to, which it would search for the
// file's header and trailer without end: /dev/zero, a pipe whose writer never stops) or a block
// device (a disk, not a document). Such an input cannot be opened as a PDF. (A folder fails to
// open with the system's reason.)
bool IsNoFile(const std::string& path) {
    struct stat st {};
    return path.compare(0, 5, "http:") != 0 && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

// The list of OCR engines; without any, standard error says that none is available.
void ListOcrEngines(PDF::CFileConverter& converter) {
    const std::vector<std::string> names = converter.GetPluginRegistry().GetEngineNames();
    std::printf("List of available OCR engines:\n");
    for (const std::string& name : names)
        std::printf(" - %s\n", name.c_str());
    std::printf("End of list.\n");
    std::fflush(stdout);
    if (names.empty())
        std::fprintf(stderr, "No OCR engine plug-in is available.\n");
}

bool SignatureRequested(const CSignatureSettings& settings) {
    return !settings.m_name.empty() || settings.HasFingerprint() ||
           (!settings.m_issuer.empty() && !settings.m_serialNumber.empty());
}

// The one line on standard error of a run that ends with 1 or 2: what failed, the path and why.
void SayWhy(const char* szWhat, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "Failed to %s \"%s\": %s\n", szWhat, path.c_str(), reason.c_str());
    std::fflush(stderr);
}

// The text of the handler's last reported code, or the fallback when it has none.
std::string LastReason(CErrorHandler& handler, const char* szFallback) {
    const unsigned short* sz = handler.GetLastErrorMessage();
    return sz != nullptr && sz[0] != 0 ? ToLocal(sz) : std::string(szFallback);
}

int Fail(const char* szProgram, const SParseResult& result) {
    std::fputs(result.message.c_str(), stderr);
    std::fflush(stderr);
    if (result.bUsage)
        PrintUsage(szProgram);
    return result.nExit;
}

// The results whose output is put in place: a conversion or copy that ended, also with
// conversion errors (5) or post-analysis errors (6).
bool KeepsOutput(int nResult) { return nResult == 0 || nResult == 5 || nResult == 6; }

// Puts the output in place for a result that keeps it. A write that failed during the run, or a
// flush or rename that fails now, makes the result 2 ("cannot create output file"): the log
// has the system's reason and the output file stays as it was.
int CommitOutput(BSE::COutputFileStream* pOutput, int nResult, CErrorHandler& handler) {
    const bool bKeep = KeepsOutput(nResult);
    if (!bKeep && !pOutput->HasWriteFailed())
        return nResult; // released without commit: the temporary file goes
    if (bKeep && pOutput->Commit())
        return nResult;
    const int nError = pOutput->GetSystemError();
    SayWhy("write output file", pOutput->GetTargetPath(), nError != 0 ? std::strerror(nError) : "cannot be written");
    // The message, then the system's reason as an error line of the log.
    const std::u16string name = ToU16(pOutput->GetTargetPath());
    PDF::ReportMessage(&handler, MSG::kFileCannotBeCreated, reinterpret_cast<const unsigned short*>(name.c_str()));
    BSE::CErrnoError reason(pOutput->GetSystemError());
    reason.Add("file", pOutput->GetTargetPath());
    handler.BSE::CStreamErrorHandler::OnHandleError(&reason);
    BSE::ReportError(&handler, new BSE::CError(MSG::kFileCouldntBeCreated));
    return 2;
}

// Writes the log kept in memory to its file through a temporary file.
bool WriteLog(BSE::CMemoryStream* pLog, const std::string& path, CErrorHandler& handler) {
    BSE::CObjectPtr<BSE::COutputFileStream> pFile(new BSE::COutputFileStream(path.c_str(), &handler));
    return pFile->IsValid() && pLog->Reset() && pFile->CopyFrom(pLog) && pFile->Commit();
}

int Run(int argc, const char* const* argv, CErrorHandler& handler, PDF::CFileConverter& converter,
        CSignatureSettings& settings) {
    const char* szProgram = argc > 0 && argv[0] != nullptr ? argv[0] : "pdfa-converter";
    if (argc < 2) {
        PrintUsage(szProgram);
        return 0;
    }
    // SIGINT, SIGTERM and SIGHUP remove the temporary files from here on: reading the options
    // already copies files to embed from pipes into temporary files.
    const CInterruptCleanup cleanup;
    CRunValues run;
    const SParseResult result = ParseArguments(argc, argv, run, converter, settings, handler);
    if (result.nExit >= 0)
        return Fail(szProgram, result);
    if (run.m_help) {
        PrintUsage(szProgram);
        return 0;
    }
    if (run.m_listEngines) {
        ListOcrEngines(converter);
        if (!run.m_hasOutput || !run.m_hasInput)
            return 0;
    }
    if (!run.m_hasInput || !run.m_hasOutput || run.m_output.empty()) {
        PrintUsage(szProgram);
        return 3;
    }
    if (!settings.m_proxyUrl.empty()) {
        const std::u16string proxy = ToU16(ComposeProxyUrl(settings));
        converter.SetSessionPropertyString(reinterpret_cast<const unsigned short*>(u"Proxy"),
                                           reinterpret_cast<const unsigned short*>(proxy.c_str()));
    }
    if (run.m_hasOcrEngine) {
        const std::u16string engine = ToU16(run.m_ocrEngine);
        if (!converter.SetEngine(reinterpret_cast<const unsigned short*>(engine.c_str()))) {
            std::fprintf(stderr, "Couldn't set OCR engine %s: %s\n", run.m_ocrEngine.c_str(),
                         converter.m_errorText.c_str());
            return 3;
        }
    }
    // Parameters and languages go to a selected engine only.
    TIFF::COCREngine* pEngine = converter.GetEngine();
    if (pEngine != nullptr) {
        const struct {
            bool bGiven;
            const std::string& text;
            bool (TIFF::COCREngine::*pfnSet)(const char*);
            const char* szFailure;
        } kTexts[] = {
            {run.m_hasOcrParameters, run.m_ocrParameters, &TIFF::COCREngine::SetParameters,
             "Couldn't set parameters %s: %s\n"},
            {run.m_hasOcrLanguages, run.m_ocrLanguages, &TIFF::COCREngine::SetLanguages,
             "Couldn't set languages %s: %s\n"},
        };
        for (const auto& t : kTexts) {
            // The 8-bit text as it was given.
            if (t.bGiven && !(pEngine->*t.pfnSet)(t.text.c_str())) {
                std::fprintf(stderr, t.szFailure, t.text.c_str(), TIFF::GetEngineErrorText(pEngine).c_str());
                return 3;
            }
        }
    }
    if (SignatureRequested(settings)) {
        converter.SetSignature(&settings);
    } else
        converter.SetSignature(nullptr);
    // The files to embed or associate and the invoice go to the converter's copy.
    converter.m_filesToEmbed = run.m_embeddedFiles;
    converter.m_invoiceFile = run.m_invoiceFile;
    converter.m_invoiceType = run.m_invoiceTypes;
    converter.m_invoiceRelationship = run.m_invoiceRelationship;

    const std::string log = GetLogPath(run.m_output);
    if (SameFile(run.m_input, run.m_output) || SameFile(run.m_input, log)) {
        std::fprintf(stderr, "The output file \"%s\" or the log file \"%s\" is the input file.\n",
                     run.m_output.c_str(), log.c_str());
        return 2;
    }
    if (IsNoFile(run.m_input)) {
        SayWhy("open input file", Shown(run.m_input), "not a regular file");
        return 1;
    }
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(BSE::OpenInputStream(run.m_input.c_str(), &handler));
    if (!pInput || !pInput->IsValid()) {
        SayWhy("open input file", Shown(run.m_input), LastReason(handler, "cannot be opened"));
        return 1;
    }
    // Left-overs of killed runs go before this run makes its own temporary files (the log is
    // in the output's folder).
    BSE::COutputFileStream::RemoveStaleTemporaries(run.m_output.c_str());
    // The output goes into a temporary file beside it, put in place only by a result that keeps
    // an output; analysis only makes none.
    BSE::CObjectPtr<BSE::COutputFileStream> pOutputFile;
    if (!converter.m_analyzeOnly) {
        pOutputFile = new BSE::COutputFileStream(run.m_output.c_str(), &handler);
        if (!pOutputFile->IsValid()) {
            SayWhy("create output file", run.m_output, LastReason(handler, "cannot be created"));
            return 2;
        }
    }
    // The log is kept in memory and written, like the output, through a temporary file at the
    // end; a first one made and dropped here shows that it can be.
    if (!BSE::CObjectPtr<BSE::COutputFileStream>(new BSE::COutputFileStream(log.c_str(), &handler))->IsValid()) {
        SayWhy("create log file", log, LastReason(handler, "cannot be created"));
        return 2;
    }
    BSE::CObjectPtr<BSE::CMemoryStream> pLog(new BSE::CMemoryStream());
    handler.SetStream(pLog.Get(), 1);
    converter.SetLinearize(run.m_linearize);
    int nResult;
    // A conversion is only said to have succeeded once its output is in place.
    if (pOutputFile)
        handler.HoldSuccessMessage();
    {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(pOutputFile.Get());
        const PDF::CTextString password(run.m_password.c_str());
        nResult = converter.Convert(pInput, password, pOutput);
    }
    pInput = nullptr;
    bool bSaid = false;
    if (nResult == 1) {
        // The reader's reason (a damaged file, a wrong or missing password) in the log after
        // "Cannot open file", and on standard error.
        const uint32_t nCode = handler.GetLastCode();
        const std::string reason = LastReason(handler, "cannot be opened");
        if (nCode != 0 && handler.GetLastErrorMessage() != nullptr) {
            BSE::CError error(nCode);
            handler.BSE::CStreamErrorHandler::OnHandleError(&error);
        }
        SayWhy("open input file", Shown(run.m_input), reason);
        bSaid = true;
    }
    if (pOutputFile) {
        const int nConverted = nResult;
        nResult = CommitOutput(pOutputFile.Get(), nResult, handler);
        handler.ReleaseSuccessMessage(nResult == nConverted);
        bSaid = bSaid || nResult != nConverted || pOutputFile->HasWriteFailed();
    }
    if (nResult == 2 && !bSaid) {
        // The conversion could not make its output (nothing was written that failed).
        SayWhy("create output file", run.m_output, LastReason(handler, "cannot be created"));
        bSaid = true;
    }
    pOutputFile = nullptr;
    handler.SetStream(nullptr, 1);
    if (!WriteLog(pLog.Get(), log, handler)) {
        // One line per run: after a failure said above the log's own is not said as well.
        if (!bSaid)
            SayWhy("create log file", log, LastReason(handler, "cannot be created"));
        nResult = 2;
    }
    std::fflush(stdout);
    return nResult;
}

} // namespace

// The "Proxy" session property: the proxy URL with the credentials of -wpc (or none) as its
// user information.
std::string ComposeProxyUrl(const CSignatureSettings& settings) {
    BSE::CUriReference reference(ToUtf8(settings.m_proxyUrl).c_str());
    BSE::CUriAuthority authority;
    authority.SetText(reference.m_authority.m_text.GetData());
    authority.m_userInfo = ToUtf8(settings.m_proxyCredentials).c_str();
    authority.Compose();
    reference.m_authority.SetText(authority.m_text.GetData());
    reference.m_hasAuthority = true;
    reference.Compose();
    return reference.m_text.GetData() != nullptr ? reference.m_text.GetData() : "";
}

int RunPdfaConverter(int argc, const char* const* argv) {
    std::setlocale(LC_CTYPE, "");
    // A file-size limit, or a pipe whose reader went away (an output written into a pipe, a
    // connection the peer closed), makes writes fail (and be reported) rather than kill the run
    // midway.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    BSE::CLibrary::GetInstance()->SetProductName(
        reinterpret_cast<const unsigned short*>(u"Tarnwell\u2122 PDF to PDF/A Converter Shell"));
    PDF::InstallServices();
    CErrorHandler handler;
    CSignatureHandlerGuard guard;
    PDF::CFileConverter converter(&handler);
    CSignatureSettings settings;
    return Run(argc, argv, handler, converter, settings);
}
