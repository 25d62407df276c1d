// Two subsets of one TrueType font on a page merged into one font program and written back:
// the page renders pixel-equal and gives the same text, and the file stays sound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/object.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/fonts/font.h"

namespace fs = std::filesystem;

namespace {

// Returns standard output only. The exit status is dropped and a failed popen gives an empty
// string, so a caller that needs the status has to echo it.
std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// The process id keeps test processes that run at the same time off each other's files.
std::string Temp(const std::string& name) {
    return "/tmp/pdfa_fontmerge_" + std::to_string(getpid()) + "_" + name;
}

// Merges font 8's program into font 4's, writes it back and lets font 8 use font 4's file.
bool MergeFonts(const std::string& path) {
    PDF::InstallCMapEncodings();
    PDF::InstallFontObjects();
    // The stream is opened for writing because the document is changed in place; the caller passes
    // a copy and keeps the original to compare with.
    BSE::CObjectPtr<BSE::CFileStream> stream(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eReadWrite));
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    if (!stream->IsValid() || !document.Open(stream.Get(), PDF::CTextString(PDF::CString("")), true))
        return false;
    PDF::CObjectPtr first = document.GetFile()->GetObject(4, 0);
    PDF::CObjectPtr second = document.GetFile()->GetObject(8, 0);
    PDF::CFont* a = document.GetFont(first.Get());
    PDF::CFont* b = document.GetFont(second.Get());
    bool ok = a != nullptr && b != nullptr && a->MergeFontProgram(b, 0);
    if (ok) {
        PDF::CFontFile* file = a->GetFontDescriptor()->GetFontFile(a);
        ok = file != nullptr && file->WriteFontProgram(2, "FlateDecode");
        if (ok) {
            file->GetObject()->SetDirty(true);
            PDF::CObject* descriptor = b->GetFontDescriptor()->GetDictionary();
            // Font 8 can use this stream only because the merged program also holds the glyphs of
            // its own subset.
            descriptor->AddEntry("FontFile2", PDF::CObjectPtr(file->GetObject()));
            descriptor->SetDirty(true);
        }
    }
    // Set before Close, so that a failed merge is not marked for saving. Close runs first in the
    // return expression and thus also after a failure.
    document.SetChanged(ok);
    return document.Close() && ok;
}

TEST(FontMergePdf, MergedSubsetsRenderAndExtractTheSame) {
    const std::string original = Temp("two.pdf"), merged = Temp("merged.pdf");
    Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/two_subsets_pdf.py' '" + original + "' 2>/dev/null");
    // The script's error output is discarded, so a failed run shows up here as a missing file.
    ASSERT_TRUE(fs::exists(original));
    fs::copy_file(original, merged, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(MergeFonts(merged));
    // Both fonts now use one font file.
    const std::string objects = Shell("qpdf --show-object=9 '" + merged + "' 2>&1");
    // Object 9 is the descriptor of font 8, and 6 is the font file of font 4.
    EXPECT_NE(objects.find("/FontFile2 6 0 R"), std::string::npos) << objects;
    // qpdf exits with 3 for mere warnings, so these fail the check too.
    EXPECT_EQ(Shell("qpdf --check '" + merged + "' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(Shell("pdftotext '" + merged + "' - 2>/dev/null"), Shell("pdftotext '" + original + "' - 2>/dev/null"));
    const std::string render = "pdftoppm -r 100 -png ";
    // pdftoppm takes the second path as a prefix and appends the page number, which gives
    // "two.pdf-1.png" for page 1.
    Shell(render + "'" + original + "' '" + original + "' 2>/dev/null");
    Shell(render + "'" + merged + "' '" + merged + "' 2>/dev/null");
    const std::string a = Shell("cat '" + original + "-1.png'"), b = Shell("cat '" + merged + "-1.png'");
    // Two missing pictures would both read as empty and compare equal.
    EXPECT_FALSE(a.empty());
    // Comparing to true keeps the PNG bytes out of the failure message.
    EXPECT_EQ(a == b, true) << "the merged page renders differently";
    for (const std::string& p : {original, merged, original + "-1.png", merged + "-1.png"})
        std::remove(p.c_str());
}

} // namespace
