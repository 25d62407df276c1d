// pdfobj: lists the objects of a PDF file, writes one stream's decoded data, copies a document
// into a new file, or updates its document information.
//
//   pdfobj objects FILE [-p PASSWORD] [--compliance NAME]
//   pdfobj stream FILE NUM [-p PASSWORD] [--compliance NAME]
//   pdfobj copy IN OUT [-p PASSWORD] [--compress] [--linearize] [--encrypt R USERPW OWNERPW]
//   pdfobj update IN OUT KEY VALUE
//
// "objects" prints "NUM GEN KIND" for each object of the cross-reference table (a stream with
// its decoded length, or "error" when it cannot be decoded). "copy" writes everything that the
// trailer's Root and Info reach into a new file OUT (with the first part of IN's identifier),
// with object streams when --compress is given (version 1.5 at least), encrypted with the
// standard security handler of revision R when --encrypt is given (2: RC4 40 bits, 3: RC4 128
// bits, 4: AES 128 bits, 6: AES 256 bits). "update" writes IN's bytes to OUT followed by an
// incremental update that sets the text VALUE (UTF-8) as the entry KEY of the document
// information dictionary. OUT appears only when it was written completely.
//
// Reported errors go to stderr. The exit code is 0 on success, 1 on failure (the file did not
// open, an encrypted file's password was wrong, for "stream" the object is no stream or cannot
// be decoded, the output could not be written), 2 for a wrong command line.
#ifdef PDFOBJ_LINEARIZER
#include "linearizer/pdldriver.h"
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "startup/startup.h"

#include "base/object.h"
#include "base/text.h"
#include "copy.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/xreftable.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "../common/toollog.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pdfobj objects FILE [-p PASSWORD] [--compliance NAME]\n"
                         "       pdfobj stream FILE NUM [-p PASSWORD] [--compliance NAME]\n"
                         "       pdfobj copy IN OUT [-p PASSWORD] [--compress] [--linearize] [--encrypt R USERPW OWNERPW]\n"
                         "       pdfobj update IN OUT KEY VALUE\n");
    return 2;
}

using SLog = tooltable::SLog;

int Copy(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    pdfobj::SCopyOptions options;
    options.m_szInput = argv[2];
    options.m_szOutput = argv[3];
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            options.m_szPassword = argv[++i];
        } else if (std::strcmp(argv[i], "--compress") == 0) {
            options.m_bCompress = true;
        } else if (std::strcmp(argv[i], "--linearize") == 0) {
            options.m_bLinearize = true;
        } else if (std::strcmp(argv[i], "--encrypt") == 0 && i + 3 < argc) {
            char* pEnd = nullptr;
            const long nRevision = std::strtol(argv[i + 1], &pEnd, 10);
            if (*pEnd != 0 || nRevision < 0 || nRevision > 9 ||
                !pdfobj::IsWritableRevision(static_cast<int>(nRevision)))
                return Usage();
            options.m_nRevision = static_cast<int>(nRevision);
            options.m_szUserPassword = argv[i + 2];
            options.m_szOwnerPassword = argv[i + 3];
            i += 3;
        } else {
            return Usage();
        }
    }
    SLog log;
    return pdfobj::CopyDocument(options, &log.m_handler);
}

int Update(int argc, char** argv) {
    // The value must be UTF-8 text.
    if (argc != 6 || *argv[4] == 0 ||
        (*argv[5] != 0 && BSE::Utf8ToUtf16(argv[5], BSE::kZeroTerminated, nullptr, 0) == 0))
        return Usage();
    SLog log;
    return pdfobj::UpdateInfo(argv[2], argv[3], argv[4], argv[5], &log.m_handler);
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
    PDF::InstallServices();
#ifdef PDFOBJ_LINEARIZER
#endif
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "copy")
        return Copy(argc, argv);
    if (command == "update")
        return Update(argc, argv);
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

    SLog log;
    BSE::CStreamErrorHandler& handler = log.m_handler;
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
        // A password that does not open the file was reported: nothing can be read.
        if (file.IsEncrypted() && !file.Authenticate(szPassword != nullptr ? szPassword : "")) {
            file.Close();
            return 1;
        }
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
