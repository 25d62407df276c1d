// Runs the input as a CMap program through the document model's CMap parser and through
// the Unicode, width and vertical-metrics decoders (as a ToUnicode CMap and as the embedded
// CMap of a CID-keyed font over a predefined parent), then decodes strings with them.
// fuzz-libs: text_cmapdecoding
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../text/cmapdecoding/doubles.h"
#include "text/cmapdecoding/cmapparser.h"
#include "text/cmapdecoding/unicodedecoder.h"
#include "text/cmapdecoding/widthdecoder.h"

using namespace cmapdecodingtest;

namespace {

// Decodes the start of the raw input as a string with each decoder given; a null width or vertical
// decoder is skipped. The data still includes the selector byte, which the CMap program leaves
// out.
void DecodeSome(const DOC::CUnicodeDecoder& unicode, const DOC::CWidthDecoder* widths,
                const DOC::CVerticalMetricsDecoder* vertical, const uint8_t* data, size_t size) {
    const size_t n = size < 64 ? size : 64;
    DOC::CUnicodeDecoder::CText text;
    // Stands outside the try blocks: an error thrown here would leave the fuzz target and count as
    // a crash, while the width and vertical decoders may throw BSE::CError.
    unicode.DecodeString(data, n, text);
    try {
        std::vector<double> w;
        if (widths)
            widths->DecodeString(data, n, w);
    } catch (const BSE::CError&) {
    }
    // Has its own try, so a width error does not keep the vertical metrics from being decoded.
    try {
        std::vector<DOC::CVerticalMetrics> m;
        if (vertical)
            vertical->DecodeString(data, n, m);
    } catch (const BSE::CError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const unsigned selector = data[0];
    const std::string program(reinterpret_cast<const char*>(data + 1), size - 1);

    {
        CObjectPtr<DOC::CCmapParser> parser(new DOC::CCmapParser(Stream(program).Get(), nullptr));
        try {
            // The entries themselves are not used; the loop ends at the first invalid entry or at
            // a thrown BSE::CError.
            for (DOC::CCmapEntry e = parser->GetNext(); e.IsValid(); e = parser->GetNext()) {
            }
        } catch (const BSE::CError&) {
        }
    }

    {
        CObjectPtr<CTestCidFont> font(new CTestCidFont());
        font->m_pToUnicode = new CTestToUnicode(program, new CTestToUnicode(program));
        DOC::CUnicodeDecoder unicode;
        try {
            unicode.Load(font.Get(), selector & 1, nullptr);
        } catch (const BSE::CError&) {
        }
        // Runs even when Load threw, so a decoder must stay usable after a failed load.
        DecodeSome(unicode, nullptr, nullptr, data, size);
    }

    {
        static const char* const parents[] = {"Identity-H", "UniJIS-UCS2-H", "90ms-RKSJ-V", "GBK-EUC-H"};
        // Bits 1 and 2 choose the parent, which is always built but is handed to the custom CMap
        // only when bit 16 is set.
        CObjectPtr<DOC::ICmapEncoding> parent(
            new CTestStandardCmap(parents[(selector >> 1) & 3], Info("Adobe", "Identity", 0)));
        CObjectPtr<CTestCidFont> font(new CTestCidFont());
        // Bits 8 and 32 set the CMap's and the font's character collections independently, so they
        // may agree or clash. Selector 26 gives parent UniJIS-UCS2-H with Japan1 on both sides; 58
        // changes only the font, to GB1.
        font->m_pEncoding =
            new CTestCustomCmap(program, Info("Adobe", (selector & 8) ? "Japan1" : "Identity", 2),
                                (selector & 16) ? parent.Get() : nullptr);
        font->m_info = Info("Adobe", (selector & 32) ? "GB1" : "Japan1", 4);
        font->m_widths.SetDefault(1000);
        font->m_widths.AddRange(100, 300, 500);
        const double list[] = {250, 300, 350};
        font->m_widths.AddList(1, 3, list);
        font->m_vertical.AddRange(50, 100, DOC::CVerticalMetrics{-900, 100, 800});
        DOC::CUnicodeDecoder unicode;
        DOC::CWidthDecoder widths;
        DOC::CVerticalMetricsDecoder vertical;
        // Each decoder loads in its own try, so a program that one of them rejects still reaches
        // the other two.
        try {
            unicode.Load(font.Get(), 0, nullptr);
        } catch (const BSE::CError&) {
        }
        try {
            widths.Load(font.Get(), nullptr);
        } catch (const BSE::CError&) {
        }
        try {
            vertical.Load(font.Get(), nullptr);
        } catch (const BSE::CError&) {
        }
        DecodeSome(unicode, &widths, &vertical, data, size);
    }
    return 0;
}
