// Runs the rich-text parser over the input (RC, then after the first zero byte DS) and lays the
// parsed runs out into an appearance stream. Input that does not begin with "<" is put into a
// body element, so that plain bytes reach the text and style handling.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_richtext -max_total_time=120 SEEDS, where
// SEEDS holds RC strings of the corpus, e.g. one file per /RC value found by grep.
// fuzz-libs: annotations pdf_creator pdf_content images_object text_fonts pdf_document colour pdf_objects xmp streams base
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "annotations/richtext.h"
#include "pdf/creator/creator.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"

namespace {

// Bytes as UTF-16, one unit per byte (the parser sees every value below 256).
std::u16string Widen(const uint8_t* p, size_t n) {
    std::u16string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char16_t>(p[i]));
    return s;
}

struct SDocument {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream{new BSE::CMemoryStream()};
    std::unique_ptr<PDF::CCreator> pDocument{new PDF::CCreator(nullptr)};
    SDocument() {
        pDocument->Create(pStream, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr, PDF::CString(), true, false);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static SDocument document;
    size_t nRC = 0;
    while (nRC < size && data[nRC] != 0)
        ++nRC;
    std::u16string rc = Widen(data, nRC);
    if (rc.empty() || rc[0] != u'<')
        rc = u"<body>" + rc + u"</body>";
    const std::u16string ds = nRC < size ? Widen(data + nRC + 1, size - nRC - 1) : std::u16string();
    PDF::CRichTextParser parser;
    parser.SetRichText(reinterpret_cast<const unsigned short*>(rc.c_str()));
    parser.SetDefaultStyle(ds.empty() ? nullptr : reinterpret_cast<const unsigned short*>(ds.c_str()));
    if (!parser.Parse(nullptr))
        return 0;
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    PDF::CRichTextAPGenerator generator(document.pDocument.get(), pResources.Get(), pData.Get(), &parser, true);
    generator.Draw(BSE::CRect(0, 0, 200, 100));
    return 0;
}
