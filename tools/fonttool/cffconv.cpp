// fonttool cff-import FONT.t1|.pfb OUT.cff: a Type 1 font imported as a CFF font set.
// fonttool cff-export IN OUT.pfb OUT.pfm: font 0 of a CFF (bare, or the 'CFF ' table of
// an OpenType font) exported as a PFB and PFM pair.
// fonttool cff-cid IN OUT.cff: the font set with every name-keyed font made CID-keyed.
// fonttool cff-otf IN OUT.otf: the font set written as the 'CFF ' table of an OpenType
// font.
#include <cstdio>
#include <string>

#include "cffsource.h"
#include "command.h"
#include "fonts/cff/cff.h"
#include "fonts/cffconv/converters.h"
#include "fonts/cffconv/otf.h"
#include "fonts/type1/pfb.h"
#include "fonts/type1/pfm.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace fonttool {
namespace {

bool ReadCFF(const char* path, CFF::CCFF& cff) {
    std::string error;
    ByteStreamPtr data = OpenCFFData(path, 0, &error);
    if (data.IsNull()) {
        std::fprintf(stderr, "fonttool: %s: %s\n", path, error.c_str());
        return false;
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(data.Get(), true));
    if (!cff.Read(in.Get(), false) || cff.GetFont(0) == nullptr) {
        std::fprintf(stderr, "fonttool: %s: the CFF data cannot be read\n", path);
        return false;
    }
    return true;
}

// Runs write over a buffered stream of a new file; false (reported) when it fails.
template <class Write> bool WriteFile(const char* path, Write write) {
    BSE::CObjectPtr<BSE::COutputFileStream> file(new BSE::COutputFileStream(path));
    bool ok = file->IsValid();
    if (ok) {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(file.Get(), true));
        ok = write(out.Get());
    }
    if (!ok || !file->Commit()) {
        std::fprintf(stderr, "fonttool: cannot write %s\n", path);
        return false;
    }
    return true;
}

int ImportCommand(int argc, char** argv) {
    if (argc != 2)
        return 2;
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead));
    PFB::CPFB type1;
    bool ok = file->IsValid();
    if (ok) {
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get()));
        ok = type1.Read(in.Get(), false);
    }
    if (!ok) {
        std::fprintf(stderr, "fonttool: %s: no Type 1 font read\n", argv[0]);
        return 1;
    }
    CFF::CCFF cff;
    if (!CFF::ImportType1(cff, type1)) {
        std::fprintf(stderr, "fonttool: %s: the font cannot be imported\n", argv[0]);
        return 1;
    }
    return WriteFile(argv[1], [&](BSE::CBufferedOutputStream* out) { return cff.Write(out); }) ? 0 : 1;
}

int ExportCommand(int argc, char** argv) {
    if (argc != 3)
        return 2;
    CFF::CCFF cff;
    if (!ReadCFF(argv[0], cff))
        return 1;
    PFB::CPFB type1;
    PFM::CPFM pfm;
    if (!CFF::ExportType1(*cff.GetFont(0), type1, pfm)) {
        std::fprintf(stderr, "fonttool: %s: the font cannot be exported\n", argv[0]);
        return 1;
    }
    const bool ok = WriteFile(argv[1], [&](BSE::CBufferedOutputStream* out) { return type1.Write(out, true); }) &&
                    WriteFile(argv[2], [&](BSE::CBufferedOutputStream* out) { return pfm.Write(out); });
    return ok ? 0 : 1;
}

int CIDCommand(int argc, char** argv) {
    if (argc != 2)
        return 2;
    CFF::CCFF cff;
    if (!ReadCFF(argv[0], cff))
        return 1;
    CFF::ConvertToCIDFont(cff);
    return WriteFile(argv[1], [&](BSE::CBufferedOutputStream* out) { return cff.Write(out); }) ? 0 : 1;
}

int OTFCommand(int argc, char** argv) {
    if (argc != 2)
        return 2;
    CFF::CCFF cff;
    if (!ReadCFF(argv[0], cff))
        return 1;
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    bool ok;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
        ok = cff.Write(out.Get());
    }
    if (!ok || memory->GetLength() > 0xFFFFFFFF) {
        std::fprintf(stderr, "fonttool: %s: the CFF data cannot be written\n", argv[0]);
        return 1;
    }
    OTF::COTF otf;
    const auto size = static_cast<std::uint32_t>(memory->GetLength());
    otf.m_cff.SetSize(size);
    if (size != 0)
        memory->ReadAt(0, otf.m_cff.m_pData, size);
    otf.SetTable(OTF::COTF::kTagCFF, &otf.m_cff);
    return WriteFile(argv[1], [&](BSE::CBufferedOutputStream* out) { return otf.Write(out); }) ? 0 : 1;
}

const FontToolCommand kImport("cff-import", "FONT.t1|.pfb OUT.cff", ImportCommand);
const FontToolCommand kExport("cff-export", "IN OUT.pfb OUT.pfm", ExportCommand);
const FontToolCommand kCID("cff-cid", "IN OUT.cff", CIDCommand);
const FontToolCommand kOTF("cff-otf", "IN OUT.otf", OTFCommand);

} // namespace
} // namespace fonttool
