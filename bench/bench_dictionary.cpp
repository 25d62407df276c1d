// Dictionary lookup speed.
//
//   bench_dictionary [LOOKUPS]   builds dictionaries of 8 to 10,000 keys ("Key0", "Key1", ...),
//                                then times LOOKUPS (default 2,000,000) lookups of present keys
//                                and of missing keys, and, for comparison, a plain in-order scan
//                                over the same keys; prints nanoseconds per operation
#include "startup/startup.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "bench_process.h"

namespace {

volatile long g_sink;

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const long lookups = argc > 1 ? std::atol(argv[1]) : 2000000;
    std::printf("%8s %12s %12s %12s %12s\n", "keys", "add ns", "hit ns", "miss ns", "scan ns");
    for (int size : {8, 16, 17, 64, 1000, 10000}) {
        std::vector<std::string> keys, missing;
        for (int i = 0; i < size; ++i) {
            keys.push_back("Key" + std::to_string(i));
            missing.push_back("Absent" + std::to_string(i));
        }
        std::mt19937 rng(size);
        std::vector<int> order(4096);
        for (int& i : order)
            i = static_cast<int>(rng() % size);

        auto start = std::chrono::steady_clock::now();
        const int rounds = size < 1000 ? 2000 : 20;
        PDF::CObjectPtr d;
        for (int r = 0; r < rounds; ++r) {
            d = new PDF::CDictionaryObject();
            for (int i = 0; i < size; ++i)
                d->AddEntry(keys[i].c_str(), new PDF::CIntegerObject(i));
        }
        const double addNs = bench::Seconds(start) * 1e9 / (static_cast<double>(rounds) * size);

        long sum = 0;
        start = std::chrono::steady_clock::now();
        for (long n = 0; n < lookups; ++n)
            sum += d->GetIndex(keys[order[n & 4095]].c_str());
        const double hitNs = bench::Seconds(start) * 1e9 / lookups;

        start = std::chrono::steady_clock::now();
        for (long n = 0; n < lookups; ++n)
            sum += d->GetIndex(missing[order[n & 4095]].c_str());
        const double missNs = bench::Seconds(start) * 1e9 / lookups;

        // An in-order scan over the dictionary's own keys, as a small dictionary searches.
        const long scans = lookups / (size / 8 + 1);
        start = std::chrono::steady_clock::now();
        for (long n = 0; n < scans; ++n) {
            const char* key = keys[order[n & 4095]].c_str();
            for (int pos = d->GetBegin(); pos != d->GetEnd(); pos = d->GetNext(pos))
                if (std::strcmp(d->GetKey(pos), key) == 0) {
                    sum += pos;
                    break;
                }
        }
        const double scanNs = bench::Seconds(start) * 1e9 / scans;
        g_sink = sum;
        std::printf("%8d %12.1f %12.1f %12.1f %12.1f\n", size, addNs, hitNs, missNs, scanNs);
    }
    return 0;
}
