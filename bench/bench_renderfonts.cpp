// Renderer fonts and glyph layout over the corpus: for every PDF of the samples and the veraPDF
// suite that has text, the faces of the fonts page 1 shows are made (embedded, repaired,
// converted or substituted) and the page's text runs laid out, in process and timed; then
// "mutool trace" of the same pages runs, one process per file, and the ratio of the two times
// is printed.
//
//   bench_renderfonts [CORPUS]   CORPUS defaults to ../shared/corpus beside the source tree of the
//                                build (the program in BUILD/bin)
// bench-libs: render docmodel render_engine images_object pdf_content text_fonts fonts_installed pdf_document
// colour
#include "startup/startup.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_process.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/glyphlister.h"
#include "render/imagerenderer.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace {

std::vector<std::string> Files(const std::string& root) {
    std::vector<std::string> files;
    for (const char* sub : {"/samples", "/verapdf"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root + sub, ec))
            if (e.is_regular_file() && e.path().extension() == ".pdf")
                files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Faces and layout of page 1: the number of glyphs, -1 when the file does not open.
long LayOut(const std::string& file, long& nFonts) {
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream("/dev/null", BSE::CFileStream::eWrite));
    BSE::CStreamErrorHandler handler(pLog, 1);
    BSE::CObjectPtr<BSE::CFileStream> pStream(
        new BSE::CFileStream(file.c_str(), BSE::CFileStream::eRead, &handler));
    std::unique_ptr<PDF::CDocument> pDocument(new PDF::CDocument(&handler));
    if (!pStream->IsValid() || !pDocument->Open(pStream.Get(), PDF::CTextString(PDF::CString("")), false) ||
        pDocument->GetPageCount() < 1)
        return -1;
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument renderDocument(&params);
    if (!renderDocument.Attach(pDocument.get()))
        return -1;
    PDF::CPage page = pDocument->GetPage(1);
    PDF::CGlyphLister lister(&renderDocument);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (pContents.Get() != nullptr)
        lister.List(pContents.Get(), page.GetResourcesDict().Get());
    nFonts += static_cast<long>(lister.GetFonts().size());
    return static_cast<long>(lister.GetGlyphs().size());
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string root =
        argc > 1 ? argv[1]
                 : (self.parent_path().parent_path().parent_path().parent_path() / "shared/corpus").string();
    std::vector<std::string> withText;
    long nFonts = 0, nGlyphs = 0;
    // A first pass picks the files with text (and loads the installed-font collection once).
    for (const std::string& f : Files(root)) {
        long n = 0;
        if (LayOut(f, n) > 0)
            withText.push_back(f);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& f : withText)
        nGlyphs += LayOut(f, nFonts);
    const double ours = bench::Seconds(start);
    std::printf("renderer fonts: %zu pages, %ld fonts, %ld glyphs in %.3f s (%.1f us per glyph)\n",
                withText.size(), nFonts, nGlyphs, ours,
                nGlyphs > 0 ? ours * 1e6 / static_cast<double>(nGlyphs) : 0.0);
    const auto peerStart = std::chrono::steady_clock::now();
    for (const std::string& f : withText)
        bench::RunProgram({"/usr/bin/mutool", "trace", f, "1"}, true);
    const double peer = bench::Seconds(peerStart);
    std::printf("mutool trace: %.3f s; ratio ours / mutool %.3f\n", peer, peer > 0 ? ours / peer : 0.0);
    return 0;
}
