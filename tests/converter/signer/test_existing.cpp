// Signatures already in the input: validation through the handler, verified times per
// revision and validation information for the security store.
#include <set>

#include "signer_test_util.h"

namespace {

using namespace sigtest;

// Opens a file for one test scope. The recorder is declared before the signer because the signer
// gets its address on construction and is destroyed before it.
struct SOpenSigner {
    CErrorRecorder errors;
    PDF::CSigner signer{&errors};
    BSE::CObjectPtr<BSE::CFileStream> pInput;
    explicit SOpenSigner(const std::string& file) {
        pInput = new BSE::CFileStream(file.c_str(), BSE::CFileStream::eRead);
        // EXPECT instead of ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(signer.OpenInput(pInput.Get(), PDF::CString()));
    }
    // Runs before the members are destroyed, so the signer lets go of the input while the stream
    // is still held.
    ~SOpenSigner() {
        signer.CloseInput();
        signer.Reset();
    }
    // Hands the settings over to the caller; n counts from 0.
    std::unique_ptr<CSignatureSettings> Field(int n) {
        return std::unique_ptr<CSignatureSettings>(signer.GetInputFieldSettings(n));
    }
};

// A file with one signature made by the double.
const std::string& SignedOnce() {
    // Signs on the first call only, and that call also resets the double. A test therefore sets
    // its own configuration after calling this, or its values could be lost.
    static const std::string file = [] {
        ResetDouble();
        const std::string in = WriteFile("existing-in.pdf", MakeDocument({0}));
        const std::string out = Folder() + "/existing-once.pdf";
        CSignatureSettings settings;
        EXPECT_TRUE(SignFile(in, out, settings)->bSigned);
        return out;
    }();
    return file;
}

// Maps each handler code to the result and the reported error. Code 0 reports nothing, the other
// codes in kValid pass with a warning, and the rest fail with an error.
TEST(ExistingSignature, ValidationResultsByHandlerCode) {
    ASSERT_FALSE(IdentityFolder().empty());
    const std::string file = SignedOnce();
    std::string signedBytes, der;
    ASSERT_TRUE(SplitSigned(ReadFile(file), signedBytes, der));
    const std::set<int> kValid = {0, 5, 6, 7, 8, 10, 11, 12};
    // Goes past both ends of the listed codes, to cover negative ones and 15.
    for (int nCode = -2; nCode <= 15; ++nCode) {
        ResetDouble();
        Config().nValidateResult = nCode;
        Config().validateMessage = u"CN=Somebody";
        SOpenSigner open(file);
        auto pSettings = open.Field(0);
        ASSERT_TRUE(pSettings && pSettings->m_bSigned);
        EXPECT_EQ(pSettings->m_nType, CSignatureSettings::eSignature);
        const bool bResult = open.signer.ValidateSignature(pSettings.get());
        EXPECT_EQ(bResult, kValid.count(nCode) == 1) << "code " << nCode;
        // The handler must be given both signed ranges joined, without the /Contents string
        // between them.
        EXPECT_EQ(Config().validatedBytes, signedBytes) << "code " << nCode;
        EXPECT_EQ(Config().nValidateTimeStamp, 0);
        // Name, time and fingerprint come from the handler's answer and are expected for failing
        // codes too.
        EXPECT_EQ(pSettings->m_name, u"Valid Signer");
        EXPECT_EQ(pSettings->m_signingTime.GetYear(), 2025);
        ASSERT_EQ(pSettings->m_signerFingerprint.size(), 20u);
        EXPECT_EQ(pSettings->m_signerFingerprint[0], 0xAB);
        EXPECT_EQ(open.signer.GetSessionProperties().GetCount(), 0);
        if (nCode == 0) {
            EXPECT_TRUE(open.errors.m_codes.empty());
            continue;
        }
        // Only the low byte of the handler code goes into the error code: 7 gives 0x0A138207, 13
        // gives 0x8A13020D and -1 gives 0x8A1302FF.
        const uint32_t nLow = static_cast<uint32_t>(nCode) & 0xFF;
        const uint32_t nExpected = bResult ? 0x0A138200u | nLow : 0x8A130200u | nLow;
        ASSERT_EQ(open.errors.m_codes.size(), 1u) << "code " << nCode;
        EXPECT_EQ(open.errors.m_codes[0], nExpected) << "code " << nCode;
        EXPECT_EQ(open.errors.m_messages[0], "CN=Somebody");
        EXPECT_EQ(open.errors.GetLastCode(), nExpected);
        // The handler's message is part of the text for 13 and 14, but not for 7, although it was
        // set there as well.
        if (nCode == 13)
            EXPECT_STREQ(open.errors.m_texts[0].c_str(), "Invalid certificate: CN=Somebody");
        if (nCode == 7)
            EXPECT_STREQ(open.errors.m_texts[0].c_str(), "The time-stamp is invalid.");
        if (nCode == 14)
            EXPECT_STREQ(open.errors.m_texts[0].c_str(), "Missing certificate \"CN=Somebody\".");
    }
}

// Fields that cannot be validated are turned down before the handler is called, each with a single
// error.
TEST(ExistingSignature, CommonChecksOfTheField) {
    ResetDouble();
    // One page takes objects 1 to 4, so the extra objects start at 5. The fields are 5, 6, 8 and
    // 10, and the values 7, 9 and 11 belong to the last three of them.
    const std::string in = WriteFile(
        "existing-checks.pdf",
        MakeDocument({0}, "/AcroForm << /Fields [5 0 R 6 0 R 8 0 R 10 0 R] >>",
                     {"<< /FT /Sig /T (NoValue) /Rect [0 0 0 0] >>", "<< /FT /Sig /T (Rights) /V 7 0 R >>",
                      "<< /Type /Sig /Contents <3082> /Reference [<< /TransformMethod /UR >>] >>",
                      "<< /FT /Sig /T (Empty) /V 9 0 R >>", "<< /Type /Sig /Contents <> >>",
                      "<< /FT /Sig /T (NoContents) /V 11 0 R >>", "<< /Type /Sig >>"}));
    // In order: no value, a usage rights signature, empty /Contents, no /Contents, and settings
    // whose object number 999 is not in the file.
    struct SCase {
        int nField;
        uint32_t nCode;
    } const kCases[] = {{0, 0x8A1302FF}, {1, 0x8A1302FE}, {2, 0x8A130201}, {3, 0x8A130201}, {-1, 0x8A1302FF}};
    for (const SCase& c : kCases) {
        SOpenSigner open(in);
        std::unique_ptr<CSignatureSettings> p = c.nField >= 0 ? open.Field(c.nField) : std::make_unique<CSignatureSettings>();
        if (c.nField < 0)
            p->m_nObjNumber = 999;
        ASSERT_TRUE(p);
        EXPECT_FALSE(open.signer.ValidateSignature(p.get())) << c.nField;
        ASSERT_EQ(open.errors.m_codes.size(), 1u) << c.nField;
        EXPECT_EQ(open.errors.m_codes[0], c.nCode) << c.nField;
        // The recorder appends, so the first error has to go before the second call is checked.
        open.errors.m_codes.clear();
        EXPECT_FALSE(open.signer.AddValidationInformation(p.get())) << c.nField;
        ASSERT_EQ(open.errors.m_codes.size(), 1u) << c.nField;
        // Here a field without a value and an unknown object give 0x8A130201, where validation
        // gave 0x8A1302FF. The rights signature keeps its own code.
        EXPECT_EQ(open.errors.m_codes[0], c.nField == 1 ? 0x8A1302FEu : 0x8A130201u) << c.nField;
    }
    EXPECT_EQ(Config().nValidateCalls, 0);
    SOpenSigner open(in);
    // Null settings give false without a report.
    EXPECT_FALSE(open.signer.ValidateSignature(nullptr));
    EXPECT_TRUE(open.errors.m_codes.empty());
}

// The first range is bytes 0 to 99. The second starts at -5, which is taken as 0, and its huge
// length is cut at the end of the file, so it covers all of it. A file of 900 bytes would be
// handed over as 1000.
TEST(ExistingSignature, RangesBeyondTheFileAreCut) {
    ResetDouble();
    const std::string in = WriteFile(
        "existing-range.pdf",
        MakeDocument({0}, "/AcroForm << /Fields [5 0 R] >>",
                     {"<< /FT /Sig /T (Huge) /V 6 0 R >>",
                      "<< /Type /Sig /ByteRange [0 100 -5 4000000000000000] /Contents <3082> >>"}));
    SOpenSigner open(in);
    auto p = open.Field(0);
    ASSERT_TRUE(p);
    EXPECT_TRUE(open.signer.ValidateSignature(p.get()));
    const std::string file = ReadFile(in);
    EXPECT_EQ(Config().validatedBytes, file.substr(0, 100) + file);
}

TEST(ExistingSignature, VerifiedTimeNeedsASession) {
    ResetDouble();
    const std::string file = SignedOnce();
    SOpenSigner open(file);
    auto p = open.Field(0);
    // The key is the signature value as the settings hold it, which the double compares with the
    // value in the request.
    Config().poeDates.emplace_back(std::string(p->m_value.begin(), p->m_value.end()), "D:20240506070809Z");
    BSE::CDate date;
    // Without a session the answer is false and no error is reported; the same call succeeds once
    // a session exists.
    EXPECT_FALSE(open.signer.GetVerifiedTime(p.get(), date));
    EXPECT_TRUE(open.errors.m_codes.empty());
    ASSERT_TRUE(open.signer.CreateSession(nullptr));
    ASSERT_TRUE(open.signer.GetVerifiedTime(p.get(), date));
    EXPECT_EQ(date.GetYear(), 2024);
    EXPECT_EQ(date.GetSecond(), 9);
}

TEST(ExistingSignature, RevisionsTakeTheVerifiedTimeOfLaterRevisions) {
    ASSERT_FALSE(IdentityFolder().empty());
    ResetDouble();
    // A second signature in an incremental update of the signed file.
    const std::string twice = Folder() + "/existing-twice.pdf";
    {
        // The block releases the writing signer and its streams before the result is opened for
        // reading.
        CErrorRecorder errors;
        PDF::CSigner signer(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(SignedOnce().c_str(), BSE::CFileStream::eRead));
        BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(twice.c_str()));
        ASSERT_TRUE(signer.OpenInput(pInput.Get(), PDF::CString()));
        CSignatureSettings settings;
        signer.SetSignature(&settings);
        ASSERT_TRUE(signer.SignDocument(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr));
        ASSERT_TRUE(pOutput->Commit());
        signer.CloseInput();
    }
    SOpenSigner open(twice);
    ASSERT_EQ(open.signer.GetInputFieldCount(), 2);
    auto pFirst = open.Field(0), pSecond = open.Field(1);
    ASSERT_TRUE(pFirst && pSecond && pFirst->m_bSigned && pSecond->m_bSigned);
    // The revision index grows with later updates, so the first signature has the lower one.
    EXPECT_LT(open.signer.GetRevisionIndex(*pFirst), open.signer.GetRevisionIndex(*pSecond));
    // Only the second signature gets a date, so a time for the first revision can come only from
    // the later one.
    Config().poeDates.emplace_back(std::string(pSecond->m_value.begin(), pSecond->m_value.end()), "D:20240102000000Z");
    ASSERT_TRUE(open.signer.CreateSession(nullptr));
    const int nFirst = open.signer.GetRevisionIndex(*pFirst);
    BSE::CDate date;
    ASSERT_TRUE(open.signer.GetRevisionVerifiedTime(nFirst, date));
    EXPECT_EQ(date.GetYear(), 2024);
    ASSERT_TRUE(open.signer.GetRevisionVerifiedTime(open.signer.GetRevisionIndex(*pSecond), date));
    EXPECT_EQ(date.GetDay(), 2);
    // An index outside the revisions gives false, on either side.
    EXPECT_FALSE(open.signer.GetRevisionVerifiedTime(99, date));
    EXPECT_FALSE(open.signer.GetRevisionVerifiedTime(-1, date));

    // Validation information for the first signature carries the next revision's time; the
    // handler's warnings keep the answer true, its errors (codes above 14 too) make it false.
    struct SCase {
        // The split differs from that of ValidateSignature: 9 passes here and fails there, while
        // 11 fails here and passes there.
        int nCode;
        bool bResult;
    } const kCases[] = {{0, true}, {5, true}, {9, true}, {10, true}, {4, false}, {11, false}, {14, false}, {15, false}, {-1, false}};
    for (const SCase& c : kCases) {
        // Set field by field, because ResetDouble() would also drop the proof-of-existence date
        // that the loop relies on.
        Config().nAddValidationResult = c.nCode;
        Config().addValidationDates.clear();
        open.errors.m_codes.clear();
        EXPECT_EQ(open.signer.AddValidationInformation(pFirst.get()), c.bResult) << c.nCode;
        ASSERT_EQ(Config().addValidationDates.size(), 1u);
        // The first signature has no date of its own, so this is the second one's, passed to the
        // handler in the request.
        EXPECT_EQ(Config().addValidationDates[0], "D:20240102000000Z");
        if (c.nCode != 0) {
            ASSERT_EQ(open.errors.m_codes.size(), 1u);
            const uint32_t nLow = static_cast<uint32_t>(c.nCode) & 0xFF;
            // Same composition as for validation: 9 gives 0x0A138209 and 11 gives 0x8A13020B.
            EXPECT_EQ(open.errors.m_codes[0], c.bResult ? 0x0A138200u | nLow : 0x8A130200u | nLow) << c.nCode;
            EXPECT_EQ(open.errors.GetLastCode(), open.errors.m_codes[0]);
        }
    }
    // All fields, from the last to the first; the first failure ends it.
    Config().nAddValidationResult = 0;
    Config().addValidationDates.clear();
    EXPECT_TRUE(open.signer.AddValidationInformationToAll());
    // One handler call for each of the two signatures.
    EXPECT_EQ(Config().addValidationDates.size(), 2u);
    // The call for the last field already fails, so the handler is not asked about the first one
    // and a single date is recorded.
    Config().nAddValidationResult = 3;
    Config().addValidationDates.clear();
    EXPECT_FALSE(open.signer.AddValidationInformationToAll());
    EXPECT_EQ(Config().addValidationDates.size(), 1u);
}

} // namespace
