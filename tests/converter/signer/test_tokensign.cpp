// Signing with keys on a SoftHSM token through the signature layer's handler: pdfa-converter
// signs a converted sample (provider from a secret file) and pdfsign signs with RSA, PSS and
// EC keys in both SubFilters; pdfsig (root trusted in an NSS database) and openssl accept the
// outputs, pdfsign validates them and what pdfsig signed, and the PIN appears in no output,
// log or trace.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "pdf/document/document.h"
#include "signature/pkcs11/module.h"
#include "signature/pkcs11/session.h"
#include "converter/signaturehandler/handler.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "validator/validator.h"

#include "../../common/signed_split.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../../signature/pkcs11/pkcs11_test_util.h"
#include "../../signature/revocation/revocation_test_util.h"
#include "signer_test_util.h"

namespace {

using p11test::CToken;

// Folds stderr into the returned text and drops the exit status, so callers judge a run by what it
// prints. The redirection is appended to the command's end, which rules out commands ending in a
// here-document.
std::string Sh(const std::string& command) { return tooltest::Shell(command + " 2>&1").m_out; }

// Keys and certificates made once: a root, RSA and EC signers, imported to the token.
struct SIdentities {
    // Stays false when the token is not available, when the script fails or when an import fails;
    // the tests assert it before they use a path or a key.
    bool m_bReady = false;
    std::string m_dir;
    // Runs in three stages: openssl makes the files, the token tool imports them, and certutil
    // builds the optional NSS database. A failure in the first stage returns early and leaves both
    // flags false.
    SIdentities() {
        CToken& token = CToken::Get();
        if (!token.Ready())
            return;
        m_dir = token.Dir() + "/ids";
        const std::string d = tooltest::Quoted(m_dir);
        // The steps are chained with &&, so the first failure ends the script. The root may sign
        // certificates and CRLs; both leaves get digitalSignature and nonRepudiation from
        // leaf.ext. Certificates are turned into DER and keys into unencrypted PKCS #8, the forms
        // the imports below take.
        const std::string script =
            "mkdir -p " + d + " && cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -subj '/CN=Token Root'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
            " && printf 'keyUsage=critical,digitalSignature,nonRepudiation\\n' > leaf.ext"
            " && openssl req -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.csr -subj '/CN=Token RSA'"
            " && openssl x509 -req -in rsa.csr -CA root.pem -CAkey root.key -set_serial 2 -days 10 -extfile leaf.ext -out rsa.pem"
            " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.csr -subj '/CN=Token EC'"
            " && openssl x509 -req -in ec.csr -CA root.pem -CAkey root.key -set_serial 3 -days 10 -extfile leaf.ext -out ec.pem"
            " && for n in root rsa ec; do openssl x509 -in $n.pem -outform der -out $n.der; done"
            " && for n in rsa ec; do openssl pkcs8 -topk8 -nocrypt -in $n.key -outform der -out $n.p8; done";
        if (!p11test::RunQuiet(script))
            return;
        // A key and its certificate share an id, 71 for RSA and 72 for EC, which is how PKCS #11
        // pairs them. The root is imported without a key: it is there to be found as a trusted
        // issuer.
        m_bReady = token.Tool("--write-object " + d + "/rsa.p8 --type privkey --id 71 --label rsa") &&
                   token.Tool("--write-object " + d + "/rsa.der --type cert --id 71 --label rsa") &&
                   token.Tool("--write-object " + d + "/ec.p8 --type privkey --id 72 --label ec") &&
                   token.Tool("--write-object " + d + "/ec.der --type cert --id 72 --label ec") &&
                   token.Tool("--write-object " + d + "/root.der --type cert --id 73 --label root");
        // The provider text contains the PIN, so the tools get it by file name and not on their
        // command line. The temporary stream closes at the end of this statement, which puts the
        // whole line on disk before a tool reads it.
        std::ofstream(m_dir + "/provider.txt") << token.Provider("", p11test::kUserPin) << "\n";
        // An NSS database for pdfsig: the root trusted, the RSA signer's key and certificate.
        m_bNss = m_bReady && p11test::RunQuiet(
                                 "(command -v certutil && cd " + d + " && mkdir -p nss && certutil -N -d sql:nss --empty-password"
                                 " && openssl pkcs12 -export -inkey rsa.key -in rsa.pem -name rsa -passout pass: -out rsa.p12"
                                 " && pk12util -i rsa.p12 -d sql:nss -W '' && certutil -A -d sql:nss -n root -t CT,C,C -i root.pem)");
    }
    // The initializer runs before the constructor's body although it stands below it. A missing
    // certutil leaves this false without touching m_bReady: the tests still run, with their checks
    // for a trusted certificate switched off.
    bool m_bNss = false;
    // The static is built on the first call and kept for the process, so keys are generated and
    // imported once however many tests ask for them.
    static const SIdentities& Get() {
        static SIdentities ids;
        return ids;
    }
    // Joins without quoting; callers wrap the result in Quoted before it goes into a shell
    // command.
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
};

using signedsplit::SplitSigned;

// pdfsig's report; with the NSS database (the root trusted there) when it could be made.
std::string Pdfsig(const std::string& file) {
    // Without the database pdfsig can still check the signature's value, but it has no reason to
    // trust the root.
    const SIdentities& ids = SIdentities::Get();
    return Sh("pdfsig " + (ids.m_bNss ? "-nssdir sql:" + tooltest::Quoted(ids.Path("nss")) + " " : std::string()) +
              tooltest::Quoted(file));
}

// SplitSigned(file) has to run first: it leaves the signature as FILE.cms and the bytes it covers
// as FILE.ranges. The signature is detached, so the content is passed separately, and -binary
// keeps openssl from changing line ends in it, which would change the digest.
std::string OpensslVerify(const std::string& file, const std::string& root) {
    return Sh("openssl cms -verify -binary -inform DER -in " + tooltest::Quoted(file + ".cms") + " -content " +
              tooltest::Quoted(file + ".ranges") + " -CAfile " + tooltest::Quoted(root) + " -purpose any -out /dev/null");
}

// Reads the FILE.cms that SplitSigned wrote, so it has the same precondition as OpensslVerify.
std::string CmsPrint(const std::string& file) {
    return Sh("openssl cms -cmsout -print -inform DER -in " + tooltest::Quoted(file + ".cms"));
}

// The OCSP responses and CRLs of a file's security store, each written beside it as
// FILE.ocsps<i> / FILE.crls<i> (through qpdf); the names written, one a line.
std::string ExtractStoreItems(const std::string& file) {
    // Calls Shell directly because Sh would append its redirection to the closing EOF, which would
    // then no longer end the here-document. The quoted 'EOF' keeps the shell from expanding the
    // script. In the script, get() follows a reference such as "12 0 R" to its value or stream
    // dictionary. A store without one of the two arrays gives no names for it; the first OCSP
    // response of a.pdf becomes a.pdf.ocsps0.
    return tooltest::Shell("/usr/bin/python3 - " + tooltest::Quoted(file) + " 2>&1 <<'EOF'\n"
              "import json,subprocess,sys\n"
              "f=sys.argv[1]\n"
              "objs=json.loads(subprocess.run(['qpdf','--json=2','--json-key=qpdf',f],capture_output=True).stdout)['qpdf'][1]\n"
              "def get(v):\n"
              "  if not isinstance(v,str): return v\n"
              "  o=objs['obj:'+v]; return o['value'] if 'value' in o else o['stream']['dict']\n"
              "dss=get(get(objs['trailer']['value']['/Root'])['/DSS'])\n"
              "for key in ('/OCSPs','/CRLs'):\n"
              "  for i,r in enumerate(get(dss.get(key,[]))):\n"
              "    data=subprocess.run(['qpdf','--show-object='+r.split()[0],'--filtered-stream-data',f],capture_output=True).stdout\n"
              "    name='%s.%s%d'%(f,key[1:].lower(),i); open(name,'wb').write(data); print(name)\n"
              "EOF")
        .m_out;
}

const std::string kSample = std::string(PDFA_SHARED_DIR) + "/corpus/samples/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf";

// Runs the converter once per option and then has independent tools judge the result: qpdf for the
// structure, pdfsig and openssl for the signature, and pdfsign for validation through the token.
TEST(TokenSigning, ConverterSignsAConvertedSample) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    // Written as it is and linearized ("-ow"): the linearized rewrite is what gets signed.
    for (const std::string options : {"", "-ow "}) {
        SCOPED_TRACE(options);
        // The name also determines the log: converted.pdf comes with converted-log.txt, which is
        // read at the end of the round.
        const std::string name = options.empty() ? "converted" : "linearized";
        const std::string out = ids.Path(name + ".pdf");
        // --secret-file makes the converter take the provider from a file, so the PIN is not in
        // the command.
        const tooltest::SRun run = tooltest::Shell(
            tooltest::Quoted(tooltest::ToolPath("pdfa-converter")) + " " + options + "-cn 'Token RSA' -co --secret-file -cp " +
            tooltest::Quoted(ids.Path("provider.txt")) + " " + tooltest::Quoted(kSample) + " " +
            tooltest::Quoted(out) + " 2>&1");
        EXPECT_EQ(0, run.m_nExit) << run.m_out;
        const std::string linearization = Sh("qpdf --check-linearization " + tooltest::Quoted(out));
        // Compares two truths, so each round checks something: the plain output must not pass as
        // linearized, and the "-ow" output must.
        EXPECT_EQ(!options.empty(), linearization.find("no linearization errors") != std::string::npos) << linearization;
        const std::string sig = Pdfsig(out);
        EXPECT_NE(std::string::npos, sig.find("Signature is Valid")) << sig;
        EXPECT_NE(std::string::npos, sig.find("Total document signed")) << sig;
        // Reads as "if the database exists, the certificate is trusted"; without certutil it holds
        // at once.
        EXPECT_TRUE(!ids.m_bNss || sig.find("Certificate is Trusted") != std::string::npos) << sig;
        // The helper returns a text, and the empty one stands for success.
        EXPECT_EQ(sigtest::CheckWholeFileRanges(p11test::ReadText(out)), "");
        // Has to come before OpensslVerify, which reads the two files written here; the ASSERT
        // stops the test when they could not be made.
        ASSERT_TRUE(SplitSigned(out));
        EXPECT_NE(std::string::npos, OpensslVerify(out, ids.Path("root.pem")).find("Verification successful"));
        // The root went into the security store; validation finds it there.
        EXPECT_NE(std::string::npos, Sh("qpdf --json " + tooltest::Quoted(out)).find("\"/DSS\""));
        const std::string validated = Sh(tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(out) +
                                         " --validate Signature1 --provider-file " +
                                         tooltest::Quoted(ids.Path("provider.txt")));
        EXPECT_NE(std::string::npos, validated.find("result 1")) << validated;
        // Success alone is not enough: the word "message" in the output would mean that validation
        // had something to report.
        EXPECT_EQ(std::string::npos, validated.find("message")) << validated;
        // The PIN stays out of what the program writes.
        const std::string log = Sh("cat " + tooltest::Quoted(ids.Path(name + "-log.txt")) + " " +
                                   tooltest::Quoted(CToken::Get().TracePath()));
        // Checks the program's own output, then its log together with the token's trace.
        for (const std::string& text : {run.m_out, log})
            EXPECT_EQ(std::string::npos, text.find(p11test::kUserPin));
    }
}

// Each case signs the same sample with another key, SubFilter or algorithm and looks for the one
// text in the CMS print that tells this form from the others.
TEST(TokenSigning, PdfsignKeysAndSubFilters) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    // A null szSigAlgo leaves the algorithm to the tool. The second and third cases differ in this
    // field alone, so rsassaPss has to come from the property.
    struct {
        const char* szName;
        const char* szSubFilter;
        const char* szSigAlgo;
        const char* szExpect; // in the CMS print
    } const kCases[] = {{"Token RSA", "adbe.pkcs7.detached", nullptr, "signingTime"},
                        {"Token RSA", "ETSI.CAdES.detached", nullptr, "signingCertificateV2"},
                        {"Token RSA", "ETSI.CAdES.detached", "RSA_SSA_PSS", "rsassaPss"},
                        {"Token EC", "adbe.pkcs7.detached", nullptr, "ecdsa-with-SHA256"}};
    // Gives each case its own output, signed0.pdf to signed3.pdf, and with it its own .cms and
    // .ranges files.
    int i = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.szName) + " " + c.szSubFilter);
        const std::string out = ids.Path("signed" + std::to_string(i++) + ".pdf");
        // --no-dss leaves out the security store, so the later validation has to find the root on
        // the token.
        std::string command = tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " +
                              tooltest::Quoted(kSample) + " " + tooltest::Quoted(out) +
                              " --no-dss --provider-file " + tooltest::Quoted(ids.Path("provider.txt")) + " --name '" +
                              c.szName + "' --subfilter " + c.szSubFilter;
        // The property is added just for the PSS case; the other commands do not mention an
        // algorithm.
        if (c.szSigAlgo != nullptr)
            command += std::string(" --property SigAlgo ") + c.szSigAlgo;
        const std::string signedOut = Sh(command);
        EXPECT_NE(std::string::npos, signedOut.find("result 1")) << signedOut;
        EXPECT_EQ(std::string::npos, signedOut.find(p11test::kUserPin));
        const std::string sig = Pdfsig(out);
        EXPECT_NE(std::string::npos, sig.find("Signature is Valid")) << sig;
        EXPECT_NE(std::string::npos, sig.find("Total document signed")) << sig;
        EXPECT_TRUE(!ids.m_bNss || sig.find("Certificate is Trusted") != std::string::npos) << sig;
        EXPECT_EQ(std::string::npos, sig.find("should not exceed")) << sig;
        ASSERT_TRUE(SplitSigned(out));
        EXPECT_NE(std::string::npos, OpensslVerify(out, ids.Path("root.pem")).find("Verification successful"));
        const std::string print = CmsPrint(out);
        EXPECT_NE(std::string::npos, print.find(c.szExpect)) << print.substr(0, 3000);
        const bool bCAdES = std::string(c.szSubFilter) == "ETSI.CAdES.detached";
        // The signingTime attribute must be present in the adbe cases and absent in the CAdES
        // ones, since PAdES keeps the claimed time in the signature dictionary and not in the CMS.
        EXPECT_EQ(bCAdES, print.find("signingTime") == std::string::npos);
        if (c.szSigAlgo != nullptr) {
            // A PSS signature carries parameters beside its algorithm name; the mask generation
            // function and the hash have to show up in the print.
            EXPECT_NE(std::string::npos, print.find("mgf1")) << print.substr(0, 3000);
            EXPECT_NE(std::string::npos, print.find("sha256"));
        }
        // The validation of what was signed, with the root trusted on the token.
        const std::string validated = Sh(tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(out) +
                                         " --validate Signature1 --provider-file " +
                                         tooltest::Quoted(ids.Path("provider.txt")));
        EXPECT_NE(std::string::npos, validated.find("result 1")) << validated;
    }
}

// The opposite direction to the tests above: pdfsig signs with the RSA key from the NSS database
// and pdfsign validates. The root is found on the token, so both sides must agree on the same
// certificates.
TEST(TokenSigning, ValidatesWhatPdfsigSigned) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    // Unlike in the other tests the database cannot be done without here, because pdfsig takes its
    // signing key from it.
    if (!ids.m_bNss)
        GTEST_SKIP() << "certutil (libnss3-tools) not installed";
    const std::string out = ids.Path("bypdfsig.pdf");
    // The nickname rsa is the friendly name given to the PKCS #12 file when the database was
    // filled.
    std::string text = Sh("pdfsig -nssdir sql:" + tooltest::Quoted(ids.Path("nss")) +
                          " -add-signature -nick rsa -digest SHA256 " + tooltest::Quoted(kSample) + " " +
                          tooltest::Quoted(out));
    ASSERT_NE(std::string::npos, Pdfsig(out).find("Signature is Valid")) << text;
    // pdfsig names its field with a random text.
    const std::string field = Sh("/usr/bin/python3 -c \"import re,sys; d=open(sys.argv[1],'rb').read();"
                                 " print(re.search(rb'/T *\\(([0-9A-F]+)\\)',d).group(1).decode(),end='')\" " +
                                 tooltest::Quoted(out));
    ASSERT_FALSE(field.empty());
    const std::string validate = " --validate " + field + " --provider-file " + tooltest::Quoted(ids.Path("provider.txt"));
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfsign"));
    text = Sh(tool + " " + tooltest::Quoted(out) + validate);
    EXPECT_NE(std::string::npos, text.find("result 1")) << text;
    EXPECT_NE(std::string::npos, text.find("signer Token RSA")) << text;
    // A byte of the signed ranges changed (the header's version digit).
    const std::string changed = ids.Path("bypdfsig-changed.pdf");
    // In "%PDF-1.7" the byte at index 7 is the last digit; flipping its lowest bit turns '7'
    // (0x37) into '6' (0x36). The length stays the same, so the byte ranges and all offsets still
    // fit and the digest is what fails.
    ASSERT_TRUE(p11test::RunQuiet("/usr/bin/python3 -c \"import sys; d=bytearray(open(sys.argv[1],'rb').read());"
                                  " d[7]^=1; open(sys.argv[2],'wb').write(d)\" " +
                                  tooltest::Quoted(out) + " " + tooltest::Quoted(changed)));
    text = Sh(tool + " " + tooltest::Quoted(changed) + validate);
    // Both the code and its text are checked, so that another error on the changed file would not
    // pass for the digest mismatch.
    EXPECT_NE(std::string::npos, text.find("0x8A130202")) << text;
    EXPECT_NE(std::string::npos, text.find("Digest mismatch (document has been modified).")) << text;
}

// Signs once with the peer's time-stamp service and once with an address that is expected to
// refuse the connection, then compares what the two signatures contain.
TEST(TokenSigning, SignatureTimeStampsFromThePeer) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    revtest::CTsaPeer& peer = revtest::CTsaPeer::Get();
    ASSERT_TRUE(peer.ok);
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfsign"));
    const std::string provider = " --provider-file " + tooltest::Quoted(ids.Path("provider.txt"));
    // bToken says whether a time-stamp token is expected, and the checks below compare against it,
    // so one loop covers presence and absence. Port 1 of the local host stands for a service that
    // does not answer.
    struct {
        std::string url;
        bool bToken;
    } const kCases[] = {{peer.Url("tsa"), true}, {"http://127.0.0.1:1/tsa", false}};
    int i = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        const std::string out = ids.Path("stamped" + std::to_string(i++) + ".pdf");
        const std::string signedOut = Sh(tool + " " + tooltest::Quoted(kSample) + " " + tooltest::Quoted(out) +
                                         " --no-dss --name 'Token RSA' --subfilter ETSI.CAdES.detached --tsa " +
                                         tooltest::Quoted(c.url) + provider);
        // Without an answer the signature goes on without a token (reported, the file signed).
        if (c.bToken)
            EXPECT_NE(std::string::npos, signedOut.find("result 1")) << signedOut;
        // The error must be reported in the second case and must not appear in the first.
        EXPECT_EQ(!c.bToken, signedOut.find("0x8A130105") != std::string::npos) << signedOut;
        const std::string sig = Pdfsig(out);
        // Holds in both cases: a missing time stamp must not cost the signature.
        EXPECT_NE(std::string::npos, sig.find("Signature is Valid")) << sig;
        ASSERT_TRUE(SplitSigned(out));
        EXPECT_NE(std::string::npos, OpensslVerify(out, ids.Path("root.pem")).find("Verification successful"));
        const std::string print = CmsPrint(out);
        // The token is an unsigned attribute, because it is made over the finished signature value
        // and cannot be covered by it.
        EXPECT_EQ(c.bToken, print.find("id-smime-aa-timeStampToken") != std::string::npos);
        // openssl prints <ABSENT> when there are no unsigned attributes, so not finding that text
        // is what a token leads to. The search depends on the exact line break and indentation of
        // the print.
        EXPECT_EQ(c.bToken, print.find("unsignedAttrs:\n          <ABSENT>") == std::string::npos);
        // The TSA's root is not on the token: 8 with a token, 0 without.
        const std::string validated =
            Sh(tool + " " + tooltest::Quoted(out) + " --validate Signature1" + provider);
        // The 8 of the comment above is the last byte of the code 0x0A138208.
        if (c.bToken)
            EXPECT_NE(std::string::npos, validated.find("0x0A138208")) << validated;
        else
            EXPECT_EQ(std::string::npos, validated.find("message")) << validated;
    }
}

// Here the time-stamp token is itself the signature of the document, so no signer's name is
// passed; the certificate involved is the one of the time-stamp service.
TEST(TokenSigning, DocumentTimeStampFromThePeer) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    revtest::CTsaPeer& peer = revtest::CTsaPeer::Get();
    ASSERT_TRUE(peer.ok);
    const std::string out = ids.Path("doctimestamp.pdf");
    const std::string stamped = Sh(tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(kSample) +
                                   " " + tooltest::Quoted(out) + " --timestamp --no-dss --tsa " + peer.Url("tsa") +
                                   " --provider-file " + tooltest::Quoted(ids.Path("provider.txt")));
    EXPECT_NE(std::string::npos, stamped.find("result 1")) << stamped;
    ASSERT_TRUE(SplitSigned(out));
    // The .cms file holds a bare token and not a whole response, hence -token_in. openssl hashes
    // the .ranges file and compares it with the imprint in the token; the service's certificate is
    // passed as untrusted and has to chain to the peer's root.
    const std::string verified = Sh("openssl ts -verify -in " + tooltest::Quoted(out + ".cms") + " -token_in -data " +
                                    tooltest::Quoted(out + ".ranges") + " -CAfile " +
                                    tooltest::Quoted(peer.Path("tsaroot.pem")) + " -untrusted " +
                                    tooltest::Quoted(peer.Path("tsa.pem")));
    EXPECT_NE(std::string::npos, verified.find("Verification: OK")) << verified;
    // This SubFilter is what marks the field as a document time stamp and not as an ordinary
    // signature.
    EXPECT_NE(std::string::npos, Sh("qpdf --json " + tooltest::Quoted(out)).find("/ETSI.RFC3161"));
}

// Validates one file twice with the same command and changes nothing but the token in between, so
// the change of the result comes from the imported certificate.
TEST(TokenSigning, ForeignSignatureTrustedThroughTheToken) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    const std::string file = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/digitally-signed.pdf";
    // Works on the shared file itself, since validating writes no output next to it.
    const std::string validate = tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(file) +
                                 " --validate Signature2 --provider-file " + tooltest::Quoted(ids.Path("provider.txt"));
    // This has to run before the import below. The certificate stays on the token afterwards, so a
    // second run on the same token would not see this state.
    std::string validated = Sh(validate);
    EXPECT_NE(std::string::npos, validated.find("0x0A138205")) << validated;
    // The signer's own (self-signed) certificate on the token makes it trusted.
    ASSERT_TRUE(p11test::RunQuiet("cp " + tooltest::Quoted(file) + " " + tooltest::Quoted(ids.Path("foreign.pdf"))));
    // SplitSigned writes beside its argument, which is why the file was copied into the test's own
    // directory first.
    ASSERT_TRUE(SplitSigned(ids.Path("foreign.pdf")));
    // The first openssl prints the certificates in the signature as PEM, and the second converts
    // the first one it reads to DER.
    ASSERT_TRUE(p11test::RunQuiet("openssl pkcs7 -inform DER -print_certs -in " +
                                  tooltest::Quoted(ids.Path("foreign.pdf.cms")) + " | openssl x509 -outform der -out " +
                                  tooltest::Quoted(ids.Path("foreign.der"))));
    // Id 74 is not used by another object in these tests; no private key is imported with it.
    ASSERT_TRUE(CToken::Get().Tool("--write-object " + tooltest::Quoted(ids.Path("foreign.der")) +
                                   " --type cert --id 74 --label foreign"));
    validated = Sh(validate);
    EXPECT_NE(std::string::npos, validated.find("result 1")) << validated;
    EXPECT_EQ(std::string::npos, validated.find("message")) << validated;
    // The proof-of-existence time is the signing time written back in UTC.
    EXPECT_NE(std::string::npos, validated.find("time D:20190927115452Z")) << validated;
}

// Uses a certificate that allows key encipherment alone and names an OCSP responder at the peer.
// The command also asks for revocation data and a time stamp, so there would be two requests to
// make if the key usage were not checked first.
TEST(TokenSigning, KeyEnciphermentOnlyIsRefusedBeforeAnyRequest) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    revtest::CTsaPeer& peer = revtest::CTsaPeer::Get();
    ASSERT_TRUE(peer.ok);
    const std::string d = tooltest::Quoted(ids.m_dir);
    // The certificate comes from the same root as the other signers and differs from them in its
    // key usage, so an untrusted issuer cannot be what causes the refusal.
    ASSERT_TRUE(p11test::RunQuiet(
        "cd " + d + " && printf 'keyUsage=critical,keyEncipherment\nauthorityInfoAccess=OCSP;URI:" + peer.Url("keocsp") +
        "\n' > ke.ext && openssl req -newkey rsa:2048 -nodes -keyout ke.key -out ke.csr -subj '/CN=Token KE'"
        " && openssl x509 -req -in ke.csr -CA root.pem -CAkey root.key -set_serial 5 -days 10 -extfile ke.ext -out ke.pem"
        " && openssl x509 -in ke.pem -outform der -out ke.der && openssl pkcs8 -topk8 -nocrypt -in ke.key -outform der -out ke.p8"));
    // Key and certificate both go onto the token: the signer must be found by name and then
    // refused, and not be reported as missing.
    ASSERT_TRUE(CToken::Get().Tool("--write-object " + d + "/ke.p8 --type privkey --id 75 --label ke"));
    ASSERT_TRUE(CToken::Get().Tool("--write-object " + d + "/ke.der --type cert --id 75 --label ke"));
    const std::string out = ids.Path("ke.pdf");
    const std::string signedOut =
        Sh(tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(kSample) + " " +
           tooltest::Quoted(out) + " --revocation --name 'Token KE' --tsa " + peer.Url("ketsa") + " --provider-file " +
           tooltest::Quoted(ids.Path("provider.txt")));
    // Code, text and result are checked together: the refusal has to name its reason, and the tool
    // has to end without success.
    EXPECT_NE(std::string::npos, signedOut.find("0x8A13010B")) << signedOut;
    EXPECT_NE(std::string::npos, signedOut.find("cannot be used for signing (missing key usage).")) << signedOut;
    EXPECT_NE(std::string::npos, signedOut.find("result 0")) << signedOut;
    // The peer's log is shared with the other tests. The paths keocsp and ketsa are used in this
    // test alone, so finding neither shows that this run sent no request.
    const std::string log = peer.Log();
    EXPECT_EQ(std::string::npos, log.find("keocsp")) << log;
    EXPECT_EQ(std::string::npos, log.find("ketsa")) << log;
}

// Goes through four signers from the peer's authority: good and revoked, each once with OCSP and
// once with a CRL. Each part signs, inspects the security store and validates, and the imports
// must come before the first use of a name.
TEST(TokenSigning, RevocationInformationFromThePeers) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    revtest::CTsaPeer& peer = revtest::CTsaPeer::Get();
    ASSERT_TRUE(peer.ok);
    CToken& token = CToken::Get();
    const std::string p = tooltest::Quoted(peer.dir);
    // The certificates are made by the peer and lie in its directory; only the conversion to the
    // forms for the token happens here.
    ASSERT_TRUE(p11test::RunQuiet("cd " + p + " && openssl pkcs8 -topk8 -nocrypt -in leaf.key -outform der -out leaf.p8"
                                  " && for n in good revoked ca tsaroot; do openssl x509 -in $n.pem -outform der -out $n.der; done"));
    // The good and the revoked certificate belong to the same key. It is imported twice, under ids
    // 81 and 82, so that each certificate finds a private key with its own id.
    ASSERT_TRUE(token.Tool("--write-object " + p + "/leaf.p8 --type privkey --id 81 --label good"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/good.der --type cert --id 81 --label good"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/leaf.p8 --type privkey --id 82 --label revoked"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/revoked.der --type cert --id 82 --label revoked"));
    // The issuing authority and the root complete the chain; neither needs a key on the token.
    ASSERT_TRUE(token.Tool("--write-object " + p + "/ca.der --type cert --id 83 --label issuing"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/tsaroot.der --type cert --id 84 --label tsaroot"));
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfsign"));
    const std::string provider = " --provider-file " + tooltest::Quoted(ids.Path("provider.txt"));
    // Without --revocation no responder is asked.
    const std::size_t nBefore = peer.Log().size();
    const std::string plain = ids.Path("norev.pdf");
    std::string out = Sh(tool + " " + tooltest::Quoted(kSample) + " " + tooltest::Quoted(plain) +
                         " --name 'Leaf good'" + provider);
    EXPECT_NE(std::string::npos, out.find("result 1")) << out;
    // substr(nBefore) cuts off what was logged earlier; an "ocsp" from another test would
    // otherwise fail this one.
    EXPECT_EQ(std::string::npos, peer.Log().substr(nBefore).find("ocsp")) << peer.Log().substr(nBefore);
    // With it the good certificate's OCSP response goes into the store.
    const std::string good = ids.Path("rev-good.pdf");
    out = Sh(tool + " " + tooltest::Quoted(kSample) + " " + tooltest::Quoted(good) + " --revocation" +
             " --name 'Leaf good'" + provider);
    EXPECT_NE(std::string::npos, out.find("result 1")) << out;
    const std::string json = Sh("qpdf --json " + tooltest::Quoted(good));
    EXPECT_NE(std::string::npos, json.find("\"/OCSPs\"")) << json.substr(0, 2000);
    // The store's OCSP response verifies with openssl under the root.
    const std::string root = " -CAfile " + tooltest::Quoted(peer.Path("tsaroot.pem"));
    const std::string goodItems = ExtractStoreItems(good);
    // Stops here if no response was extracted, as the openssl call below needs the file.
    ASSERT_NE(std::string::npos, goodItems.find(".ocsps0")) << goodItems;
    // openssl checks the response's signature up to the peer's root, and -resp_text adds the
    // status, so the two checks cover who answered and what was said.
    out = Sh("openssl ocsp -respin " + tooltest::Quoted(good + ".ocsps0") + " -resp_text" + root);
    EXPECT_NE(std::string::npos, out.find("Response verify OK")) << out;
    EXPECT_NE(std::string::npos, out.find("Cert Status: good")) << out;
    EXPECT_NE(std::string::npos, Pdfsig(good).find("Signature is Valid"));
    // Validation: without revocation data the signer's certificate gives 11, with the store's
    // OCSP response it is valid.
    const std::string validate = " --validate Signature1" + provider;
    // The 11 is the last byte 0x0B of the code; the output also has to name the certificate that
    // lacks the data.
    out = Sh(tool + " " + tooltest::Quoted(plain) + validate);
    EXPECT_NE(std::string::npos, out.find("0x0A13820B")) << out;
    EXPECT_NE(std::string::npos, out.find("Leaf good")) << out;
    out = Sh(tool + " " + tooltest::Quoted(good) + validate);
    EXPECT_NE(std::string::npos, out.find("result 1")) << out;
    EXPECT_EQ(std::string::npos, out.find("message")) << out;
    // A revoked signer: refused when checked (0x8A13010B, no signature); signed without a check,
    // it is found out once validation information was added (13). The store item that told.
    const auto revokedSigner = [&](const std::string& name, const char* szSource, const char* szItem) {
        SCOPED_TRACE(name);
        out = Sh(tool + " " + tooltest::Quoted(kSample) + " " + tooltest::Quoted(ids.Path(name + "-refused.pdf")) +
                 " --revocation --name '" + name + "'" + provider);
        EXPECT_NE(std::string::npos, out.find("0x8A13010B")) << out;
        EXPECT_NE(std::string::npos, out.find(std::string("has been revoked according to ") + szSource)) << out;
        EXPECT_NE(std::string::npos, out.find("result 0")) << out;
        const std::string unchecked = ids.Path(name + "-unchecked.pdf");
        const std::string enriched = ids.Path(name + "-enriched.pdf");
        // Leaving out --revocation is what lets this signature through.
        out = Sh(tool + " " + tooltest::Quoted(kSample) + " " + tooltest::Quoted(unchecked) + " --name '" + name +
                 "'" + provider);
        EXPECT_NE(std::string::npos, out.find("result 1")) << out;
        // Reads the unchecked file and writes a new one, so the signature exists before the
        // information that speaks against it.
        out = Sh(tool + " " + tooltest::Quoted(unchecked) + " " + tooltest::Quoted(enriched) +
                 " --add-validation-info" + provider);
        EXPECT_NE(std::string::npos, out.find("result 1")) << out;
        // Makes sure that the store holds the expected kind of item before the verdict below is
        // put down to it.
        EXPECT_NE(std::string::npos, ExtractStoreItems(enriched).find(szItem));
        out = Sh(tool + " " + tooltest::Quoted(enriched) + validate);
        // The 13 is the last byte 0x0D of the code. The leading digit is 8 where the missing data
        // above gave 0, so a revoked certificate and an unknown status are told apart.
        EXPECT_NE(std::string::npos, out.find("0x8A13020D")) << out;
        EXPECT_NE(std::string::npos, out.find("has been revoked")) << out;
    };
    revokedSigner("Leaf revoked", "OCSP response.", ".ocsps0");

    // Certificates naming only a CRL (the same serials as the good and the revoked one).
    ASSERT_TRUE(p11test::RunQuiet(
        "cd " + p + " && cat ca.pem tsaroot.pem > chain.pem && for n in good:33 revoked:34; do name=${n%%:*}; printf 'basicConstraints=CA:FALSE\\n"
        "keyUsage=critical,digitalSignature\\ncrlDistributionPoints=URI:" + peer.Url("r1/ca.crl") +
        "\\n' > crl$name.ext && openssl req -new -key leaf.key -subj \"/CN=CRL $name\" -out crl$name.csr"
        " && openssl x509 -req -in crl$name.csr -CA ca.pem -CAkey ca.key -set_serial ${n##*:} -days 200"
        " -extfile crl$name.ext -out crl$name.pem && openssl x509 -in crl$name.pem -outform der -out crl$name.der; done"));
    // In the loop above "good:33" splits into the name good and the serial 33, which gives
    // crlgood.der with the subject "CRL good". The leaf key is imported again, under ids 85 and
    // 86, to go with the two new certificates.
    ASSERT_TRUE(token.Tool("--write-object " + p + "/leaf.p8 --type privkey --id 85 --label crlgood"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/crlgood.der --type cert --id 85 --label crlgood"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/leaf.p8 --type privkey --id 86 --label crlrevoked"));
    ASSERT_TRUE(token.Tool("--write-object " + p + "/crlrevoked.der --type cert --id 86 --label crlrevoked"));
    // Signed with the CRL only: the list goes into the store, no OCSP response, and openssl
    // verifies the list under its issuer.
    const std::string crlGood = ids.Path("crl-good.pdf");
    out = Sh(tool + " " + tooltest::Quoted(kSample) + " " + tooltest::Quoted(crlGood) + " --revocation" +
             " --name 'CRL good'" + provider);
    EXPECT_NE(std::string::npos, out.find("result 1")) << out;
    const std::string crlItems = ExtractStoreItems(crlGood);
    // These certificates name no OCSP responder, so a response in the store would have come from
    // somewhere it should not.
    EXPECT_EQ(std::string::npos, crlItems.find(".ocsps")) << crlItems;
    ASSERT_NE(std::string::npos, crlItems.find(".crls0")) << crlItems;
    // chain.pem holds the issuing authority and the root. The list is signed by the issuing
    // authority, so the root on its own would not be enough for this check.
    out = Sh("openssl crl -inform DER -in " + tooltest::Quoted(crlGood + ".crls0") + " -noout -CAfile " +
             tooltest::Quoted(peer.Path("chain.pem")));
    EXPECT_NE(std::string::npos, out.find("verify OK")) << out;
    EXPECT_NE(std::string::npos, Pdfsig(crlGood).find("Signature is Valid"));
    out = Sh(tool + " " + tooltest::Quoted(crlGood) + validate);
    EXPECT_NE(std::string::npos, out.find("result 1")) << out;
    EXPECT_EQ(std::string::npos, out.find("message")) << out;
    // The same steps as for OCSP, now with the message ending in "CRL." and the list as the store
    // item.
    revokedSigner("CRL revoked", "CRL.", ".crls0");
}

// Drops every report. ProfileFindings reads the validator's own recorder and return values, so
// expected errors do not clutter the test output.
class CSilentHandler : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

// The file validated in this process with a custom-check profile that verifies the newest
// signature through the given provider; the texts of the signature findings. *pLoaded: whether
// the profile was taken.
std::vector<std::string> ProfileFindings(const std::string& file, const std::string& provider, bool* pLoaded) {
    // Builds a profile in memory, hands it to the validator, then opens and validates the file and
    // collects the messages with the signature code. *pLoaded is set before the file is opened, so
    // it is valid whatever happens afterwards.
    CSilentHandler handler;
    std::vector<std::string> texts;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(file.c_str(), BSE::CFileStream::eRead, &handler));
    // The document is declared before the inner block and closed after it, so the validator that
    // points to it is gone by then; the input stream outlives both.
    PDF::CDocument document(&handler);
    {
        PDF::CValidator v(&document);
        // The profile is plain text with one setting a line, so the provider must not contain a
        // line break.
        const std::string profile = "[Digital Signatures]\nValidateNewest=true\nProvider=" + provider +
                                    "\nCriteria=1\nCriterion1=Verification\n";
        BSE::CObjectPtr<BSE::CMemoryStream> pProfile(new BSE::CMemoryStream(profile.data(), profile.size()));
        *pLoaded = v.SetCustomChecks(pProfile.Get());
        // Switched on before Validate, as the findings are read from the recorder afterwards.
        v.SetRecordFindings(true);
        if (v.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA2b)) {
            v.Validate();
            const PDF::CErrorRecorder& records = v.GetRecorder();
            for (int i = 0; i < records.GetRecordCount(); ++i)
                if (records.GetRecord(i)->m_nCode == 0x83510700) {
                    // Messages are zero-terminated 16-bit text. Characters from 0x80 up become
                    // '?', which is enough for the English texts searched for here.
                    const unsigned short* sz = records.GetRecord(i)->m_szMessage;
                    // Added before the text is read, so a finding with a null message still counts
                    // as an empty entry.
                    texts.emplace_back();
                    for (; sz != nullptr && *sz != 0; ++sz)
                        texts.back() += static_cast<char>(*sz < 0x80 ? *sz : '?');
                }
        }
    }
    document.Close();
    return texts;
}

// The order matters: first the profile is tried while the modules are not loaded in this process,
// then a session loads the token's module and the same profile is expected to work.
TEST(TokenSigning, ProfileVerifiesTheNewestSignatureOnLoadedModulesOnly) {
    P11_REQUIRE_TOKEN();
    const SIdentities& ids = SIdentities::Get();
    ASSERT_TRUE(ids.m_bReady);
    // The handler's session services and profile sessions (its entry points stay the test
    // program's double), taken back at the end.
    static const SIG::TSessionOperations kOperations = {SIG::CreateSignatureFor, SIG::GetDigestAlgorithmFor,
                                                        SIG::VerifyCMSFor, SIG::IsSignedByFor, SIG::VerifyFor};
    SIG::SetSessionOperations(&kOperations);
    SIG::SetProfileSessionFactory(SIG::CreateProfileSessionFor);
    // A destructor does the resetting because a failed ASSERT returns from the middle of the test.
    // It is declared before the session below and therefore runs after the session has been
    // released.
    struct SRestore {
        ~SRestore() {
            SIG::SetSessionOperations(nullptr);
            SIG::SetProfileSessionFactory(nullptr);
        }
    } restore;
    const std::string signedFile = ids.Path("profile.pdf");
    const std::string changed = ids.Path("profile-changed.pdf");
    // Signing is done by the separate pdfsign program, so it loads no PKCS #11 module into this
    // process.
    const std::string out = Sh(tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(kSample) + " " +
                               tooltest::Quoted(signedFile) + " --no-dss --name 'Token RSA' --provider-file " +
                               tooltest::Quoted(ids.Path("provider.txt")));
    ASSERT_NE(std::string::npos, out.find("result 1")) << out;
    // Flips the lowest bit of the header's last version digit, which leaves the file's length and
    // offsets as they were.
    ASSERT_TRUE(p11test::RunQuiet("/usr/bin/python3 -c \"import sys; d=bytearray(open(sys.argv[1],'rb').read());"
                                  " d[7]^=1; open(sys.argv[2],'wb').write(d)\" " +
                                  tooltest::Quoted(signedFile) + " " + tooltest::Quoted(changed)));
    const std::string pin = std::string(";;") + p11test::kUserPin;
    // Modules this run did not load: no session, the profile not taken, nothing loaded.
    for (const std::string module : {std::string(P11FWD_PATH), std::string(p11test::kSoftHsm)}) {
        SCOPED_TRACE(module);
        // RTLD_NOLOAD loads nothing and returns null unless the library is already in the process.
        // If it were, the checks after the profile run would prove nothing, hence the ASSERT.
        ASSERT_EQ(nullptr, ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD)) << "loaded before the test";
        // Starts as true, so the false expected below has to be written by ProfileFindings.
        bool bLoaded = true;
        ProfileFindings(signedFile, module + pin, &bLoaded);
        EXPECT_FALSE(bLoaded);
        // Asks the system's loader, while the next line asks the program's own list of modules;
        // both must agree that the attempt left nothing behind.
        EXPECT_EQ(nullptr, ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD));
        EXPECT_FALSE(CrypTokI::CModule::IsLoaded(module.c_str()));
    }
    // Once the run opened a session on the token's module, the profile verifies through it (the
    // root trusted on the token; the chain in the CMS, as the validator passes no security
    // store): the signed file passes, the changed one is a digest mismatch.
    BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
    // The session is held until the end of the test, so the module stays loaded during both
    // profile runs below.
    SIG::CSessionPtr pRun(CrypTokI::CreateSession(CToken::Get().Provider("", p11test::kUserPin).c_str(),
                                                  pProperties.Get(), true, false));
    ASSERT_TRUE(pRun && pRun->IsValid());
    bool bLoaded = false;
    // Same module path and PIN as in the refused attempt above; the open session is what has
    // changed.
    std::vector<std::string> texts = ProfileFindings(signedFile, p11test::kSoftHsm + pin, &bLoaded);
    EXPECT_TRUE(bLoaded);
    // The streamed texts[0] is evaluated only when the check fails, that is, when there is an
    // element.
    EXPECT_TRUE(texts.empty()) << texts[0];
    texts = ProfileFindings(changed, p11test::kSoftHsm + pin, &bLoaded);
    EXPECT_TRUE(bLoaded);
    // An ASSERT because the next line reads texts[0]; exactly one finding is expected for the one
    // changed byte.
    ASSERT_EQ(1u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("Digest mismatch (document has been modified).")) << texts[0];
    // The other module was not opened by a session, so it must still be absent at the end.
    EXPECT_EQ(nullptr, ::dlopen(P11FWD_PATH, RTLD_NOW | RTLD_NOLOAD));
}

} // namespace
