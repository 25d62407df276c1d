// Runs the PostScript tokenizer over the input to its end, then again after a
// rewind, and aborts when the two readings differ or the token count passes
// what the input can hold. Then runs the interpreter core twice over the same
// input with a reader that handles some operators (popping, pushing and
// reading tokens as the font and CMap readers do) and refuses others.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/object.h"
#include "fonts/postscript/parser.h"
#include "fonts/postscript/scanner.h"
#include "pdf/objects/values.h"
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

class CFuzzReader : public PS::CParser {
public:
    using CParser::CParser;
    bool OnOperator(int kind, const char* text) override {
        const std::size_t n = std::strlen(text);
        if (kind == PS::eTokName && n > 0 && text[0] == 'Z')
            return false;
        switch (n % 4) {
        case 0:
            Pop();
            break;
        case 1:
            Push(PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<int>(n))));
            break;
        case 2:
            m_scanner.GetToken();
            break;
        default: {
            // Only simple values: a reader storing a container into itself
            // would make a cycle.
            const PDF::CObjectPtr value = Pop();
            if (m_pCurrentDict && value && !value->IsArray() && !value->IsDictionary())
                m_pCurrentDict->AddEntry(text, value);
            break;
        }
        }
        return kind % 5 != 0;
    }
};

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

    CFuzzReader reader(input.Get());
    for (int i = 0; i < 2; ++i) {
        reader.Parse();
        if (reader.GetOperandCount() != 0 || reader.GetDictCount() != 0)
            std::abort();
    }
    return 0;
}
