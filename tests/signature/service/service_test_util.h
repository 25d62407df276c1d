// What the service tests share: a SoftHSM token with an RSA signer (made once), the serve
// command's files, the signature-service peer in its modes, and the cache folder under a
// test HOME.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../net/net_test_util.h"
#include "../../net/tls_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../pkcs11/pkcs11_test_util.h"

namespace svctest {

// A HOME of the test program's own, set before any cache names its folder.
inline std::string MakeTestHome() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal. The return copies it into a string; an empty string means that
    // no folder was made.
    char pattern[] = "/tmp/svctest-home-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr)
        return std::string();
    ::setenv("HOME", dir, 1);
    return dir;
}
// Initialised before main, so HOME is changed before any test body runs. Being inline, it is one
// variable for the whole program, even when several test files include this header.
inline const std::string g_testHome = MakeTestHome();
// Declared after g_testHome so that it is destroyed before it; the destructor still reads a live
// string. Swapping the two would break that.
inline struct SRemoveTestHome {
    ~SRemoveTestHome() {
        // With an error code, remove_all reports a failure instead of throwing, which inside a
        // destructor would end the program.
        std::error_code ec;
        if (!g_testHome.empty())
            std::filesystem::remove_all(g_testHome, ec);
    }
} g_removeTestHome;
inline std::string SizeCacheFolder() {
    return g_testHome + "/.corvane/Caches/Signature Sizes";
}

// The password the peer's serve command expects.
constexpr const char* kServicePassword = "svc;pa ss";

// The redirection is appended to the text, so in a command such as "a; b" it covers b alone.
inline std::string Sh(const std::string& command) {
    return tooltest::Shell(command + " 2>&1").m_out;
}

// The token's keys, certificates and the serve files, made once.
struct SServiceSetup {
    // Stays false when the token is not ready, the script fails or an import fails. Tests have to
    // look at it before they use the files.
    bool m_bReady = false;
    std::string m_dir;
    SServiceSetup() {
        p11test::CToken& token = p11test::CToken::Get();
        if (!token.Ready())
            return;
        m_dir = token.Dir() + "/svc";
        const std::string d = tooltest::Quoted(m_dir);
        // One root issues an RSA and an EC leaf. The steps are joined with && inside a subshell,
        // so the first failure fails the whole script. The DER and PKCS#8 forms at the end are for
        // the token import.
        const std::string script =
            "(mkdir -p " + d + " && cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -subj "
            "'/CN=Service Root'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
            " && printf 'keyUsage=critical,digitalSignature,nonRepudiation\\n' > leaf.ext"
            " && openssl req -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.csr -subj '/CN=Service RSA'"
            " && openssl x509 -req -in rsa.csr -CA root.pem -CAkey root.key -set_serial 5 -days 10 -extfile "
            "leaf.ext -out rsa.pem"
            " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.csr "
            "-subj '/CN=Service EC'"
            " && openssl x509 -req -in ec.csr -CA root.pem -CAkey root.key -set_serial 6 -days 10 -extfile "
            "leaf.ext -out ec.pem"
            " && for n in root rsa ec; do openssl x509 -in $n.pem -outform der -out $n.der; done"
            " && openssl pkcs8 -topk8 -nocrypt -in rsa.key -outform der -out rsa.p8)";
        if (!p11test::RunQuiet(script))
            return;
        // The RSA key and its certificate share id 81, which ties them together on the token. The
        // root gets an id of its own and no key; the EC pair stays in files.
        m_bReady = token.Tool("--write-object " + d + "/rsa.p8 --type privkey --id 81 --label svc-rsa") &&
                   token.Tool("--write-object " + d + "/rsa.der --type cert --id 81 --label svc-rsa") &&
                   token.Tool("--write-object " + d + "/root.der --type cert --id 83 --label svc-root");
        std::ofstream(m_dir + "/provider.txt") << token.Provider("", p11test::kUserPin) << "\n";
        // Passed through a file, the password needs no shell quoting for its special characters.
        std::ofstream(m_dir + "/password.txt") << kServicePassword << "\n";
    }
    static const SServiceSetup& Get() {
        // Built on first use and then kept, so key generation runs once however many tests ask.
        static SServiceSetup setup;
        return setup;
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
};

// The peer in a mode, with TLS arguments when given; its request log beside the setup.
class CPeer {
public:
    explicit CPeer(const std::string& mode, const std::vector<std::string>& tls = {}) {
        const SServiceSetup& setup = SServiceSetup::Get();
        // The counter is shared by all peers of the program and gives each its own log: peer1.log,
        // then peer2.log. Without it Requests() could count another peer's lines.
        static int s_count = 0;
        m_log = setup.Path("peer" + std::to_string(++s_count) + ".log");
        std::vector<std::string> a{pdfa_test::Python(),
                                   std::string(PDFA_TEST_SOURCE_DIR) + "/sigpeer.py",
                                   "--mode",
                                   mode,
                                   "--log",
                                   m_log};
        // TLS arguments belong to the peer and must come before the "--"; what follows is the
        // serve command that the peer is given.
        a.insert(a.end(), tls.begin(), tls.end());
        a.insert(a.end(), {"--", tooltest::ToolPath("sigtool"), "serve", "--provider-file",
                           setup.Path("provider.txt"), "--password-file", setup.Path("password.txt")});
        m_server.Start(a);
    }
    int Port() const { return m_server.Port(); }
    std::string Url(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const {
        return scheme + "://" + host + ":" + std::to_string(m_server.Port()) + "/sign";
    }
    // The requests the peer received.
    int Requests() const {
        // One line stands for one request. A log that does not exist yet gives 0, because the
        // first getline fails.
        std::ifstream in(m_log);
        int n = 0;
        std::string line;
        while (std::getline(in, line))
            ++n;
        return n;
    }
    std::string Log() const { return pdfa_test::ReadFile(m_log); }

private:
    pdfa_test::CServerProcess m_server;
    std::string m_log;
};

} // namespace svctest
