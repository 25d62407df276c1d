// What every plain codec filter shares: decoders refuse writes and encoders refuse
// reads (with the trace), decoders give the same bytes whatever the read size and
// after Reset or Seek, and decoding real files agrees with qpdf.
#include "codec_test_util.h"
#include "streams/ascii85.h"
#include "streams/asciihex.h"
#include "streams/base64.h"
#include "streams/flate.h"
#include "streams/invert.h"
#include "streams/lzw.h"
#include "streams/predictor.h"
#include "streams/runlength.h"

using namespace codectest;

namespace {

using Factory = std::function<Stream*(Stream*)>;

// The factories return bare new objects, so each caller puts the result into a CObjectPtr at once
// to own it.
struct Codec {
    const char* name;
    Factory decoder;
    Factory encoder; // null: no encoder
};

// The type byte at the start of each row picks the actual prediction; the 12 here only selects the
// PNG family.
BSE::CPredictionParameters PNGRows(int colors, int bpc, int columns) {
    BSE::CPredictionParameters p;
    p.m_iPredictor = 12;
    p.m_iColors = colors;
    p.m_iBitsPerComponent = bpc;
    p.m_iColumns = columns;
    return p;
}

// The list is built on the first call and lives until the program ends, so the reference and the
// Codec references taken in loops stay valid.
const std::vector<Codec>& Codecs() {
    static const std::vector<Codec> codecs = {
        {"ASCIIHex", [](Stream* s) { return new BSE::CASCIIHexDecodeFilter(s, nullptr); },
         [](Stream* s) { return new BSE::CASCIIHexEncodeFilter(s, nullptr); }},
        {"ASCII85", [](Stream* s) { return new BSE::CASCII85DecodeFilter(s, nullptr); },
         [](Stream* s) { return new BSE::CASCII85EncodeFilter(s, nullptr); }},
        {"RunLength", [](Stream* s) { return new BSE::CRunLengthDecodeFilter(s, nullptr); },
         [](Stream* s) { return new BSE::CRunLengthEncodeFilter(s, nullptr); }},
        {"LZW", [](Stream* s) { return new BSE::CLZWDecodeFilter(s, BSE::CLZWParameters(), nullptr); },
         [](Stream* s) { return new BSE::CLZWEncodeFilter(s, nullptr); }},
        {"Flate", [](Stream* s) { return new BSE::CFlateDecodeFilter(s, nullptr); },
         [](Stream* s) { return new BSE::CFlateEncodeFilter(s, nullptr); }},
        {"Base64", [](Stream* s) { return new BSE::CBase64DecodeFilter(s); },
         [](Stream* s) { return new BSE::CBase64EncodeFilter(s); }},
        {"Invert", [](Stream* s) { return new BSE::CInvertDecodeFilter(s); }, nullptr},
        // Rows that are not predicted (type 0) pass through the PNG predictor unchanged.
        {"Predictor", [](Stream* s) { return new BSE::CPredictionDecodeFilter(s, PNGRows(1, 8, 1)); },
         nullptr},
    };
    return codecs;
}

// Data for the decoder: the encoder's output, or for the two decoders without
// encoder data they take.
Bytes EncodedSample(const Codec& c, const Bytes& data) {
    // With an encoder at hand the sample is a real round trip; the branches below build by hand
    // what the two remaining decoders expect.
    if (c.encoder)
        return EncodeWith(c.encoder, data, 999);
    // PNGRows(1, 8, 1) makes rows of one byte, so every data byte needs its own type byte 0 in
    // front: {5, 9} becomes {0, 5, 0, 9}.
    if (std::string(c.name) == "Predictor") {
        Bytes rows;
        for (unsigned char b : data) {
            rows.push_back(0);
            rows.push_back(b);
        }
        return rows;
    }
    // Complementing twice gives the original back (0x0F, 0xF0, 0x0F), so inverted data serves as
    // encoded data. Any other codec without an encoder would also end up here, so a new one needs
    // its own branch above.
    Bytes inverted = data;
    for (unsigned char& b : inverted)
        b = static_cast<unsigned char>(~b);
    return inverted;
}

TEST(PlainFilters, DecodersRefuseWritesAndEncodersRefuseReads) {
    for (const Codec& c : Codecs()) {
        SCOPED_TRACE(c.name);
        {
            // The capture has to exist before the refused call, since the trace text is part of
            // what is checked.
            CTraceCapture trace;
            auto input = MakeInput(Bytes{1, 2, 3});
            BSE::CObjectPtr<Stream> decoder(c.decoder(input));
            const unsigned char data[2] = {1, 2};
            EXPECT_EQ(decoder->Write(data, 2), 0u);
            EXPECT_NE(trace.Text().find("Writing to input stream."), std::string::npos);
        }
        if (c.encoder) {
            CTraceCapture trace;
            BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
            BSE::CObjectPtr<Stream> encoder(c.encoder(sink));
            unsigned char buffer[4];
            EXPECT_EQ(encoder->Read(buffer, 4), 0u);
            // The same refusal shows as 0 from Read but as -1 from ReadEx, so only ReadEx lets a
            // caller tell it from an ordinary end of data.
            EXPECT_EQ(encoder->ReadEx(buffer, 4), -1);
            EXPECT_NE(trace.Text().find("Reading from output stream."), std::string::npos);
        }
    }
}

TEST(PlainFilters, DecodersGiveTheSameBytesForEveryReadSizeAndAfterResetOrSeek) {
    // 70000 bytes with runs give the run-length and dictionary codecs something to compress, and
    // are far more than the 8192-byte chunk, so decoding spans many reads.
    const Bytes data = RandomBytes(70000, 11, 50);
    for (const Codec& c : Codecs()) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = EncodedSample(c, data);
        auto input = MakeInput(encoded);
        BSE::CObjectPtr<Stream> decoder(c.decoder(input));
        ASSERT_TRUE(decoder->IsValid());
        EXPECT_TRUE(decoder->IsReReadable());
        // One decoder object serves all sizes, so each pass also proves that the Reset before it
        // cleared the state left by the pass before. The largest size exceeds the data, so a
        // single read asks for everything.
        for (std::size_t chunk : {1, 3, 8192, 1 << 20}) {
            SCOPED_TRACE(chunk);
            ASSERT_TRUE(decoder->Reset());
            const ReadResult r = ReadToEnd(decoder, chunk);
            EXPECT_EQ(r.data, data);
            EXPECT_FALSE(r.failed);
            // Tell counts decoded bytes, not bytes taken from the encoded input, which differ in
            // number for most codecs here.
            EXPECT_EQ(decoder->Tell(), static_cast<std::int64_t>(data.size()));
        }
        // Seeking back restarts; seeking forward skips.
        ASSERT_TRUE(decoder->Seek(12345));
        unsigned char b[100];
        ASSERT_EQ(decoder->ReadAll(b, 100), 100u);
        EXPECT_TRUE(std::equal(b, b + 100, data.begin() + 12345));
        ASSERT_TRUE(decoder->Seek(60000));
        ASSERT_EQ(decoder->ReadAll(b, 100), 100u);
        EXPECT_TRUE(std::equal(b, b + 100, data.begin() + 60000));
        // A count of -1 skips everything that is left, here from 60100 on, so the following Read
        // finds no more data.
        EXPECT_TRUE(decoder->Skip(-1));
        EXPECT_EQ(decoder->Read(b, 1), 0u);
    }
}

TEST(PlainFilters, EncodersFinishTheirDataWhenReleased) {
    const Bytes data = TextLikeBytes(10000, 12);
    for (const Codec& c : Codecs()) {
        if (!c.encoder)
            continue;
        SCOPED_TRACE(c.name);
        BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
        {
            // The inner scope matters: the encoder writes its held-back data and any end marker
            // when its last reference goes, so the sink is complete only after the closing brace.
            BSE::CObjectPtr<Stream> encoder(c.encoder(sink));
            ASSERT_TRUE(encoder->WriteAll(data.data(), data.size()));
            EXPECT_EQ(encoder->Tell(), static_cast<std::int64_t>(data.size()));
            EXPECT_FALSE(encoder->IsReReadable());
        }
        // Takes the sink back to its first byte, because it now changes roles from the encoder's
        // output to the decoder's input.
        sink->Reset();
        BSE::CObjectPtr<Stream> decoder(c.decoder(sink));
        const ReadResult r = ReadToEnd(decoder);
        EXPECT_EQ(r.data, data);
        EXPECT_FALSE(r.failed);
    }
}

// Streams of real files, decoded by our chain and by qpdf.
struct CorpusCase {
    const char* file; // under the corpus folder
    int object;
    std::vector<std::string> chain; // decoders, first to last
    BSE::CPredictionParameters predictor;
    uint32_t error; // 0: our decoding must equal qpdf's; else the error we report
};

BSE::CPredictionParameters Predict(int predictor, int colors, int bpc, int columns) {
    BSE::CPredictionParameters p;
    p.m_iPredictor = predictor;
    p.m_iColors = colors;
    p.m_iBitsPerComponent = bpc;
    p.m_iColumns = columns;
    return p;
}

TEST(PlainFilters, DecodingCorpusStreamsAgreesWithQpdf) {
    const BSE::CPredictionParameters none;
    const CorpusCase cases[] = {
        {"verapdf/PDF_A-1b/6.1 File structure/6.1.10 Filters/veraPDF test suite 6-1-10-t01-fail-b.pdf",
         6,
         {"LZW"},
         none,
         0},
        {"samples/007-imagemagick-images/imagemagick-images.pdf", 24, {"LZW"}, none, 0},
        {"samples/007-imagemagick-images/imagemagick-images.pdf", 11, {"A85"}, none, 0},
        {"samples/007-imagemagick-images/imagemagick-images.pdf", 40, {"RL"}, none, 0},
        {"qpdf/qtest/image-streams-small.pdf", 18, {"RL"}, none, 0},
        {"qpdf/qtest/good8.pdf", 4, {"AHx"}, none, 0},
        {"qpdf/qtest/png-filters.pdf", 4, {"Fl"}, Predict(15, 3, 16, 32), 0},
        {"qpdf/qtest/png-filters.pdf", 12, {"Fl"}, Predict(15, 3, 8, 32), 0},
        {"qpdf/qtest/png-filters.pdf", 48, {"Fl"}, Predict(15, 1, 4, 32), 0},
        {"qpdf/qtest/inline-images.pdf", 6, {"Fl"}, Predict(15, 1, 8, 117), 0},
        // Damaged LZW data, where qpdf reports "bad code received".
        {"qpdf/qtest/broken-lzw.pdf", 4, {"LZW"}, none, 0x80300019},
        {"qpdf/qtest/damaged-stream.pdf", 5, {"LZW"}, none, 0x80300019},
    };
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/";
    for (const CorpusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " object " << c.object);
        // The quotes keep the shell from splitting paths with spaces, such as "6.1 File
        // structure", into several arguments.
        const std::string path = "'" + root + c.file + "'";
        const std::string show = "qpdf --show-object=" + std::to_string(c.object);
        bool ok = false;
        // These are the stream's bytes as stored, before any decoding, so our filters start from
        // the same input as qpdf's.
        const Bytes raw = RunCommand(show + " --raw-stream-data " + path + " 2>/dev/null", &ok);
        ASSERT_TRUE(ok) << "qpdf cannot read the raw data";
        // The exit status is not asked for here, because qpdf may well fail on the damaged
        // streams; for the sound ones the check for empty output further down stands in for it.
        const Bytes expected = RunCommand(show + " --filtered-stream-data " + path + " 2>/dev/null");

        CRecordingHandler handler;
        // The pointer returned by MakeInput is a temporary that dies at the end of this statement;
        // stream takes its own reference before that.
        BSE::CObjectPtr<Stream> stream(MakeInput(raw).Get());
        for (const std::string& step : c.chain) {
            // The new filter is built around the old stream first, and only then does the
            // assignment let go of our reference; from there on the filter keeps its input alive.
            // The last decoder added is thus the outermost.
            if (step == "LZW")
                stream = new BSE::CLZWDecodeFilter(stream, BSE::CLZWParameters(), &handler);
            else if (step == "Fl")
                stream = new BSE::CFlateDecodeFilter(stream, &handler);
            else if (step == "A85")
                stream = new BSE::CASCII85DecodeFilter(stream, &handler);
            else if (step == "AHx")
                stream = new BSE::CASCIIHexDecodeFilter(stream, &handler);
            else if (step == "RL")
                stream = new BSE::CRunLengthDecodeFilter(stream, &handler);
        }
        // Predictor 1 means no prediction, so those cases are read straight from the last decoder.
        // The predictor gets no handler of its own.
        if (c.predictor.m_iPredictor != 1)
            stream = new BSE::CPredictionDecodeFilter(stream, c.predictor);
        ASSERT_TRUE(stream->IsValid());
        const ReadResult r = ReadToEnd(stream);
        if (c.error == 0) {
            // Without this, two empty results would compare equal and the case would prove
            // nothing.
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(r.data, expected);
            EXPECT_FALSE(r.failed);
            EXPECT_TRUE(handler.m_codes.empty());
        } else {
            EXPECT_TRUE(r.failed);
            // Comparing the whole list demands exactly one report, so an error repeated on later
            // reads fails the test too.
            EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{c.error});
        }
    }
}

} // namespace
