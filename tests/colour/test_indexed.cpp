// Indexed: the table read from strings and streams, hival clamping, indices of values and
// bytes, the gray and colour tests, and conversions through the base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "colour/indexed.h"
#include "colourspace_test_util.h"
#include "pdf/objects/values.h"

using PDF::CObjectPtr;
using pdfa_test::CColorTestDocument;

namespace {

// The name, base and hival go through the parser as text, and the lookup is appended afterwards as
// a ready object. So a test can pass a lookup that no text could spell, such as the false stream
// in BadLookups. A null lookup leaves an array of three elements, which is the missing-table case.
CObjectPtr Indexed(const char* base, int hival, CObjectPtr lookup) {
    CObjectPtr a = pdfa_test::ParseObject(std::string("[/Indexed ") + base + " " + std::to_string(hival) + "]");
    if (lookup)
        a->Add(lookup);
    return a;
}

// The length is passed explicitly because most tables here contain zero bytes, and a C string
// would end at the first one.
CObjectPtr Str(const std::string& s) { return new PDF::CStringObject(s.data(), static_cast<int>(s.size())); }

// The table has (hival + 1) entries of one byte per base component, after hival is clamped to
// 0..255. Hival 1 over RGB gives 2 * 3 = 6 bytes, -5 over gray becomes 0 and gives 1 byte, and
// 100000 becomes 255 and gives 256 bytes.
TEST(Indexed, TableAndClampedHival) {
    CColorTestDocument doc;
    struct SCase {
        const char* base;
        int hival;
        std::string lookup;
        int expectHival;
        std::string expectTable;
    } cases[] = {
        {"/DeviceRGB", 1, std::string("\xFF\0\0\0\xFF\0", 6), 1, std::string("\xFF\0\0\0\xFF\0", 6)},
        // a short string: the missing bytes are 0
        {"/DeviceRGB", 1, "\x10\x20", 1, std::string("\x10\x20\0\0\0\0", 6)},
        // a long string: only the table's bytes
        {"/DeviceGray", 1, "abcdef", 1, "ab"},
        {"/DeviceGray", -5, "ab", 0, "a"},
        {"/DeviceGray", 100000, "", 255, std::string(256, '\0')},
    };
    for (const auto& c : cases) {
        auto* p = dynamic_cast<PDF::CIndexedColorSpace*>(doc.Make(Indexed(c.base, c.hival, Str(c.lookup))));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetHighestIndex(), c.expectHival);
        size_t n = 0;
        const unsigned char* t = p->GetLookupBytes(n);
        // Fatal on a mismatch, because the next line reads n bytes from the returned pointer.
        ASSERT_EQ(n, c.expectTable.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), n), c.expectTable);
    }
}

TEST(Indexed, BadLookups) {
    CColorTestDocument doc;
    {
        pdfa_test::CTraceCapture trace;
        auto* p = doc.Make(Indexed("/DeviceRGB", 2, CObjectPtr()));
        ASSERT_NE(p, nullptr);
        // Starts at a value that cannot be the answer, so the 0 below shows that the call wrote
        // it.
        size_t n = 99;
        p->GetLookupBytes(n);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(trace.Has("E", "PDF Color", "Missing lookup table"));
    }
    {
        // A stream that cannot be decoded: a gray ramp.
        pdfa_test::CTraceCapture trace;
        CObjectPtr s = new PDF::CDictionaryObject(); // not a stream
        class CBadStream : public PDF::CDictionaryObject {
        public:
            // This claim alone sends the colour space down its stream path, while the object is
            // still a plain dictionary with no data behind it.
            bool IsStream() override { return true; }
        };
        auto* p = doc.Make(Indexed("/DeviceRGB", 2, CObjectPtr(new CBadStream())));
        size_t n = 0;
        const unsigned char* t = p->GetLookupBytes(n);
        ASSERT_EQ(n, 9u);
        // In the ramp, entry i holds the byte i in each base component. Hival 2 over RGB gives
        // three entries of three equal bytes, which is also why the space counts as gray below.
        EXPECT_EQ(std::vector<unsigned char>(t, t + 9), (std::vector<unsigned char>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
        EXPECT_TRUE(trace.Has("E", "PDF Color", "Invalid lookup table"));
        EXPECT_TRUE(p->IsGray());
    }
    {
        // Stream data shorter than the table is padded with zeros just as a short string is: 3
        // bytes are given and 2 * 3 are needed.
        CObjectPtr stream = pdfa_test::MakeStream("<< >>", "\x01\x02\x03");
        auto* p = doc.Make(Indexed("/DeviceRGB", 1, stream));
        size_t n = 0;
        const unsigned char* t = p->GetLookupBytes(n);
        ASSERT_EQ(n, 6u);
        EXPECT_EQ(std::vector<unsigned char>(t, t + 6), (std::vector<unsigned char>{1, 2, 3, 0, 0, 0}));
    }
    {
        // Without a base nothing converts and the table is empty.
        auto* p = doc.Make(pdfa_test::ParseObject("[/Indexed /Nonsense 1]"));
        ASSERT_NE(p, nullptr);
        size_t n = 5;
        p->GetLookupBytes(n);
        EXPECT_EQ(n, 0u);
        double rgb[3], v = 0;
        EXPECT_FALSE(p->ToRGB(&v, rgb));
        EXPECT_FALSE(p->IsGray());
        EXPECT_FALSE(p->IsColored());
        unsigned char b = 0, out[4];
        EXPECT_FALSE(p->ConvertToRGB(&b, out, 1, DOC::ePixelRGB));
    }
}

TEST(Indexed, GrayAndColored) {
    CColorTestDocument doc;
    struct SCase {
        const char* base;
        int hival;
        std::string lookup;
        // Two separate expectations, because the answers are not opposites: the CMYK table of two
        // entries is neither gray nor coloured, while the one of three entries is coloured.
        bool gray, colored;
    } cases[] = {
        // two entries: gray only when the entries are gray
        {"/DeviceRGB", 1, std::string("\xFF\0\0\0\xFF\0", 6), false, true},
        {"/DeviceRGB", 1, std::string("\0\0\0\xFF\xFF\xFF", 6), true, false},
        {"/DeviceRGB", 2, std::string("\0\0\0\x80\x80\x80\xFF\xFF\x01", 9), false, true},
        {"/DeviceGray", 1, "ab", true, false},
        {"/DeviceCMYK", 1, "abcdefgh", false, false},
        {"/DeviceCMYK", 2, "abcdefghijkl", false, true},
    };
    for (const auto& c : cases) {
        auto* p = doc.Make(Indexed(c.base, c.hival, Str(c.lookup)));
        EXPECT_EQ(p->IsGray(), c.gray) << c.base << " " << c.hival;
        EXPECT_EQ(p->IsColored(), c.colored) << c.base << " " << c.hival;
    }
}

TEST(Indexed, Conversions) {
    CColorTestDocument doc;
    auto* p = doc.Make(Indexed("/DeviceRGB", 1, Str(std::string("\xFF\0\0\0\xFF\0", 6))));
    struct SCase {
        double value;
        // Blue is left out because it is 0 in both entries. The value is rounded with halves going
        // up and then held within 0..hival: 0.4 picks entry 0, 0.5 picks entry 1, 2.6 picks entry
        // 1 and -3 picks entry 0. The value 1e300 fits no integer type, so the limit has to apply
        // before any integer conversion.
        double r, g;
    } cases[] = {{2.6, 0, 1}, {-3, 1, 0}, {0.4, 1, 0}, {0.5, 0, 1}, {1e300, 0, 1}};
    for (const auto& c : cases) {
        double rgb[3];
        ASSERT_TRUE(p->ToRGB(&c.value, rgb));
        EXPECT_EQ(rgb[0], c.r) << c.value;
        EXPECT_EQ(rgb[1], c.g) << c.value;
        EXPECT_EQ(rgb[2], 0) << c.value;
    }
    DOC::CColorValue v;
    const unsigned char seven = 7;
    // Decoding keeps the raw index 7 although hival is 1. The limit to the last entry is applied
    // when the value is converted, and the range below is likewise 0..255 whatever hival is.
    ASSERT_TRUE(p->DecodeSample(&seven, v));
    EXPECT_EQ(v.m_nCount, 1);
    EXPECT_EQ(v.m_aComponents[0], 7);
    const double* r = p->GetRange();
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 255);

    // sample bytes past hival use the last entry
    const unsigned char src[3] = {0, 1, 200};
    unsigned char rgb[9], base[9];
    ASSERT_TRUE(p->ConvertToRGB(src, rgb, 3, DOC::ePixelRGB));
    EXPECT_EQ(std::vector<unsigned char>(rgb, rgb + 9), (std::vector<unsigned char>{255, 0, 0, 0, 255, 0, 0, 255, 0}));
    // The base is DeviceRGB, so the base samples must be the same bytes as the RGB pixels.
    ASSERT_TRUE(p->ToBaseSamples(src, base, 3));
    EXPECT_EQ(std::vector<unsigned char>(base, base + 9), std::vector<unsigned char>(rgb, rgb + 9));
    unsigned char gray[3];
    ASSERT_TRUE(p->ConvertToGray(src, gray, 3));
    EXPECT_GT(gray[1], gray[0]); // green is lighter than red

    auto* q = doc.Make(Indexed("/DeviceGray", 15, Str(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16))));
    // Index 200 lies past hival 15 and gives the last of the 16 entries, 0xFF.
    const unsigned char b200 = 200;
    unsigned char out = 0;
    ASSERT_TRUE(q->ToBaseSamples(&b200, &out, 1));
    EXPECT_EQ(out, 0xFF);
    EXPECT_STREQ(q->GetComponentName(0), "Index");
    EXPECT_EQ(q->GetComponentName(1), nullptr);
    EXPECT_EQ(q->GetFamily(), 7);
    // Compared by pointer: the base named in the array resolves to the document's own standard
    // space and not to a second copy of it.
    EXPECT_EQ(q->GetBaseColorSpace(), PDF::CColorSpace::AsInterface(doc.GetStandardColorSpace(0)));
}

TEST(Indexed, SelfReferenceAndNewBase) {
    CColorTestDocument doc;
    CObjectPtr a = Indexed("/DeviceGray", 1, Str("ab"));
    a->SetAt(1, a); // names itself as its base
    auto* p = doc.Make(a);
    a->SetAt(1, CObjectPtr()); // break the reference cycle for the test's cleanup
    ASSERT_NE(p, nullptr);
    // A space that names itself ends up without a base instead of recursing without end.
    EXPECT_EQ(p->GetBase(), nullptr);

    auto* q = dynamic_cast<PDF::CIndexedColorSpace*>(doc.Make(Indexed("/DeviceGray", 1, Str("ab"))));
    // Moving from gray to RGB raises the entry size from 1 byte to 3, but the table keeps
    // reporting its 2 bytes. Entry 1 then covers bytes 3 to 5, beyond that reported length.
    q->SetBaseColorSpace(doc.GetStandardColorSpace(1));
    size_t n = 0;
    const unsigned char* t = q->GetLookupBytes(n);
    EXPECT_EQ(n, 2u);
    ASSERT_NE(t, nullptr);
    double rgb[3], one = 1;
    EXPECT_TRUE(q->ToRGB(&one, rgb)); // entry 1 reads 3 bytes of a table that has room for them
    // The change must also reach the array behind the space, whose element 1 is the base.
    EXPECT_TRUE(PDF::IsName(q->GetObject()->operator[](1).Get(), "DeviceRGB"));
}

} // namespace
