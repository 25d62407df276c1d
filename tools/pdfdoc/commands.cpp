// pdfdoc commands over pages, destinations, the document walk and signature values.
//
// "pages FILE [-p PASSWORD] [--range TEXT]" prints for each selected page (all without
// --range) the lines "page N", "media X1 Y1 X2 Y2", "crop ...", "bleed ...", "trim ...",
// "art ...", "rotate R", "resources CATEGORY NAME ..." (one line per category, names in
// dictionary order), "annots N" (the annotation entries of Annots) and "contents MD5" (the
// MD5 of the page content as one stream, "contents none" without content).
// "dests FILE" prints "dest NAME page N type FIT" for each named destination, first those of
// the catalog's Dests dictionary, then those of the Names Dests tree (page 0: no page of the
// document; type - : none).
// "walk FILE" prints the document walk: "resource CATEGORY NAME OBJ" for each resource,
// "page N OBJ", "content OBJ" for each content stream, "annotation OBJ" for each annotation,
// then "walk ok" or "walk failed".
// "append IN OUT TEXT" copies IN to OUT and writes TEXT near the lower left corner of the crop
// box of every page with a Helvetica font added to the page's resources, as an incremental
// update. A damaged IN (cross-reference data rebuilt) is refused.
// "sigvalue FILE FIELD" writes the signature value of the signature field with object number
// FIELD to stdout.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/text.h"
#include "common.h"
#include "pdf/document/destination.h"
#include "pdf/document/nametree.h"
#include "pdf/document/pagerange.h"
#include "pdf/document/resources.h"
#include "pdf/document/sigvalue.h"
#include "pdf/document/traverser.h"
#include "pdf/document/visited.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace pdfdoc {

namespace {

struct SOpenedFile {
    SLog m_log;
    BSE::CObjectPtr<BSE::CFileStream> m_pInput;
    PDF::CDocument m_document{&m_log.m_handler};
    bool m_bOpen = false;

    SOpenedFile(const char* szPath, const char* szPassword, int nMode = BSE::CFileStream::eRead) {
        m_pInput = new BSE::CFileStream(szPath, nMode, &m_log.m_handler);
        if (m_pInput->IsValid())
            m_bOpen = m_document.Open(m_pInput, PDF::CTextString(PDF::CString(szPassword)),
                                      nMode != BSE::CFileStream::eRead);
    }
};

void PrintBox(const char* szName, const BSE::CRect& r) {
    std::printf("%s %g %g %g %g\n", szName, r.x1, r.y1, r.x2, r.y2);
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kHex[p[i] >> 4];
        s += kHex[p[i] & 15];
    }
    return s;
}

} // namespace

int Pages(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const char* szPassword = "";
    const char* szRange = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--range") == 0 && i + 1 < argc)
            szRange = argv[++i];
        else
            return Usage();
    }
    PDF::CPageRangeSet range;
    if (szRange != nullptr) {
        std::vector<unsigned short> text(std::strlen(szRange) + 1, 0);
        if (BSE::Utf8ToUtf16(szRange, BSE::kZeroTerminated, text.data(), text.size()) == 0 ||
            !range.Parse(text.data())) {
            std::fprintf(stderr, "pdfdoc: invalid page range %s\n", szRange);
            return 2;
        }
    }
    SOpenedFile file(argv[2], szPassword);
    if (!file.m_bOpen)
        return 1;
    PDF::CDocument& document = file.m_document;
    const int nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        if (szRange != nullptr && !range.Contains(n, &document))
            continue;
        PDF::CPage page = document.GetPage(n);
        std::printf("page %d\n", n);
        BSE::CRect r;
        page.GetMediaBox(r);
        PrintBox("media", r);
        page.GetCropBox(r);
        PrintBox("crop", r);
        page.GetBleedBox(r);
        PrintBox("bleed", r);
        page.GetTrimBox(r);
        PrintBox("trim", r);
        page.GetArtBox(r);
        PrintBox("art", r);
        std::printf("rotate %d\n", page.GetRotate());
        PDF::CObjectPtr pResources = page.GetResourcesDict();
        if (!pResources.IsNull() && pResources->IsDictionary()) {
            for (int i = pResources->GetBegin(); i != pResources->GetEnd(); i = pResources->GetNext(i)) {
                PDF::CObjectPtr pCategory = pResources->GetValue(i);
                if (pCategory.IsNull() || !pCategory->IsDictionary())
                    continue;
                std::printf("resources %s", pResources->GetKey(i));
                for (int k = pCategory->GetBegin(); k != pCategory->GetEnd(); k = pCategory->GetNext(k))
                    std::printf(" %s", pCategory->GetKey(k));
                std::printf("\n");
            }
        }
        PDF::CObjectPtr pAnnots = page.IsNull() ? PDF::CObjectPtr() : page.GetObjectPtr()["Annots"];
        int nAnnots = 0;
        if (!pAnnots.IsNull() && pAnnots->IsArray()) {
            const int m = pAnnots->GetSize();
            for (int i = 0; i < m; ++i) {
                PDF::CObjectPtr p = pAnnots[i];
                nAnnots += !p.IsNull() && p->IsDictionary() ? 1 : 0;
            }
        }
        std::printf("annots %d\n", nAnnots);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        unsigned char digest[16];
        BSE::CHashMD5 md5;
        if (!pContents.IsNull() && md5.ComputeStream(pContents, digest))
            std::printf("contents %s\n", Hex(digest, sizeof digest).c_str());
        else
            std::printf("contents none\n");
        page.Unload();
    }
    std::fflush(stdout);
    return 0;
}

namespace {

void PrintDestination(PDF::CDocument& document, const std::string& name, const PDF::CDestination& dest) {
    const char* szType = dest.GetType();
    std::printf("dest %s page %d type %s\n", name.c_str(), dest.GetPageNumber(&document),
                szType != nullptr ? szType : "-");
}

// The leaves of a name tree in key order, each node entered once, at most kMaxTreeDepth deep.
void WalkNameTree(PDF::CObject* pNode, PDF::CVisitedSet& entered, int nDepth,
                  std::vector<std::pair<std::string, PDF::CObjectPtr>>& out) {
    if (BSE::IsNull(pNode) || !pNode->IsDictionary() || nDepth > PDF::kMaxTreeDepth || !entered.Enter(pNode))
        return;
    PDF::CObjectPtr pNames = (*pNode)["Names"];
    if (!pNames.IsNull() && pNames->IsArray()) {
        const int n = pNames->GetSize();
        for (int i = 0; i + 1 < n; i += 2) {
            PDF::CObjectPtr pKey = pNames[i];
            if (pKey.IsNull() || !pKey->IsString())
                continue;
            const PDF::CString& key = pKey->GetStringValue();
            out.emplace_back(std::string(reinterpret_cast<const char*>(key.GetData()), key.GetLength()),
                             pNames[i + 1]);
        }
        return;
    }
    PDF::CObjectPtr pKids = (*pNode)["Kids"];
    if (pKids.IsNull() || !pKids->IsArray())
        return;
    const int n = pKids->GetSize();
    for (int i = 0; i < n; ++i)
        WalkNameTree(pKids[i], entered, nDepth + 1, out);
}

} // namespace

int Dests(int argc, char** argv) {
    if (argc != 3)
        return Usage();
    SOpenedFile file(argv[2], "");
    if (!file.m_bOpen)
        return 1;
    PDF::CDocument& document = file.m_document;
    PDF::CObjectPtr pCatalog = document.GetCatalog();
    PDF::CObjectPtr pDests = pCatalog["Dests"];
    if (!pDests.IsNull() && pDests->IsDictionary()) {
        for (int i = pDests->GetBegin(); i != pDests->GetEnd(); i = pDests->GetNext(i)) {
            const char* szName = pDests->GetKey(i);
            PrintDestination(document, szName, document.GetNamedDestination(szName));
        }
    }
    PDF::CObjectPtr pNames = pCatalog["Names"];
    PDF::CObjectPtr pTree = pNames.IsNull() || !pNames->IsDictionary() ? PDF::CObjectPtr() : pNames["Dests"];
    if (!pTree.IsNull()) {
        std::vector<std::pair<std::string, PDF::CObjectPtr>> entries;
        PDF::CVisitedSet entered;
        WalkNameTree(pTree, entered, 0, entries);
        for (auto& entry : entries) {
            PDF::CObjectPtr pKey(new PDF::CStringObject(PDF::CString(entry.first.c_str())));
            PrintDestination(document, entry.first, PDF::CDestination(&document, pKey));
        }
    }
    std::fflush(stdout);
    return 0;
}

namespace {

class CPrintingTraverser : public PDF::CDocumentTraverser {
public:
    bool TraversePage(PDF::CObject* pPage, int nNumber) override {
        std::printf("page %d %d\n", nNumber, pPage->GetObjNumber());
        return PDF::CDocumentTraverser::TraversePage(pPage, nNumber);
    }
    bool TraverseAnnotation(PDF::CObject* pAnnotation, PDF::CObject* pPage) override {
        std::printf("annotation %d\n", pAnnotation->GetObjNumber());
        return PDF::CDocumentTraverser::TraverseAnnotation(pAnnotation, pPage);
    }
    bool OnResource(const char* szCategory, const char* szName, PDF::CObject* pObject) override {
        std::printf("resource %s %s %d\n", szCategory, szName,
                    BSE::IsNull(pObject) ? 0 : pObject->GetObjNumber());
        return true;
    }
    bool OnContentStream(PDF::CObject* pStream) override {
        std::printf("content %d\n", pStream->GetObjNumber());
        return true;
    }
};

} // namespace

int Walk(int argc, char** argv) {
    if (argc != 3)
        return Usage();
    SOpenedFile file(argv[2], "");
    if (!file.m_bOpen)
        return 1;
    CPrintingTraverser walker;
    walker.SetDocument(&file.m_document);
    const bool bOK = walker.Traverse();
    std::printf("walk %s\n", bOK ? "ok" : "failed");
    std::fflush(stdout);
    return bOK ? 0 : 1;
}

bool CopyFile(const char* szFrom, const char* szTo, SLog& log) {
    BSE::CObjectPtr<BSE::CFileStream> pIn(
        new BSE::CFileStream(szFrom, BSE::CFileStream::eRead, &log.m_handler));
    BSE::CObjectPtr<BSE::COutputFileStream> pOut(new BSE::COutputFileStream(szTo, &log.m_handler));
    return pIn->IsValid() && pOut->IsValid() && pOut->CopyFrom(pIn) && pOut->Commit();
}

namespace {

std::string PdfString(const char* szText) {
    std::string s = "(";
    for (const char* p = szText; *p != 0; ++p) {
        if (*p == '(' || *p == ')' || *p == '\\')
            s += '\\';
        s += *p;
    }
    return s + ")";
}

} // namespace

int Append(int argc, char** argv) {
    if (argc != 5)
        return Usage();
    {
        SLog log;
        if (!CopyFile(argv[2], argv[3], log))
            return 1;
    }
    bool bOK = true;
    {
        SOpenedFile file(argv[3], "", BSE::CFileStream::eReadWrite);
        if (!file.m_bOpen)
            return 1;
        PDF::CDocument& document = file.m_document;
        PDF::CFileImpl* pFile = document.GetFile();
        if (pFile->IsRecovered()) {
            // An update refers to the cross-reference data before it, which is broken here.
            std::fprintf(stderr,
                         "pdfdoc: %s is damaged (its cross-reference data was rebuilt); no update is "
                         "appended to it\n",
                         argv[2]);
            bOK = false;
        }
        PDF::CObjectPtr pFont = pFile->CreateIndirectObject(0, 0, 2);
        pFont->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
        pFont->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Type1")));
        pFont->AddEntry("BaseFont", PDF::CObjectPtr(new PDF::CNameObject("Helvetica")));
        pFont->AddEntry("Encoding", PDF::CObjectPtr(new PDF::CNameObject("WinAnsiEncoding")));
        const int nPages = bOK ? document.GetPageCount() : 0;
        for (int n = 1; n <= nPages && bOK; ++n) {
            PDF::CPage page = document.GetPage(n);
            PDF::CResources resources(page.GetOrCreateResources());
            const char* szName = resources.AddFont(&document, pFont);
            if (szName == nullptr) {
                bOK = false;
                break;
            }
            // The resources change where they stand: the page, a parent node, or their own object.
            resources->SetDirty(true);
            page.GetObject()->SetDirty(true);
            // Inside the crop box: at most 12 points, smaller on small pages.
            BSE::CRect box;
            page.GetCropBox(box);
            const double dWidth = std::max(box.x2 - box.x1, 0.01), dHeight = std::max(box.y2 - box.y1, 0.01);
            const double dSize =
                std::min({12.0, dHeight / 4, dWidth / (0.7 * static_cast<double>(std::strlen(argv[4]) + 2))});
            char szText[256];
            std::snprintf(szText, sizeof szText, " BT /%s %.4f Tf 1 0 0 1 %.4f %.4f Tm ", szName, dSize,
                          box.x1 + dWidth / 20, box.y1 + dHeight / 20);
            const std::string text = szText + PdfString(argv[4]) + " Tj ET";
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(text.data(), text.size()));
            bOK = page.AppendContents(pData);
        }
        document.SetChanged(bOK);
        if (!document.Close())
            bOK = false;
    }
    if (!bOK)
        std::remove(argv[3]);
    return bOK ? 0 : 1;
}

int SigValue(int argc, char** argv) {
    if (argc != 4)
        return Usage();
    char* pEnd = nullptr;
    const long nField = std::strtol(argv[3], &pEnd, 10);
    if (*pEnd != 0 || nField <= 0 || nField > 0x7FFFFFFF)
        return Usage();
    SOpenedFile file(argv[2], "");
    if (!file.m_bOpen)
        return 1;
    int64_t range[4] = {0, 0, 0, 0};
    int nValues = 0;
    BSE::CBasicArray<unsigned char> value;
    if (!PDF::GetSignatureByteRange(file.m_document.GetFile(), static_cast<int>(nField), range, nValues) ||
        !PDF::ReadSignatureValue(file.m_document.GetFile(), static_cast<int>(nField), range, nValues,
                                 value)) {
        std::fprintf(stderr, "pdfdoc: no signature value in field %ld\n", nField);
        return 1;
    }
    if (value.GetCount() > 0)
        std::fwrite(value.GetData(), 1, static_cast<size_t>(value.GetCount()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace pdfdoc
