// fonttool cff-read, cff-write and cff-dump: reads a CFF font set (a bare CFF, the
// 'CFF ' table of an OpenType font or face 0 of a collection, or an embedded font
// stream of a PDF file), checks, rewrites or dumps it.
#include <cstdio>
#include <cstring>
#include <string>

#include "cffpdf.h"
#include "cffsource.h"
#include "command.h"
#include "fonts/cff/cff.h"
#include "streams/outputfilestream.h"

namespace fonttool {
namespace {

// Opens the source named by argv (FILE, or --pdf FILE OBJNUM) and reads it. Answers the
// exit code: 0 read, 1 Read failed or no data, 2 usage.
int ReadSource(int argc, char** argv, bool check, CFF::CCFF& cff, int* used) {
    ByteStreamPtr pData;
    std::string error;
    if (argc >= 3 && std::strcmp(argv[0], "--pdf") == 0) {
        const int objnum = std::atoi(argv[2]);
        if (objnum <= 0)
            return 2;
        ForEachCFFStream(argv[1], objnum, [&](int, BSE::CMemoryStream* pMemory) { pData = pMemory; });
        if (pData.IsNull())
            error = "no stream object " + std::string(argv[2]);
        *used = 3;
    } else if (argc >= 1) {
        pData = OpenCFFData(argv[0], 0, &error);
        *used = 1;
    } else {
        return 2;
    }
    if (pData.IsNull()) {
        std::fprintf(stderr, "fonttool: %s: %s\n", argv[*used == 3 ? 1 : 0], error.c_str());
        return 1;
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pData.Get(), true));
    if (!cff.Read(pInput.Get(), check)) {
        std::fprintf(stderr, "fonttool: the CFF data cannot be read\n");
        return 1;
    }
    return 0;
}

int ReadCommand(int argc, char** argv) {
    bool check = false;
    int k = 0;
    char* rest[4];
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (k < 4)
            rest[k++] = argv[i];
    }
    CFF::CCFF cff;
    int used = 0;
    const int rc = ReadSource(k, rest, check, cff, &used);
    if (rc != 0 || used != k)
        return rc != 0 ? rc : 2;
    for (int i = 0; i < cff.GetFontCount(); ++i) {
        const CFF::CDictionary* font = cff.GetFont(i);
        const CFF::CData& name = cff.names[i];
        std::printf("font %d: name \"%.*s\" glyphs %d fontdicts %d cid %s repaired %s\n", i,
                    static_cast<int>(name.len),
                    name.data != nullptr ? reinterpret_cast<const char*>(name.data) : "",
                    font->GetGlyphCount(), font->GetFDCount(), font->IsCIDFont() ? "yes" : "no",
                    cff.repaired ? "yes" : "no");
    }
    return 0;
}

int WriteCommand(int argc, char** argv) {
    if (argc < 2)
        return 2;
    CFF::CCFF cff;
    int used = 0;
    const int rc = ReadSource(argc - 1, argv, true, cff, &used);
    if (rc != 0 || used != argc - 1)
        return rc != 0 ? rc : 2;
    BSE::CObjectPtr<BSE::COutputFileStream> pFile(new BSE::COutputFileStream(argv[argc - 1]));
    bool ok = pFile->IsValid();
    if (ok) {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOutput(
            new BSE::CBufferedOutputStream(pFile.Get(), true));
        ok = cff.Write(pOutput.Get());
    }
    if (!ok || !pFile->Commit()) {
        std::fprintf(stderr, "fonttool: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}

int DumpCommand(int argc, char** argv) {
    if (argc < 2)
        return 2;
    CFF::CCFF cff;
    int used = 0;
    const int rc = ReadSource(argc - 1, argv, false, cff, &used);
    if (rc != 0 || used != argc - 1)
        return rc != 0 ? rc : 2;
    if (!cff.GetFont(0)->DumpToFile(argv[argc - 1])) {
        std::fprintf(stderr, "fonttool: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}

const FontToolCommand kRead("cff-read", "FILE|--pdf FILE OBJNUM [--check]", ReadCommand);
const FontToolCommand kWrite("cff-write", "FILE|--pdf FILE OBJNUM OUT.cff", WriteCommand);
const FontToolCommand kDump("cff-dump", "FILE|--pdf FILE OBJNUM OUT.txt", DumpCommand);

} // namespace
} // namespace fonttool
