// A small PKI made once per test program with the openssl command: a root, an intermediate
// and a leaf with the usual extensions, and certificates for the odd cases (no common name,
// e-mail only, version 1, LDAP distribution points, two CAs of one common name, two
// certificates that issue each other, a CRL of the intermediate).
#pragma once

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "../asn1/asn1_test_util.h"
#include "signature/certificates/certificate.h"

namespace pkitest {

using asn1test::Bytes;

// Gives tests the shared PKI files by name. The private constructor leaves Get as the way in, and
// the work of making the files happens on its first call. Der and Cert need ok to be true; Scratch
// does not depend on the shared folder and works either way.
class CPki {
public:
    static const CPki& Get() {
        static CPki pki;
        return pki;
    }
    // Stays false on each early return of the constructor, so a test asserts it before it reads a
    // certificate.
    bool ok = false;
    // A file of the PKI (shared, never written by tests).
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // A scratch file of this process.
    std::string Scratch(const std::string& name) const { return m_scratch / name; }
    Bytes Der(const std::string& name) const { return asn1test::ReadFile(Path(name + ".der")); }
    SIG::CCertificatePtr Cert(const std::string& name) const {
        const Bytes b = Der(name);
        return new SIG::CEmbeddedCertificate(b.data(), b.size());
    }

private:
    // The PKI is made once into a folder beside the test programs, named by the script's
    // hash and made again after a week; test processes running at once share it (the first
    // one to finish renames its folder into place).
    CPki() {
        char exe[4096] = {};
        // readlink writes no terminating zero, so its return value serves as the length. If it
        // fails, "/tmp/x" stands in, and cutting the last path component below leaves "/tmp".
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string parent = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("/tmp/x");
        parent = parent.substr(0, parent.rfind('/'));
        // The hash of the script is part of the folder name, so an edited script gets a new folder
        // and never picks up certificates made by the old text.
        m_dir = parent + "/pki-" + std::to_string(std::hash<std::string>()(kScript) & 0xFFFFFFFF);
        struct stat st {};
        // The file "done" exists only after the whole script succeeded, so a half-made folder is
        // never taken. The limit of 7 * 86400 = 604800 seconds stays well inside the 30 days of
        // the CRL and the 400 days of the shortest certificates.
        if (::stat((m_dir + "/done").c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < 7 * 86400) {
            ok = true;
            return;
        }
        char tmpl[4096];
        // The new folder sits beside the final one so that the rename below stays within one file
        // system and shows other processes either nothing or a finished folder.
        std::snprintf(tmpl, sizeof tmpl, "%s/pki-new-XXXXXX", parent.c_str());
        if (::mkdtemp(tmpl) == nullptr)
            return;
        const std::string d = tmpl;
        std::FILE* f = std::fopen((d + "/make.sh").c_str(), "w");
        if (f == nullptr)
            return;
        std::fputs(kScript, f);
        std::fclose(f);
        // "touch done" runs only if the script returned zero. On failure the new folder is left
        // behind with make.log in it, and ok stays false.
        if (std::system(("cd '" + d + "' && sh ./make.sh >make.log 2>&1 && touch done").c_str()) != 0)
            return;
        // A second look, because making the keys takes time: if another process has put a fresh
        // folder in place meanwhile, that one is kept, as its tests may already be reading from
        // it.
        if (::stat((m_dir + "/done").c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < 7 * 86400) {
            std::system(("rm -rf '" + d + "'").c_str()); // another process was first
        } else {
            // rename cannot replace a folder that has files in it, so an outdated one is moved
            // aside first. The process id keeps two processes from choosing the same name; if
            // there is no old folder, the rename just fails and nothing is removed.
            const std::string old = m_dir + ".old-" + std::to_string(::getpid());
            if (::rename(m_dir.c_str(), old.c_str()) == 0)
                std::system(("rm -rf '" + old + "'").c_str());
            // This fails if another process put its folder here after the check above. The copy
            // made here is then dropped, and the last stat accepts the other one.
            if (::rename(d.c_str(), m_dir.c_str()) != 0)
                std::system(("rm -rf '" + d + "'").c_str());
        }
        ok = ::stat((m_dir + "/done").c_str(), &st) == 0;
    }

    // "set -e" ends the script at the first failing command. The leaf request is signed twice: by
    // the root without an extension file, kept as v1, then by the intermediate with leaf.ext. The
    // loop pair is made through two throwaway self-signed certificates, so that each final one is
    // signed with the other's key. Serial numbers and names here are repeated as expected values
    // in the tests and must change together with them.
    static constexpr const char* kScript = R"SH(set -e
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key"; }
csr() { openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"; }
# sign NAME ISSUER SERIAL [EXTFILE]
sign() { if [ -n "$4" ]; then openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "$3" -days 400 -extfile "$4" -out "$1.pem";
         else openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "$3" -days 400 -out "$1.pem"; fi; }
printf '%s\n' "basicConstraints=critical,CA:TRUE" "keyUsage=critical,keyCertSign,cRLSign" \
  "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid" > ca.ext
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,nonRepudiation" \
  "extendedKeyUsage=emailProtection" "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid" \
  "authorityInfoAccess=caIssuers;URI:http://ca.example.com/ca.crt,OCSP;URI:http://ocsp.example.com/" \
  "crlDistributionPoints=URI:ldap://ldap.example.com/cn=CA,URI:http://crl.example.com/ca.crl" > leaf.ext
printf '%s\n' "crlDistributionPoints=URI:ldap://ldap.example.com/cn=Only" > ldap.ext
printf '%s\n' "crlDistributionPoints=URI:ldap://ldap.example.com/cn=Upper,URI:HTTP://CRL.EXAMPLE.COM/UPPER.CRL" > upper.ext
printf '%s\n' "basicConstraints=critical,CA:TRUE" > plainca.ext
printf '%s\n' "basicConstraints=CA:FALSE" > plain.ext
key root; openssl req -x509 -key root.key -subj "/CN=Test Root/O=Alpha" -days 800 -set_serial 1 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out root.pem
key ca; csr ca "/CN=Test CA/O=Beta"; sign ca root 2 ca.ext
key leaf; csr leaf "/C=CH/O=Org/OU=Unit/CN=Leaf Signer/emailAddress=leaf@example.com"
sign leaf root 7; mv leaf.pem v1.pem; sign leaf ca 0x0A1B leaf.ext
key other; csr other "/CN=Other Signer"; sign other ca 0x0A1C plain.ext
key nocn; csr nocn "/O=Only Org/OU=Only Unit"; sign nocn root 3 plain.ext
key mail; csr mail "/emailAddress=only@example.com"; sign mail root 4 plain.ext
key oonly; csr oonly "/O=Org Only/emailAddress=org@example.com"; sign oonly root 5 plain.ext
key ldap; csr ldap "/CN=Ldap Only"; sign ldap root 8 ldap.ext
key upper; csr upper "/CN=Upper Case"; sign upper root 9 upper.ext
key xroot; openssl req -x509 -key xroot.key -subj "/CN=X CA/O=A" -days 800 -set_serial 10 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "subjectKeyIdentifier=none" -out xroot.pem
key xint; csr xint "/CN=X CA/O=B"; sign xint xroot 11 plainca.ext
key xleaf; csr xleaf "/CN=X Leaf"; sign xleaf xint 12 plain.ext
key la; key lb
openssl req -x509 -key la.key -subj "/CN=Loop A" -days 800 -set_serial 20 -out tmpa.pem
openssl req -x509 -key lb.key -subj "/CN=Loop B" -days 800 -set_serial 21 -out tmpb.pem
csr la "/CN=Loop A"; openssl x509 -req -in la.csr -CA tmpb.pem -CAkey lb.key -set_serial 22 -days 400 -extfile plain.ext -out loopa.pem
csr lb "/CN=Loop B"; openssl x509 -req -in lb.csr -CA tmpa.pem -CAkey la.key -set_serial 23 -days 400 -extfile plain.ext -out loopb.pem
mkdir -p db; : > db/index.txt; echo 01 > db/crlnumber
printf '%s\n' "[ca]" "default_ca=CA_default" "[CA_default]" "database=db/index.txt" "crlnumber=db/crlnumber" \
  "certificate=ca.pem" "private_key=ca.key" "default_md=sha256" "default_crl_days=30" > ca.cnf
openssl ca -config ca.cnf -gencrl -out ca.crl.pem
openssl crl -in ca.crl.pem -outform DER -out ca.crl.der
for c in root ca leaf other nocn mail oonly v1 ldap upper xroot xint xleaf loopa loopb; do openssl x509 -in $c.pem -outform DER -out $c.der; done
)SH";

    std::string m_dir;
    asn1test::CTempDir m_scratch;
};

// The DER certificates of a PEM file (OpenSSL's reader).
inline std::vector<Bytes> ReadPemCertificates(const std::string& path) {
    std::vector<Bytes> out;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return out;
    // The reader returns null at the end of the file and also at a block it cannot read, so the
    // result holds the certificates up to that point.
    while (X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        // With a null pointer passed in, i2d_X509 allocates the buffer itself; it must be released
        // with OPENSSL_free once the bytes are copied.
        unsigned char* p = nullptr;
        const int n = i2d_X509(x, &p);
        if (n > 0)
            out.emplace_back(p, p + n);
        OPENSSL_free(p);
        X509_free(x);
    }
    std::fclose(f);
    return out;
}

// Only ASCII comes through unchanged; a unit from 0x80 up becomes '?'. Null gives an empty string,
// so a test that must tell null from empty text has to check the pointer itself.
inline std::string Utf8(const unsigned short* text) {
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
}

} // namespace pkitest
