// Runs a fuzz target without libFuzzer: each file named on the command line is one input; with
// no file the target gets a fixed series of generated inputs (empty, single bytes, runs of
// random bytes, and inputs that open like the formats the targets read), so every target is
// exercised under the sanitizers on each test run. The series is the same on every run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int RunFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 0;
}

void Feed(const std::vector<uint8_t>& v) { LLVMFuzzerTestOneInput(v.data(), v.size()); }

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc > 1) {
        int failed = 0;
        for (int i = 1; i < argc; ++i) failed |= RunFile(argv[i]);
        return failed;
    }
    Feed({});
    for (int b = 0; b < 256; ++b) Feed({static_cast<uint8_t>(b)});
    // Openings of the formats the targets read, each followed by random bytes.
    using namespace std::literals;
    static const std::string_view kPrefixes[] = {
        "%PDF-1.7\n"sv, "%PDF-1.4\n1 0 obj\n<<"sv, "BT /F1 12 Tf (x) Tj ET q 1 0 0 1 0 0 cm"sv, "<</Type/Annot"sv,
        "\x89PNG\r\n\x1a\n"sv, "\xff\xd8\xff\xe0"sv, "GIF89a"sv, "BM"sv, "II*\0"sv, "MM\0*"sv, "\0\0\0\x0cjP  \r\n\x87\n"sv,
        "\x97JB2\r\n\x1a\n"sv, "OTTO"sv, "\0\x01\0\0"sv, "true"sv, "%!PS-AdobeFont-1.0"sv, "\x80\x01"sv, "\x01\0\x04\x02"sv,
        "/CIDInit /ProcSet findresource"sv, "<?xpacket begin="sv, "<x:xmpmeta"sv, "\x30\x82"sv, "{ 1 add }"sv,
    };
    std::mt19937 random(12345);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
        for (std::string_view prefix : kPrefixes) {
            std::vector<uint8_t> v(prefix.begin(), prefix.end());
            const size_t extra = random() % (round < 20 ? 64 : 4096);
            for (size_t i = 0; i < extra; ++i) v.push_back(static_cast<uint8_t>(random()));
            Feed(v);
        }
    }
    std::puts("fuzz inputs run");
    return 0;
}
