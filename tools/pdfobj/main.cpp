// pdfobj: lists the objects of a PDF file, or writes one stream's decoded data.
//
//   pdfobj objects FILE [-p PASSWORD] [--compliance NAME]
//   pdfobj stream FILE NUM [-p PASSWORD] [--compliance NAME]
//
// "objects" prints "NUM GEN KIND" for each object of the cross-reference table (a stream with
// its decoded length, or "error" when it cannot be decoded). Reported errors go to stderr.
// The exit code is 0 when the file opened, 1 when it did not (or, for "stream", when the
// object is no stream or cannot be decoded), 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/object.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/xreftable.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pdfobj objects FILE [-p PASSWORD] [--compliance NAME]\n"
                         "       pdfobj stream FILE NUM [-p PASSWORD] [--compliance NAME]\n");
    return 2;
}

const char* KindName(PDF::CObject* pValue) {
    if (pValue == nullptr)
        return "null";
    switch (pValue->GetType()) {
    case PDF::eBoolean: return "boolean";
    case PDF::eInteger: return "integer";
    case PDF::eReal: return "real";
    case PDF::eString: return "string";
    case PDF::eName: return "name";
    case PDF::eArray: return "array";
    case PDF::eDictionary: return "dictionary";
    default: return "null";
    }
}

// Reads the decoded data to the end; the byte count, or -1 when it cannot be decoded. With a
// file, the data are written there.
int64_t ReadDecoded(PDF::CObject* pObject, std::FILE* pOut) {
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pObject));
    if (pData.IsNull() || !pData->IsValid())
        return -1;
    unsigned char buffer[65536];
    int64_t nTotal = 0;
    for (;;) {
        const std::ptrdiff_t n = pData->ReadEx(buffer, sizeof buffer);
        if (n < 0)
            return -1;
        if (n == 0)
            return nTotal;
        if (pOut != nullptr && std::fwrite(buffer, 1, static_cast<size_t>(n), pOut) != static_cast<size_t>(n))
            return -1;
        nTotal += n;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const char* szPath = argv[2];
    int nWanted = -1;
    int i = 3;
    if (command == "stream") {
        if (argc < 4)
            return Usage();
        nWanted = std::atoi(argv[3]);
        i = 4;
    } else if (command != "objects") {
        return Usage();
    }
    const char* szPassword = nullptr;
    const char* szCompliance = nullptr;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--compliance") == 0 && i + 1 < argc)
            szCompliance = argv[++i];
        else
            return Usage();
    }

    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CStreamErrorHandler handler(pLog, 1);
    int nExit = 0;
    {
        PDF::CFileImpl file(&handler);
        if (szCompliance != nullptr) {
            const PDF::TPDFCompliance nCode = PDF::FindCompliance(szCompliance);
            if (nCode == 0) {
                std::fprintf(stderr, "pdfobj: unknown compliance %s\n", szCompliance);
                return 2;
            }
            file.SetCompliance(nCode, true);
        }
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, &handler));
        if (!pInput->IsValid() || !file.Open(pInput))
            return 1;
        if (file.IsEncrypted())
            file.Authenticate(szPassword != nullptr ? szPassword : "");
        PDF::CXRefTable& table = file.GetMainTable();
        if (command == "stream") {
            PDF::CObjectPtr pObject = file.GetObject(nWanted, table.GetEntry(nWanted).m_nSecond);
            if (pObject.IsNull() || !pObject->IsStream() || ReadDecoded(pObject, stdout) < 0)
                nExit = 1;
            std::fflush(stdout);
        } else {
            const int nSize = table.GetSize();
            for (int n = 1; n < nSize; ++n) {
                const PDF::CXRefEntry& e = table.GetEntry(n);
                if (e.m_nType == PDF::eXRefFree)
                    continue;
                const int nGen = e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0;
                PDF::CObjectPtr pObject = file.GetObject(n, nGen);
                if (pObject.IsNull())
                    continue;
                PDF::CObjectPtr pValue = pObject->GetValueObject();
                if (pObject->GetStreamObject()) {
                    const int64_t nLength = ReadDecoded(pObject, nullptr);
                    if (nLength < 0)
                        std::printf("%d %d stream error\n", n, nGen);
                    else
                        std::printf("%d %d stream %lld\n", n, nGen, static_cast<long long>(nLength));
                } else {
                    std::printf("%d %d %s\n", n, nGen, KindName(pValue));
                }
            }
            std::fflush(stdout);
        }
        file.Close();
    }
    return nExit;
}
