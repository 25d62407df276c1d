// A SoftHSM token made for the tests: a temporary configuration and token directory, one
// initialised token with known PINs, and the tracer switched to a file.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/trace.h"

namespace p11test {

constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
constexpr const char* kUserPin = "4711;x";
constexpr const char* kSoPin = "so-secret-8";

inline bool RunQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process-wide token: made once, removed at exit.
class CToken {
public:
    static CToken& Get() {
        static CToken token;
        return token;
    }
    bool Ready() const { return m_bReady; }
    const std::string& Dir() const { return m_dir; }
    std::string TracePath() const { return m_dir + "/trace.csv"; }
    std::string Trace() const { return ReadText(TracePath()); }
    // The provider text for the module with a slot field and a PIN.
    std::string Provider(const std::string& slot, const std::string& pin) const {
        return std::string(kSoftHsm) + ";" + slot + ";" + pin;
    }
    // pkcs11-tool on the token with the user PIN.
    bool Tool(const std::string& args) const {
        return RunQuiet("pkcs11-tool --module " + std::string(kSoftHsm) + " --token-label pdfa-test --login --pin '" +
                        kUserPin + "' " + args);
    }

private:
    CToken() {
        char pattern[] = "/tmp/p11test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        m_dir = pattern;
        ::mkdir((m_dir + "/tokens").c_str(), 0700);
        std::ofstream(m_dir + "/softhsm2.conf") << "directories.tokendir = " << m_dir << "/tokens\n"
                                                 << "objectstore.backend = file\nlog.level = ERROR\n";
        ::setenv("SOFTHSM2_CONF", (m_dir + "/softhsm2.conf").c_str(), 1);
        m_bReady = ::access(kSoftHsm, R_OK) == 0 &&
                   RunQuiet("softhsm2-util --init-token --free --label pdfa-test --so-pin " + std::string(kSoPin) +
                            " --pin '" + kUserPin + "'");
        ::setenv("PDF_TRACE_OUTPUT", TracePath().c_str(), 1);
        BSE::CTracer::Reconfigure();
    }
    ~CToken() {
        if (!m_dir.empty())
            RunQuiet("rm -rf '" + m_dir + "'");
    }
    std::string m_dir;
    bool m_bReady = false;
};

#define P11_REQUIRE_TOKEN()                                                                                \
    do {                                                                                                   \
        ASSERT_TRUE(::p11test::CToken::Get().Ready()) << "SoftHSM2 token could not be made";               \
    } while (0)

} // namespace p11test
