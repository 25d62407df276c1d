// Fuzz target: OCR XML documents read into a result, which is then written again in every
// version and exported as tab-separated text.
// fuzz-libs: ocr_results xmp
#include <cstddef>
#include <cstdint>
#include <string>

#include "ocr/ocrcsv.h"
#include "ocr/ocrxml.h"
#include "streams/memorystream.h"

namespace {

void ReadAndWrite(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    TIFF::COCRResult result;
    TIFF::COcrImageInfo page, deskewed, mask;
    const bool bDeskewed = size > 0 && (data[0] & 1) != 0;
    TIFF::CXmlSerializer::Load(result, *in, page, bDeskewed ? &deskewed : nullptr, &mask);
    for (int v = 1; v <= 4; ++v) {
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        TIFF::CXmlSerializer::Save(result, v, *out, page, bDeskewed ? &deskewed : nullptr, &mask);
    }
    BSE::CObjectPtr<BSE::CMemoryStream> csv(new BSE::CMemoryStream());
    TIFF::CCsvSerializer::Save(result, *csv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAndWrite(data, size);
    // The same bytes as the content of a page of each version, to reach the element readers.
    static const char* const kVersions[] = {"1", "2", "3", "4"};
    const std::string open = std::string("<page xmlns=\"http://ns.pdfa-converter.org/ocr\" version=\"") +
                             kVersions[size % 4] + "\" bb=\"0 0 100 100\"><page-content bb=\"0 0 100 100\">";
    std::string doc = open;
    doc.append(reinterpret_cast<const char*>(data), size);
    doc += "</page-content></page>";
    ReadAndWrite(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
    return 0;
}
