// Reads the input as an embedded CMap and as a ToUnicode CMap over several
// encodings (the first byte chooses the encoding and the strict flag), then asks
// the results for codes, CIDs and texts.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/object.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

// Drives one input through two readers in turn: first the embedded CMap, then a ToUnicode CMap
// laid over one of three encodings, one of which is that same embedded CMap. The answers are
// dropped, so a run checks only that the calls end without a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const unsigned selector = data[0];
    BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data + 1, size - 1));

    PDF::CEmbeddedCMapEncoding embedded(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, "Japan1");
    embedded.Read(input.Get(), nullptr);
    // 97 is odd, so the low byte takes all 256 values within the first 256 of the 676 steps.
    for (unsigned code = 0; code < 0x10000; code += 97) {
        embedded.GetCIDFromCode1(static_cast<unsigned short>(code & 0xFF));
        embedded.GetCIDFromCode2(static_cast<unsigned short>(code));
    }
    unsigned char bytes[2];
    embedded.GetCodeFromCID(static_cast<int>(selector) * 13, bytes);
    embedded.GetCIDCount();
    embedded.GetCodeLength();
    embedded.IsIdentity();

    std::unique_ptr<PDF::CEncoding> predefined(
        new PDF::CStandardCMapEncoding((selector & 3) == 0   ? "Identity-H"
                                       : (selector & 3) == 1 ? "90ms-RKSJ-V"
                                                             : "UniGB-UCS2-H"));
    PDF::CWinAnsiEncoding winAnsi;
    PDF::CEncoding* encodings[] = {predefined.get(), &winAnsi, &embedded};
    // Bits 2 to 7 pick the encoding, so the strict bit 0x80 takes part too: 0x85 gives 33 % 3 = 0,
    // the predefined 90ms-RKSJ-V, read strictly.
    PDF::CEncoding* encoding = encodings[(selector >> 2) % 3];
    // The embedded CMap was read from this same stream, so it is rewound to give the second reader
    // the whole program.
    input->Reset();
    std::unique_ptr<PDF::CToUnicode> mapping(
        PDF::CToUnicode::Read(input.Get(), encoding, (selector & 0x80) != 0));
    if (mapping) {
        unsigned short out[8];
        for (unsigned code = 0; code < 0x10000; code += 101)
            mapping->GetUnicode(static_cast<unsigned short>(code), out, 8);
        // Repeats the byte in both halves, 0x41 becoming 0x4141; the largest product, 255 * 257 =
        // 65535, still fits.
        mapping->GetCode(static_cast<unsigned short>(selector * 257));
        int table[300];
        mapping->GetUnicodeTable(table, 300);
        unsigned int bits[4];
        mapping->GetUnicodeRangeBits(bits);
    }
    return 0;
}
