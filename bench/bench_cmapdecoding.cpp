// Decoding two-byte codes through the document model's Unicode decoder against the built
// CMap layer's lookups of the same codes: UniJIS-UCS2-H (Adobe-Japan1), and Identity-H with a
// ToUnicode CMap. Then the load time of ToUnicode CMaps of one huge bfrange list.
//
//   bench_cmapdecoding [MB]   decodes MB megabytes (default 100) of codes each way and prints
//                             MB/s of ours and of the reference and the ratio ours/reference;
//                             then loads ToUnicode lists of 2.5, 5 and 10 MB and prints the times
// bench-libs: text_cmapdecoding
#include "startup/startup.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/text/cmapdecoding/doubles.h"
#include "text/cmapdecoding/unicodedecoder.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"

using namespace cmapdecodingtest;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr std::size_t kChunk = 4096; // bytes per shown string

// Codes drawn from the given values, big-endian, size bytes.
std::vector<unsigned char> MakeCodes(const std::vector<unsigned short>& values, std::size_t size) {
    std::vector<unsigned char> codes(size & ~std::size_t(1));
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    for (std::size_t i = 0; i + 1 < codes.size(); i += 2) {
        const unsigned short v = values[pick(random)];
        codes[i] = static_cast<unsigned char>(v >> 8);
        codes[i + 1] = static_cast<unsigned char>(v);
    }
    return codes;
}

// Ours: the decoder over every chunk; answers a checksum of the units.
unsigned long DecodeOurs(const DOC::CUnicodeDecoder& decoder, const std::vector<unsigned char>& codes) {
    unsigned long sum = 0;
    DOC::CUnicodeDecoder::CText text;
    for (std::size_t at = 0; at < codes.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, codes.size() - at);
        text.SetLength(0);
        decoder.DecodeString(codes.data() + at, n, text);
        for (std::size_t i = 0; i < text.GetLength(); ++i)
            sum += text.GetData()[i];
    }
    return sum;
}

// The reference: code to CID through the encoding, CID to text through the mapping.
unsigned long DecodeReference(const PDF::CEncoding& encoding, const PDF::IToUnicode& mapping,
                              const std::vector<unsigned char>& codes) {
    unsigned long sum = 0;
    unsigned short out[16];
    for (std::size_t i = 0; i + 1 < codes.size(); i += 2) {
        const auto code = static_cast<unsigned short>((codes[i] << 8) | codes[i + 1]);
        const int cid = encoding.GetCIDFromCode2(code);
        const int n = cid < 0 ? 0 : mapping.GetUnicode(static_cast<unsigned short>(cid), out, 16);
        if (n <= 0)
            sum += 0xFFFD;
        for (int k = 0; k < n; ++k)
            sum += out[k];
    }
    return sum;
}

void Report(const char* name, double mb, double ours, double reference, unsigned long a, unsigned long b) {
    std::printf("%-28s ours %8.1f MB/s   reference %8.1f MB/s   ours/reference %.2f%s\n", name, mb / ours,
                mb / reference, reference / ours, a == b ? "" : "   (texts differ)");
}

std::string BfrangeList(std::size_t bytes) {
    std::string body = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfrange\n";
    // Lists of 256 destinations per row; rows repeat until the size is reached.
    char line[32];
    for (unsigned int row = 0; body.size() < bytes; row = (row + 1) & 0xFF) {
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> [", row, row);
        body += line;
        for (unsigned int c = 0; c < 256; ++c) {
            std::snprintf(line, sizeof line, "<%04X>", 0x4E00 + ((row * 256 + c) & 0x3FFF));
            body += line;
        }
        body += "]\n";
    }
    return Program(body + "endbfrange");
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const double mb = argc > 1 ? std::atof(argv[1]) : 100;
    const auto size = static_cast<std::size_t>(mb * 1024 * 1024);

    // UniJIS-UCS2-H: codes are Unicode values; draw them from the Japanese ranges, keeping
    // the codes that have a CID of their own (not the notdef CID).
    std::vector<unsigned short> values;
    {
        PDF::CStandardCMapEncoding probe("UniJIS-UCS2-H");
        const auto take = [&](unsigned int first, unsigned int last, unsigned int step) {
            for (unsigned int u = first; u <= last; u += step)
                if (probe.GetCIDFromCode2(static_cast<unsigned short>(u)) > 1)
                    values.push_back(static_cast<unsigned short>(u));
        };
        take(0x21, 0x7E, 1);
        take(0x3041, 0x3096, 1);
        take(0x4E00, 0x9FA0, 3);
    }
    const std::vector<unsigned char> cjk = MakeCodes(values, size);
    {
        CObjectPtr<CTestCidFont> font(new CTestCidFont());
        font->m_pEncoding = new CTestStandardCmap("UniJIS-UCS2-H", Info("Adobe", "Japan1", 6));
        font->m_info = Info("Adobe", "Japan1", 6);
        DOC::CUnicodeDecoder decoder;
        decoder.Load(font.Get(), 0, nullptr);
        PDF::CStandardCMapEncoding encoding("UniJIS-UCS2-H");
        encoding.SetUnicodeTable("Japan1");
        auto start = std::chrono::steady_clock::now();
        const unsigned long a = DecodeOurs(decoder, cjk);
        const double ours = Seconds(start);
        start = std::chrono::steady_clock::now();
        const unsigned long b = DecodeReference(encoding, encoding, cjk);
        const double reference = Seconds(start);
        Report("UniJIS-UCS2-H", mb, ours, reference, a, b);
    }

    // Identity-H with a ToUnicode CMap: every code of 256 rows, ranges of 256 codes.
    std::string body = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n256 beginbfrange\n";
    char line[64];
    for (unsigned int row = 0; row < 256; ++row) {
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%04X>\n", row, row, (row * 37 * 256) & 0xFF00);
        body += line;
    }
    const std::string toUnicode = Program(body + "endbfrange");
    std::vector<unsigned short> all(0x10000);
    for (unsigned int c = 0; c < 0x10000; ++c)
        all[c] = static_cast<unsigned short>(c);
    const std::vector<unsigned char> identity = MakeCodes(all, size);
    {
        CObjectPtr<CTestCidFont> font(new CTestCidFont());
        font->m_pEncoding = new CTestStandardCmap("Identity-H", Info("Adobe", "Identity", 0));
        font->m_pToUnicode = new CTestToUnicode(toUnicode);
        DOC::CUnicodeDecoder decoder;
        decoder.Load(font.Get(), 0, nullptr);
        PDF::CStandardCMapEncoding encoding("Identity-H");
        std::unique_ptr<PDF::CToUnicode> mapping(
            PDF::CToUnicode::Read(Stream(toUnicode).Get(), &encoding, false));
        auto start = std::chrono::steady_clock::now();
        const unsigned long a = DecodeOurs(decoder, identity);
        const double ours = Seconds(start);
        start = std::chrono::steady_clock::now();
        const unsigned long b = DecodeReference(encoding, *mapping, identity);
        const double reference = Seconds(start);
        Report("Identity-H with ToUnicode", mb, ours, reference, a, b);
    }

    for (double listMB : {2.5, 5.0, 10.0}) {
        const std::string program = BfrangeList(static_cast<std::size_t>(listMB * 1024 * 1024));
        CObjectPtr<CTestCidFont> font(new CTestCidFont());
        font->m_pToUnicode = new CTestToUnicode(program);
        DOC::CUnicodeDecoder decoder;
        const auto start = std::chrono::steady_clock::now();
        decoder.Load(font.Get(), 0, nullptr);
        std::printf("bfrange list of %4.1f MB: loaded in %.3f s\n", listMB, Seconds(start));
    }
    return 0;
}
