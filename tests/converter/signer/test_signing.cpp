// Signing runs end to end over the handler double: the written file checked by the peers
// (pdfsig, openssl cms, qpdf) and by reading its objects.
#include "signer_test_util.h"

namespace {

using namespace sigtest;

std::string Json(const std::string& file, const std::string& extra = "") {
    return tooltest::Shell("qpdf --json " + extra + " " + tooltest::Quoted(file) + " 2>/dev/null").m_out;
}

TEST(Signing, InvisibleSignatureVerifiesWithThePeers) {
    ResetDouble();
    ASSERT_FALSE(IdentityFolder().empty());
    const std::string in = WriteFile("plain.pdf", MakeDocument({0, 0}));
    const std::string out = Folder() + "/plain-signed.pdf";
    CSignatureSettings settings;
    settings.m_name = U("Test Signer");
    settings.m_reason = U("Approval");
    auto run = SignFile(in, out, settings);
    ASSERT_TRUE(run->bCopied);
    EXPECT_TRUE(run->bSigned) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
    const std::string pdf = ReadFile(out);
    const std::vector<int64_t> r = ByteRange(pdf);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[2] + r[3], static_cast<int64_t>(pdf.size()));
    // The gap is exactly the /Contents string.
    EXPECT_EQ(pdf[static_cast<size_t>(r[1])], '<');
    EXPECT_EQ(pdf[static_cast<size_t>(r[2] - 1)], '>');
    EXPECT_EQ(pdf.substr(static_cast<size_t>(r[1]) - 10, 10).find("/Contents"), 0u) << pdf.substr(r[1] - 12, 14);
    EXPECT_EQ(Config().signedBytes.size(), static_cast<size_t>(r[1] + r[3]));
    EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos) << Pdfsig(out);
    EXPECT_TRUE(OpensslVerifies(out));
    EXPECT_TRUE(QpdfCheck(out)) << tooltest::Shell("qpdf --check " + out + " 2>&1").m_out;
    EXPECT_NE(pdf.find("/SigFlags 3"), std::string::npos);
    EXPECT_NE(pdf.find("/T (Signature1)"), std::string::npos);
    EXPECT_EQ(pdf.find("/AP"), std::string::npos); // invisible, no PDF/A-1: no appearance
}

} // namespace
