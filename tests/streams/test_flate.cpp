/*
 * Checks the flate decode and encode filters against Python's zlib, so that an error made alike in
 * both filters can't go unnoticed. Generated data are compressed by one side and inflated by the
 * other, and the result is compared with the original bytes. Decode gathers the delivered bytes
 * and a failure flag, while the error codes collect in the handler that the caller passes in. The
 * tests for damaged, cut and oversized input look at all three. Most tests start python3 and fail
 * where it can't be run.
 */
#include "streams/flate.h"

#include <thread>

#include "codec_test_util.h"
#include "base/limits.h"

using namespace codectest;

namespace {

// Python's zlib: wbits 15 (the zlib format) or -15 (raw deflate) at the given level.
Bytes PythonCompress(const Bytes& data, int level, int wbits) {
    bool ok = false;
    // The script opens the file named by its first argument, which holds the data, and writes to
    // the binary stdout buffer, since the text layer could alter the bytes.
    const Bytes out = RunPython("import sys,zlib\n"
                                "c=zlib.compressobj(" +
                                    std::to_string(level) + ", zlib.DEFLATED, " + std::to_string(wbits) +
                                    ")\n"
                                    "d=open(sys.argv[1],'rb').read()\n"
                                    "sys.stdout.buffer.write(c.compress(d)+c.flush())\n",
                                data, &ok);
    EXPECT_TRUE(ok) << "python3 failed";
    return out;
}

// zlib.decompress raises an error for a damaged or incomplete stream before anything is written.
// The output is then empty, so a caller that expects empty data must look at ok as well.
Bytes PythonDecompress(const Bytes& data, int wbits, bool* ok) {
    return RunPython("import sys,zlib\n"
                     "d=open(sys.argv[1],'rb').read()\n"
                     "sys.stdout.buffer.write(zlib.decompress(d, " +
                         std::to_string(wbits) + "))\n",
                     data, ok);
}

// Reads the whole stream in pieces of the given chunk size. The decoder is local and the handler
// belongs to the caller, so the recorded codes can be checked after the decoder is gone.
ReadResult Decode(const Bytes& data, CRecordingHandler* handler, bool raw = false,
                  std::size_t chunk = 65536) {
    auto input = MakeInput(data);
    BSE::CObjectPtr<BSE::CFlateDecodeFilter> decoder(new BSE::CFlateDecodeFilter(input, handler, raw));
    EXPECT_TRUE(decoder->IsValid());
    return ReadToEnd(decoder, chunk);
}

Bytes Encode(const Bytes& data, bool raw, bool fast) {
    return EncodeWith([&](Stream* out) { return new BSE::CFlateEncodeFilter(out, nullptr, raw, fast); }, data,
                      10007);
}

// The size is compared first because std::equal would otherwise read past the end of whole. An
// empty part counts as a prefix, so a decoder that failed before its first byte passes this check.
bool StartsWith(const Bytes& whole, const Bytes& part) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(FlateDecode, InflatesWhatPythonsZlibMade) {
    struct Case {
        Bytes data;
        int level;
        bool raw;
        std::size_t chunk;
    };
    // The cases cover an empty stream, single-byte reads, output of 5 MB, data that hardly
    // compress, stored blocks and the raw format. The chunk sizes differ so that reads end at
    // various places inside the decoder's output.
    const Case cases[] = {
        {Bytes(), 6, false, 100},
        {ToBytes("hello"), 9, false, 1},
        {TextLikeBytes(5 << 20, 1), 6, false, 1 << 20},
        {RandomBytes(300000, 2), 1, false, 4096},
        {TextLikeBytes(100000, 3), 0, false, 777}, // stored blocks
        {TextLikeBytes(200000, 4), 6, true, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.data.size() << " bytes, level " << c.level << (c.raw ? " raw" : ""));
        const Bytes compressed = PythonCompress(c.data, c.level, c.raw ? -15 : 15);
        CRecordingHandler handler;
        const ReadResult r = Decode(compressed, &handler, c.raw, c.chunk);
        EXPECT_EQ(r.data, c.data);
        EXPECT_FALSE(r.failed);
        EXPECT_TRUE(handler.m_codes.empty());
    }
}

TEST(FlateEncode, OutputInflatesWithPythonAndHasTheExpectedHeader) {
    const Bytes data = TextLikeBytes(1 << 20, 5);
    struct Case {
        bool raw, fast;
        int wbits;
        int header0, header1; // -1: not checked
    };
    // Both header pairs are valid zlib headers, which read as a 16-bit number must be a multiple
    // of 31: 0x789C is 31 * 996 and 0x7801 is 31 * 991. The second byte also tells the default
    // level from the fast one. Raw deflate has no header, hence the -1.
    const Case cases[] = {
        {false, false, 15, 0x78, 0x9C},
        {false, true, 15, 0x78, 0x01},
        {true, false, -15, -1, -1},
        {true, true, -15, -1, -1},
    };
    std::size_t sizes[2] = {0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw << " fast " << c.fast);
        const Bytes encoded = Encode(data, c.raw, c.fast);
        ASSERT_GE(encoded.size(), 2u);
        if (c.header0 >= 0) {
            EXPECT_EQ(encoded[0], c.header0);
            EXPECT_EQ(encoded[1], c.header1);
        }
        // Only the two cases with a header are stored, so the comparison after the loop is between
        // streams that differ in the level alone.
        if (!c.raw)
            sizes[c.fast ? 1 : 0] = encoded.size();
        bool ok = false;
        EXPECT_EQ(PythonDecompress(encoded, c.wbits, &ok), data);
        EXPECT_TRUE(ok);
        CRecordingHandler handler;
        EXPECT_EQ(Decode(encoded, &handler, c.raw).data, data);
    }
    EXPECT_LT(sizes[0], sizes[1]); // the default level compresses better than level 1
    // Nothing written still gives a complete stream.
    bool ok = false;
    // An empty result would also come from a failed run, so only ok shows that the encoder wrote a
    // complete stream for no data.
    EXPECT_TRUE(PythonDecompress(Encode(Bytes(), false, false), 15, &ok).empty());
    EXPECT_TRUE(ok);
}

// A thread's filters reuse the deflate states of those gone before them: a reused state writes
// the bytes a new one writes (a new thread has none to reuse), whatever it wrote before.
TEST(FlateEncode, AReusedStateWritesWhatANewOneWrites) {
    const Bytes first = TextLikeBytes(300000, 3), second = TextLikeBytes(200000, 9);
    for (const bool raw : {false, true})
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(testing::Message() << "raw " << raw << " fast " << fast);
            Bytes fresh;
            // The thread is joined at once, so nothing runs in parallel and fresh is complete
            // before it is used. The thread serves only to encode without any state left by
            // earlier encoders.
            std::thread([&] { fresh = Encode(second, raw, fast); }).join();
            // States of every kind go back to the thread, one of them in mid-stream.
            Encode(first, raw, fast);
            Encode(first, !raw, fast);
            Encode(first, raw, !fast);
            {
                // This encoder gets 1000 bytes and is released without a Close call, so its state
                // goes back with data in it. The sink is declared first and thus released last,
                // after the encoder that writes to it.
                BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream(0, 8192));
                BSE::CObjectPtr<Stream> abandoned(new BSE::CFlateEncodeFilter(sink.Get(), nullptr, raw, fast));
                EXPECT_TRUE(abandoned->WriteAll(first.data(), 1000));
            }
            EXPECT_EQ(Encode(second, raw, fast), fresh);
        }
}

TEST(FlateDecode, TruncatedDataGiveWhatWasInflatedAndAnError) {
    const Bytes data = TextLikeBytes(400000, 6);
    const Bytes compressed = PythonCompress(data, 6, 15);
    // Lengths 0 to 2 end inside or right after the two-byte header, half the size ends in the
    // body, and the last two cut into the four-byte checksum: one drops all of it, the other only
    // its last byte.
    for (std::size_t keep : {std::size_t(0), std::size_t(1), std::size_t(2), compressed.size() / 2,
                             compressed.size() - 4, compressed.size() - 1}) {
        const Bytes cut(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(keep));
        Bytes first;
        // zlib may hold output when the input runs out: no read size may lose it.
        for (std::size_t chunk : {std::size_t(1), std::size_t(1000), std::size_t(1) << 20}) {
            SCOPED_TRACE(testing::Message() << "keep " << keep << ", reads of " << chunk);
            CRecordingHandler handler;
            const ReadResult r = Decode(cut, &handler, false, chunk);
            EXPECT_TRUE(r.failed);
            EXPECT_TRUE(StartsWith(data, r.data));
            if (chunk == 1)
                first = r.data;
            EXPECT_EQ(r.data, first);
            if (keep == compressed.size() / 2) {
                EXPECT_GT(r.data.size(), data.size() / 4);
            }
            if (keep >= compressed.size() - 4) {
                EXPECT_EQ(r.data, data); // only the checksum is missing
            }
            // Exactly one code is expected, so the error must not be reported again by later
            // reads.
            EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{BSE::kFlateEndOfInput});
        }
    }
    // Found by fuzzing: the input ends while zlib still holds one byte of output.
    const Bytes held = {0x68, 0xde, 0x62, 0x62, 0x64, 0x10, 0x60, 0x62, 0x60, 0xd2, 0x65, 0x62, 0x60,
                        0x2d, 0xb0, 0x0d, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e,
                        0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e, 0x6e,
                        0x6e, 0x6e, 0x6e, 0x01, 0x21, 0x27, 0x1f, 0xc5, 0x0d, 0x0a};
    // The two results are compared only with each other: what matters is that single-byte reads
    // and large reads deliver the same bytes.
    CRecordingHandler a, b;
    EXPECT_EQ(Decode(held, &a, false, 1).data, Decode(held, &b, false, 4096).data);
}

TEST(FlateDecode, CorruptDataEndWithAnError) {
    const Bytes data = TextLikeBytes(100000, 7);
    const Bytes compressed = PythonCompress(data, 6, 15);
    struct Case {
        const char* name;
        std::size_t at;
        unsigned char value;
        bool prefixKept; // the bytes delivered before the error are the data's
    };
    // The first three values break the format at once. 0x77 has 7 in its low four bits where
    // deflate needs 8; 0x789D leaves remainder 1 when divided by 31; and 0xFF sets both block type
    // bits, a reserved type. The XOR values are never zero, so those bytes really change. Damage
    // in the body can decode to wrong bytes before it is noticed, so no prefix is required there.
    const Case cases[] = {
        {"bad header", 0, 0x77, true},
        {"bad header check", 1, 0x9D, true},
        {"bad block type", 2, 0xFF, true},
        {"bad checksum", compressed.size() - 1, static_cast<unsigned char>(compressed.back() ^ 1), true},
        {"damaged body", compressed.size() / 2,
         static_cast<unsigned char>(compressed[compressed.size() / 2] ^ 0x55), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = compressed;
        damaged[c.at] = c.value;
        CRecordingHandler handler;
        const ReadResult r = Decode(damaged, &handler, false, 4096);
        EXPECT_TRUE(r.failed);
        ASSERT_EQ(handler.m_codes.size(), 1u);
        // Either code is right, since a damaged body may turn into codes that run on to the end of
        // the input instead of breaking a rule earlier.
        EXPECT_TRUE(handler.m_codes[0] == BSE::kFlateDataError ||
                    handler.m_codes[0] == BSE::kFlateEndOfInput);
        if (c.prefixKept) {
            EXPECT_TRUE(StartsWith(data, r.data));
        }
        EXPECT_LE(r.data.size(), data.size() * 2);
    }
}

TEST(FlateDecode, StopsAtTheDecodedSizeLimit) {
    // 16 MB of zeros in about 16 KB.
    const Bytes compressed = Encode(Bytes(16 << 20, 0), false, false);
    ASSERT_LT(compressed.size(), 40000u);
    BSE::CLimitGuard guard(BSE::ELimit::DecodedBytes, 1 << 20);
    CRecordingHandler handler;
    const ReadResult r = Decode(compressed, &handler, false, 100000);
    // The limit of 1048576 is no multiple of the read size: ten reads of 100000 are followed by
    // one of 48576. The data must end exactly at the limit, with a failure and a single code.
    EXPECT_EQ(r.data.size(), std::size_t(1) << 20);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{BSE::kLimitExceededCode});
}

TEST(FlateDecode, ResetRestartsAndDataAfterTheEndAreIgnored) {
    const Bytes data = TextLikeBytes(300000, 8);
    Bytes compressed = PythonCompress(data, 6, 15);
    // Six bytes after the checksum, as a line end and other data may follow a stream. The decoder
    // must stop at the end of the zlib data and report no error for them.
    compressed.insert(compressed.end(), {'\r', '\n', 'j', 'u', 'n', 'k'});
    CRecordingHandler handler;
    auto input = MakeInput(compressed);
    BSE::CObjectPtr<BSE::CFlateDecodeFilter> decoder(new BSE::CFlateDecodeFilter(input, &handler));
    Bytes half(data.size() / 2);
    // Stops in mid-stream, so the Reset has to discard half-used inflate state and also rewind the
    // input; otherwise the full read below would not match.
    ASSERT_EQ(decoder->ReadAll(half.data(), half.size()), half.size());
    EXPECT_EQ(decoder->Tell(), static_cast<std::int64_t>(half.size()));
    ASSERT_TRUE(decoder->Reset());
    const ReadResult r = ReadToEnd(decoder, 5000);
    EXPECT_EQ(r.data, data);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(handler.m_codes.empty());
    // Seeking back restarts too.
    ASSERT_TRUE(decoder->Seek(1000));
    unsigned char b[4];
    ASSERT_EQ(decoder->Read(b, 4), 4u);
    EXPECT_TRUE(std::equal(b, b + 4, data.begin() + 1000));
}

} // namespace
