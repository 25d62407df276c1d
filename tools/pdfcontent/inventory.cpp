// pdfcontent inventory FILE [-p PASSWORD]: walks the document through the document extractor
// and prints its lists, one line each:
//   font OBJ /BaseFont        image OBJ W H        form OBJ        label PAGE "TEXT"
// Exit code 0, 1 when the file does not open, 2 for a wrong command line.
#include <string>

#include "common.h"
#include "images/object/image.h"
#include "pdf/content/documentextractor.h"

namespace pdfcontent {
namespace {

int Inventory(int argc, char** argv) {
    SArgs args;
    if (!args.Read(argc, argv))
        return 2;
    PDF::InstallContentServices();
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    BSE::CFileStream* p = pInput.Get();
    if (!OpenDocument(document, p, args, log))
        return 1;
    PDF::CExtractor extractor;
    extractor.SetDocument(&document);
    for (PDF::CObjectPtr f = extractor.GetFirstFontDictionary(); !f.IsNull(); f = extractor.GetNextFontDictionary()) {
        PDF::CObjectPtr pBase = (*f)["BaseFont"];
        std::printf("font %d /%s\n", f->GetObjNumber(), !pBase.IsNull() && pBase->IsName() ? pBase->GetName() : "");
    }
    for (PDF::CImage* i = extractor.GetFirstImage(); i != nullptr; i = extractor.GetNextImage())
        std::printf("image %d %d %d\n", i->GetObject()->GetObjNumber(), i->GetWidth(), i->GetHeight());
    for (PDF::CObjectPtr f = extractor.GetFirstForm(); !f.IsNull(); f = extractor.GetNextForm())
        std::printf("form %d\n", f->GetObjNumber());
    const int nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        const std::string label = extractor.GetPageLabel(n);
        if (!label.empty())
            std::printf("label %d \"%s\"\n", n, label.c_str());
    }
    extractor.SetDocument(nullptr);
    std::fflush(stdout);
    return 0;
}

SRegister g_inventory("inventory", "FILE [-p PASSWORD]", Inventory);

} // namespace
} // namespace pdfcontent
