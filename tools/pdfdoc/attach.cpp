// pdfdoc attach OUT [--pdfa LEVEL] [--pages N] [--file PATH [--name NAME] [--page N] [--rel NAME]
//                   [--mime TYPE] [--desc TEXT] [--num N]]... [--invoice XML]... [--types WORDS]
//                   [--collection VIEW [--field NAME:KIND:SORT]... [--initial PATH]]
//
// Makes a new document of N empty pages (a collection first, when asked: VIEW 0 none, 1 tile,
// 2 navigator with details, 3 navigator with tiles; its schema fields in the order given,
// KIND 0 to 8, SORT 0 none, 1 ascending, 2 descending), attaches every file with the options
// that follow it, then each invoice (WORDS: invoice-type words separated by commas; default
// any), and makes the file of --initial (one of the --file paths, or a new one) the initial
// document. A refused invoice is told as "error 0x%08X MESSAGE" on stderr (exit 3).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "base/error.h"
#include "base/lasterror.h"
#include "common.h"
#include "pdf/creator/creator.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/invoice.h"
#include "streams/outputfilestream.h"

namespace {

struct SFile {
    std::string path;
    std::string name, rel, mime, desc;
    bool bName = false, bRel = false, bMime = false, bDesc = false;
    int nPage = -1;
    unsigned int nNumber = 0;
};

struct SField {
    std::string name;
    int nKind = 0;
    int nSort = 0;
};

typedef BSE::CBasicString<unsigned short> U16;

bool ParseInt(const char* sz, long nMin, long nMax, long& n) {
    char* pEnd = nullptr;
    n = std::strtol(sz, &pEnd, 10);
    return pEnd != sz && *pEnd == 0 && n >= nMin && n <= nMax;
}

uint32_t ParseTypes(const char* sz) {
    uint32_t nMask = 0;
    std::string words = sz;
    size_t pos = 0;
    while (pos <= words.size()) {
        const size_t comma = words.find(',', pos);
        const std::string word = words.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        nMask |= PDF::ParseInvoiceType(word.c_str());
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return nMask;
}

const unsigned short* Opt(const U16& s, bool bGiven) {
    return bGiven ? s.GetData() : nullptr;
}

int Attach(int argc, char** argv) {
    if (argc < 1)
        return pdfdoc::Usage();
    const char* szOut = argv[0];
    const char* szLevel = nullptr;
    long nPages = 0;
    std::vector<SFile> files;
    std::vector<const char*> invoices;
    uint32_t nTypes = PDF::kInvoiceAll;
    long nView = -1;
    std::vector<SField> fields;
    const char* szInitial = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool bValue = i + 1 < argc;
        long n = 0;
        if (a == "--pdfa" && bValue) {
            szLevel = argv[++i];
        } else if (a == "--pages" && bValue) {
            if (!ParseInt(argv[++i], 0, 100000, nPages))
                return pdfdoc::Usage();
        } else if (a == "--file" && bValue) {
            files.emplace_back();
            files.back().path = argv[++i];
        } else if (!files.empty() && a == "--name" && bValue) {
            files.back().name = argv[++i];
            files.back().bName = true;
        } else if (!files.empty() && a == "--page" && bValue) {
            if (!ParseInt(argv[++i], -1, 1000000, n))
                return pdfdoc::Usage();
            files.back().nPage = static_cast<int>(n);
        } else if (!files.empty() && a == "--rel" && bValue) {
            files.back().rel = argv[++i];
            files.back().bRel = true;
        } else if (!files.empty() && a == "--mime" && bValue) {
            files.back().mime = argv[++i];
            files.back().bMime = true;
        } else if (!files.empty() && a == "--desc" && bValue) {
            files.back().desc = argv[++i];
            files.back().bDesc = true;
        } else if (!files.empty() && a == "--num" && bValue) {
            if (!ParseInt(argv[++i], 0, 1000000000, n))
                return pdfdoc::Usage();
            files.back().nNumber = static_cast<unsigned int>(n);
        } else if (a == "--invoice" && bValue) {
            invoices.push_back(argv[++i]);
        } else if (a == "--types" && bValue) {
            nTypes = ParseTypes(argv[++i]);
        } else if (a == "--collection" && bValue) {
            if (!ParseInt(argv[++i], 0, 3, nView))
                return pdfdoc::Usage();
        } else if (a == "--field" && bValue) {
            const std::string spec = argv[++i];
            const size_t c2 = spec.rfind(':');
            const size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : spec.rfind(':', c2 - 1);
            long nKind = 0, nSort = 0;
            if (c1 == std::string::npos || !ParseInt(spec.substr(c1 + 1, c2 - c1 - 1).c_str(), 0, 8, nKind) ||
                !ParseInt(spec.substr(c2 + 1).c_str(), 0, 2, nSort))
                return pdfdoc::Usage();
            fields.push_back({spec.substr(0, c1), static_cast<int>(nKind), static_cast<int>(nSort)});
        } else if (a == "--initial" && bValue) {
            szInitial = argv[++i];
        } else {
            return pdfdoc::Usage();
        }
    }
    const int nCode = pdfdoc::PdfALevel(szLevel);
    if (nCode < 0)
        return 2;
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szOut, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    int nResult = 0;
    {
        PDF::CCreator document(&log.m_handler);
        if (nCode != 0)
            document.SetCompliance(nCode);
        if (!document.Create(pOutput, PDF::CString(), PDF::CString(), -2, 0, nullptr, nullptr, PDF::CString(), false,
                             false))
            return 1;
        for (long i = 0; i < nPages; ++i) {
            PDF::CObjectPtr pPage = document.GetPageTree()->CreatePageObject();
            if (pPage.IsNull() || !document.AppendPage(PDF::CPage(pPage)))
                return 1;
        }
        if (nView >= 0) {
            document.CreateCollection(document.GetComplianceCode(), static_cast<int>(nView));
            for (const SField& f : fields)
                document.AddSchemaField(U16(f.name.c_str()).GetData(), f.nKind, f.nSort, true);
        }
        std::vector<BSE::CObjectPtr<PDF::CEmbeddedFile>> made;
        for (const SFile& f : files) {
            const U16 name(f.name.c_str()), rel(f.rel.c_str()), mime(f.mime.c_str()), desc(f.desc.c_str());
            BSE::CObjectPtr<PDF::CEmbeddedFile> pFile = PDF::CEmbeddedFile::CreateFromPath(
                f.path.c_str(), &log.m_handler, Opt(name, f.bName), f.nPage, Opt(rel, f.bRel), Opt(mime, f.bMime),
                Opt(desc, f.bDesc), nullptr);
            if (!pFile) {
                std::fprintf(stderr, "pdfdoc: cannot read %s\n", f.path.c_str());
                return 1;
            }
            if (!document.AddEmbeddedFile(pFile, f.nNumber)) {
                std::fprintf(stderr, "pdfdoc: cannot attach %s\n", f.path.c_str());
                nResult = 1;
            }
            made.push_back(pFile);
        }
        for (const char* szInvoice : invoices) {
            BSE::CObjectPtr<PDF::CEmbeddedFile> pFile = PDF::CEmbeddedFile::CreateFromPath(
                szInvoice, &log.m_handler, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
            if (!pFile) {
                std::fprintf(stderr, "pdfdoc: cannot read %s\n", szInvoice);
                return 1;
            }
            if (!document.AddInvoice(nTypes, pFile, nullptr)) {
                const BSE::IError* p = BSE::CTLSError::Get();
                unsigned short message[1024] = {0};
                p->GetMessage(message, 1024);
                std::fprintf(stderr, "error 0x%08X %s\n", p->GetCode(), pdfdoc::Utf8(message).c_str());
                nResult = 3;
            }
        }
        if (szInitial != nullptr) {
            BSE::CObjectPtr<PDF::CEmbeddedFile> pInitial;
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i].path == szInitial)
                    pInitial = made[i];
            if (!pInitial)
                pInitial = PDF::CEmbeddedFile::CreateFromPath(szInitial, &log.m_handler, nullptr, -1, nullptr,
                                                              nullptr, nullptr, nullptr);
            if (!pInitial || !document.SetInitialDocument(pInitial))
                nResult = 1;
        }
        if (!document.Close() && nResult == 0)
            nResult = 1;
    }
    if (!pOutput->Commit() && nResult == 0)
        nResult = 1;
    return nResult;
}

tooltable::CRegisteredCommand g_attach(
    "attach",
    "OUT [--pdfa LEVEL] [--pages N] [--file PATH [--name --page --rel --mime --desc --num]]... "
    "[--invoice XML]... [--types WORDS] [--collection VIEW [--field NAME:KIND:SORT]... [--initial PATH]]",
    Attach);

} // namespace
