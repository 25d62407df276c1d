// pdfdoc files IN [-p PASSWORD] [--extract DIR]
//
// One line per file specification of the document's embedded-file list, in collection order,
// fields separated by tabs:
//   INDEX NAME KEY RELATIONSHIP PAGE MIME SIZE
// (KEY "-" for a file that only an annotation names, RELATIONSHIP "-" when absent, PAGE the
// associated page (0 none listed, -1 not associated), SIZE the bytes of the data read). With
// --extract the data of file INDEX is written to DIR/INDEX (the embedded name is never used
// as a path).
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../common/commandtable.h"
#include "common.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/nametree.h"
#include "pdf/objects/textstring.h"
#include "streams/filestream.h"

namespace {

// The keys of the EmbeddedFiles tree by the object number of their value; nodes are entered
// once and at most PDF::kMaxTreeDepth deep.
void CollectKeys(const PDF::CObjectPtr& pRoot, std::unordered_map<int, std::string>& keys) {
    std::unordered_set<int> visited;
    std::vector<std::pair<PDF::CObjectPtr, int>> stack{{pRoot, 0}};
    while (!stack.empty()) {
        auto [pNode, nDepth] = stack.back();
        stack.pop_back();
        if (pNode.IsNull() || !pNode->IsDictionary())
            continue;
        if (pNode->IsIndirect() && !visited.insert(pNode->GetObjNumber()).second)
            continue;
        PDF::CObjectPtr pNames = pNode["Names"];
        if (!pNames.IsNull() && pNames->IsArray()) {
            for (int i = 0; i + 1 < pNames->GetSize(); i += 2) {
                PDF::CObjectPtr pKey = pNames[i], pValue = pNames[i + 1];
                if (!pKey.IsNull() && pKey->IsString() && !pValue.IsNull() && pValue->IsIndirect()) {
                    const PDF::CString& k = pKey->GetStringValue();
                    keys.emplace(pValue->GetObjNumber(),
                                 std::string(reinterpret_cast<const char*>(k.GetData()), k.GetLength()));
                }
            }
            continue;
        }
        PDF::CObjectPtr pKids = pNode["Kids"];
        if (!pKids.IsNull() && pKids->IsArray() && nDepth < PDF::kMaxTreeDepth)
            for (int i = pKids->GetSize() - 1; i >= 0; --i)
                stack.push_back({pKids[i], nDepth + 1});
    }
}

// The key as text: a UTF-16BE key decoded, other bytes as they are.
std::string KeyText(const std::string& bytes) {
    PDF::CTextString text(PDF::CString(bytes.data(), static_cast<int>(bytes.size())));
    return pdfdoc::Utf8(text.GetUnicode());
}

int Files(int argc, char** argv) {
    if (argc < 1)
        return pdfdoc::Usage();
    const char* szPassword = "";
    const char* szExtract = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--extract") == 0 && i + 1 < argc)
            szExtract = argv[++i];
        else
            return pdfdoc::Usage();
    }
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &log.m_handler));
    if (!pInput->IsValid())
        return 1;
    PDF::CDocument document(&log.m_handler);
    document.SetOpenInitialDocument(false);
    if (!document.Open(pInput, PDF::CTextString(szPassword), false))
        return 1;
    std::unordered_map<int, std::string> keys;
    PDF::CObjectPtr pCatalog = document.GetCatalog();
    PDF::CObjectPtr pNames = pCatalog["Names"];
    if (!pNames.IsNull() && pNames->IsDictionary())
        CollectKeys(pNames["EmbeddedFiles"], keys);
    int nResult = 0;
    const int nCount = document.GetEmbeddedFileCount();
    for (int i = 0; i < nCount; ++i) {
        PDF::CObjectPtr pSpec = document.GetEmbeddedFile(i);
        BSE::CObjectPtr<PDF::CEmbeddedFile> pFile(new PDF::CEmbeddedFile());
        if (!pFile->LoadFileSpec(pSpec.Get(), &document)) {
            std::printf("%d\t?\n", i);
            continue;
        }
        auto it = pSpec->IsIndirect() ? keys.find(pSpec->GetObjNumber()) : keys.end();
        const char* szRel = pFile->GetAFRelationship();
        const char* szMime = pFile->GetMimeType();
        // The size of the data as read, streamed (and written out with --extract).
        long long nSize = 0;
        BSE::CObjectPtr<BSE::CFileStream> pOut;
        if (szExtract != nullptr) {
            const std::string path = std::string(szExtract) + "/" + std::to_string(i);
            pOut = new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite, &log.m_handler);
            if (!pOut->IsValid())
                nResult = 1;
        }
        if (PDF::IByteStream* pData = pFile->GetData()) {
            pData->Reset();
            unsigned char buffer[65536];
            for (;;) {
                const size_t n = pData->Read(buffer, sizeof buffer);
                if (n == 0)
                    break;
                nSize += static_cast<long long>(n);
                if (pOut && pOut->IsValid() && pOut->Write(buffer, n) != n)
                    nResult = 1;
            }
        }
        std::printf("%d\t%s\t%s\t%s\t%d\t%s\t%lld\n", i, pdfdoc::Utf8(pFile->GetFileName()).c_str(),
                    it != keys.end() ? KeyText(it->second).c_str() : "-", szRel != nullptr && *szRel ? szRel : "-",
                    pFile->GetAssociatedPage(), szMime != nullptr && *szMime ? szMime : "-", nSize);
    }
    document.Close();
    return nResult;
}

tooltable::CRegisteredCommand g_files("files", "IN [-p PASSWORD] [--extract DIR]", Files);

} // namespace
