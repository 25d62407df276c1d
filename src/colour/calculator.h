// The PostScript calculator of calculator functions (FunctionType 4).
//
// The program (numbers, 42 operators and braces) is tokenized and compiled once, at
// construction, into a flat array of items whose item 0 is the top-level procedure. Each run
// interprets that array on a fixed operand stack of 200 items and allocates nothing.
//
// Hostile programs are bounded: the program text read is capped at kMaxProgramBytes and the
// compiled program at kMaxItems items (the rest is not compiled, as after an error token);
// procedures nest at most kMaxNesting deep, both when compiling and when running; one run
// executes at most kMaxSteps items. Integer literals that do not fit 32 bits become reals.
//
// Messages go to the tracer only (component "PS Calculator").
#pragma once

#include <cstdint>
#include <vector>

#include "streams/stream.h"

namespace BSE {
class CBufferedInputStream;
}

namespace PDF {

class CCalculator {
public:
    // Item kinds.
    enum EKind : uint8_t { eBoolean = 0, eInteger = 1, eReal = 2, eOperator = 3, eProcedure = 4 };

    struct SItem {
        EKind m_nKind;
        union {
            uint8_t m_bValue;
            int32_t m_nValue;
            double m_dValue;
            int32_t m_nOperator;
            struct {
                int32_t m_nFirst;
                int32_t m_nCount;
            } m_proc;
        };
    };

    static constexpr int kStackSize = 200;
    static constexpr int kMaxNesting = 100;
    static constexpr int kMaxItems = 65536;
    static constexpr int64_t kMaxProgramBytes = 1 << 20;
    static constexpr int64_t kMaxSteps = 100000;

    // Compiles the program of the stream (the decoded stream of the function; null gives an
    // empty program). The stream is read to the end of the program and released at once.
    explicit CCalculator(BSE::IBasicStream<unsigned char>* pStream);
    virtual ~CCalculator();
    CCalculator(const CCalculator&) = delete;
    CCalculator& operator=(const CCalculator&) = delete;

    // Runs the program on m inputs (pushed as reals) and pops n outputs, the top one becoming
    // output n-1. False when there is no program or the run fails; then nothing is written.
    // When the stack holds fewer than n items, the lower outputs are not written.
    bool Run(const double* pInputs, int nInputs, double* pOutputs, int nOutputs);

    // The compiled program (item 0 is the top-level procedure; empty when none).
    const std::vector<SItem>& GetProgram() const { return m_program; }

private:
    // Token kinds besides the operator codes 0..41.
    enum {
        eTokOpenBrace = 42,
        eTokCloseBrace = 43,
        eTokError = 44,
        eTokInteger = 45,
        eTokReal = 46,
        eTokWhite = 47,
        eTokStart = 48,
        eTokEnd = 49
    };

    int ReadByte();
    int PeekByte();
    void NextToken();
    void ReadNumber();
    void ReadName();
    void Compile();
    bool Append(const SItem& item);

    // Interprets nCount items from nFirst; false on failure.
    bool Interpret(int nFirst, int nCount, int nLevel);
    bool Push(const SItem& item);
    bool ApplyOperator(int nCode, int nLevel);

    BSE::CBufferedInputStream* m_pInput = nullptr;
    int64_t m_nBytesRead = 0;

    // Tokenizer state.
    int m_nToken = eTokStart;
    int32_t m_nTokenInteger = 0;
    double m_dTokenReal = 0;
    char m_szKeyword[10] = {};

    std::vector<SItem> m_program;

    SItem m_stack[kStackSize];
    int m_nDepth = 0;
    int64_t m_nSteps = 0;
};

} // namespace PDF
