// Runs the whole conversion on the input as a PDF file: open and pre analysis, conversion (or
// copy) into a memory stream, post analysis of that output. The last byte chooses the settings
// (compliance, forced conversion, level changes, details, linearization), so that PDF files
// themselves are good seeds: bin/fuzz_convert -max_total_time=600 corpus ../shared/corpus/qpdf/fuzz
// after a build with -DPDFA_FUZZ=ON (clang).
// fuzz-libs: startup converter
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "converter/converter.h"
#include "startup/startup.h"
#include "fuzz_decode_util.h"
#include "pdf/objects/textstring.h"
#include "base/limits.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_bInstalled = (PDF::InstallServices(), true);
    (void)s_bInstalled;
    static const PDF::TPDFCompliance kCompliances[8] = {
        PDF::kCompliancePDFA1b, PDF::kCompliancePDFA1a, PDF::kCompliancePDFA2b, PDF::kCompliancePDFA2u,
        PDF::kCompliancePDFA2a, PDF::kCompliancePDFA3b, PDF::kCompliancePDFA3u, PDF::kCompliancePDFA3a};
    const uint8_t nSettings = size > 0 ? data[size - 1] : 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    int nResult;
    unsigned char header[5] = {};
    {
        PDF::CFileConverter converter(&handler);
        converter.SetCompliance(kCompliances[nSettings & 0x07]);
        converter.m_forceConversion = (nSettings & 0x08) != 0;
        converter.m_allowDowngrade = (nSettings & 0x10) != 0;
        converter.m_allowUpgrade = (nSettings & 0x20) != 0;
        converter.m_reportDetails = (nSettings & 0x40) != 0;
        converter.SetLinearize((nSettings & 0xC0) == 0xC0);
        converter.m_outputSizeLimit = 64 << 20;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> in(new BSE::CMemoryStream(data, size));
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> out(new BSE::CMemoryStream());
        nResult = converter.Convert(in, PDF::CTextString(), out);
        if (nResult == 0 && (!out || !out->Reset() || out->Read(header, sizeof header) != sizeof header))
            std::abort();
    }
    // Only the documented results; a success has an output that starts like a PDF file.
    if (nResult < 0 || nResult == 3 || nResult == 7 || nResult > 8)
        std::abort();
    if (nResult == 0 && std::memcmp(header, "%PDF-", sizeof header) != 0)
        std::abort();
    return 0;
}
