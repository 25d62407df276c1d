// Opening files, cross-reference tables and streams, object streams, objects and the page list.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include "linearizer/pdfile.h"
#include "base/limits.h"
#include "linearizer/pdstream.h"
#include "pd_test_util.h"

namespace {

using pdtest::Deflated;

using pdtest::MakePdf;
using pdtest::SimpleDocument;

// Builds small PDF files as strings, opens them from memory and checks which objects, pages,
// errors and messages come out. The bodies given to MakePdf become objects 1, 2, 3 and so on,
// which is why the tests can name object numbers directly. Damaged variants come from replacing a
// piece of a good file, mostly behind the objects so that their offsets still hold. PDFile reads
// the caller's text in place, so the string is declared before the file and stays unchanged while
// the file is in use. A CDiagnostics object collects messages and has to exist before the call
// whose messages a test looks for.
struct SOpened {
    bool ok;
    int error;
};

// The file reads the text in place: it must outlive the file.
SOpened OpenText(PDFile& file, std::string&&) = delete;
// The length comes from the string's size, so binary stream data with zero bytes is passed whole.
// The error is read after the open and returned on success too.
SOpened OpenText(PDFile& file, const std::string& pdf) {
    const bool ok = file.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size()));
    return {ok, file.Error()};
}


// Replaces the first occurrence of a text.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    // A text that is not found leaves the string as it was, without a sign of it. A case whose
    // pattern no longer matches would then quietly test the undamaged file.
    const size_t at = s.find(from);
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

struct SOpenCase {
    const char* what;
    std::string pdf;
    bool ok;
    // Compared just when the open is expected to fail.
    int error;
    // A part of the expected messages; nullptr means that the messages are not looked at.
    const char* diagnostic;
};

TEST(PDFileOpen, Cases) {
    const std::string plain = MakePdf(SimpleDocument());
    // The added line begins with a percent sign, so it is a PDF comment, and it pushes startxref
    // about 3000 bytes away from the end.
    std::string far = plain + "%" + std::string(3000, ' ') + "\n";
    // The newline in front keeps the search from stopping inside "startxref"; adding 1 then makes
    // the offset point at the x.
    const size_t xrefAt = plain.find("\nxref\n") + 1;
    // The stated offset is 5 bytes too low and lands in the text before the table. The open must
    // still find the table from there.
    const std::string early = Replaced(plain, "startxref\n" + std::to_string(xrefAt), "startxref\n" + std::to_string(xrefAt - 5));
    const std::string noRoot = Replaced(plain, "/Root 1 0 R", "");
    std::vector<std::string> v2 = SimpleDocument();
    v2[0] = "<< /Type /Catalog /Version /2.0 /Pages 2 0 R >>";
    const std::string version2 = MakePdf(v2);
    // The page tree root is written straight into the catalog, so it has no object number. The
    // file is expected to open all the same, with a message.
    const std::string directPages = MakePdf({"<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>"});
    // The table names itself as its predecessor, so following the chain without noting the visited
    // offsets would not end.
    const std::string loop = Replaced(plain, "/Root 1 0 R", "/Root 1 0 R /Prev " + std::to_string(xrefAt));
    // The misspelt word has the same length, so nothing else in the file moves.
    const std::string noStartxref = Replaced(plain, "startxref", "startxrex");
    const std::string carriageReturns = Replaced(plain, "xref\n0 4\n", "xref\r0 4 \r");
    // The two junk cases fence in how far the header is searched for: 700 bytes in front are
    // accepted, 1001 are not.
    const SOpenCase cases[] = {
        {"plain", plain, true, 0, nullptr},
        {"700 bytes of junk before the header", MakePdf(SimpleDocument(), "", std::string(700, 'j')), true, 0, nullptr},
        {"header at 1001", MakePdf(SimpleDocument(), "", std::string(1001, 'j')), false, kPDErrNoHeader, nullptr},
        {"startxref 3000 bytes before the end", far, true, 0, nullptr},
        {"offset 5 bytes before xref", early, true, 0, nullptr},
        {"trailer without /Root", noRoot, false, kPDErrTrailer, "could not scan trailer information"},
        {"catalog /Version /2.0", version2, false, kPDErrVersion2, nullptr},
        {"direct /Pages", directPages, true, 0, "pages root not found\n"},
        {"/Prev to itself", loop, true, 0, "cross-reference chain returns to"},
        {"no startxref", noStartxref, false, kPDErrStartXref, "error scanning xref position"},
        {"empty", "", false, kPDErrNoHeader, nullptr},
        {"CR line ends, a space after the subsection header", carriageReturns, true, 0, nullptr},
    };
    for (const SOpenCase& c : cases) {
        // Made anew for each case and before the open, so a message from an earlier case cannot
        // satisfy a later one.
        pdtest::CDiagnostics diag;
        PDFile file;
        const SOpened r = OpenText(file, c.pdf);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(r.error, c.error) << c.what;
        }
        if (c.diagnostic != nullptr) {
            EXPECT_NE(diag.Text().find(c.diagnostic), std::string::npos) << c.what << ": " << diag.Text();
        }
        // The direct /Pages case has no root object number, so page count and root are not checked
        // for it. In the other cases the catalog names object 2 as the root, with one page below
        // it.
        if (r.ok && std::string(c.what) != "direct /Pages") {
            EXPECT_EQ(file.GetPageCount(), 1) << c.what;
            EXPECT_EQ(file.PagesRoot(), 2) << c.what;
        }
    }
}

TEST(PDFileOpen, FromPathsWithTheirFlags) {
    // A writable array, because mkstemp replaces the X's with the name it chose.
    char name[] = "/tmp/pd-open-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::vector<std::string> bodies = SimpleDocument();
    // Becomes object 4, after the catalog, the page tree root and the single page.
    bodies.push_back("<< /Length 3 >>\nstream\nabc\nendstream");
    const std::string pdf = MakePdf(bodies);
    ASSERT_EQ(write(fd, pdf.data(), pdf.size()), static_cast<ssize_t>(pdf.size()));
    close(fd);
    // The same file is opened with each flag value. The one difference expected is that with 2
    // object 4 loads without its stream.
    for (int flags : {0, 1, 2}) {
        PDFile file;
        ASSERT_TRUE(file.Open(name, flags, "")) << flags;
        EXPECT_EQ(file.GetPageCount(), 1) << flags;
        std::unique_ptr<PDObj> s(file.LoadObject(4));
        ASSERT_NE(s, nullptr) << flags;
        EXPECT_EQ(s->Value()->HasStream(), flags != 2) << flags;
        EXPECT_EQ(file.GetPageId(0), 3);
        // Page indexes start at 0, so index 1 is past the single page. The answer is 0, which is
        // no page's object number, and the error is set to tell why.
        EXPECT_EQ(file.GetPageId(1), 0);
        EXPECT_EQ(file.Error(), kPDErrArgument);
    }
    unlink(name);
    PDFile missing;
    EXPECT_FALSE(missing.Open(name, 0, ""));
    // The file was just unlinked, so the path is valid but names nothing, and the system's own
    // error code is passed on. An empty path is refused as a bad argument instead.
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(missing.Open("", 0, ""));
    EXPECT_EQ(missing.Error(), kPDErrArgument);
}

TEST(PDFileOpen, VersionTwoOpensWhenAllowed) {
    std::vector<std::string> bodies = SimpleDocument();
    bodies[0] = "<< /Type /Catalog /Version /2.0 /Pages 2 0 R >>";
    const std::string pdf = MakePdf(bodies);
    PDFile file;
    // Has to be set before the open, since the version is judged there; the table of cases above
    // shows the same catalog refused without it.
    file.m_allowVersion2 = true;
    ASSERT_TRUE(OpenText(file, pdf).ok);
    EXPECT_EQ(std::string(file.Version().Data()), "2.0");
}

TEST(PDFileOpen, NewerSectionWinsAndHeaderlessSectionsAddNothing) {
    std::vector<std::string> bodies = SimpleDocument();
    bodies.push_back("(old)");
    std::string pdf = MakePdf(bodies);
    // The search runs from the end to get the last startxref. The 10 skips the word and its
    // newline, and stoul stops at the newline after the digits.
    const size_t firstXref = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    // The old file's size is the offset of whatever is appended, so this is where the new object 4
    // begins.
    const size_t at = pdf.size();
    pdf += "4 0 obj\n(new)\nendobj\n";
    const size_t xref = pdf.size();
    char line[64];
    // An entry in the classic table is 20 bytes: ten digits, a space, five digits, a space, the
    // letter, a space and a newline. The trailing space is part of that length.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    // The update lists object 4 alone and reaches the others through /Prev, so the catalog and the
    // page still come from the first table.
    pdf += "xref\n4 1\n" + std::string(line) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(firstXref) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok);
    std::unique_ptr<PDObj> o(file.LoadObject(4));
    ASSERT_NE(o, nullptr);
    // Compare gives 0 for equal texts. Object 4 is in both tables, so this shows that the entry of
    // the newer one is used.
    EXPECT_EQ(o->Value()->Text().Compare("(new)"), 0);

    // The same update written without its subsection header: the older entry stays.
    std::string headerless = Replaced(pdf, "xref\n4 1\n", "xref\n");
    PDFile file2;
    // The section still has its trailer, so the open goes on through /Prev to the first table.
    ASSERT_TRUE(OpenText(file2, headerless).ok);
    std::unique_ptr<PDObj> o2(file2.LoadObject(4));
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(o2->Value()->Text().Compare("(old)"), 0);
}

TEST(PDFileOpen, TableShiftedByOneIsRepaired) {
    // The table lists each object one number too high; the catalog (object 2) reveals it.
    const std::vector<std::string> bodies = {"(one)", "<< /Type /Catalog /Pages 3 0 R >>",
                                             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Type /Page /Parent 3 0 R >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Taken before the object is written, so it points at the object's number, as a table
        // entry must.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Two free entries come first where one is usual. The offset of object 1 therefore stands at
    // number 2, and /Root 2 0 R leads to "(one)" instead of the catalog.
    pdf += "xref\n0 6\n0000000000 65535 f \n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 6 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok) << file.Error();
    std::unique_ptr<PDObj> one(file.LoadObject(1));
    ASSERT_NE(one, nullptr);
    // Object 1 has a free entry in the table as written, so it can be read just if the numbers
    // were moved down by one.
    EXPECT_EQ(one->Value()->Text().Compare("(one)"), 0);
    EXPECT_EQ(file.GetPageCount(), 1);
    EXPECT_EQ(file.PageList()[0], 4);
}

TEST(PDFileOpen, NumbersOfTenMillionAndAboveAreIgnored) {
    std::string pdf = MakePdf(SimpleDocument());
    // The extra entry points at a real object, so what gets it ignored is its number and not a bad
    // offset.
    const size_t obj = pdf.find("3 0 obj");
    char line[64];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", obj);
    // Puts a further subsection for number 10000000 in front of the trailer. That is behind the
    // objects and the start of the table, so the other offsets still hold.
    pdf = Replaced(pdf, "trailer", "10000000 1\n" + std::string(line) + "trailer");
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok);
    // The entry must be absent from each way of asking: the test for it, loading, the shared
    // lookup and the list of numbers.
    EXPECT_FALSE(file.HasEntry(10000000));
    EXPECT_EQ(file.LoadObject(10000000), nullptr);
    EXPECT_EQ(file.GetObject(10000000), nullptr);
    for (std::int64_t n : file.EntryNumbers())
        EXPECT_LT(n, kPDMaxObjectNumber);
}

TEST(PDFileOpen, HostileCountsAreBoundedByTheData) {
    // A subsection that claims a billion entries, and a page count of two billion.
    std::vector<std::string> bodies = SimpleDocument();
    // The count contradicts /Kids, which names one page.
    bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>";
    const std::string counted = MakePdf(bodies);
    const std::string pdf = Replaced(counted, "xref\n0 4\n", "xref\n0 999999999\n");
    PDFile file;
    // Either outcome is accepted, but a refusal has to carry the trailer error. What matters is
    // that the claimed billion entries do not decide how much work or memory is spent.
    const SOpened r = OpenText(file, pdf);
    if (!r.ok) {
        EXPECT_EQ(r.error, kPDErrTrailer);
    }
    PDFile file2;
    ASSERT_TRUE(OpenText(file2, counted).ok);
    EXPECT_EQ(file2.GetPageCount(), 1);
    // The capacity is checked and not just the count, because space reserved from the claimed
    // /Count would not show in the number of pages.
    EXPECT_LT(file2.PageList().Capacity(), 100000);
}

TEST(PDFileOpen, SearchingForStreamEndsIsBoundedPerFile) {
    // Thousands of streams without "endstream" or a usable /Length: each search would run to
    // the end of the file.
    for (const char* length : {"1", "999999999"}) {
        std::vector<std::string> bodies = SimpleDocument(0);
        for (int i = 0; i < 5000; ++i)
            bodies.push_back(std::string("<< /Length ") + length + " >>\nstream\n" + std::string(200, 'x'));
        // The replacement below is as long as what it replaces, 8 bytes, so the offsets in the
        // table stay right. Starting at 200 leaves the beginning of the file alone.
        std::string pdf = MakePdf(bodies);
        // MakePdf ends every body with "endobj": take those out.
        for (size_t at = pdf.find("\nendobj\n", 200); at != std::string::npos; at = pdf.find("\nendobj\n", at + 1))
            pdf.replace(at, 8, "\n%ndobj\n");
        PDFile file;
        ASSERT_TRUE(OpenText(file, pdf).ok);
        // Created after the open, so it holds just the messages of loading the objects.
        pdtest::CDiagnostics diag;
        std::int64_t total = 0;
        for (std::int64_t n : file.EntryNumbers()) {
            std::unique_ptr<PDObj> o(file.LoadObject(n));
            if (o != nullptr && o->Value()->HasStream())
                total += o->Value()->StreamLength();
        }
        // 5000 bodies of more than 200 bytes make a file of over 1 MB. If each stream ran to the
        // end of the file, the lengths would add up to more than 2.5 GB, so the sum shows whether
        // the budget was kept.
        EXPECT_LE(total, kPDRecoveryFactor * static_cast<std::int64_t>(pdf.size()) + kPDRecoverySlack) << length;
        EXPECT_NE(diag.Text().find("budget used up"), std::string::npos) << length;
    }
}

// A file whose cross-reference is a stream with the given /W, entries and extra entries.
std::string XrefStreamPdf(const std::vector<std::string>& bodies, int w1, int w2, int w3, const std::string& extra,
                          std::string (*encode)(const std::string&) = nullptr, int rows = -1) {
    std::string s = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size();
    // The cross-reference stream takes the number after the last body and lists itself, so its own
    // offset is added to the others.
    const size_t self = bodies.size() + 1;
    offsets.push_back(xref);
    std::string data;
    // Writes a number with its highest byte first: 300 in width 2 gives the bytes 1 and 44. Width
    // 0 writes nothing. Byte places from 8 up are written as 0, because shifting a 64-bit value by
    // 64 or more is undefined.
    auto put = [&](std::uint64_t v, int width) {
        for (int b = width - 1; b >= 0; --b)
            data += static_cast<char>(b >= 8 ? 0 : (v >> (8 * b)) & 0xFF);
    };
    // The first row belongs to object 0, which is free. The stream has no /Index unless extra adds
    // one, so rows are numbered from 0.
    put(0, w1);
    put(0, w2);
    put(0, w3);
    for (size_t o : offsets) {
        put(1, w1);
        put(o, w2);
        put(0, w3);
    }
    (void)rows;
    // Encoded before the dictionary is written, because /Length must give the size of the encoded
    // bytes.
    const std::string body = encode != nullptr ? encode(data) : data;
    s += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) + " /Root 1 0 R /W [" +
         std::to_string(w1) + " " + std::to_string(w2) + " " + std::to_string(w3) + "] " + extra + " /Length " +
         std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
    return s;
}

TEST(PDXSObj, WidthsAndIndex) {
    PDFile a;
    // With a first width of 0 the rows carry no type, and the format then takes type 1, an object
    // at an offset.
    const std::string pdf = XrefStreamPdf(SimpleDocument(), 0, 2, 1, "");
    ASSERT_TRUE(OpenText(a, pdf).ok) << a.Error();
    ASSERT_NE(a.XrefStream(), nullptr);
    EXPECT_GT(a.XrefStream()->Lookup(3), 0);
    EXPECT_EQ(a.GetPageCount(), 1);
    // A field of 9 bytes does not fit a 64-bit number, and three zero widths make rows of no
    // length, by which no row count can be worked out. Both must be refused, not read.
    for (const auto& [w1, w2, w3] : std::vector<std::tuple<int, int, int>>{{1, 9, 1}, {0, 0, 0}}) {
        pdtest::CDiagnostics diag;
        PDFile b;
        const std::string refused = XrefStreamPdf(SimpleDocument(), w1, w2, w3, "");
        const SOpened r = OpenText(b, refused);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, kPDErrTrailer);
        EXPECT_NE(diag.Text().find("refused"), std::string::npos);
    }
}

TEST(PDXSObj, IndexFillsOnlyItsSubsections) {
    std::string data;
    // Five rows of 3 bytes: type 1, then a two-byte offset from 10 to 14. The third width is 0, so
    // that field has no byte here.
    for (int i = 0; i < 5; ++i) {
        data += '\x01';
        data += static_cast<char>(0);
        data += static_cast<char>(10 + i);
    }
    PDValue* v = PDValue::NewDictionary();
    PDDict* d = v->Dict();
    d->SaveAttrVal(d->AddKey("/W"), nullptr);
    PDBufferInput in("[1 2 0]", 7);
    PDParser p(&in);
    d->SaveAttrVal(d->AddKey("/W"), p.ReadValue());
    // Two subsections: three numbers from 0 and two numbers from 10. The rows follow one another
    // in the data without a gap for 3 to 9.
    PDBufferInput in2("[0 3 10 2]", 10);
    PDParser p2(&in2);
    d->SaveAttrVal(d->AddKey("/Index"), p2.ReadValue());
    d->SaveAttrVal(d->AddKey("/Size"), PDValue::NewInteger(12));
    v->AssignStream(data.data(), static_cast<std::int64_t>(data.size()), nullptr);
    PDXSObj xs;
    xs.SetValue(v);
    ASSERT_TRUE(xs.Build(nullptr));
    for (int n : {0, 1, 2, 10, 11})
        EXPECT_NE(xs.Find(n), nullptr) << n;
    for (int n : {3, 4, 9, 12})
        EXPECT_EQ(xs.Find(n), nullptr) << n;
    // Number 10 takes the fourth row, after 0, 1 and 2, and that row holds 10 + 3.
    EXPECT_EQ(xs.Lookup(10), 13);
}

std::string PngSubRows(const std::string& data) {
    // Rows of 4 columns with the Sub filter, then deflated.
    std::string rows;
    for (size_t r = 0; r < data.size(); r += 4) {
        // Each row starts with its filter type; 1 is Sub, which stores the difference from the
        // byte to the left.
        rows += '\x01';
        unsigned char previous = 0;
        for (size_t c = 0; c < 4; ++c) {
            // A last row that is too short is filled with zeros, so the decoder gets rows of full
            // length.
            const unsigned char b = r + c < data.size() ? static_cast<unsigned char>(data[r + c]) : 0;
            // The difference wraps at 256. The row 1, 0, 9, 0 for the first object becomes 1, 255,
            // 9, 247, and adding up from the left gives it back.
            rows += static_cast<char>(b - previous);
            previous = b;
        }
    }
    return Deflated(rows);
}

TEST(PDXSObj, PngPredictorRows) {
    // The four columns are the widths 1 + 2 + 1, so one PNG row is one entry. A predictor of 10 or
    // more says just that PNG rows are used; the filter is read from each row, so 12 goes with
    // rows marked 1.
    const std::string pdf = XrefStreamPdf(SimpleDocument(), 1, 2, 1, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", PngSubRows);
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok) << file.Error();
    EXPECT_EQ(file.GetPageCount(), 1);
    // The first object follows the header line "%PDF-1.5\n", which is 9 bytes long.
    EXPECT_EQ(file.XrefStream()->Lookup(1), 9);
}

TEST(PDOSObj, ObjectsFromAnObjectStream) {
    const std::string objects = "<< /Type /Pages /Kids [4 0 R] /Count 1 >> (a\\(b) << /Type /Page /Parent 2 0 R >>";
    // Pairs of object number and offset, counted from /First. The page tree root is 41 characters
    // long and a space follows, so object 3 is at 42; its 6 characters and a space put object 4 at
    // 49. A change to the objects needs new offsets here.
    const std::string header = "2 0 3 42 4 49 ";
    const std::string packed = Deflated(header + objects);
    std::string s = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    offsets.push_back(s.size());
    s += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.push_back(s.size());
    s += "5 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
         std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
    const size_t xref = s.size();
    std::string data;
    // Two bytes hold the middle field, so the offsets must stay below 65536; this file is far
    // smaller.
    auto entry = [&](int type, std::uint32_t f2, int f3) {
        data += static_cast<char>(type);
        data += static_cast<char>(f2 >> 8);
        data += static_cast<char>(f2 & 0xFF);
        data += static_cast<char>(f3);
    };
    // The rows go by object number from 0. In a row of type 2 the second field is the number of
    // the object stream, 5, and the third the place inside it.
    entry(0, 0, 0);
    entry(1, static_cast<std::uint32_t>(offsets[0]), 0);
    entry(2, 5, 0);
    entry(2, 5, 1);
    entry(2, 5, 2);
    entry(1, static_cast<std::uint32_t>(offsets[1]), 0);
    entry(1, static_cast<std::uint32_t>(xref), 0);
    s += "6 0 obj\n<< /Type /XRef /Size 7 /Root 1 0 R /W [1 2 1] /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    PDFile file;
    ASSERT_TRUE(OpenText(file, s).ok) << file.Error();
    std::unique_ptr<PDObj> str(file.LoadObject(3));
    ASSERT_NE(str, nullptr);
    // The text keeps its brackets and the backslash: strings are stored as written, not decoded.
    EXPECT_EQ(str->Value()->Text().Compare("(a\\(b)"), 0);
    // An object from an object stream has generation 0 by the format and no place of its own in
    // the file, which is shown as offset 0.
    EXPECT_EQ(str->m_generation, 0);
    EXPECT_EQ(str->m_offset, 0);
    EXPECT_EQ(file.GetPageCount(), 1);
    EXPECT_EQ(file.PageList()[0], 4);
}

struct SPageCase {
    const char* what;
    std::vector<std::string> bodies;
    // Object numbers in the order in which the walk should list them.
    std::vector<std::int64_t> pages;
    const char* diagnostic;
};

TEST(PDFilePages, Trees) {
    // Where a tree names a node twice, the second visit is reported and skipped. In the
    // shared-node case object 3 is listed twice under a /Count of 2, yet page 4 appears once. The
    // message names the object that is met again or the one that leads back to it.
    const SPageCase cases[] = {
        {"three pages", SimpleDocument(3), {3, 4, 5}, nullptr},
        {"indirect /Kids array",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R /Count 2 >>", "[4 0 R 5 0 R]",
          "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"},
         {4, 5},
         nullptr},
        {"a node listing itself",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R >>"},
         {3},
         "object id recursion in /Pages object 2\n"},
        {"a two-node cycle",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
          "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"},
         {4},
         "object id recursion in /Pages object 3\n"},
        {"a shared node walked once",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
          "<< /Type /Pages /Kids [4 0 R] /Parent 2 0 R >>", "<< /Type /Page /Parent 3 0 R >>"},
         {4},
         "object id recursion"},
    };
    for (const SPageCase& c : cases) {
        pdtest::CDiagnostics diag;
        const std::string pdf = MakePdf(c.bodies);
        PDFile file;
        ASSERT_TRUE(OpenText(file, pdf).ok) << c.what;
        file.ReadPageTree();
        std::vector<std::int64_t> pages;
        for (int i = 0; i < file.PageList().Count(); ++i)
            pages.push_back(file.PageList()[i]);
        EXPECT_EQ(pages, c.pages) << c.what;
        if (c.diagnostic != nullptr) {
            EXPECT_NE(diag.Text().find(c.diagnostic), std::string::npos) << c.what << ": " << diag.Text();
        }
        // A second walk checks the list instead of appending.
        file.ReadPageTree();
        EXPECT_EQ(file.PageList().Count(), static_cast<int>(c.pages.size())) << c.what;
    }
}

TEST(PDFilePages, DeepTreeIsCapped) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // Builds a chain of 1198 nodes, objects 2 to 1199, each with the next as its one child. The
    // page added after the loop is object 1200, so no number repeats and the depth alone must stop
    // the walk.
    for (int i = 2; i < 1200; ++i)
        bodies.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] /Count 1 /Parent 1 0 R >>");
    bodies.push_back("<< /Type /Page /Parent 2 0 R >>");
    const std::string pdf = MakePdf(bodies);
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok);
    pdtest::CDiagnostics diag;
    // The open itself succeeds; it is the walk that reports failure, so a caller can tell a
    // cut-off tree from a complete one.
    EXPECT_FALSE(file.ReadPageTree());
    EXPECT_NE(diag.Text().find("page tree deeper than"), std::string::npos);
}

TEST(PDObj, IndirectNumbersCollapse) {
    std::vector<std::string> bodies = SimpleDocument();
    // Object 4 uses a reference where a reference's own number belongs. Object 5 holds 9, so "5 0
    // R 0 R" is read as "9 0 R".
    bodies.push_back("[5 0 R 0 R /X]");
    bodies.push_back("9");
    const std::string pdf = MakePdf(bodies);
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok);
    std::unique_ptr<PDObj> o(file.LoadObject(4));
    ASSERT_NE(o, nullptr);
    const PDValue* first = o->Value()->First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Type(), PDValue::eReference);
    EXPECT_EQ(first->Number(), 9);
    // The collapsed reference has to leave the list as one element, so /X comes directly after it
    // and the array counts two elements.
    ASSERT_NE(first->Next(), nullptr);
    EXPECT_EQ(first->Next()->Text().Compare("/X"), 0);
    EXPECT_EQ(o->Value()->Number(), 2);
}

TEST(PDFileObjects, ResourcesAreInherited) {
    std::vector<std::string> bodies = SimpleDocument();
    // The resources are put on the page tree root, object 2, while the lookup starts from the
    // page, object 3.
    bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << >> >> >>";
    const std::string pdf = MakePdf(bodies);
    PDFile file;
    ASSERT_TRUE(OpenText(file, pdf).ok);
    std::unique_ptr<PDObj> page(file.LoadObject(3));
    ASSERT_NE(page, nullptr);
    PDDict* r = file.GetResources(page.get(), false);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->GetAt(11), nullptr);
    // The reverse of GetPageId: from object number 3 back to index 0.
    EXPECT_EQ(file.PageIndex(3), 0);
}

} // namespace
