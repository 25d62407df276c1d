// The first four bytes select the settings: the predictor (2 or 10 to 15, or a
// pass-through value), Colors 1 to 4, BitsPerComponent 1, 2, 4, 8 or 16 (or an
// invalid 3) and Columns 1 to 256; the rest are the rows.
#include "fuzz_decode_util.h"
#include "streams/predictor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    static const int kPredictors[] = {2, 10, 11, 12, 13, 14, 15, 1, 0, 5};
    static const int kBits[] = {1, 2, 4, 8, 16, 3};
    BSE::CPredictionParameters params;
    params.m_iPredictor = kPredictors[data[0] % 10];
    params.m_iColors = 1 + data[1] % 4;
    params.m_iBitsPerComponent = kBits[data[2] % 6];
    params.m_iColumns = 1 + data[3];
    fuzzdecode::Run(data + 4, size - 4, [&](fuzzdecode::Stream* in, BSE::IErrorContext* context) {
        return new BSE::CPredictionDecodeFilter(in, params, context);
    });
    return 0;
}
