// Validation information for a CMS made by "openssl cms -sign" over the three-level test PKI,
// collected into a security store behind a test callback table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../session/test_session_util.h"
#include "../../base/trace_capture.h"
#include "revocation_test_util.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/session/cms.h"
#include "signature/session/dss.h"
#include "signature/revocation/tsp.h"
#include "signature/revocation/validation.h"

namespace {

using revtest::Bytes;
using revtest::CTsaPeer;

// Three lists of DER items behind one callback table: the tests use list 0 for certificates, 1 for
// OCSP responses and 2 for CRLs. The functions are static templates because the table holds plain
// function pointers; N fixes the list when compiled, and p brings the object back at run time.
struct CItems {
    std::vector<Bytes> items[3];
    template <int N> static int Count(void* p) { return static_cast<int>(static_cast<CItems*>(p)->items[N].size()); }
    // Returns the item's full size whether or not it copies, so a caller can ask with a null
    // buffer and then fetch. A 900-byte item with size 500 copies nothing and still returns 900.
    // An index past the end makes at() throw.
    template <int N> static std::int64_t Get(void* p, int i, unsigned char* buffer, std::int64_t size) {
        const Bytes& item = static_cast<CItems*>(p)->items[N].at(static_cast<std::size_t>(i));
        if (buffer != nullptr && size >= static_cast<std::int64_t>(item.size()))
            std::copy(item.begin(), item.end(), buffer);
        return static_cast<std::int64_t>(item.size());
    }
    // The bytes are copied, so data need not outlive the call. Nothing here looks for duplicates:
    // when a test sees no second entry, the code that fills the store held it back.
    template <int N> static int Add(void* p, const unsigned char* data, std::int64_t size) {
        static_cast<CItems*>(p)->items[N].emplace_back(data, data + size);
        return 1;
    }
    // The order is count, get, add for list 0, then the same for lists 1 and 2, then the context
    // pointer. The table points at this object, so the object must stay in place while a provider
    // uses it; a copy needs a table of its own.
    SIG::TDSSCallbacks Table() {
        return {&Count<0>, &Get<0>, &Add<0>, &Count<1>, &Get<1>, &Add<1>, &Count<2>, &Get<2>, &Add<2>, this};
    }
};

class ValidationInformation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without a peer HOME is left alone, and SetUp then stops every test with a fatal failure.
        // The last argument makes setenv replace a HOME that is already set.
        if (CTsaPeer::Get().ok)
            ::setenv("HOME", (CTsaPeer::Get().dir + "/home").c_str(), 1);
        SIG::InstallValidationInformation();
    }
    // Each test gets a new signature, session and validation time, so a test may replace the CMS
    // or move m_now without touching the next one.
    void SetUp() override {
        ASSERT_TRUE(CTsaPeer::Get().ok) << "no local peer";
        const std::string dir = CTsaPeer::Get().dir;
        // The CMS carries the signer and, through -certfile, its CA, but not the root; the root
        // has to come from the store. The content.txt written here is also the input of the later
        // signing commands, so it must exist before SignWith runs.
        revtest::Run("cd '" + dir + "' && printf 'signed content' > content.txt && "
                     "openssl cms -sign -binary -in content.txt -signer good.pem -inkey leaf.key -certfile ca.pem "
                     "-outform DER -out cms.der");
        const Bytes der = revtest::ReadBytes(P("cms.der"));
        SIG::CMessage message(der.data(), der.size());
        m_signature = new SIG::CSignature();
        m_signature->m_pCMS.Attach(SIG::DecodeMessage(message));
        m_session = new sessiontest::CSoftwareSession(nullptr);
        m_now.SetUTCTime(nullptr, BSE::CDate::eAll);
    }
    std::string P(const std::string& name) const { return CTsaPeer::Get().Path(name); }
    // The temporary stream closes at the end of the statement, so the peer finds the complete mode
    // afterwards. The file outlives the test, which is why a test that depends on the responder's
    // behaviour sets its mode first.
    void Mode(const char* mode) const { std::ofstream(P("ocspmode")) << mode; }
    // Returns the result code of the collection: 0 for success, otherwise a code such as 11, 13 or
    // 14, with the detail in m_message. A new provider wraps the same items on each call, so a
    // second run sees what the first one stored.
    int Run(CItems& items, SIG::CSignatureParameters* pParameters = nullptr) {
        BSE::CObjectPtr<SIG::CDSS> dss(new SIG::CDSSProvider(items.Table()));
        return m_session->AddValidationInformation(m_signature, pParameters, m_now, dss);
    }
    // The signature becomes a CMS that openssl makes for the leaf certificate of that name.
    void SignWith(const std::string& leaf) {
        // The named certificate must belong to leaf.key, since the same key signs for every leaf.
        // The output name contains the leaf, so cms.der from SetUp is not overwritten.
        revtest::Run("cd '" + CTsaPeer::Get().dir + "' && openssl cms -sign -binary -in content.txt -signer " + leaf +
                     ".pem -inkey leaf.key -certfile ca.pem -outform DER -out cms-" + leaf + ".der");
        Decode(revtest::ReadBytes(P("cms-" + leaf + ".der")));
    }
    // Replaces just the CMS of the existing signature object, so it can be called several times in
    // one test.
    void Decode(const Bytes& der) {
        SIG::CMessage message(der.data(), der.size());
        m_signature->m_pCMS.Attach(SIG::DecodeMessage(message));
    }
    // The signature becomes the DER of the value, decoded again.
    void UseCMS(SIG::CDataValue* cms) {
        // Encoding and decoding again gives the signature a value of its own. Later changes to the
        // caller's cms do not reach the signature until UseCMS is called again.
        SIG::CMessage message;
        EXPECT_TRUE(SIG::EncodeMessage(message, cms));
        Decode(Bytes(message.GetData(), message.GetData() + message.GetLength()));
    }
    // A PKCS#7 skeleton for "Leaf good" and its CA with these archived lists.
    BSE::CObjectPtr<SIG::CCMS> LeafCMS(SIG::CDataValue* crls, SIG::CDataValue* ocsps) const {
        // The signer goes in first and its issuer second. Either list may be null, which is how
        // the time-stamp test asks for a CMS without archived revocation data.
        BSE::CIObjectArray chain;
        SIG::CCertificatePtr good = revtest::LoadCertificate(P("good.pem"));
        SIG::CCertificatePtr ca = revtest::LoadCertificate(P("ca.pem"));
        chain.Add(good.Get());
        chain.Add(ca.Get());
        return new SIG::CCMS(chain, SIG::eCMSKindPKCS7Detached, crls, ocsps);
    }
    // A store holding the root only.
    CItems RootItems() const {
        CItems items;
        items.items[0].push_back(revtest::CertificateDer(P("tsaroot.pem")));
        return items;
    }
    // Used for lists, OCSP responses and whole CMS files alike, as the decoder works on any of
    // these DER values. Callers that need a value check the pointer.
    static SIG::CDataValuePtr DecodeFile(const std::string& path) {
        const Bytes der = revtest::ReadBytes(path);
        SIG::CMessage message(der.data(), der.size());
        SIG::CDataValuePtr value;
        value.Attach(SIG::DecodeMessage(message));
        return value;
    }
    // Rebuilds vchain.pem from the root and the CA before running the command, which can then name
    // it with -CAfile. The command runs in the peer's folder, so relative file names resolve
    // there.
    std::string Check(const std::string& command) const {
        return revtest::Run("cd '" + CTsaPeer::Get().dir + "' && cat tsaroot.pem ca.pem > vchain.pem && " + command);
    }
    // Views the message's 16-bit units as char16_t so that tests can compare it with u"" literals.
    std::u16string Message() const { return reinterpret_cast<const char16_t*>(m_signature->m_message.GetData()); }

    BSE::CObjectPtr<SIG::CSignature> m_signature;
    SIG::CSessionPtr m_session;
    BSE::CDate m_now;
};

// The CMS supplies leaf and CA, the store supplies the root, and the responder answers. One
// response and no list must result, and openssl then verifies the stored bytes independently of
// the code under test.
TEST_F(ValidationInformation, OcspResponseForTheSignerAndRootFromTheStore) {
    Mode("ca");
    CItems items = RootItems();
    ASSERT_EQ(Run(items), 0);
    ASSERT_EQ(items.items[1].size(), 1u);
    EXPECT_TRUE(items.items[2].empty());
    revtest::WriteBytes(P("dss-ocsp.der"), items.items[1][0].data(), items.items[1][0].size());
    const std::string out = Check("openssl ocsp -respin dss-ocsp.der -resp_text -CAfile vchain.pem");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    // A second run finds the response in the store and adds nothing.
    ASSERT_EQ(Run(items), 0);
    EXPECT_EQ(items.items[1].size(), 1u);
}

// With OCSP refused, the collection has to fall back to the CRL. The empty response list matters
// as much as the single CRL: together they show a replacement and not an addition.
TEST_F(ValidationInformation, CrlWhenTheResponderRefuses) {
    Mode("sigreq-always");
    CItems items = RootItems();
    // Without the no-cache flag an earlier test's cached response would serve.
    SIG::CSignatureParameters parameters;
    parameters.m_bNoCache = true;
    ASSERT_EQ(Run(items, &parameters), 0);
    EXPECT_TRUE(items.items[1].empty());
    ASSERT_EQ(items.items[2].size(), 1u);
    revtest::WriteBytes(P("dss-crl.der"), items.items[2][0].data(), items.items[2][0].size());
    // Given -CAfile, openssl crl checks the list's signature against the chain, so this also shows
    // that the stored bytes are a complete, unaltered list.
    const std::string out = Check("openssl crl -inform DER -in dss-crl.der -CAfile vchain.pem -noout");
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
}

// The blocks build on each other: m_now stays in 2150 after the second one, and the third then
// replaces the CMS. Result 1 in the third block therefore comes before any complaint about dates.
TEST_F(ValidationInformation, ResultCodes) {
    Mode("ca");
    {
        CItems items; // no root anywhere
        // The chain runs from the leaf to the CA and then finds no root. The message names the
        // issuer that is missing, not the certificate that lacks it.
        EXPECT_EQ(Run(items), 14);
        EXPECT_EQ(Message(), u"Test TSA Root");
    }
    {
        CItems items;
        items.items[0].push_back(revtest::CertificateDer(P("tsaroot.pem")));
        // The root is back in the store, so 14 is ruled out and the date alone causes the failure.
        // Here the message is a whole sentence around the leaf's name, while codes 11 and 14 give
        // the bare name.
        m_now.Set(2150, 1, 1, 0, 0, 0, -1, 0);
        EXPECT_EQ(Run(items), 13);
        EXPECT_EQ(Message(), u"\"Leaf good\" has expired or is not yet valid.");
    }
    {
        CItems items;
        m_signature->m_pCMS = new SIG::CSequence();
        EXPECT_EQ(Run(items), 1);
    }
}

// No response and no list anywhere: 11 with the certificate's name.
TEST_F(ValidationInformation, MissingRevocationInformation) {
    // Three conditions have to meet: the responder refuses, the leaf offers no usable list, and
    // the cache is bypassed. If any one is dropped, a response or list could turn up and the code
    // would no longer be 11.
    Mode("sigreq-always");
    SignWith("nocrl");
    CItems items = RootItems();
    SIG::CSignatureParameters parameters;
    parameters.m_bNoCache = true;
    EXPECT_EQ(Run(items, &parameters), 11);
    EXPECT_EQ(Message(), u"Leaf nocrl");
    EXPECT_TRUE(items.items[1].empty());
    EXPECT_TRUE(items.items[2].empty());
}

// Revocation information archived in the signed attributes serves the chain; a CAdES
// signature (type 5) copies what it uses into the store, a PKCS#7 one does not. The peer
// refuses OCSP and the store holds no list, so anything stored came from the CMS.
TEST_F(ValidationInformation, ArchivedRevocationInformationAndTypeFiveCopying) {
    // Makes a response without the peer: index.txt gives the status and the CA's own key signs.
    // With -no_nonce the response is not tied to one request, and -ndays 1 keeps it current for
    // the test. The final echo runs only if both openssl commands succeed.
    const std::string made = revtest::Run(
        "cd '" + CTsaPeer::Get().dir + "' && openssl ocsp -issuer ca.pem -cert good.pem -no_nonce -reqout arch-req.der && "
        "openssl ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key -reqin arch-req.der "
        "-respout arch-ocsp.der -ndays 1 && echo made");
    ASSERT_NE(made.find("made"), std::string::npos) << made;
    Mode("sigreq-always");
    // Renaming the list keeps it from being fetched under its usual name, while the cases below
    // still read it from the new one.
    revtest::Run("cd '" + CTsaPeer::Get().dir + "' && mv ca.crl ca.crl.away");
    // With both kinds archived and type 5, the response alone is stored (1 and 0), so a response
    // is preferred to a list. With the list alone it is the list (0 and 1). The type 1 rows also
    // succeed but store nothing.
    struct Case {
        bool ocsp, crl;
        int type;
        std::size_t storedOCSP, storedCRL;
    } cases[] = {{true, true, 5, 1, 0}, {false, true, 5, 0, 1}, {true, true, 1, 0, 0}, {false, true, 1, 0, 0}};
    for (const Case& c : cases) {
        SIG::CDataValuePtr crls(new SIG::CSequence());
        // A kind that a case leaves out is an empty sequence here, not a null pointer.
        SIG::CDataValuePtr ocsps(new SIG::CSequence());
        if (c.crl)
            crls->Add(DecodeFile(P("ca.crl.away")));
        if (c.ocsp)
            ocsps->Add(DecodeFile(P("arch-ocsp.der")));
        UseCMS(LeafCMS(crls, ocsps));
        CItems items = RootItems();
        SIG::CSignatureParameters parameters;
        parameters.m_nType = c.type;
        parameters.m_bNoCache = true;
        EXPECT_EQ(Run(items, &parameters), 0) << c.type << c.ocsp;
        EXPECT_EQ(items.items[1].size(), c.storedOCSP) << c.type << c.ocsp;
        EXPECT_EQ(items.items[2].size(), c.storedCRL) << c.type << c.ocsp;
    }
    // Later tests need the list under its old name. The checks after the first rename are EXPECTs,
    // which do not return; an ASSERT failing there would skip this line.
    revtest::Run("cd '" + CTsaPeer::Get().dir + "' && mv ca.crl.away ca.crl");
}

// The time-stamps of a CMS: the signature time-stamp's chain is walked and its time used;
// a content time-stamp whose chain lacks an issuer gives 14 with its message once the
// signature's own chain is complete.
TEST_F(ValidationInformation, TimeStampsOfTheCMS) {
    Mode("ca");
    // The stamp covers the hash of one byte, not the CMS. What the checks below use is the token's
    // certificate chain and its time.
    SIG::CHashPtr hash(SIG::CreateBSEHash("2.16.840.1.101.3.4.2.1"));
    hash->Update("v", 1);
    SIG::CTSPCache tsa;
    SIG::CDataValuePtr response = tsa.GetTimeStamp(hash, CTsaPeer::Get().Url("ok").c_str(), nullptr, nullptr, nullptr);
    // In a time-stamp response item 0 is the status and item 1 the token. A refusal carries the
    // status alone, hence the count check before GetAt(1).
    ASSERT_TRUE(response && response->GetCount() > 1);
    BSE::CObjectPtr<SIG::CCMS> cms = LeafCMS(nullptr, nullptr);
    ASSERT_TRUE(cms->SetTimeStampToken(response->GetAt(1)));
    SIG::CSignatureParameters parameters;
    parameters.m_bNoCache = true;
    {
        UseCMS(cms);
        CItems items = RootItems();
        pdfa_test::CTraceCapture capture;
        EXPECT_EQ(Run(items, &parameters), 0);
        // Result 0 would also come back if the current time had been used; the trace line is what
        // shows that the stamp's time was taken.
        EXPECT_NE(capture.Text().find("Using validation time indicated by embedded signature time-stamp."),
                  std::string::npos);
        EXPECT_EQ(items.items[1].size(), 1u); // the leaf's; the time-stamp certificate names no service
    }
    // The content time-stamp: a CMS that carries only its signer, not the issuing CA.
    revtest::Run("cd '" + CTsaPeer::Get().dir + "' && openssl cms -sign -binary -in content.txt -signer good.pem "
                 "-inkey leaf.key -outform DER -out content-ts.der");
    // An ordinary CMS serves as the content time-stamp. Made without -certfile, it holds the leaf
    // but not its issuer. The outer CMS does carry that CA, yet the run still reports it missing,
    // so the stamp's chain is not completed from there.
    SIG::CDataValuePtr contentStamp = DecodeFile(P("content-ts.der"));
    ASSERT_TRUE(contentStamp);
    SIG::CDataValuePtr attribute(new SIG::CAttribute(SIG::g_szOID_ContentTimeStamp, contentStamp));
    // This changes the in-memory cms only, so UseCMS has to run again before the signature
    // contains the attribute.
    SIG::GetSignedAttributes(SIG::CCMS::GetSignedData(cms))->Add(attribute);
    UseCMS(cms);
    CItems items = RootItems();
    pdfa_test::CTraceCapture capture;
    EXPECT_EQ(Run(items, &parameters), 14);
    EXPECT_EQ(Message(), u"Test Issuing CA");
    EXPECT_NE(capture.Text().find("Error 14 adding validation information to content time-stamp."), std::string::npos);
    // The leaf's response is in the store although the run failed: the signature's own chain came
    // first, and the later error does not take back what was added.
    EXPECT_EQ(items.items[1].size(), 1u);
}

// Two CA certificates that issue each other: the walk ends with the missing-issuer code.
TEST_F(ValidationInformation, CertificatesIssuingEachOtherEndTheWalk) {
    // LoopA needs an issuer before LoopB's final certificate can exist, so a temporary self-signed
    // LoopB signs it first. LoopB is then issued again by LoopA with the same key and name. The
    // temporary certificate is left out of loopcerts.pem, so the CMS offers no self-signed end.
    const std::string out = revtest::Run(
        "cd '" + CTsaPeer::Get().dir + "' && set -e && "
        "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign,cRLSign\\nsubjectKeyIdentifier=hash\\nauthorityKeyIdentifier=keyid\\n' > loop.ext && "
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out loopa.key && "
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out loopb.key && "
        "openssl req -new -x509 -key loopb.key -subj /CN=LoopB -days 30 -out loopb0.pem && "
        "openssl req -new -key loopa.key -subj /CN=LoopA -out loopa.csr && "
        "openssl x509 -req -in loopa.csr -CA loopb0.pem -CAkey loopb.key -set_serial 71 -days 30 -extfile loop.ext -out loopa.pem && "
        "openssl req -new -key loopb.key -subj /CN=LoopB -out loopb.csr && "
        "openssl x509 -req -in loopb.csr -CA loopa.pem -CAkey loopa.key -set_serial 72 -days 30 -extfile loop.ext -out loopb.pem && "
        "openssl req -new -key leaf.key -subj /CN=LoopLeaf -out loopleaf.csr && "
        "openssl x509 -req -in loopleaf.csr -CA loopa.pem -CAkey loopa.key -set_serial 73 -days 30 -out loopleaf.pem && "
        "cat loopa.pem loopb.pem > loopcerts.pem && "
        "openssl cms -sign -binary -in content.txt -signer loopleaf.pem -inkey leaf.key -certfile loopcerts.pem "
        "-outform DER -out loopcms.der && echo made");
    ASSERT_NE(out.find("made"), std::string::npos) << out;
    const Bytes der = revtest::ReadBytes(P("loopcms.der"));
    SIG::CMessage message(der.data(), der.size());
    m_signature->m_pCMS.Attach(SIG::DecodeMessage(message));
    // The certificates were made just now: validate at a time they are all valid.
    m_now.SetUTCTime(nullptr, BSE::CDate::eAll);
    // SetUp read the clock before these certificates were made, so their start could lie after the
    // old m_now. One hour ahead is past the start and well inside the 30 days.
    const time_t later = m_now.GetTime() + 3600;
    m_now.SetUTCTime(&later, BSE::CDate::eAll);
    CItems items;
    // The leaf leads to LoopA, LoopA to LoopB, and LoopB back to LoopA. The walk must stop there
    // and report LoopB, with no root in either the CMS or the store.
    EXPECT_EQ(Run(items), 14);
    EXPECT_EQ(Message(), u"LoopB");
}

} // namespace
