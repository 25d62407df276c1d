// Multiple-master blending: a charstring rewritten for one instance, and whole instances.
//
// CType1CharStringBlender is a copier that leaves out the blend othersubrs and the pops
// after them (the interpreter carries out the blends, so the operators that use the
// blended values write them as plain numbers), flattens hint replacement into
// subroutine 3 and keeps a flex as its othersubr calls. CPFB::CreateInstance (pfb.h)
// builds a plain model of one point of the design space with it.
#pragma once

#include <cstdint>

#include "fonts/type1/generator.h"

namespace PFB {

class CType1CharStringBlender : public CType1CharStringCopier {
public:
    using CType1CharStringCopier::CType1CharStringCopier;

    void OnOtherSubr(int number, int count) override;
    void OnPop() override;

    // Interprets the charstring at the font's current weight vector into a new buffer
    // of the C allocator (null for an empty result) with its length; answers the
    // interpretation's result.
    int BlendCharString(const unsigned char* data, std::int64_t length, unsigned char*& result,
                        std::int64_t& resultLength);
};

} // namespace PFB
