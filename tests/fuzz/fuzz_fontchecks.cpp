// Reads the input as an embedded CMap program with the validator's CMap parser and as a
// ToUnicode CMap with its lenient reader, then walks what they read.
// fuzz-libs: validator
#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "streams/memorystream.h"
#include "validator/cmapparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
        PDF::CCMapParser parser(input.Get());
        const bool bParsed = parser.Parse();
        unsigned n = bParsed ? 1 : 0;
        for (const auto* pList : {&parser.m_CodeSpaces1, &parser.m_CodeSpaces2, &parser.m_CidRanges1, &parser.m_CidRanges2})
            for (const PDF::CCMapParser::SRange& r : *pList)
                n += static_cast<unsigned>(r.m_nHigh - r.m_nLow) + r.m_nValue;
        if (!parser.m_pCMapDict.IsNull() && parser.m_pCMapDict->IsDictionary())
            n += static_cast<unsigned>(parser.m_pCMapDict->GetSize());
        (void)n;
    }
    {
        BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
        PDF::CToUnicodeParser parser(input.Get());
        parser.Parse();
        (void)parser.m_UseCMapName.size();
    }
    return 0;
}
