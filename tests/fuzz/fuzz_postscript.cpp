// Runs the PostScript tokenizer over the input to its end, then again after a
// rewind, and aborts when the two readings differ or the token count passes
// what the input can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/object.h"
#include "fonts/postscript/scanner.h"
#include "streams/memorystream.h"

namespace {

struct Summary {
    std::vector<int> kinds;
    std::size_t stringBytes = 0;
};

Summary ScanAll(PS::CScanner& scanner, std::size_t size) {
    Summary s;
    while (scanner.GetToken()) {
        if (scanner.m_iKind < PS::eTokInteger || scanner.m_iKind > 346)
            std::abort();
        if (scanner.m_iStringLength < 0 ||
            scanner.m_iStringLength >= static_cast<int>(PS::CScanner::kStringBufferSize))
            std::abort();
        if (std::strlen(scanner.m_szName) >= PS::CScanner::kNameBufferSize)
            std::abort();
        s.kinds.push_back(scanner.m_iKind);
        s.stringBytes += static_cast<std::size_t>(scanner.m_iStringLength);
        // Every token takes at least one byte of input.
        if (s.kinds.size() > size)
            std::abort();
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
    PS::CScanner scanner(input.Get());
    const Summary first = ScanAll(scanner, size);
    if (scanner.m_iKind != PS::eTokEOF || scanner.GetToken())
        std::abort();
    if (!scanner.m_pInput->Reset())
        std::abort();
    const Summary second = ScanAll(scanner, size);
    if (first.kinds != second.kinds || first.stringBytes != second.stringBytes)
        std::abort();
    return 0;
}
