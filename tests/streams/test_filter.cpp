// The filter framework: filter bases, decode and encode filters built on them,
// the refused directions, decode errors and the decoded-bytes limit.
#include <gtest/gtest.h>

#include <string>

#include "../base/trace_capture.h"
#include "streams/filter.h"
#include "base/limits.h"
#include "streams/memorystream.h"
#include "stream_test_util.h"

using namespace BSE;
using pdfa_test::Bytes;
using pdfa_test::CRecordingContext;
using pdfa_test::CTestStream;
using pdfa_test::RandomBytes;
using pdfa_test::ReadRest;
using pdfa_test::ToBytes;
using pdfa_test::ToString;

namespace {

// The test decoder reports this code for a '!'. The tests look for exactly this value among the
// recorded codes, so it must stay distinct from kLimitExceededCode, which the limit test expects
// from the same decoder.
constexpr std::uint32_t kBadInput = 0x80300002;

// A decoder in the framework's usual form: each input byte gives itself twice; a
// '!' in the input is an error. It counts the resets of its decoder state.
class CDoubleDecodeFilter : public CBufferedDecodeFilter {
public:
    CDoubleDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* context)
        : CBufferedDecodeFilter(inner, context) {}
    // Incremented in OnReset. It is public so that a test can check how often the base class
    // passed a Reset on to the decoder.
    int m_nResets = 0;

protected:
    // Decodes up to three input bytes into the base's output buffer. False means that nothing more
    // will come, but pairs already committed in the same call still count: for "abcd!efg" the
    // second call commits "dd", meets the '!' and returns false, and the reader still gets
    // "aabbccdd".
    bool DecodeMore() override {
        // A few input bytes at a time, to cross the output buffer often.
        for (int i = 0; i < 3; ++i) {
            // A negative value is the end of the input. If it comes after one or two bytes of this
            // round, the result is true because output was made; the next call then meets the end
            // at i == 0 and returns false.
            const int c = m_pInput->ReadByte();
            if (c < 0)
                return i > 0;
            if (c == '!') {
                ReportDecodeError(new CError(kBadInput));
                return false;
            }
            // Room is reserved for the whole pair before either byte is stored, and only
            // CommitOutput makes the pair part of the output. Both calls must name the same count,
            // or bytes would be lost or undefined ones delivered.
            unsigned char* out = ReserveOutput(2);
            out[0] = out[1] = static_cast<unsigned char>(c);
            CommitOutput(2);
        }
        return true;
    }
    bool OnReset() override {
        ++m_nResets;
        return true;
    }
};

// A generator without inner stream: the bytes 0, 1, 2, ... of a known length.
class CCounterGenerator : public CDecodeFilter {
public:
    // The length is known in advance, so it goes straight into the base's m_nLength. That is why
    // GetLength gives 300 here, while the decoder above gives -1.
    explicit CCounterGenerator(std::int64_t length) { m_nLength = length; }

protected:
    // Works out each byte from m_nPosition alone, without state of its own, so a Seek or Reset
    // needs no further work here. It does not advance m_nPosition; that is left to the caller in
    // the base. Values wrap at 256: position 260 gives the byte 4.
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override {
        const std::int64_t left = m_nLength - m_nPosition;
        // At the end left is 0, so the count is 0 and the read reports no more data. The minimum
        // is taken in 64 bits, before the narrowing to size_t.
        const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, n));
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = static_cast<unsigned char>(m_nPosition + static_cast<std::int64_t>(i));
        return count;
    }
};

// An encoder in the framework's usual form: upper-cases letters, and on closing
// writes an end marker, all through the buffered writer.
class CUpperEncodeFilter : public CBufferedEncodeFilter {
public:
    CUpperEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* context)
        : CBufferedEncodeFilter(output, context) {}
    // Counts the runs of OnClose, not the calls of Close, so a test can tell that a second Close
    // does not write the end marker again.
    int m_nCloses = 0;

protected:
    // Close has to be called in this destructor and not left to a base destructor: once this body
    // has ended, virtual calls no longer reach the OnClose below, and the end marker would be
    // missing.
    ~CUpperEncodeFilter() override { Close(); }
    // Stores straight into the writer's buffer through m_pWrite and flushes when it is full. If
    // the flush fails, it returns the number of input bytes already taken, a short count by which
    // the caller sees the failure. One input byte gives one output byte, so i counts both.
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override {
        CBufferedOutputStream* out = m_pOutput.Get();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = data[i];
            if (out->m_pWrite >= out->m_pBuffer + out->m_nCapacity && !out->Flush())
                return i;
            *out->m_pWrite++ = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
        }
        return n;
    }
    // The marker goes into the writer before the base's OnClose runs, since that ends the output.
    // If the marker can't be written, the && skips the base call and the close fails.
    bool OnClose() override {
        ++m_nCloses;
        return m_pOutput->WriteString("<END>") && CBufferedEncodeFilter::OnClose();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Decode filters

TEST(DecodeFilter, DecodesResetsSkipsAndSeeks) {
    // The 36 input characters decode to 72 bytes, and output position p comes from input character
    // p / 2. All positions below follow from this.
    const std::string input = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string expected;
    for (char c : input)
        expected += std::string(2, c);
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes(input)));
    CObjectPtr<CDoubleDecodeFilter> filter(new CDoubleDecodeFilter(inner.Get(), nullptr));
    // The decoded length can't be known before decoding, so GetLength is -1 although the length of
    // the inner stream is known.
    ASSERT_TRUE(filter->IsValid());
    EXPECT_EQ(filter->GetLength(), -1);
    EXPECT_TRUE(filter->IsReReadable());
    EXPECT_EQ(filter->GetName(), nullptr);
    EXPECT_EQ(filter->GetBlockSize(), 8192u);
    // One byte at a time, an odd size that splits the pairs, and a size larger than the whole
    // output must all give the same bytes. The Reset at the start of each round is needed because
    // the round before leaves the filter at its end.
    for (std::size_t chunk : {1u, 5u, 4096u}) {
        ASSERT_TRUE(filter->Reset());
        EXPECT_EQ(ToString(ReadRest(filter.Get(), chunk)), expected) << chunk;
        EXPECT_TRUE(filter->IsEndOfData());
        EXPECT_EQ(filter->Tell(), static_cast<std::int64_t>(expected.size()));
    }
    // Checked before the Seek below, because seeking backwards resets the decoder once more.
    EXPECT_EQ(filter->m_nResets, 3);

    ASSERT_TRUE(filter->Seek(10)); // backwards: reset, then skip
    unsigned char b[4];
    // Position 10 is the first byte of the pair for 'f', so these four bytes are "ffgg" and the
    // position becomes 14. The Skip of 6 then leads to 20, the first 'k'.
    ASSERT_EQ(filter->Read(b, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), expected.substr(10, 4));
    ASSERT_TRUE(filter->Skip(6));
    EXPECT_EQ(filter->Tell(), 20);
    ASSERT_EQ(filter->Read(b, 1), 1u);
    EXPECT_EQ(b[0], static_cast<unsigned char>(expected[20]));
    // With an unknown length there is no end to count back from, so a negative Seek is refused. A
    // Skip beyond the end fails too, but it has used up the data by then, as IsEndOfData shows.
    EXPECT_FALSE(filter->Seek(-1));
    EXPECT_FALSE(filter->Skip(1000));
    EXPECT_TRUE(filter->IsEndOfData());
    ASSERT_TRUE(filter->Reset());
    // Skip(-1) means to the end of the data: it decodes all 72 bytes, and the inner stream is left
    // at 36, the end of its input.
    EXPECT_TRUE(filter->Skip(-1));
    EXPECT_EQ(filter->Tell(), static_cast<std::int64_t>(expected.size()));
    EXPECT_TRUE(inner->Tell() == static_cast<std::int64_t>(input.size()));
}

// A decoder can be read again from the start only when the stream under it can: a reader that
// reads its data twice (a segment scan before the decoding) must keep them itself otherwise.
TEST(DecodeFilter, ReadableAgainAsItsInnerStream) {
    for (bool bRewindable : {true, false}) {
        CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("abc")));
        inner->m_bRewindable = bRewindable;
        CObjectPtr<CDoubleDecodeFilter> filter(new CDoubleDecodeFilter(inner.Get(), nullptr));
        // A second decoder on top of the first shows that the answer passes through a chain of
        // filters and is not only asked of the direct neighbour.
        CObjectPtr<CDoubleDecodeFilter> outer(new CDoubleDecodeFilter(filter.Get(), nullptr));
        EXPECT_EQ(filter->IsReReadable(), bRewindable);
        EXPECT_EQ(outer->IsReReadable(), bRewindable);
    }
    CObjectPtr<CCounterGenerator> generator(new CCounterGenerator(3));
    EXPECT_TRUE(generator->IsReReadable());
}

// A write in the wrong direction takes 0 bytes, leaves a trace entry and does not reach the inner
// stream. The capture is created first so that it is in place when the write happens.
TEST(DecodeFilter, WritingIsRefusedWithATrace) {
    pdfa_test::CTraceCapture trace;
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("x")));
    CObjectPtr<CDoubleDecodeFilter> filter(new CDoubleDecodeFilter(inner.Get(), nullptr));
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(filter->Write(data, 3), 0u);
    EXPECT_TRUE(trace.Has("E", "BSE Filter", "Writing to input stream."));
    EXPECT_TRUE(inner->m_written.empty());
}

TEST(DecodeFilter, ErrorEndsTheDataAndGoesToTheContext) {
    CRecordingContext context;
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("abcd!efg")));
    CObjectPtr<CDoubleDecodeFilter> filter(new CDoubleDecodeFilter(inner.Get(), &context));
    unsigned char buffer[64];
    // What was decoded before the error is delivered first.
    const std::ptrdiff_t first = filter->ReadEx(buffer, sizeof buffer);
    // Four characters before the '!' give 8 bytes. Only the next ReadEx returns -1, while Read,
    // which has no error value, returns 0.
    ASSERT_EQ(first, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "aabbccdd");
    EXPECT_EQ(filter->ReadEx(buffer, sizeof buffer), -1);
    EXPECT_EQ(filter->Read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(filter->HasDecodeError());
    // The failed reads above met the same error several times, yet it was reported once. After the
    // Reset below the input is decoded afresh, so the same '!' is reported a second time.
    ASSERT_EQ(context.m_codes.size(), 1u);
    EXPECT_EQ(context.m_codes[0], kBadInput);
    std::vector<unsigned char> all;
    ASSERT_TRUE(filter->Reset());
    EXPECT_FALSE(filter->ReadToBuffer(all)); // the error marks the data as undecodable
    EXPECT_EQ(context.m_codes.size(), 2u);
}

// Here the error is found while most of the decoded bytes still wait in the buffer. ReadEx must
// hand out all 8 one by one before it returns -1, and the waiting reads must not report the error
// again.
TEST(DecodeFilter, SmallReadsAfterAnErrorStillGetEveryDecodedByte) {
    CRecordingContext context;
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("abcd!efg")));
    CObjectPtr<CDoubleDecodeFilter> filter(new CDoubleDecodeFilter(inner.Get(), &context));
    std::string got;
    unsigned char byte;
    std::ptrdiff_t n;
    while ((n = filter->ReadEx(&byte, 1)) == 1)
        got += static_cast<char>(byte);
    EXPECT_EQ(got, "aabbccdd");
    EXPECT_EQ(n, -1);
    EXPECT_EQ(context.m_codes.size(), 1u);
}

TEST(DecodeFilter, DecodedBytesLimitStopsTheDecoder) {
    // The limit of 100 is reached after 50 of the 1000 input bytes. Reads of 33 don't divide it
    // evenly (33 + 33 + 33 + 1), so the check for exactly 100 bytes shows that the last read is
    // cut at the limit. The generated bytes before that point must hold no '!', which would end
    // the data earlier with kBadInput.
    CLimitGuard guard(ELimit::DecodedBytes, 100);
    CRecordingContext context;
    CObjectPtr<CTestStream> inner(new CTestStream(RandomBytes(1000)));
    CObjectPtr<CDoubleDecodeFilter> filter(new CDoubleDecodeFilter(inner.Get(), &context));
    EXPECT_EQ(ReadRest(filter.Get(), 33).size(), 100u);
    ASSERT_EQ(context.m_codes.size(), 1u);
    EXPECT_EQ(context.m_codes[0], kLimitExceededCode);
    unsigned char b;
    EXPECT_EQ(filter->ReadEx(&b, 1), -1);
}

// A decoder over nothing, or over an invalid stream, can be created and called but is not valid.
// Its block size is 1, not 0, its reads give 0 bytes and Reset fails.
TEST(DecodeFilter, InvalidOrMissingInnerStream) {
    CObjectPtr<CDoubleDecodeFilter> none(new CDoubleDecodeFilter(nullptr, nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->GetBlockSize(), 1u);
    unsigned char b;
    EXPECT_EQ(none->Read(&b, 1), 0u);
    EXPECT_FALSE(none->Reset());
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("x")));
    inner->SetValid(false);
    CObjectPtr<CDoubleDecodeFilter> invalid(new CDoubleDecodeFilter(inner.Get(), nullptr));
    EXPECT_FALSE(invalid->IsValid());
}

TEST(DecodeFilter, GeneratorWithoutInnerStream) {
    CObjectPtr<CCounterGenerator> generator(new CCounterGenerator(300));
    EXPECT_TRUE(generator->IsValid());
    EXPECT_EQ(generator->GetLength(), 300);
    EXPECT_EQ(generator->GetBlockSize(), 1u);
    const Bytes all = ReadRest(generator.Get(), 64);
    ASSERT_EQ(all.size(), 300u);
    // The cast repeats the generator's wrap at 256: index 256 must hold 0 and index 299 must hold
    // 43.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<unsigned char>(i));
    ASSERT_TRUE(generator->Seek(260));
    unsigned char b;
    ASSERT_EQ(generator->Read(&b, 1), 1u);
    EXPECT_EQ(b, 260 % 256);
    // CopyFrom fills another stream from a generator.
    generator->Reset();
    // The generator stood at 261 after the single read and was put back to 0, so a length of 300
    // means that the whole sequence was copied.
    CObjectPtr<CMemoryStream> target(new CMemoryStream(0, 8192));
    ASSERT_TRUE(target->CopyFrom(generator.Get(), kStreamNoLimit));
    EXPECT_EQ(target->GetLength(), 300);
}

// ---------------------------------------------------------------------------
// Encode filters

TEST(EncodeFilter, EncodesThroughTheWriterAndFinishesWhenReleased) {
    CObjectPtr<CMemoryStream> output(new CMemoryStream(0, 8192));
    const std::string text(20000, 'q');
    {
        // The encoder lives only in this block. Its release at the closing brace runs the
        // destructor, which closes it and writes "<END>"; the output is held outside and can be
        // read afterwards.
        CObjectPtr<CUpperEncodeFilter> encoder(new CUpperEncodeFilter(output.Get(), nullptr));
        ASSERT_TRUE(encoder->IsValid());
        EXPECT_FALSE(encoder->IsReReadable());
        EXPECT_FALSE(encoder->Reset());
        EXPECT_EQ(encoder->GetLength(), -1);
        EXPECT_TRUE(encoder->WriteAll(ToBytes("abc").data(), 3));
        EXPECT_TRUE(encoder->WriteAll(ToBytes(text).data(), text.size()));
        // The position counts the bytes given to the encoder, here 20003, and not those written to
        // the output, which has 20008 in the end because of the five-byte marker.
        EXPECT_EQ(encoder->Tell(), static_cast<std::int64_t>(3 + text.size()));
    }
    output->Reset();
    EXPECT_EQ(ToString(ReadRest(output.Get())), "ABC" + std::string(20000, 'Q') + "<END>");
}

// A second Close still returns true but does not run OnClose again. A write after closing takes 0
// bytes and leaves the output unchanged, so nothing can follow the end marker.
TEST(EncodeFilter, CloseFinishesOnceAndRefusesLaterWrites) {
    CObjectPtr<CMemoryStream> output(new CMemoryStream(0, 8192));
    CObjectPtr<CUpperEncodeFilter> encoder(new CUpperEncodeFilter(output.Get(), nullptr));
    encoder->Write(ToBytes("x").data(), 1);
    EXPECT_EQ(output->GetLength(), 0); // buffered until closed
    ASSERT_TRUE(encoder->Close());
    EXPECT_TRUE(encoder->IsClosed());
    EXPECT_TRUE(encoder->Close());
    EXPECT_EQ(encoder->m_nCloses, 1);
    EXPECT_EQ(encoder->Write(ToBytes("y").data(), 1), 0u);
    output->Reset();
    EXPECT_EQ(ToString(ReadRest(output.Get())), "X<END>");
}

// Read can only answer with 0 bytes, while ReadEx tells the refusal apart from an end of data by
// returning -1.
TEST(EncodeFilter, ReadingIsRefusedWithATrace) {
    pdfa_test::CTraceCapture trace;
    CObjectPtr<CMemoryStream> output(new CMemoryStream(0, 8192));
    CObjectPtr<CUpperEncodeFilter> encoder(new CUpperEncodeFilter(output.Get(), nullptr));
    unsigned char buffer[4];
    EXPECT_EQ(encoder->Read(buffer, 4), 0u);
    EXPECT_EQ(encoder->ReadEx(buffer, 4), -1);
    EXPECT_TRUE(trace.Has("E", "BSE Filter", "Reading from output stream."));
}

TEST(EncodeFilter, RefusedOutputFailsTheEncoder) {
    CObjectPtr<CTestStream> output(new CTestStream());
    // The text of 100 bytes is far more than the accept count of 20, so a flush is refused on the
    // way. OnWrite then returns a short count, WriteAll fails, and the encoder stays invalid, so
    // that Close can't report success for incomplete output.
    output->m_nBlockSize = 16;
    output->m_nAcceptBytes = 20;
    CObjectPtr<CUpperEncodeFilter> encoder(new CUpperEncodeFilter(output.Get(), nullptr));
    const std::string text(100, 'a');
    EXPECT_FALSE(encoder->WriteAll(ToBytes(text).data(), text.size()));
    EXPECT_FALSE(encoder->IsValid());
    EXPECT_FALSE(encoder->Close());
    CObjectPtr<CUpperEncodeFilter> none(new CUpperEncodeFilter(nullptr, nullptr));
    EXPECT_FALSE(none->IsValid());
}

// ---------------------------------------------------------------------------
// CFilter and CDelegateFilter

TEST(Filter, PositionLengthAndBlockSizeOfTheBase) {
    // Adds nothing but a Read that gives no data, so every position checked below comes from the
    // base's own counting and not from bytes read.
    struct CPlain : CFilter {
        using CFilter::CFilter;
        std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    };
    CObjectPtr<CTestStream> inner(new CTestStream(RandomBytes(50)));
    inner->m_nBlockSize = 123;
    CObjectPtr<CPlain> filter(new CPlain(inner.Get(), nullptr));
    EXPECT_TRUE(filter->IsValid());
    EXPECT_EQ(filter->GetLength(), 50);
    EXPECT_EQ(filter->GetBlockSize(), 123u);
    EXPECT_TRUE(filter->Skip(10));
    EXPECT_EQ(filter->Tell(), 10);
    EXPECT_TRUE(filter->Skip(-1));
    EXPECT_EQ(filter->Tell(), 50);
    // A negative Seek counts back from the end: 50 - 20 = 30. A target past the end, such as 51,
    // is refused.
    EXPECT_TRUE(filter->Seek(-20));
    EXPECT_EQ(filter->Tell(), 30);
    EXPECT_FALSE(filter->Seek(51));
    EXPECT_TRUE(filter->Reset());
    EXPECT_EQ(filter->Tell(), 0);
    // Without a known length there is no end to count from, so both Skip(-1) and Seek(-1) fail,
    // where the same Skip worked above.
    inner->m_bKnownLength = false;
    CObjectPtr<CPlain> unknown(new CPlain(inner.Get(), nullptr));
    EXPECT_EQ(unknown->GetLength(), -1);
    EXPECT_FALSE(unknown->Skip(-1));
    EXPECT_FALSE(unknown->Seek(-1));
    CObjectPtr<CPlain> none(new CPlain(nullptr, nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->GetBlockSize(), 1u);
}

TEST(Filter, DelegateForwardsAndNamesItself) {
    CObjectPtr<CTestStream> inner(new CTestStream(ToBytes("payload")));
    CObjectPtr<CDelegateFilter> named(new CDelegateFilter(inner.Get(), "http://host/x.pdf"));
    EXPECT_TRUE(named->IsValid());
    EXPECT_STREQ(named->GetName(), "http://host/x.pdf");
    EXPECT_EQ(named->GetLength(), 7);
    EXPECT_TRUE(named->IsReReadable());
    EXPECT_EQ(ToString(ReadRest(named.Get())), "payload");
    // Unlike the decode and encode filters, the delegate passes both directions on, so the written
    // byte arrives in the same stream that was just read.
    EXPECT_EQ(named->Write(ToBytes("w").data(), 1), 1u);
    EXPECT_EQ(ToString(inner->m_written), "w");
    // Skip, Seek and Reset only move the filter's own counter.
    const std::int64_t innerAt = inner->Tell();
    EXPECT_TRUE(named->Reset());
    EXPECT_TRUE(named->Seek(3));
    EXPECT_TRUE(named->Skip(2));
    EXPECT_EQ(inner->Tell(), innerAt);

    // Without an inner stream each call must still return a defined value. The length is 0 here,
    // not the -1 of an unknown length.
    CObjectPtr<CDelegateFilter> none(new CDelegateFilter(nullptr, nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_FALSE(none->IsReReadable());
    EXPECT_FALSE(none->IsFile());
    EXPECT_EQ(none->GetBlockSize(), 1u);
    EXPECT_EQ(none->GetName(), nullptr);
    unsigned char b;
    EXPECT_EQ(none->Read(&b, 1), 0u);
    EXPECT_EQ(none->ReadEx(&b, 1), -1);
    EXPECT_EQ(none->Clone(), nullptr);
}
