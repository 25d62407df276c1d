// Builds the appearances of markup annotations whose entries come from the input: the first
// byte chooses the subtype, the rest goes into the annotation dictionary of a small page
// (turned by the second byte). Both of two equal annotations get their appearance (the
// second through the icon cache), a moved rectangle and a store, all in memory. Entries
// that every subtype draws from stand before the input's, so that random input reaches the
// drawing too.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_markupap -max_total_time=120 CORPUS.
// fuzz-libs: annotations validator pdf_creator pdf_content images_object text_fonts pdf_document colour pdf_objects streams base
#include <cstddef>
#include <cstdint>
#include <string>

#include "annotations/annotation.h"
#include "fuzz_decode_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"

namespace {

const char* const kSubtypes[] = {"Square",   "Circle",    "Line",  "Polygon", "PolyLine",       "Highlight", "Underline",
                                 "StrikeOut", "Squiggly", "Ink",   "Text",    "FileAttachment", "Stamp",     "Link"};

std::string Object(int n, const std::string& body) {
    return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    PDF::InstallAnnotationServices();
    const char* szSubtype = kSubtypes[data[0] % (sizeof kSubtypes / sizeof kSubtypes[0])];
    const int nRotate = 90 * (data[1] % 4);
    const std::string entries(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string pdf = "%PDF-1.7\n";
    pdf += Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf += Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf += Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate " + std::to_string(nRotate) +
                         " /Annots [4 0 R 5 0 R] >>");
    // Entries every subtype draws from come first; the input's entries follow (and may
    // repeat keys).
    const std::string annotation = "<< /Type /Annot /Subtype /" + std::string(szSubtype) +
                                   " /P 3 0 R /Rect [10 10 200 100] /C [1 0 0] /IC [0 0 1] /L [20 20 180 90] /LL 10 "
                                   "/LE [/ClosedArrow /Slash] /Vertices [20 20 180 90 100 30] /InkList [[20 20 25 22 30 40 90 90]] "
                                   "/QuadPoints [10 100 200 100 10 10 200 10] /Name /SBDraft /CA 0.5 /BS << /W 2 /S /D /D [3 2] >> " +
                                   entries + "\n>>";
    pdf += Object(4, annotation);
    pdf += Object(5, annotation);
    pdf += "trailer\n<< /Root 1 0 R /Size 6 >>\n%%EOF\n";
    PDF::CDocument document(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    if (!document.Open(in, PDF::CTextString(), false))
        return 0;
    PDF::CPage page = document.GetPage(1);
    for (int i = 0; i < page.GetAnnotationCount() && i < 2; ++i) {
        auto* p = dynamic_cast<PDF::CAnnotationModel*>(page.GetAnnotation(i));
        if (p == nullptr)
            continue;
        p->CreateAppearance(PDF::eAppearanceNormal, nullptr, true);
        const BSE::CRect r = p->GetRect();
        p->SetRect(BSE::CRect(r.x1 + 1, r.y1 + 1, r.x2 + 1, r.y2 + 2));
        if (p->IsStamp())
            static_cast<PDF::CStampAnnotation*>(p)->SetRotation(90);
        p->Store(&document);
    }
    document.Close();
    return 0;
}
