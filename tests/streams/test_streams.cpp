// Stream classes: memory, embedded, compound, buffered and cached streams, and the
// generic operations of the stream interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "streams/bufferedstream.h"
#include "streams/cachedstream.h"
#include "streams/compoundstream.h"
#include "streams/embeddedstream.h"
#include "base/limits.h"
#include "streams/memorystream.h"
#include "stream_test_util.h"

using namespace BSE;
using pdfa_test::Bytes;
using pdfa_test::CTestStream;
using pdfa_test::RandomBytes;
using pdfa_test::ReadRest;
using pdfa_test::ToBytes;
using pdfa_test::ToString;

// ---------------------------------------------------------------------------
// Memory streams

TEST(MemoryStream, WrittenDataReadsBackAfterReset) {
    // The first argument reserves room and does not set a length, so this stream starts empty. The
    // 20000 bytes written below need three blocks of 8192.
    CObjectPtr<CMemoryStream> stream(new CMemoryStream(0, 8192));
    const Bytes data = RandomBytes(20000);
    // Uneven chunks cross the block boundaries at odd places.
    std::size_t at = 0;
    // The first two chunks end exactly on the first block boundary (1 + 8191 = 8192), 3 bytes then
    // open the second block, and 9000 bytes run from 8195 to 17195, over the boundary at 16384.
    // The last 2805 bring the total to 20000.
    for (std::size_t chunk : {1u, 8191u, 3u, 9000u, 2805u}) {
        ASSERT_EQ(stream->Write(data.data() + at, chunk), chunk);
        at += chunk;
    }
    ASSERT_EQ(at, data.size());
    EXPECT_EQ(stream->GetLength(), 20000);
    EXPECT_EQ(stream->Tell(), 20000);
    // A read of zero bytes must not touch the buffer, so null is allowed here.
    EXPECT_EQ(stream->Read(nullptr, 0), 0u);
    // Reads and writes share one position. Without the reset the read would start at 20000 and
    // return nothing.
    ASSERT_TRUE(stream->Reset());
    EXPECT_EQ(ReadRest(stream.Get(), 1000), data);
    EXPECT_TRUE(stream->IsValid());
    EXPECT_TRUE(stream->IsReReadable());
    EXPECT_FALSE(stream->IsFile());
    EXPECT_EQ(stream->GetName(), nullptr);
    EXPECT_EQ(stream->GetBlockSize(), 8192u);
}

TEST(MemoryStream, SizesAndBlockSizesGiveEmptyStreams) {
    // Each pair is a size and a block size. Even a size of 100000 must leave the length at 0, and
    // block sizes of 0 and 1 must still take data.
    const std::pair<int, int> cases[] = {{0, 1}, {0, 0}, {100000, 8192}, {5, 3}};
    for (const auto& [size, block] : cases) {
        CObjectPtr<CMemoryStream> stream(new CMemoryStream(size, block));
        unsigned char b;
        EXPECT_EQ(stream->GetLength(), 0) << size << "/" << block;
        EXPECT_EQ(stream->Read(&b, 1), 0u);
        // The 10000 bytes outgrow the given size in every case but the third, so the stream has to
        // grow while it is written.
        const Bytes data = RandomBytes(10000, 3);
        ASSERT_EQ(stream->Write(data.data(), data.size()), data.size());
        stream->Reset();
        EXPECT_EQ(ReadRest(stream.Get()), data);
    }
}

TEST(MemoryStream, CopyOfBytesSeekOverwriteAndClone) {
    std::string text = "hello world";
    // A stream built from bytes starts at position 0, ready to read, whereas one filled through
    // Write stands behind its last byte.
    CObjectPtr<CMemoryStream> stream(new CMemoryStream(text.data(), text.size()));
    text[0] = 'X'; // the stream holds a copy
    EXPECT_EQ(stream->GetLength(), 11);
    EXPECT_EQ(stream->Tell(), 0);
    EXPECT_EQ(ToString(ReadRest(stream.Get())), "hello world");

    // A negative offset counts back from the end: 11 - 5 = 6, the 'w' of "world".
    ASSERT_TRUE(stream->Seek(-5));
    EXPECT_EQ(stream->Tell(), 6);
    // 12 lies one past the end and -12 one before the start. A refused seek leaves the position
    // where it was, at 6.
    EXPECT_FALSE(stream->Seek(12));
    EXPECT_FALSE(stream->Seek(-12));
    EXPECT_EQ(stream->Tell(), 6);
    ASSERT_EQ(stream->Write(ToBytes("W").data(), 1), 1u);
    EXPECT_EQ(stream->GetLength(), 11);
    // The length itself is a valid target. Standing at 11, the write below appends two bytes
    // instead of overwriting, which gives 13.
    ASSERT_TRUE(stream->Seek(11));
    ASSERT_EQ(stream->Write(ToBytes("!!").data(), 2), 2u);
    EXPECT_EQ(stream->GetLength(), 13);

    CObjectPtr<IStreamBase<unsigned char>> clone(stream->Clone());
    ASSERT_TRUE(clone);
    unsigned char buffer[32];
    // The clone starts at 0 although the original stands at 13, and asking for 32 bytes returns
    // just the 13 there are.
    EXPECT_EQ(clone->ReadAll(buffer, sizeof buffer), 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 13), "hello World!!");
    EXPECT_EQ(clone->Write(buffer, 1), 0u); // the clone is read-only
    EXPECT_EQ(stream->Tell(), 13);          // and has its own position

    EXPECT_TRUE(stream->Skip(-1));
    EXPECT_TRUE(stream->Reset());
    // A skip past the end reports failure but still moves: from 0 it stops at the end, 13. A
    // refused Seek, in contrast, does not move.
    EXPECT_FALSE(stream->Skip(100));
    EXPECT_EQ(stream->Tell(), 13);
}

TEST(MemoryStream, InputStreamSeesTheSourcesData) {
    CObjectPtr<CMemoryStream> source(new CMemoryStream(0, 8192));
    // The input is created while the source is still empty. Its length and data follow the source
    // afterwards, so nothing is fixed at construction.
    CObjectPtr<CMemoryInputStream> input(new CMemoryInputStream(source.Get()));
    source->Write(ToBytes("abc").data(), 3);
    EXPECT_EQ(input->GetLength(), 3);
    EXPECT_EQ(ToString(ReadRest(input.Get())), "abc");
    // Reading through the input has not moved the source's own position, so this write appends at
    // 3. The input stands at 3 too and goes on with the new bytes, although it had already reached
    // the end once.
    source->Write(ToBytes("de").data(), 2);
    EXPECT_EQ(ToString(ReadRest(input.Get())), "de");
    ASSERT_TRUE(input->Seek(-2));
    EXPECT_EQ(ToString(ReadRest(input.Get())), "de");
    unsigned char b = 'x';
    EXPECT_EQ(input->Write(&b, 1), 0u);

    // A null source is accepted at construction. It shows up through IsValid, and reads return 0.
    CObjectPtr<CMemoryInputStream> none(new CMemoryInputStream(nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->Read(&b, 1), 0u);
}

TEST(StringStream, WritesOverwriteAndExtendTheCallersString) {
    std::string text = "hello";
    // The stream works on the caller's string itself, so the string must outlive the stream, and
    // each write shows up in it at once.
    CObjectPtr<CStringStream> stream(new CStringStream(text));
    EXPECT_EQ(stream->GetLength(), 5);
    // 5 - 4 = 1, so "ipp" replaces the bytes 1 to 3 of "hello" and leaves the 'o', with the
    // position at 4.
    ASSERT_TRUE(stream->Seek(-4));
    ASSERT_EQ(stream->Write(ToBytes("ipp").data(), 3), 3u);
    EXPECT_EQ(text, "hippo");
    ASSERT_EQ(stream->Write(ToBytes(" boat").data(), 5), 5u); // overwrites the last byte and extends
    EXPECT_EQ(text, "hipp boat");
    EXPECT_EQ(stream->Tell(), 9);
    EXPECT_FALSE(stream->Seek(10));
    ASSERT_TRUE(stream->Reset());
    EXPECT_EQ(ToString(ReadRest(stream.Get())), "hipp boat");
    // Written through a buffered writer that seeks back, as font writers do.
    std::string out;
    CObjectPtr<CStringStream> sink(new CStringStream(out));
    {
        CObjectPtr<CBufferedOutputStream> writer(new CBufferedOutputStream(sink.Get(), false));
        const Bytes data = RandomBytes(20000);
        ASSERT_TRUE(writer->WriteAll(data.data(), data.size()));
        // The writer stands at 20000 here, so the seek has to take the following bytes back into
        // data written long before, not append them.
        ASSERT_TRUE(writer->Seek(4));
        ASSERT_TRUE(writer->WriteAll(ToBytes("MARK").data(), 4));
        // The string is compared while the writer still exists, so its buffered bytes must be
        // flushed first.
        ASSERT_TRUE(writer->Flush());
        Bytes expected = data;
        // The temporary returned by ToBytes lives until the end of the full expression, long
        // enough for the copy.
        std::copy_n(ToBytes("MARK").begin(), 4, expected.begin() + 4);
        EXPECT_EQ(out, ToString(expected));
    }
}

TEST(SpanStream, ReadsTheCallersBytesWithoutACopy) {
    std::string text = "abcdef";
    // The stream keeps a pointer into the string, so the string must neither be destroyed nor
    // reallocate while the stream is in use. Changing a byte in place is fine.
    CObjectPtr<CSpanStream> stream(
        new CSpanStream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::int64_t>(text.size())));
    text[0] = 'A'; // read where they are
    EXPECT_EQ(stream->GetLength(), 6);
    EXPECT_EQ(ToString(ReadRest(stream.Get())), "Abcdef");
    ASSERT_TRUE(stream->Seek(-2));
    EXPECT_EQ(ToString(ReadRest(stream.Get())), "ef");
    EXPECT_FALSE(stream->Seek(7));
    unsigned char b = 'x';
    EXPECT_EQ(stream->Write(&b, 1), 0u);
    // With a null pointer the given length of 5 is ignored and the stream is empty, so nothing is
    // read through the pointer.
    CObjectPtr<CSpanStream> none(new CSpanStream(nullptr, 5));
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_EQ(none->Read(&b, 1), 0u);
}

// ---------------------------------------------------------------------------
// Embedded streams

TEST(EmbeddedStream, WindowLengthIsClampedToTheInnerStream) {
    const Bytes data = RandomBytes(100);
    struct Case {
        // A length of 0 or -1 means up to the end of the inner stream. Longer windows are cut:
        // offset 10 with length 1000 gives 100 - 10 = 90. An offset at or past the end gives 0,
        // not a negative length.
        std::int64_t offset, length, expected;
    } cases[] = {{10, 1000, 90}, {10, 0, 90}, {10, -1, 90}, {10, 20, 20}, {100, 5, 0}, {150, 5, 0}};
    for (const Case& c : cases) {
        CObjectPtr<CTestStream> inner(new CTestStream(data));
        CObjectPtr<CEmbeddedStream> window(new CEmbeddedStream(inner.Get(), c.offset, c.length));
        EXPECT_EQ(window->GetLength(), c.expected) << c.offset << "," << c.length;
        // Reading in chunks of 7 makes the last request reach over the window's end: a window of
        // 20 gives 7, 7 and then 6 bytes, although the inner stream has more.
        const Bytes got = ReadRest(window.Get(), 7);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.expected));
        // For offset 150 the iterator data.begin() + 150 would lie outside the vector, so the
        // empty windows must skip the comparison.
        if (c.expected > 0) {
            EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + c.offset));
        }
    }
}

TEST(EmbeddedStream, ReadsAtItsOffsetWhateverTheInnerPosition) {
    const Bytes data = RandomBytes(100);
    CObjectPtr<CTestStream> inner(new CTestStream(data));
    CObjectPtr<CEmbeddedStream> window(new CEmbeddedStream(inner.Get(), 40, 10));
    unsigned char b[4];
    ASSERT_EQ(window->Read(b, 2), 2u);
    inner->Seek(0); // someone else moves the shared stream
    // The window keeps its own position and puts the inner stream back before it reads. This read
    // continues at 40 + 2 = 42, not at the 0 set above.
    ASSERT_EQ(window->Read(b + 2, 2), 2u);
    EXPECT_TRUE(std::equal(b, b + 4, data.begin() + 40));
    // Seek(-1) and Skip(-1) differ here: the seek goes one byte before the end, 10 - 1 = 9, while
    // the skip goes to the end itself, where a read returns 0.
    EXPECT_TRUE(window->Seek(-1));
    EXPECT_EQ(window->Tell(), 9);
    EXPECT_TRUE(window->Skip(-1));
    EXPECT_EQ(window->Read(b, 1), 0u);
    EXPECT_FALSE(window->Seek(11));
    EXPECT_TRUE(window->Reset());
    EXPECT_EQ(window->Tell(), 0);
}

TEST(EmbeddedStream, UnknownLengthReadsToTheEndAndSkipToEndFails) {
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("0123456789")));
    // From here on the inner stream reports no length, so the window cannot work out its own and
    // returns -1 for it.
    inner->m_bKnownLength = false;
    inner->Seek(3);
    CObjectPtr<CEmbeddedStream> window(new CEmbeddedStream(inner.Get(), inner->Tell(), 0));
    EXPECT_EQ(window->GetLength(), -1);
    // Going to the end needs a known length. The skip fails without reading ahead, and the
    // position stays at 0.
    EXPECT_FALSE(window->Skip(-1));
    EXPECT_EQ(window->Tell(), 0);
    unsigned char b[3];
    // The window begins at 3, so its first three bytes are "345" and the inner stream ends up at 3
    // + 3 = 6.
    ASSERT_EQ(window->Read(b, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "345");
    EXPECT_EQ(inner->Tell(), 6); // the shared input advanced
}

TEST(EmbeddedStream, WritesAppendAtTheInnerPosition) {
    CObjectPtr<CMemoryStream> output(new CMemoryStream(0, 8192));
    output->Write(ToBytes("head:").data(), 5);
    // The window starts at 5, right behind "head:". With length 0 it has no fixed end, so its
    // length grows with the output: after the write, 9 - 5 = 4.
    CObjectPtr<CEmbeddedStream> window(new CEmbeddedStream(output.Get(), output->Tell(), 0));
    EXPECT_EQ(window->GetLength(), 0);
    ASSERT_EQ(window->Write(ToBytes("body").data(), 4), 4u);
    EXPECT_EQ(window->GetLength(), 4);
    EXPECT_EQ(window->Tell(), 4);
    output->Reset();
    EXPECT_EQ(ToString(ReadRest(output.Get())), "head:body");
    // Reading the output above moved the shared stream to its end. The window's reset returns to
    // its own start at 5, so "head:" is not seen.
    ASSERT_TRUE(window->Reset());
    EXPECT_EQ(ToString(ReadRest(window.Get())), "body");
}

// ---------------------------------------------------------------------------
// Compound streams

TEST(CompoundStream, ReadsPartsWithSeparators) {
    CObjectPtr<CCompoundStream> compound(new CCompoundStream(" "));
    CObjectPtr<CTestStream> ab(new CTestStream(ToBytes("ab")));
    CObjectPtr<CTestStream> cd(new CTestStream(ToBytes("cd")));
    unsigned char b;
    ab->Read(&b, 1); // each part is read from its start
    // Index -1 appends the part.
    EXPECT_TRUE(compound->SetStream(ab.Get(), -1));
    EXPECT_TRUE(compound->SetStream(cd.Get(), -1));
    EXPECT_FALSE(compound->SetStream(nullptr, -1));
    CObjectPtr<CTestStream> invalid(new CTestStream(ToBytes("x")));
    invalid->SetValid(false);
    EXPECT_FALSE(compound->SetStream(invalid.Get(), -1));
    // With two parts, index 5 would leave a gap and is refused. Like the null and the invalid
    // stream above, it does not change the count.
    EXPECT_FALSE(compound->SetStream(cd.Get(), 5));
    EXPECT_EQ(compound->GetCount(), 2);
    // The separator stands between parts and not after the last: 2 + 1 + 2 = 5.
    EXPECT_EQ(compound->GetLength(), 5);
    // The chunk sizes place the seams differently: single bytes stop at every seam, 2 ends right
    // before the separator, and 100 crosses both parts in one read.
    for (std::size_t chunk : {1u, 2u, 100u})
    {
        ASSERT_TRUE(compound->Reset());
        EXPECT_EQ(ToString(ReadRest(compound.Get(), chunk)), "ab cd") << chunk;
        EXPECT_EQ(compound->Tell(), 5);
    }
    // Position 2 is the separator itself, so seeking must be able to land between two parts.
    ASSERT_TRUE(compound->Seek(2));
    EXPECT_EQ(ToString(ReadRest(compound.Get())), " cd");
    unsigned char w = 'x';
    EXPECT_EQ(compound->Write(&w, 1), 0u);
}

TEST(CompoundStream, EmptySeparatorReplacedPartAndErrors) {
    // A null separator joins the parts directly, and a compound without parts reads as empty.
    CObjectPtr<CCompoundStream> compound(new CCompoundStream(nullptr));
    EXPECT_EQ(ToString(ReadRest(compound.Get())), "");
    CObjectPtr<CTestStream> a(new CTestStream(ToBytes("aa")));
    CObjectPtr<CTestStream> b(new CTestStream(ToBytes("bb")));
    CObjectPtr<CTestStream> c(new CTestStream(ToBytes("cc")));
    compound->SetStream(a.Get(), -1);
    // Index 1 equals the current count, so this appends. Index 0 below names an existing part and
    // replaces it, which turns "aabb" into "ccbb".
    compound->SetStream(b.Get(), 1);
    EXPECT_TRUE(compound->SetStream(c.Get(), 0));
    EXPECT_EQ(ToString(ReadRest(compound.Get())), "ccbb");
    // One part of unknown length is enough to make the total unknown.
    b->m_bKnownLength = false;
    EXPECT_EQ(compound->GetLength(), -1);
    b->m_nFailAfter = 1;
    // The stream was read to its end above. The reset also takes the parts back to their starts,
    // so the failure is met on the second byte of "bb".
    compound->Reset();
    unsigned char buffer[8];
    // Bytes read before the failure are delivered first, 2 + 1 = 3, and the error follows on the
    // next call. Returning -1 right away would lose those three bytes.
    EXPECT_EQ(compound->ReadEx(buffer, sizeof buffer), 3); // "cc" then one byte of "bb"
    EXPECT_EQ(compound->ReadEx(buffer, sizeof buffer), -1);
}

// Passing over failed parts, a part whose read fails ends there and the parts after it are
// read, whether the failure comes at the part's start, inside it or in the last part; without,
// the failure ends the whole stream.
TEST(CompoundStream, FailedPartsPassedOver) {
    struct SCase {
        std::int64_t nFailAfter;
        bool bLast;
        // A failed part keeps its place among the separators: failing at once it adds no bytes,
        // which leaves two spaces in "aa  cc". Failing after one byte it still gives its 'b'.
        const char* szRead;
    } cases[] = {{0, false, "aa  cc"}, {1, false, "aa b cc"}, {1, true, "aa cc b"}};
    for (const SCase& c : cases) {
        CObjectPtr<CCompoundStream> compound(new CCompoundStream(" "));
        compound->SetPassOverFailedParts(true);
        CObjectPtr<CTestStream> a(new CTestStream(ToBytes("aa")));
        CObjectPtr<CTestStream> b(new CTestStream(ToBytes("bb")));
        CObjectPtr<CTestStream> cc(new CTestStream(ToBytes("cc")));
        b->m_nFailAfter = c.nFailAfter;
        compound->SetStream(a.Get(), -1);
        if (!c.bLast)
            compound->SetStream(b.Get(), -1);
        compound->SetStream(cc.Get(), -1);
        if (c.bLast)
            compound->SetStream(b.Get(), -1);
        // The result must not depend on whether the failure comes at the start of a read or after
        // the same read has already gathered bytes from earlier parts.
        for (std::size_t chunk : {1u, 3u, 100u}) {
            ASSERT_TRUE(compound->Reset());
            EXPECT_EQ(ToString(ReadRest(compound.Get(), chunk)), c.szRead) << c.szRead << " " << chunk;
        }
    }
}

// ---------------------------------------------------------------------------
// Buffered input

TEST(BufferedInputStream, ReadLineSplitsAllLineEnds) {
    // CR LF has to count as one line end, or an empty line would appear between "a" and "b". The
    // last line has no line end and is still returned.
    CObjectPtr<CMemoryStream> inner(new CMemoryStream("a\r\nb\rc\nd", 8));
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, 8192));
    char line[16];
    for (const char* expected : {"a", "b", "c", "d"}) {
        EXPECT_EQ(input->ReadLine(line, sizeof line), std::strlen(expected));
        EXPECT_STREQ(line, expected);
    }
    EXPECT_EQ(input->ReadLine(line, sizeof line), 0u);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(input->ReadByte(), -1);
}

TEST(BufferedInputStream, ReadLineTruncatesLongLinesAtSizeMinusOne) {
    // A tiny buffer makes the line and its CR LF cross refills.
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("abcdefgh\r\nxy\n")));
    // With refills of 3 bytes the data arrives as "abc", "def", "gh" with the CR, then the LF with
    // "xy". The reader must remember the CR over the refill to swallow the LF.
    inner->m_nBlockSize = 3;
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, 8192));
    EXPECT_EQ(input->GetBlockSize(), 3u);
    char line[4];
    // Size 4 leaves room for three characters and the terminating zero. The rest of the line,
    // "defgh", is dropped, so the next call starts at "xy" and not in the middle of the long line.
    EXPECT_EQ(input->ReadLine(line, sizeof line), 3u);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(input->ReadLine(line, sizeof line), 2u);
    EXPECT_STREQ(line, "xy");
    EXPECT_EQ(input->ReadLine(line, sizeof line), 0u);
}

TEST(BufferedInputStream, BufferSizeFollowsTheInnerBlockSize) {
    struct Case {
        std::size_t innerBlock, requested, expected;
    } cases[] = {{8192, 8192, 8192}, {8192, 100, 100}, {8192, 0, 8192}, {100, 8192, 100}, {16384, 8192, 16384}};
    for (const Case& c : cases) {
        CObjectPtr<CTestStream> inner(new CTestStream());
        inner->m_nBlockSize = c.innerBlock;
        CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, c.requested));
        EXPECT_EQ(input->GetBlockSize(), c.expected) << c.innerBlock << "/" << c.requested;
    }
}

TEST(BufferedInputStream, MultiByteReadsFollowTheByteOrderFlag) {
    const Bytes data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF};
    CObjectPtr<CTestStream> inner(new CTestStream(data));
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), true, 8192));
    EXPECT_EQ(input->ReadUInt16(), 0x1234);
    // The flag is looked at on each read, so it can be switched in mid-stream: 56 78 now reads as
    // 0x7856.
    input->m_bBigEndian = false;
    EXPECT_EQ(ReadUInt16(input.Get()), 0x7856);
    input->m_bBigEndian = true;
    EXPECT_EQ(ReadUInt32(input.Get()), 0x9ABCDEF0);
    EXPECT_EQ(input->ReadUInt16(), -1); // one byte left
    // The free functions accept a null stream and answer as at the end of data.
    EXPECT_EQ(ReadUInt16(nullptr), -1);
    EXPECT_EQ(ReadUInt32(nullptr), -1);
    input->Reset();
    input->m_bBigEndian = false;
    EXPECT_EQ(input->ReadUInt32(), 0x78563412);
    // Four bytes remain from 5 on, BC DE F0 FF, so this read just fits and the one after it fails.
    input->Seek(5);
    EXPECT_EQ(input->ReadUInt32(), 0xFFF0DEBC);
    EXPECT_EQ(input->ReadUInt32(), -1);
}

TEST(BufferedInputStream, PositionsSeeksAndTheEndFlag) {
    const Bytes data = RandomBytes(1000);
    CObjectPtr<CTestStream> inner(new CTestStream(data));
    // The small block keeps the window at 64 bytes, so the seeks below fall both inside and
    // outside it.
    inner->m_nBlockSize = 64;
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, 8192));
    EXPECT_EQ(input->GetLength(), 1000);
    EXPECT_EQ(input->ReadByte(), data[0]);
    EXPECT_EQ(input->Tell(), 1);
    ASSERT_TRUE(input->Seek(500)); // outside the window
    EXPECT_EQ(input->Tell(), 500);
    EXPECT_EQ(input->ReadByte(), data[500]);
    ASSERT_TRUE(input->Seek(520)); // inside the window
    EXPECT_EQ(input->PeekByte(), data[520]);
    EXPECT_EQ(input->ReadByte(), data[520]);
    // The read above left the position at 521, so skipping 100 leads to 621.
    ASSERT_TRUE(input->Skip(100));
    EXPECT_EQ(input->ReadByte(), data[621]);
    EXPECT_FALSE(input->Skip(1000)); // beyond the end: stops there
    EXPECT_EQ(input->Tell(), 1000);
    ASSERT_TRUE(input->Seek(622));
    // Here Seek(-1) means the end itself, 1000, and not the last byte as in an embedded stream.
    ASSERT_TRUE(input->Seek(-1));
    EXPECT_EQ(input->Tell(), 1000);
    EXPECT_EQ(input->ReadByte(), -1);
    EXPECT_TRUE(input->m_bEndOfData);
    EXPECT_FALSE(input->Refill()); // stays at the end until reset
    EXPECT_FALSE(input->Seek(1001));
    // Only the reset is shown to lift the end flag. The full read after it proves that both the
    // window and the inner stream start again at 0.
    ASSERT_TRUE(input->Reset());
    EXPECT_FALSE(input->m_bEndOfData);
    Bytes all(1000);
    EXPECT_EQ(input->ReadAll(all.data(), all.size()), 1000u);
    EXPECT_EQ(all, data);
}

TEST(BufferedInputStream, DiscardedWindowLoadsFromTheInnerPosition) {
    CObjectPtr<CMemoryStream> inner(new CMemoryStream("abcdef", 6));
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, 8192));
    EXPECT_EQ(input->ReadByte(), 'a');
    // The inner stream is rewritten behind the reader's back.
    inner->Seek(1);
    inner->Write(ToBytes("XY").data(), 2);
    // The write left the inner stream at 3. It must be put back to 1 before the next load, because
    // the reader takes its data from wherever the inner stream then stands.
    inner->Seek(1);
    input->DiscardWindow();
    // -1 marks the position as not known, and Tell then gets it from the inner stream, which
    // stands at 1.
    EXPECT_EQ(input->m_nPosition, -1);
    EXPECT_EQ(input->Tell(), 1);
    EXPECT_EQ(input->ReadByte(), 'X');
    EXPECT_EQ(input->Tell(), 2);
}

TEST(BufferedInputStream, NullOrInvalidInnerStream) {
    CObjectPtr<CBufferedInputStream> none(new CBufferedInputStream(nullptr, false, 8192));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->ReadByte(), -1);
    EXPECT_FALSE(none->Reset());
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("x")));
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, 8192));
    EXPECT_TRUE(input->IsValid());
    // Validity is asked of the inner stream at each call, so a stream that turns invalid later is
    // noticed.
    inner->SetValid(false);
    EXPECT_FALSE(input->IsValid());
}

TEST(BufferedInputStream, ReadsFromANonSeekableSource) {
    const Bytes data = RandomBytes(5000);
    CObjectPtr<CTestStream> inner(new CTestStream(data));
    inner->m_bRewindable = false;
    // Each inner read gives at most 100 bytes, so skipping 3000 takes at least 30 of them. A short
    // read must not be taken for the end.
    inner->m_nMaxRead = 100;
    CObjectPtr<CBufferedInputStream> input(new CBufferedInputStream(inner.Get(), false, 8192));
    ASSERT_TRUE(input->Skip(3000)); // forward by reading
    EXPECT_EQ(input->Tell(), 3000);
    EXPECT_EQ(input->ReadByte(), data[3000]);
    // Byte 0 is no longer in the buffer and the source cannot go back, so the seek has to fail.
    EXPECT_FALSE(input->Seek(0));
}

// ---------------------------------------------------------------------------
// Buffered output

TEST(BufferedOutputStream, WriteUInt32FollowsTheByteOrderFlag) {
    CObjectPtr<CMemoryStream> inner(new CMemoryStream(0, 8192));
    {
        CObjectPtr<CBufferedOutputStream> output(new CBufferedOutputStream(inner.Get(), true));
        EXPECT_TRUE(output->WriteUInt32(0x01020304));
        output->m_bBigEndian = false;
        EXPECT_TRUE(WriteUInt32(output.Get(), 0x01020304));
        EXPECT_TRUE(output->WriteString("ok"));
        // A null string writes nothing and counts as success, so the total is 4 + 4 + 2 + 1 = 11.
        EXPECT_TRUE(output->WriteString(nullptr));
        EXPECT_TRUE(output->WriteByte('!'));
        EXPECT_EQ(output->Tell(), 11);
        EXPECT_EQ(output->GetLength(), 11);
        EXPECT_EQ(inner->GetLength(), 0); // still buffered
    } // released: flushed
    EXPECT_FALSE(WriteUInt32(nullptr, 1));
    inner->Reset();
    const Bytes expected = {1, 2, 3, 4, 4, 3, 2, 1, 'o', 'k', '!'};
    EXPECT_EQ(ReadRest(inner.Get()), expected);
}

TEST(BufferedOutputStream, FlushesInChunksOfTheInnerBlockSize) {
    CObjectPtr<CTestStream> inner(new CTestStream());
    inner->m_nBlockSize = 16;
    const Bytes data = RandomBytes(100);
    {
        CObjectPtr<CBufferedOutputStream> output(new CBufferedOutputStream(inner.Get(), false));
        EXPECT_EQ(output->GetBlockSize(), 16u);
        ASSERT_EQ(output->Write(data.data(), 5), 5u);
        // This write starts with 5 bytes already buffered, so it first has to fill up the buffer
        // of 16 and cannot go straight through.
        ASSERT_EQ(output->Write(data.data() + 5, 60), 60u);
        for (std::size_t i = 65; i < 100; ++i)
            ASSERT_TRUE(output->WriteByte(data[i]));
    }
    EXPECT_EQ(inner->m_written, data);
    // Every chunk but the last is one whole buffer.
    ASSERT_FALSE(inner->m_writes.empty());
    // The check accepts multiples of 16 too, so a large write may pass several blocks at once.
    // Writing i + 1 < size() avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < inner->m_writes.size(); ++i)
        EXPECT_EQ(inner->m_writes[i] % 16, 0u) << i;
    // 100 = 6 * 16 + 4, so the release of the writer flushes a last chunk of 4.
    EXPECT_EQ(inner->m_writes.back(), 4u);
}

TEST(BufferedOutputStream, SeekInsideTheBufferAndOutside) {
    CObjectPtr<CMemoryStream> inner(new CMemoryStream(0, 8192));
    CObjectPtr<CBufferedOutputStream> output(new CBufferedOutputStream(inner.Get(), false));
    output->WriteString("0123456789");
    ASSERT_TRUE(output->Seek(2)); // inside the buffer: bytes after it stay
    output->WriteString("ab");
    EXPECT_EQ(output->Tell(), 4);
    EXPECT_EQ(output->GetLength(), 10);
    // The position is 4 but the buffer holds 10 bytes. The flush must write all of them, or
    // "456789" would be lost.
    ASSERT_TRUE(output->Flush());
    inner->Reset();
    EXPECT_EQ(ToString(ReadRest(inner.Get())), "01ab456789");
    // Reading the result moved the inner stream to its end, so this seek must really position it.
    // "XYZ" then replaces the '9' and extends the data from 10 to 12 bytes.
    ASSERT_TRUE(output->Seek(9)); // outside: positions the inner stream
    output->WriteString("XYZ");
    ASSERT_TRUE(output->Flush());
    inner->Reset();
    EXPECT_EQ(ToString(ReadRest(inner.Get())), "01ab45678XYZ");
}

TEST(BufferedOutputStream, RefusedDataMakesFlushFail) {
    CObjectPtr<CTestStream> inner(new CTestStream());
    inner->m_nBlockSize = 8;
    // The first block of 8 fits into the 10 bytes accepted, the second would make 16.
    inner->m_nAcceptBytes = 10;
    CObjectPtr<CBufferedOutputStream> output(new CBufferedOutputStream(inner.Get(), false));
    EXPECT_TRUE(output->WriteString("12345678"));
    EXPECT_FALSE(output->WriteString("abcdefgh+")); // the second flush is refused
    // The failure sticks: once data was refused, later writes and flushes fail as well, so
    // checking the final Flush is enough to notice a loss.
    EXPECT_FALSE(output->IsValid());
    EXPECT_FALSE(output->WriteByte('x'));
    EXPECT_FALSE(output->Flush());
}

TEST(BufferedOutputStream, WriteFormatV) {
    CObjectPtr<CMemoryStream> inner(new CMemoryStream(0, 8192));
    // WriteFormatV takes a va_list, so this variadic lambda builds one for each call. The result
    // is kept in a variable because va_end must run before the return.
    auto format = [](CBufferedOutputStream* out, const char* f, ...) {
        va_list args;
        va_start(args, f);
        const bool ok = out->WriteFormatV(f, args);
        va_end(args);
        return ok;
    };
    // The 3000 characters check that long output is neither cut nor split wrongly.
    const std::string longText(3000, 'q');
    {
        CObjectPtr<CBufferedOutputStream> output(new CBufferedOutputStream(inner.Get(), false));
        EXPECT_TRUE(format(output.Get(), "%d-%s|", 42, "x"));
        EXPECT_TRUE(format(output.Get(), "%s", longText.c_str()));
    }
    inner->Reset();
    EXPECT_EQ(ToString(ReadRest(inner.Get())), "42-x|" + longText);
}

// ---------------------------------------------------------------------------
// Generic operations of the interface

TEST(StreamInterface, CopyFromCopiesEverythingOrUpToTheMaximum) {
    const Bytes data = RandomBytes(50000);
    struct Case {
        std::int64_t max;
        std::size_t expected;
    } cases[] = {{kStreamNoLimit, 50000}, {-1, 50000}, {10, 10}, {0, 0}, {8193, 8193}};
    for (const Case& c : cases) {
        CObjectPtr<CTestStream> source(new CTestStream(data));
        CObjectPtr<CMemoryStream> target(new CMemoryStream(0, 8192));
        ASSERT_TRUE(target->CopyFrom(source.Get(), c.max)) << c.max;
        EXPECT_EQ(target->GetLength(), static_cast<std::int64_t>(c.expected));
        target->Reset();
        const Bytes got = ReadRest(target.Get());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    }
}

TEST(StreamInterface, CopyFromChunksAndFailures) {
    const Bytes data = RandomBytes(1000);
    // A target with a small block size of its own gets chunks of that size.
    CObjectPtr<CTestStream> source(new CTestStream(data));
    CObjectPtr<CTestStream> target(new CTestStream());
    target->m_nBlockSize = 100;
    ASSERT_TRUE(target->CopyFrom(source.Get()));
    EXPECT_EQ(target->m_written, data);
    // 1000 bytes in chunks of 100 make ten equal writes.
    EXPECT_EQ(target->m_writes, std::vector<std::size_t>(10, 100));

    CObjectPtr<CTestStream> failing(new CTestStream(data));
    failing->m_nFailAfter = 300;
    CObjectPtr<CTestStream> sink(new CTestStream());
    EXPECT_FALSE(sink->CopyFrom(failing.Get()));

    CObjectPtr<CTestStream> refusing(new CTestStream());
    refusing->m_nAcceptBytes = 0;
    // The first copy read the source to its end. Without the reset there would be no data to
    // refuse.
    source->Reset();
    EXPECT_FALSE(refusing->CopyFrom(source.Get()));
    EXPECT_FALSE(refusing->CopyFrom(nullptr));
}

TEST(StreamInterface, ReadAllWriteAllAndReadToBuffer) {
    const Bytes data = RandomBytes(30000);
    CObjectPtr<CTestStream> source(new CTestStream(data));
    source->m_nMaxRead = 999; // short reads are repeated
    Bytes buffer(40000);
    // Reaching the end before the buffer is full is no error: the result is the 30000 bytes there
    // were, not the 40000 asked for.
    EXPECT_EQ(source->ReadAll(buffer.data(), buffer.size()), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));

    // ReadToBuffer has to give the same result whether it can ask for the length beforehand or
    // must read until the end.
    for (bool known : {true, false}) {
        source->Reset();
        source->m_bKnownLength = known;
        std::vector<unsigned char> all = {1, 2, 3}; // replaced
        ASSERT_TRUE(source->ReadToBuffer(all));
        EXPECT_EQ(all, data);
    }

    source->Reset();
    source->m_nFailAfter = 5000;
    // The failure wins over the 5000 bytes already read: ReadAllEx returns -1 for it and ReadAll
    // 0. A caller of ReadAll therefore cannot tell a failure from an empty stream.
    EXPECT_EQ(source->ReadAllEx(buffer.data(), buffer.size()), -1);
    source->Reset();
    EXPECT_EQ(source->ReadAll(buffer.data(), buffer.size()), 0u);
    source->Reset();
    std::vector<unsigned char> partial;
    EXPECT_FALSE(source->ReadToBuffer(partial));

    CObjectPtr<CTestStream> sink(new CTestStream());
    sink->m_nAcceptBytes = 10;
    EXPECT_TRUE(sink->WriteAll(data.data(), 10));
    // The limit of 10 counts over all writes, and the call above used it up, so even one more byte
    // is refused.
    EXPECT_FALSE(sink->WriteAll(data.data(), 1));
}

TEST(StreamInterface, CompareRemainingData) {
    struct Case {
        const char *a, *b;
        // When one stream ends first, the shorter sorts first: "ab" comes before "abc".
        int sign;
    } cases[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"", "", 0}};
    for (const Case& c : cases) {
        CObjectPtr<CTestStream> a(new CTestStream(ToBytes(c.a)));
        CObjectPtr<CTestStream> b(new CTestStream(ToBytes(c.b)));
        const int result = a->Compare(b.Get());
        // Only the sign of the result is compared, since its size carries no promise here.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
    }
    // RandomBytes gives the same bytes for the same arguments, so the two streams are equal.
    CObjectPtr<CTestStream> a(new CTestStream(RandomBytes(10000)));
    CObjectPtr<CTestStream> b(new CTestStream(RandomBytes(10000)));
    EXPECT_EQ(a->Compare(b.Get()), 0);
    EXPECT_NE(a->Compare(nullptr), 0);
}

TEST(StreamInterface, DefaultSkipReadsForward) {
    CObjectPtr<CTestStream> source(new CTestStream(ToBytes("0123456789")));
    // The qualified name calls the interface's own Skip without virtual dispatch, so an override
    // in the test stream cannot answer in its place.
    EXPECT_TRUE(source->IBasicStream<unsigned char>::Skip(4));
    EXPECT_EQ(source->Tell(), 4);
    // Only 6 bytes are left after position 4, so a skip of 10 fails.
    EXPECT_FALSE(source->IBasicStream<unsigned char>::Skip(10));
    source->Reset();
    EXPECT_TRUE(source->IBasicStream<unsigned char>::Skip(-1));
    EXPECT_EQ(source->Tell(), 10);
}

// ---------------------------------------------------------------------------
// Cached input

TEST(CachedInputStream, NonRewindableSourceReadsTwiceEqual) {
    const Bytes data = RandomBytes(100000);
    for (std::int64_t memoryLimit : {GetDefaultLimit(ELimit::CacheMemory), std::int64_t(1000)}) {
        // The limit must be in place before the cached stream is created. Declared first, the
        // guard is also destroyed last, after both streams.
        CLimitGuard guard(ELimit::CacheMemory, memoryLimit); // 1000: most of it in a file
        CObjectPtr<CTestStream> source(new CTestStream(data));
        source->m_bRewindable = false;
        source->m_nMaxRead = 1234;
        CObjectPtr<CCachedInputStream> cached(new CCachedInputStream(source.Get()));
        EXPECT_TRUE(cached->IsReReadable());
        EXPECT_EQ(cached->GetLength(), 100000);
        EXPECT_EQ(ReadRest(cached.Get(), 4096), data);
        // The source cannot rewind, so the whole second pass has to come from the cache. Its other
        // chunk size makes the reads start at other offsets than in the first pass.
        ASSERT_TRUE(cached->Reset());
        EXPECT_EQ(ReadRest(cached.Get(), 333), data);
        ASSERT_TRUE(cached->Seek(50000));
        unsigned char b;
        ASSERT_EQ(cached->Read(&b, 1), 1u);
        EXPECT_EQ(b, data[50000]);
        EXPECT_TRUE(cached->IsValid());
    }
}

TEST(CachedInputStream, SeekAheadReadsThroughAndPartialReads) {
    const Bytes data = RandomBytes(10000);
    CObjectPtr<CTestStream> source(new CTestStream(data));
    source->m_bRewindable = false;
    source->m_bKnownLength = false;
    CObjectPtr<CCachedInputStream> cached(new CCachedInputStream(source.Get()));
    EXPECT_EQ(cached->GetLength(), -1);
    // To seek ahead, the cache reads the source up to 7000 and keeps what it passes. That is why
    // the seek back to 10 works although the source cannot go back.
    ASSERT_TRUE(cached->Seek(7000));
    unsigned char b;
    ASSERT_EQ(cached->Read(&b, 1), 1u);
    EXPECT_EQ(b, data[7000]);
    ASSERT_TRUE(cached->Seek(10));
    ASSERT_EQ(cached->Read(&b, 1), 1u);
    EXPECT_EQ(b, data[10]);
    // The end is found by reading the rest of the source, so this works without a known length,
    // unlike in an embedded stream. The length is known from then on, and seeks from the end
    // become possible.
    EXPECT_TRUE(cached->Skip(-1));
    EXPECT_EQ(cached->Tell(), 10000);
    EXPECT_EQ(cached->GetLength(), 10000);
    EXPECT_FALSE(cached->Seek(10001));
    ASSERT_TRUE(cached->Seek(-4));
    EXPECT_EQ(ReadRest(cached.Get()), Bytes(data.end() - 4, data.end()));
}

TEST(CachedInputStream, StartsWhereTheInnerStreamStands) {
    CObjectPtr<CTestStream> source(new CTestStream(ToBytes("skip:data")));
    source->Seek(5);
    CObjectPtr<CCachedInputStream> cached(new CCachedInputStream(source.Get()));
    // Position 0 of the cache is the source's position at construction, so the length is 9 - 5 = 4
    // and the reset below returns to "data", not to "skip:".
    EXPECT_EQ(cached->GetLength(), 4);
    EXPECT_EQ(ToString(ReadRest(cached.Get())), "data");
    cached->Reset();
    EXPECT_EQ(ToString(ReadRest(cached.Get())), "data");
}
