// FDF files: reading, writing, the merge rules of their annotations into a PDF copy, the
// checked path of the PDF file an FDF names, and the export of markup annotations.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "annotations/fdf.h"
#include "form_test_util.h"
#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Quoted;
using tooltest::Shell;

std::string FdfTempFolder() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string. On failure
    // the result is empty, which callers must check before they build paths from it.
    std::string pattern = testing::TempDir() + "fdfXXXXXX";
    const char* sz = mkdtemp(&pattern[0]);
    return sz != nullptr ? std::string(sz) : std::string();
}

void FdfWrite(const std::string& path, const std::string& data) {
    // Binary mode keeps header bytes above 127 and line ends exactly as given.
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string FdfRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An FDF file as written by other tools: objects, then the trailer, no cross-reference section.
std::string FdfFile(const std::vector<std::string>& objects, const std::string& trailer = "<< /Root 1 0 R >>") {
    std::string s = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n";
    // Objects are numbered by position from 1, so the references inside the strings depend on the
    // order of the list.
    for (size_t i = 0; i < objects.size(); ++i)
        s += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    return s + "trailer\n" + trailer + "\n%%EOF\n";
}

// Three pages; page 1 holds annotation 7 (NM "n1") with its popup 8.
std::string ThreePages() {
    // The position in the list is the object number: the pages are 3, 4 and 5, and the annotations
    // 7 and 8. An object inserted earlier would break every reference after it.
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [7 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>",
        "<< /Producer (test) >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (n1) /Contents (old) /Popup 8 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] /Parent 7 0 R /P 3 0 R >>",
    });
}

// Objects: 1 root, 2 A (no Page), 3 B (Page 2), 4 C (NM n1, Page 0, popup 5), 5 popup (listed
// alone as well).
std::string MergeFdf(const std::string& f) {
    // The text f goes into the FDF dictionary as it is, so a caller can add an F entry; an empty
    // string adds none. Page counts from 0 here, so /Page 2 means the third page.
    return FdfFile({"<< /FDF << /Annots [2 0 R 3 0 R 4 0 R 5 0 R] " + f + " >> >>",
                    "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /Contents (A) >>",
                    "<< /Type /Annot /Subtype /Circle /Rect [10 10 20 20] /Contents (B) /Page 2 >>",
                    "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (n1) /Contents (new) /Page 0 /Popup 5 0 R >>",
                    "<< /Type /Annot /Subtype /Popup /Rect [0 0 60 60] /Parent 4 0 R /Page 0 >>"});
}

struct SMerged {
    std::vector<std::vector<std::string>> pages; // per page: Subtype/Contents of each annotation
    bool bPagesRight = true;                     // every P names its page and no Page is left
};

SMerged ReadMerged(const std::string& path) {
    SMerged m;
    formtest::STraces none;
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    decltype(doctest::SOpened::m_recorder) recorder;
    PDF::CDocument document(&recorder);
    // If the file can't be opened, pages stays empty while bPagesRight stays true, so the flag
    // means something only together with a check of the pages.
    if (!document.Open(pStream, PDF::CTextString(), false))
        return m;
    // GetPage counts from 1, while the result list counts from 0: page 3 ends up in pages[2].
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CObjectPtr pPage = document.GetPageTree()->GetPage(n);
        PDF::CObjectPtr pAnnots = pPage["Annots"];
        std::vector<std::string> list;
        for (int i = 0; !pAnnots.IsNull() && i < pAnnots->GetSize(); ++i) {
            PDF::CObjectPtr a = pAnnots[i];
            PDF::CObjectPtr c = a["Contents"];
            // The contents are copied by length, not up to a zero byte. An annotation without
            // Contents gives just its subtype and the slash, as in "Popup/".
            list.push_back(std::string(a["Subtype"]->GetName()) + "/" +
                           (c.IsNull() ? std::string() : std::string(reinterpret_cast<const char*>(c->GetStringValue().GetData()),
                                                                      c->GetStringValue().GetLength())));
            PDF::CObjectPtr p = a["P"];
            // P must be present and refer to the very page whose Annots lists the annotation. The
            // FDF-only Page entry must be gone from the merged copy.
            if (p.IsNull() || p->GetObjNumber() != pPage->GetObjNumber() || !a["Page"].IsNull())
                m.bPagesRight = false;
        }
        m.pages.push_back(list);
    }
    return m;
}

TEST(FdfMerge, AnnotationRules) {
    const std::string dir = FdfTempFolder();
    ASSERT_FALSE(dir.empty());
    FdfWrite(dir + "/src.pdf", ThreePages());
    FdfWrite(dir + "/in.fdf", MergeFdf(""));
    // The FDF file has no F entry in this test, so the PDF has to be named with --pdf. The error
    // output is joined in so that it shows in the failure message.
    const tooltest::SRun r = Shell(Quoted(tooltest::ToolPath("pdfdoc")) + " fdf-merge " + Quoted(dir + "/in.fdf") + " " +
                                   Quoted(dir + "/out.pdf") + " --pdf " + Quoted(dir + "/src.pdf") + " 2>&1");
    ASSERT_EQ(r.m_nExit, 0) << r.m_out;
    const SMerged m = ReadMerged(dir + "/out.pdf");
    // This ASSERT guards the three indexed accesses below and also catches a file that did not
    // open.
    ASSERT_EQ(m.pages.size(), 3u);
    // C replaced the annotation of equal NM in place and its popup the old popup; A without
    // Page went to page 1, B with Page 2 to page 3; the popup listed alone came only once.
    EXPECT_EQ(m.pages[0], (std::vector<std::string>{"Text/new", "Popup/", "Square/A"}));
    EXPECT_TRUE(m.pages[1].empty());
    EXPECT_EQ(m.pages[2], (std::vector<std::string>{"Circle/B"}));
    EXPECT_TRUE(m.bPagesRight);
    // qpdf is optional here: without it the checks above still count and the test is not skipped.
    if (std::system("qpdf --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(Shell("qpdf --check " + Quoted(dir + "/out.pdf") + " >/dev/null 2>&1").m_nExit, 0);
        // qpdf's view: the number of Annots entries per page, and no /Page key left.
        const std::string script = dir + "/count.py";
        // Annots and its elements may each be direct or a reference, which qpdf's JSON gives as a
        // string; val looks such a string up and returns the value or a stream's dictionary. A
        // failed assert in the script prints a traceback instead of the counts, so the comparison
        // below fails and shows it.
        FdfWrite(script,
                 "import json,sys\n"
                 "d=json.load(sys.stdin); o=d['qpdf'][1]\n"
                 "def val(r):\n"
                 "  v=o['obj:'+r]; return v.get('value', v.get('stream',{}).get('dict'))\n"
                 "counts=[]\n"
                 "for p in d['pages']:\n"
                 "  a=val(p['object']).get('/Annots',[])\n"
                 "  a=val(a) if isinstance(a,str) else a\n"
                 "  counts.append(len(a))\n"
                 "  for e in a:\n"
                 "    e=val(e) if isinstance(e,str) else e\n"
                 "    assert '/Page' not in e and e['/P']==p['object']\n"
                 "print(counts)\n");
        const tooltest::SRun json = Shell("qpdf --json --json-key=pages --json-key=qpdf " + Quoted(dir + "/out.pdf") +
                                          " | /usr/bin/python3 " + Quoted(script) + " 2>&1");
        // These are the same numbers as in the lists above: three annotations on page 1, none on
        // page 2 and one on page 3.
        EXPECT_EQ(json.m_out, "[3, 0, 1]\n");
    }
    fs::remove_all(dir);
}

TEST(FdfMerge, ReferencedFileIsChecked) {
    const std::string dir = FdfTempFolder();
    ASSERT_FALSE(dir.empty());
    // The FDF files and src.pdf share the folder sub, and outside.pdf lies one level above. As
    // outside.pdf is a valid, existing file, its refusal must come from the path and not from a
    // failed open.
    fs::create_directories(dir + "/sub");
    FdfWrite(dir + "/sub/src.pdf", ThreePages());
    FdfWrite(dir + "/outside.pdf", ThreePages());
    struct SCase {
        // szF is the whole F entry put into the FDF dictionary; bMerged tells whether the tool
        // must accept the file it names.
        const char* szF;
        bool bMerged;
    };
    const std::string absolute = "(" + dir + "/sub/src.pdf)";
    const std::vector<SCase> cases = {
        {"/F (src.pdf)", true},                                   // next to the FDF file
        {"/F << /Type /Filespec /F (src.pdf) >>", true},          // a specification dictionary
        {"/F (../outside.pdf)", false},                           // leaves the folder
        {"/F (http://127.0.0.1:9/src.pdf)", false},               // a URL
        {"/F (missing.pdf)", false},
        {"", false},
    };
    std::vector<std::string> fs_;
    int n = 0;
    for (const SCase& c : cases) {
        // The first declarator is complete before the second begins, so both names carry the
        // number already raised. Separate outputs keep one case from passing on the result of
        // another.
        const std::string fdf = dir + "/sub/in" + std::to_string(++n) + ".fdf", out = dir + "/out" + std::to_string(n) + ".pdf";
        FdfWrite(fdf, MergeFdf(c.szF));
        // Run from another folder: the name is found beside the FDF file.
        const tooltest::SRun r = Shell("cd / && " + Quoted(tooltest::ToolPath("pdfdoc")) + " fdf-merge " + Quoted(fdf) +
                                       " " + Quoted(out) + " 2>&1");
        // A refusal has to show in the exit code; the output is opened only for the accepted
        // cases.
        EXPECT_EQ(r.m_nExit == 0, c.bMerged) << c.szF << "\n" << r.m_out;
        if (c.bMerged)
            EXPECT_EQ(ReadMerged(out).pages.size(), 3u) << c.szF;
    }
    // An absolute path is refused even when it names an existing file.
    FdfWrite(dir + "/sub/abs.fdf", MergeFdf("/F " + absolute));
    EXPECT_NE(Shell("cd / && " + Quoted(tooltest::ToolPath("pdfdoc")) + " fdf-merge " + Quoted(dir + "/sub/abs.fdf") +
                    " " + Quoted(dir + "/abs.pdf") + " 2>&1").m_nExit,
              0);
    // A link inside the folder that leads out of it is refused too.
    fs::create_symlink(dir + "/outside.pdf", dir + "/sub/link.pdf");
    // The name link.pdf has no folder part and looks as harmless as src.pdf. Only following the
    // link shows that it ends at outside.pdf, so a check of the text alone would not be enough.
    FdfWrite(dir + "/sub/link.fdf", MergeFdf("/F (link.pdf)"));
    EXPECT_NE(Shell("cd / && " + Quoted(tooltest::ToolPath("pdfdoc")) + " fdf-merge " + Quoted(dir + "/sub/link.fdf") +
                    " " + Quoted(dir + "/link.pdf") + " 2>&1").m_nExit,
              0);
    fs::remove_all(dir);
}

TEST(FdfFile, OpenCreateClose) {
    formtest::STraces none;
    {
        // No Root: 0x8041010F.
        decltype(doctest::SOpened::m_recorder) recorder;
        FDF::CFile fdf(&recorder);
        // The object itself is ordinary and only the trailer lacks Root, which ties the failure to
        // that entry.
        auto pStream = readertest::MemoryOf(FdfFile({"<< /FDF << /Annots [] >> >>"}, "<< /Size 2 >>"));
        EXPECT_FALSE(fdf.Open(pStream, false));
        // The return value alone would not tell why Open failed; the recorded code must be among
        // those reported.
        EXPECT_NE(std::find(recorder.m_codes.begin(), recorder.m_codes.end(), 0x8041010Fu), recorder.m_codes.end());
    }
    {
        decltype(doctest::SOpened::m_recorder) recorder;
        FDF::CFile fdf(&recorder);
        // x.pdf does not exist, and Open still succeeds: reading an FDF file does not depend on
        // the PDF it names.
        auto pStream = readertest::MemoryOf(MergeFdf("/F (x.pdf)"));
        ASSERT_TRUE(fdf.Open(pStream, false));
        EXPECT_FALSE(fdf.GetRoot().IsNull());
        // The version 1.2 comes from the header line "%FDF-1.2" that FdfFile writes.
        EXPECT_EQ(fdf.GetVersion().m_nMajor, 1);
        EXPECT_EQ(fdf.GetVersion().m_nMinor, 2);
        fdf.Close();
    }
    const std::string dir = FdfTempFolder();
    ASSERT_FALSE(dir.empty());
    {
        // Without objects: the two header lines only.
        BSE::CObjectPtr<BSE::CFileStream> pOut(new BSE::CFileStream((dir + "/empty.fdf").c_str(), BSE::CFileStream::eWrite));
        FDF::CFile fdf;
        ASSERT_TRUE(fdf.Create(pOut));
        EXPECT_TRUE(fdf.Close());
    }
    EXPECT_EQ(FdfRead(dir + "/empty.fdf"), "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n");
    fs::remove_all(dir);
}

// A round trip: export the annotations, strip them from a copy of the PDF, merge them back and
// compare with the source. The steps build on each other's files in dir, so their order is fixed.
TEST(FdfExport, CorpusAnnotationsComeBack) {
    const std::string source = PDFA_SHARED_DIR "/corpus/samples/024-annotations/annotated_pdf.pdf";
    if (!fs::exists(source))
        GTEST_SKIP() << "no corpus";
    const std::string dir = FdfTempFolder();
    ASSERT_FALSE(dir.empty());
    const std::string pdfdoc = Quoted(tooltest::ToolPath("pdfdoc"));
    const tooltest::SRun r = Shell(pdfdoc + " fdf-export " + Quoted(source) + " " + Quoted(dir + "/a.fdf") + " 2>&1");
    ASSERT_EQ(r.m_nExit, 0) << r.m_out;
    const std::string fdf = FdfRead(dir + "/a.fdf");
    EXPECT_EQ(fdf.compare(0, 9, "%FDF-1.2\n"), 0);
    // The root must be object 1 and the trailer must have exactly this form, with no other
    // entries.
    EXPECT_NE(fdf.find("trailer\n<< /Root 1 0 R >>\n%%EOF\n"), std::string::npos);
    // The search for "xref" rules out "startxref" as well, so no cross-reference section of the
    // usual kind is written.
    EXPECT_EQ(fdf.find("xref"), std::string::npos);
    // The copy without annotations: every page's Annots removed in an update.
    fs::copy_file(source, dir + "/bare.pdf");
    {
        PDF::InstallAnnotationServices();
        decltype(doctest::SOpened::m_recorder) recorder;
        // The stream is opened for reading and writing because the changed pages go back into the
        // same file.
        BSE::CObjectPtr<BSE::CFileStream> pStream(
            new BSE::CFileStream((dir + "/bare.pdf").c_str(), BSE::CFileStream::eReadWrite));
        PDF::CDocument document(&recorder);
        ASSERT_TRUE(document.Open(pStream, PDF::CTextString(), true));
        for (int n = 1; n <= document.GetPageCount(); ++n) {
            PDF::CObjectPtr pPage = document.GetPageTree()->GetPage(n);
            pPage->DeleteEntry("Annots");
            // Each changed page is marked dirty and the document changed before Close, whose
            // result is asserted because a failed write would leave the annotations in place.
            pPage->SetDirty(true);
        }
        document.SetChanged(true);
        ASSERT_TRUE(document.Close());
    }
    // This proves that the copy really is bare; otherwise the comparison below could succeed on
    // annotations that were never removed. at() throws if the file did not open, where [] would
    // read past an empty list.
    EXPECT_TRUE(ReadMerged(dir + "/bare.pdf").pages.at(0).empty());
    ASSERT_EQ(Shell(pdfdoc + " fdf-merge " + Quoted(dir + "/a.fdf") + " " + Quoted(dir + "/back.pdf") + " --pdf " +
                    Quoted(dir + "/bare.pdf") + " 2>&1").m_nExit,
              0);
    const SMerged original = ReadMerged(source), back = ReadMerged(dir + "/back.pdf");
    // Compares subtype and contents page by page and in order, so an annotation that comes back on
    // another page or at another place in the list fails too.
    EXPECT_EQ(back.pages, original.pages);
    EXPECT_TRUE(back.bPagesRight);
    if (std::system("qpdf --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(Shell("qpdf --check " + Quoted(dir + "/back.pdf") + " >/dev/null 2>&1").m_nExit, 0);
        // Only the printed text is judged, not qpdf's exit code, and its messages are dropped.
        const tooltest::SRun trailer = Shell("qpdf --show-object=trailer " + Quoted(dir + "/a.fdf") + " 2>/dev/null");
        EXPECT_NE(trailer.m_out.find("/Root 1 0 R"), std::string::npos) << trailer.m_out;
        const tooltest::SRun root = Shell("qpdf --show-object=1 " + Quoted(dir + "/a.fdf") + " 2>/dev/null");
        // F must hold the bare file name, without the folder of the source, although the tool was
        // given the full path.
        for (const char* sz : {"/Annots", "/F (annotated_pdf.pdf)", "/ID"})
            EXPECT_NE(root.m_out.find(sz), std::string::npos) << sz << "\n" << root.m_out;
    }
    // Our reader opens the written FDF file.
    decltype(doctest::SOpened::m_recorder) recorder;
    FDF::CFile reader(&recorder);
    BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream((dir + "/a.fdf").c_str(), BSE::CFileStream::eRead));
    ASSERT_TRUE(reader.Open(pIn, false));
    PDF::CObjectPtr pAnnots = reader.GetRoot()["FDF"]["Annots"];
    ASSERT_FALSE(pAnnots.IsNull());
    // Annots has one entry for each exported annotation, three for this sample.
    EXPECT_EQ(pAnnots->GetSize(), 3);
    // The reader is closed before the folder with its file is removed.
    reader.Close();
    fs::remove_all(dir);
}

} // namespace
