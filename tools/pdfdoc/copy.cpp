// pdfdoc commands over the document copier and the metadata.
//
// "copy [--schema] IN OUT [-p PW] [--pages FIRST-LAST] [--pdfa LEVEL] [--info KEY VALUE]...
// [--xmp FILE] [--takeover] [--schema]" copies IN through the document copier (with --schema through the
// schema-driven non-recursive one, which types each value it copies): only the pages FIRST to LAST with
// --pages, claiming the PDF/A level LEVEL (pdfa-1b, ..., pdfa-3a; a history event "converted"
// names it) with --pdfa, with the Info entries given by --info, the XMP packet of FILE instead
// of the input's with --xmp, and the input's encryption taken over with --takeover.
// "metadata FILE [-p PW] [--check LEVEL]" prints the metadata getters' values, one per line
// ("title TEXT", "author", "subject", "creator", "producer", "keywords", "created DATE",
// "modified DATE", "trapped true|false"; absent values are not printed), then with --check
// the findings of the XMP identification and synchronisation checks for LEVEL, one line
// "finding 0x%08X MESSAGE" each, and "check passed" or "check failed".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "common.h"
#include "pdf/document/doccopier.h"
#include "pdf/document/metadata.h"
#include "pdf/document/xmpchecks.h"
#include "pdf/objects/compliance.h"
#include "schema/nonreccopier.h"
#include "streams/outputfilestream.h"

namespace pdfdoc {

namespace {

using U16String = BSE::CBasicString<unsigned short>;

U16String Utf16(const char* sz) {
    const size_t n = BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, nullptr, 0);
    U16String s;
    s.Resize(n);
    BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, s.GetData(), n);
    while (s.GetLength() > 0 && s.GetData()[s.GetLength() - 1] == 0)
        s.Resize(s.GetLength() - 1);
    return s;
}

// The copier of the tool over a document copier: a page range instead of all pages, and a
// history event for a PDF/A claim.
template <class TCopier> class CToolCopier : public TCopier {
public:
    explicit CToolCopier(BSE::IErrorContext* pContext) : TCopier(pContext) {}

    int m_nFirst = 0;
    int m_nLast = 0;
    U16String m_event;

    bool CopyPages(int nFirst, int nLast) override {
        if (m_nFirst != 0)
            return TCopier::CopyPages(m_nFirst, m_nLast);
        return TCopier::CopyPages(nFirst, nLast);
    }
    bool CopyMetadata() override {
        if (!TCopier::CopyMetadata())
            return false;
        if (!m_event.IsEmpty() && this->GetOutput()->GetMetadata() != nullptr)
            this->GetOutput()->GetMetadata()->AddHistoryEvent(
                reinterpret_cast<const unsigned short*>(u"converted"), m_event.GetData());
        return true;
    }
};

// Prints each finding and keeps the count.
class CFindings : public BSE::CBasicErrorContext {
public:
    int m_nCount = 0;
    void OnReportError(BSE::IError* pError) override {
        unsigned short buffer[1024];
        buffer[0] = 0;
        pError->GetMessage(buffer, 1024);
        std::printf("finding 0x%08X %s\n", pError->GetCode(), pdfdoc::Utf8(buffer).c_str());
        ++m_nCount;
        BSE::DeleteError(pError);
    }
};

// What the command line asks of a copy.
struct SCopyRequest {
    const char* szPassword;
    const char* szLevel;
    const char* szXmp;
    PDF::TPDFCompliance nCode;
    int nFirst;
    int nLast;
    bool bTakeOver;
    const std::vector<std::pair<U16String, U16String>>* pInfo;
};

// Copies the input into the output through a tool copier over TCopier: 0 when copied, else 1.
template <class TCopier>
int RunCopy(const SCopyRequest& request, SLog& log, BSE::CFileStream* pInput, BSE::COutputFileStream* pOutput) {
    CToolCopier<TCopier> copier(&log.m_handler);
    copier.m_nFirst = request.nFirst;
    copier.m_nLast = request.nLast;
    if (!copier.OpenInput(pInput, PDF::CString(request.szPassword)))
        return 1;
    if (request.nCode != 0) {
        copier.GetOutput()->SetCompliance(request.nCode);
        copier.m_event = Utf16(request.szLevel);
    }
    for (auto& entry : *request.pInfo)
        copier.SetInfoEntry(entry.first.GetData(), entry.second.GetData());
    if (request.szXmp != nullptr && !copier.SetMetadataFile(request.szXmp)) {
        std::fprintf(stderr, "pdfdoc: invalid XMP metadata file %s\n", request.szXmp);
        return 1;
    }
    const bool bOK = copier.Copy(pOutput, PDF::CString(), PDF::CString(), request.bTakeOver ? -2 : -1, 0, nullptr,
                                 nullptr);
    copier.CloseInput();
    return bOK ? 0 : 1;
}

} // namespace

int Copy(int argc, char** argv) {
    // "copy --schema IN OUT ...": the option before the files, taken out of the list.
    std::vector<char*> args(argv, argv + argc);
    bool bSchema = false;
    if (args.size() > 2 && std::strcmp(args[2], "--schema") == 0) {
        bSchema = true;
        args.erase(args.begin() + 2);
        argc = static_cast<int>(args.size());
        argv = args.data();
    }
    if (argc < 4)
        return Usage();
    const char* szPassword = "";
    const char* szLevel = nullptr;
    const char* szXmp = nullptr;
    int nFirst = 0;
    int nLast = 0;
    bool bTakeOver = false;
    std::vector<std::pair<U16String, U16String>> info;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            szPassword = argv[++i];
        } else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d-%d", &nFirst, &nLast) != 2)
                return Usage();
            if (nFirst == 0)
                nFirst = -1; // 0 means "all pages" to the copier of the tool
        } else if (std::strcmp(argv[i], "--pdfa") == 0 && i + 1 < argc) {
            szLevel = argv[++i];
        } else if (std::strcmp(argv[i], "--info") == 0 && i + 2 < argc) {
            info.emplace_back(Utf16(argv[i + 1]), Utf16(argv[i + 2]));
            i += 2;
        } else if (std::strcmp(argv[i], "--xmp") == 0 && i + 1 < argc) {
            szXmp = argv[++i];
        } else if (std::strcmp(argv[i], "--takeover") == 0) {
            bTakeOver = true;
        } else if (std::strcmp(argv[i], "--schema") == 0) {
            bSchema = true;
        } else {
            return Usage();
        }
    }
    const PDF::TPDFCompliance nCode = PdfALevel(szLevel);
    if (nCode < 0)
        return 2;
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(
        new BSE::CFileStream(argv[2], BSE::CFileStream::eRead, &log.m_handler));
    if (!pInput->IsValid())
        return 1;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(argv[3], &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    const SCopyRequest request{szPassword, szLevel, szXmp, nCode, nFirst, nLast, bTakeOver, &info};
    const int nResult = bSchema ? RunCopy<PDF::CContextDocumentCopierNonRec>(request, log, pInput, pOutput)
                                : RunCopy<PDF::CDocumentCopier>(request, log, pInput, pOutput);
    if (nResult != 0)
        return nResult;
    return pOutput->Commit() ? 0 : 1;
}

int Metadata(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const char* szPassword = "";
    const char* szLevel = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc)
            szLevel = argv[++i];
        else
            return Usage();
    }
    const PDF::TPDFCompliance nLevel = PdfALevel(szLevel);
    if (nLevel < 0)
        return 2;
    const PDF::CCompliance level(nLevel);
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(
        new BSE::CFileStream(argv[2], BSE::CFileStream::eRead, &log.m_handler));
    if (!pInput->IsValid())
        return 1;
    PDF::CDocument document(&log.m_handler);
    if (!document.Open(pInput, PDF::CTextString(PDF::CString(szPassword)), false))
        return 1;
    PDF::CMetadata* pMetadata = document.GetMetadata();
    if (pMetadata == nullptr)
        return 1;
    using TGetter = int (PDF::CMetadata::*)(unsigned short*, int);
    const std::pair<const char*, TGetter> kGetters[] = {
        {"title", &PDF::CMetadata::GetTitle},       {"author", &PDF::CMetadata::GetAuthor},
        {"subject", &PDF::CMetadata::GetSubject},   {"creator", &PDF::CMetadata::GetCreator},
        {"producer", &PDF::CMetadata::GetProducer}, {"keywords", &PDF::CMetadata::GetKeywords}};
    for (const auto& getter : kGetters) {
        const int n = (pMetadata->*getter.second)(nullptr, 0);
        if (n <= 0)
            continue;
        std::vector<unsigned short> buffer(static_cast<size_t>(n));
        if ((pMetadata->*getter.second)(buffer.data(), n) == n)
            std::printf("%s %s\n", getter.first, pdfdoc::Utf8(buffer.data()).c_str());
    }
    BSE::CDate date;
    char szDate[64];
    if (pMetadata->GetCreationDate(date) && date.Format(szDate, sizeof szDate, BSE::CDate::eKindXmp))
        std::printf("created %s\n", szDate);
    if (pMetadata->GetModDate(date) && date.Format(szDate, sizeof szDate, BSE::CDate::eKindXmp))
        std::printf("modified %s\n", szDate);
    bool bTrapped = false;
    if (pMetadata->GetTrapped(bTrapped))
        std::printf("trapped %s\n", bTrapped ? "true" : "false");
    int nResult = 0;
    if (szLevel != nullptr) {
        CFindings findings;
        XMP::CPacket* pPacket = pMetadata->GetPacket(false);
        XMP::CMeta* pMeta = pPacket != nullptr ? pPacket->GetMeta() : nullptr;
        auto value = [&](const char16_t* szName) -> const unsigned short* {
            if (pMeta == nullptr)
                return nullptr;
            XMP::CNode* pNode = pMeta->GetProperty(pMeta->GetStandardNamespace(XMP::CMeta::eNsPdfAId),
                                                   reinterpret_cast<const unsigned short*>(szName));
            return pNode != nullptr ? pNode->GetValue() : nullptr;
        };
        auto W = [](const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); };
        const bool bPDFA1 = level.GetPart() == 1;
        const unsigned short* kParts[] = {W(u"1"), W(u"2"), W(u"3")};
        bool bPassed = PDF::CheckPdfaidPart(&findings, value(u"part"), kParts[level.GetPart() - 1]);
        // Level a allows A; u allows A and U (PDF/A-2 and -3 only); b allows every letter of
        // the part.
        const unsigned short* kA[] = {W(u"A"), nullptr};
        const unsigned short* kAB[] = {W(u"A"), W(u"B"), nullptr};
        const unsigned short* kAU[] = {W(u"A"), W(u"U"), nullptr};
        const unsigned short* kAUB[] = {W(u"A"), W(u"U"), W(u"B"), nullptr};
        const unsigned short* const* pAllowed = level.GetLevel() == 3   ? kA
                                                : level.GetLevel() == 2 ? kAU
                                                : bPDFA1                ? kAB
                                                                        : kAUB;
        bPassed = PDF::CheckPdfaidConformance(&findings, value(u"conformance"), pAllowed) && bPassed;
        bPassed = PDF::CheckPdfaidCorr(&findings, value(u"corr")) && bPassed;
        PDF::CObjectPtr pInfo = document.GetFile()->GetInfo();
        if (!pInfo.IsNull()) {
            for (const PDF::SInfoXmpPair& pair : PDF::kInfoXmpPairs) {
                XML::CUri* pNamespace =
                    pMeta != nullptr ? pMeta->GetStandardNamespace(pair.m_nNamespace) : nullptr;
                bPassed = PDF::CheckInfoEntrySynchronized(&findings, pInfo, pair.m_szKey, pMeta, pNamespace,
                                                          W(pair.m_szProperty), pair.m_nKind, bPDFA1, bPDFA1,
                                                          false) &&
                          bPassed;
            }
        }
        std::printf("check %s\n", bPassed ? "passed" : "failed");
        nResult = bPassed ? 0 : 1;
    }
    std::fflush(stdout);
    document.Close();
    return nResult;
}

} // namespace pdfdoc
