/*
 * Checks the PDF text that the generator writes for objects, from single values up to whole files
 * with streams. Small builders make the values, and Write or Render runs a generator over them and
 * returns its output as a string to compare. Tests of indirect objects also need a CFileImpl,
 * which hands out the object numbers and keeps the positions of what was written. Where a value
 * may be written in several ways, qpdf serves as an independent reader, and those checks are
 * skipped when it is not installed. Helper functions for numbers, strings and binary output are
 * tested directly.
 */
#include "pdf/objects/generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "generator_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "pdf/objects/xreftable.h"
#include "streams/flate.h"
#include "streams/memorystream.h"

using namespace pdfa_test;
using PDF::CGenerator;
using PDF::CObject;
using PDF::CObjectPtr;

namespace {

CObjectPtr Int(int64_t n) { return new PDF::CIntegerObject(n); }
CObjectPtr Real(double d) { return new PDF::CRealObject(d); }
// Takes a C string, so a name ends at the first zero byte and cannot contain one.
CObjectPtr Name(const char* s) { return new PDF::CNameObject(s); }
// Passes the length along, so zero bytes inside the string survive; one of the cases writes such a
// string as <00>.
CObjectPtr Str(const std::string& s) { return new PDF::CStringObject(s.data(), static_cast<int>(s.size())); }

// A null pointer is accepted and written as the word null.
std::string Write(CObject* p) {
    return Render([&](CGenerator& g) { g.WriteObject(p); });
}

// Every value kind in its written form.
TEST(Generator, ScalarForms) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct SCase {
        CObjectPtr value;
        const char* expected;
    } cases[] = {
        {CObjectPtr(), "null"},
        {new PDF::CBooleanObject(true), "true"},
        {new PDF::CBooleanObject(false), "false"},
        {Int(0), "0"},
        {Int(-12), "-12"},
        {Int(INT64_MAX), "9223372036854775807"},
        {Int(INT64_MIN), "-9223372036854775808"},
        {Real(2.5), "2.5"},
        {Real(-0.0), "0"},
        {Real(1e-40), "0"},
        {Real(kNaN), "0"},
        {Real(0.5), "0.5"},
        {Real(1.0), "1"},
        // The fewest digits that read back as the value.
        {Real(1.0 / 3.0), "0.3333333333333333"},
        {Real(123456789.123456789), "123456789.12345679"},
        {Real(9.99999999999999), "9.99999999999999"},
        {Real(2555.2969), "2555.2969"},
        {Real(1e20), "100000000000000000000.0"},
        {Real(1e18), "1000000000000000000.0"},
        {Real(2147483647.0), "2147483647"},
        {Real(-0.001), "-0.001"},
        {Real(1e300), "340300000000000000000000000000000000000.0"},
        {Real(-1e300), "-340300000000000000000000000000000000000.0"},
        {Str("abc"), "(abc)"},
        {Str(std::string(1, '\0')), "<00>"},
        {Str("a(b"), "(a\\(b)"},
        {Str("\x80\x81"), "<8081>"},
        {Str(""), "<>"},
        {Str("a\\b\n\r\t\b\f)"), "(a\\\\b\\n\\r\\t\\b\\f\\))"},
        // Literal 2 + 4 + 1 + 1 = 8 equals hexadecimal 2 * 3 + 2: a tie is hexadecimal.
        {Str("\x01xy"), "<017879>"},
        {Str("\x01xyz"), "(\\001xyz)"},
        {Name("A B\xE9"), "/A#20B#E9"},
        {Name(""), "/"},
        {Name("a#b"), "/a#23b"},
        {Name("()<>[]{}/%"), "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
        {Name("\x7F~!"), "/\x7F~!"},
        {new PDF::CArrayObject(), "[]"},
        {new PDF::CDictionaryObject(), "<<\n>>"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Write(c.value.Get()), c.expected) << c.expected;
}

TEST(Generator, ContainersAndCompactForm) {
    CObjectPtr pDict = new PDF::CDictionaryObject();
    // Entries are written in the order they were added, and the expected texts depend on it.
    pDict->AddEntry("Type", Name("Page"));
    pDict->AddEntry("Count", Int(3));
    EXPECT_EQ(Write(pDict.Get()), "<<\n/Type /Page\n/Count 3\n>>");

    CObjectPtr pInner = new PDF::CDictionaryObject();
    pInner->AddEntry("K", Int(1));
    CObjectPtr pOuter = new PDF::CDictionaryObject();
    pOuter->AddEntry("W", Int(4));
    pOuter->AddEntry("D", pInner);
    pOuter->AddEntry("N", Name("x"));
    // Only the top level is compact.
    EXPECT_EQ(Render([&](CGenerator& g) { g.WriteObjectCompact(pOuter.Get()); }), "<</W 4/D <<\n/K 1\n>>/N /x>>");
    EXPECT_EQ(Write(pOuter.Get()), "<<\n/W 4\n/D <<\n/K 1\n>>\n/N /x\n>>");

    CObjectPtr pArray = new PDF::CArrayObject();
    pArray->Add(Int(1));
    pArray->Add(Name("A"));
    pArray->Add(Str("x"));
    // A null element keeps its place in the array and is written as null.
    pArray->Add(CObjectPtr());
    pArray->Add(Real(0.25));
    EXPECT_EQ(Write(pArray.Get()), "[1 /A (x) null 0.25]");

    PDF::CFileImpl file;
    // The number 7 and generation 2 given here come back in the reference "7 2 R": inside a
    // container an indirect object is written as a reference, not as its value.
    CObjectPtr pRef = file.CreateIndirectObject(7, 2, 3);
    ASSERT_FALSE(pRef.IsNull());
    pArray->Add(pRef);
    EXPECT_EQ(Write(pArray.Get()), "[1 /A (x) null 0.25 7 2 R]");
}

TEST(Generator, HeaderAndNumbersHelpers) {
    EXPECT_EQ(Render([](CGenerator& g) { g.WriteHeader(); }), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");

    // The size includes the terminator, so 6 leaves five digits and 42 is filled to 00042. Zero
    // fill drops the sign, and a number that is too long keeps its last digits: 123456 in 4 bytes
    // becomes 456.
    struct SDecimal {
        int64_t value;
        size_t size;
        bool zeroFill;
        const char* expected;
    } decimals[] = {
        {0, 8, false, "0"},         {-12, 8, false, "-12"},       {42, 6, true, "00042"},
        {-42, 6, true, "00042"},    {123456, 4, false, "456"},    {INT64_MIN, 24, false, "-9223372036854775808"},
    };
    for (const SDecimal& d : decimals) {
        char buffer[32];
        EXPECT_STREQ(PDF::FormatDecimal(d.value, buffer, d.size, d.zeroFill), d.expected) << d.expected;
    }
    char hex[16];
    // Seven bytes leave six digits, so BEEF gets two leading zeros.
    EXPECT_STREQ(PDF::FormatHex(0xBEEF, hex, 7, true), "00BEEF");
    EXPECT_STREQ(PDF::FormatHex(0xABC, hex, 16, false), "ABC");

    // Both parsers read the same text. Spaces between digits are passed over (" 1 2" is 12), a
    // minus counts even behind the digits ("7-" is -7), and a letter ends the number ("12x3" is
    // 12). The integer form ends at the decimal point.
    struct SNumber {
        const char* text;
        int64_t integer;
        double real;
    } numbers[] = {
        {"123", 123, 123}, {" 1 2", 12, 12}, {"-5", -5, -5}, {"7-", -7, -7}, {"12x3", 12, 12},
        {"3.25", 3, 3.25}, {"", 0, 0},
    };
    for (const SNumber& n : numbers) {
        EXPECT_EQ(PDF::atol(n.text), n.integer) << n.text;
        EXPECT_DOUBLE_EQ(PDF::atof(n.text), n.real) << n.text;
    }
    EXPECT_EQ(PDF::atol(nullptr), 0);
    EXPECT_EQ(PDF::atof(nullptr), 0.0);
}

TEST(Generator, StringEncoderLimits) {
    const unsigned char bytes[] = {'a', 'b', 'c'};
    char small[5];
    EXPECT_EQ(PDF::stoa(bytes, 3, small, sizeof small), 0); // "(abc)" needs 6 bytes with the NUL
    // On failure the buffer holds an empty string, not the part that would have fitted.
    EXPECT_STREQ(small, "");
    char fits[6];
    EXPECT_EQ(PDF::stoa(bytes, 3, fits, sizeof fits), 5);
    EXPECT_STREQ(fits, "(abc)");

    // A long string grows the scratch buffer; the form is chosen as for short ones.
    std::string big(200000, '\xFF');
    PDF::CScratchBuffer scratch;
    const int n = PDF::EncodeString(reinterpret_cast<const unsigned char*>(big.data()), 200000, scratch);
    // Stops the test on a mismatch because n is used as an index below.
    ASSERT_EQ(n, 400002);
    // The extra byte is for the terminator. With the multiple of 65536 checked next, the capacity
    // is at least 7 * 65536 = 458752.
    EXPECT_GE(scratch.GetCapacity(), 400003u);
    EXPECT_EQ(scratch.GetCapacity() % 65536, 0u);
    EXPECT_EQ(std::string(scratch.GetData(), 3), "<FF");
    EXPECT_EQ(scratch.GetData()[n - 1], '>');
}

TEST(Generator, BinaryWrites) {
    for (bool bigEndian : {false, true}) {
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory = new BSE::CMemoryStream();
        {
            // The byte order belongs to the stream; the two write functions are called the same
            // way for both orders.
            BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut = new BSE::CBufferedOutputStream(pMemory.Get(), bigEndian);
            EXPECT_TRUE(PDF::WriteUInt16(pOut.Get(), 0x0102));
            EXPECT_TRUE(PDF::WriteUInt64(pOut.Get(), 0x0304050607080910ull));
            // The stream buffers its output, so the bytes have to be flushed before the memory
            // stream is read.
            pOut->Flush();
        }
        const std::string expected = bigEndian ? std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x10", 10)
                                               : std::string("\x02\x01\x10\x09\x08\x07\x06\x05\x04\x03", 10);
        EXPECT_EQ(StreamBytes(pMemory.Get()), expected);
    }
}

TEST(Generator, Placeholders) {
    // Four bytes of contents are reserved, written as eight hexadecimal zeros between angle
    // brackets.
    BSE::CObjectPtr<PDF::CContentsObject> pContents = new PDF::CContentsObject(4);
    // The range object is tied to the contents object whose place it describes. It is written
    // first, when that place is not known yet, so it puts out ten-digit numbers as placeholders.
    CObjectPtr pRange = new PDF::CByteRangeObject(pContents.Get());
    CObjectPtr pDict = new PDF::CDictionaryObject();
    pDict->AddEntry("ByteRange", pRange);
    pDict->AddEntry("Contents", CObjectPtr(pContents.Get()));
    const std::string out = Write(pDict.Get());
    EXPECT_EQ(out, "<<\n/ByteRange [0 2147483647 2147483647 2147483647]\n/Contents <00000000>\n>>");
    auto* pR = dynamic_cast<PDF::CByteRangeObject*>(pRange.Get());
    ASSERT_NE(pR, nullptr);
    // Writing records where the object landed and how long it was; cutting the output there must
    // give exactly the placeholder text.
    EXPECT_EQ(out.substr(static_cast<size_t>(pR->GetPosition()), static_cast<size_t>(pR->GetWrittenLength())),
              "[0 2147483647 2147483647 2147483647]");
    // The recorded position is that of the opening bracket, and 2 + 2 * 4 = 10 characters follow
    // from there.
    EXPECT_EQ(out.substr(static_cast<size_t>(pContents->GetPosition()), 10), "<00000000>");
}

// Values that must read back as the same value: qpdf's view of what the generator wrote equals
// its view of an unambiguous reference text (hexadecimal strings, all-escaped names).
std::string HexString(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out = "<";
    // The bytes must be unsigned: a negative char would give a negative index into the digits. For
    // 0xE9 the indexes are 14 and 9, giving E9.
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out + ">";
}

// Escapes letters as well, so "A#" becomes /#41#23 and no character depends on the generator's
// choice of what to escape.
std::string HexName(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out = "/";
    for (unsigned char c : s) {
        out += '#';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

TEST(Generator, RoundTripThroughQpdf) {
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf not installed";
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(i);
    std::string escapes = "()\\\r\n\t\b\f ((()";
    std::string nameBytes;
    // Starts at 1 because a name is passed as a C string and would end at a zero byte.
    for (int i = 1; i < 256; ++i)
        nameBytes += static_cast<char>(i);
    std::string pseudo;
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        // Unsigned arithmetic wraps around by definition, and the fixed seed gives the same bytes
        // in every run.
        seed = seed * 1103515245u + 12345u;
        pseudo += static_cast<char>((seed >> 16) & 0x7F); // mostly printable: the literal form
    }

    struct SCase {
        CObjectPtr value;
        std::string reference;
    } cases[] = {
        {Str(everyByte), HexString(everyByte)},
        {Str(escapes), HexString(escapes)},
        {Str(pseudo), HexString(pseudo)},
        {Name(nameBytes.c_str()), HexName(nameBytes)},
        {Name("A#B (x)/%"), HexName("A#B (x)/%")},
        {Int(INT64_MAX), "9223372036854775807"},
        {Int(INT64_MIN + 1), "-9223372036854775807"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The value is wrapped in an array to match the reference text, which is put between
        // brackets below.
        CObjectPtr pArray = new PDF::CArrayObject();
        pArray->Add(cases[i].value);
        const std::string written = BuildPdf({Write(pArray.Get())});
        EXPECT_EQ(QpdfCheck(written), 0) << i;
        const std::string got = QpdfObjectJson(written, 3);
        // Without this check, two failed qpdf calls that both returned nothing would compare as
        // equal.
        EXPECT_FALSE(got.empty()) << i;
        EXPECT_EQ(got, QpdfObjectJson(BuildPdf({"[" + cases[i].reference + "]"}), 3)) << i;
    }

    // Reals near the limits parse back as numbers within the precision that was written.
    const double reals[] = {1.17549435e-38, 1.2e-38, 3.4e38, 3.403e38, -3.4e38, 1e15 + 0.5, 123456.789012345,
                            -7.0000000000001, 1e-12, 0.1, 99999999999.99, 1e20, -9.3e18};
    for (double d : reals) {
        const std::string text = Write(Real(d).Get());
        // PDF has no exponent notation for numbers, so even 1.2e-38 and 3.4e38 must be written
        // without one.
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        // Values this large exceed the 64-bit integer range, which ends near 9.22e18; the decimal
        // point marks them as reals.
        if (std::fabs(d) >= 9.3e18) {
            EXPECT_NE(text.find('.'), std::string::npos) << text;
        }
        const double back = std::strtod(text.c_str(), nullptr);
        // The relative part covers rounding of large values. The absolute part lets values near
        // zero, such as 1.2e-38, read back as 0.
        EXPECT_LE(std::fabs(back - d), std::fabs(d) * 1e-11 + 1e-12) << text;
        const std::string pdf = BuildPdf({"[" + text + "]"});
        EXPECT_EQ(QpdfCheck(pdf), 0) << text;
    }
}

// A stream data object whose data go through a Flate encoder when written.
class CFlateData : public PDF::CObject {
public:
    explicit CFlateData(const std::string& s) : m_pData(new BSE::CMemoryStream(s.data(), s.size())) {}
    int GetType() override { return PDF::eStream; }
    bool IsStream() override { return true; }
    // Gives the data before encoding; the compression happens in the filter below.
    PDF::IByteStream* GetStream() override { return m_pData.Get(); }
    // Makes a new filter on top of the given output, so what is written through it arrives there
    // compressed. The encoded length is therefore not known when the dictionary is written.
    PDF::IByteStream* GetEncodeFilter(PDF::IByteStream* pOutput) override {
        return new BSE::CFlateEncodeFilter(pOutput, nullptr);
    }

private:
    BSE::CObjectPtr<PDF::IByteStream> m_pData;
};


TEST(Generator, IndirectObjectsAndStreams) {
    PDF::CFileImpl file;
    // Set before anything is written, since the version appears in the header at the very start.
    file.SetVersion(1, 7);
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory = new BSE::CMemoryStream();
    CGenerator gen(&file, pMemory.Get());

    // The number 0 asks for the next free one: the four calls yield 1 to 4. The texts expected
    // below contain these numbers, hence the assertions that stop the test.
    CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
    CObjectPtr pPages = file.CreateIndirectObject(0, 0, 3);
    CObjectPtr pPlain = file.CreateIndirectObject(0, 0, 3);
    CObjectPtr pFlate = file.CreateIndirectObject(0, 0, 3);
    ASSERT_EQ(pCatalog->GetObjNumber(), 1);
    ASSERT_EQ(pFlate->GetObjNumber(), 4);
    pCatalog->AddEntry("Type", Name("Catalog"));
    pCatalog->AddEntry("Pages", pPages);
    pCatalog->AddEntry("Data", pPlain);
    pCatalog->AddEntry("Packed", pFlate);
    pPages->AddEntry("Type", Name("Pages"));
    pPages->AddEntry("Kids", new PDF::CArrayObject());
    pPages->AddEntry("Count", Int(0));
    pPlain->SetValueObject(new PDF::CDictionaryObject());
    // Data without an encoder have a known length, so the dictionary can state /Length 5 directly.
    pPlain->SetStreamObject(new PDF::CStreamObject(new BSE::CMemoryStream("hello", 5)));
    std::string packed;
    for (int i = 0; i < 2000; ++i)
        packed += "line " + std::to_string(i) + "\n";
    pFlate->SetValueObject(new PDF::CDictionaryObject());
    // The entry has to name the encoding that CFlateData applies, or a reader could not decode the
    // data.
    pFlate->AddEntry("Filter", Name("FlateDecode"));
    pFlate->SetStreamObject(new CFlateData(packed));

    // A locked dirty object is skipped (and stays dirty).
    pPlain->Lock();
    // Skipping counts as success; the dirty flag and the unchanged output position show that
    // nothing was written.
    EXPECT_TRUE(gen.WriteIndirectObject(pPlain.Get()));
    EXPECT_TRUE(pPlain->IsDirty());
    EXPECT_EQ(gen.Tell(), 0);
    // Needed before the whole file is written, as the object would be skipped again otherwise.
    pPlain->Unlock();

    const std::string pdf = pdfa_test::WriteWholeFile(file, gen, pMemory.Get(), {pCatalog, pPages, pPlain, pFlate});
    EXPECT_FALSE(pPlain->IsDirty());
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.7\n");
    const size_t plainAt = static_cast<size_t>(pPlain->Tell());
    EXPECT_EQ(pdf.substr(plainAt, 54), "3 0 obj\n<<\n/Length 5\n>>\nstream\nhello\nendstream\nendobj\n");
    // The encoded stream refers to a length object written right after its "endobj".
    const size_t flateAt = static_cast<size_t>(pFlate->Tell());
    EXPECT_EQ(pdf.substr(flateAt, 46), "4 0 obj\n<<\n/Filter /FlateDecode\n/Length 5 0 R\n");
    // The 7 is the length of "endobj\n", so this is the first position behind the object.
    const size_t end = pdf.find("endobj\n", flateAt) + 7;
    // The length object took the next free number, 5, and the position kept for it in the file
    // must match the output.
    EXPECT_EQ(static_cast<int64_t>(end), file.GetEntryPosition(5));
    EXPECT_EQ(pdf.substr(end, 8), "5 0 obj\n");

    // The written objects read their data from the output now.
    CObjectPtr pData = pPlain->GetStreamObject();
    auto* pEmbedded = dynamic_cast<PDF::CEmbeddedStreamObject*>(pData.Get());
    ASSERT_NE(pEmbedded, nullptr);
    EXPECT_EQ(pdf.substr(static_cast<size_t>(pEmbedded->GetOffset()), static_cast<size_t>(pEmbedded->GetDataLength())),
              "hello");

    // The checks above have run by now; skipping leaves out just the comparison with qpdf.
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf not installed";
    EXPECT_EQ(QpdfCheck(pdf), 0);
    const std::string path = WriteTempFile(pdf);
    int status = -1;
    EXPECT_EQ(RunCommand("qpdf --show-object=4 --filtered-stream-data " + path, &status), packed);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunCommand("qpdf --show-object=3 --filtered-stream-data " + path, &status), "hello");
    // The temporary file is not needed after the last command and is removed here.
    unlink(path.c_str());
}

TEST(Generator, MemberModeWritesTheValueOnly) {
    PDF::CFileImpl file;
    CObjectPtr pObject = file.CreateIndirectObject(0, 0, 0);
    pObject->AddEntry("A", Int(1));
    // The second argument switches Render to member mode: the value appears without the "obj" and
    // "endobj" lines around it.
    const std::string out = Render([&](CGenerator& g) { EXPECT_TRUE(g.WriteIndirectObject(pObject.Get())); }, true);
    EXPECT_EQ(out, "<<\n/A 1\n>>\n");
    EXPECT_TRUE(pObject->IsDirty()); // no position recorded
    // Objects that are not indirect or not dirty write nothing.
    EXPECT_EQ(Render([&](CGenerator& g) { EXPECT_TRUE(g.WriteIndirectObject(Int(3).Get())); }), "");
    EXPECT_EQ(Render([&](CGenerator& g) { EXPECT_TRUE(g.WriteIndirectObject(nullptr)); }), "");
}

TEST(Generator, DeepNestingIsCutNotCrashed) {
    const int kDepth = 200000;
    CObjectPtr pRoot = new PDF::CArrayObject();
    CObjectPtr pLeaf = pRoot;
    // Builds the nest from the outside in with a loop, one array per step, so that making it needs
    // no recursion.
    for (int i = 0; i < kDepth; ++i) {
        CObjectPtr pNext = new PDF::CArrayObject();
        pLeaf->Add(pNext);
        pLeaf = pNext;
    }
    PDF::CFileImpl file;
    CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
    pObject->SetValueObject(pRoot);
    // The two local handles let go, which leaves the nest held through pObject.
    pLeaf = nullptr;
    pRoot = nullptr;
    // Starts as true, so the false expected below must come from the call.
    bool bResult = true;
    const std::string out = Render([&](CGenerator& g) { bResult = g.WriteIndirectObject(pObject.Get()); });
    EXPECT_FALSE(bResult); // a cut value is not reported as written
    EXPECT_EQ(out.substr(0, 9), "1 0 obj\n[");
    // The innermost array that is written gets null in place of its child.
    EXPECT_NE(out.find("[null]"), std::string::npos);
    // Counts one opening bracket per written level; the limit, not the 200001 arrays built,
    // decides the number.
    EXPECT_EQ(std::count(out.begin(), out.end(), '['), CGenerator::kMaxNesting);
}

// A file that holds text names only (one written for the later PDF/A parts) gets no name that
// is not UTF-8 text of at most 127 bytes, whatever made it: keys and values alike are written as
// the text they read as (each byte a WinAnsi code), a long one cut at a character boundary.
// Names that are text already, and every name of another file, are written as they are.
TEST(Generator, NamesOfATextNamesFileAreWrittenAsText) {
    // A byte is read as its WinAnsi character and then written in UTF-8: E9 is U+00E9 and becomes
    // C3 A9, 80 is the euro sign and becomes E2 82 AC. The bytes FE FF are treated as two such
    // characters, not as a mark. Bytes that already form UTF-8 are not converted a second time.
    struct SCase {
        const char* szName;
        std::string name;
        bool bTextNames;
        std::string written; // of the value, and of the key
    } cases[] = {
        {"Latin-1 byte", "R\xe9pro", true, "/R#C3#A9pro"},
        {"WinAnsi byte", "A\x80", true, "/A#E2#82#AC"},
        {"byte order mark of UTF-16", "\xfe\xff", true, "/#C3#BE#C3#BF"},
        {"UTF-8 already", "R\xc3\xa9pro", true, "/R#C3#A9pro"},
        {"too long", std::string(130, 'a'), true, "/" + std::string(127, 'a')},
        {"other file", "R\xe9pro", false, "/R#E9pro"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        PDF::CFileImpl file;
        file.SetTextNames(c.bTextNames);
        CObjectPtr pDict = new PDF::CDictionaryObject();
        pDict->AddEntry(c.name.c_str(), new PDF::CNameObject(c.name.c_str()));
        const std::string out = Render([&](CGenerator& g) {
            // The generator follows the name rule of the file it is given here; the file needs no
            // objects of its own for that.
            g.SetNameFile(&file);
            g.WriteObjectCompact(pDict.Get());
        });
        // The same text is expected twice because one name serves as both key and value.
        EXPECT_EQ(out, "<<" + c.written + " " + c.written + ">>");
    }
}

} // namespace
