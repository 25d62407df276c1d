// pdfsign IN OUT [--visible PAGE X1 Y1 X2 Y2] [--text1 T] [--text2 T] [--image FILE]
//         [--certify P] [--timestamp] [--no-dss] [--name N] [--field F] [--font1 F]
// copies IN to OUT through the signer and adds one signature with the signature handler the
// program has (none is built in: the session then cannot be created).
// pdfsign IN --validate FIELD | --verified-time FIELD
// checks the signature of the input's field FIELD (its name) with the handler, or asks it for
// the time the signature provably existed.
// pdfsign IN OUT --add-validation-info
// adds validation information for every signature of IN to its security store (an update).
// pdfsign sign-document IN OUT [--incremental] [--templates] [--remove signed|unsigned|all]
//         [--allow-encryption] [--allow-compliance-loss] [--sign] [--password PW]
//         [--permissions N] [the signature options above]
// the stand-alone signing run: an incremental update of a signed input, else a full copy,
// with signature templates, removed fields and, with --sign, --certify or --timestamp, a new
// signature.
// Options of every form: --provider-file F (the provider text, which holds a PIN, read from
// the file; with it the program uses the signature layer's handler), --property NAME VALUE,
// --property-file NAME F (a byte property from a file), --subfilter NAME, --tsa URL,
// --revocation (embed OCSP responses and CRLs; without it none are fetched).
// Each prints "result 1" or "result 0" and the message of the last error reported. Exit code
// 0 on success, 1 when not, 3 when a file cannot be opened or the command line is wrong.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "startup/startup.h"

#include "base/text.h"
#include "converter/signer/sighandler.h"
#include "converter/signer/signcopier.h"
#include "signature/pkcs11/session.h"
#include "signature/revocation/validation.h"
#include "signature/service/session.h"
#include "converter/signaturehandler/handler.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace {

// One UTF-16 unit per input byte is enough room, as no UTF-8 sequence yields more units than it
// has bytes: four bytes make at most two units. The extra unit is for the terminator.
std::u16string FromUtf8(const char* sz) {
    std::vector<unsigned short> buffer(std::strlen(sz) + 1);
    std::size_t n = BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, buffer.data(), buffer.size());
    // The count takes in the terminator.
    while (n > 0 && buffer[n - 1] == 0)
        --n;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
}

// Gives the last error as its code in eight hex digits, a space and the text, or an empty string
// when no error was recorded. The text buffer is large enough for a full message: 2048 units at no
// more than 3 bytes each make 6144 bytes, below 8192.
std::string LastMessage(BSE::CAPIErrorHandler& handler) {
    const BSE::IError* pError = handler.GetLastError();
    if (pError == nullptr)
        return std::string();
    unsigned short buffer[2048];
    pError->GetMessage(buffer, sizeof buffer / sizeof buffer[0]);
    char text[8192];
    const std::size_t n = BSE::Utf16ToUtf8(buffer, BSE::kZeroTerminated, text, sizeof text);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X ", pError->GetCode());
    return std::string(code) + std::string(text, n);
}

int Usage() {
    std::fprintf(stderr, "usage: pdfsign IN OUT [--visible PAGE X1 Y1 X2 Y2] [--text1 T] [--text2 T] [--image FILE] "
                         "[--certify P] [--timestamp] [--no-dss] [--name N] [--field F] [--font1 F]\n"
                         "       pdfsign IN --validate FIELD | --verified-time FIELD\n"
                         "       pdfsign IN OUT --add-validation-info\n"
                         "       pdfsign sign-document IN OUT [--incremental] [--templates] [--remove signed|unsigned|all] "
                         "[--allow-encryption] [--allow-compliance-loss] [--sign] [--password PW] [--permissions N] "
                         "[signature options]\n"
                         "       signature options also: --provider-file F --property NAME VALUE --property-file NAME F "
                         "--subfilter NAME --tsa URL --revocation\n");
    return 3;
}

// Common end of the three kinds of run. Each caller closes the block holding its signer or copier
// first, so Terminate runs after those objects are destroyed. The handler belongs to main, so its
// last error can still be read here, and it is printed even when the result is 1.
int Finish(bool bResult, BSE::CAPIErrorHandler& handler) {
    PDF::CSigner::Terminate();
    std::printf("result %d\n", bResult ? 1 : 0);
    const std::string message = LastMessage(handler);
    if (!message.empty())
        std::printf("message %s\n", message.c_str());
    return bResult ? 0 : 1;
}

// The input's field of that name, or null.
std::unique_ptr<CSignatureSettings> FindField(PDF::CSigner& signer, const std::u16string& name) {
    // The signer hands out a settings object per index, which the unique_ptr takes over: those
    // that do not match are deleted on the way and the match passes to the caller. Names must be
    // equal exactly, and the first match wins. The fields come from the input, so callers open it
    // first.
    for (int i = 0, n = signer.GetInputFieldCount(); i < n; ++i) {
        std::unique_ptr<CSignatureSettings> p(signer.GetInputFieldSettings(i));
        if (p && p->m_fieldName == name)
            return p;
    }
    return nullptr;
}

// Four bytes per unit plus four leave room for any text and its terminator: 2 units get 12 bytes.
// One trailing zero is cut if the count includes it, so the result holds the text alone.
std::string ToUtf8Text(const std::u16string& s) {
    std::vector<char> buffer(4 * s.size() + 4);
    const std::size_t n = BSE::Utf16ToUtf8(reinterpret_cast<const unsigned short*>(s.c_str()), BSE::kZeroTerminated,
                                           buffer.data(), buffer.size());
    return std::string(buffer.data(), n > 0 && buffer[n - 1] == 0 ? n - 1 : n);
}

// The whole file, or false.
bool ReadFile(const char* szPath, std::string& content) {
    // Binary mode keeps the bytes of a property file as they are on every platform.
    std::FILE* f = std::fopen(szPath, "rb");
    if (f == nullptr)
        return false;
    content.clear();
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && content.size() < (std::size_t(64) << 20))
        content.append(buffer, n);
    std::fclose(f);
    return true;
}

// One property from the command line. m_bBytes tells which value counts: m_bytes when set, m_text
// otherwise.
struct SProperty {
    std::u16string m_name;
    std::u16string m_text;
    std::string m_bytes;
    bool m_bBytes = false;
};

// Passes the properties on in command line order. Every run calls it right after constructing its
// signer or copier, before the input is opened or a session created. The copier is accepted
// through its CSigner base.
void ApplyProperties(PDF::CSigner& signer, const std::vector<SProperty>& properties) {
    for (const SProperty& p : properties) {
        const auto* szName = reinterpret_cast<const unsigned short*>(p.m_name.c_str());
        // Bytes travel with their length and may contain zeros, whereas a text value ends at its
        // first zero.
        if (p.m_bBytes)
            signer.SetSessionPropertyBytes(szName, reinterpret_cast<const unsigned char*>(p.m_bytes.data()),
                                           p.m_bytes.size());
        else
            signer.SetSessionPropertyString(szName, reinterpret_cast<const unsigned short*>(p.m_text.c_str()));
    }
}

// Both an unset date and one that cannot be formatted print as "none".
std::string DateText(const BSE::CDate& date) {
    char text[64];
    return date.IsSet() && date.Format(text, sizeof text, 3) ? std::string(text) : std::string("none");
}

} // namespace

// Parses all options first, then takes one of three routes: checking a field of one input, the
// stand-alone signing run (also used for adding validation information), or the plain copy with
// one signature. Each route ends in Finish unless the command line or a file stops it earlier.
int main(int argc, char** argv) {
    PDF::InstallServices();
    std::vector<const char*> files;
    CSignatureSettings settings;
    // -1 means not given, so "--certify 0" still asks for a certification signature. nRemove is 0
    // for none, 1 for signed, 2 for unsigned and 3 for all.
    int nCertify = -1, nPermissions = -1, nRemove = 0;
    bool bTimeStamp = false, bNoDSS = false, bSignDocument = false, bIncremental = false, bTemplates = false;
    bool bAllowEncryption = false, bAllowComplianceLoss = false, bSign = false, bAddValidation = false;
    const char* szValidate = nullptr;
    const char* szVerifiedTime = nullptr;
    const char* szPassword = "";
    bool bProvider = false, bRevocation = false;
    std::vector<SProperty> properties;
    int nFirst = 1;
    // The word counts as a command only as the first argument; anywhere else it is taken as a file
    // name.
    if (argc > 1 && std::strcmp(argv[1], "sign-document") == 0) {
        bSignDocument = true;
        nFirst = 2;
    }
    for (int i = nFirst; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument whatever it looks like, so "--name --field" sets the name
        // to "--field". It answers null at the end of the line and advances i only when there is a
        // value.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--visible") {
            // Five values must follow: with the option at index 3 they are arguments 4 to 8, so
            // argc must be at least 9.
            if (i + 5 >= argc)
                return Usage();
            settings.m_nPage = std::atoi(argv[++i]);
            // Each declarator is evaluated completely before the next, which fixes the order of
            // the increments. Moved into the argument list of CRect, they would have no fixed
            // order. Negative coordinates work because they are consumed here and never reach the
            // test for a leading dash.
            const double x1 = std::atof(argv[++i]), y1 = std::atof(argv[++i]);
            const double x2 = std::atof(argv[++i]), y2 = std::atof(argv[++i]);
            settings.m_rect = BSE::CRect(x1, y1, x2, y2);
        } else if (a == "--text1" || a == "--text2" || a == "--image" || a == "--name" || a == "--field" ||
                   a == "--font1") {
            const char* v = next();
            if (v == nullptr)
                return Usage();
            // The last branch stands for --font1 without testing for it, so an option added to the
            // condition above needs a branch of its own here.
            std::u16string& target = a == "--text1"   ? settings.m_text1
                                     : a == "--text2" ? settings.m_text2
                                     : a == "--image" ? settings.m_imagePath
                                     : a == "--name"  ? settings.m_name
                                     : a == "--field" ? settings.m_fieldName
                                                      : settings.m_fontName1;
            target = FromUtf8(v);
        } else if (a == "--certify") {
            const char* v = next();
            if (v == nullptr)
                return Usage();
            nCertify = std::atoi(v);
        } else if (a == "--timestamp") {
            bTimeStamp = true;
        } else if (a == "--no-dss") {
            bNoDSS = true;
        } else if (a == "--validate" || a == "--verified-time" || a == "--password" || a == "--permissions" ||
                   a == "--remove") {
            const char* v = next();
            if (v == nullptr)
                return Usage();
            if (a == "--validate")
                szValidate = v;
            else if (a == "--verified-time")
                szVerifiedTime = v;
            else if (a == "--password")
                szPassword = v;
            else if (a == "--permissions")
                nPermissions = std::atoi(v);
            else if (std::strcmp(v, "signed") == 0)
                nRemove = 1;
            else if (std::strcmp(v, "unsigned") == 0)
                nRemove = 2;
            else if (std::strcmp(v, "all") == 0)
                nRemove = 3;
            else
                return Usage();
        } else if (a == "--provider-file" || a == "--subfilter" || a == "--tsa") {
            const char* v = next();
            if (v == nullptr)
                return Usage();
            if (a == "--provider-file") {
                std::string text;
                if (!ReadFile(v, text)) {
                    std::fprintf(stderr, "cannot read the provider file\n");
                    return 3;
                }
                // Editors usually end a file with a line break, which would otherwise become part
                // of the provider text: "abc\r\n" is cut to "abc".
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                settings.m_provider = FromUtf8(text.c_str());
                bProvider = true;
            } else if (a == "--subfilter")
                settings.m_subFilter = v;
            else
                settings.m_timeStampUrl = FromUtf8(v);
        } else if (a == "--property" || a == "--property-file") {
            // Name and value are both required, so two more arguments must exist.
            if (i + 2 >= argc)
                return Usage();
            SProperty p;
            p.m_name = FromUtf8(argv[++i]);
            const char* v = argv[++i];
            if (a == "--property")
                p.m_text = FromUtf8(v);
            else {
                // The file is read during parsing, so an unreadable one ends the program before
                // any output is opened. Unlike the provider text, its line breaks are kept.
                p.m_bBytes = true;
                if (!ReadFile(v, p.m_bytes)) {
                    std::fprintf(stderr, "cannot read %s\n", v);
                    return 3;
                }
            }
            properties.push_back(p);
        } else if (a == "--revocation") {
            bRevocation = true;
        } else if (a == "--add-validation-info") {
            bAddValidation = true;
        } else if (bSignDocument && a == "--incremental") {
            // This option and the next four are known only after sign-document. In the other forms
            // they fail the test for a leading dash below and end in the usage text.
            bIncremental = true;
        } else if (bSignDocument && a == "--templates") {
            bTemplates = true;
        } else if (bSignDocument && a == "--allow-encryption") {
            bAllowEncryption = true;
        } else if (bSignDocument && a == "--allow-compliance-loss") {
            bAllowComplianceLoss = true;
        } else if (bSignDocument && a == "--sign") {
            bSign = true;
        } else if (a[0] != '-') {
            // Anything without a leading dash is a file, in order: input, then output. A file
            // whose name starts with a dash needs a path in front, such as "./-a.pdf". An empty
            // argument also lands here, since a[0] of an empty string is the zero character.
            files.push_back(argv[i]);
        } else {
            return Usage();
        }
    }
    if (bProvider) {
        // The only use of --revocation: without a provider file it changes nothing.
        settings.m_nEmbedRevocationInfo = bRevocation ? 1 : 0;
    } else {
        // Without --provider the tool signs and validates with no signature handler at all.
        PDF::SetSignatureHandler(nullptr);
    }
    // Declared before the handler, so it is destroyed after the handler that writes to it.
    // Messages go to the error output, which leaves the result lines on the standard output easy
    // to parse.
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CAPIErrorHandler handler;
    handler.SetStream(pLog.Get(), 1);
    handler.SetThreshold(0x8000);
    // Must come before the first signer or copier is constructed; Finish makes the matching
    // Terminate call.
    PDF::CSigner::Initialize();

    if (szValidate != nullptr || szVerifiedTime != nullptr) {
        // Checking writes nothing, so exactly one file is accepted and the options that produce an
        // output are refused.
        if (files.size() != 1 || bSignDocument || bAddValidation)
            return Usage();
        bool bResult = false;
        {
            // The inner block destroys the signer and the input before Finish terminates the
            // signing layer.
            PDF::CSigner signer(&handler);
            ApplyProperties(signer, properties);
            BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
            if (!pInput->IsValid() || !signer.OpenInput(pInput.Get(), PDF::CString()))
                return 3;
            // When both options are given, --validate wins, here and in the branch below.
            std::unique_ptr<CSignatureSettings> pField = FindField(signer, FromUtf8(szValidate != nullptr ? szValidate : szVerifiedTime));
            if (!pField) {
                std::fprintf(stderr, "no field %s\n", szValidate != nullptr ? szValidate : szVerifiedTime);
                return 3;
            }
            // The two checks differ in their session: validation creates one only with a provider
            // file, while the verified time always asks for one, passing null when there is no
            // provider.
            if (szValidate != nullptr) {
                if (bProvider)
                    signer.CreateSession(reinterpret_cast<const unsigned short*>(settings.m_provider.c_str()));
                bResult = signer.ValidateSignature(pField.get());
                std::printf("signer %s\ntime %s\n", ToUtf8Text(pField->m_name).c_str(), DateText(pField->m_signingTime).c_str());
            } else {
                // The && chain asks for the time only once the session exists, so without a
                // session the date stays as constructed.
                BSE::CDate date;
                // The verified time needs a session of the handler.
                bResult = signer.CreateSession(bProvider ? reinterpret_cast<const unsigned short*>(settings.m_provider.c_str()) : nullptr) && signer.GetVerifiedTime(pField.get(), date);
                std::printf("time %s\n", DateText(date).c_str());
            }
            // A session made here is this program's to end.
            if (signer.GetSession()->pSession != nullptr)
                signer.DestroySession();
            // pInput was declared after the signer and is released before it, so the signer lets
            // go of the input here while the stream is still held.
            signer.CloseInput();
            signer.Reset();
        }
        return Finish(bResult, handler);
    }
    // Both remaining routes need an input and an output.
    if (files.size() != 2)
        return Usage();

    // Adding validation information needs no sign-document in front; it takes the same route with
    // the other settings at their defaults.
    if (bSignDocument || bAddValidation) {
        bool bResult = false;
        {
            PDF::CSigner signer(&handler);
            ApplyProperties(signer, properties);
            BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
            BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(files[1], &handler));
            if (!pInput->IsValid() || !pOutput->IsValid() || !signer.OpenInput(pInput.Get(), PDF::CString()))
                return 3;
            signer.SetNoSecurityStore(bNoDSS);
            // Added validation information is always written as an update, whether or not
            // --incremental was given.
            signer.SetIncrementalUpdate(bIncremental || bAddValidation);
            signer.SetSignTemplates(bTemplates);
            signer.SetAllowEncryption(bAllowEncryption);
            signer.SetAllowComplianceLoss(bAllowComplianceLoss);
            // Collects the success of the optional steps before the write; once false it stays
            // false.
            bool bPrepared = true;
            if (nRemove != 0)
                bPrepared = signer.CollectSignatures(nRemove);
            // One signature at most, by precedence: --certify 2 with --timestamp makes a
            // certification signature. With none of the three options no new signature is set,
            // unlike the plain copy, which always signs. The signer gets the address of settings,
            // which lives in main and outlasts it.
            if (nCertify >= 0)
                signer.SetCertificationSignature(&settings, nCertify);
            else if (bTimeStamp)
                signer.SetTimeStampSignature(&settings);
            else if (bSign)
                signer.SetSignature(&settings);
            // The fields of the input name no provider: the session comes from the option.
            if (bAddValidation && bProvider)
                bPrepared = signer.CreateSession(reinterpret_cast<const unsigned short*>(settings.m_provider.c_str())) &&
                            bPrepared;
            // The call stands left of &&, so it runs even after an earlier step failed and can
            // still report its own errors, while that earlier failure is kept.
            if (bAddValidation)
                bPrepared = signer.AddValidationInformationToAll() && bPrepared;
            // Skipped when a preparation step failed; the run then ends with result 0 and the
            // output is not committed. Permissions not given are passed on as -1.
            bResult = bPrepared && signer.SignDocument(pOutput.Get(), PDF::CString(szPassword), PDF::CString(), nPermissions, 0,
                                                       nullptr, nullptr);
            // The same condition as for creating the session above, so only a session made by this
            // route is ended here.
            if (bAddValidation && bProvider && signer.GetSession()->pSession != nullptr)
                signer.DestroySession();
            signer.CloseInput();
            signer.Reset();
            // Committed only after a successful run and after the signer has let go of the input.
            // A failed commit turns the result into 0.
            if (bResult && !pOutput->Commit())
                bResult = false;
        }
        return Finish(bResult, handler);
    }

    bool bSigned = false;
    {
        // The plain form: copies the input and signs on the way. A plain signature is the default
        // here, with the same precedence of --certify over --timestamp as above.
        PDF::CSigningCopier copier(&handler);
        ApplyProperties(copier, properties);
        copier.SetNoSecurityStore(bNoDSS);
        if (nCertify >= 0)
            copier.SetCertificationSignature(&settings, nCertify);
        else if (bTimeStamp)
            copier.SetTimeStampSignature(&settings);
        else
            copier.SetSignature(&settings);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
        BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(files[1], &handler));
        if (!pInput->IsValid() || !pOutput->IsValid() || !copier.OpenInput(pInput.Get(), PDF::CString()))
            return 3;
        // Copying and signing have separate results. If the copy succeeds but the signature does
        // not, the output is still committed and the program prints "result 0" and exits with 1; a
        // failed copy or commit exits with 3 and prints no result line.
        const bool bCopied = copier.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        copier.CloseInput();
        // Read before Reset, and kept outside the block because the copier no longer exists when
        // Finish needs it.
        bSigned = copier.GetSignResult();
        copier.Reset();
        if (!bCopied || !pOutput->Commit())
            return 3;
    }
    return Finish(bSigned, handler);
}
