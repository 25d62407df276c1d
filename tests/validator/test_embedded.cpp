// File specifications, embedded and associated files, and embedded PDF files validated by
// nested validators: each embedded stream once, nesting bounded, scratch copies in memory
// (bounded) or in temporary files that only the owner can read and that are gone afterwards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corpus_util.h"
#include "interactive_util.h"

namespace {

using checkutil::Check;
using checkutil::SResult;
using checkutil::Stream;
using interactivetest::CountOf;
using interactivetest::SInteractiveDoc;

constexpr PDF::TPDFCompliance k1b = PDF::kCompliancePDFA1b;
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;
constexpr PDF::TPDFCompliance k3b = PDF::kCompliancePDFA3b;

// A document whose EmbeddedFiles tree names the specification 6, which embeds stream 7 with the
// given data; more extra objects after them.
SInteractiveDoc Embedding(const std::string& data, const std::string& specExtra = " /AFRelationship /Data",
                          const std::string& part = "2") {
    // The entries of m_extra are numbered from object 6 on: the specification is 6 and the stream
    // 7, and the first object a caller appends is 8. The references written in the strings here
    // and in the tests depend on that order.
    SInteractiveDoc d;
    d.m_part = part;
    // This replaces the whole catalog text, so a caller that needs more keys has to append to
    // m_catalog after the call; assigning to it drops the EmbeddedFiles tree.
    d.m_catalog = " /Names << /EmbeddedFiles << /Names [(a) 6 0 R] >> >>";
    d.m_extra = {"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /Desc (a file) /EF << /F 7 0 R >>" + specExtra + " >>",
                 Stream("/Type /EmbeddedFile /Subtype /application#2Fpdf /Params << /ModDate (D:20210101) >>", data)};
    return d;
}

// Part and header are set together because PDF/A-1 builds on PDF 1.4. The bytes above 127 in the
// header's second line mark the file as binary, which PDF/A asks for.
std::string PdfA1b() {
    SInteractiveDoc inner;
    inner.m_part = "1";
    inner.m_header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    return inner.Build();
}

// A plain PDF without metadata: not PDF/A.
std::string PlainPdf() {
    // The file has a page tree, a trailer ID and the binary header line, so it reads as a sound
    // PDF and is turned down for its missing PDF/A conformance, not for being damaged.
    return pdftest::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                             " /ID [<01> <01>]", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// The length has to be given because the data contain zero bytes: built from the literal alone,
// the string would end after its first 4 bytes. It must change along with the data.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);

// The two codes split the rejections at part 2: 0x00418610 for an embedded PDF that does not
// conform, 0x0041860F for data that are not a PDF at all. Most cases check that the other code
// stays away too.
TEST(EmbeddedFiles, NestedValidationByContent) {
    // The inner PDF/A-1b file conforms on its own.
    ASSERT_TRUE(Check(PdfA1b(), k1b).m_bConforming) << Check(PdfA1b(), k1b).Codes();
    const SResult a1 = Check(Embedding(PdfA1b()).Build(), k2b);
    EXPECT_EQ(CountOf(a1, 0x00418610), 0) << a1.Codes();
    EXPECT_EQ(CountOf(a1, 0x0041860F), 0) << a1.Codes();
    EXPECT_TRUE(a1.m_bConforming) << a1.Codes();
    const SResult plain = Check(Embedding(PlainPdf()).Build(), k2b);
    EXPECT_EQ(CountOf(plain, 0x00418610), 1) << plain.Codes();
    // Embedding still labels this stream as application/pdf, so the finding can only come from
    // looking at the data.
    const SResult jpeg = Check(Embedding(kJpeg).Build(), k2b);
    EXPECT_EQ(CountOf(jpeg, 0x0041860F), 1) << jpeg.Codes();
    EXPECT_EQ(CountOf(jpeg, 0x00418610), 0) << jpeg.Codes();
    // PDF/A-3 looks at no content; the specification without association is reported.
    const SResult three = Check(Embedding(kJpeg, " /AFRelationship /Data", "3").Build(), k3b);
    EXPECT_EQ(CountOf(three, 0x0041860F), 0) << three.Codes();
    // The specification is reachable through the EmbeddedFiles tree but no AF array names it. The
    // same document with an AF entry in the catalog, built next, must lose exactly this finding.
    EXPECT_EQ(CountOf(three, 0x0041880B), 1) << three.Codes();
    SInteractiveDoc associated = Embedding(kJpeg, " /AFRelationship /Data", "3");
    associated.m_catalog += " /AF [6 0 R]";
    EXPECT_EQ(CountOf(Check(associated.Build(), k3b), 0x0041880B), 0);
    // PDF/A-1 allows no embedded files.
    const SResult one = Check(Embedding(kJpeg, "", "1").Build(), k1b);
    EXPECT_EQ(CountOf(one, 0x03418613), 1) << one.Codes();
}

// The command's analysis gives pdfcheck's verdict and names the finding in its log. An
// embedded file is judged by its data, not by its name or Subtype: a conforming PDF/A file
// named without ".pdf" and without a Subtype passes, in the EmbeddedFiles tree and as the file
// of a FileAttachment annotation; a JPEG file under a ".pdf" name, a plain PDF and data that do
// not decode stay rejected.
TEST(EmbeddedFiles, AnalysisOnlyRejectsWhatTheConversionWouldRemove) {
    // In a PDF name #2F stands for the slash, so the value reads application/pdf.
    const std::string kPdfSubtype = " /Subtype /application#2Fpdf";
    const struct {
        const char* m_szName;
        std::string m_data;
        const char* m_szFile;
        std::string m_keys; // more keys of the embedded file stream
        bool m_bAnnotation;
        bool m_bConforming;
        const char* m_szFinding; // in the analysis's log when rejected (with the file's name but
                                 // for data that do not read)
    } cases[] = {
        {"PDF/A-1b file", PdfA1b(), "a.pdf", kPdfSubtype, false, true, nullptr},
        {"plain PDF file", PlainPdf(), "a.pdf", kPdfSubtype, false, false, "0x00418610"},
        {"JPEG file", kJpeg, "a.pdf", kPdfSubtype, false, false, "0x0041860F"},
        {"PDF/A-1b named without .pdf, tree", PdfA1b(), "report", "", false, true, nullptr},
        {"PDF/A-1b named without .pdf, annotation", PdfA1b(), "report", "", true, true, nullptr},
        {"JPEG named .pdf, tree", kJpeg, "photo.pdf", "", false, false, "0x0041860F"},
        {"JPEG named without .pdf, annotation", kJpeg, "photo", "", true, false, "0x0041860F"},
        {"plain PDF named without .pdf, tree", PlainPdf(), "plain", "", false, false, "0x00418610"},
        {"data that do not decode", "not flate data", "a.pdf", " /Filter /FlateDecode", false, false, "0x80410101"},
    };
    for (const auto& c : cases) {
        const std::string file = c.m_szFile;
        SInteractiveDoc d;
        const std::string spec = "<< /Type /Filespec /F (" + file + ") /UF (" + file + ") /Desc (a file) /EF << /F 7 0 R >> >>";
        d.m_extra = {spec, Stream("/Type /EmbeddedFile /Params << /ModDate (D:20210101) >>" + c.m_keys, c.m_data)};
        // The annotation case leaves the catalog without an EmbeddedFiles tree, so the embedded
        // file is reached through the annotation's FS key alone. The annotation becomes object 8
        // and its appearance form object 9.
        if (c.m_bAnnotation) {
            d.m_page = " /Annots [8 0 R]";
            d.m_extra.push_back("<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /F 4 /Contents (a file) "
                                "/AP << /N 9 0 R >> /FS 6 0 R >>");
            d.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re n"));
        } else
            d.m_catalog = " /Names << /EmbeddedFiles << /Names [(" + file + ") 6 0 R] >> >>";
        const std::string path = pdftest::WriteFile(d.Build(), "ma-content");
        const std::string out = path + ".out.pdf";
        // The log is named after the output file, with ".pdf" replaced by "-log.txt": x.out.pdf
        // gives x.out-log.txt.
        const std::string logPath = path + ".out-log.txt";
        const tooltest::SProcess check = checktest::RunCheck({path, "--level", "pdfa-2b"});
        const tooltest::SProcess ma = checktest::RunTool("pdfa-converter", {"-ma", "-rd", "-cl", "pdfa-2b", path, out});
        const std::string log = readertest::ReadFileBytes(logPath);
        // The two tools report a rejection differently: pdfcheck exits with 1 and the analysis
        // with 8.
        EXPECT_EQ(check.m_nExit, c.m_bConforming ? 0 : 1) << c.m_szName << "\n" << check.m_out;
        EXPECT_EQ(ma.m_nExit, c.m_bConforming ? 0 : 8) << c.m_szName << "\n" << log;
        if (c.m_szFinding != nullptr) {
            EXPECT_NE(check.m_out.find(c.m_szFinding), std::string::npos) << c.m_szName << "\n" << check.m_out;
            // The code is searched with its surrounding commas so that it matches as a field of a
            // log line and not as part of other text.
            EXPECT_NE(log.find(std::string(", ") + c.m_szFinding + ", "), std::string::npos) << c.m_szName << "\n" << log;
            // Data that cannot be decoded are reported without the embedded file's name, so that
            // row is left out of the name check.
            if (std::string(c.m_szFinding) != "0x80410101") {
                EXPECT_NE(log.find(file), std::string::npos) << c.m_szName << "\n" << log;
            }
        }
        for (const std::string& f : {path, out, logPath})
            std::remove(f.c_str());
    }
}

// Two names lead to two specifications, 6 and 8, and both embed stream 7. The plain PDF draws one
// finding each time it is validated, so a count of 2 would mean the stream was validated once per
// specification.
TEST(EmbeddedFiles, AStreamReachedTwiceIsValidatedOnce) {
    SInteractiveDoc d = Embedding(PlainPdf());
    d.m_catalog = " /Names << /EmbeddedFiles << /Names [(a) 6 0 R (b) 8 0 R] >> >>";
    d.m_extra.push_back("<< /Type /Filespec /F (b.pdf) /UF (b.pdf) /Desc (b) /EF << /F 7 0 R >> >>");
    const SResult r = Check(d.Build(), k2b);
    EXPECT_EQ(CountOf(r, 0x00418610), 1) << r.Codes();
}

TEST(EmbeddedFiles, NestingEndsAtItsBound) {
    // Each level embeds the one below; the innermost is a plain PDF.
    std::string file = PdfA1b();
    // Each pass puts the whole document so far into stream 7 of a new one, so the chain ends up
    // with two more embedding levels than kMaxEmbeddedDepth.
    for (int i = 0; i < PDF::kMaxEmbeddedDepth + 2; ++i)
        file = Embedding(file).Build();
    const SResult r = Check(file, k2b);
    ASSERT_TRUE(r.m_bValidated);
    EXPECT_GE(CountOf(r, 0x00418610), 1) << r.Codes();
    // The time limit catches nesting that goes on past the bound or repeats work at each level.
    EXPECT_LT(r.m_dSeconds, 20.0);
    // Within the bound a conforming chain passes.
    std::string shallow = PdfA1b();
    // One level fewer than the bound: every document in this chain conforms, so a finding here
    // would come from the nesting itself.
    for (int i = 0; i < PDF::kMaxEmbeddedDepth - 1; ++i)
        shallow = Embedding(shallow).Build();
    const SResult s = Check(shallow, k2b);
    EXPECT_EQ(CountOf(s, 0x00418610), 0) << s.Codes();
}

// Names beginning with a dot are left out, which also drops the entries "." and "..". A folder
// that cannot be opened gives the same empty list as an empty folder.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* p = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(p))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(p);
    }
    return names;
}

// Looks into the temporary folder while the nested validation runs.
class CWatchingValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    std::string m_folder;
    // Stays -1 until the override runs, so a count of 0 proves that the nested validation took
    // place and found no file.
    int m_nFiles = -1;
    bool m_bOwnerOnly = true;
    // The folder is read before the base method is called, at a point where the scratch copy
    // already exists. A later call overwrites m_nFiles, while m_bOwnerOnly once false stays false.
    bool ValidateEmbeddedPdf(PDF::IByteStream* pStream, const std::u16string& name, PDF::TPDFCompliance n) override {
        const std::vector<std::string> files = FilesIn(m_folder);
        m_nFiles = static_cast<int>(files.size());
        for (const std::string& f : files) {
            struct stat st {};
            // The mask keeps the permission bits of group and others: mode 0600 leaves 0 and
            // passes, 0640 leaves 040 and fails.
            if (::stat((m_folder + "/" + f).c_str(), &st) == 0 && (st.st_mode & 0077) != 0)
                m_bOwnerOnly = false;
        }
        return PDF::CValidator::ValidateEmbeddedPdf(pStream, name, n);
    }
};

TEST(EmbeddedFiles, ScratchCopiesAreOwnerOnlyAndRemoved) {
    // This must be a writable array, because mkdtemp replaces the X characters in place with the
    // name it made.
    char szFolder[] = "/tmp/embedded-scratch-XXXXXX";
    ASSERT_NE(::mkdtemp(szFolder), nullptr);
    const char* szSaved = std::getenv("PDFTMPDIR");
    // The value is copied because the setenv call that follows may invalidate the string getenv
    // returned. The pointer is later only compared with null, to tell an unset variable from an
    // empty one.
    const std::string saved = szSaved != nullptr ? szSaved : "";
    ::setenv("PDFTMPDIR", szFolder, 1);
    const std::string path = pdftest::WriteFile(Embedding(PlainPdf()).Build(), "scratch");
    // Temporary file, in memory, and in memory beyond the bound (then a temporary file).
    for (int nMode : {0, 1, 2}) {
        const bool bInMemory = nMode != 0;
        checkutil::CQuietHandler handler;
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        {
            // The inner block ends the validator's life before the document it points to is closed
            // and before the folder is checked for leftovers.
            CWatchingValidator v(&document);
            v.m_folder = szFolder;
            v.SetEmbeddedFilesInMemory(bInMemory);
            // A bound of 64 bytes is smaller than the embedded PDF, so this mode asks for memory
            // but has to fall back to a temporary file.
            if (nMode == 2)
                v.m_nMaxEmbeddedInMemory = 64;
            ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), k2b));
            v.Validate();
            // Expected files per mode: 0 gives one, 1 gives none, 2 gives one again.
            EXPECT_EQ(v.m_nFiles, nMode == 1 ? 0 : 1) << "mode " << nMode;
            EXPECT_TRUE(v.m_bOwnerOnly);
        }
        document.Close();
        EXPECT_TRUE(FilesIn(szFolder).empty());
    }
    std::remove(path.c_str());
    if (szSaved != nullptr)
        ::setenv("PDFTMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("PDFTMPDIR");
    ::rmdir(szFolder);
}

TEST(FileSpecifications, KeysPerPart) {
    const struct {
        const char* m_szName;
        std::string m_spec;
        PDF::TPDFCompliance m_nLevel;
        uint32_t m_nCode;
        // A count of 0 means the code must not appear at all; any other count is a minimum.
        int m_nCount;
        const char* m_szText;
    } cases[] = {
        {"string specification", "(a.pdf)", k3b, 0x00418604, 0, nullptr},
        {"F without UF", "<< /Type /Filespec /F (a) >>", k2b, 0x00418604, 1, "UF"},
        {"UF and Unix without F", "<< /Type /Filespec /UF (a) /Unix (a) >>", k2b, 0x00418604, 1, " F "},
        {"UF and Unix without F, general rule", "<< /Type /Filespec /UF (a) /Unix (a) >>", k2b, 0x80410604, 0, nullptr},
        {"AFRelationship Source", "<< /Type /Filespec /F (a) /UF (a) /AFRelationship /Source >>", k3b, 0x80410607, 0, nullptr},
        {"AFRelationship second class", "<< /Type /Filespec /F (a) /UF (a) /AFRelationship /ABCD_xyz >>", k3b, 0x80410607, 0, nullptr},
        {"AFRelationship Sources", "<< /Type /Filespec /F (a) /UF (a) /AFRelationship /Sources >>", k3b, 0x80410607, 1, "Sources"},
        {"AFRelationship AB_CD", "<< /Type /Filespec /F (a) /UF (a) /AFRelationship /AB_CD >>", k3b, 0x80410607, 1, "AB_CD"},
        {"AFRelationship string", "<< /Type /Filespec /F (a) /UF (a) /AFRelationship (Source) >>", k3b, 0x00418604, 1, "AFRelationship"},
        {"neither string nor dictionary", "7", k3b, 0x80410603, 1, "file specification"},
    };
    for (const auto& c : cases) {
        SInteractiveDoc d;
        // The part the document claims follows the level it is checked against, so that a mismatch
        // adds no findings of its own.
        d.m_part = c.m_nLevel == k3b ? "3" : "2";
        // The specification, object 6, is reached both from the catalog's AF array and from the
        // annotation's FS key, so one defect may be reported more than once.
        d.m_catalog = " /AF [6 0 R]";
        d.m_page = " /Annots [7 0 R]";
        d.m_extra = {c.m_spec, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 0 0] /F 4 /FS 6 0 R >>"};
        const SResult r = Check(d.Build(), c.m_nLevel);
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        EXPECT_GE(CountOf(r, c.m_nCode), c.m_nCount) << c.m_szName << "\n" << r.Codes();
        if (c.m_nCount == 0) {
            EXPECT_EQ(CountOf(r, c.m_nCode), 0) << c.m_szName << "\n" << r.Codes();
        }
        if (c.m_szText != nullptr) {
            bool bFound = false;
            // The text has to stand in a finding with the expected code. The spaces in " F " keep
            // a message that mentions only UF from matching.
            for (const checkutil::SFinding& f : r.m_findings)
                bFound = bFound || (f.m_nCode == c.m_nCode && f.m_text.find(c.m_szText) != std::string::npos);
            EXPECT_TRUE(bFound) << c.m_szName << "\n" << r.Codes();
        }
    }
}

TEST(FileSpecifications, EmbeddedFileEntries) {
    // An unknown EF key is ignored (its stream unchecked); an empty name falls back to the
    // object number; the PDF/A-3 stream keys.
    SInteractiveDoc d = Embedding(kJpeg, " /AFRelationship /Data", "3");
    d.m_extra[0] = "<< /Type /Filespec /F () /UF () /Desc (x) /AFRelationship /Data /EF << /F 7 0 R /Foo 8 0 R >> >>";
    // This becomes object 8, with two defects: a malformed ModDate and no Subtype. Under the
    // unknown key Foo neither may be reported.
    d.m_extra.push_back(Stream("/Type /EmbeddedFile /Params << /ModDate (not a date) >>", "x"));
    d.m_catalog += " /AF [6 0 R]";
    const SResult r = Check(d.Build(), k3b);
    EXPECT_EQ(CountOf(r, 0x00418604), 0) << r.Codes();
    // Now the same stream stands under F, which shows that the earlier silence came from the key
    // and not from the stream.
    d.m_extra[0] = "<< /Type /Filespec /F () /UF () /Desc (x) /AFRelationship /Data /EF << /F 8 0 R >> >>";
    const SResult bad = Check(d.Build(), k3b);
    // Both defects are reported under the same code, so they are told apart by the key named in
    // the text.
    bool bModDate = false, bSubtype = false;
    for (const checkutil::SFinding& f : bad.m_findings) {
        bModDate = bModDate || (f.m_nCode == 0x00418604 && f.m_text.find("ModDate") != std::string::npos);
        bSubtype = bSubtype || (f.m_nCode == 0x00418604 && f.m_text.find("Subtype") != std::string::npos);
    }
    EXPECT_TRUE(bModDate && bSubtype) << bad.Codes();
}

} // namespace
