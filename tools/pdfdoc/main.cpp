// pdfdoc: what the document level sees of a PDF file, and new documents made by it.
//
//   pdfdoc info FILE [-p PASSWORD]
//   pdfdoc create OUT [--pages N] [--pdfa LEVEL] [--encrypt R USERPW OWNERPW]
//   pdfdoc pages FILE [-p PASSWORD] [--range TEXT]
//   pdfdoc dests FILE
//   pdfdoc walk FILE
//   pdfdoc append IN OUT TEXT
//   pdfdoc sigvalue FILE FIELD
//   pdfdoc copy [--schema] IN OUT [-p PW] [--pages FIRST-LAST] [--pdfa LEVEL] [--info KEY VALUE]...
//               [--xmp FILE] [--takeover] [--schema]
//   pdfdoc metadata FILE [-p PW] [--check LEVEL]
//   pdfdoc annots FILE [-p PW] [--store OUT]
//
// "info" prints, one item per line: "pages N"; "conformance NAME" (pdfa-2u, ..., or pdf-1.7 for
// a plain version, none for no version); "version M.m" (the header's); "encrypted yes|no";
// "portfolio yes|no"; "page I OBJ" for every page; "ocg LEVEL on|off locked|- NAME" for every
// optional content group and label in order; "signature OBJ" for every signature field.
// "info" also looks a key up in the name trees Dests and EmbeddedFiles, each page's label in
// the number tree PageLabels and each page's structure parents in the ParentTree, so that a
// damaged tree is walked (and must end) without printing anything.
// "create" writes a document of N empty pages (0 by default), claiming the PDF/A level when
// one is given, encrypted with the standard security handler of revision R (2: RC4 40 bits,
// 3: RC4 128 bits, 4: AES 128 bits, 6: AES 256 bits) when --encrypt is given.
//
// "pages", "dests", "walk", "append" and "sigvalue" are described in commands.cpp, "copy" and
// "metadata" in copy.cpp.
//
// Reported errors go to stderr as "0x%08X - %c - %S". The exit code is 0 on success, 1 on
// failure, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "startup/startup.h"

#include "../common/commandtable.h"
#include "base/object.h"
#include "base/text.h"
#include "common.h"
#include "pdf/document/document.h"
#include "pdf/objects/compliance.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

int pdfdoc::PdfALevel(const char* szLevel) {
    if (szLevel == nullptr)
        return 0;
    const PDF::TPDFCompliance nCode = PDF::FindCompliance(szLevel);
    if (nCode == 0 || !PDF::CCompliance(nCode).IsPDFA()) {
        std::fprintf(stderr, "pdfdoc: unknown PDF/A level %s\n", szLevel);
        return -1;
    }
    return nCode;
}

int pdfdoc::Usage() {
    std::fprintf(stderr, "usage: pdfdoc info FILE [-p PASSWORD]\n"
                         "       pdfdoc create OUT [--pages N] [--pdfa LEVEL] [--encrypt R USERPW OWNERPW]\n"
                         "       pdfdoc pages FILE [-p PASSWORD] [--range TEXT]\n"
                         "       pdfdoc dests FILE\n"
                         "       pdfdoc walk FILE\n"
                         "       pdfdoc append IN OUT TEXT\n"
                         "       pdfdoc sigvalue FILE FIELD\n"
                         "       pdfdoc copy [--schema] IN OUT [-p PW] [--pages FIRST-LAST] [--pdfa LEVEL] [--info KEY VALUE]...\n"
                         "                   [--xmp FILE] [--takeover] [--schema]\n"
                         "       pdfdoc metadata FILE [-p PW] [--check LEVEL]\n"
                         "       pdfdoc annots FILE [-p PW] [--store OUT]\n");
    for (const tooltable::SCommand& c : tooltable::Commands())
        std::fprintf(stderr, "       pdfdoc %s %s\n", c.name, c.usage);
    return 2;
}

namespace {

using pdfdoc::SLog;
using pdfdoc::Usage;

std::string ComplianceName(const PDF::CCompliance& c) {
    if (c.IsPDFA())
        return PDF::ConvertCompliance<char>(c.GetCode());
    const PDF::CVersion v = c.GetVersion();
    if (v.m_nMajor == 0)
        return "none";
    return "pdf-" + std::to_string(v.m_nMajor) + "." + std::to_string(v.m_nMinor);
}

int Info(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const char* szPassword = "";
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else
            return Usage();
    }
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(
        new BSE::CFileStream(argv[2], BSE::CFileStream::eRead, &log.m_handler));
    if (!pInput->IsValid())
        return 1;
    PDF::CDocument document(&log.m_handler);
    if (!document.Open(pInput, PDF::CTextString(PDF::CString(szPassword)), false))
        return 1;
    const int nPages = document.GetPageCount();
    std::printf("pages %d\n", nPages);
    std::printf("conformance %s\n", ComplianceName(*document.GetCompliance()).c_str());
    const PDF::CVersion version = document.GetFile()->GetVersion();
    std::printf("version %d.%d\n", version.m_nMajor, version.m_nMinor);
    std::printf("encrypted %s\n", document.IsEncrypted() ? "yes" : "no");
    std::printf("portfolio %s\n", document.IsPortfolio() ? "yes" : "no");
    PDF::CObjectPtr pCatalog = document.GetCatalog();
    PDF::CObjectPtr pNames = pCatalog["Names"];
    if (!pNames.IsNull() && pNames->IsDictionary()) {
        PDF::FindNameTreeEntry(pNames["Dests"], PDF::CString("\xFF"));
        PDF::FindNameTreeEntry(pNames["EmbeddedFiles"], PDF::CString("\xFF"));
    }
    PDF::CObjectPtr pLabels = pCatalog["PageLabels"];
    for (int i = 1; i <= nPages; ++i) {
        PDF::CPage page = document.GetPage(i);
        std::printf("page %d %d\n", i, page.IsNull() ? 0 : page.GetObject()->GetObjNumber());
        int nKey = 0;
        if (!pLabels.IsNull())
            PDF::FindNumberTreeEntry(pLabels, i - 1, nKey);
        PDF::CObjectPtr pParents = page.IsNull() ? PDF::CObjectPtr() : page.GetObjectPtr()["StructParents"];
        if (!pParents.IsNull() && pParents->IsInteger())
            document.GetParentTree(static_cast<int>(pParents->GetIntegerValue()));
        page.Unload();
    }
    for (int i = 0; i < document.GetOCGCount(); ++i) {
        PDF::COCG* p = document.GetOCG(i);
        std::printf("ocg %d %s %s %s\n", p->GetLevel(), p->GetState() ? "on" : "off",
                    p->IsLocked() ? "locked" : "-", pdfdoc::Utf8(p->GetName()).c_str());
    }
    const int nFields = document.GetFieldCount();
    for (int i = 0; i < nFields; ++i) {
        PDF::CObjectPtr pField = document.GetField(i);
        std::printf("signature %d\n", pField.IsNull() ? 0 : pField->GetObjNumber());
    }
    std::fflush(stdout);
    return document.Close() ? 0 : 1;
}

struct SRevision {
    int m_nRevision;
    int m_nKeyBits;
    const char* m_szCipher;
};

constexpr SRevision kRevisions[] = {
    {2, 40, nullptr}, {3, 128, nullptr}, {4, 128, "AESV2"}, {6, 256, "AESV3"}};

int Create(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    long nPages = 0;
    const char* szLevel = nullptr;
    const SRevision* pRevision = nullptr;
    const char* szUser = "";
    const char* szOwner = "";
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
            char* pEnd = nullptr;
            nPages = std::strtol(argv[++i], &pEnd, 10);
            if (*pEnd != 0 || nPages < 0 || nPages > 100000000)
                return Usage();
        } else if (std::strcmp(argv[i], "--pdfa") == 0 && i + 1 < argc) {
            szLevel = argv[++i];
        } else if (std::strcmp(argv[i], "--encrypt") == 0 && i + 3 < argc) {
            const int nRevision = std::atoi(argv[i + 1]);
            for (const SRevision& r : kRevisions)
                if (r.m_nRevision == nRevision)
                    pRevision = &r;
            if (pRevision == nullptr)
                return Usage();
            szUser = argv[i + 2];
            szOwner = argv[i + 3];
            i += 3;
        } else {
            return Usage();
        }
    }
    const PDF::TPDFCompliance nCode = pdfdoc::PdfALevel(szLevel);
    if (nCode < 0)
        return 2;
    if (pRevision != nullptr && *szUser == 0 && *szOwner == 0) {
        std::fprintf(stderr, "pdfdoc: --encrypt needs a password\n");
        return 2;
    }
    SLog log;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(argv[2], &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    bool bOK = true;
    {
        PDF::CDocument document(&log.m_handler);
        if (nCode != 0)
            document.SetCompliance(nCode);
        const bool bEncrypt = pRevision != nullptr;
        if (!document.Create(pOutput, PDF::CString(szUser), PDF::CString(szOwner), bEncrypt ? -1 : -2,
                             bEncrypt ? pRevision->m_nKeyBits : 0, bEncrypt ? pRevision->m_szCipher : nullptr,
                             bEncrypt ? pRevision->m_szCipher : nullptr, PDF::CString(), false, false))
            return 1;
        for (long i = 0; i < nPages && bOK; ++i) {
            PDF::CObjectPtr pPage = document.GetPageTree()->CreatePageObject();
            bOK = !pPage.IsNull() && document.AppendPage(PDF::CPage(pPage));
        }
        if (!document.Close())
            bOK = false;
    }
    return bOK && pOutput->Commit() ? 0 : 1;
}

} // namespace

namespace pdfdoc {

std::string Utf8(const unsigned short* sz) {
    if (sz == nullptr)
        return std::string();
    const size_t n = BSE::Utf16ToUtf8(sz, BSE::kZeroTerminated, nullptr, 0);
    std::string s(n, '\0');
    BSE::Utf16ToUtf8(sz, BSE::kZeroTerminated, s.data(), n);
    while (!s.empty() && s.back() == 0)
        s.pop_back();
    return s;
}

} // namespace pdfdoc

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "info")
        return Info(argc, argv);
    if (command == "create")
        return Create(argc, argv);
    if (command == "pages")
        return pdfdoc::Pages(argc, argv);
    if (command == "dests")
        return pdfdoc::Dests(argc, argv);
    if (command == "walk")
        return pdfdoc::Walk(argc, argv);
    if (command == "append")
        return pdfdoc::Append(argc, argv);
    if (command == "sigvalue")
        return pdfdoc::SigValue(argc, argv);
    if (command == "copy")
        return pdfdoc::Copy(argc, argv);
    if (command == "metadata")
        return pdfdoc::Metadata(argc, argv);
    if (command == "annots")
        return pdfdoc::Annots(argc, argv);
    for (const tooltable::SCommand& c : tooltable::Commands())
        if (command == c.name)
            return c.run(argc - 2, argv + 2);
    return Usage();
}
