// Loading the installed fonts of a folder (default /usr/share/fonts): from the font files (the
// cache written on the way) and from the current cache, each in a child process, against fc-list
// over its own current cache. HOME is a new folder, so the first run reads the files.
//
//   bench_installedfonts [FOLDER [R]]
//       R runs of each (default 10, the first from the files). Prints the median times, the
//       ratios ours/fc-list and the font counts.
// bench-libs: fonts_installed fonts_programs fonts_truetype fonts_cffconv fonts_cff fonts_type1 text_cmaps text_encodings streams base
#include "startup/startup.h"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_process.h"
#include "fonts/installed/fontcollection.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Load(const std::string& folder) {
    PDF::CInstalledFontCollection collection(false);
    collection.AddDirectory(folder.c_str());
    collection.Load();
    return collection.GetFontCount() > 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/fonts";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    char home[] = "/tmp/bench-fonts-XXXXXX";
    if (::mkdtemp(home) == nullptr)
        return 1;
    ::setenv("HOME", home, 1);
    std::vector<double> files, cache, fcList;
    for (int i = 0; i < runs; ++i) {
        // From the files: the cache folder removed first.
        std::system((std::string("rm -rf '") + home + "/.corvane'").c_str());
        const bench::SRun a = bench::InChild([&] { return Load(folder); });
        const bench::SRun b = bench::InChild([&] { return Load(folder); });
        if (a.m_nExit != 0 || b.m_nExit != 0) {
            std::fprintf(stderr, "loading failed\n");
            return 1;
        }
        files.push_back(a.m_dSeconds);
        cache.push_back(b.m_dSeconds);
    }
    bench::RunProgram({"fc-list"}); // fc-list's cache made current
    for (int i = 0; i < runs; ++i) {
        const bench::SRun r = bench::RunProgram({"fc-list", "--quiet"});
        fcList.push_back(r.m_dSeconds);
    }
    PDF::CInstalledFontCollection collection(false);
    collection.AddDirectory(folder.c_str());
    collection.Load();
    const bench::SRun list = bench::RunProgram({"fc-list"}, true);
    const long fcFonts = std::count(list.m_output.begin(), list.m_output.end(), '\n');
    std::printf("fonts: ours %d (built-in font included), fc-list %ld\n", collection.GetFontCount(), fcFonts);
    std::printf("from the files:       %.4f s  (%.2f x fc-list)\n", Median(files), Median(files) / Median(fcList));
    std::printf("from the cache:       %.4f s  (%.2f x fc-list)\n", Median(cache), Median(cache) / Median(fcList));
    std::printf("fc-list (its cache):  %.4f s\n", Median(fcList));
    std::system((std::string("rm -rf '") + home + "'").c_str());
    return 0;
}
