/*
 * Checks that the prediction decoder undoes PNG and TIFF prediction, using a separate Python
 * implementation as the encoder. Raw rows go through PythonPredict, which predicts and
 * zlib-compresses them, then through DecodeChain, which inflates and unpredicts them, and the
 * result must equal the raw bytes. Smaller hand-made inputs go to the predictor directly to pin
 * down cut rows, unknown row types and bad geometry. Errors are collected in a recording handler,
 * and several tests depend on which filter was given it, since a predictor without one reports
 * through its inner filter.
 */
#include "streams/predictor.h"

#include "codec_test_util.h"
#include "streams/flate.h"

using namespace codectest;

namespace {

// Applies a predictor the way an encoder does, in Python: "png" cycles the row
// types 0 to 4 (or uses the one type given), "tiff" takes horizontal differences
// of the samples. Arguments: input file, mode, colors, bpc, columns, type.
const char* const kPredictScript = R"(import sys, zlib
data = open(sys.argv[1], 'rb').read()
mode, colors, bpc, columns, fixed = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
rowbytes = (colors * bpc * columns + 7) // 8
bpp = (colors * bpc + 7) // 8
rows = [data[i:i + rowbytes] for i in range(0, len(data), rowbytes)]
out = bytearray()
prev = bytes(rowbytes)
for n, row in enumerate(rows):
    if mode == 'png':
        t = fixed if fixed >= 0 else n % 5
        out.append(t)
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if t == 0: p = 0
            elif t == 1: p = a
            elif t == 2: p = b
            elif t == 3: p = (a + b) // 2
            else:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            out.append((x - p) & 255)
        prev = row
    else:
        bits = int.from_bytes(row, 'big')
        total = len(row) * 8
        count = colors * columns
        mask = (1 << bpc) - 1
        def get(v, j): return (v >> (total - (j + 1) * bpc)) & mask
        res = bits
        for j in range(colors, count):
            d = (get(bits, j) - get(bits, j - colors)) & mask
            shift = total - (j + 1) * bpc
            res = (res & ~(mask << shift)) | (d << shift)
        out += res.to_bytes(len(row), 'big')
sys.stdout.buffer.write(zlib.compress(bytes(out)))
)";

BSE::CPredictionParameters Params(int predictor, int colors, int bpc, int columns) {
    BSE::CPredictionParameters p;
    p.m_iPredictor = predictor;
    p.m_iColors = colors;
    p.m_iBitsPerComponent = bpc;
    p.m_iColumns = columns;
    return p;
}

// Runs the script on temporary files, which must outlive the command and so are held in locals. A
// type of -1 makes the script give row n the type n % 5; 0 to 4 fixes one type for all rows. Only
// "png" mode uses it. A failed run is recorded as a test failure, but the function still returns
// whatever output there was.
Bytes PythonPredict(const Bytes& raw, const char* mode, const BSE::CPredictionParameters& p, int type = -1) {
    CTempFile script(ToBytes(kPredictScript));
    CTempFile input(raw);
    bool ok = false;
    const Bytes out =
        RunCommand("/usr/bin/python3 " + script.Path() + " " + input.Path() + " " + mode + " " +
                       std::to_string(p.m_iColors) + " " + std::to_string(p.m_iBitsPerComponent) + " " +
                       std::to_string(p.m_iColumns) + " " + std::to_string(type),
                   &ok);
    EXPECT_TRUE(ok) << "python3 failed";
    return out;
}

// Flate, then the predictor, as the PDF layer chains them.
ReadResult DecodeChain(const Bytes& compressed, const BSE::CPredictionParameters& p,
                       CRecordingHandler* handler, std::size_t chunk = 4096) {
    auto input = MakeInput(compressed);
    BSE::CObjectPtr<BSE::CFlateDecodeFilter> flate(new BSE::CFlateDecodeFilter(input, handler));
    // The predictor gets no handler, so the one passed in sees the inflater's errors and any the
    // predictor reports through it.
    BSE::CObjectPtr<BSE::CPredictionDecodeFilter> predictor(new BSE::CPredictionDecodeFilter(flate, p));
    EXPECT_TRUE(predictor->IsValid());
    return ReadToEnd(predictor, chunk);
}

// Rows are padded to whole bytes, as in the script's rowbytes: 1 colour, 1 bit, 13 columns is (13
// + 7) / 8 = 2 bytes. The cast comes first so that the product is computed in size_t rather than
// int.
std::size_t RowBytes(const BSE::CPredictionParameters& p) {
    return (static_cast<std::size_t>(p.m_iColors) * p.m_iBitsPerComponent * p.m_iColumns + 7) / 8;
}

struct Geometry {
    int colors, bpc, columns;
};
// Chosen to mix sample sizes from 1 to 16 bits with rows that do and do not fill their last byte:
// {3, 4, 5} has 60 bits in 8 bytes, {1, 2, 1} just 2 bits in one.
const Geometry kGeometries[] = {{1, 8, 32}, {3, 8, 17}, {3, 16, 9}, {1, 1, 13},
                                {4, 8, 5},  {2, 4, 7},  {3, 4, 5},  {1, 2, 1}};

TEST(PredictionDecode, UndoesPNGRowsMadeByPython) {
    for (const Geometry& g : kGeometries) {
        // Both values get the same rows with all five types, so the decoder must follow each row's
        // type byte and not the parameter.
        for (int predictor : {10, 15}) {
            const auto p = Params(predictor, g.colors, g.bpc, g.columns);
            SCOPED_TRACE(testing::Message()
                         << "colors " << g.colors << " bpc " << g.bpc << " columns " << g.columns);
            // 23 rows let the cycle of five types run more than four times, so each type also
            // meets a previous row that is not all zero.
            const Bytes raw = RandomBytes(RowBytes(p) * 23, static_cast<unsigned>(g.columns), 6);
            for (int type : {-1, 2}) { // every type in turn; only "Up"
                CRecordingHandler handler;
                // Reads of 5 bytes stop inside rows, for example in the 32-byte ones, so the
                // decoder has to carry a partly delivered row over to the next call.
                const ReadResult r = DecodeChain(PythonPredict(raw, "png", p, type), p, &handler, 5);
                EXPECT_EQ(r.data, raw);
                EXPECT_FALSE(r.failed);
                EXPECT_TRUE(handler.m_codes.empty());
            }
        }
    }
}

// Differences are taken per colour and wrap within the sample size: with 4 bits, 3 after 14 is
// stored as (3 - 14) & 15 = 5, and decoding gives (14 + 5) & 15 = 3. The first pixel of a row is
// stored as it is.
TEST(PredictionDecode, UndoesTIFFDifferencesMadeByPython) {
    for (const Geometry& g : kGeometries) {
        const auto p = Params(2, g.colors, g.bpc, g.columns);
        SCOPED_TRACE(testing::Message()
                     << "colors " << g.colors << " bpc " << g.bpc << " columns " << g.columns);
        // The padding bits are random as well and the script leaves them alone, so the decoder
        // must not change them: a 13-bit row carries 3 such bits.
        const Bytes raw = RandomBytes(RowBytes(p) * 19, static_cast<unsigned>(g.bpc), 6);
        CRecordingHandler handler;
        const ReadResult r = DecodeChain(PythonPredict(raw, "tiff", p), p, &handler, 3);
        EXPECT_EQ(r.data, raw);
        EXPECT_TRUE(handler.m_codes.empty());
    }
}

TEST(PredictionDecode, OtherPredictorValuesPassTheDataThrough) {
    const Bytes data = RandomBytes(1000, 4);
    // 1 is the regular value for no prediction; the others lie below it or in the gap between
    // TIFF's 2 and the PNG values from 10 up.
    for (int predictor : {1, 0, -1, 3, 9}) {
        SCOPED_TRACE(predictor);
        auto input = MakeInput(data);
        // Even a geometry that would not do is accepted: nothing is predicted.
        BSE::CObjectPtr<BSE::CPredictionDecodeFilter> f(
            new BSE::CPredictionDecodeFilter(input, Params(predictor, 0, 3, 0)));
        EXPECT_TRUE(f->IsValid());
        EXPECT_EQ(ReadToEnd(f, 100).data, data);
    }
}

TEST(PredictionDecode, UnsoundGeometryMakesTheFilterInvalid) {
    auto input = MakeInput(Bytes(10, 0));
    // In turn: no colours, no columns, two sample sizes that are not allowed, a negative count,
    // and a row of 32 * 16 * 0x7FFFFFFF bits, about 2^40, which a 32-bit product could not hold.
    const Geometry bad[] = {{0, 8, 1}, {1, 8, 0}, {1, 3, 4}, {1, 32, 4}, {-2, 8, 1}, {32, 16, 0x7FFFFFFF}};
    for (const Geometry& g : bad) {
        for (int predictor : {2, 12}) {
            SCOPED_TRACE(testing::Message()
                         << predictor << ": " << g.colors << " " << g.bpc << " " << g.columns);
            BSE::CObjectPtr<BSE::CPredictionDecodeFilter> f(
                new BSE::CPredictionDecodeFilter(input, Params(predictor, g.colors, g.bpc, g.columns)));
            EXPECT_FALSE(f->IsValid());
            unsigned char b[4];
            // The input still has its ten bytes, so the 0 comes from the invalid state and not
            // from the end of the data.
            EXPECT_EQ(f->Read(b, 4), 0u);
        }
    }
}

TEST(PredictionDecode, ARowCutShortEndsWithAnError) {
    struct Case {
        int predictor;
        Bytes input;
        Bytes expected;
    };
    // Two colours of 8 bits, two columns: rows of 4 bytes (PNG: 5 with the type byte).
    const Case cases[] = {
        {12, {2, 1, 1, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 2, 2}}, // an "Up" row cut after two bytes
        {12, {0, 9, 9, 9, 9, 1}, {9, 9, 9, 9}},             // only the type byte of the last row
        {2, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 6, 5, 6}},        // TIFF: half a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predictor);
        CRecordingHandler handler;
        auto input = MakeInput(c.input);
        BSE::CObjectPtr<BSE::CPredictionDecodeFilter> f(
            new BSE::CPredictionDecodeFilter(input, Params(c.predictor, 2, 8, 2), &handler));
        // Reading single bytes shows that the usable part of the cut row is delivered before the
        // failure. In the first case the row above is 1 1 1 1, so the two bytes present become 1 +
        // 1 = 2 each; in the TIFF case 5 and 6 are a row's first pixel and stay as they are.
        const ReadResult r = ReadToEnd(f, 1);
        EXPECT_EQ(r.data, c.expected);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{0x80300040u});
    }
}

TEST(PredictionDecode, AFailingInnerDecoderEndsItWithoutASecondError) {
    const auto p = Params(12, 1, 8, 10);
    const Bytes raw = RandomBytes(10 * 400, 5);
    Bytes compressed = PythonPredict(raw, "png", p);
    // Half of the zlib stream is enough for some rows to come out, but its end is gone, so the
    // inflater has to fail part-way.
    compressed.resize(compressed.size() / 2);
    CRecordingHandler handler;
    // The predictor has no context of its own; an error of its own would go to the inner filter's.
    const ReadResult r = DecodeChain(compressed, p, &handler);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.data.empty());
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), raw.begin()));
    // The rows may stop at any byte, yet the predictor must not add its own 0x80300040 for a cut
    // row when the inner filter has already reported the cause.
    EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{BSE::kFlateEndOfInput});
}

TEST(PredictionDecode, ReportsToTheInnerFiltersContextAndRestartsOnReset) {
    const auto p = Params(15, 3, 8, 4);
    Bytes raw = RandomBytes(12 * 10, 6);
    Bytes compressed = PythonPredict(raw, "png", p);
    // Append a short row: decompress, add two bytes, compress again, in Python.
    bool ok = false;
    // The two bytes are a type byte 0 and one data byte of a 12-byte row. Type 0 predicts nothing,
    // so the 7 comes out unchanged and is simply appended to raw.
    compressed = RunPython("import sys,zlib\n"
                           "d=zlib.decompress(open(sys.argv[1],'rb').read())+bytes([0,7])\n"
                           "sys.stdout.buffer.write(zlib.compress(d))\n",
                           compressed, &ok);
    ASSERT_TRUE(ok);
    raw.push_back(7);
    CRecordingHandler handler;
    auto input = MakeInput(compressed);
    BSE::CObjectPtr<BSE::CFlateDecodeFilter> flate(new BSE::CFlateDecodeFilter(input, &handler));
    BSE::CObjectPtr<BSE::CPredictionDecodeFilter> predictor(new BSE::CPredictionDecodeFilter(flate, p));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const ReadResult r = ReadToEnd(predictor, 7);
        EXPECT_EQ(r.data, raw);
        EXPECT_TRUE(r.failed);
        // The handler is not cleared between passes, so one error per pass gives 1 and then 2
        // codes. A second error within a pass, or none after Reset, would break the count.
        EXPECT_EQ(handler.m_codes.size(), static_cast<std::size_t>(pass + 1));
        EXPECT_EQ(handler.m_codes.back(), 0x80300040u);
        // Resetting the outer filter has to rewind the inflater and its input too, or the second
        // pass would find no data.
        ASSERT_TRUE(predictor->Reset());
    }
}

TEST(PredictionDecode, UnknownPNGRowTypesCountAsUnpredicted) {
    const Bytes input = {7, 1, 2, 3, 255, 4, 5, 6, 2, 1, 1, 1};
    auto stream = MakeInput(input);
    CRecordingHandler handler;
    BSE::CObjectPtr<BSE::CPredictionDecodeFilter> f(
        new BSE::CPredictionDecodeFilter(stream, Params(10, 3, 8, 1), &handler));
    // Rows are a type byte and 3 bytes. Types 7 and 255 leave 1 2 3 and 4 5 6 as they are, and the
    // last row, type 2, adds its ones to the row above: 5 6 7. So an unknown type's row still
    // serves as the previous row.
    EXPECT_EQ(ReadToEnd(f).data, (Bytes{1, 2, 3, 4, 5, 6, 5, 6, 7}));
    EXPECT_TRUE(handler.m_codes.empty());
}

} // namespace
