// The driver of a linearized rewrite and the writer of the PDF file layer's hook.
#include "linearizer/pdldriver.h"

#include <cerrno>
#include <cstring>

#include "base/errorcontext.h"
#include "base/messagecodes.h"
#include "base/random.h"
#include "base/trace.h"
#include "linearizer/pdloutput.h"
#include "pdf/objects/error.h"
#include "pdf/objects/linearize.h"
#include "pdf/objects/securityhandler.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace {

// Runs one linearized rewrite from opening the input to a committed file or a filled vector, and
// adapts that to the PDF file layer's interface. Both entry points open the input, let OpenChecked
// refuse what cannot be decrypted, and pass a sink to Run, which chooses the encryption and has
// PDLOutput write. SPDLRewrite travels through all of it: it carries the wishes in and the
// failure's detail and system error out. CLinearizedWriter fills such a job from the layer's
// options and turns the result into a bool and a reported error.
EPDLResult OpenChecked(PDLInput& input, SPDLRewrite& job) {
    if (!input.IsEncrypted())
        return kPDLOk;
    // Asked before the password test: with a foreign security handler no password would help, so
    // the caller must not be told that the password is wrong.
    if (!input.HasKnownEncryption()) {
        job.m_detail = "the encryption is not the standard security handler's";
        return kPDLEncrypted;
    }
    if (input.Security() == nullptr) {
        job.m_detail = "the password opens neither as user nor as owner password";
        return kPDLWrongPassword;
    }
    return kPDLOk;
}

// The output's encryption: new keys for given passwords, else the input's as it is, else
// new keys for empty passwords when encryption is asked, else none.
EPDLResult SetUpEncryption(PDLInput& input, PDLOutput& output, SPDLRewrite& job,
                           std::unique_ptr<PDSecurity>& created) {
    const bool passwords = !job.m_userPassword.empty() || !job.m_ownerPassword.empty();
    // The input's keys go together with the first part of its identifier, from which the standard
    // handler's older revisions derive the key; another identifier would make the output
    // unreadable.
    if (!passwords && input.Security() != nullptr) {
        output.SetEncryption(input.Security(), input.DocumentId(0));
        return kPDLOk;
    }
    if (!passwords && !job.m_encrypt)
        return kPDLOk;
    // A new identifier has to exist before the keys, because PDSecurity::Create takes it as an
    // input and the trailer must later show the same bytes.
    unsigned char bytes[16] = {};
    if (!BSE::GetRandomBytes(bytes, sizeof bytes)) {
        job.m_detail = "no random bytes for the document identifier";
        return kPDLEncryptOutput;
    }
    const PDString id(bytes, 16);
    int bits = job.m_keyBits;
    std::string method = job.m_method;
    if (bits <= 0 && input.Security() != nullptr) {
        // The passwords are new, the strength the input's.
        bits = input.Security()->Handler().GetKeyLengthBits();
        method = input.Security()->Handler().GetStreamCipherName();
    }
    // Neither the job nor the input gave a strength. A plain input with just a user password and
    // m_keyBits 0 arrives here and gets 128 bits with AESV2; a method named without bits is
    // replaced as well.
    if (bits <= 0)
        bits = 128, method = "AESV2";
    created = PDSecurity::Create(
        id, PDF::CString(job.m_userPassword.data(), static_cast<int>(job.m_userPassword.size())),
        PDF::CString(job.m_ownerPassword.data(), static_cast<int>(job.m_ownerPassword.size())),
        job.m_permissions, bits, method.empty() ? nullptr : method.c_str());
    if (created == nullptr) {
        job.m_detail = "the keys cannot be made";
        return kPDLEncryptOutput;
    }
    // The output gets a bare pointer while the caller's unique_ptr keeps ownership, so that
    // pointer must live until the writing is over.
    output.SetEncryption(created.get(), id);
    return kPDLOk;
}

// Common part of the file and the memory rewrite. The keys made by SetUpEncryption are held in a
// local here, which spans WriteLinearized, the one call that uses them. Committing the stream or
// taking the memory is left to the caller.
EPDLResult Run(PDLInput& input, PDLSink& sink, SPDLRewrite& job) {
    PDLOutput output(sink);
    if (input.GetPageCount() <= 0) {
        job.m_detail = "no pages";
        return kPDLNoPages;
    }
    std::unique_ptr<PDSecurity> created;
    const EPDLResult r = SetUpEncryption(input, output, job, created);
    if (r != kPDLOk)
        return r;
    if (!output.WriteLinearized(input)) {
        job.m_detail = output.Failure();
        return kPDLFailed;
    }
    if (sink.Failed()) {
        job.m_detail = std::strerror(sink.ErrorNumber());
        return kPDLFailed;
    }
    return kPDLOk;
}

} // namespace

// Returns string literals, so the caller frees nothing. kPDLFailed has no case of its own and
// shares the default text with any value outside the enumeration.
const char* PDLResultText(EPDLResult r) {
    switch (r) {
    case kPDLOk:
        return "done";
    case kPDLCannotOpen:
        return "the input cannot be opened";
    case kPDLWrongPassword:
        return "wrong password";
    case kPDLEncrypted:
        return "the input's encryption cannot be read";
    case kPDLEncryptOutput:
        return "the output cannot be encrypted";
    case kPDLNoPages:
        return "the input has no pages";
    case kPDLCannotCreate:
        return "the output cannot be created";
    default:
        return "the linearization failed";
    }
}

EPDLResult PDLRewriteFile(const char* inputPath, const char* outputPath, SPDLRewrite& job) {
    PDLInput input;
    input.m_allowVersion2 = true;
    if (!input.Open(inputPath, 0, job.m_password.c_str())) {
        job.m_detail = PDErrorText(input.Error());
        return kPDLCannotOpen;
    }
    // The input is opened and its password checked before the output stream is made, so a refused
    // input leaves the target's folder untouched.
    EPDLResult r = OpenChecked(input, job);
    if (r != kPDLOk)
        return r;
    BSE::CObjectPtr<BSE::COutputFileStream> stream(new BSE::COutputFileStream(outputPath));
    if (!stream->IsValid()) {
        // errno is read before any other call can change it. EIO stands in for 0, since ErrorCode
        // takes a nonzero m_systemError as the sign of an output that could not be made.
        job.m_systemError = errno != 0 ? errno : EIO;
        job.m_detail = std::strerror(job.m_systemError);
        return kPDLCannotCreate;
    }
    PDLSink sink(stream.Get());
    r = Run(input, sink, job);
    // Commit is reached just when the whole rewrite succeeded; its own failure turns the result
    // into kPDLFailed.
    if (r == kPDLOk && !stream->Commit()) {
        job.m_detail = "the output cannot be written";
        r = kPDLFailed;
    }
    // The stream's error number comes first and the sink's is the fallback. Failures that did not
    // come from writing, such as an unreadable object, leave m_systemError at 0.
    if (r != kPDLOk && (sink.Failed() || stream->GetSystemError() != 0))
        job.m_systemError = stream->GetSystemError() != 0 ? stream->GetSystemError() : sink.ErrorNumber();
    return r; // without commit, releasing the stream removes the temporary file
}

EPDLResult PDLRewriteMemory(const void* data, std::int64_t length, std::vector<unsigned char>& out,
                            SPDLRewrite& job) {
    PDLInput input;
    input.m_allowVersion2 = true;
    if (!input.OpenBuffer(data, length, false, job.m_password.c_str())) {
        job.m_detail = PDErrorText(input.Error());
        return kPDLCannotOpen;
    }
    EPDLResult r = OpenChecked(input, job);
    if (r != kPDLOk)
        return r;
    PDLSink sink;
    r = Run(input, sink, job);
    if (r != kPDLOk)
        return r;
    // The caller's vector is touched only here, after success. The resize sets it to the length
    // the sink counted.
    out.swap(sink.Memory());
    out.resize(static_cast<std::size_t>(sink.Length()));
    return kPDLOk;
}

// Looks the revision up in the table and fills strength, method and passwords together: 4 gives
// 128 bits with AESV2, while 5 is not listed and leaves the job unchanged. With both passwords
// empty and an encrypted input, SetUpEncryption still takes over the input's encryption, and the
// strength set here is not used.
bool PDLSetEncryption(SPDLRewrite& job, int revision, const std::string& user, const std::string& owner) {
    static const struct {
        int m_revision;
        int m_bits;
        const char* m_method;
    } kRevisions[] = {{2, 40, "V2"}, {3, 128, "V2"}, {4, 128, "AESV2"}, {6, 256, "AESV3"}};
    for (const auto& r : kRevisions)
        if (r.m_revision == revision) {
            job.m_encrypt = true;
            job.m_keyBits = r.m_bits;
            job.m_method = r.m_method;
            job.m_userPassword = user;
            job.m_ownerPassword = owner;
            return true;
        }
    return false;
}

bool PDLWriteFile(const std::vector<unsigned char>& data, const char* path) {
    BSE::CObjectPtr<BSE::COutputFileStream> stream(new BSE::COutputFileStream(path));
    if (!stream->IsValid())
        return false;
    // Empty data skips the write and still commits, which gives an empty file. A short write
    // returns without a commit.
    if (!data.empty() && stream->Write(data.data(), data.size()) != data.size())
        return false;
    return stream->Commit();
}

namespace {

// The error a failed rewrite reports to the file layer's context: a new file that could not be
// made or written is one that cannot be created.
std::uint32_t ErrorCode(EPDLResult r, const SPDLRewrite& job) {
    // The system error outranks the result: a kPDLFailed caused by a full disk is reported as a
    // file that could not be created, the same kPDLFailed without a system error as a failed
    // linearization.
    if (job.m_systemError != 0)
        return MSG::kFileCouldntBeCreated;
    switch (r) {
    case kPDLCannotOpen:
        return MSG::kFileCouldntBeOpened;
    case kPDLWrongPassword:
        return MSG::kAuthenticationFailedDueToAWrong;
    case kPDLCannotCreate:
        return MSG::kFileCouldntBeCreated;
    default:
        return MSG::kLinearizationOfTheFileFailed;
    }
}

// Keeps no state between calls; each call builds its own job, so the single instance below can
// serve them all.
class CLinearizedWriter : public PDF::ILinearizedWriter {
public:
    bool RewriteFile(const char* szInputPath, const char* szOutputPath, const PDF::CString& openPassword,
                     const PDF::SLinearizeOptions& options, BSE::IErrorContext* pContext,
                     int* pSystemError) override {
        SPDLRewrite job;
        Prepare(job, openPassword, options);
        const EPDLResult r = PDLRewriteFile(szInputPath, szOutputPath, job);
        // Set on success too, where it is 0, so the caller's variable never keeps an old number.
        if (pSystemError != nullptr)
            *pSystemError = job.m_systemError;
        return Finish(r, job, pContext);
    }

    bool RewriteMemory(BSE::CMemoryStream* pInput, PDF::IByteStream* pTarget,
                       const PDF::CString& openPassword, const PDF::SLinearizeOptions& options,
                       BSE::IErrorContext* pContext) override {
        SPDLRewrite job;
        Prepare(job, openPassword, options);
        const std::int64_t n = pInput->GetLength();
        // The whole input is copied into memory first. A length of zero or less gives an empty
        // vector, and the refusal is left to PDLRewriteMemory.
        std::vector<unsigned char> in(static_cast<std::size_t>(n > 0 ? n : 0));
        if (n > 0 && pInput->ReadAt(0, in.data(), in.size()) != in.size())
            return Finish(kPDLCannotOpen, job, pContext);
        std::vector<unsigned char> out;
        const EPDLResult r = PDLRewriteMemory(in.data(), n, out, job);
        if (r != kPDLOk)
            return Finish(r, job, pContext);
        // The target is reset only once the complete result stands in out, so a failed rewrite
        // leaves its contents alone. A write that fails after the reset does not restore them.
        if (!pTarget->Reset() || (!out.empty() && pTarget->Write(out.data(), out.size()) != out.size()))
            return Finish(kPDLCannotCreate, job, pContext);
        return true;
    }

private:
    static void Prepare(SPDLRewrite& job, const PDF::CString& openPassword,
                        const PDF::SLinearizeOptions& options) {
        job.m_password.assign(reinterpret_cast<const char*>(openPassword.GetData()),
                              static_cast<std::size_t>(openPassword.GetLength()));
        // Any one of the four options asks for encryption, even a key length without passwords;
        // SetUpEncryption then makes keys for empty passwords if the input is plain.
        job.m_encrypt = options.m_pSecurityHandler != nullptr || options.m_ownerPassword.GetLength() > 0 ||
                        options.m_userPassword.GetLength() > 0 || options.m_nKeyBits != 0;
        job.m_userPassword.assign(reinterpret_cast<const char*>(options.m_userPassword.GetData()),
                                  static_cast<std::size_t>(options.m_userPassword.GetLength()));
        job.m_ownerPassword.assign(reinterpret_cast<const char*>(options.m_ownerPassword.GetData()),
                                   static_cast<std::size_t>(options.m_ownerPassword.GetLength()));
        job.m_permissions = options.m_nPermissions;
        job.m_keyBits = options.m_nKeyBits;
        // The name counts together with a positive key length; with m_nKeyBits at 0
        // SetUpEncryption chooses both values anew.
        if (options.m_pSecurityHandler != nullptr)
            job.m_method = options.m_pSecurityHandler->GetStreamCipherName();
    }

    static bool Finish(EPDLResult r, const SPDLRewrite& job, BSE::IErrorContext* pContext) {
        if (r == kPDLOk)
            return true;
        BSE_TRACE("E", "Linearizer", "Linearized rewrite: %s (%s).", PDLResultText(r), job.m_detail.c_str());
        // A document without pages returns false with nothing reported to the context; the trace
        // line is its only message.
        if (r != kPDLNoPages)
            BSE::ReportError(pContext, new PDF::CError(ErrorCode(r, job)));
        return false;
    }
};

// Static, because the file layer is given its address and may call it long after the installation.
CLinearizedWriter g_writer;

} // namespace

void PDLInstallLinearizedWriter() {
    PDF::SetLinearizedWriter(&g_writer);
}
