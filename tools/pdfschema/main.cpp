// pdfschema: walks a PDF file's objects through the typed schema (a test tool).
//
//   pdfschema walk FILE [-p PASSWORD] --from NUM CLASS
//
// prints one line per entry or element reached from object NUM typed as CLASS (see walker.h).
// Exit 0 when walked, 1 when the file or the object cannot be read, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "pdf/objects/pdffile.h"
#include "schema/schema.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "tools/pdfschema/walker.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pdfschema walk FILE [-p PASSWORD] --from NUM CLASS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "walk") != 0)
        return Usage();
    const char* szPath = argv[2];
    const char* szPassword = nullptr;
    const char* szClass = nullptr;
    int nFrom = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            szPassword = argv[++i];
        } else if (std::strcmp(argv[i], "--from") == 0 && i + 2 < argc) {
            nFrom = std::atoi(argv[++i]);
            szClass = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!szClass || nFrom <= 0)
        return Usage();
    const CTX::TGetType pGetType = CTX::FindType(szClass);
    if (!pGetType) {
        std::fprintf(stderr, "pdfschema: unknown class %s\n", szClass);
        return 2;
    }
    BSE::CStreamErrorHandler handler(nullptr);
    PDF::CFileImpl file(&handler);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, &handler));
    if (!pInput->IsValid() || !file.Open(pInput))
        return 1;
    if (file.IsEncrypted() && !file.Authenticate(szPassword ? szPassword : "")) {
        file.Close();
        return 1;
    }
    int nExit = 0;
    {
        PDF::CXRefTable& table = file.GetMainTable();
        PDF::CObjectPtr pObject;
        if (nFrom < table.GetSize()) {
            const PDF::CXRefEntry& e = table.GetEntry(nFrom);
            pObject = file.GetObject(nFrom, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
        }
        if (pObject.IsNull() || pObject->GetValueObject().IsNull()) {
            std::fprintf(stderr, "pdfschema: object %d cannot be read\n", nFrom);
            nExit = 1;
        } else {
            pdfschema::Walk(pObject.Get(), nFrom, pGetType(pObject.Get()), std::cout);
            std::cout.flush();
        }
    }
    file.Close();
    return nExit;
}
