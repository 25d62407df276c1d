// CCITT fax data with settings taken from the first bytes: decoding must end
// without fault within bounds, and the rows decoded must come back unchanged
// through the Group 4 encoder and decoder.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_ccittfax -max_total_time=120.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/object.h"
#include "streams/ccittcodec.h"
#include "streams/ccittfax.h"
#include "streams/memorystream.h"

namespace {

struct CVectorSource : BSE::ICCITTSource {
    const std::vector<unsigned char>& data;
    std::size_t pos = 0;
    explicit CVectorSource(const std::vector<unsigned char>& d) : data(d) {}
    std::size_t ReadCoded(unsigned char* buffer, std::size_t size) override {
        std::size_t n = std::min(size, data.size() - pos);
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = data[pos + i];
        pos += n;
        return n;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    BSE::CCCITTFaxParameters p;
    p.m_iK = static_cast<int>(data[0] % 5) - 2;
    p.m_iColumns = 1 + ((data[1] | (data[2] << 8)) % 4000);
    const unsigned flags = data[3];
    p.m_bBlackIs1 = flags & 1;
    p.m_bEncodedByteAlign = flags & 2;
    p.m_bRowEndByteAlign = flags & 4;
    p.m_bEndOfLine = flags & 8;
    p.m_bEndOfBlock = flags & 16;
    p.m_bLSBFirst = flags & 32;
    p.m_iDamagedRowsBeforeError = (flags >> 6) * 2;
    const std::vector<unsigned char> coded(data + 4, data + size);

    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(coded.data(), coded.size()));
    BSE::CObjectPtr<BSE::CCCITTFaxDecodeFilter> f(new BSE::CCCITTFaxDecodeFilter(in, p, nullptr));
    std::vector<unsigned char> rows;
    unsigned char buffer[4096];
    for (;;) {
        std::size_t got = f->Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        rows.insert(rows.end(), buffer, buffer + got);
    }
    const std::size_t stride = (static_cast<std::size_t>(p.m_iColumns) + 7) / 8;
    // No more than one row per coded bit, and whole rows only.
    if (rows.size() % stride != 0 || rows.size() > (coded.size() * 8 + 1) * stride)
        abort();

    // The rows survive a Group 4 round trip.
    BSE::CCCITTFaxParameters g4 = p;
    g4.m_iK = -1;
    g4.m_iRows = 0;
    g4.m_bEndOfBlock = true;
    g4.m_bEncodedByteAlign = false;
    BSE::CCCITTEncoder encoder(g4);
    for (std::size_t at = 0; at < rows.size(); at += stride)
        encoder.EncodeRow(rows.data() + at);
    encoder.Finish();
    const std::vector<unsigned char> again = encoder.GetOutput();
    CVectorSource source(again);
    BSE::CCCITTDecoder decoder(g4, &source);
    std::vector<unsigned char> row(stride);
    std::size_t at = 0;
    while (decoder.DecodeRow(row.data()) == BSE::CCCITTDecoder::eRow) {
        if (at + stride > rows.size())
            abort();
        // Padding bits are 0 in both.
        for (std::size_t i = 0; i < stride; ++i)
            if (row[i] != rows[at + i])
                abort();
        at += stride;
    }
    if (at != rows.size())
        abort();
    return 0;
}
