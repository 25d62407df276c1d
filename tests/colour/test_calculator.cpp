// The PostScript calculator: tokenizer, compiler, operators, stack limits and hostile programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "colour/calculator.h"
#include "streams/memorystream.h"

namespace {

using PDF::CCalculator;

// What one run gave: the answer of Run and the output buffer, which still holds the fill value
// wherever nothing was written.
struct SResult {
    bool ok;
    std::vector<double> outputs;
};

// Compiles the program and runs it once with n outputs. The buffer is filled beforehand with a
// value the programs don't produce, so a test can tell an output that was left alone from one that
// was computed.
SResult Calc(const std::string& program, std::vector<double> inputs, int n, double fill = -999) {
    BSE::CObjectPtr<BSE::CMemoryStream> stream = new BSE::CMemoryStream(program.data(), program.size());
    CCalculator calc(stream.Get());
    SResult r{false, std::vector<double>(static_cast<size_t>(n), fill)};
    r.ok = calc.Run(inputs.data(), static_cast<int>(inputs.size()), r.outputs.data(), n);
    return r;
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

struct SCase {
    const char* program;
    std::vector<double> inputs;
    std::vector<double> expected;
};

TEST(Calculator, OperatorsComputeTheirResults) {
    // Expected values list the stack from bottom to top. In "3 1 roll" the top item goes to the
    // bottom, so 1 2 3 becomes 3 1 2, and 7 steps on 3 items equal 1 step. Halves round away from
    // zero (-3.5 to -4), atan answers in degrees from 0 up to 360, a shift by 33 acts as a shift
    // by 1, and booleans come out as 1 or 0.
    const SCase cases[] = {
        {"{2 1 roll}", {1, 2}, {2, 1}},
        {"{3 1 roll}", {1, 2, 3}, {3, 1, 2}},
        {"{3 -1 roll}", {1, 2, 3}, {2, 3, 1}},
        {"{3 7 roll}", {1, 2, 3}, {3, 1, 2}},
        {"{0 5 roll}", {1, 2}, {1, 2}},
        {"{1 add}", {0.5}, {1.5}},
        {"{pop 3 4 add}", {0.5}, {7}},
        {"{2 3 exp}", {}, {8}},
        {"{3.7 cvi}", {}, {3}},
        {"{-3.7 cvi}", {}, {-3}},
        {"{-3.5 round}", {}, {-4}},
        {"{2.5 round}", {}, {3}},
        {"{1 0 atan}", {}, {90}},
        {"{-1 0 atan}", {}, {270}},
        {"{-1 -1 atan}", {}, {225}},
        {"{1 -1 atan}", {}, {135}},
        {"{0 1 atan}", {}, {0}},
        {"{1 1 atan}", {}, {45}},
        {"{true {1} {2} ifelse}", {}, {1}},
        {"{false {1} {2} ifelse}", {}, {2}},
        {"{dup 0.5 gt {pop 9} if}", {0.7}, {9}},
        {"{dup 0.5 gt {pop 9} if}", {0.3}, {0.3}},
        {"{7 2 idiv -7 2 idiv 7 2 mod -7 2 mod}", {}, {3, -3, 1, -1}},
        {"{7.9 2 idiv}", {}, {3}},
        {"{1 4 bitshift 256 -4 bitshift -16 -2 bitshift}", {}, {16, 16, -4}},
        {"{1 33 bitshift}", {}, {2}},
        {"{12 10 and 12 10 or 12 10 xor 5 not}", {}, {8, 14, 6, -6}},
        {"{true false and true false or true true xor false not}", {}, {0, 1, 0, 1}},
        {"{2 2 eq 2 2.0 eq 1 2 ne 3 2 gt 2 2 ge 1 2 lt 3 2 le}", {}, {1, 1, 1, 1, 1, 1, 0}},
        {"{true 1 eq}", {}, {1}},
        {"{30 sin 60 cos}", {}, {0.5, 0.5}},
        {"{16 sqrt 100 log 1 ln}", {}, {4, 2, 0}},
        {"{-2.5 abs -3 abs 4 neg 2.5 neg}", {}, {2.5, 3, -4, -2.5}},
        {"{2.7 floor 2.2 ceiling -2.7 truncate 5 floor}", {}, {2, 3, -2, 5}},
        {"{7 2 div 3 cvr}", {}, {3.5, 3}},
        {"{1 2 3 2 copy}", {}, {1, 2, 3, 2, 3}},
        {"{1 2 3 0 index 2 index}", {}, {1, 2, 3, 3, 2}},
        {"{1 2 exch dup pop}", {}, {2, 1}},
        {"{1.5e2 -2.5E-1 .5 -.25 +3 4e1}", {}, {150, -0.25, 0.5, -0.25, 3, 40}},
        {"{% comment {\n 1 %x\r 2 add}", {}, {3}},
        // Integer arithmetic wraps at 32 bits; a literal beyond them is a real.
        {"{2147483647 1 add}", {}, {-2147483648.0}},
        {"{3000000000 1 add}", {}, {3000000001.0}},
        // round leaves an integer: the add wraps.
        {"{2147483646.6 round 1 add}", {}, {-2147483648.0}},
        {"{-2147483648 -1 idiv -2147483648 -1 mod -2147483648 neg}", {}, {-2147483648.0, 0, -2147483648.0}},
    };
    for (const auto& c : cases) {
        SCase cs = c;
        // As many outputs are requested as values are expected, and they are taken from the top of
        // the stack. Items left below them don't show, so a new case should list the complete
        // stack it expects.
        SResult r = Calc(cs.program, cs.inputs, static_cast<int>(cs.expected.size()));
        ASSERT_TRUE(r.ok) << cs.program;
        for (size_t i = 0; i < cs.expected.size(); ++i)
            EXPECT_NEAR(r.outputs[i], cs.expected[i], 1e-9) << cs.program << " output " << i;
    }
}

// The run still succeeds after such a fault. For div, idiv, mod and sqrt the first operand stays
// as the result: 0.75 divided by 0 gives 0.75, and the root of -4 gives -4. For atan with two
// zeros the result is 0.
TEST(Calculator, ArithmeticFaultsAreTracedAndTheComputationGoesOn) {
    struct {
        const char* program;
        double input;
        double expected;
        const char* message;
    } const cases[] = {
        {"{0 div}", 0.75, 0.75, "PostScript: Argument of 'div' is zero"},
        {"{cvi 0 idiv}", 5, 5, "PostScript: Argument of 'idiv' is zero"},
        {"{cvi 0 mod}", 5, 5, "PostScript: Argument of 'mod' is zero"},
        {"{neg sqrt}", 4, -4, "PostScript: argument of sqrt is negative"},
        {"{pop 0 0 atan}", 1, 0, "PostScript: atan(0/0)"},
    };
    for (const auto& c : cases) {
        // The capture exists before the run and is made anew for each case, so a message found in
        // it comes from this program.
        pdfa_test::CTraceCapture trace;
        SResult r = Calc(c.program, {c.input}, 1);
        ASSERT_TRUE(r.ok) << c.program;
        EXPECT_DOUBLE_EQ(r.outputs[0], c.expected) << c.program;
        EXPECT_TRUE(trace.Has("E", "PS Calculator", c.message)) << c.program;
    }
}

TEST(Calculator, ErrorTokenEndsEveryLevelAndKeepsWhatCameBefore) {
    pdfa_test::CTraceCapture trace;
    // The unknown word does not fail the run: what was compiled before it, here nothing, is
    // executed, and both inputs come back.
    SResult r = Calc("{foo}", {1, 2}, 2);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.outputs, (std::vector<double>{1, 2}));
    int count = 0;
    // A trace line has seven fields, of which 3 is the severity, 5 the source and 6 the message.
    // The message is expected twice, as the error token ends both the procedure and the level
    // around it.
    for (const auto& f : trace.Lines())
        count += f.size() == 7 && f[6] == "Error token" && f[3] == "I" && f[5] == "PS Calculator";
    EXPECT_EQ(count, 2);

    // The part before the bad token is compiled; a malformed number is an error token too.
    EXPECT_EQ(Calc("{1 add 1.2.3 add}", {1}, 1).outputs[0], 2);
    // 1 add gives 2 and "12x" then ends the program. Had compilation gone on after the bad token,
    // 5 add would have made it 7.
    EXPECT_EQ(Calc("{1 add 12x 5 add}", {1}, 1).outputs[0], 2);
    EXPECT_EQ(Calc("{1 add abs_ 5 add}", {1}, 1).outputs[0], 2);
}

TEST(Calculator, EmptyAndMissingPrograms) {
    // An empty program returns the last inputs; outputs beyond them are left unwritten.
    EXPECT_EQ(Calc("", {1, 2, 3}, 2).outputs, (std::vector<double>{2, 3}));
    // With fewer items than outputs, the items fill the end of the buffer: one input for three
    // outputs lands in the last, and the first two keep their fill value.
    EXPECT_EQ(Calc("{}", {1}, 3, -7).outputs, (std::vector<double>{-7, -7, 1}));
    // Without a stream there is no program at all. Unlike an empty one, this makes Run answer
    // false and leave the output as it was.
    CCalculator none(nullptr);
    double in = 1, out = -5;
    EXPECT_FALSE(none.Run(&in, 1, &out, 1));
    EXPECT_EQ(out, -5);
}

TEST(Calculator, StackHoldsTwoHundredItemsAndPushesStopAt199) {
    {
        pdfa_test::CTraceCapture trace;
        EXPECT_TRUE(Calc("{" + Repeat("1 ", 199) + "}", {}, 1).ok);
        EXPECT_FALSE(trace.Has("E", "PS Calculator", "PostScript: Stack overflow"));
    }
    {
        // The 200th push fails the run and writes nothing.
        pdfa_test::CTraceCapture trace;
        SResult r = Calc("{" + Repeat("1 ", 200) + "}", {}, 1);
        // The result stays at the fill value even though 199 items were on the stack, so a failed
        // run hands out no partial results.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.outputs[0], -999);
        EXPECT_TRUE(trace.Has("E", "PS Calculator", "PostScript: Stack overflow"));
    }
    // An operator that leaves one more item than it takes reaches 200, not more.
    EXPECT_TRUE(Calc("{" + Repeat("1 ", 199) + "dup}", {}, 1).ok);
    // The first dup goes from 199 to 200 items and the second finds no room.
    EXPECT_FALSE(Calc("{" + Repeat("1 ", 199) + "dup dup}", {}, 1).ok);
    // The count is popped before the copy, so 150 items and a copy of 60 would need 210 places and
    // fail, while a copy of 48 ends at 198.
    EXPECT_FALSE(Calc("{" + Repeat("1 ", 150) + "60 copy}", {}, 1).ok);
    EXPECT_TRUE(Calc("{" + Repeat("1 ", 150) + "48 copy}", {}, 1).ok);
}

TEST(Calculator, BadOperandsFailWithoutLeavingTheStack) {
    // The inputs 1 and 2 are on the stack already, so these programs fail for one of three
    // reasons: too few items (the second add finds only the 3 left by the first), a count or index
    // out of range, or an operand of the wrong type, such as the integer 1 as the condition of if.
    const char* programs[] = {
        "{add add}",       "{1 ifelse}",       "{5 index}",     "{-1 index}",   "{9 copy}",
        "{-1 copy}",       "{10 1 roll}",      "{1 {2} if}",    "{true 3 if}",  "{{1} 2 3 ifelse}",
        "{{1} 1 roll}",    "{1 {2} index}",
    };
    for (const char* p : programs) {
        pdfa_test::CTraceCapture trace;
        SResult r = Calc(p, {1, 2}, 1);
        EXPECT_FALSE(r.ok) << p;
        EXPECT_EQ(r.outputs[0], -999) << p;
        // Only the presence of a trace is required; the wording of the messages is not fixed here.
        EXPECT_FALSE(trace.Lines().empty()) << p;
    }
    // A failure inside if/ifelse ends only that procedure.
    SResult r = Calc("{true {add} if 5}", {1}, 2);
    ASSERT_TRUE(r.ok);
    // The add inside the procedure finds a single item, fails and leaves it in place. The outer
    // program then goes on and pushes 5.
    EXPECT_EQ(r.outputs, (std::vector<double>{1, 5}));
}

TEST(Calculator, HostileProgramsAreBounded) {
    // The clock covers the whole test, so the final check limits the total time of all programs
    // below. It is a steady clock, which changes of the system time don't affect.
    const auto start = std::chrono::steady_clock::now();
    // Deep nesting: compiled up to the limit, traced, no crash.
    {
        pdfa_test::CTraceCapture trace;
        SResult r = Calc(Repeat("{", 100000) + "1" + Repeat("}", 100000), {0.5}, 1);
        // Whether the cut program then runs successfully is left open; only the message about the
        // nesting is required.
        EXPECT_TRUE(trace.Has("E", "PS Calculator", "PostScript: Procedures nested too deeply"));
        (void)r;
    }
    // A procedure that runs itself through if: bounded recursion.
    Calc("{{true 1 index if} true 1 index if}", {}, 1);
    // Exponential fan-out: bounded by the step limit.
    {
        pdfa_test::CTraceCapture trace;
        // The inner procedure lies on the stack, and "1 index" fetches a copy of it from below the
        // true, so it calls itself twice. Each level doubles the number of calls, which a limit on
        // depth alone would not contain in reasonable time.
        Calc("{{true 1 index if true 1 index if} true 1 index if}", {}, 1);
        EXPECT_TRUE(trace.Has("E", "PS Calculator", "PostScript: Program runs too long"));
    }
    // A program of more items than allowed is cut.
    {
        pdfa_test::CTraceCapture trace;
        BSE::CObjectPtr<BSE::CMemoryStream> stream;
        // Each repetition compiles to two items, a number and an operator, so the text holds about
        // twice the permitted number.
        const std::string program = "{" + Repeat("1 pop ", CCalculator::kMaxItems) + "}";
        stream = new BSE::CMemoryStream(program.data(), program.size());
        CCalculator calc(stream.Get());
        // The size is checked on the compiled program, without running it.
        EXPECT_LE(calc.GetProgram().size(), static_cast<size_t>(CCalculator::kMaxItems));
        EXPECT_TRUE(trace.Has("E", "PS Calculator", "PostScript: Program too large"));
    }
    // Huge numbers and exponents stay finite or infinite, never undefined.
    SResult r = Calc("{1e99999999 99999999999999999999999 1e-99999 2147483648 cvi 1e300 round}", {}, 5);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(std::isinf(r.outputs[0]));
    EXPECT_EQ(r.outputs[2], 0);
    // Conversion to an integer stops at the largest 32-bit value, for cvi as well as for round,
    // whereas integer addition wraps around.
    EXPECT_EQ(r.outputs[3], 2147483647);
    EXPECT_EQ(r.outputs[4], 2147483647);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Calculator, RunsRepeatWithAFreshStack) {
    // The length is that of the text without its terminating zero and must be changed together
    // with the text.
    BSE::CObjectPtr<BSE::CMemoryStream> stream = new BSE::CMemoryStream("{dup mul 1 exch}", 16);
    CCalculator calc(stream.Get());
    // One compiled program serves all three runs. For 3 the stack goes from 3 to 9, then 9 1, and
    // exch leaves 1 9.
    for (double x : {0.5, 2.0, 3.0}) {
        double in = x, out[2] = {};
        ASSERT_TRUE(calc.Run(&in, 1, out, 2));
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[1], x * x);
    }
}

} // namespace
