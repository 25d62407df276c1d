// sigtool tsa, ocsp and crl against the local peer: what they write is what the clients
// accepted, and openssl accepts it too.
#include <gtest/gtest.h>

#include <string>

#include "../../pdf/objects/tool_test_util.h"
#include "revocation_test_util.h"

namespace {

using revtest::CTsaPeer;

class SigToolRevocation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CTsaPeer::Get().ok) << "no local peer"; }
    // Runs sigtool in the peer's folder (caches under it) with stdout into the file.
    static int Tool(const std::string& arguments, const std::string& out) {
        const std::string dir = CTsaPeer::Get().dir;
        const std::string command = "cd '" + dir + "' && HOME='" + dir + "/toolhome' '" +
                                    tooltest::ToolPath("sigtool") + "' " + arguments + " > '" + out + "' 2>/dev/null";
        return std::system(command.c_str());
    }
    static std::string InPeer(const std::string& command) { return revtest::Run("cd '" + CTsaPeer::Get().dir + "' && " + command); }
};

TEST_F(SigToolRevocation, WritesWhatTheClientsAccept) {
    const CTsaPeer& peer = CTsaPeer::Get();
    InPeer("printf 'stamped file' > stamped.txt");
    ASSERT_EQ(Tool("tsa " + peer.Url("ok") + " stamped.txt", peer.Path("tool-ts.der")), 0);
    std::string out = InPeer("openssl ts -verify -data stamped.txt -in tool-ts.der -CAfile tsaroot.pem");
    EXPECT_NE(out.find("Verification: OK"), std::string::npos) << out;
    EXPECT_NE(Tool("tsa " + peer.Url("otherdigest") + " stamped.txt", peer.Path("tool-none.der")), 0);
    EXPECT_TRUE(revtest::ReadText(peer.Path("tool-none.der")).empty());

    std::ofstream(peer.Path("ocspmode")) << "ca";
    ASSERT_EQ(Tool("ocsp --no-cache good.pem ca.pem", peer.Path("tool-ocsp.der")), 0);
    out = InPeer("cat tsaroot.pem ca.pem > toolchain.pem && openssl ocsp -respin tool-ocsp.der -resp_text -CAfile toolchain.pem");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    // A responder certificate from another CA of the same name is refused.
    std::ofstream(peer.Path("ocspmode")) << "fake";
    EXPECT_NE(Tool("ocsp --no-cache good.pem ca.pem", peer.Path("tool-fake.der")), 0);

    ASSERT_EQ(Tool("crl --no-cache good.pem ca.pem", peer.Path("tool-crl.der")), 0);
    out = InPeer("openssl crl -inform DER -in tool-crl.der -CAfile toolchain.pem -noout");
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    // The list does not verify with another key of the issuer's name.
    EXPECT_NE(Tool("crl --no-cache good.pem fakeca.pem", peer.Path("tool-crl2.der")), 0);
    EXPECT_EQ(Tool("crl", peer.Path("tool-usage.txt")) >> 8, 2);
    std::ofstream(peer.Path("ocspmode")) << "ca";
}

} // namespace
