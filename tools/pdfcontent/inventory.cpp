// pdfcontent inventory FILE [-p PASSWORD]: walks the document through the document extractor
// and prints its lists, one line each:
//   font OBJ /BaseFont        colorspace OBJ FAMILY        image OBJ W H        form OBJ
//   field OBJ "T"        outline DEPTH "Title"        label PAGE "TEXT"
//   embedded OBJ "NAME"  (a file specification: its first name of UF, F, DOS, Mac, Unix)
// (OBJ is 0 for a direct object; FAMILY the colour-space family number; outlines down to the
// deepest level shown, closed items included).
// Exit code 0, 1 when the file does not open, 2 for a wrong command line.
#include <string>
#include <vector>

#include "common.h"
#include "base/text.h"
#include "colour/pdfcolorspace.h"
#include "images/object/image.h"
#include "pdf/objects/textstring.h"
#include "pdf/content/documentextractor.h"
#include "pdf/document/filespec.h"

namespace pdfcontent {
namespace {

std::string Utf8(const unsigned short* pUnits, size_t n) {
    std::vector<char> out(4 * n + 1);
    const size_t k = n > 0 && pUnits != nullptr ? BSE::Utf16ToUtf8(pUnits, n, out.data(), out.size()) : 0;
    return std::string(out.data(), k > 0 && out[k - 1] == 0 ? k - 1 : k);
}

// A text string entry as UTF-8 (empty when absent).
std::string Text(const PDF::CObjectPtr& pDict, const char* szKey) {
    PDF::CObjectPtr p = pDict.IsNull() ? PDF::CObjectPtr() : (*pDict)[szKey];
    if (p.IsNull() || !p->IsString())
        return std::string();
    PDF::CTextString text;
    text.SetString(p->GetStringValue());
    const unsigned short* pUnits = text.GetUnicode();
    return Utf8(pUnits, pUnits != nullptr ? static_cast<size_t>(text.GetUnicodeLength()) : 0);
}

// The file name of a file specification as UTF-8 (empty when it has none).
std::string FileName(const PDF::CObjectPtr& pSpec) {
    PDF::CUtf16String name;
    if (!PDF::CFileSpec::GetFileName(pSpec.Get(), name))
        return std::string();
    return Utf8(name.GetData(), name.GetLength());
}

int Inventory(int argc, char** argv) {
    SArgs args;
    if (!args.Read(argc, argv))
        return 2;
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
    for (PDF::CColorSpace* c = extractor.GetFirstColorSpace(); c != nullptr; c = extractor.GetNextColorSpace()) {
        PDF::CObject* pObject = c->GetObject();
        std::printf("colorspace %d %d\n", pObject != nullptr && pObject->GetObjNumber() > 0 ? pObject->GetObjNumber() : 0,
                    c->GetFamily());
    }
    for (PDF::CImage* i = extractor.GetFirstImage(); i != nullptr; i = extractor.GetNextImage())
        std::printf("image %d %d %d\n", i->GetObject()->GetObjNumber(), i->GetWidth(), i->GetHeight());
    for (PDF::CObjectPtr f = extractor.GetFirstForm(); !f.IsNull(); f = extractor.GetNextForm())
        std::printf("form %d\n", f->GetObjNumber());
    for (PDF::CObjectPtr f = extractor.GetFirstField(); !f.IsNull(); f = extractor.GetNextField())
        std::printf("field %d \"%s\"\n", f->GetObjNumber() > 0 ? f->GetObjNumber() : 0, Text(f, "T").c_str());
    for (PDF::CObjectPtr o = extractor.GetFirstOutline(); !o.IsNull(); o = extractor.GetNextOutline(PDF::kMaxOutlineDepth, false))
        std::printf("outline %d \"%s\"\n", extractor.GetOutlineDepth(), Text(o, "Title").c_str());
    for (PDF::CObjectPtr e = extractor.GetFirstEmbeddedFile(); !e.IsNull(); e = extractor.GetNextEmbeddedFile())
        std::printf("embedded %d \"%s\"\n", e->GetObjNumber() > 0 ? e->GetObjNumber() : 0, FileName(e).c_str());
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
