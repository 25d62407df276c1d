// Certificates made at test time with the openssl tool (EC keys, quick to make): two CAs, a
// server certificate for localhost and 127.0.0.1, one for another name and address, a
// self-signed one, a client certificate and its PKCS#12 files, and the server's PKCS#12 file.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "net_test_util.h"

namespace pdfa_test {

class CTestCertificates {
public:
    // Made once per test program.
    static const CTestCertificates& Get() {
        static const CTestCertificates certificates;
        return certificates;
    }

    std::string Path(const std::string& name) const { return m_folder.File(name); }
    std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
    bool Ok() const { return m_ok; }

private:
    CTestCertificates() {
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        m_ok = Run("openssl req -x509 " + key + " -keyout ca.key -out ca.pem -subj '/CN=Test CA' -days 2"
                   " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") &&
               Run("openssl req -x509 " + key + " -keyout ca2.key -out ca2.pem -subj '/CN=Other CA' -days 2"
                   " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") &&
               Issue("server", "localhost", "subjectAltName=DNS:localhost,IP:127.0.0.1", key) &&
               Issue("other", "other.example", "subjectAltName=DNS:other.example,IP:127.0.0.2", key) &&
               Issue("client", "Test Client", "extendedKeyUsage=clientAuth", key) &&
               Run("openssl req -x509 " + key + " -keyout self.key -out self.pem -subj /CN=localhost -days 2"
                   " -addext subjectAltName=DNS:localhost,IP:127.0.0.1") &&
               Run("openssl x509 -in ca.pem -outform DER -out ca.der") &&
               Run("openssl pkcs12 -export -in client.pem -inkey client.key -certfile ca.pem"
                   " -passout pass:secret -out client.p12") &&
               Run("openssl pkcs12 -export -legacy -in client.pem -inkey client.key -certfile ca.pem"
                   " -passout pass:secret -out client-legacy.p12") &&
               Run("openssl pkcs12 -export -in server.pem -inkey server.key -passout pass:secret -out server.p12");
        WriteFile(m_folder.File("bundle.pem"), Read("ca2.pem") + Read("ca.pem"));
    }

    bool Issue(const std::string& name, const std::string& cn, const std::string& extension, const std::string& key) {
        WriteFile(m_folder.File(name + ".ext"), "basicConstraints=CA:FALSE\n" + extension + "\n");
        return Run("openssl req " + key + " -keyout " + name + ".key -out " + name + ".csr -subj '/CN=" + cn + "'") &&
               Run("openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out " +
                   name + ".pem -extfile " + name + ".ext");
    }

    bool Run(const std::string& command) const {
        const std::string line = "cd '" + m_folder.Path() + "' && " + command + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    CTempFolder m_folder;
    bool m_ok = false;
};

// openssl s_server on 127.0.0.1 with a certificate of the set, answering GET with a status
// page; more arguments as given.
inline std::vector<std::string> TlsServer(const std::string& certificate, const std::vector<std::string>& more = {}) {
    const CTestCertificates& c = CTestCertificates::Get();
    std::vector<std::string> a{"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", c.Path(certificate + ".pem"),
                               "-key", c.Path(certificate + ".key"), "-www"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

} // namespace pdfa_test
