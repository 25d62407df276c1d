// pdfschema: walks a PDF file's objects through the typed schema (a test tool).
//
//   pdfschema walk FILE [-p PASSWORD] [--from NUM CLASS]
//   pdfschema fields FILE [-p PASSWORD]
//
// walk prints one line per entry or element reached from the catalog (the trailer's Root) and
// from the trailer's Encrypt and Info, or from object NUM typed as CLASS (see walker.h); fields prints one line per dictionary of
// the interactive form's field tree with its class and the forms code's classification.
// Exit 0 when done, 1 when the file or the object cannot be read, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include "startup/startup.h"

#include "pdf/objects/pdffile.h"
#include "schema/formclassify.h"
#include "schema/schema.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "tools/pdfschema/walker.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pdfschema walk FILE [-p PASSWORD] [--from NUM CLASS]\n"
                 "       pdfschema fields FILE [-p PASSWORD]\n");
    return 2;
}

int Run(PDF::CFileImpl& file, bool bFields, int nFrom, CTX::TGetType pGetType) {
    if (bFields) {
        PDF::CObjectPtr pTrailer = file.GetTrailer();
        PDF::CObjectPtr pRoot = pTrailer.IsNull() ? PDF::CObjectPtr() : pTrailer["Root"];
        if (pRoot.IsNull() || !pRoot->IsDictionary()) {
            std::fprintf(stderr, "pdfschema: no catalog\n");
            return 1;
        }
        pdfschema::ListFields(pRoot.Get(), std::cout);
        return 0;
    }
    if (nFrom == 0) {
        if (pdfschema::WalkDocument(file.GetTrailer().Get(), std::cout) < 0) {
            std::fprintf(stderr, "pdfschema: no catalog\n");
            return 1;
        }
        return 0;
    }
    PDF::CXRefTable& table = file.GetMainTable();
    PDF::CObjectPtr pObject;
    if (nFrom < table.GetSize()) {
        const PDF::CXRefEntry& e = table.GetEntry(nFrom);
        pObject = file.GetObject(nFrom, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
    }
    if (pObject.IsNull() || pObject->GetValueObject().IsNull()) {
        std::fprintf(stderr, "pdfschema: object %d cannot be read\n", nFrom);
        return 1;
    }
    pdfschema::Walk(pObject.Get(), nFrom, pGetType(pObject.Get()), std::cout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc < 3)
        return Usage();
    const bool bFields = std::strcmp(argv[1], "fields") == 0;
    if (!bFields && std::strcmp(argv[1], "walk") != 0)
        return Usage();
    const char* szPath = argv[2];
    const char* szPassword = nullptr;
    const char* szClass = nullptr;
    int nFrom = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            szPassword = argv[++i];
        } else if (!bFields && std::strcmp(argv[i], "--from") == 0 && i + 2 < argc) {
            nFrom = std::atoi(argv[++i]);
            szClass = argv[++i];
            if (nFrom <= 0)
                return Usage();
        } else {
            return Usage();
        }
    }
    CTX::TGetType pGetType = nullptr;
    if (szClass) {
        pGetType = CTX::FindResolver(szClass);
        if (!pGetType) {
            std::fprintf(stderr, "pdfschema: unknown class %s\n", szClass);
            return 2;
        }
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
    const int nExit = Run(file, bFields, nFrom, pGetType);
    std::cout.flush();
    file.Close();
    return nExit;
}
