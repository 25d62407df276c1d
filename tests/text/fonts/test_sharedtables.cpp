// Tables that many fonts hold alike are one instance: the pool of plain arrays (widths, glyph
// maps) and the pool of built-in and predefined encodings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../pdf/document/document_test_util.h"
#include "text/cmaps/cmapencoding.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"
#include "text/fonts/sharedpools.h"

namespace {

using PDF::FontDetail::CSharedArrayPool;

const char* const kSharedNimbusPFB = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
const char* const kSharedSymbolPFB = "/usr/share/fonts/X11/Type1/StandardSymbolsPS.pfb";

// Equal arrays are one block; the length is part of the content; a change goes to a copy of its
// own unless the holder is alone; the last holder frees the block.
TEST(SharedArrays, SharingCopyOnChangeAndLastHolderFrees) {
    CSharedArrayPool<unsigned short> pool;
    const unsigned short a[4] = {1, 2, 3, 4};
    const unsigned short b[4] = {1, 2, 3, 5};
    const unsigned short* p1 = pool.Acquire(a, 4);
    const unsigned short* p2 = pool.Acquire(a, 4);
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1, a) << "the pool keeps a copy";
    const unsigned short* pb = pool.Acquire(b, 4);
    EXPECT_NE(pb, p1);
    const unsigned short* p3 = pool.Acquire(a, 3);
    EXPECT_NE(p3, p1) << "a shorter array with the same first values";
    EXPECT_EQ(pool.Count(), 3u);

    // Held twice: the change goes to a copy; the shared block keeps its values.
    unsigned short* pChanged = pool.Unshare(p2);
    ASSERT_NE(pChanged, p1);
    pChanged[3] = 9;
    EXPECT_EQ(p1[3], 4);
    EXPECT_EQ(std::memcmp(pChanged, a, 3 * sizeof(unsigned short)), 0);
    EXPECT_EQ(pool.Count(), 3u) << "a changed copy is outside the pool";
    // A new request with the old values still finds the shared block, not the changed copy.
    const unsigned short* p4 = pool.Acquire(a, 4);
    EXPECT_EQ(p4, p1);
    // A change to a block nobody else holds happens in place and takes it out of the pool.
    pool.Release(p4);
    unsigned short* pAlone = pool.Unshare(p1);
    EXPECT_EQ(pAlone, p1);
    EXPECT_EQ(pool.Count(), 2u);
    pAlone[0] = 7;
    const unsigned short* p5 = pool.Acquire(a, 4);
    EXPECT_NE(p5, pAlone);
    EXPECT_EQ(p5[0], 1);

    pool.Release(pAlone);
    pool.Release(pChanged);
    pool.Release(p3);
    pool.Release(p5);
    pool.Release(nullptr);
    EXPECT_EQ(pool.Count(), 1u) << "only b is held";
    pool.Release(pool.Acquire(b, 4));
    EXPECT_EQ(pool.Count(), 1u);
    pool.Release(pb);
    EXPECT_EQ(pool.Count(), 0u);
}

// Holders on several threads: the counts stay exact (the sanitizer build checks the frees).
TEST(SharedArrays, ThreadsShareOneBlock) {
    CSharedArrayPool<double> pool;
    const double values[2] = {250, 333.25};
    const double* pKeep = pool.Acquire(values, 2);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, &values, &mismatches, pKeep] {
            for (int i = 0; i < 2000; ++i) {
                const double* p = pool.Acquire(values, 2);
                if (p != pKeep)
                    ++mismatches;
                if (i % 3 == 0) {
                    double* pOwn = pool.Unshare(p);
                    pOwn[1] = i;
                    pool.Release(pOwn);
                } else {
                    pool.Release(p);
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(pool.Count(), 1u);
    EXPECT_EQ(pKeep[1], 333.25);
    pool.Release(pKeep);
    EXPECT_EQ(pool.Count(), 0u);
}

std::string SharedStream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document whose objects 3 and 4 are Type 1 fonts with the program (object 6), 5 a font
// with another program (object 7), 8 a standard font with /WinAnsiEncoding and 9 a font with
// differences over the built-in encoding of the first program.
struct SShareDoc {
    SShareDoc(const std::string& program, const std::string& other)
        : m_opened(readertest::MakePdf(
              {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 10 0 R >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FontDescriptor 11 0 R >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /StandardSymbolsPS /FontDescriptor 12 0 R >>",
               SharedStream(program), SharedStream(other),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 13 0 R "
               "/Encoding << /Differences [65 /B] >> >>",
               "<< /Type /FontDescriptor /Flags 32 /FontFile 6 0 R >>",
               "<< /Type /FontDescriptor /Flags 32 /FontFile 6 0 R >>",
               "<< /Type /FontDescriptor /Flags 4 /FontFile 7 0 R >>",
               "<< /Type /FontDescriptor /Flags 32 /FontFile 6 0 R >>"})) {
        PDF::InstallFontObjects();
        PDF::InstallCMapEncodings();
    }
    PDF::CFont* Font(int n) { return m_opened->GetFont(m_opened->GetFile()->GetObject(n, 0)); }
    doctest::SOpened m_opened;
};

// Fonts whose built-in (or predefined) encodings are equal hold one encoding, within and across
// documents; other content, and differences encodings, are their own; the last font frees it.
TEST(SharedEncodings, EqualEncodingsAreOneInstance) {
    const std::string nimbus = readertest::ReadFileBytes(kSharedNimbusPFB);
    const std::string symbol = readertest::ReadFileBytes(kSharedSymbolPFB);
    ASSERT_FALSE(nimbus.empty());
    ASSERT_FALSE(symbol.empty());
    const std::size_t nBefore = PDF::GetSharedEncodingCount();
    {
        auto first = std::make_unique<SShareDoc>(nimbus, symbol);
        PDF::CEncoding* e3 = first->Font(3)->GetEncoding();
        ASSERT_NE(e3, nullptr);
        ASSERT_STREQ(e3->GetName(), "IntrinsicEncoding");
        EXPECT_EQ(first->Font(4)->GetEncoding(), e3) << "the same built-in encoding";
        PDF::CEncoding* e5 = first->Font(5)->GetEncoding();
        ASSERT_STREQ(e5->GetName(), "IntrinsicEncoding");
        EXPECT_NE(e5, e3) << "another program's encoding";
        PDF::CEncoding* e8 = first->Font(8)->GetEncoding();
        ASSERT_STREQ(e8->GetName(), "WinAnsiEncoding");
        PDF::CEncoding* e9 = first->Font(9)->GetEncoding();
        ASSERT_STREQ(e9->GetName(), "DifferenceEncoding");
        EXPECT_EQ(first->Font(9)->GetBaseEncoding(), e3) << "the base of the differences is shared";
        EXPECT_EQ(PDF::GetSharedEncodingCount(), nBefore + 3);
        // The shared encodings still answer as their own would.
        EXPECT_EQ(e3->GetCodeFromGlyphName("A"), 'A');
        EXPECT_EQ(e3->GetCode('A'), 'A');
        EXPECT_EQ(e9->GetCodeFromGlyphName("B"), 'A');
        EXPECT_EQ(e8->GetCode(0x20AC), 0x80);

        {
            SShareDoc second(nimbus, symbol);
            EXPECT_EQ(second.Font(4)->GetEncoding(), e3) << "across documents";
            EXPECT_EQ(second.Font(8)->GetEncoding(), e8);
            EXPECT_NE(second.Font(9)->GetEncoding(), e9) << "differences encodings are not shared";
        }
        EXPECT_EQ(PDF::GetSharedEncodingCount(), nBefore + 3);
        // The encodings outlive the document that closed; their first holders still read them.
        EXPECT_EQ(e3->GetCodeFromGlyphName("Z"), 'Z');
        first.reset();
    }
    EXPECT_EQ(PDF::GetSharedEncodingCount(), nBefore) << "the last holders freed them";
}

// Fonts over the same program with the same encoding share one glyph map; another program's
// map is its own.
TEST(SharedEncodings, EqualGlyphMapsAreOneInstance) {
    const std::string nimbus = readertest::ReadFileBytes(kSharedNimbusPFB);
    const std::string symbol = readertest::ReadFileBytes(kSharedSymbolPFB);
    SShareDoc doc(nimbus, symbol);
    const unsigned short* m3 = doc.Font(3)->GetGlyphMap();
    ASSERT_NE(m3, nullptr);
    EXPECT_EQ(doc.Font(4)->GetGlyphMap(), m3);
    EXPECT_NE(doc.Font(5)->GetGlyphMap(), m3);
    const unsigned short* m9 = doc.Font(9)->GetGlyphMap();
    ASSERT_NE(m9, nullptr);
    EXPECT_NE(m9, m3) << "code 65 shows B";
    EXPECT_EQ(m9['A'], m3['B']);
    EXPECT_EQ(m9['C'], m3['C']);
    {
        SShareDoc second(nimbus, symbol);
        EXPECT_EQ(second.Font(3)->GetGlyphMap(), m3) << "across documents";
    }
    EXPECT_NE(m3['A'], 0) << "still readable after the other document closed";
}

} // namespace
