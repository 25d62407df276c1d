// The verification of the newest signature for a profile that asks for it: through a test
// session over OpenSSL's CMS, the signed qpdf sample verifies, the signed veraPDF pass file
// gives the digest mismatch pdfsig reports, and byte ranges that do not leave exactly the
// signature's Contents in their gap, or lie outside the file, fail with their reasons.
#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "signature/settings/signaturesettings.h"
#include "interactive_util.h"
#include "streams/memorystream.h"
#include "validator/sigservices.h"

namespace {

using checkutil::SResult;

// A session over OpenSSL's CMS (tests only): the digest algorithm of the first signer, hashes of
// the signature layer, and verification of the message digest attribute and the signature.
class COpenSslSession : public SIG::CSession {
public:
    explicit COpenSslSession(SIG::CSessionProperties* pProperties) : SIG::CSession(pProperties) {}
    bool IsValid() const override { return true; }
    SIG::CCertificateStorePtr GetCertificateStore(const char*, bool, SIG::CSessionProperties*) override { return nullptr; }
    SIG::CKeyPtr GetPrivateKey(SIG::CCertificate*) override { return nullptr; }
    int SignHash(SIG::CHash*, SIG::CKey*, int, SIG::CDataValuePtr&, SIG::CDataValuePtr&) override { return -1; }
    int VerifyHash(SIG::CCertificate*, SIG::CDataValue*, SIG::CDataValue*, SIG::CHash*) override { return -1; }
    bool SupportsSHA256() override { return true; }
    // Writes the dotted object identifier of the first signer's digest algorithm into szBuffer,
    // for example 2.16.840.1.101.3.4.2.1 for SHA-256. Returns 0 on success and 1 when the CMS does
    // not parse, has no signer or names no algorithm.
    int GetDigestAlgorithm(SIG::CSignature* pSignature, char* szBuffer, int nSize, int) override {
        CMS_ContentInfo* pCms = Parse(pSignature);
        if (pCms == nullptr)
            return 1;
        int nResult = 1;
        STACK_OF(CMS_SignerInfo)* pInfos = CMS_get0_SignerInfos(pCms);
        if (pInfos != nullptr && sk_CMS_SignerInfo_num(pInfos) > 0) {
            X509_ALGOR* pDigest = nullptr;
            // The get0 calls lend pointers into pCms, so the identifier has to be turned into text
            // before pCms is freed.
            CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(pInfos, 0), nullptr, nullptr, &pDigest, nullptr);
            const ASN1_OBJECT* pObject = nullptr;
            if (pDigest != nullptr) {
                X509_ALGOR_get0(&pObject, nullptr, nullptr, pDigest);
                // The last argument, 1, asks for the numeric form instead of OpenSSL's short or
                // long name.
                nResult = OBJ_obj2txt(szBuffer, nSize, pObject, 1) > 0 ? 0 : 1;
            }
        }
        CMS_ContentInfo_free(pCms);
        return nResult;
    }
    SIG::CHash* CreateHash(const char* szAlgorithm) override { return SIG::CreateBSEHash(szAlgorithm); }
    // The checks run from structure to digest to certificate to signature, and the first failure
    // decides the result: a changed document is told as a digest mismatch even if the signer's
    // certificate is missing too. The date, the flags and the CDSS are ignored.
    int VerifyCMS(SIG::CSignature* pSignature, SIG::CHash* pHash, BSE::CDate&, int, SIG::CDSS*) override {
        CMS_ContentInfo* pCms = Parse(pSignature);
        if (pCms == nullptr)
            return SIG::eVerifyMalformed;
        int nResult = SIG::eVerifyInvalid;
        STACK_OF(CMS_SignerInfo)* pInfos = CMS_get0_SignerInfos(pCms);
        // Only the first signer is looked at; without one, pInfo stays null and the result is
        // eVerifyMalformed.
        CMS_SignerInfo* pInfo = pInfos != nullptr && sk_CMS_SignerInfo_num(pInfos) > 0 ? sk_CMS_SignerInfo_value(pInfos, 0) : nullptr;
        SIG::CDataValuePtr pDigest = pHash->GetValue();
        // The position -3 makes OpenSSL return null unless the message digest attribute occurs
        // exactly once and has exactly one value, so a doubled attribute counts as malformed.
        ASN1_OCTET_STRING* pExpected = pInfo != nullptr ? static_cast<ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
                                                              pInfo, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING))
                                                        : nullptr;
        if (pInfo == nullptr || pExpected == nullptr || !pDigest)
            nResult = SIG::eVerifyMalformed;
        else if (static_cast<uint64_t>(ASN1_STRING_length(pExpected)) != pDigest->GetSize() ||
                 std::memcmp(ASN1_STRING_get0_data(pExpected), pDigest->GetData(), pDigest->GetSize()) != 0)
            nResult = SIG::eVerifyDigestMismatch;
        else {
            // The get1 call returns a new stack with its own references, or null when the CMS
            // carries no certificates. Hence the null test in the loop and the sk_X509_pop_free
            // below.
            STACK_OF(X509)* pCerts = CMS_get1_certs(pCms);
            X509* pSigner = nullptr;
            for (int i = 0; pCerts != nullptr && i < sk_X509_num(pCerts); ++i)
                if (CMS_SignerInfo_cert_cmp(pInfo, sk_X509_value(pCerts, i)) == 0)
                    pSigner = sk_X509_value(pCerts, i);
            if (pSigner == nullptr)
                nResult = SIG::eVerifyNoCertificate;
            else {
                // CMS_SignerInfo_verify takes its public key from the signer certificate, so that
                // must be set first. The set1 call adds its own reference, which keeps the
                // certificate alive after pCerts is freed.
                CMS_SignerInfo_set1_signer_cert(pInfo, pSigner);
                // This checks the signature over the signed attributes. The document is bound to
                // it through the message digest compared above, and no certificate chain is built.
                nResult = CMS_SignerInfo_verify(pInfo) == 1 ? SIG::eVerifyValid : SIG::eVerifyInvalid;
            }
            sk_X509_pop_free(pCerts, X509_free);
        }
        CMS_ContentInfo_free(pCms);
        return nResult;
    }

private:
    // The caller owns the result and frees it with CMS_ContentInfo_free. d2i moves the pointer it
    // is given, so it gets the local p; it reads one DER structure, and bytes after it are
    // ignored. Null means no bytes or a failed parse.
    static CMS_ContentInfo* Parse(SIG::CSignature* pSignature) {
        const unsigned char* p = pSignature->GetBytes();
        return p != nullptr ? d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(pSignature->m_nSize)) : nullptr;
    }
};

// A session that always answers with one verification result.
class CFixedSession : public COpenSslSession {
public:
    using COpenSslSession::COpenSslSession;
    // Static because the sessions are made inside MakeSession, where a test has no object to set
    // the result on. It must be set before SignatureFindings is called.
    static int s_nResult;
    // Replaces just the verdict; GetDigestAlgorithm and CreateHash are inherited, so the
    // signature's CMS is still parsed for its digest algorithm.
    int VerifyCMS(SIG::CSignature*, SIG::CHash*, BSE::CDate&, int, SIG::CDSS*) override {
        return s_nResult;
    }
};
int CFixedSession::s_nResult = 0;

// The factory given to SIG::SetSessionProvider. It chooses the session by the profile's Provider
// value; a name it does not know gives nullptr, which WithoutASessionTheProfileDoesNotLoad relies
// on.
SIG::CSession* MakeSession(const char* szProvider, SIG::CSessionProperties* pProperties) {
    if (std::strcmp(szProvider, "openssl") == 0)
        return new COpenSslSession(pProperties);
    if (std::strcmp(szProvider, "fixed") == 0)
        return new CFixedSession(pProperties);
    return nullptr;
}

// Binary mode keeps the byte offsets that the ByteRange refers to. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A printf format whose %s takes the provider name. Besides the verification it asks for the
// EntireDoc criterion, so one signature can give two findings.
const char kProfile[] = "[Digital Signatures]\nValidateNewest=true\nProvider=%s\nCriteria=2\nCriterion1=Verification\n"
                        "Criterion2=EntireDoc\n";

// Validates the bytes with the profile; the texts of the 0x83510700 findings.
std::vector<std::string> SignatureFindings(const std::string& bytes, const char* szProvider = "openssl",
                                           bool* pLoaded = nullptr) {
    // The counter gives each call its own file name within the process.
    static int n = 0;
    const std::string path = pdftest::WriteFile(bytes, "signed-" + std::to_string(++n));
    // The factory must be in place before the profile is loaded, because loading creates the
    // session for the Provider key and fails without one.
    SIG::SetSessionProvider(SIG::eProviderPKCS11, MakeSession, nullptr);
    checkutil::CQuietHandler handler;
    std::vector<std::string> texts;
    {
        // The inner block ends the validator, the document and the stream before the factory is
        // taken away and the file removed. The validator is declared after the document it points
        // to, so it is destroyed first.
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        char szProfile[512];
        std::snprintf(szProfile, sizeof szProfile, kProfile, szProvider);
        BSE::CObjectPtr<BSE::CMemoryStream> pProfile(new BSE::CMemoryStream(szProfile, std::strlen(szProfile)));
        const bool bLoaded = v.SetCustomChecks(pProfile.Get());
        if (pLoaded != nullptr)
            *pLoaded = bLoaded;
        // Recording is switched on before Open, so that the findings can be read from the recorder
        // afterwards. If Open fails, the list returned is empty.
        v.SetRecordFindings(true);
        if (v.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA2b)) {
            v.Validate();
            const PDF::CErrorRecorder& rec = v.GetRecorder();
            for (int i = 0; i < rec.GetRecordCount(); ++i)
                if (rec.GetRecord(i)->m_nCode == 0x83510700)
                    texts.push_back(checkutil::Utf8(rec.GetRecord(i)->m_szMessage));
        }
        document.Close();
    }
    // Leaves no factory behind for later code; the second half of
    // WithoutASessionTheProfileDoesNotLoad depends on this.
    SIG::SetSessionProvider(SIG::eProviderPKCS11, nullptr, nullptr);
    std::remove(path.c_str());
    return texts;
}

const std::string kQpdfSigned = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/digitally-signed.pdf";
const std::string kVeraSigned = std::string(PDFA_SHARED_DIR) +
                                "/corpus/verapdf/PDF_A-2b/6.1 File structure/6.1.12 Permissions/veraPDF test suite 6-1-12-t02-pass-a.pdf";

TEST(Signatures, VerifiesAsPdfsigSays) {
    const std::vector<std::string> ok = SignatureFindings(ReadAll(kQpdfSigned));
    EXPECT_TRUE(ok.empty()) << (ok.empty() ? "" : ok[0]);
    const std::vector<std::string> modified = SignatureFindings(ReadAll(kVeraSigned));
    // Exactly one finding: the digest differs, but the EntireDoc criterion adds nothing. The
    // assertion also guards the access to modified[0].
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_NE(modified[0].find("Digest mismatch (document has been modified)."), std::string::npos) << modified[0];
}

// The signed file with its ByteRange text replaced (same length, so nothing else moves).
std::string WithByteRange(const std::string& bytes, const std::string& range) {
    const size_t at = bytes.find("/ByteRange");
    if (at == std::string::npos)
        return bytes;
    // The brackets stay in place and just the text between them is exchanged.
    const size_t open = bytes.find('[', at), close = bytes.find(']', at);
    std::string text = range;
    // Shorter ranges are padded with spaces and longer ones cut by substr below. If the old text
    // has 19 characters, "0 59599 64087" with its 13 gets 6 spaces.
    if (text.size() < close - open - 1)
        text.append(close - open - 1 - text.size(), ' ');
    std::string out = bytes;
    out.replace(open + 1, close - open - 1, text.substr(0, close - open - 1));
    return out;
}

TEST(Signatures, ByteRangesMustFrameTheContents) {
    const std::string bytes = ReadAll(kQpdfSigned);
    // Without a ByteRange, WithByteRange would return the bytes unchanged and the cases would test
    // nothing.
    ASSERT_NE(bytes.find("/ByteRange"), std::string::npos);
    // pdfsig: [0 - 59599], [64087 - 68846]; the file holds [ 0 59599 64087 4759].
    const struct {
        // Offset and length pairs, the gap running from the first end to the second start. "0
        // 59598 64086 4760" keeps the gap's 4488 bytes and the end at 68846 but shifts the gap by
        // one byte; "0 100 100 50" leaves a gap of 0, "0 59599 59500 4759" one of -99, and 64087 +
        // 9999 = 74086 lies past 68846.
        const char* m_szRange;
        const char* m_szReason;
    } cases[] = {
        {"0 59598 64086 4760", "(the gap does not hold the signature contents)"},
        {"0 59600 64087 4759", "(negative content length)"},
        {"0 100 100 50", "(empty content length)"},
        {"0 59599 59500 4759", "(negative content length)"},
        {"0 59599 64087 9999", "(beyond the end of the file)"},
        {"0 99999 100001 0", "(pos 2)"},
        {"-5 59599 64087 4759", "(negative value)"},
        {"0 59599 64087", "(negative value)"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> texts = SignatureFindings(WithByteRange(bytes, c.m_szRange));
        bool bFound = false;
        // Other findings may stand beside the expected one, so it is enough that one text holds
        // the reason.
        for (const std::string& t : texts)
            bFound = bFound || (c.m_szReason != nullptr && t.find(c.m_szReason) != std::string::npos);
        if (c.m_szReason == nullptr)
            EXPECT_TRUE(texts.empty()) << c.m_szRange << ": " << (texts.empty() ? "" : texts[0]);
        else
            EXPECT_TRUE(bFound) << c.m_szRange << ": " << (texts.empty() ? "(none)" : texts[0]);
    }
}

TEST(Signatures, AChangedSignedByteIsADigestMismatch) {
    std::string bytes = ReadAll(kQpdfSigned);
    // A byte of the binary comment on the second line: the file still reads the same.
    const size_t at = bytes.find('%', 1) + 1;
    // The search starts at 1 to skip the % of the header; a position below 20 shows that the
    // comment right after the header was found.
    ASSERT_LT(at, 20u);
    // Picks whichever of two high bytes is not there already, so the byte does change while the
    // length and the offsets stay. It lies in the first signed range, which alters the digest.
    bytes[at] = static_cast<char>(bytes[at] == '\xE1' ? '\xE4' : '\xE1');
    const std::vector<std::string> texts = SignatureFindings(bytes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Digest mismatch (document has been modified)."), std::string::npos) << texts[0];
}

TEST(Signatures, AMatchingValueWithIncompleteTrustPasses) {
    const std::string bytes = ReadAll(kQpdfSigned);
    const struct {
        // The value VerifyCMS returns through CFixedSession.
        int m_nResult;
        // Part of the one finding expected, or nullptr when the result must pass without a
        // finding, as 0, 5, 6, 11 and 12 do.
        const char* m_szText;
    } cases[] = {
        {0, nullptr},
        {1, "Malformed cryptographic message syntax (CMS)."},
        {2, "Digest mismatch (document has been modified)."},
        {3, "Signer's certificate is missing."},
        {4, "Signature is not valid."},
        {5, nullptr},
        {6, nullptr},
        {11, nullptr},
        {12, nullptr},
        {13, "Invalid certificate: "},
        {-1, "Signature validation error -1."},
        {-2, "Unsupported algorithm found."},
        {-7, "Signature validation error -7."},
    };
    for (const auto& c : cases) {
        CFixedSession::s_nResult = c.m_nResult;
        const std::vector<std::string> texts = SignatureFindings(bytes, "fixed");
        if (c.m_szText == nullptr)
            EXPECT_TRUE(texts.empty()) << c.m_nResult;
        else {
            ASSERT_EQ(texts.size(), 1u) << c.m_nResult;
            EXPECT_NE(texts[0].find(c.m_szText), std::string::npos) << c.m_nResult << ": " << texts[0];
        }
    }
}

TEST(Signatures, WithoutASessionTheProfileDoesNotLoad) {
    // Starts as true, so that a false afterwards must come from SetCustomChecks.
    bool bLoaded = true;
    SignatureFindings(ReadAll(kQpdfSigned), "pkcs11:/usr/lib/evil.so", &bLoaded);
    EXPECT_FALSE(bLoaded);
    // Without any factory installed.
    checkutil::CQuietHandler handler;
    // SignatureFindings has removed its factory on return, so this part runs with none.
    PDF::CDocument document(&handler);
    PDF::CValidator v(&document);
    const char szProfile[] = "[Digital Signatures]\nValidateNewest=true\nProvider=x\n";
    BSE::CObjectPtr<BSE::CMemoryStream> pProfile(new BSE::CMemoryStream(szProfile, std::strlen(szProfile)));
    EXPECT_FALSE(v.SetCustomChecks(pProfile.Get()));
    // A profile that fails to load is not kept by the validator.
    EXPECT_EQ(v.GetProfile(), nullptr);
    std::u16string failure;
    BSE::CObjectPtr<PDF::CValProfile> pLoose(new PDF::CValProfile());
    // The stream was already read by SetCustomChecks and has to be rewound before the second load.
    pProfile->Reset();
    // Loading the profile directly gives the failure text, where SetCustomChecks gives just a
    // bool.
    EXPECT_FALSE(pLoose->Load(pProfile.Get(), failure));
    EXPECT_EQ(failure, u"Unable to create cryptographic provider (key Provider).");
}

TEST(Signatures, TypesAndMissingValues) {
    // A signature field whose value is a signature dictionary of the given entries.
    auto doc = [](const std::string& value) {
        interactivetest::SInteractiveDoc d;
        d.m_catalog = " /AcroForm << /Fields [6 0 R] /SigFlags 3 >>";
        // Field and widget are one object, the first extra one with number 6, so it is listed both
        // in Fields and in the page's Annots.
        d.m_page = " /Annots [6 0 R]";
        d.m_extra = {"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig1) /Rect [0 0 10 10] /F 4 /P 3 0 R" +
                     (value.empty() ? std::string() : " /V " + value) + " >>"};
        return d.Build();
    };
    const struct {
        std::string m_value;
        // As the second case shows, the message leaves out the parentheses when the dictionary has
        // neither Filter nor SubFilter.
        const char* m_szText;
    } cases[] = {
        {"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.sha1 /Contents <00> /ByteRange [0 1 3 1] >>",
         "Invalid signature type (Filter=\"Adobe.PPKLite\", SubFilter=\"adbe.pkcs7.sha1\")."},
        {"<< /Type /Sig /Contents <00> >>", "Invalid signature type."},
        {"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /Contents <00> >>",
         "Invalid signature type (Filter=\"Adobe.PPKLite\", SubFilter=\"ETSI.CAdES.detached\")."},
        {"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents () /ByteRange [0 1 3 1] >>",
         "Invalid signature content."},
    };
    for (const auto& c : cases) {
        // The verification's reason, and the entire-document criterion (the ranges end early).
        const std::vector<std::string> texts = SignatureFindings(doc(c.m_value));
        ASSERT_EQ(texts.size(), 2u) << c.m_value;
        bool bFound = false;
        for (const std::string& t : texts) {
            bFound = bFound || t.find(c.m_szText) != std::string::npos;
            // Both findings must name the field, whichever of them holds the expected reason.
            EXPECT_NE(t.find("\"Sig1\""), std::string::npos) << t;
        }
        EXPECT_TRUE(bFound) << texts[0] << "\n" << texts[1];
    }
}

} // namespace
