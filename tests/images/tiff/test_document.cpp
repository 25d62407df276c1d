// The TIFF document: header, the directory chain with its loop and bad-directory cases,
// pages in any order, and linking written directories.
#include <gtest/gtest.h>

#include "images/tiff/dictionary.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/memorystream.h"
#include "tiffbuilder.h"

namespace {

using tifftest::Bytes;
using tifftest::CTiffBuilder;

// Tests pass false as the last constructor argument to read a file. WrittenDirectoriesAreLinked
// passes true to get a document that can only be written.
BSE::CObjectPtr<TIFF::CDocument> Open(const Bytes& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    return BSE::CObjectPtr<TIFF::CDocument>(new TIFF::CDocument(mem, nullptr, false));
}

// A gray page of the given width: 1 row of 8-bit samples.
std::uint32_t AddPage(CTiffBuilder& b, int width) {
    // The return value is the offset of the new directory, which the loop tests patch into a link.
    // The sample data has one byte per pixel, so a width of 3 needs 3 bytes.
    return b.AddIFD(b.Image(width, 1, 8, 1, 1, Bytes(static_cast<std::size_t>(width), 0x40)));
}

TEST(TiffDocument, Headers) {
    struct {
        const char* name;
        Bytes header;
        bool valid;
        int pages;
    } const cases[] = {
        {"little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0}, true, 1},
        {"big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8}, true, 1},
        {"II with 42 big-endian", {'I', 'I', 0, 42, 8, 0, 0, 0}, false, -1},
        {"magic 43", {'I', 'I', 43, 0, 8, 0, 0, 0}, false, -1},
        {"no byte order", {'X', 'X', 42, 0, 8, 0, 0, 0}, false, -1},
        {"too short", {'I', 'I'}, false, -1},
    };
    for (const auto& c : cases) {
        // The file starts as a copy because the directory is appended to it, while the cases stay
        // constant.
        Bytes file = c.header;
        // One directory of one entry at offset 8 in the header's order.
        const bool be = c.header.size() > 1 && c.header[0] == 'M';
        // Only eight-byte headers get a directory, so it lands exactly at offset 8, where each of
        // them points. The two-byte case stays as it is and must fail on its length alone.
        if (file.size() == 8) {
            // Both forms hold entry count 1, tag 256, type 3 (SHORT), count 1, value 5 and a next
            // link of 0, which makes 2 + 12 + 4 = 18 bytes. A SHORT fills the first two bytes of
            // the four-byte value field in either byte order, hence 0, 5, 0, 0 and 5, 0, 0, 0.
            const Bytes ifd = be ? Bytes{0, 1, 1, 0, 0, 3, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0}
                                 : Bytes{1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
            file.insert(file.end(), ifd.begin(), ifd.end());
        }
        BSE::CObjectPtr<TIFF::CDocument> doc = Open(file);
        EXPECT_EQ(doc->IsValid(), c.valid) << c.name;
        EXPECT_EQ(doc->GetPageCount(), c.pages) << c.name;
    }
}

// The header is good but its link equals the file length, 8, so there is no directory to read.
// That gives a count of 0, whereas a bad header or a null stream gives -1. Callers can tell the
// two apart.
TEST(TiffDocument, FirstDirectoryAtTheEndOfTheFile) {
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    BSE::CObjectPtr<TIFF::CDocument> doc = Open(file);
    EXPECT_FALSE(doc->IsValid());
    EXPECT_EQ(doc->GetPageCount(), 0);
    EXPECT_EQ(doc->GetPage(1), nullptr);
    BSE::CObjectPtr<TIFF::CDocument> none(new TIFF::CDocument(nullptr, nullptr, false));
    EXPECT_EQ(none->GetPageCount(), -1);
}

TEST(TiffDocument, ChainsWithLoopsAndBadDirectories) {
    struct {
        const char* name;
        int pages;
    } const cases[] = {{"second points back to the first", 2},
                       {"second points to itself", 2},
                       {"third has entry count 0", 2},
                       {"third has entry count 501", 2},
                       {"third points beyond the file", 3}};
    // The index k selects both the damage done to the chain and the expected row in cases, so the
    // branches and the table must keep the same order.
    for (int k = 0; k < 5; ++k) {
        CTiffBuilder b;
        const std::uint32_t first = AddPage(b, 3);
        const std::uint32_t second = AddPage(b, 4);
        if (k == 0)
            b.Patch32(b.LastLink(), first);
        else if (k == 1)
            b.Patch32(b.LastLink(), second);
        else if (k == 2 || k == 3) {
            // The third directory is linked normally and only its entry count is spoiled, so the
            // walk reaches it and must then leave it out.
            const std::uint32_t third = AddPage(b, 5);
            // The count is stored low byte first: 0xF5, 0x01 reads as 0x01F5 = 501, one more than
            // the 500 entries a directory may have.
            b.MutableBytes()[third] = k == 2 ? 0 : 0xF5;
            b.MutableBytes()[third + 1] = k == 2 ? 0 : 0x01;
        } else {
            AddPage(b, 5);
            // Here the bad link belongs to the third directory, which is itself sound, so it still
            // counts and the chain ends after it.
            b.Patch32(b.LastLink(), 0x7FFFFFF0);
        }
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        EXPECT_EQ(doc->GetPageCount(), cases[k].pages) << cases[k].name;
        // The page after the last must be null even when the chain loops, which shows that a link
        // back to a known directory is not followed as a new page.
        EXPECT_EQ(doc->GetPage(cases[k].pages + 1), nullptr) << cases[k].name;
        EXPECT_NE(doc->GetPage(cases[k].pages), nullptr) << cases[k].name;
        // Counting again from a fresh document after GetPage gives the same.
        BSE::CObjectPtr<TIFF::CDocument> fresh = b.Open();
        // GetPage(2) walks only part of the chain before the count is asked for. The count has to
        // continue from that state without missing or repeating a directory.
        EXPECT_NE(fresh->GetPage(2), nullptr) << cases[k].name;
        EXPECT_EQ(fresh->GetPageCount(), cases[k].pages) << cases[k].name;
    }
}

TEST(TiffDocument, PagesInAnyOrder) {
    for (bool be : {false, true}) {
        CTiffBuilder b(be);
        for (int w : {3, 4, 5})
            AddPage(b, w);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        // The order goes backwards, repeats pages and reaches page 3 only in the middle, so both
        // new and already visited pages are fetched. Page n was added with width n + 2, which
        // identifies it.
        const int order[] = {2, 1, 2, 3, 2, 1};
        for (int n : order) {
            TIFF::CPage* page = doc->GetPage(n);
            ASSERT_NE(page, nullptr) << n;
            EXPECT_EQ(page->GetWidth(), n + 2);
            EXPECT_TRUE(page->IsValid());
        }
        EXPECT_EQ(doc->GetPageCount(), 3);
        EXPECT_EQ(doc->GetPage(0), nullptr);
        EXPECT_EQ(doc->GetPage(-1), nullptr);
        EXPECT_EQ(doc->GetPage(4), nullptr);
    }
}

TEST(TiffDocument, LongLoopIsCountedOnce) {
    CTiffBuilder b;
    std::uint32_t first = 0;
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t at = AddPage(b, 2);
        if (i == 0)
            first = at;
    }
    // The last link leads back 199 directories, not just one or two, so loop detection has to
    // remember the whole chain and not only the previous offset.
    b.Patch32(b.LastLink(), first);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    EXPECT_EQ(doc->GetPageCount(), 200);
    EXPECT_NE(doc->GetPage(200), nullptr);
    EXPECT_EQ(doc->GetPage(201), nullptr);
}

// Writes a directory as a page does and links it.
bool WriteDirectory(TIFF::CDocument* doc, int width) {
    // The order matters: the dictionary's offset can be used for the link only after Write has
    // placed it in the output.
    BSE::CBufferedOutputStream* out = doc->GetOutputStream();
    TIFF::CDictionary d;
    const std::int32_t v = width;
    d.Add(256, TIFF::eTypeShort)->SetIntegers(out, 1, &v);
    if (!d.Write(out))
        return false;
    return doc->UpdateIFDOffset(d.GetOffset());
}

TEST(TiffDocument, WrittenDirectoriesAreLinked) {
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(mem, nullptr, true));
        EXPECT_TRUE(doc->IsValid());
        // A writing document has no count until a directory has been linked. After that the count
        // follows the successful calls of UpdateIFDOffset.
        EXPECT_EQ(doc->GetPageCount(), -1);
        for (int w = 1; w <= 3; ++w) {
            doc->GetOutputStream()->WriteByte(0x55);  // image data before the directory
            ASSERT_TRUE(WriteDirectory(doc, w));
            EXPECT_EQ(doc->GetPageCount(), w);
        }
        EXPECT_EQ(doc->GetPage(1), nullptr);  // nothing to read back in write mode
    }
    Bytes file(static_cast<std::size_t>(mem->GetLength()));
    // The writing document went out of scope with the block above, so its output is finished. The
    // stream still stands at the end of the written data and must be rewound before reading.
    mem->Reset();
    mem->Read(file.data(), file.size());
    EXPECT_EQ(file[0], 'I');
    BSE::CObjectPtr<TIFF::CDocument> back = Open(file);
    ASSERT_EQ(back->GetPageCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        TIFF::CPage* page = back->GetPage(n);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetWidth(), n);
        // Directories start at even offsets. The single 0x55 byte after the eight-byte header
        // leaves the next free position at 9, so the writer has to pad before the first directory.
        EXPECT_EQ(page->GetDictionary().GetOffset() % 2, 0u);
    }
    EXPECT_EQ(back->GetPage(3)->GetDictionary().GetNextIFDOffset(), 0u);
}

// A stream that takes writes but cannot be positioned: links cannot be patched.
class CAppendOnlyStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    bool IsValid() const override { return true; }
    bool Reset() override { return false; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char*, std::size_t n) override {
        m_nLength += static_cast<std::int64_t>(n);
        return n;
    }
    std::int64_t Tell() override { return m_nLength; }
    // Only a seek to the current end succeeds. Going back to an earlier link is refused, while
    // plain appending still works.
    bool Seek(std::int64_t p) override { return p == m_nLength; }
    std::size_t GetBlockSize() override { return 8; }
    std::int64_t m_nLength = 0;
};

TEST(TiffDocument, UpdateFailsWhenTheLinkCannotBePatched) {
    BSE::CObjectPtr<CAppendOnlyStream> sink(new CAppendOnlyStream());
    BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(sink, nullptr, true));
    // Twenty bytes is more than two blocks of the sink's stated size of 8, so the link in the
    // header lies well behind the write position.
    for (int i = 0; i < 20; ++i)
        doc->GetOutputStream()->WriteByte(0);
    EXPECT_FALSE(WriteDirectory(doc, 1));
    EXPECT_EQ(doc->GetPageCount(), -1);
    // This offset is one above the largest 32-bit value, so it cannot be stored in a four-byte
    // link.
    EXPECT_FALSE(doc->UpdateIFDOffset(0x100000000ull));
}

TEST(TiffDocument, CheckIFDOffset) {
    CTiffBuilder b;
    AddPage(b, 2);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    const std::int64_t length = static_cast<std::int64_t>(b.GetBytes().size());
    // An offset equal to the file length is still accepted and returned unchanged. One byte
    // further, or a negative offset, gives 0, the value that also ends a chain.
    EXPECT_EQ(doc->CheckIFDOffset(length), static_cast<std::uint64_t>(length));
    EXPECT_EQ(doc->CheckIFDOffset(length + 1), 0u);
    EXPECT_EQ(doc->CheckIFDOffset(-4), 0u);
    EXPECT_EQ(doc->ReadNextIFDOffset(0), 0);
    // The bytes at offsets 1 and 2 are 'I' (0x49) and 42 (0x2A), read as 0x2A49 = 10825 entries.
    // The result -1 marks an error, unlike the 0 of a chain that simply ends.
    EXPECT_EQ(doc->ReadNextIFDOffset(1), -1);  // the bytes there make an entry count above 500
}

} // namespace
