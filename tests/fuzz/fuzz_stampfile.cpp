// Parses arbitrary data as an XML stamp file (no file may be opened: every path is refused)
// and expands every span's text as a format string; the data is also taken as a format string
// and as a number format of its own.
// fuzz-libs: stamper
#include <cstdint>
#include <string>

#include "converter/stamper/stampformat.h"
#include "converter/stamper/stampparser.h"
#include "streams/memorystream.h"

namespace {

class CFormatAll : public PDF::CStampOperatorVisitor {
public:
    bool VisitTextSpan(PDF::CSOpTextSpan& span) override {
        PDF::CTextFormater formater(nullptr, nullptr, 7);
        PDF::StampText out;
        formater.Format(out, span.m_rawText);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(data, size));
    PDF::CStampPathPolicy policy;
    PDF::CXOStampParser parser(pStream.Get(), &policy);
    if (parser.Parse()) {
        CFormatAll visitor;
        for (auto& pStamp : parser.GetStamps())
            PDF::VisitStampOperators(visitor, pStamp->m_operators);
    }
    PDF::StampText text;
    for (size_t i = 0; i + 1 < size && text.size() < 4096; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    PDF::StampText out;
    PDF::CTextFormater formater(nullptr, nullptr, 3);
    formater.Format(out, text);
    PDF::FormatStampNumber(text, -1234567, out);
    return 0;
}
