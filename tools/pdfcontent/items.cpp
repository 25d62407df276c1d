// pdfcontent items FILE [-p PASSWORD] [--page N] [--text|--images|--paths]: pulls the items of
// every page (or of page N) through the content extractor, forms, patterns and annotation
// appearances included, and prints one line per item:
//   image W H XPPI YPPI ctm=a,b,c,d,e,f [inline] [flags=F]
//   text "TEXT" x y ctm=... [flags=F]
//   path ctm=... BYTES [flags=F]       (the path's operators follow, indented)
//   save | restore | oc CONDITION | oc-end
// --images pulls images only (GetNextImage), --text text runs only, --paths paths only; without
// a switch every item is pulled. Each page begins with "page N". Exit code 0, 1 when the file
// does not open, 2 for a wrong command line.
#include <string>
#include <vector>

#include "base/text.h"
#include "common.h"
#include "images/object/image.h"
#include "pdf/content/contentextractor.h"
#include "pdf/document/page.h"
#include "streams/memorystream.h"

namespace pdfcontent {
namespace {

std::string Matrix(const double* m) {
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += (i ? "," : "") + Num(m[i]);
    return s;
}

std::string Utf8(const unsigned short* p, int nUnits) {
    std::vector<unsigned short> units(p, p + nUnits);
    std::vector<char> out(4 * units.size() + 1);
    const size_t n = BSE::Utf16ToUtf8(units.data(), units.size(), out.data(), out.size());
    return std::string(out.data(), n > 0 && out[n - 1] == 0 ? n - 1 : n);
}

std::string Flags(const PDF::CContentItem& item) {
    return item.m_nAnnotationFlags != -1 ? " flags=" + std::to_string(item.m_nAnnotationFlags) : std::string();
}

void PrintItem(PDF::CContentItem& item) {
    const std::string ctm = " ctm=" + Matrix(item.m_state.m_aCTM);
    std::string line;
    switch (item.GetType()) {
    case 1:
        line = "text \"" + Utf8(item.m_pText->GetText(), item.m_pText->GetCount()) + "\" " +
               Num(item.m_pText->m_aTextMatrix[4]) + " " + Num(item.m_pText->m_aTextMatrix[5]) + ctm + Flags(item);
        break;
    case 2: {
        PDF::CImage& image = *item.m_pImage;
        PDF::CObject* p = image.GetObject();
        line = "image " + std::to_string(image.GetWidth()) + " " + std::to_string(image.GetHeight()) + " " +
               Num(image.GetResolutionX()) + " " + Num(image.GetResolutionY()) + ctm;
        if (p != nullptr && p->GetObjNumber() <= 0)
            line += " inline";
        line += Flags(item);
        break;
    }
    case 3: {
        PDF::IByteStream* pData = item.m_pPathContent.Get();
        std::string ops;
        pData->Reset();
        unsigned char b[4096];
        for (size_t n; (n = pData->Read(b, sizeof b)) > 0;)
            ops.append(reinterpret_cast<const char*>(b), n);
        line = "path" + ctm + " " + std::to_string(ops.size()) + Flags(item);
        for (size_t i = 0; i < ops.size();) {
            const size_t j = ops.find('\n', i);
            const std::string part = ops.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (!part.empty())
                line += "\n  " + part;
            if (j == std::string::npos)
                break;
            i = j + 1;
        }
        break;
    }
    case 4:
        line = "save";
        break;
    case 5:
        line = "restore";
        break;
    case 6:
        line = "oc " + item.m_condition;
        break;
    case 7:
        line = "oc-end";
        break;
    default:
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int Items(int argc, char** argv) {
    enum { eAll, eText, eImages, ePaths } nWhat = eAll;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--text" || a == "--images" || a == "--paths") {
            if (nWhat != eAll)
                return 2;
            nWhat = a == "--text" ? eText : a == "--images" ? eImages : ePaths;
        } else {
            rest.push_back(argv[i]);
        }
    }
    SArgs args;
    if (!args.Read(static_cast<int>(rest.size()), rest.data()))
        return 2;
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    BSE::CFileStream* p = pInput.Get();
    if (!OpenDocument(document, p, args, log))
        return 1;
    const int nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        if (args.m_nPage > 0 && n != args.m_nPage)
            continue;
        PDF::CPage page = document.GetPage(n);
        std::printf("page %d\n", n);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        // A page without content still has its annotations.
        if (!pContents)
            pContents = new BSE::CMemoryStream(0);
        BSE::CRect box;
        page.GetMediaBox(box);
        PDF::CContentExtractor extractor(&document, pContents, box, page.GetRotate());
        PDF::CExtractorContext context(&document, page.GetResourcesDict(), page);
        extractor.SetContext(&context);
        extractor.Reset(true);
        PDF::CContentItem& item = extractor.GetCurrentItem();
        for (;;) {
            bool bMore = false;
            switch (nWhat) {
            case eAll:
                bMore = extractor.GetNextItem() != 0;
                break;
            case eText:
                bMore = extractor.GetNextText(false) != nullptr;
                break;
            case eImages:
                bMore = extractor.GetNextImage() != nullptr;
                break;
            case ePaths:
                bMore = extractor.GetNextPath() != nullptr;
                break;
            }
            if (!bMore)
                break;
            PrintItem(item);
        }
        extractor.SetContext(nullptr);
    }
    std::fflush(stdout);
    return 0;
}

SRegister g_items("items", "FILE [-p PASSWORD] [--page N] [--text|--images|--paths]", Items);

} // namespace
} // namespace pdfcontent
