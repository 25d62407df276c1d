// PDF functions: creation, the four kinds, function arrays, sample conversion and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "colour/function.h"
#include "function_test_util.h"

namespace {

using PDF::CFunction;
using pdfa_test::MakeStream;
using pdfa_test::ParseObject;

// Takes ownership of the raw pointer that Create returns, so a failed creation shows up as an
// empty pointer, which the tests check before they evaluate.
std::unique_ptr<CFunction> Make(const PDF::CObjectPtr& object) {
    return std::unique_ptr<CFunction>(CFunction::Create(object.Get()));
}
// The parsed object is a temporary whose reference here ends with this call, while the tests
// evaluate the function afterwards; whatever a function still needs by then has to be held by the
// function itself.
std::unique_ptr<CFunction> Make(const std::string& text) { return Make(ParseObject(text)); }

// Runs one evaluation and returns the outputs. The buffer is filled with a marker first, so a
// value that Evaluate leaves unwritten can be told from a computed one. It has at least one
// element, which lets a test read element 0 even of a function with no outputs.
std::vector<double> Eval(CFunction& f, std::vector<double> in, double fill = -999) {
    std::vector<double> out(static_cast<size_t>(std::max(f.GetOutputCount(), 1)), fill);
    // Evaluate takes bare pointers and no lengths. Padding with zeros to 32 values keeps a call
    // that passes fewer inputs than the function has from reading past the vector.
    in.resize(32, 0);
    f.Evaluate(in.data(), out.data());
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

TEST(Function, DefaultsAndDomainLimit) {
    auto f = Make("<< /FunctionType 2 /N 1 >>");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetInputCount(), 1);
    EXPECT_EQ(f->GetOutputCount(), 1);
    EXPECT_EQ(f->GetDomainMin(0), -100000);
    EXPECT_EQ(f->GetDomainMax(0), 100000);
    EXPECT_EQ(f->GetRangeMin(0), -100000);
    EXPECT_EQ(f->GetRangeMax(0), 100000);
    // With the default C0 of 0 and C1 of 1, exponent 1 returns the input itself, so 5000 also
    // shows that a missing Domain does not clip to 0..1.
    EXPECT_DOUBLE_EQ(Eval(*f, {5000})[0], 5000);

    // 31 pairs are accepted, 32 fail creation; an odd last element is ignored.
    auto ok = Make("<< /FunctionType 4 /Domain [" + Repeat("0 1 ", 31) + "5] /Range [0 1] >> stream {} endstream");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetInputCount(), 31);
    // Either array alone must stop creation: the rest of the dictionary is a valid exponential
    // function, so the 32 pairs are the one thing that can fail.
    for (const char* key : {"Domain", "Range"}) {
        pdfa_test::CTraceCapture trace;
        EXPECT_FALSE(Make(std::string("<< /FunctionType 2 /N 1 /") + key + " [" + Repeat("0 1 ", 32) + "] >>"));
        EXPECT_TRUE(trace.Has("E", "PDF Function", "Error creating function."));
    }
}

TEST(Function, TypeIsReadOrGuessed) {
    // A missing type and -1 both lead to a guess from the other entries. A whole-number /N, a
    // /Functions array or a stream is enough, while /N 1.5 or an empty dictionary is not. An
    // explicit type that is not supported is not replaced by a guess: type 1 fails although /N is
    // there.
    struct {
        std::string text;
        bool stream;
        int outputs; // 0: creation fails
    } const cases[] = {
        {"<< /N 1 /C0 [0 0] >>", false, 2},
        {"<< /FunctionType -1 /N 2 >>", false, 1},
        {"<< /Domain [0 1] /Functions [<< /N 1 /C1 [1 1 1] /C0 [0 0 0] >>] /Bounds [] /Encode [0 1] >>", false, 3},
        {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", true, 1},
        {"<< /Domain [0 1] /Range [0 1 0 1] >>", true, 2},
        {"<< /N 1.5 >>", false, 0},
        {"<< /FunctionType 1 /N 1 >>", false, 0},
        {"<< /FunctionType 7 >>", false, 0},
        {"<< >>", false, 0},
    };
    for (const auto& c : cases) {
        pdfa_test::CTraceCapture trace;
        // The length is given explicitly because the data starts with a zero byte, at which a
        // plain literal would end and leave the stream empty.
        auto f = c.stream ? Make(MakeStream(c.text, std::string("\x00\xff", 2))) : Make(c.text);
        if (c.outputs == 0) {
            EXPECT_FALSE(f) << c.text;
            // Just the start is compared, because the cases reach this message with different
            // types; the full text is checked once below for type 7.
            EXPECT_TRUE(trace.HasPrefix("PDF Function", "Unknown function type")) << c.text;
        } else {
            ASSERT_TRUE(f) << c.text;
            EXPECT_EQ(f->GetOutputCount(), c.outputs) << c.text;
        }
    }
    pdfa_test::CTraceCapture trace;
    EXPECT_FALSE(Make("<< /FunctionType 7 >>"));
    EXPECT_TRUE(trace.Has("E", "PDF Function", "Unknown function type 7"));
    EXPECT_FALSE(CFunction::Create(nullptr));
}

TEST(Function, ExponentialGammaAndClipping) {
    auto f = Make("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /N 2.2 >>");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->GetOutputCount(), 3); // from C0; C1 defaults to 1
    const double x = 0.5, g = std::pow(0.5, 2.2);
    // The comparison is exact, not approximate: with C0 at 0 and C1 at 1 the result is the bare
    // power, so the function has to yield the same double as std::pow.
    EXPECT_EQ(Eval(*f, {x}), (std::vector<double>{g, g, g}));
    EXPECT_EQ(Eval(*f, {2})[0], 1);  // input clipped to the domain
    EXPECT_EQ(Eval(*f, {-1})[1], 0);

    auto r = Make("<< /FunctionType 2 /Domain [0 1] /Range [0.2 0.6] /C0 [0] /C1 [1] /N 1 >>");
    ASSERT_TRUE(r);
    // The exponent is 1, so the unclipped result equals the input: 0.1 is raised to 0.2, 0.5
    // passes unchanged and 0.9 is lowered to 0.6.
    EXPECT_EQ(Eval(*r, {0.1})[0], 0.2);
    EXPECT_EQ(Eval(*r, {0.5})[0], 0.5);
    EXPECT_EQ(Eval(*r, {0.9})[0], 0.6);

    // A power outside its domain gives NaN, which the range clip turns into the range minimum.
    auto n = Make("<< /FunctionType 2 /Domain [-1 1] /Range [0 1] /N 0.5 >>");
    ASSERT_TRUE(n);
    EXPECT_EQ(Eval(*n, {-0.25})[0], 0);
    // C0 longer than 32 elements is cut to 32 outputs.
    auto big = Make("<< /FunctionType 2 /N 1 /C0 [" + Repeat("0 ", 40) + "] >>");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->GetOutputCount(), 32);
}

TEST(Function, StitchingChoosesIntervals) {
    const std::string text =
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [10] /N 1 >>"
        "<< /FunctionType 2 /Domain [0 1] /C0 [100] /C1 [200] /N 1 >> ] >>";
    auto f = Make(text);
    ASSERT_TRUE(f);
    // A bound belongs to the interval on its right: 0.5 is encoded to 0 of the second function and
    // gives 100, not the 10 that ends the first. Inside an interval, 0.25 lies halfway through
    // 0..0.5, is encoded to 0.5 and gives 5. Inputs 1.5 and -3 are first clipped to 1 and 0.
    struct {
        double x, y;
    } const cases[] = {{0, 0}, {0.25, 5}, {0.5, 100}, {0.75, 150}, {1, 200}, {1.5, 200}, {-3, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Eval(*f, {c.x})[0], c.y) << c.x;

    // An empty interval is never chosen; the domain end belongs to the last real one.
    auto e = Make("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5 1] /Encode [0 1 0 1 0 1] /Functions ["
                  "<< /FunctionType 2 /C0 [1] /C1 [2] /N 1 >> << /FunctionType 2 /C0 [3] /C1 [4] /N 1 >>"
                  "<< /FunctionType 2 /C0 [5] /C1 [6] /N 1 >> ] >>");
    ASSERT_TRUE(e);
    // The third interval runs from 1 to 1. Choosing it would give 5 or 6, whereas 4 is the end of
    // the second function, whose interval 0.5..1 is the last with any width.
    EXPECT_DOUBLE_EQ(Eval(*e, {1})[0], 4);
    EXPECT_DOUBLE_EQ(Eval(*e, {0.5})[0], 3);
}

TEST(Function, StitchingWithShortOrBrokenDataStaysInBounds) {
    pdfa_test::CTraceCapture trace;
    // Bounds and Encode too short; one sub-function broken; sub-function with more outputs.
    auto f = Make("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions ["
                  "<< /FunctionType 2 /C0 [0] /C1 [1] /N 1 >> << /FunctionType 9 >>"
                  "<< /FunctionType 2 /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >> ] >>");
    // A sub-function that cannot be created does not fail the stitching function, unlike a bad
    // element of a function array.
    ASSERT_TRUE(f);
    EXPECT_TRUE(trace.Has("I", "PDF Function", "Inconsistent Bounds size with respect to Functions."));
    EXPECT_TRUE(trace.Has("I", "PDF Function", "Inconsistent Encode size with respect to Functions."));
    // The output count is that of the first sub-function, not the largest one, which would be 4
    // here.
    EXPECT_EQ(f->GetOutputCount(), 1);
    // With no bounds given, the first sub-function covers the whole domain: 0.25 comes back as
    // 0.25, and the domain end below still gets a value instead of keeping the marker -7.
    EXPECT_DOUBLE_EQ(Eval(*f, {0.25})[0], 0.25);
    EXPECT_DOUBLE_EQ(Eval(*f, {1}, -7)[0], 1);

    // No functions at all: nothing is written.
    auto none = Make("<< /FunctionType 3 /Domain [0 1] /Functions [] >>");
    ASSERT_TRUE(none);
    EXPECT_EQ(Eval(*none, {0.5}, -7)[0], -7);

    // A later sub-function with more outputs than the first writes only what fits.
    auto wide = Make("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                     "<< /FunctionType 2 /C0 [0] /C1 [1] /N 1 >>"
                     "<< /FunctionType 2 /C0 [7 7 7 7] /C1 [7 7 7 7] /N 1 >> ] >>");
    ASSERT_TRUE(wide);
    // Evaluate is called directly here because Eval would size the buffer for the one declared
    // output. The three spare elements catch extra writes: 0.9 selects the second sub-function,
    // which has four outputs, and everything after the first must stay -1.
    std::vector<double> out(4, -1);
    double in = 0.9;
    wide->Evaluate(&in, out.data());
    EXPECT_EQ(out, (std::vector<double>{7, -1, -1, -1}));
}

TEST(Function, SampledInterpolates) {
    auto f = Make(MakeStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                             std::string("\x00\xff", 2)));
    ASSERT_TRUE(f);
    // The bytes 0 and 255 decode to 0 and 1 over the range, since Decode is left out. The input
    // 0.25 falls a quarter of the way from the first sample to the second.
    EXPECT_DOUBLE_EQ(Eval(*f, {0.25})[0], 0.25);
    EXPECT_DOUBLE_EQ(Eval(*f, {2})[0], 1);
    EXPECT_DOUBLE_EQ(Eval(*f, {-1})[0], 0);

    // Two inputs, two outputs: bilinear, first input varying fastest.
    // Samples (out0, out1) at (0,0) (1,0) (0,1) (1,1).
    const std::string data("\x00\x00" "\x64\x0a" "\xc8\x14" "\xff\x1e", 8);
    // BitsPerSample is left out here and the data is still read as one byte per sample. Decode
    // maps 0..255 onto itself, so the expected values below are plain byte values.
    auto g = Make(MakeStream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 255 0 255] /Size [2 2] "
                             "/Decode [0 255 0 255] >>", data));
    ASSERT_TRUE(g);
    const auto out = Eval(*g, {0.5, 0.25});
    // The first input, 0.5, averages neighbours: (0 + 100) / 2 = 50 in the first row and (200 +
    // 255) / 2 = 227.5 in the second. The second input, 0.25, then weights the rows 0.75 to 0.25.
    // The other output does the same with 0, 10 and 20, 30.
    EXPECT_DOUBLE_EQ(out[0], 0.75 * 50 + 0.25 * 227.5);
    EXPECT_DOUBLE_EQ(out[1], 0.75 * 5 + 0.25 * 25);

    // Encode and Decode change the mapping.
    auto h = Make(MakeStream("<< /FunctionType 0 /Domain [0 1] /Range [0 10] /Size [3] /Encode [2 0] "
                             "/Decode [10 0] >>", std::string("\x00\x80\xff", 3)));
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(Eval(*h, {0})[0], 0);  // index 2: 255 decodes to 0
    EXPECT_DOUBLE_EQ(Eval(*h, {1})[0], 10); // index 0: 0 decodes to 10
}

TEST(Function, SampledReadsEveryWidth) {
    struct {
        int bits;
        // Samples are packed from the high bit down and may cross byte borders. 0x1b at 2 bits is
        // 00 01 10 11, so 0, 1, 2 and 3 out of 3; the six bytes at 12 bits split into 000, fff,
        // 800 and 000.
        std::string data;
        std::vector<double> samples; // decoded to 0..1 by the maximum of the width
    } const cases[] = {
        {1, std::string("\xa0", 1), {1, 0, 1, 0}},
        {2, std::string("\x1b", 1), {0, 1 / 3.0, 2 / 3.0, 1}},
        {4, std::string("\x0f\x80", 2), {0, 1, 8 / 15.0, 0}},
        {12, std::string("\x00\x0f\xff\x80\x00\x00", 6), {0, 1, 2048 / 4095.0, 0}},
        {16, std::string("\x00\x00\xff\xff\x80\x00\x00\x01", 8), {0, 1, 32768 / 65535.0, 1 / 65535.0}},
        {24, std::string("\x00\x00\x00\xff\xff\xff\x00\x00\x01\x80\x00\x00", 12),
         {0, 1, 1 / 16777215.0, 8388608 / 16777215.0}},
        {32, std::string("\x00\x00\x00\x00\xff\xff\xff\xff\x80\x00\x00\x00\x00\x00\x00\x01", 16),
         {0, 1, 2147483648.0 / 4294967295.0, 1 / 4294967295.0}},
        // Bytes past the end count as 0xFF; a cut 32-bit sample is all ones.
        {8, std::string("\x00", 1), {0, 1, 1, 1}},
        {32, std::string("\x00\x00\x00\x00\x00\x00", 6), {0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        // Domain 0..3 over four samples makes the inputs 0, 1, 2 and 3 land exactly on table
        // entries, so no interpolation hides a misread sample.
        auto f = Make(MakeStream("<< /FunctionType 0 /Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample " +
                                     std::to_string(c.bits) + " >>", c.data));
        ASSERT_TRUE(f) << c.bits;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Eval(*f, {double(i)})[0], c.samples[i], 1e-12) << c.bits << " sample " << i;
    }
}

TEST(Function, SampledRejectsUnusableDefinitions) {
    // Among these, a two-input domain comes with a single size, and 7 bits is not an accepted
    // width. The large table has 4096 * 4096 * 4096 * 4 = 2^38 samples, a product that wraps to 0
    // in 32 bits, so a size check done in that width would let it through.
    const char* dictionaries[] = {
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [-5] >>",
        "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [] /Size [2] >>",
        "<< /FunctionType 0 /Domain [] /Range [0 1] /Size [2] >>",
        // Tables beyond the sample limit are refused before anything is allocated.
        "<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [4096 4096 4096] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [99999999999] >>",
    };
    for (const char* d : dictionaries) {
        pdfa_test::CTraceCapture trace;
        EXPECT_FALSE(Make(MakeStream(d, "abc"))) << d;
        EXPECT_TRUE(trace.Has("E", "PDF Function", "Error creating function.")) << d;
    }
    // A degenerate domain stays within the table.
    auto f = Make(MakeStream("<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] >>",
                             std::string("\x40\xff", 2)));
    ASSERT_TRUE(f);
    // Scaling the input by the width of the domain would divide by zero here. The expected result
    // is the first sample, 0x40, which is 64 of 255.
    EXPECT_DOUBLE_EQ(Eval(*f, {0.5})[0], 64 / 255.0);
}

TEST(Function, CalculatorClipsInputsAndOutputs) {
    auto f = Make("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 -10 10 0 100] >> stream\n"
                  "{ 2 copy add 3 1 roll mul 200 }\nendstream");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->GetInputCount(), 2);
    ASSERT_EQ(f->GetOutputCount(), 3);
    // Inputs 2 and -1 are clipped to 1 and 0; outputs 1, 0 and 200 -> 100.
    EXPECT_EQ(Eval(*f, {2, -1}), (std::vector<double>{1, 0, 100}));
    // The program leaves the sum, the product and 200. For 0.5 and 0.5 the copy and add give 0.5
    // 0.5 1, the roll moves the sum to the bottom, and mul turns the two inputs into 0.25. The
    // third range then cuts 200 to 100.
    EXPECT_EQ(Eval(*f, {0.5, 0.5}), (std::vector<double>{1, 0.25, 100}));

    // A failed run leaves the outputs as they were, clipped to the range.
    auto g = Make("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >> stream {add} endstream");
    ASSERT_TRUE(g);
    // add finds one operand instead of two and fails. The output keeps the caller's 7, and
    // clipping to 0..1 makes it 1, so a caller gets a value in range even then.
    EXPECT_EQ(Eval(*g, {0.5}, 7)[0], 1);
}

TEST(Function, ArrayTakesDictionariesAndStreams) {
    PDF::CObjectPtr array = ParseObject(
        "[ << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>"
        "  << /FunctionType 4 /Domain [0 1] /Range [0 1] >> stream {1 exch sub} endstream ]");
    array->Add(MakeStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>", std::string("\xff\x00", 2)));
    auto f = Make(array);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetInputCount(), 1);
    ASSERT_EQ(f->GetOutputCount(), 3);
    const auto out = Eval(*f, {0.25});
    // One input goes to all three elements, and their outputs follow in array order: 0.25 squared,
    // then 1 - 0.25 from the program, then a quarter of the way from sample 1 down to sample 0.
    EXPECT_DOUBLE_EQ(out[0], 0.0625);
    EXPECT_DOUBLE_EQ(out[1], 0.75);
    EXPECT_DOUBLE_EQ(out[2], 0.75);

    auto empty = Make("[]");
    // An empty array is a valid function with no inputs and no outputs, not a failed creation.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetInputCount(), 0);
    EXPECT_EQ(empty->GetOutputCount(), 0);
}

TEST(Function, ArrayFailures) {
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"[ << /FunctionType 2 /N 1 >> 5 ]", "Invalid function array element 1."},
        {"[ << /FunctionType 2 /N 1 >> << /FunctionType 8 >> ]", "Invalid function array element 1."},
        {"[ << /FunctionType 2 /N 1 >> << /FunctionType 4 /Domain [0 1 0 1] >> stream {} endstream ]",
         "Functions in array not consistent: 1 vs. 2 inputs."},
    };
    // Elements are counted from 0 in the messages, so element 1 is the second. One bad element
    // fails the whole array, even after a good one, and the input counts of the elements must
    // agree.
    for (const auto& c : cases) {
        pdfa_test::CTraceCapture trace;
        EXPECT_FALSE(Make(c.text)) << c.text;
        EXPECT_TRUE(trace.Has("E", "PDF Function", c.message)) << c.text;
    }
    // An element with more outputs than the array has room for writes only what fits.
    auto f = Make("[ << /FunctionType 2 /N 1 >> << /FunctionType 2 /N 1 /C0 [5 5 5] /C1 [5 5 5] >> ]");
    ASSERT_TRUE(f);
    // Two elements more than the array function needs, so that surplus outputs of the second
    // element would overwrite a -1 and be seen.
    std::vector<double> out(4, -1);
    double in = 0.5;
    f->Evaluate(&in, out.data());
    EXPECT_EQ(out, (std::vector<double>{0.5, 5, -1, -1}));
}

TEST(Function, NestingIsBounded) {
    // A stitching function that contains itself.
    PDF::CObjectPtr dict = ParseObject("<< /FunctionType 3 /Domain [0 1] /Encode [0 1] >>");
    PDF::CObjectPtr functions = ParseObject("[]");
    functions->Add(dict);
    dict->AddEntry("Functions", functions);
    auto f = Make(dict);
    ASSERT_TRUE(f);
    // Creation ends although the dictionary leads back to itself, and evaluation reaches no
    // function that produces a value, so the marker stays.
    EXPECT_EQ(Eval(*f, {0.5}, -7)[0], -7);
    dict->DeleteEntry("Functions"); // breaks the reference cycle

    // A wide tree: 40 x 40 sub-functions exceed the function limit and leave entries empty.
    std::string inner = "<< /FunctionType 3 /Domain [0 1] /Functions [" +
                        Repeat("<< /FunctionType 2 /N 1 >> ", 40) + "] >> ";
    auto wide = Make("<< /FunctionType 3 /Domain [0 1] /Functions [" + Repeat(inner, 40) + "] >>");
    ASSERT_TRUE(wide);
}

TEST(Function, EvaluateSamplesDecodesEncodesAndClamps) {
    auto f = Make("<< /FunctionType 4 /Domain [0 1 0 1] /Range [-1 2 0 1] >> stream {add 0.5} endstream");
    ASSERT_TRUE(f);
    // Four pixels of two interleaved bytes, one byte per input: (0, 0), (255, 255), (255, 0) and
    // (51, 102). Decode maps a byte to 0..1, so the last pixel is 0.2 and 0.4.
    const uint8_t in[] = {0, 0, 255, 255, 255, 0, 51, 102};
    uint8_t out[8] = {};
    const double decode[] = {0, 1, 0, 1};
    const double encode[] = {0, 1, 0, 1};
    f->EvaluateSamples(in, decode, 4, out, encode, 4, 4);
    // Sums 0, 2, 1, 0.6: values beyond the encode interval clamp rather than wrap.
    EXPECT_EQ(out[0], 0);
    // The range -1..2 lets the sum 2 through, so it is the encode step that must limit it. Without
    // a clamp, 2 * 255 = 510 would be stored in a byte as 254.
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(out[6], 153);
    // The constant 0.5 scales to 127.5 and is stored as 127, so the half is not rounded up.
    EXPECT_EQ(out[1], 127);

    {
        pdfa_test::CTraceCapture trace;
        uint8_t untouched[2] = {9, 9};
        f->EvaluateSamples(in, decode, 1, untouched, encode, 4, 1);
        f->EvaluateSamples(in, decode, 3, untouched, encode, 4, 1); // 2m needed
        f->EvaluateSamples(in, decode, 4, untouched, encode, 3, 1); // 2n needed
        EXPECT_EQ(untouched[0], 9);
        EXPECT_EQ(untouched[1], 9);
        // The category here is "PDF Functions", while creation errors are traced under "PDF
        // Function"; the two must not be merged without changing these checks.
        EXPECT_TRUE(trace.Has("E", "PDF Functions", "Invalid decode or encode range."));
    }

    // Function array: one input byte per pixel, element i to byte i with encode pair i.
    auto a = Make("[ << /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ]");
    ASSERT_TRUE(a);
    const uint8_t pixels[] = {0, 255, 102};
    uint8_t bytes[6] = {};
    const double aencode[] = {0, 1, 0, 0.5};
    a->EvaluateSamples(pixels, decode, 2, bytes, aencode, 4, 3);
    // The second element is 1 - x with encode pair 0..0.5, so results from 0.5 up give 255. Pixel
    // 102 is 0.4: the first element returns 102, the second 0.6, which is clamped to 255.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 6), (std::vector<int>{0, 255, 255, 0, 102, 255}));
}

} // namespace
