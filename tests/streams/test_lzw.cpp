/*
 * Checks the LZW decode and encode filters against fixed code sequences, against each other and
 * against qpdf. Hand-written code lists go through PackCodes into Decode, which pins both the
 * bytes delivered and the error reported for malformed input. Sample data goes through Encode and
 * back through Decode, and must return unchanged. The two directions have to be given equal
 * parameters, because a different early change or literal size changes how the same bits are read.
 */
#include "streams/lzw.h"

#include "codec_test_util.h"

using namespace codectest;

namespace {

BSE::CLZWParameters Params(int earlyChange, int literalSize = 8) {
    BSE::CLZWParameters p;
    p.m_iEarlyChange = earlyChange;
    p.m_iLiteralSize = literalSize;
    return p;
}

ReadResult Decode(const Bytes& data, const BSE::CLZWParameters& params, CRecordingHandler* handler,
                  std::size_t chunk = 4096) {
    auto input = MakeInput(data);
    BSE::CObjectPtr<BSE::CLZWDecodeFilter> decoder(new BSE::CLZWDecodeFilter(input, params, handler));
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning ReadResult cannot do.
    EXPECT_TRUE(decoder->IsValid());
    return ReadToEnd(decoder, chunk);
}

Bytes Encode(const Bytes& data, const BSE::CLZWParameters& params, std::size_t piece = 1000) {
    // The encoder takes its parameters last, after the pointer that is null here, while the
    // decoder takes them second.
    return EncodeWith([&](Stream* out) { return new BSE::CLZWEncodeFilter(out, nullptr, params); }, data,
                      piece);
}

// Packs codes most significant bit first with the widths an 8-bit decoder reads.
Bytes PackCodes(const std::vector<int>& codes, int earlyChange) {
    Bytes out;
    std::uint32_t bits = 0;
    int count = 0, width = 9, next = 258;
    bool havePrevious = false;
    for (int code : codes) {
        // Fewer than 8 bits are left over from the previous code, so at most 19 are pending; older
        // bits stay above them and are dropped by the cast to a byte.
        bits = (bits << width) | static_cast<std::uint32_t>(code);
        count += width;
        while (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>(bits >> count));
        }
        // The clear code itself still goes out at the old width; only the codes after it start
        // again at 9 bits.
        if (code == 256) {
            width = 9;
            next = 258;
            havePrevious = false;
            continue;
        }
        // The first code after a clear defines no entry, so next stays at 258 for it. With
        // earlyChange 1 the 254th code brings next to 511, and the 255th is written with 10 bits;
        // with 0 the switch comes one code later.
        if (havePrevious && ++next + earlyChange >= (1 << width) && width < 12)
            ++width;
        havePrevious = true;
    }
    if (count > 0)
        out.push_back(static_cast<unsigned char>(bits << (8 - count)));
    return out;
}

TEST(LZWDecode, DecodesTheISO32000Example) {
    const Bytes data = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
    const Bytes expected = {0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D, 0x2D, 0x2D, 0x42};
    // Reading one byte at a time makes the decoder stop inside a string, such as the three bytes
    // of code 259, and resume there.
    for (std::size_t chunk : {1, 4096}) {
        CRecordingHandler handler;
        const ReadResult r = Decode(data, Params(1), &handler, chunk);
        EXPECT_EQ(r.data, expected);
        EXPECT_FALSE(r.failed);
        EXPECT_TRUE(handler.m_codes.empty());
    }
}

struct HostileCase {
    const char* name;
    std::vector<int> codes;
    // What must be delivered before the error, if there is one; an error of 0 means the decode
    // succeeds.
    std::string expected;
    uint32_t error;
};

TEST(LZWDecode, ReportsCodesBeyondTheTableAndAFullTable) {
    std::vector<int> fill = {256};
    fill.insert(fill.end(), 3845, 'A'); // code 3840 would define entry 4096
    // In the first case A and B define entry 258, so 259 is the only undefined code allowed next,
    // and 300 fails. In the KwKwK case 258 is not yet defined when read: it stands for the
    // previous string plus its own first byte, "AA", giving "AAA" in all. The full table still
    // delivers the byte of code 3840, then stops before the remaining five.
    const HostileCase cases[] = {
        {"code beyond the next entry", {256, 'A', 'B', 300, 257}, "AB", 0x80300019},
        {"first code after clear not a literal", {256, 258, 257}, "", 0x80300019},
        {"first code after clear is the next entry", {256, 'A', 256, 258}, "A", 0x80300019},
        {"table full without clear", fill, std::string(3840, 'A'), 0x8030001A},
        {"next entry (KwKwK)", {256, 'A', 258, 257}, "AAA", 0},
        {"no end code", {256, 'A', 'B'}, "AB", 0},
        {"clear twice, data after end ignored", {256, 256, 'x', 257, 'y'}, "x", 0},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingHandler handler;
        const ReadResult r = Decode(PackCodes(c.codes, 1), Params(1), &handler, 100);
        EXPECT_EQ(ToString(r.data), c.expected);
        EXPECT_EQ(r.failed, c.error != 0);
        // Comparing the whole vector also requires that the error is reported exactly once.
        if (c.error != 0)
            EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{c.error});
        else
            EXPECT_TRUE(handler.m_codes.empty());
    }
}

TEST(LZWCodec, RoundTripsWithBothCodeWidthRules) {
    const Bytes samples[] = {
        Bytes(),
        Bytes{'x'},
        RandomBytes(100000, 1),     // little to match: many clears
        RandomBytes(300000, 2, 40), // runs
        TextLikeBytes(500000, 3),   // long strings
        Bytes(200000, 0),           // one byte: strings up to the longest entry
    };
    for (int early : {0, 1}) {
        for (const Bytes& data : samples) {
            SCOPED_TRACE(testing::Message() << "EarlyChange " << early << ", " << data.size() << " bytes");
            const Bytes encoded = Encode(data, Params(early), 4099);
            CRecordingHandler handler;
            const ReadResult r = Decode(encoded, Params(early), &handler, 1000);
            EXPECT_EQ(r.data, data);
            EXPECT_TRUE(handler.m_codes.empty());
            // The size singles out the all-zero sample. If each string is one byte longer than the
            // last, about 632 codes cover 200000 bytes, well under 2000 bytes encoded.
            if (data.size() == 200000) {
                EXPECT_LT(encoded.size(), 2000u);
            }
        }
    }
}

TEST(LZWCodec, SmallLiteralSizesRoundTrip) {
    for (int size : {2, 4, 7}) {
        SCOPED_TRACE(size);
        Bytes data = RandomBytes(50000, static_cast<unsigned>(size), 20);
        // Only values below 1 << size are literals, so size 2 keeps 0 to 3.
        for (unsigned char& b : data)
            b = static_cast<unsigned char>(b & ((1 << size) - 1));
        const Bytes encoded = Encode(data, Params(1, size));
        CRecordingHandler handler;
        EXPECT_EQ(Decode(encoded, Params(1, size), &handler).data, data);
        EXPECT_TRUE(handler.m_codes.empty());
    }
}

TEST(LZWCodec, InvalidLiteralSizeMakesTheFiltersInvalid) {
    auto input = MakeInput(Bytes{1, 2, 3});
    // Values just outside the 2 to 8 that the other tests use, plus zero and a negative one.
    for (int size : {0, 1, 9, -3}) {
        BSE::CObjectPtr<BSE::CLZWDecodeFilter> decoder(
            new BSE::CLZWDecodeFilter(input, Params(1, size), nullptr));
        EXPECT_FALSE(decoder->IsValid());
        BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::CLZWEncodeFilter> encoder(
            new BSE::CLZWEncodeFilter(sink, nullptr, Params(1, size)));
        EXPECT_FALSE(encoder->IsValid());
    }
}

TEST(LZWEncode, OutputDecodesWithQpdf) {
    const Bytes data = TextLikeBytes(200000, 9);
    for (int early : {0, 1}) {
        SCOPED_TRACE(early);
        bool ok = false;
        // An independent decoder finds mistakes that the encoder and decoder here might share.
        // EarlyChange defaults to 1 in PDF, so only 0 needs a parameter dictionary.
        const Bytes decoded = QpdfDecode("/LZWDecode", early == 0 ? "<< /EarlyChange 0 >>" : "",
                                         Encode(data, Params(early)), &ok);
        ASSERT_TRUE(ok) << "qpdf failed";
        EXPECT_EQ(decoded, data);
    }
}

} // namespace
