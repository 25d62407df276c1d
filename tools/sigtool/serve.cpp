// sigtool serve --provider-file F --password-file P: answers one signature request of the
// ASN.1 protocol read from stdin with a local session (the provider text of F, a PKCS#11
// module, slot and PIN) and writes the response message to stdout. P holds the password the
// requests must carry. Neither file's content is ever printed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "command.h"
#include "signature/pkcs11/session.h"
#include "signature/revocation/validation.h"
#include "signature/service/server.h"
#include "converter/signaturehandler/handler.h"
#include "signature/session/session.h"
#include "streams/memorystream.h"

namespace {

// The largest request read from stdin.
constexpr std::size_t kMaxRequestBytes = std::size_t(1) << 20;

// The file's first line (without CR and LF); false when it cannot be read.
bool ReadSecretLine(const char* szPath, std::string& line) {
    FILE* f = std::fopen(szPath, "rb");
    if (f == nullptr)
        return false;
    char buffer[4096];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    line.assign(buffer, n);
    std::memset(buffer, 0, sizeof buffer);
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    return true;
}

int RunServe(int argc, char** argv) {
    const char* szProviderFile = nullptr;
    const char* szPasswordFile = nullptr;
    for (int i = 0; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--provider-file") == 0)
            szProviderFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--password-file") == 0)
            szPasswordFile = argv[i + 1];
        else
            return 2;
    }
    if (szProviderFile == nullptr || (argc % 2) != 0)
        return 2;
    std::string provider, password;
    if (!ReadSecretLine(szProviderFile, provider) ||
        (szPasswordFile != nullptr && !ReadSecretLine(szPasswordFile, password))) {
        std::fprintf(stderr, "sigtool serve: cannot read the provider or password file\n");
        return 2;
    }
    std::vector<unsigned char> request;
    unsigned char buffer[8192];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        if (got == 0)
            break;
        if (request.size() + got > kMaxRequestBytes) {
            std::fprintf(stderr, "sigtool serve: request too large\n");
            return 3;
        }
        request.insert(request.end(), buffer, buffer + got);
    }
    std::vector<unsigned short> password16(password.size() + 1, 0);
    BSE::LocalToUtf16(password16.data(), password16.size(), password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    int result = 0;
    {
        SIG::CSessionPtr pSession = SIG::CSession::Create(provider.c_str(), nullptr);
        std::fill(provider.begin(), provider.end(), '\0');
        BSE::CObjectPtr<BSE::CMemoryStream> pIn(new BSE::CMemoryStream(request.data(), request.size()));
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOut;
        pOut.Attach(SIGSVR::HandleSignatureRequest(pSession && pSession->IsValid() ? pSession.Get() : nullptr,
                                                   password16.data(), pIn.Get()));
        if (!pOut) {
            result = 1;
        } else {
            for (;;) {
                const std::size_t got = pOut->Read(buffer, sizeof buffer);
                if (got == 0)
                    break;
                std::fwrite(buffer, 1, got, stdout);
            }
        }
    }
    std::fill(password16.begin(), password16.end(), 0);
    SIG::GlobalTerminate();
    return result;
}

const sigtool::SigToolCommand
    kServe("serve",
           "--provider-file F [--password-file P] < REQUEST > RESPONSE   answers a signature request",
           RunServe);

} // namespace
