// The first byte selects the input count (bits 0-2) and the output count (bits 3-5); the rest is
// the calculator program. Each program is compiled once and run twice on varied inputs.
#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "colour/calculator.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int nInputs = data[0] & 7;
    const int nOutputs = (data[0] >> 3) & 7;
    BSE::CObjectPtr<BSE::CMemoryStream> stream = new BSE::CMemoryStream(data + 1, size - 1);
    PDF::CCalculator calc(stream.Get());
    double in[8] = {0.5, -1, 2, 0, 1e300, -0.25, 3, 7};
    double out[8] = {};
    calc.Run(in, nInputs, out, nOutputs);
    in[0] = -in[0];
    calc.Run(in, nInputs, out, nOutputs);
    return 0;
}
