// The linearized writer's font and text code on hostile input: the first byte chooses the use
// of the rest. 0: a PDF opened from memory, every font object loaded through the font cache and
// measured, and the text of each page scanned (forms, inline images, fonts). 1: the rest read as
// a ToUnicode CMap and every code of the first two bytes looked up. 2: the rest scanned as page
// content without a page.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_pdtext -max_total_time=120 CORPUS
// (seed it with corpus PDFs prefixed by a zero byte).
// fuzz-libs: linearizer pdf_objects streams base
#include <cstddef>
#include <cstdint>

#include "linearizer/pdfile.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdtextscan.h"
#include "linearizer/pdtounicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    PDInstallStandardFonts();
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 1) {
        PDUnicodeEncoding e;
        e.ReadCMap(data, static_cast<std::int64_t>(size));
        PDString out;
        for (int code = 0; code < 0x10000; code += 37) {
            out.Clear();
            e.GetUnicode(code, out);
        }
        e.FromUnicode(0x41);
        return 0;
    }
    if (mode == 2) {
        PDTextScanner scanner(data, static_cast<std::int64_t>(size));
        PDTextFragment f;
        for (int i = 0; i < 100000 && scanner.GetNextFragment(f); ++i) {
        }
        return 0;
    }
    PDFile file;
    file.m_allowVersion2 = true;
    if (!file.OpenBuffer(data, static_cast<std::int64_t>(size), false, ""))
        return 0;
    PDFontDict fonts;
    PDTextState state;
    state.m_size = 10;
    int n = 0;
    for (const std::int64_t number : file.EntryNumbers()) {
        if (++n > 2000)
            break;
        PDObj* obj = file.GetObject(number);
        if (obj == nullptr || obj->Value()->Type() != PDValue::eDictionary || obj->Value()->Dict()->Get("/BaseFont") == nullptr)
            continue;
        PDFontData* font = fonts.GetFont(&file, number);
        if (font == nullptr)
            continue;
        PDText run;
        font->MeasureText(PDString("\x00\x41\x20\xff\x80", 5), run, &state, nullptr);
        PDString text(PDString("\x00\x41\xc4\x20", 4));
        font->EncodeText(text);
        for (int c = 0; c < 300; c += 7)
            font->GetWidth(c);
    }
    file.ReadPageTree();
    for (int i = 0; i < file.PageList().Count() && i < 32; ++i) {
        PDTextScanner scanner(file.GetObject(file.PageList()[i]));
        PDTextFragment f;
        for (int k = 0; k < 100000 && scanner.GetNextFragment(f); ++k) {
        }
    }
    return 0;
}
