// Agreement with OpenSSL: certificates and CMS messages made by openssl re-encode byte for byte,
// values we build equal what "openssl asn1parse -genconf" makes, and a certificate with
// non-minimal or BER contents gives back the exact bytes its signature covers.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <string>

#include "asn1_test_util.h"
#include "base/date.h"

using namespace asn1test;
using SIG::CDataValuePtr;

namespace {

// Returns full paths in sorted order, since readdir promises none. A directory that can't be
// opened gives an empty list, which the tests on system certificates take as a reason to skip. The
// name must be longer than the suffix, so a file called just ".pem" is left out.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The decoder must use up the whole input and agree on whether it is DER. Bytes are compared only
// for DER, because an indefinite length is written back as a definite one and the result then
// differs from the input. A failed ASSERT here leaves this helper alone; the calling test goes on
// with its next item.
void ExpectExactReencoding(const Bytes& der, const std::string& what, bool expectDER = true) {
    Decoded d = Decode(der);
    ASSERT_TRUE(d.value) << what;
    EXPECT_EQ(d.der, expectDER) << what;
    EXPECT_EQ(static_cast<std::size_t>(d.position), der.size()) << what;
    if (expectDER) {
        EXPECT_TRUE(Encode(d.value) == der) << what;
    }
}

TEST(Asn1OpenSSL, SystemCertificatesReencodeExactly) {
    CTempDir tmp;
    std::vector<std::string> pems = ListFiles("/etc/ssl/certs", ".pem");
    if (pems.empty())
        GTEST_SKIP() << "no certificates in /etc/ssl/certs";
    // One openssl process per certificate, four at a time.
    std::string script = "cd '" + tmp.Path() + "' && ls /etc/ssl/certs/*.pem | xargs -P 4 -I{} "
                         "sh -c 'openssl x509 -in \"{}\" -outform DER -out \"$(basename \"{}\" .pem).der\"'";
    ASSERT_TRUE(Shell(script));
    std::vector<std::string> ders = ListFiles(tmp.Path(), ".der");
    // A certificate that yielded no output file fails the test here instead of silently dropping
    // out of the loop below.
    ASSERT_EQ(ders.size(), pems.size());
    for (const auto& f : ders)
        ExpectExactReencoding(ReadFile(f), f);
}

// The key, the self-signed certificate and the data are made once for the suite and shared through
// s_pDir. Setup only records in s_bReady whether openssl succeeded, so each test has to check that
// flag before it signs. Sign writes to the same sig.der on every call and returns the contents, so
// a caller keeps its own copy of the bytes.
class Asn1OpenSSLCms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDir = new CTempDir();
        const CTempDir& t = *s_pDir;
        s_bReady = Shell("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + t / "key.pem" + "' -out '" +
                       t / "cert.pem" + "' -subj /CN=Signer/O=Test -days 30") &&
                   true;
        // A computed pattern rather than random data, so that the signed content is the same on
        // each run.
        Bytes data(5000);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
        WriteFile(t / "data.bin", data);
    }
    static void TearDownTestSuite() {
        delete s_pDir;
        s_pDir = nullptr;
    }
    // The old sig.der is removed first, so that a failed openssl run can't hand back the signature
    // of an earlier call. The data is arbitrary bytes, and -binary keeps openssl from translating
    // line endings in it. The options go at the end of the command unchanged. The check is an
    // EXPECT because a fatal ASSERT can't be used in a function that returns a value.
    static Bytes Sign(const std::string& options) {
        const CTempDir& t = *s_pDir;
        std::string out = t / "sig.der";
        std::remove(out.c_str());
        EXPECT_TRUE(Shell("openssl cms -sign -binary -outform DER -in '" + t / "data.bin" + "' -signer '" +
                        t / "cert.pem" + "' -inkey '" + t / "key.pem" + "' -out '" + out + "' " + options))
            << options;
        return ReadFile(out);
    }
    // Static because gtest creates a new fixture object for each test, while the key and
    // certificate must outlast them all.
    static CTempDir* s_pDir;
    static bool s_bReady;
};
CTempDir* Asn1OpenSSLCms::s_pDir = nullptr;
bool Asn1OpenSSLCms::s_bReady = false;

TEST_F(Asn1OpenSSLCms, SignaturesReencodeExactly) {
    ASSERT_TRUE(s_bReady);
    // The variants change the shape of the message: -keyid names the signer by key identifier
    // instead of issuer and serial number, -cades adds a signed attribute for the signing
    // certificate, and -nodetach embeds the data, which is otherwise left out.
    for (const char* options : {"", "-cades", "-keyid", "-cades -keyid", "-nodetach", "-md sha512 -cades"}) {
        Bytes der = Sign(options);
        ASSERT_FALSE(der.empty()) << options;
        ExpectExactReencoding(der, options);
    }
}

TEST_F(Asn1OpenSSLCms, StreamedSignatureIsNotDER) {
    ASSERT_TRUE(s_bReady);
    Bytes ber = Sign("-stream");
    ASSERT_FALSE(ber.empty());
    // The outer tag takes one byte, so index 1 is the length byte.
    ASSERT_EQ(ber[1], 0x80); // indefinite length
    ExpectExactReencoding(ber, "-stream", false);
    // The definite re-encoding carries the same tree and openssl reads it.
    Decoded d = Decode(ber);
    Bytes der = Encode(d.value);
    ASSERT_FALSE(der.empty());
    Decoded again = Decode(der);
    EXPECT_TRUE(again.der);
    // Once the lengths are definite, another round of decoding and encoding must change nothing.
    EXPECT_EQ(Encode(again.value), der);
    WriteFile(*s_pDir / "reencoded.der", der);
    // With -cmsout and -noout openssl only parses the message; the signature itself is not
    // verified here.
    EXPECT_TRUE(Shell("openssl cms -cmsout -inform DER -in '" + *s_pDir / "reencoded.der" + "' -noout"));
}

CDataValuePtr V(SIG::CDataValue* p) { return CDataValuePtr(p); }

// Wraps one element in a context-specific tag. The flags hold only the class 0x80; encoding adds
// the constructed bit, so tag 0 starts with A0.
CDataValuePtr Explicit(int tag, CDataValuePtr inner) {
    CDataValuePtr s = new SIG::CStructValue(0x80, tag);
    s->Add(inner);
    return s;
}

std::string HexText(std::size_t n) { return std::string(2 * n, '4'); } // n bytes 0x44

TEST(Asn1OpenSSL, GenconfTable) {
    // The dates differ only in their offset from UTC, given in minutes. That alone decides the
    // type: offset 0 becomes a UTCTime ending in Z, 90 becomes a GeneralizedTime ending in +0130.
    BSE::CDate utc, zoned;
    utc.Set(2024, 3, 5, 7, 8, 9, -1, 0);
    zoned.Set(2024, 3, 5, 7, 8, 9, -1, 90);
    // Captured by reference in its row, so it must stay in scope until the loop below has run the
    // builders.
    Bytes content65536(65536, 0x44);
    // Each row pairs a genconf expression with a builder for the same value. In tag modifiers the
    // number is followed by the class, C for context-specific, A for application and U for
    // universal. The tags straddle the encoding limits: 31 is the first that needs extra tag
    // bytes, and 16383 = 127 * 128 + 127 is the last that fits in two of them, FF 7F. The octet
    // string sizes do the same for the length bytes.
    const struct {
        std::string genconf;
        std::function<CDataValuePtr()> build;
    } rows[] = {
        {"INTEGER:0", [] { return V(new SIG::CIntegerValue(0)); }},
        {"INTEGER:127", [] { return V(new SIG::CIntegerValue(127)); }},
        {"INTEGER:128", [] { return V(new SIG::CIntegerValue(128)); }},
        {"INTEGER:255", [] { return V(new SIG::CIntegerValue(255)); }},
        {"INTEGER:-1", [] { return V(new SIG::CIntegerValue(-1)); }},
        {"INTEGER:-128", [] { return V(new SIG::CIntegerValue(-128)); }},
        {"INTEGER:-129", [] { return V(new SIG::CIntegerValue(-129)); }},
        {"INTEGER:2147483647", [] { return V(new SIG::CIntegerValue(2147483647)); }},
        {"INTEGER:-2147483648", [] { return V(new SIG::CIntegerValue(-2147483647 - 1)); }},
        {"ENUMERATED:3", [] { return V(new SIG::CIntegerValue(10, 3)); }},
        {"BOOLEAN:TRUE", [] { return V(new SIG::CBooleanValue(1)); }},
        {"BOOLEAN:FALSE", [] { return V(new SIG::CBooleanValue(0)); }},
        {"NULL", [] { return V(new SIG::CNullValue()); }},
        {"OID:1.2.840.113549", [] { return V(new SIG::CObjectIdentifier("1.2.840.113549")); }},
        {"OID:2.5.4.3", [] { return V(new SIG::CObjectIdentifier("2.5.4.3")); }},
        {"OID:1.2.840.113549.1.9.16.2.47", [] { return V(new SIG::CObjectIdentifier("1.2.840.113549.1.9.16.2.47")); }},
        {"OID:2.999.4294967295", [] { return V(new SIG::CObjectIdentifier("2.999.4294967295")); }},
        {"FORMAT:HEX,OCTETSTRING:" + HexText(127),
         [] { return V(new SIG::COctetStringValue(Bytes(127, 0x44).data(), 127)); }},
        {"FORMAT:HEX,OCTETSTRING:" + HexText(128),
         [] { return V(new SIG::COctetStringValue(Bytes(128, 0x44).data(), 128)); }},
        {"FORMAT:HEX,OCTETSTRING:" + HexText(256),
         [] { return V(new SIG::COctetStringValue(Bytes(256, 0x44).data(), 256)); }},
        {"FORMAT:HEX,OCTETSTRING:" + HexText(65536),
         [&] { return V(new SIG::COctetStringValue(content65536.data(), content65536.size())); }},
        {"FORMAT:HEX,BITSTRING:A0B0", [] { return V(new SIG::CBitStringValue("\xA0\xB0", 2, 0)); }},
        {"UTF8String:abc", [] { return V(new SIG::CStringValue(12, "abc", 3)); }},
        {"UTCTIME:240305070809Z", [&] { return V(new SIG::CStringValue(utc)); }},
        {"GENTIME:20240305070809+0130", [&] { return V(new SIG::CStringValue(zoned)); }},
        {"EXPLICIT:0C,NULL", [] { return Explicit(0, V(new SIG::CNullValue())); }},
        {"EXPLICIT:31C,NULL", [] { return Explicit(31, V(new SIG::CNullValue())); }},
        {"EXPLICIT:200C,NULL", [] { return Explicit(200, V(new SIG::CNullValue())); }},
        {"EXPLICIT:16383C,INTEGER:5", [] { return Explicit(16383, V(new SIG::CIntegerValue(5))); }},
        {"IMPLICIT:31C,OCTETSTRING:ab",
         [] { return V(new SIG::CStringValue(0x80, 31, "ab", 2)); }},
        {"IMPLICIT:200A,OCTETSTRING:ab",
         [] { return V(new SIG::CStringValue(0x40, 200, "ab", 2)); }},
        {"SET:set",
         [] {
             CDataValuePtr s = new SIG::CSet();
             // Sorting goes by encoded bytes, not by value. The result is 0, 1, 2, -1, 300: -1 is
             // 02 01 FF, and 300 is 02 02 01 2C, whose larger length byte puts it last.
             for (int v : {2, 1, 300, 0, -1})
                 s->Add(V(new SIG::CIntegerValue(v)));
             return s;
         }},
        {"IMPLICIT:0C,SET:attrs",
         [] {
             // The [0] tag replaces the SET tag, but the elements are sorted all the same. The
             // OCTET STRING (04) moves to the front, then "b" (0C 01 62) comes before "ab" (0C 02
             // 61 62) because its length byte is smaller.
             CDataValuePtr s = new SIG::CSet(0x80, 0);
             s->Add(V(new SIG::CStringValue(12, "b", 1)));
             s->Add(V(new SIG::CStringValue(12, "ab", 2)));
             s->Add(V(new SIG::COctetStringValue("a", 1)));
             return s;
         }},
        {"SEQUENCE:seq",
         [] {
             CDataValuePtr s = new SIG::CSequence();
             s->Add(V(new SIG::CIntegerValue(1)));
             s->Add(V(new SIG::CNullValue()));
             return s;
         }},
    };
    CTempDir tmp;
    for (const auto& row : rows) {
        // One text serves all rows: the first line selects the value, and the sections matter only
        // to the rows that name them. Their entries must match what the builders above add, in
        // content though not in order for the sets.
        std::string conf = "asn1=" + row.genconf +
                           "\n[set]\na=INTEGER:2\nb=INTEGER:1\nc=INTEGER:300\nd=INTEGER:0\ne=INTEGER:-1\n"
                           "[attrs]\na=UTF8String:b\nb=UTF8String:ab\nc=OCTETSTRING:a\n"
                           "[seq]\na=INTEGER:1\nb=NULL\n";
        WriteText(tmp / "g.cnf", conf);
        // The longest row holds 131072 hex digits, so failure messages show only its start.
        std::string label = row.genconf.substr(0, 40);
        ASSERT_TRUE(Shell("openssl asn1parse -genconf '" + tmp / "g.cnf" + "' -noout -out '" + tmp / "g.der" + "'"))
            << label;
        Bytes expected = ReadFile(tmp / "g.der");
        CDataValuePtr value = row.build();
        EXPECT_EQ(ToHex(Encode(value)), ToHex(expected)) << label;
        SIG::CDERSizeComputer computer;
        // The size visitor is held against openssl's output, not against our own encoder.
        ASSERT_TRUE(value->Accept(computer));
        EXPECT_EQ(computer.GetSize(), expected.size()) << label;
    }
}

// A certificate whose tbsCertificate holds a non-minimal serial and a BER boolean (01 for TRUE),
// signed over those bytes: the decoded tbsCertificate gives them back exactly.
TEST(Asn1OpenSSL, ReceivedBytesOfASignedCertificate) {
    CTempDir tmp;
    ASSERT_TRUE(Shell("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" + tmp / "key.pem" + "'"));
    ASSERT_TRUE(Shell("openssl pkey -in '" + tmp / "key.pem" + "' -pubout -outform DER -out '" + tmp / "spki.der" + "'"));
    Bytes spki = ReadFile(tmp / "spki.der");
    ASSERT_FALSE(spki.empty());
    // The public key BIT STRING is the last element of the SubjectPublicKeyInfo.
    Decoded key = Decode(spki);
    ASSERT_TRUE(key.value && key.value->GetAt(1));
    SIG::CDataValue* bits = key.value->GetAt(1);
    // Only the key bytes are collected, since genconf writes the unused-bits byte of a BIT STRING
    // itself.
    std::string keyHex;
    for (std::uint64_t i = 0; i < bits->GetSize(); ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", bits->GetData()[i]);
        keyHex += b;
    }
    // The serial is generated as an OCTET STRING 00 00 2A and turned into an INTEGER below
    // (openssl refuses to generate a padded INTEGER); the BER boolean comes straight from
    // genconf.
    std::string conf = "asn1=SEQUENCE:tbs\n"
                       "[tbs]\nversion=EXPLICIT:0C,INTEGER:2\nserial=FORMAT:HEX,OCTETSTRING:00002A\n"
                       "sig=SEQUENCE:alg\nissuer=SEQUENCE:name\nvalidity=SEQUENCE:validity\n"
                       "subject=SEQUENCE:name\nspki=SEQUENCE:spki\next=EXPLICIT:3C,SEQUENCE:exts\n"
                       "[alg]\noid=OID:ecdsa-with-SHA256\n"
                       "[name]\nrdn=SET:rdn\n[rdn]\natv=SEQUENCE:cn\n[cn]\noid=OID:commonName\nv=UTF8String:BER test\n"
                       "[validity]\nfrom=UTCTIME:240101000000Z\nto=UTCTIME:340101000000Z\n"
                       "[spki]\nalg=SEQUENCE:keyalg\nkey=FORMAT:HEX,BITSTRING:" +
                       keyHex +
                       "\n[keyalg]\noid=OID:id-ecPublicKey\ncurve=OID:prime256v1\n"
                       "[exts]\nbc=SEQUENCE:bc\n[bc]\noid=OID:basicConstraints\n"
                       "critical=IMPLICIT:1U,FORMAT:HEX,OCTETSTRING:01\nvalue=FORMAT:HEX,OCTETSTRING:3003010101\n";
    // The critical flag is an OCTET STRING with content 01, retagged as universal 1. It comes out
    // as 01 01 01, where a CBooleanValue built in memory would give 01 01 FF.
    WriteText(tmp / "tbs.cnf", conf);
    ASSERT_TRUE(Shell("openssl asn1parse -genconf '" + tmp / "tbs.cnf" + "' -noout -out '" + tmp / "tbs.der" + "'"));
    Bytes tbs = ReadFile(tmp / "tbs.der");
    // Turn the serial's OCTET STRING 04 03 00 00 2A into the INTEGER 02 03 00 00 2A.
    Bytes serial = Hex("04 03 00 00 2A");
    // The serial directly follows the version, so the first match is the right one. Changing only
    // the tag keeps the size, and with it the lengths of the enclosing structures.
    auto at = std::search(tbs.begin(), tbs.end(), serial.begin(), serial.end());
    ASSERT_NE(at, tbs.end());
    *at = 0x02;
    WriteFile(tmp / "tbs.der", tbs);
    // The signature covers the patched bytes, padding and 01 included. A re-encoding that
    // normalised either of them would fail the verification at the end.
    ASSERT_TRUE(Shell("openssl dgst -sha256 -sign '" + tmp / "key.pem" + "' -out '" + tmp / "sig.der" + "' '" +
                    tmp / "tbs.der" + "'"));
    Bytes signature = ReadFile(tmp / "sig.der");

    // Certificate = SEQUENCE { tbs, algorithm, BIT STRING signature }.
    Bytes alg = Hex("30 0A 06 08 2A 86 48 CE 3D 04 03 02");
    // The content of a BIT STRING starts with its number of unused bits, which is zero for a
    // signature of whole bytes.
    Bytes sigBits = {0x00};
    sigBits.insert(sigBits.end(), signature.begin(), signature.end());
    Bytes body = tbs;
    body.insert(body.end(), alg.begin(), alg.end());
    // Eight spare bytes leave room for the tag and length. The outer layers are put together with
    // AddEncoding directly, so that tbs goes into the certificate byte for byte without passing
    // through a value tree.
    SIG::CMessage bitString(sigBits.size() + 8);
    SIG::AddEncoding(bitString, 0, 3, sigBits.data(), sigBits.size());
    body.insert(body.end(), bitString.GetData(), bitString.GetData() + bitString.GetLength());
    SIG::CMessage certificate(body.size() + 8);
    SIG::AddEncoding(certificate, 0x20, 16, body.data(), body.size());
    Bytes cert(certificate.GetData(), certificate.GetData() + certificate.GetLength());

    Decoded d = Decode(cert);
    ASSERT_TRUE(d.value);
    SIG::CDataValue* tbsValue = d.value->GetAt(0);
    ASSERT_TRUE(tbsValue);
    // The two padding bytes don't change the number: 00 00 2A still reads as 42.
    EXPECT_EQ(tbsValue->GetAt(1)->GetIntValue(), 42);
    // Encodes the subtree on its own, as is needed to check a signature: the result has to be the
    // received bytes, not a tidied form of them.
    Bytes reencoded = Encode(tbsValue);
    EXPECT_EQ(ToHex(reencoded), ToHex(tbs));
    EXPECT_EQ(Encode(d.value), cert);
    WriteFile(tmp / "tbs2.der", reencoded);
    ASSERT_TRUE(Shell("openssl pkey -in '" + tmp / "key.pem" + "' -pubout -out '" + tmp / "pub.pem" + "'"));
    // Openssl confirms the result independently by checking the original signature against the
    // re-encoded bytes.
    EXPECT_TRUE(Shell("openssl dgst -sha256 -verify '" + tmp / "pub.pem" + "' -signature '" + tmp / "sig.der" + "' '" +
                    tmp / "tbs2.der" + "'"));
}

} // namespace

namespace {

// The sigtool beside this test program.
std::string SigTool() {
    char path[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // With no path to go by, the bare name is returned. The access check in the test then looks in
    // the current directory, and the test is skipped if nothing executable is there.
    if (n <= 0)
        return "sigtool";
    path[n] = 0;
    std::string dir(path);
    return dir.substr(0, dir.rfind('/')) + "/sigtool";
}

TEST(Asn1SigTool, DerAndDumpCommands) {
    std::vector<std::string> pems = ListFiles("/etc/ssl/certs", ".pem");
    if (pems.empty() || ::access(SigTool().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no certificates or no sigtool";
    CTempDir tmp;
    const std::string& pem = pems.front();
    ASSERT_TRUE(Shell("openssl x509 -in '" + pem + "' -outform DER -out '" + tmp / "c.der" + "'"));
    // PEM and DER input of the same certificate must both give the bytes openssl writes.
    ASSERT_TRUE(ShellTo("'" + SigTool() + "' der --pem '" + pem + "'", tmp / "pem.der"));
    ASSERT_TRUE(ShellTo("'" + SigTool() + "' der '" + tmp / "c.der" + "'", tmp / "der.der"));
    EXPECT_EQ(ReadFile(tmp / "pem.der"), ReadFile(tmp / "c.der"));
    EXPECT_EQ(ReadFile(tmp / "der.der"), ReadFile(tmp / "c.der"));

    ASSERT_TRUE(ShellTo("'" + SigTool() + "' asn1 '" + tmp / "c.der" + "'", tmp / "dump.txt"));
    Bytes dump = ReadFile(tmp / "dump.txt");
    std::string text(dump.begin(), dump.end());
    // Searching backwards from position 0 can only match at the start, so this tests how the dump
    // begins.
    EXPECT_EQ(text.rfind("\n<SEQUENCE>\n  <SEQUENCE>", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\nDER: yes\n"), std::string::npos);

    // A SEQUENCE of indefinite length, closed by 00 00. The dump shows the same tree as for a
    // definite length, and only the last line tells that the input was not DER.
    WriteFile(tmp / "ber.der", Hex("30 80 02 01 05 00 00"));
    ASSERT_TRUE(ShellTo("'" + SigTool() + "' asn1 '" + tmp / "ber.der" + "'", tmp / "ber.txt"));
    Bytes ber = ReadFile(tmp / "ber.txt");
    EXPECT_EQ(std::string(ber.begin(), ber.end()), "\n<SEQUENCE>\n  <INTEGER>5</INTEGER>\n</SEQUENCE>\nDER: no\n");

    EXPECT_FALSE(Shell("'" + SigTool() + "' der '" + tmp / "missing.der" + "'"));
    // This file exists but holds no PEM text, so the command has to fail on the content, not on
    // the path.
    EXPECT_FALSE(Shell("'" + SigTool() + "' der --pem '" + tmp / "ber.der" + "'"));
    EXPECT_FALSE(Shell("'" + SigTool() + "' nosuchcommand"));
}

} // namespace
