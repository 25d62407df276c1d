// fonttool t1 IN OUT [--pfb] [--no-check]: reads a Type 1 font (PFB, PFA or the form a
// PDF font file embeds), writes it in the embedded form (with --pfb as PFB) and prints
// the three part lengths.
// fonttool t1-instance IN OUT WEIGHT WIDTH: writes an instance of a multiple-master font
// in the embedded form.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/object.h"
#include "command.h"
#include "fonts/type1/pfb.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace {

// Reads a Type 1 font into a PFB::CPFB object and writes that object, or a multiple-master
// instance made from it, to a new file. Both commands share ReadFont and WriteFont, which print
// their own error messages, so the commands only turn a false result into exit code 1; wrong
// arguments give 2. The input streams are local to ReadFont, and the font object alone carries the
// data on to WriteFont.
bool ReadFont(const char* path, PFB::CPFB& font, bool check) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, 1));
    if (!file->IsValid()) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get()));
    if (!font.Read(in.Get(), check)) {
        std::fprintf(stderr, "%s: no Type 1 font read\n", path);
        return false;
    }
    return true;
}

bool WriteFont(const char* path, PFB::CPFB& font, bool pfb) {
    BSE::CObjectPtr<BSE::COutputFileStream> file(new BSE::COutputFileStream(path));
    if (!file->IsValid()) {
        std::fprintf(stderr, "cannot create %s\n", path);
        return false;
    }
    bool ok;
    {
        // The inner block drops the buffered stream before Commit runs, since bytes still waiting
        // in its buffer would miss the committed file.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(file.Get()));
        ok = font.Write(out.Get(), pfb);
    }
    // A failed Write skips Commit, and the lengths are printed only once the file is committed.
    if (!ok || !file->Commit()) {
        std::fprintf(stderr, "%s: writing failed\n", path);
        return false;
    }
    std::printf("Length1 %lld\nLength2 %lld\nLength3 %lld\n", static_cast<long long>(font.m_nLength1),
                static_cast<long long>(font.m_nLength2), static_cast<long long>(font.m_nLength3));
    return true;
}

int RunT1(int argc, char** argv) {
    const char* paths[2] = {nullptr, nullptr};
    int n = 0;
    bool pfb = false, check = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pfb") == 0)
            pfb = true;
        else if (std::strcmp(argv[i], "--no-check") == 0)
            check = false;
        else if (n < 2)
            paths[n++] = argv[i];
        else
            return 2;
    }
    if (n != 2) {
        std::fprintf(stderr, "usage: fonttool t1 IN OUT [--pfb] [--no-check]\n");
        return 2;
    }
    PFB::CPFB font;
    if (!ReadFont(paths[0], font, check))
        return 1;
    return WriteFont(paths[1], font, pfb) ? 0 : 1;
}

int RunInstance(int argc, char** argv) {
    // The arguments start after the command name, so argv[0] is IN.
    if (argc != 4) {
        std::fprintf(stderr, "usage: fonttool t1-instance IN OUT WEIGHT WIDTH\n");
        return 2;
    }
    PFB::CPFB font;
    if (!ReadFont(argv[0], font, false))
        return 1;
    // WEIGHT 400 and WIDTH 600 give {400, 600, 0}; atof turns text that is no number into 0.
    const double design[3] = {std::atof(argv[2]), std::atof(argv[3]), 0};
    PFB::CPFB instance;
    if (!font.CreateInstance(instance, design, nullptr)) {
        std::fprintf(stderr, "%s: not a multiple-master font\n", argv[0]);
        return 1;
    }
    return WriteFont(argv[1], instance, false) ? 0 : 1;
}

const fonttool::FontToolCommand g_t1("t1", "IN OUT [--pfb] [--no-check]", RunT1);
const fonttool::FontToolCommand g_instance("t1-instance", "IN OUT WEIGHT WIDTH", RunInstance);

} // namespace
