// CRL decoding and re-encoding: a CRL of N revoked certificates (default 200000), made with
// python3-cryptography, decoded into a value tree and re-encoded to DER, against
// "openssl crl -inform DER -outform DER" on the same file.
//
//   bench_asn1 [N] [CRL.der]   makes the CRL (or reads the given one), prints both times, the
//                              ratio ours/openssl, whether our re-encoding equals the input, and
//                              our peak memory (resident set)
// bench-libs: signature_asn1
#include "startup/startup.h"
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "bench_process.h"

namespace {

// Takes the entry count and the output path as arguments. Serials step by 7919 from a fixed base,
// so no two entries share one, and each date is a second earlier than the last. Every third entry,
// starting with the first, carries a reason extension: 200000 entries give 66667 with one, so the
// decoder meets both shapes. The key is new on each run, so the signature bytes differ between
// runs.
const char kMakeCrl[] = R"PY(
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
n, path = int(sys.argv[1]), sys.argv[2]
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Benchmark CA")])
now = datetime.datetime(2026, 1, 1)
reason = x509.CRLReason(x509.ReasonFlags.key_compromise)
revoked = []
for i in range(n):
    r = x509.RevokedCertificateBuilder().serial_number(0x1000000000000 + i * 7919).revocation_date(now - datetime.timedelta(seconds=i))
    if i % 3 == 0:
        r = r.add_extension(reason, critical=False)
    revoked.append(r.build())
# The list goes to the builder at once (adding one by one copies the list each time).
b = x509.CertificateRevocationListBuilder(issuer_name=name, last_update=now,
                                          next_update=now + datetime.timedelta(days=7), revoked_certificates=revoked)
crl = b.sign(key, hashes.SHA256())
open(path, "wb").write(crl.public_bytes(serialization.Encoding.DER))
)PY";

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    // Text that is not a number parses as 0 and so ends in the range check below. N is checked
    // even when a CRL is given, although only the generating step uses it.
    long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    if (n < 1 || n > 10000000) {
        std::fprintf(stderr, "N must be 1..10000000\n");
        return 2;
    }
    // A writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/bench_asn1XXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string folder = dir;
    // A CRL given by the caller stays outside the temporary folder, so the cleanup at the end does
    // not remove it.
    std::string crl = argc > 2 ? argv[2] : folder + "/crl.der";
    if (argc <= 2) {
        std::string script = folder + "/make_crl.py";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before Python opens it.
        std::ofstream(script) << kMakeCrl;
        auto t = std::chrono::steady_clock::now();
        std::string cmd = "/usr/bin/python3 '" + script + "' " + std::to_string(n) + " '" + crl + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "making the CRL failed (python3-cryptography installed?)\n");
            return 1;
        }
        std::printf("made a CRL of %ld entries in %.1f s\n", n, bench::Seconds(t));
    }

    // The clock starts before the file is read, since the openssl process must also read its input
    // and write its output.
    auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(crl, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stays false when decoding or encoding fails, which then makes the exit status 1.
    bool equal = false;
    {
        // The inner scope destroys the message, the value tree and the encoded copy before the
        // clock is read, so releasing them counts in our time.
        SIG::CMessage message(bytes.data(), bytes.size());
        SIG::CDataValuePtr value;
        value.Attach(SIG::DecodeMessage(message));
        SIG::CMessage encoded;
        if (value && SIG::EncodeMessage(encoded, value)) {
            std::ofstream out(folder + "/ours.der", std::ios::binary);
            out.write(reinterpret_cast<const char*>(encoded.GetData()), static_cast<std::streamsize>(encoded.GetLength()));
            // Comparing the lengths first keeps memcmp within both buffers.
            equal = encoded.GetLength() == bytes.size() &&
                    std::memcmp(encoded.GetData(), bytes.data(), bytes.size()) == 0;
        }
    }
    double ours = bench::Seconds(t0);
    // Taken before openssl runs and for this process alone, so neither Python nor openssl adds to
    // the peak; the input buffer does.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);

    auto t1 = std::chrono::steady_clock::now();
    std::string cmd = "openssl crl -inform DER -outform DER -in '" + crl + "' -out '" + folder + "/openssl.der'";
    // The measured time includes starting the shell and the openssl process.
    int rc = std::system(cmd.c_str());
    double theirs = bench::Seconds(t1);

    std::printf("CRL: %zu bytes\n", bytes.size());
    std::printf("ours (read, decode, encode, write): %.3f s\n", ours);
    std::printf("openssl crl -inform DER -outform DER: %.3f s%s\n", theirs, rc ? " (failed)" : "");
    std::printf("ratio ours/openssl: %.2f\n", ours / theirs);
    std::printf("re-encoding equals input: %s\n", equal ? "yes" : "no");
    // Linux gives ru_maxrss in KiB, so 204800 prints as 200.0.
    std::printf("peak memory (max resident set): %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::system(("rm -rf '" + folder + "'").c_str());
    return equal && rc == 0 ? 0 : 1;
}
