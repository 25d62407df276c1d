// The conversion road of a signed "-ow" output in process, over the signer tests' handler
// double: the linearized rewrite signed once, or the run ended with 4 when the rewrite lost the
// signature's placeholder.
#include "converter_test_util.h"
#include "signer/signer_test_util.h"

namespace {

using namespace sigtest;

// The conversion road: a "-ow" conversion whose rewrite lost the signature's placeholder ends
// with 4 and "Cannot create signature", and its output file stream is left uncommitted; with
// the rewrite intact the same run signs the linearized output.
TEST(ConverterSigning, LinearizedConversionSignsItsRewriteOrEndsWith4) {
    PDF::InstallServices();
    const CDoubleInUse handler;
    PDF::ILinearizedWriter* pReal = PDF::GetLinearizedWriter();
    for (const bool bMangled : {true, false}) {
        SCOPED_TRACE(bMangled ? "placeholder lost" : "rewrite intact");
        ResetDouble();
        CMangledRewrite mangled("/Contents <0000", "/Contents <  00");
        PDF::SetLinearizedWriter(bMangled ? &mangled : pReal);
        const std::string in = WriteFile("convert.pdf", MakeDocument({0}));
        const std::string out = Folder() + "/convert-signed.pdf";
        std::filesystem::remove(out);
        convtest::CLog log;
        int nResult = -1;
        bool bCommitted = false;
        {
            CSignatureSettings settings;
            PDF::CFileConverter converter(log.Handler());
            converter.SetLinearize(true);
            converter.SetSignature(&settings);
            converter.m_errorMask = 0;
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(
                new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead, log.Handler()));
            BSE::CObjectPtr<BSE::COutputFileStream> pFile(new BSE::COutputFileStream(out.c_str(), log.Handler()));
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(pFile.Get());
            nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
            pOutput = nullptr;
            if (nResult == 0)
                bCommitted = pFile->Commit();
        }
        PDF::SetLinearizedWriter(pReal);
        const std::string text = log.Text();
        if (bMangled) {
            EXPECT_EQ(nResult, 4) << text;
            EXPECT_NE(text.find("* Cannot create signature: "), std::string::npos) << text;
            EXPECT_EQ(Config().nSizeCalls, 1);
            EXPECT_EQ(Config().nSignCalls, 0);
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_EQ(nResult, 0) << text;
        ASSERT_TRUE(bCommitted);
        EXPECT_EQ(Config().nSignCalls, 1);
        EXPECT_NE(CheckLinearization(out).find("no linearization errors"), std::string::npos) << CheckLinearization(out);
        EXPECT_EQ(CheckWholeFileRanges(ReadFile(out)), "");
        EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos) << Pdfsig(out);
    }
}

} // namespace
