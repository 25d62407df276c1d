// A time-stamp authority for the tests: a root and a TSA certificate made with the openssl
// command in a scratch folder, and a python3 HTTP server on 127.0.0.1 that answers through
// "openssl ts -reply" and logs what it gets.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signature/certificates/certificate.h"

namespace revtest {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty string, not an error. The wait for the server's port
// relies on this while the file does not exist yet.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Bytes ReadBytes(const std::string& path) {
    const std::string s = ReadText(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteBytes(const std::string& path, const unsigned char* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// Runs a shell command, answering its standard output and error.
inline std::string Run(const std::string& command) {
    std::string out;
    // The exit status is dropped, so callers judge by the text. If the shell cannot be started the
    // result is empty. In a pipeline the added "2>&1" binds to the last command only.
    if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The DER output of a command (through od, so that binary output survives popen).
inline Bytes DerOf(const std::string& command) {
    // -v makes od print repeated lines in full instead of shortening them to an asterisk, and -An
    // leaves out the offsets. The redirection that Run appends applies to tr, so error messages of
    // the command itself do not get mixed into the hex digits.
    const std::string hex = Run(command + " | od -An -v -tx1 | tr -d ' \\n'");
    Bytes bytes;
    // Two digits make one byte: "3082" gives 0x30 and 0x82. The condition i + 1 < size handles
    // empty output and leaves a single trailing digit unread.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline Bytes CertificateDer(const std::string& pemPath) {
    return DerOf("openssl x509 -outform DER -in '" + pemPath + "'");
}

// If openssl fails, for example on a missing file, the byte vector is empty and the certificate is
// built from zero bytes; no error is raised here. The path stands in single quotes in the command,
// so it must not contain one.
inline SIG::CCertificatePtr LoadCertificate(const std::string& pemPath) {
    const Bytes bytes = CertificateDer(pemPath);
    return new SIG::CEmbeddedCertificate(bytes.data(), bytes.size());
}

constexpr const char* kTsaScript = R"SH(set -e
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n' > tsa.ext
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out root.key
openssl req -new -x509 -key root.key -subj "/CN=Test TSA Root" -days 400 -out tsaroot.pem
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out tsa.key
openssl req -new -key tsa.key -subj "/CN=Test TSA" -out tsa.csr
openssl x509 -req -in tsa.csr -CA tsaroot.pem -CAkey root.key -set_serial 7 -days 300 -extfile tsa.ext -out tsa.pem
echo 01 > tsaserial
cat > ts.cnf <<'END'
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = .
serial = ./tsaserial
crypto_device = builtin
signer_cert = ./tsa.pem
certs = ./tsa.pem
signer_key = ./tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha1
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
END
cat > server.py <<'END'
import http.server, socketserver, subprocess, os, time, urllib.parse
log = open('server.log', 'a', buffering=1)
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def do_POST(self):
        n = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(n)
        log.write('POST %s auth=%s proxy=%s\n' % (self.path, self.headers.get('Authorization'), self.headers.get('Proxy-Authorization')))
        with open('query.der', 'wb') as f: f.write(body)
        mode = urllib.parse.urlsplit(self.path).path.strip('/')
        if mode == 'silent':
            time.sleep(4)
            self.close_connection = True
            return
        if mode == 'ocsp':
            out = self.ocsp(body)
            self.send_response(200)
            self.send_header('Content-Type', 'application/ocsp-response')
            self.send_header('Content-Length', str(len(out)))
            self.end_headers()
            self.wfile.write(out)
            return
        if mode == 'close':
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if mode == 'endless':
            self.send_response(200)
            self.send_header('Content-Type', 'application/timestamp-reply')
            self.end_headers()
            try:
                while True: self.wfile.write(b'\x30' * 65536)
            except Exception: return
        code = 200
        if mode.startswith('status'):
            out = bytes([0x30, 0x05, 0x30, 0x03, 0x02, 0x01, int(mode[6:])])
        else:
            q = 'query.der'
            if mode in ('othernonce', 'otherdigest'):
                dgst = '00' * 32
                if mode == 'othernonce':
                    raw = open('query.der', 'rb').read()
                    i = raw.find(bytes([0x04, 0x20]))
                    dgst = raw[i + 2:i + 34].hex()
                subprocess.run(['openssl', 'ts', '-query', '-digest', dgst, '-sha256', '-cert', '-out', 'other.der'], check=True)
                q = 'other.der'
            subprocess.run(['openssl', 'ts', '-reply', '-queryfile', q, '-config', 'ts.cnf', '-out', 'resp.der'], check=True, stderr=subprocess.DEVNULL)
            out = open('resp.der', 'rb').read()
            if mode == 'error500': code = 500
        self.send_response(code)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(out)))
        self.end_headers()
        self.wfile.write(out)
    def ocsp(self, body):
        with open('req.der', 'wb') as f: f.write(body)
        text = subprocess.run(['openssl', 'ocsp', '-reqin', 'req.der', '-req_text'], capture_output=True, text=True).stdout
        log.write(text)
        mode = open('ocspmode').read().strip() if os.path.exists('ocspmode') else 'ca'
        signed = 'Requestor Name' in text
        if mode == 'sigreq-always' or (mode == 'sigreq' and not signed):
            return bytes([0x30, 0x03, 0x0a, 0x01, 0x05])
        signer = {'ca': 'ca', 'sigreq': 'ca', 'delegated': 'ocsp', 'noeku': 'noeku', 'fake': 'fake'}[mode]
        key = 'ca.key' if signer == 'ca' else 'ocsp.key'
        subprocess.run(['openssl', 'ocsp', '-index', 'index.txt', '-CA', 'ca.pem', '-rsigner', signer + '.pem', '-rkey', key,
                        '-reqin', 'req.der', '-respout', 'ocspresp.der', '-ndays', '1'], check=True, capture_output=True)
        return open('ocspresp.der', 'rb').read()
    def do_GET(self):
        log.write('GET %s\n' % self.path)
        parts = self.path.strip('/').split('/')
        if parts[0] in ('r1', 'r2'):
            self.send_response(302)
            self.send_header('Location', '/%s/%s' % ('r2' if parts[0] == 'r1' else 'file', parts[1]))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if parts[0] == 'endless':
            self.send_response(200)
            self.end_headers()
            try:
                while True: self.wfile.write(b'\x30' * 65536)
            except Exception: return
        try:
            out = open(os.path.basename(parts[-1]), 'rb').read()
        except OSError:
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Length', str(len(out)))
        self.end_headers()
        self.wfile.write(out)
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(('127.0.0.1', 0), H)
open('port.tmp', 'w').write(str(s.server_address[1]))
os.rename('port.tmp', 'port')
s.serve_forever()
END
)SH";

// A CA under the root with a CRL of one revoked certificate, served at /r1/ca.crl (two
// redirections); leaf certificates whose distribution points name the peer.
constexpr const char* kCrlScript = R"SH(set -e
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n' > ca.ext
leafext() { printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\ncrlDistributionPoints=URI:%s\nauthorityInfoAccess=OCSP;URI:http://127.0.0.1:%s/ocsp\n' "$1" "$PORT" > "$2"; }
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ca.key
openssl req -new -key ca.key -subj "/CN=Test Issuing CA" -out ca.csr
openssl x509 -req -in ca.csr -CA tsaroot.pem -CAkey root.key -set_serial 9 -days 300 -extfile ca.ext -out ca.pem
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out leaf.key
for n in good:33 revoked:34 nocrl:35 ldap:36 endless:37; do
  name=${n%%:*}; serial=${n##*:}
  case $name in nocrl) url=http://127.0.0.1:$PORT/file/missing.crl;; ldap) url=ldap://127.0.0.1/ca.crl;;
    endless) url=http://127.0.0.1:$PORT/endless/x.crl;; *) url=http://127.0.0.1:$PORT/r1/ca.crl;; esac
  leafext "$url" $name.ext
  openssl req -new -key leaf.key -subj "/CN=Leaf $name" -out $name.csr
  openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -set_serial $serial -days 200 -extfile $name.ext -out $name.pem
done
mkdir -p newcerts; : > index.txt; echo 01 > crlnumber
cat > ca.cnf <<'END'
[ ca ]
default_ca = CA_default
[ CA_default ]
dir = .
database = ./index.txt
new_certs_dir = ./newcerts
certificate = ./ca.pem
private_key = ./ca.key
crlnumber = ./crlnumber
default_md = sha256
default_crl_days = 7
END
openssl ca -config ca.cnf -revoke revoked.pem -batch
openssl ca -config ca.cnf -valid good.pem -batch
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=OCSPSigning\n' > ocsp.ext
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n' > noeku.ext
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ocsp.key
openssl req -new -key ocsp.key -subj "/CN=Test Responder" -out ocsp.csr
openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 50 -days 100 -extfile ocsp.ext -out ocsp.pem
openssl req -new -key ocsp.key -subj "/CN=Test Responder Without Usage" -out noeku.csr
openssl x509 -req -in noeku.csr -CA ca.pem -CAkey ca.key -set_serial 51 -days 100 -extfile noeku.ext -out noeku.pem
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out fakeca.key
openssl req -new -x509 -key fakeca.key -subj "/CN=Test Issuing CA" -days 100 -out fakeca.pem
openssl req -new -key ocsp.key -subj "/CN=Fake Responder" -out fake.csr
openssl x509 -req -in fake.csr -CA fakeca.pem -CAkey fakeca.key -set_serial 52 -days 100 -extfile ocsp.ext -out fake.pem
openssl ca -config ca.cnf -gencrl -batch -out ca.crl.pem
openssl crl -in ca.crl.pem -outform DER -out ca.crl
)SH";

// The scratch folder with the PKI and the running server (made once per process).
class CTsaPeer {
public:
    // The first call builds everything and can take seconds; later calls return the same object.
    // It is destroyed at normal process exit, which stops the server and removes the folder.
    static CTsaPeer& Get() {
        static CTsaPeer peer;
        return peer;
    }
    // True only after both scripts and the server start have succeeded. A port other than 0 is not
    // enough, since the certificate script runs after the port is known.
    bool ok = false;
    int port = 0;
    std::string dir;
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // For a POST the path picks the behaviour: "status2" answers with a bare status of 2,
    // "error500" sends a real reply under code 500, "silent" waits four seconds and closes,
    // "othernonce" and "otherdigest" answer a different query. A path without special meaning gets
    // a normal time stamp. For a GET the last path part is a file name in the scratch folder.
    std::string Url(const std::string& mode) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + mode; }
    // The server logs the request line before it answers and flushes after each line, so an entry
    // is there by the time the client has its response. Comparing two copies shows whether a call
    // went out at all.
    std::string Log() const { return ReadText(Path("server.log")); }

    ~CTsaPeer() {
        // The test for a positive number matters: m_pid is 0 when the server was never started,
        // and "kill 0" would signal the whole process group, the test itself included.
        if (m_pid > 0)
            std::system(("kill " + std::to_string(m_pid) + " 2>/dev/null").c_str());
        // dir is set as soon as the folder exists, so a setup that stopped halfway is cleaned up
        // too. With no folder the command is not run at all.
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }

private:
    CTsaPeer() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/revtest-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        {
            // The inner block closes the stream, which writes the script out completely before sh
            // reads it.
            std::ofstream script(Path("make.sh"));
            script << kTsaScript;
        }
        if (std::system(("cd '" + dir + "' && sh ./make.sh >make.log 2>&1").c_str()) != 0)
            return;
        // The server runs in the background and echo prints its process number, which is all that
        // Run gets to read. Sending the server's own output to a file is necessary: otherwise it
        // would keep the pipe open and Run would wait for its end.
        const std::string pid = Run("cd '" + dir + "' && (/usr/bin/python3 server.py >server.err 2>&1 & echo $!)");
        m_pid = std::atoi(pid.c_str());
        // Waits at most 250 times 20 ms, about five seconds. A missing or empty port file converts
        // to 0 and means "not yet"; the loop ends with the first real number.
        for (int i = 0; i < 250 && port == 0; ++i) {
            port = std::atoi(ReadText(Path("port")).c_str());
            if (port == 0)
                ::usleep(20000);
        }
        if (port == 0)
            return;
        {
            std::ofstream script(Path("crl.sh"));
            // This script can only run now, because the leaf certificates contain URLs with the
            // server's port. good and revoked point to the list behind the redirections, nocrl to
            // a missing file, ldap to another scheme, endless to a body without end. The CRL is
            // made after the revocation so that it lists serial 34. good is entered in the index
            // as well, since the OCSP responder knows only what stands there. fakeca has the same
            // name as the real CA but another key.
            script << kCrlScript;
        }
        // PORT is passed through the environment of this one command. The exit status of the
        // script decides ok, and its output stays in crl.log while the process runs.
        ok = std::system(("cd '" + dir + "' && PORT=" + std::to_string(port) + " sh ./crl.sh >crl.log 2>&1").c_str()) == 0;
    }
    int m_pid = 0;
};

} // namespace revtest
