// The end of a written revision: classic cross-reference sections, cross-reference stream data,
// trailers and the rewriting of signature placeholders.
#include "pdf/objects/generator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "generator_test_util.h"
#include "reader_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/values.h"
#include "pdf/objects/xreftable.h"
#include "streams/memorystream.h"

using namespace pdfa_test;
using readertest::MemoryOf;
using PDF::CGenerator;
using PDF::CObjectPtr;

namespace {

// A generator of a file over a memory stream; the file's table is filled by the test.
class CWriter {
public:
    // The generator is bound to both the file and the stream for its whole life. Tests change the
    // file's table through Table() and then call the generator directly, so no complete document
    // is needed to exercise the end of a revision.
    CWriter() : m_pMemory(new BSE::CMemoryStream()), m_gen(&m_file, m_pMemory.Get()) {}

    PDF::CFileImpl& File() { return m_file; }
    PDF::CXRefTable& Table() { return m_file.GetMainTable(); }
    CGenerator& Gen() { return m_gen; }
    // The generator writes through a buffer, so the flush must come before the memory stream is
    // read. Without it the returned string could lack the latest bytes. It may be called
    // repeatedly between writes, as the placeholder tests do to compare the output before and
    // after an update.
    std::string Output() {
        m_gen.GetOutput()->Flush();
        return StreamBytes(m_pMemory.Get());
    }
    // Fills the output up to nLength bytes (from its end).
    void PadTo(int64_t nLength, char c = 'x') {
        // A target at or below the current position writes nothing, so padding never shortens or
        // overwrites output. The filler string is a temporary, but it lives until the WriteBytes
        // call has returned.
        const int64_t n = nLength - m_gen.Tell();
        if (n > 0)
            m_gen.WriteBytes(std::string(static_cast<size_t>(n), c).data(), static_cast<size_t>(n));
    }

private:
    // Members are constructed in the order of declaration. The file and the stream must stay above
    // m_gen, because its initializer passes both of them on. The reverse order of destruction also
    // ends the generator while its file and stream still exist.
    PDF::CFileImpl m_file;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pMemory;
    CGenerator m_gen;
};

// The entry of object 0 when no other number is free: the free chain starts and ends here, so the
// next free number is 0. Equal to Free(0, true).
const char* kHead = "0000000000 65535 f\r\n";

// Ten digits, a space, five digits, a space, the letter n and CR LF make exactly 20 bytes, as long
// as the position has at most ten digits. InUse(15) gives "0000000015 00000 n" plus the line end.
std::string InUse(long long nPosition, int nGeneration = 0) {
    char a[32];
    std::snprintf(a, sizeof a, "%010lld %05d n\r\n", nPosition, nGeneration);
    return a;
}

// The first field holds the number of the next free object, not a position, and 0 ends the chain.
// Only the head, object 0, carries generation 65535; the other free entries here are expected with
// generation 0.
std::string Free(int nNext, bool bHead = false) {
    char a[32];
    std::snprintf(a, sizeof a, "%010d %s f\r\n", nNext, bHead ? "65535" : "00000");
    return a;
}

// Classic sections --------------------------------------------------------------------------

TEST(XRefTableWriter, FullSectionOfWrittenObjects) {
    CWriter w;
    w.PadTo(300);
    const long long positions[] = {15, 100, 200};
    for (int n = 1; n <= 3; ++n)
        w.Table().SetEntry(n, 0, positions[n - 1], -1, -1);
    // The last argument is the start of the revision. With 0 no position lies below it, so the
    // section is a full one and lists every number from 0 on. The first argument is where the
    // section goes, here directly behind the 300 bytes of padding.
    EXPECT_TRUE(w.Gen().WriteXRefTable(300, w.Table(), 0));
    const std::string out = w.Output().substr(300);
    EXPECT_EQ(out, std::string("xref\n0 4\n") + kHead + InUse(15) + InUse(100) + InUse(200));
    // Every entry is 20 bytes ending in CR LF.
    EXPECT_EQ(out.size(), 9u + 4 * 20);
}

// Creating an object reserves its number, but only Seek gives it a position here. Object 2 never
// gets one, so a full section has to list it as free and object 0 has to point to it; leaving it
// out would shift object 3 into its row.
TEST(XRefTableWriter, NeverWrittenObjectIsFree) {
    CWriter w;
    CObjectPtr p1 = w.File().CreateIndirectObject(1, 0, 3);
    CObjectPtr p2 = w.File().CreateIndirectObject(2, 0, 3);
    CObjectPtr p3 = w.File().CreateIndirectObject(3, 0, 3);
    p1->Seek(15);
    p3->Seek(200);
    EXPECT_TRUE(w.Gen().WriteXRefTable(0, w.Table(), 0));
    EXPECT_EQ(w.Output(), std::string("xref\n0 4\n") + Free(2, true) + InUse(15) + Free(0) + InUse(200));
}

// The chain runs 0, 2, 3, 5 and back to 0, in ascending order, and takes in gaps as well as
// deleted numbers. Each free row therefore depends on the next free number above it, which the
// writer must know before it writes the row.
TEST(XRefTableWriter, FreeChainLinksEveryFreeNumber) {
    CWriter w;
    // 1 in use, 2 and 3 never set (gaps), 4 in use, 5 deleted, 6 in use with generation 7.
    w.Table().SetEntry(1, 0, 10, -1, -1);
    w.Table().SetEntry(4, 0, 40, -1, -1);
    w.Table().SetFree(5, 1, 0);
    w.Table().SetEntry(6, 7, 60, -1, -1);
    EXPECT_TRUE(w.Gen().WriteXRefTable(0, w.Table(), 0));
    EXPECT_EQ(w.Output(), std::string("xref\n0 7\n") + Free(2, true) + InUse(10) + Free(3) + Free(5) + InUse(40) +
                              Free(0) + InUse(60, 7));
}

// A file of objects 1 to 9 at positions below the revision start; the update rewrites object 4
// and adds objects 10 (and, in some cases, 11 and 12).
struct SUpdateCase {
    const char* name;
    int freeNumber;      // 0: none
    int added;           // objects added from 10 on
    std::string expected;
};

// With a revision start of 1000, the positions 10 to 90 belong to earlier revisions and are left
// out, while 1200 and above are new. Neighbouring numbers share one subsection, so objects 10 to
// 12 appear under "10 3". One free number is enough to bring in object 0 as well, since the head
// of the chain must point to it.
TEST(XRefTableWriter, IncrementalSubsections) {
    const SUpdateCase cases[] = {
        {"no free number", 0, 1, "xref\n4 1\n" + InUse(1200) + "10 1\n" + InUse(1300)},
        {"a free number", 7, 1,
         "xref\n0 1\n" + Free(7, true) + "4 1\n" + InUse(1200) + "7 1\n" + Free(0) + "10 1\n" + InUse(1300)},
        {"a run of new objects", 0, 3, "xref\n4 1\n" + InUse(1200) + "10 3\n" + InUse(1300) + InUse(1400) + InUse(1500)},
    };
    for (const SUpdateCase& c : cases) {
        CWriter w;
        for (int n = 1; n <= 9; ++n)
            w.Table().SetEntry(n, 0, 10 * n, -1, -1);
        if (c.freeNumber != 0)
            w.Table().SetFree(c.freeNumber, 1, 0);
        // Replaces the old position 40 from the loop above. The new position lies above the
        // revision start, and that alone makes object 4 part of the update.
        w.Table().SetEntry(4, 0, 1200, -1, -1);
        for (int i = 0; i < c.added; ++i)
            w.Table().SetEntry(10 + i, 0, 1300 + 100 * i, -1, -1);
        EXPECT_TRUE(w.Gen().WriteXRefTable(0, w.Table(), 1000)) << c.name;
        EXPECT_EQ(w.Output(), c.expected) << c.name;
    }
}

// Selection goes by position, not by the dirty flag. Object 2 still has position 20, below the
// revision start of 1000, so its entry in the earlier section remains valid. A free entry here
// would hide an object that is still present in the file.
TEST(XRefTableWriter, ChangedButUnwrittenOldObjectStaysInUse) {
    CWriter w;
    for (int n = 1; n <= 3; ++n)
        w.Table().SetEntry(n, 0, 10 * n, -1, -1);
    // Object 2 was read and changed but not written again: the update does not list it, and
    // above all does not mark it free.
    CObjectPtr p2 = w.File().GetObject(2, 0);
    ASSERT_FALSE(p2.IsNull());
    p2->SetDirty(true);
    ASSERT_TRUE(p2->IsDirty());
    w.Table().SetEntry(4, 0, 1300, -1, -1);
    EXPECT_TRUE(w.Gen().WriteXRefTable(0, w.Table(), 1000));
    EXPECT_EQ(w.Output(), "xref\n4 1\n" + InUse(1300));
}

TEST(XRefTableWriter, OffsetsBeyondTenDigitsAreRefused) {
    {
        // 9999999999 is the largest offset that fits the ten digits of a classic entry, so it must
        // still be accepted.
        CWriter w;
        w.Table().SetEntry(1, 0, 9999999999LL, -1, -1);
        EXPECT_TRUE(w.Gen().WriteXRefTable(0, w.Table(), 0));
        EXPECT_EQ(w.Output(), "xref\n0 2\n" + std::string(kHead) + InUse(9999999999LL));
    }
    struct SRefused {
        const char* name;
        int64_t revisionStart;
    } refused[] = {{"full section", 0}, {"incremental section", 1000}};
    for (const SRefused& r : refused) {
        CTraceCapture trace;
        CWriter w;
        w.Table().SetEntry(1, 0, 10, -1, -1);
        w.Table().SetEntry(2, 0, 10000000000LL, -1, -1);
        // One more than the limit needs eleven digits and would break the fixed 20-byte rows.
        // Object 1 is valid and comes first, yet the output must stay empty: the offsets have to
        // be checked before the first byte goes out, so that a refusal leaves no half-written
        // section.
        EXPECT_FALSE(w.Gen().WriteXRefTable(0, w.Table(), r.revisionStart)) << r.name;
        EXPECT_EQ(w.Output(), "") << r.name;
        EXPECT_TRUE(trace.HasPrefix("PDF Generator", "WriteXRefTable: offset 10000000000")) << r.name;
    }
}

// A compressed object has no position of its own; its entry holds 0 there, then the number of its
// object stream and its index in it. Whether it is old or new is therefore decided by the position
// of the stream, here object 3 at 30, below 1000.
TEST(XRefTableWriter, CompressedObjectsOfThisRevisionAreRefused) {
    // Object 2 lives in object stream 3. Old (stream below the revision start): not listed.
    {
        CWriter w;
        w.Table().SetEntry(1, 0, 10, -1, -1);
        w.Table().SetEntry(2, 0, 0, 3, 0);
        w.Table().SetEntry(3, 0, 30, -1, -1);
        w.Table().SetEntry(4, 0, 1200, -1, -1);
        EXPECT_TRUE(w.Gen().WriteXRefTable(0, w.Table(), 1000));
        EXPECT_EQ(w.Output(), "xref\n4 1\n" + InUse(1200));
    }
    // New, or in a full section: it cannot be expressed in a classic table.
    struct SRefused {
        int64_t streamPosition;
        int64_t revisionStart;
    } refused[] = {{1100, 1000}, {30, 0}};
    // In the first case the stream at 1100 is new to the revision that starts at 1000. In the
    // second a start of 0 makes everything new, even a stream at 30. Both times object 2 would
    // have to be listed, so the call fails and writes nothing.
    for (const SRefused& r : refused) {
        CWriter w;
        w.Table().SetEntry(1, 0, 10, -1, -1);
        w.Table().SetEntry(2, 0, 0, 3, 0);
        w.Table().SetEntry(3, 0, r.streamPosition, -1, -1);
        EXPECT_FALSE(w.Gen().WriteXRefTable(0, w.Table(), r.revisionStart));
        EXPECT_EQ(w.Output(), "");
    }
}

// Positions count from the PDF header, not from the first byte of the stream. With a header offset
// of 5, position 40 is byte 45 of the output. It also lies before the end of the padding at 60, so
// the writer has to seek there rather than append.
TEST(XRefTableWriter, TableIsWrittenAtItsPositionAfterTheHeaderOffset) {
    CWriter w;
    w.File().SetHeaderOffset(5);
    w.PadTo(60);
    w.Table().SetEntry(1, 0, 20, -1, -1);
    EXPECT_TRUE(w.Gen().WriteXRefTable(40, w.Table(), 0));
    const std::string out = w.Output();
    EXPECT_EQ(out.substr(45, 5), "xref\n");
}

// Trailer -------------------------------------------------------------------------------------

TEST(TrailerWriter, Forms) {
    // The dictionary and the start position are independent of each other. A null dictionary drops
    // the trailer part, and a start of 0 drops the startxref lines; the end-of-file marker is
    // written in every case. The start is printed without padding or a ten-digit limit, as the
    // case of 12000000000 shows.
    CObjectPtr pTrailer = new PDF::CDictionaryObject();
    pTrailer->AddEntry("Size", new PDF::CIntegerObject(4));
    struct SCase {
        bool dictionary;
        int64_t start;
        const char* expected;
    } cases[] = {
        {true, 300, "trailer\n<<\n/Size 4\n>>\nstartxref\n300\n%%EOF\n"},
        {false, 300, "startxref\n300\n%%EOF\n"},
        {false, 12000000000LL, "startxref\n12000000000\n%%EOF\n"},
        {false, 0, "%%EOF\n"},
        {true, 0, "trailer\n<<\n/Size 4\n>>\n%%EOF\n"},
    };
    for (const SCase& c : cases) {
        const std::string out =
            Render([&](CGenerator& g) { g.WriteTrailer(c.dictionary ? pTrailer.Get() : nullptr, c.start); });
        EXPECT_EQ(out, c.expected);
    }
}

// Cross-reference stream data -------------------------------------------------------------------

struct SRowValue {
    // One row of a cross-reference stream. Type 0 is a free number, with the next free number and
    // a generation; type 1 is an object at a position, with its generation; type 2 is a compressed
    // object, with the number of its object stream and its index there.
    int type;
    uint64_t field2;
    uint64_t field3;
    bool operator==(const SRowValue& o) const { return type == o.type && field2 == o.field2 && field3 == o.field3; }
};

// The index holds pairs of a first object number and a count, and the rows are keyed by object
// number. A number that the section does not list has no row, which the tests check by count().
struct SStreamData {
    int widths[3] = {0, 0, 0};
    std::vector<int64_t> index;
    std::map<int, SRowValue> rows;
    size_t bytes = 0;
};

// Writes the data of the table and reads the rows back by the widths and the index.
SStreamData WriteData(PDF::CXRefTable& table, int64_t nRevisionStart, int nSelf, int64_t nSelfPosition) {
    // The rows are decoded only from what a reader would have: the widths, the index and the raw
    // bytes. An error in any of the three therefore shows up as a wrong row or as bytes left over.
    SStreamData d;
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory = new BSE::CMemoryStream();
    CObjectPtr pIndex = new PDF::CArrayObject();
    {
        // The buffered stream is flushed and released in its own block, so all rows have reached
        // the memory stream before they are read below.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut = new BSE::CBufferedOutputStream(pMemory.Get(), true);
        EXPECT_TRUE(PDF::WriteXRefStreamData(pOut.Get(), table, nRevisionStart, nSelf, nSelfPosition, d.widths,
                                             pIndex.Get()));
        pOut->Flush();
    }
    for (int i = 0; i < pIndex->GetSize(); ++i)
        d.index.push_back((*pIndex)[i]->GetIntegerValue());
    const std::string bytes = StreamBytes(pMemory.Get());
    d.bytes = bytes.size();
    size_t pos = 0;
    // Reads one big-endian field and moves the shared position on. With a width of 3 the bytes 01
    // 11 70 give 70000. The check against the size stops the read at the end of the data.
    auto field = [&](int width) {
        uint64_t v = 0;
        for (int i = 0; i < width && pos < bytes.size(); ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[pos++]);
        return v;
    };
    // Walks the pairs of the index. {4, 1, 10, 4} assigns the first row to object 4 and the next
    // four to objects 10 to 13. The rows carry no numbers themselves, so the order in the data
    // must match the index exactly.
    for (size_t i = 0; i + 1 < d.index.size(); i += 2) {
        for (int64_t n = d.index[i]; n < d.index[i] + d.index[i + 1]; ++n) {
            SRowValue r;
            r.type = static_cast<int>(field(d.widths[0]));
            r.field2 = field(d.widths[1]);
            r.field3 = field(d.widths[2]);
            d.rows[static_cast<int>(n)] = r;
        }
    }
    EXPECT_EQ(pos, bytes.size()) << "the index does not cover the data";
    return d;
}

// Field 2 must hold the largest position: 70000 needs 3 bytes, and 16777216, which is 2 to the
// power of 24, needs 4. Beyond 32 bits the width goes straight to 8. Field 3 has at least 2 bytes,
// because the row of object 0 holds 65535, and grows to 3 with more than 65,535 entries.
TEST(XRefStreamData, WidthsFollowThePositionAndTheTableSize) {
    struct SCase {
        const char* name;
        int size;            // entries including the stream's own
        int64_t position;    // of the stream
        int widths[3];
    } cases[] = {
        {"small", 100, 1000, {1, 2, 2}},
        {"position 70,000", 100, 70000, {1, 3, 2}},
        {"position beyond 24 bits", 100, 16777216, {1, 4, 2}},
        {"position beyond 32 bits", 100, 5000000000LL, {1, 8, 2}},
        {"more than 65,535 entries", 70000, 1000, {1, 2, 3}},
    };
    for (const SCase& c : cases) {
        CWriter w;
        // The modulo keeps the positions of the other objects below 1000, so that only the
        // position of the stream or the number of entries decides the widths.
        for (int n = 1; n < c.size - 1; ++n)
            w.Table().SetEntry(n, 0, n % 1000, -1, -1);
        const int nSelf = c.size - 1;
        // The stream's own entry exists but has no position yet. Its real position is passed to
        // the writer separately and must appear in its row, as checked below.
        w.Table().SetEntry(nSelf, 0, -1, -1, -1);
        const SStreamData d = WriteData(w.Table(), 0, nSelf, c.position);
        EXPECT_EQ(d.widths[0], c.widths[0]) << c.name;
        EXPECT_EQ(d.widths[1], c.widths[1]) << c.name;
        EXPECT_EQ(d.widths[2], c.widths[2]) << c.name;
        EXPECT_EQ(d.index, (std::vector<int64_t>{0, c.size})) << c.name;
        // The data has no padding between rows: 100 entries with the widths 1, 2 and 2 are exactly
        // 500 bytes.
        EXPECT_EQ(d.bytes, static_cast<size_t>(c.size) * (c.widths[0] + c.widths[1] + c.widths[2])) << c.name;
        EXPECT_EQ(d.rows.at(0), (SRowValue{0, 0, 65535})) << c.name;
        EXPECT_EQ(d.rows.at(nSelf), (SRowValue{1, static_cast<uint64_t>(c.position), 0})) << c.name;
        EXPECT_EQ(d.rows.at(1), (SRowValue{1, 1, 0})) << c.name;
    }
}

TEST(XRefStreamData, WidthsHoldEveryValueWritten) {
    // Field 2 beyond 16 bits from a next-free number, an object-stream number or a position of
    // an object (not the stream's); field 3 beyond 16 bits from a generation or an index.
    struct SCase {
        const char* name;
        std::function<void(PDF::CXRefTable&)> fill;
        int self;
        int w2;
        int w3;
        int number;
        SRowValue row;
    } cases[] = {
        {"next free number",
         [](PDF::CXRefTable& t) {
             // The loop puts 1 to 69999 in use, and SetFree then turns 69999 into a free number.
             // Its next free number is 70000, which does not fit 16 bits, although every position
             // in the table is small.
             for (int n = 1; n < 70000; ++n)
                 t.SetEntry(n, 0, 10, -1, -1);
             t.SetFree(69999, 0, 0);
             t.SetFree(70000, 0, 0);
         },
         70001, 3, 3, 69999, {0, 70000, 0}},
        {"object-stream number",
         [](PDF::CXRefTable& t) {
             // Object 1 is compressed, so field 2 of its row holds the stream number 70000, not a
             // position. The loop starts at 2 to leave this entry alone.
             t.SetEntry(1, 0, 0, 70000, 4);
             t.SetEntry(70000, 0, 500, -1, -1);
             for (int n = 2; n < 70000; ++n)
                 t.SetEntry(n, 0, 20, -1, -1);
         },
         70001, 3, 3, 1, {2, 70000, 4}},
        {"object position",
         [](PDF::CXRefTable& t) { t.SetEntry(1, 0, 5000000000LL, -1, -1); }, 2, 8, 2, 1, {1, 5000000000ULL, 0}},
        {"generation", [](PDF::CXRefTable& t) { t.SetEntry(1, 70000, 10, -1, -1); }, 2, 2, 3, 1, {1, 10, 70000}},
        {"object-stream index",
         [](PDF::CXRefTable& t) {
             // The index 20000000 lies above 16777215, the largest value of 3 bytes, so field 3
             // needs 4.
             t.SetEntry(1, 0, 10, -1, -1);
             t.SetEntry(2, 0, 0, 1, 20000000);
         },
         3, 2, 4, 2, {2, 1, 20000000}},
    };
    for (const SCase& c : cases) {
        CWriter w;
        c.fill(w.Table());
        w.Table().SetEntry(c.self, 0, -1, -1, -1);
        // The stream itself sits at 1000, which fits 2 bytes. Any wider field must then come from
        // the values that the case has filled in.
        const SStreamData d = WriteData(w.Table(), 0, c.self, 1000);
        EXPECT_EQ(d.widths[1], c.w2) << c.name;
        EXPECT_EQ(d.widths[2], c.w3) << c.name;
        ASSERT_EQ(d.rows.count(c.number), 1u) << c.name;
        EXPECT_EQ(d.rows.at(c.number), c.row) << c.name;
    }
}

// Unlike a classic table, the stream can express compressed objects, so all three row types occur
// in one section. Object 2 was created but has no position, so it becomes a free row and object 0
// points to it.
TEST(XRefStreamData, FullSectionRows) {
    CWriter w;
    CObjectPtr p1 = w.File().CreateIndirectObject(1, 0, 3);
    CObjectPtr p2 = w.File().CreateIndirectObject(2, 0, 3); // never written
    p1->Seek(15);
    w.Table().SetEntry(3, 0, 0, 5, 0); // compressed in object stream 5 at index 0
    w.Table().SetEntry(4, 0, 0, 5, 1);
    w.Table().SetEntry(5, 0, 100, -1, -1);
    w.Table().SetEntry(6, 0, -1, -1, -1); // the stream itself
    const SStreamData d = WriteData(w.Table(), 0, 6, 300);
    EXPECT_EQ(d.index, (std::vector<int64_t>{0, 7}));
    const std::map<int, SRowValue> expected = {
        {0, {0, 2, 65535}}, {1, {1, 15, 0}}, {2, {0, 0, 0}}, {3, {2, 5, 0}},
        {4, {2, 5, 1}},     {5, {1, 100, 0}}, {6, {1, 300, 0}},
    };
    EXPECT_EQ(d.rows, expected);
}

// The same selection by revision start as in the classic sections, here 1000. Objects 11 and 12
// have no position but are listed, because their stream, object 10, lies at 1300. With the
// stream's own number 13 this gives the run 10 to 13, or "10, 4" in the index.
TEST(XRefStreamData, IncrementalRowsAndIndex) {
    struct SCase {
        const char* name;
        int freeNumber;
        std::vector<int64_t> index;
    } cases[] = {
        {"no free number", 0, {4, 1, 10, 4}},
        {"a free number", 7, {0, 1, 4, 1, 7, 1, 10, 4}},
    };
    for (const SCase& c : cases) {
        CWriter w;
        for (int n = 1; n <= 9; ++n)
            w.Table().SetEntry(n, 0, 10 * n, -1, -1);
        if (c.freeNumber != 0)
            w.Table().SetFree(c.freeNumber, 1, 0);
        w.Table().SetEntry(4, 0, 1200, -1, -1);
        w.Table().SetEntry(10, 0, 1300, -1, -1); // a new object stream
        w.Table().SetEntry(11, 0, 0, 10, 0);     // a new object in it
        w.Table().SetEntry(12, 0, 0, 3, 0);      // an old compressed object: its stream is old
        // The second call replaces the first one for the same number. Only the final entry counts,
        // so object 12 is listed with stream 10 and index 1.
        w.Table().SetEntry(12, 0, 0, 10, 1);     // moved into the new stream
        w.Table().SetEntry(13, 0, -1, -1, -1);   // the stream itself
        const SStreamData d = WriteData(w.Table(), 1000, 13, 1400);
        EXPECT_EQ(d.index, c.index) << c.name;
        EXPECT_EQ(d.rows.at(4), (SRowValue{1, 1200, 0})) << c.name;
        EXPECT_EQ(d.rows.at(11), (SRowValue{2, 10, 0})) << c.name;
        EXPECT_EQ(d.rows.at(12), (SRowValue{2, 10, 1})) << c.name;
        EXPECT_EQ(d.rows.at(13), (SRowValue{1, 1400, 0})) << c.name;
        EXPECT_EQ(d.rows.count(5), 0u) << c.name;
        if (c.freeNumber != 0) {
            EXPECT_EQ(d.rows.at(0), (SRowValue{0, 7, 65535})) << c.name;
            EXPECT_EQ(d.rows.at(7), (SRowValue{0, 0, 0})) << c.name;
        }
    }
    // An old compressed object whose stream is old is not listed.
    CWriter w;
    for (int n = 1; n <= 3; ++n)
        w.Table().SetEntry(n, 0, 10 * n, -1, -1);
    // Object 4 is in stream 3 at position 30, below the revision start. What remains is the
    // cross-reference stream's own entry, which is listed in its own update.
    w.Table().SetEntry(4, 0, 0, 3, 0);
    w.Table().SetEntry(5, 0, -1, -1, -1);
    const SStreamData d = WriteData(w.Table(), 1000, 5, 1100);
    EXPECT_EQ(d.index, (std::vector<int64_t>{5, 1}));
}

// Cross-reference streams in written files ------------------------------------------------------

std::string StringValue(const CObjectPtr& p) {
    // A missing object or one of another type gives an empty string, so a failed lookup shows up
    // as a failed comparison instead of a crash. The length is passed explicitly, so zero bytes
    // inside the string are kept.
    if (p.IsNull() || !p->IsString())
        return std::string();
    const PDF::CString& s = p->GetStringValue();
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// The text of the dictionary of the last cross-reference stream at or after nFrom.
std::string LastXRefDictionary(const std::string& pdf, size_t nFrom = 0) {
    // The search runs from the end, so the newest section wins. If the hit lies before nFrom, the
    // update has no cross-reference stream of its own, and the result is empty rather than the
    // dictionary of an older revision. The returned text starts at the opening brackets and stops
    // before the closing ones.
    const size_t nType = pdf.rfind("/Type /XRef");
    if (nType == std::string::npos || nType < nFrom)
        return std::string();
    const size_t nStart = pdf.rfind("<<", nType);
    const size_t nEnd = pdf.find(">>\nstream", nType);
    return nStart == std::string::npos || nEnd == std::string::npos ? std::string() : pdf.substr(nStart, nEnd - nStart);
}

TEST(XRefStreamWriter, WrittenFilesReadBack) {
    struct SCase {
        const char* name;
        size_t padding;      // bytes of a string object before the section
        const char* widths;
    } cases[] = {
        {"small file", 0, "/W [1 2 2]"},
        {"section beyond 65,535", 70000, "/W [1 3 2]"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        {
            PDF::CFileImpl file;
            ASSERT_TRUE(file.Create(pTarget.Get(), PDF::CString(), false, true));
            // Cross-reference streams and object streams came with PDF 1.5, so the version is set
            // before any object is created.
            ASSERT_TRUE(file.SetVersion(PDF::CVersion(1, 5)));
            CObjectPtr pPages = file.CreateIndirectObject(0, 0, 3);
            pPages->AddEntry("Type", new PDF::CNameObject("Pages"));
            pPages->AddEntry("Kids", new PDF::CArrayObject());
            pPages->AddEntry("Count", new PDF::CIntegerObject(0));
            CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
            pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
            pCatalog->AddEntry("Pages", pPages);
            CObjectPtr pBig = file.CreateIndirectObject(0, 0, 3);
            // The long string moves the section behind it. With 70000 bytes its position exceeds
            // 65535, so field 2 grows from 2 to 3 bytes, which the /W entry of the written
            // dictionary must show.
            pBig->SetValueObject(new PDF::CStringObject(std::string(c.padding, 'p').c_str(), static_cast<int>(c.padding)));
            pCatalog->AddEntry("Big", pBig);
            CObjectPtr pInfo = file.CreateIndirectObject(0, 0, 0); // into an object stream
            pInfo->AddEntry("Title", new PDF::CStringObject("first", 5));
            file.SetRoot(pCatalog.Get());
            file.SetInfo(pInfo.Get());
            ASSERT_TRUE(pCatalog->Flush(true));
            ASSERT_TRUE(pInfo->Flush(true));
            ASSERT_TRUE(file.Close());
        }
        const std::string pdf = StreamBytes(pTarget.Get());
        const std::string dictionary = LastXRefDictionary(pdf);
        EXPECT_NE(dictionary.find(c.widths), std::string::npos) << dictionary;
        EXPECT_NE(dictionary.find("/Filter /FlateDecode"), std::string::npos) << dictionary;
        {
            PDF::CFileImpl reader;
            ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
            // Recovery could hide a wrong offset, as the objects might still be found. The file
            // must therefore open without it, and through the stream rather than a classic table.
            EXPECT_FALSE(reader.IsRecovered());
            EXPECT_EQ(reader.GetXRefKind(), PDF::CFileImpl::eXRefStream);
            ASSERT_FALSE(reader.GetRoot().IsNull());
            EXPECT_TRUE(PDF::IsName((*reader.GetRoot())["Type"], "Catalog"));
            EXPECT_EQ(StringValue((*reader.GetInfo())["Title"]), "first");
            EXPECT_EQ((*reader.GetRoot())["Big"]->GetLength(), static_cast<int>(c.padding));
        }
        // The external check runs only where the tool is installed; the reader's own checks above
        // apply everywhere.
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(pdf), 0);
        }

        // An update lists only what it adds and changes, and points back to the first section.
        const size_t nOldLength = pdf.size();
        BSE::CObjectPtr<BSE::CMemoryStream> pStream = MemoryOf(pdf);
        int64_t nOldStart = 0;
        {
            PDF::CFileImpl file;
            ASSERT_TRUE(file.Open(pStream.Get(), true));
            // Taken before the update is written, because this is the position that the /Prev
            // entry of the new section must name.
            nOldStart = file.GetStartPosition();
            CObjectPtr pInfo = file.GetInfo();
            pInfo->AddEntry("Title", new PDF::CStringObject("second", 6));
            ASSERT_TRUE(pInfo->Flush(true));
            ASSERT_TRUE(file.Close());
        }
        const std::string updated = StreamBytes(pStream.Get());
        ASSERT_GT(updated.size(), nOldLength);
        const std::string update = LastXRefDictionary(updated, nOldLength);
        EXPECT_NE(update.find("/Prev " + std::to_string(nOldStart)), std::string::npos) << update;
        EXPECT_EQ(update.find("/Index [0 "), std::string::npos) << update; // nothing is free
        PDF::CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(updated)));
        EXPECT_FALSE(reader.IsRecovered());
        // The new title must come from the update, while the unchanged catalog is reached through
        // the previous section. Together the checks show that both revisions are linked and that
        // the newer entry takes precedence.
        EXPECT_EQ(reader.GetRevisionCount(), 2);
        EXPECT_EQ(StringValue((*reader.GetInfo())["Title"]), "second");
        EXPECT_TRUE(PDF::IsName((*reader.GetRoot())["Type"], "Catalog"));
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(updated), 0);
        }
    }
}

// The cross-reference stream is an indirect object, so writing it takes a number in the table.
// Object 1 is the only entry set, so that number is 2. After a failure it must be free again with
// no object held, or a later section would list an object that does not exist.
TEST(XRefStreamWriter, FailuresLeaveNoObjectBehind) {
    struct SCase {
        const char* name;
        bool created;   // a file set up for writing (else FlushObject fails)
        int64_t offset; // added to the right position
        const char* trace;
    } cases[] = {{"file cannot write", false, 0, nullptr},
                 {"wrong position", true, 5, "WriteXRefStream: the stream was written at"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTraceCapture trace;
        PDF::CFileImpl file;
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        std::unique_ptr<CGenerator> pOwn;
        CGenerator* pGen = nullptr;
        if (c.created) {
            ASSERT_TRUE(file.Create(pTarget.Get(), PDF::CString(), true, true));
            pGen = file.GetGenerator();
        } else {
            // This generator belongs to a file that was never set up for writing, so the object
            // cannot be flushed. It is owned here, whereas in the other case the file supplies its
            // own generator.
            pOwn.reset(new CGenerator(&file, pTarget.Get()));
            pGen = pOwn.get();
        }
        ASSERT_NE(pGen, nullptr);
        file.GetMainTable().SetEntry(1, 0, 10, -1, -1);
        CObjectPtr pTrailer = new PDF::CDictionaryObject();
        // The caller states where the stream will start. An offset of 5 makes that differ from the
        // place where it really lands, so the row for the stream itself would be wrong, and the
        // call has to report -1.
        EXPECT_EQ(pGen->WriteXRefStream(pGen->Tell() + c.offset, file.GetMainTable(), 0, pTrailer.Get()), -1);
        const PDF::CXRefEntry& e = file.GetMainTable().GetEntry(2);
        EXPECT_EQ(e.m_nType, PDF::eXRefFree);
        EXPECT_EQ(file.GetMainTable().GetHeldObject(2), nullptr);
        if (c.trace != nullptr) {
            EXPECT_TRUE(trace.HasPrefix("PDF Generator", c.trace));
        }
    }
}

// Signature placeholders ----------------------------------------------------------------------

std::string Hex(const std::string& bytes) {
    static const char k[] = "0123456789ABCDEF";
    std::string s;
    // The unsigned type matters: a signed char of 0x80 or above would give a negative index into
    // the digits. The high half comes first, so byte 0x1F becomes "1F".
    for (unsigned char c : bytes) {
        s += k[c >> 4];
        s += k[c & 15];
    }
    return s;
}

// The placeholder reserves 8192 bytes, which are 16384 hex digits plus two angle brackets, 16386
// in all. A signature of 8192 bytes fills it exactly; one byte more is refused. A shorter one is
// followed by zeros, so nothing behind the placeholder moves.
TEST(SignatureContents, FitsUpToTheReservedBytes) {
    struct SCase {
        int bytes;
        bool ok;
    } cases[] = {{8192, true}, {8193, false}, {3, true}, {0, true}};
    for (const SCase& c : cases) {
        CTraceCapture trace;
        CWriter w;
        w.PadTo(100);
        BSE::CObjectPtr<PDF::CContentsObject> pContents = new PDF::CContentsObject(8192);
        // The placeholder is written while its value is still empty. The signature is set only
        // afterwards, and UpdateSignatureContents goes back to the recorded position to fill it
        // in.
        w.Gen().WriteObject(pContents.Get());
        w.Gen().WriteText("\nrest");
        std::string signature(static_cast<size_t>(c.bytes), '\0');
        // The varying byte pattern, starting with 01, 08 and 0F, makes swapped, shifted or missing
        // bytes visible in the comparison.
        for (size_t i = 0; i < signature.size(); ++i)
            signature[i] = static_cast<char>(i * 7 + 1);
        pContents->GetStringValue().Set(signature.data(), c.bytes);
        EXPECT_EQ(w.Gen().UpdateSignatureContents(pContents.Get()), c.ok) << c.bytes;
        const std::string out = w.Output();
        ASSERT_EQ(out.size(), 100u + 16386 + 5) << c.bytes;
        const std::string written = c.ok ? Hex(signature) : std::string();
        // In the refused case nothing has been written, so the expected content is the untouched
        // row of 16384 zeros.
        const std::string expected =
            "<" + written + std::string(2 * 8192 - written.size(), '0') + ">\nrest";
        EXPECT_EQ(out.substr(100), expected) << c.bytes;
        EXPECT_EQ(trace.Has("E", "PDF Generator", "Failed to update signature, because the placeholder is too small."),
                  !c.ok)
            << c.bytes;
        // Writing goes on at the end.
        w.Gen().WriteText("!");
        EXPECT_EQ(w.Output().back(), '!');
    }
}

TEST(SignatureContents, NullAndUnwrittenPlaceholders) {
    CWriter w;
    // No placeholder means nothing to update, which counts as success. A placeholder that was
    // never written has no position to go back to and fails, as does a string object of another
    // class. None of these calls may change the output.
    EXPECT_TRUE(w.Gen().UpdateSignatureContents(nullptr));
    BSE::CObjectPtr<PDF::CContentsObject> pContents = new PDF::CContentsObject(4);
    pContents->GetStringValue().Set("ab", 2);
    EXPECT_FALSE(w.Gen().UpdateSignatureContents(pContents.Get()));
    EXPECT_EQ(w.Output(), "");
    CObjectPtr pString = new PDF::CStringObject("ab", 2);
    EXPECT_FALSE(w.Gen().UpdateSignatureContents(pString.Get()));
}

TEST(ByteRange, RewrittenWithSpacesUpToItsLength) {
    CWriter w;
    w.PadTo(50);
    BSE::CObjectPtr<PDF::CContentsObject> pContents = new PDF::CContentsObject(8192);
    CObjectPtr pRange = new PDF::CByteRangeObject(pContents.Get());
    w.Gen().WriteObject(pRange.Get());
    auto* pR = dynamic_cast<PDF::CByteRangeObject*>(pRange.Get());
    ASSERT_NE(pR, nullptr);
    // Before the ranges are known the array holds 0 and three times 2147483647. As text, "[0
    // 2147483647 2147483647 2147483647]" has 36 characters, which reserves room for any later
    // values of up to ten digits.
    EXPECT_EQ(pR->GetWrittenLength(), 36);
    w.PadTo(1000);
    w.Gen().WriteObject(pContents.Get());
    EXPECT_EQ(pContents->GetPosition(), 1000);
    EXPECT_EQ(pContents->GetWidth(), 16386);
    w.PadTo(150000, 'y');
    const std::string before = w.Output();

    // The ranges cover everything except the contents: from 0 up to 1000, then from 1000 + 16386 =
    // 17386 to the end, which is 150000 - 17386 = 132614 bytes. Both objects and all that follows
    // must be written first, since the last number depends on the final length.
    EXPECT_TRUE(w.Gen().UpdateByteRange(pRange.Get()));
    const std::string out = w.Output();
    ASSERT_EQ(out.size(), 150000u);
    // The new text has 21 characters, so 15 spaces fill the reserved 36. Without them the end of
    // the old numbers would remain behind the closing bracket. Bytes 0 to 49 and from 86 on stay
    // as they were.
    EXPECT_EQ(out.substr(50, 36), "[0 1000 17386 132614]" + std::string(15, ' '));
    EXPECT_EQ(out.substr(0, 50), before.substr(0, 50));
    EXPECT_EQ(out.substr(86), before.substr(86));
    // The array holds the ranges too.
    const int64_t expected[] = {0, 1000, 17386, 132614};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((*pRange)[i]->GetIntegerValue(), expected[i]);
}

TEST(ByteRange, TooSmallOrUnwrittenPlaceholder) {
    CTraceCapture trace;
    CWriter w;
    EXPECT_TRUE(w.Gen().UpdateByteRange(nullptr));
    BSE::CObjectPtr<PDF::CContentsObject> pContents = new PDF::CContentsObject(16);
    CObjectPtr pRange = new PDF::CByteRangeObject(pContents.Get());
    EXPECT_FALSE(w.Gen().UpdateByteRange(pRange.Get())); // never written
    w.Gen().WriteObject(pRange.Get());
    // The range array takes bytes 0 to 35, so the contents start at 36. Their 16 reserved bytes
    // are 34 characters wide and end at 70, which leaves 130 of the 200 bytes for the second
    // range.
    w.Gen().WriteObject(pContents.Get());
    w.PadTo(200);
    auto* pR = dynamic_cast<PDF::CByteRangeObject*>(pRange.Get());
    ASSERT_NE(pR, nullptr);
    pR->SetWrittenLength(10); // "[0 36 70 130]" needs 13
    const std::string before = w.Output();
    EXPECT_FALSE(w.Gen().UpdateByteRange(pRange.Get()));
    EXPECT_EQ(w.Output(), before);
    EXPECT_TRUE(trace.Has("E", "PDF Generator", "Failed to update byte range, because the placeholder was too small."));
    // The refusal must leave the array alone as well as the output: its second element still has
    // the initial value, not 36.
    EXPECT_EQ((*pRange)[1]->GetIntegerValue(), 2147483647);
    // Exactly 13 characters are enough for the same ranges, so no spaces are added. This also
    // shows that a failed update can be repeated.
    pR->SetWrittenLength(13);
    EXPECT_TRUE(w.Gen().UpdateByteRange(pRange.Get()));
    EXPECT_EQ(w.Output().substr(0, 13), "[0 36 70 130]");
}

} // namespace
