// The PD layer's plain file output: header, object numbers and renumbering, the token writer's
// lines, objects and streams, the page tree of six kids per node, the cross-reference table and
// trailer, memory output, write failures, and encrypted output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdsecurity.h"
#include "linearizer/pdstream.h"
#include "pdf/objects/string.h"

namespace {

namespace fs = std::filesystem;

// Copies the output as raw bytes with an explicit length, since the header and encrypted data are
// binary and may contain zero bytes.
std::string Output(const PDFile& f) {
    return std::string(reinterpret_cast<const char*>(f.OutputData()),
                       static_cast<std::size_t>(f.OutputLength()));
}

// A dictionary value with one entry.
PDValue* Dict(const char* key, PDValue* value) {
    // The caller owns the dictionary: it either goes into a PDObj or is released with
    // PDValue::Free.
    PDValue* d = PDValue::NewDictionary();
    d->Dict()->SaveAttrVal(d->Dict()->AddKey(key), value);
    return d;
}

// The shell returns a non-zero status when the tool is not installed, so the external checks are
// left out rather than failed.
bool HaveQpdf() {
    return std::system("qpdf --version > /dev/null 2>&1") == 0;
}

// Writes n pages (each a dictionary with /Type /Page and its /Parent) and closes.
std::string PagesDocument(int n, PDFile& f) {
    // EXPECT is used here because gtest's ASSERT macros need a function that returns void.
    EXPECT_GT(f.OpenOutputBuffer(), 0);
    for (int i = 0; i < n; ++i) {
        // The page's number is reserved before the page is written: AddPage needs it to choose the
        // tree node, and that node's number must be in /Parent by the time the page goes out.
        const std::int64_t page = f.NewObjectNumber();
        const std::int64_t parent = f.AddPage(page);
        PDValue* v = Dict("/Type", new PDValue("/Page"));
        v->Dict()->SaveAttrVal(v->Dict()->AddKey("/Parent"), PDValue::NewReference(parent));
        v->Dict()->SaveAttrVal(v->Dict()->AddKey("/MediaBox"), new PDValue("[0 0 10 10]"));
        PDObj obj(PDObj::eOther, v, nullptr);
        // The object has to carry the number that AddPage was given, otherwise the tree's kid
        // would refer to an object that does not exist.
        obj.m_number = page;
        EXPECT_TRUE(obj.Write(&f, 0));
    }
    // The page tree, cross-reference table and trailer come out at Close, so the output is a
    // readable document only from here on.
    EXPECT_TRUE(f.Close());
    return Output(f);
}

TEST(FileWrite, HeaderComesBeforeTheFirstObjectAndAnObjectIsWrittenOnce) {
    PDFile f;
    ASSERT_GT(f.OpenOutputBuffer(), 0);
    // Mapping the number ahead of BeginObject shows that both use the same mapping: 7 of source 0
    // is written under the number returned here.
    const std::int64_t n = f.MapNumber(7, 0);
    ASSERT_TRUE(f.BeginObject(7, 0));
    ASSERT_TRUE(f.WriteInteger(1));
    ASSERT_TRUE(f.EndObject());
    // The header is 10 bytes for the version line and 7 for the binary marker line, 17 in all,
    // which is why the tests skip 17 bytes to reach the first object.
    EXPECT_EQ(Output(f).substr(0, 17), std::string("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n"));
    // Output numbers are offset by kOutputNumber to tell them from source numbers; the remainder
    // is what appears in the file.
    EXPECT_EQ(Output(f).substr(17), std::to_string(n % PDFile::kOutputNumber) + " 0 obj\r\n1\r\nendobj\r\n");
    EXPECT_FALSE(f.BeginObject(7, 0));
    EXPECT_EQ(f.Error(), kPDErrWrittenTwice);
}

TEST(FileWrite, NumbersMapOnceAndReleasedOnesComeFirst) {
    PDFile f;
    ASSERT_GT(f.OpenOutputBuffer(), 0);
    const std::int64_t a = f.MapNumber(12, 0);
    EXPECT_GE(a, PDFile::kOutputNumber);
    EXPECT_EQ(f.MapNumber(12, 0), a);
    // A number is mapped per source: 12 of the new source is another object than 12 of source 0.
    const int source = f.AddSource();
    EXPECT_NE(f.MapNumber(12, source), a);
    EXPECT_EQ(f.MapNumber(a, source), a); // output numbers stay
    // Zero is no object and stays zero.
    EXPECT_EQ(f.MapNumber(0, 0), 0);
    const std::int64_t b = f.NewObjectNumber();
    f.ReleaseNumber(b);
    // The counter is read after the release. Taking the released number back must leave it
    // unchanged, which proves that no fresh number was used.
    const std::int64_t next = f.NextObjectNumber();
    EXPECT_EQ(f.NewObjectNumber(), b);
    EXPECT_EQ(f.NextObjectNumber(), next);
    // References in a value are renumbered through the source.
    PDValue* v = Dict("/A", PDValue::NewReference(12));
    // Works in place: the reference to 12 becomes the output number a that was mapped above.
    f.RenumberValue(v, 0);
    EXPECT_EQ(v->Dict()->Get("/A")->Number(), a);
    PDValue::Free(v);
}

TEST(FileWrite, LongArraysWrapBeforeColumn75) {
    PDFile f;
    ASSERT_GT(f.OpenOutputBuffer(), 0);
    PDValue* a = PDValue::NewArray();
    for (int i = 1; i <= 60; ++i)
        AppendEl(a, PDValue::NewReference(i));
    ASSERT_TRUE(f.BeginObject(f.NewObjectNumber(), 0));
    ASSERT_TRUE(f.WriteValue(a, 0));
    ASSERT_TRUE(f.EndObject());
    PDValue::Free(a);
    // Skips the 17 header bytes, so that the lines counted are those of the object alone.
    std::istringstream lines(Output(f).substr(17));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // getline splits at LF and leaves the CR, which does not count towards the line's width.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LE(line.size(), 75u) << line;
        // A line break takes the place of the separating space, so no line may start with one.
        EXPECT_TRUE(line.empty() || line[0] != ' ') << line;
        ++count;
    }
    // Unwrapped, the object would be three lines: the obj line, the array and endobj. More than
    // four means that the array was split.
    EXPECT_GT(count, 4);
}

TEST(FileWrite, StreamEndingInALineBreakBeyondItsLengthGetsNoExtraBreak) {
    struct SCase {
        std::string data;
        int length;
        std::string expectedTail;
    };
    const SCase cases[] = {
        {"abc\n", 3, "abc\nendstream"},     // one byte longer than /Length, ends with LF
        {"abc\n", 4, "abc\n\r\nendstream"}, // /Length fits: the break follows
        {"abc", 3, "abc\r\nendstream"},
    };
    for (const SCase& c : cases) {
        PDFile f;
        ASSERT_GT(f.OpenOutputBuffer(), 0);
        // /Length is set by hand and may disagree with the number of bytes in the stream, as in
        // the first case with 4 bytes and a /Length of 3.
        PDValue* v = Dict("/Length", PDValue::NewInteger(c.length));
        v->TakeStream(static_cast<unsigned char*>(std::malloc(c.data.size() + 1)),
                      static_cast<std::int64_t>(c.data.size()));
        // The buffer is filled after the value has taken it, so this copy must come before Write.
        std::memcpy(const_cast<unsigned char*>(v->StreamData()), c.data.data(), c.data.size());
        PDObj obj(PDObj::eOther, v, nullptr);
        ASSERT_TRUE(obj.Write(&f, 0));
        const std::string out = Output(f);
        // Searching from the stream keyword to endobj fixes every byte between them; a missing or
        // doubled break makes the search fail.
        EXPECT_NE(out.find("stream\r\n" + c.expectedTail + "\r\nendobj"), std::string::npos) << out;
    }
}

TEST(FileWrite, ThirteenPagesGiveThreeNodesUnderOneRoot) {
    PDFile f;
    const std::string out = PagesDocument(13, f);
    PDLInput in;
    ASSERT_TRUE(in.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size())));
    EXPECT_EQ(in.GetPageCount(), 13);
    std::size_t nodes = 0;
    for (std::size_t at = out.find("/Type /Pages"); at != std::string::npos;
         at = out.find("/Type /Pages", at + 1))
        ++nodes;
    // 13 pages at six per node fill 6, 6 and 1, hence three nodes below the root.
    EXPECT_EQ(nodes, 4u); // three bottom-level nodes and the root
    EXPECT_NE(out.find("/Count 13"), std::string::npos);
    EXPECT_NE(out.find("/Count 6"), std::string::npos);
    // The line break is part of the search text, as "/Count 1" alone would also match the root's
    // "/Count 13".
    EXPECT_NE(out.find("/Count 1\r\n"), std::string::npos);
    if (HaveQpdf()) {
        // The process id keeps test runs that share the temporary folder apart.
        const fs::path p = fs::temp_directory_path() / ("pdl-write-" + std::to_string(getpid()) + ".pdf");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before qpdf reads it.
        std::ofstream(p, std::ios::binary) << out;
        EXPECT_EQ(std::system(("qpdf --check " + p.string() + " > /dev/null 2>&1").c_str()), 0);
        fs::remove(p);
    }
    // More pages: a second level of nodes.
    PDFile g;
    // 50 pages need nine bottom nodes, eight full ones and one with 2 pages. That is more than
    // six, so they cannot all hang from one root.
    const std::string many = PagesDocument(50, g);
    PDLInput in2;
    ASSERT_TRUE(in2.OpenBuffer(many.data(), static_cast<std::int64_t>(many.size())));
    EXPECT_EQ(in2.GetPageCount(), 50);
}

TEST(FileWrite, CrossReferenceTableChainsTheFreeEntries) {
    PDFile f;
    ASSERT_GT(f.OpenOutputBuffer(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.BeginObject(f.NewObjectNumber(), 0));
        ASSERT_TRUE(f.WriteToken("null"));
        ASSERT_TRUE(f.EndObject());
    }
    f.NewObjectNumber(); // 4: allocated, never written
    ASSERT_TRUE(f.Close());
    const std::string out = Output(f);
    // Searching backwards for the keyword with its subsection start "0 " passes over startxref,
    // which is followed by a byte offset.
    const std::size_t xref = out.rfind("xref\r\n0 ");
    ASSERT_NE(xref, std::string::npos);
    // The position 9 expected below is "xref", a line break, "0 " and a one-digit entry count, so
    // the document must stay under ten entries.
    const std::string table = out.substr(xref);
    // Entry 0 points at the first free number, 4, which points at 0 (the end of the chain).
    EXPECT_EQ(table.find("\r\n0000000004 65535 f\r\n"), 9u) << table;
    // The leading " n" shows that the free entry directly follows one in use, here object 3.
    EXPECT_NE(table.find(" n\r\n0000000000 00000 f\r\n"), std::string::npos) << table;
    PDLInput in;
    EXPECT_TRUE(in.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size()))); // catalog and pages
}

TEST(FileWrite, MemoryOutputStaysReadableAndIdentifiersDiffer) {
    PDFile a, b;
    const std::string x = PagesDocument(1, a), y = PagesDocument(1, b);
    ASSERT_FALSE(x.empty());
    // A new file has the same value in both halves of its identifier, while two files with equal
    // content still get different ones.
    EXPECT_EQ(a.DocumentId(0).Compare(a.DocumentId(1)), 0);
    EXPECT_NE(a.DocumentId(0).Compare(b.DocumentId(0)), 0);
    EXPECT_EQ(Output(a), x); // after Close
}

// /dev/full opens normally and then refuses data as a full disk would.
TEST(FileWrite, FailedWritesAnswerFalse) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    PDFile f;
    ASSERT_TRUE(f.OpenOutput("/dev/full"));
    PDStream s;
    // One mebibyte is meant to outgrow any modest buffer. The failure may still surface in
    // WriteObject or only in Close, so the test asks that not both succeed.
    s.m_data = PDString(std::string(1 << 20, 'x').c_str());
    f.WriteBytes("x", 1);
    const bool written = s.WriteObject(&f, 0) != 0;
    const bool closed = f.Close();
    EXPECT_FALSE(written && closed);
    PDFile g;
    EXPECT_FALSE(g.OpenOutput("/nonexistent-folder/x.pdf"));
    // The file never opened, so writing reports zero bytes.
    EXPECT_EQ(g.WriteBytes(nullptr, 1), 0);
}

// An encrypted plain output: strings and streams open with either password.
TEST(FileWrite, EncryptedOutputOpensWithEitherPassword) {
    struct SCase {
        int bits;
        const char* method;
        int revision;
    };
    // Key length and method together decide the revision: V2 gives 2 at 40 bits but 3 at 128.
    const SCase cases[] = {{40, "V2", 2}, {128, "V2", 3}, {128, "AESV2", 4}, {256, "AESV3", 6}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.revision);
        PDFile f;
        ASSERT_GT(f.OpenOutputBuffer(), 0);
        // Encryption is set up before the first object, so that the objects below are written
        // encrypted; "u" and "o" are the two passwords tried later.
        ASSERT_TRUE(f.SetOutputEncryption(PDF::CString("u"), PDF::CString("o"), -4, c.bits, c.method));
        PDStream content;
        content.m_data = "BT (Hidden words) Tj ET";
        content.m_compress = true;
        // The content goes out first because the page needs its number for /Contents.
        const std::int64_t contentNumber = content.WriteObject(&f, 0);
        ASSERT_NE(contentNumber, 0);
        const std::int64_t page = f.NewObjectNumber();
        PDValue* v = Dict("/Type", new PDValue("/Page"));
        v->Dict()->SaveAttrVal(v->Dict()->AddKey("/Parent"), PDValue::NewReference(f.AddPage(page)));
        v->Dict()->SaveAttrVal(v->Dict()->AddKey("/Contents"), PDValue::NewReference(contentNumber));
        v->Dict()->SaveAttrVal(v->Dict()->AddKey("/T"), new PDValue("(Secret label)"));
        PDObj obj(PDObj::eOther, v, nullptr);
        obj.m_number = page;
        ASSERT_TRUE(obj.Write(&f, 0));
        ASSERT_TRUE(f.Close());
        const std::string out = Output(f);
        // Only the label is a useful probe: the content stream is compressed, so its words would
        // be unreadable even without encryption.
        EXPECT_EQ(out.find("Secret"), std::string::npos);
        for (const char* pw : {"u", "o"}) {
            PDLInput in;
            ASSERT_TRUE(in.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size()), false, pw));
            ASSERT_NE(in.Security(), nullptr);
            EXPECT_EQ(in.Security()->Revision(), c.revision);
            ASSERT_EQ(in.GetPageCount(), 1);
            std::unique_ptr<PDObj> p(in.LoadObject(in.GetPageId(0)));
            ASSERT_NE(p, nullptr);
            PDString label;
            const PDValue* t = p->Value()->Dict()->Get("/T");
            ASSERT_NE(t, nullptr);
            // The loaded value keeps the string in its written form, so it is decoded to plain
            // bytes before the comparison.
            PDDecodeString(t->Text().Data(), t->Text().Length(), true, label);
            EXPECT_EQ(label.Compare("Secret label"), 0);
            // LoadObject hands over ownership, hence the unique_ptr.
            std::unique_ptr<PDObj> cs(in.LoadObject(p->Value()->Dict()->Get("/Contents")->Number()));
            PDStream decoded;
            ASSERT_TRUE(decoded.Decode(cs->Value(), &in));
            EXPECT_EQ(decoded.m_data.Compare("BT (Hidden words) Tj ET"), 0);
        }
        PDLInput wrong;
        // A wrong password does not make OpenBuffer fail. It shows in Security() being null, so
        // callers must look at both.
        ASSERT_TRUE(wrong.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size()), false, "x"));
        EXPECT_EQ(wrong.Security(), nullptr);
        if (HaveQpdf()) {
            const fs::path path =
                fs::temp_directory_path() / ("pdl-write-enc-" + std::to_string(getpid()) + ".pdf");
            std::ofstream(path, std::ios::binary) << out;
            EXPECT_EQ(
                std::system(("qpdf --password=o --check " + path.string() + " > /dev/null 2>&1").c_str()), 0);
            fs::remove(path);
        }
    }
}

} // namespace
