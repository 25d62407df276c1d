// Encodes operands and operators into a growing byte block in one of three
// dialects: CFF DICT data (dictMode), Type 2 charstrings (type2Mode) and Type 1
// charstrings (neither).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fonts/cff/cff.h"

namespace CFF {

class CCharStringGenerator {
public:
    // out is resized to 8192 bytes; count starts at 0. The generator never trims out:
    // its user finishes with Finish (or resizes out to count).
    CCharStringGenerator(CData* out, bool dictMode, bool type2Mode);
    virtual ~CCharStringGenerator() = default;

    // Appends one byte and answers its position.
    std::size_t Push(unsigned char byte);
    // An operator byte, or 12 and the escape byte.
    void PutOperator(int b, int escape = -1);
    // An integer operand. False (traced "PutOpnd() failed.") for a Type 2 value the
    // format cannot carry; the generator is failed then.
    bool PutOpnd(std::int32_t v);
    // A real operand. In DICT mode the text keeps the "%f" digits where they read
    // back the same double, else the shortest text that does. False for a Type 2
    // value outside the 16.16 range; the generator is failed then.
    bool PutReal(double x);
    // Resizes out to the bytes written.
    void Finish();
    // True once an operand could not be written: the charstring is not usable.
    bool IsFailed() const { return failed; }

    CData* out;
    std::size_t count = 0;
    bool dictMode;
    bool type2Mode;
    bool failed = false;

private:
    void PutDictReal(double x);
};

} // namespace CFF
