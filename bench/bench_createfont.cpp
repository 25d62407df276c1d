// Creating and completing a Type0 subset font: 2,000 CJK characters of a NotoSansCJK member
// under Identity-H, embedded as a subset, written into a PDF, against pyftsubset cutting the
// same characters from the same member.
//
//   bench_createfont [N] [TTC] [FACE]   N characters (default 2000) from U+4E00 up that the face
//                                       has; prints both times, the ratio ours/pyftsubset and
//                                       both peak memories (resident set)
// bench-libs: pdf_creator
#include "startup/startup.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/creator/creator.h"
#include "pdf/objects/dictionary.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "text/cmaps/tounicode.h"

namespace {

// Makes one PDF with a subset font and returns a code that tells where it stopped: 0 for success,
// 2 when the output or the document cannot be started, 3 when no font comes back, 4 when closing
// fails, 5 when the commit fails or fewer than n characters were found. With pUsed set it also
// lists the characters taken.
int CreateAndComplete(const std::string& ttc, const std::string& face, int n, const std::string& out,
                      std::vector<unsigned>* pUsed) {
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(out.c_str(), nullptr));
    if (!pOutput->IsValid())
        return 2;
    // nFound lives outside the block because the return reads it after the document is gone; the
    // block destroys doc and the font stream before the output is committed.
    int nFound = 0;
    {
        PDF::CCreator doc(nullptr);
        if (!doc.Create(pOutput, PDF::CString(), PDF::CString(), -2, 0, nullptr, nullptr, PDF::CString(), false, true))
            return 2;
        // Widens the name one byte to one UTF-16 unit, which fits ASCII face names such as the
        // default.
        std::u16string name(face.begin(), face.end());
        BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream(ttc.c_str(), BSE::CFileStream::eRead, nullptr));
        PDF::CFont* pFont =
            doc.CreateFont(pIn.Get(), reinterpret_cast<const unsigned short*>(name.c_str()), "Identity-H", true, true);
        if (pFont == nullptr)
            return 3;
        const PDF::IToUnicode* pMap = pFont->GetToUnicode();
        PDF::CFontProgram* pProgram = pFont->GetFontProgram();
        // One byte per glyph, indexed by the code found below. Without a program the pointer is
        // null and the length 0, so the loop takes nothing and nFound stays 0.
        unsigned char* marks = pProgram != nullptr ? pProgram->GetBuffer() : nullptr;
        CCodeSet& used = pFont->GetUsedCodes();
        const int nGlyphs = pProgram != nullptr ? pProgram->GetBufferLength() : 0;
        // The range holds 0xA000 - 0x4E00 = 20,992 candidates, so a larger n cannot be reached and
        // ends in code 5.
        for (unsigned u = 0x4E00; u < 0xA000 && nFound < n && pMap != nullptr && marks != nullptr; ++u) {
            const int g = pMap->GetCode(static_cast<unsigned short>(u));
            // Code 0 or less counts as a character the face lacks; the upper bound keeps the write
            // to marks inside its buffer.
            if (g <= 0 || g >= nGlyphs)
                continue;
            // Both records are set for a character: the mark in the font program and the code in
            // the font's used set.
            marks[g] = 1;
            used.Set(g);
            ++nFound;
            if (pUsed != nullptr)
                pUsed->push_back(u);
        }
        if (!doc.Close())
            return 4;
    }
    return pOutput->Commit() && nFound == n ? 0 : 5;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string ttc = argc > 2 ? argv[2] : "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::string face = argc > 3 ? argv[3] : "NotoSansCJKjp-Regular";
    if (access(ttc.c_str(), R_OK) != 0) {
        // A machine without the font ends with exit code 0, so the absence does not count as a
        // failure.
        std::printf("%s not found\n", ttc.c_str());
        return 0;
    }
    char dir[] = "/tmp/bench_createfont_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    const std::string base = dir;
    // The characters, once in this process (not measured), for pyftsubset.
    std::vector<unsigned> chars;
    // A face with fewer than n characters in the range gives 5 here, so nothing is timed on a
    // short list.
    if (CreateAndComplete(ttc, face, n, base + "/probe.pdf", &chars) != 0) {
        std::printf("font creation failed\n");
        return 1;
    }
    {
        // The enclosing block closes the list, and so flushes it, before pyftsubset reads it.
        std::ofstream list(base + "/unicodes.txt");
        for (unsigned u : chars)
            list << std::hex << "U+" << u << "\n";
    }
    const bench::SRun ours = bench::InChild([&] { return CreateAndComplete(ttc, face, n, base + "/ours.pdf", nullptr); });
    // pyftsubset picks a collection member by index, so the index is looked up by PostScript name
    // (name ID 6), outside both timings.
    const bench::SRun index = bench::RunProgram(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom fontTools.ttLib import TTCollection\n"
         "c = TTCollection(sys.argv[1])\n"
         "print([f['name'].getDebugName(6) for f in c.fonts].index(sys.argv[2]))",
         ttc, face},
        true);
    // Python's print ends with a newline, which would otherwise become part of the --font-number
    // argument.
    std::string number = index.m_output;
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    const bench::SRun theirs =
        bench::RunProgram({"pyftsubset", ttc, "--font-number=" + number, "--unicodes-file=" + base + "/unicodes.txt",
                           "--output-file=" + base + "/theirs.otf"});
    std::printf("characters: %d (%s, %s)\n", n, face.c_str(), "Identity-H, embedded subset");
    std::printf("ours:       %.3f s, peak %ld MiB (exit %d)\n", ours.m_dSeconds, ours.m_nPeakKiB / 1024, ours.m_nExit);
    std::printf("pyftsubset: %.3f s, peak %ld MiB (exit %d)\n", theirs.m_dSeconds, theirs.m_nPeakKiB / 1024,
                theirs.m_nExit);
    if (theirs.m_dSeconds > 0)
        std::printf("ratio ours/pyftsubset: %.2f\n", ours.m_dSeconds / theirs.m_dSeconds);
    std::system(("rm -rf " + base).c_str());
    // Only our own run decides the exit code; a failed pyftsubset shows just in its printed line.
    return ours.m_nExit == 0 ? 0 : 1;
}
