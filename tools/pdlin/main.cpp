// pdlin: the linearized writer's PDF layer seen from the command line.
//   pdlin [-d] objects FILE      "NUM KIND" per object, streams with their decoded length or "error"
//   pdlin [-d] pages FILE        the page objects in order
//   pdlin [-d] stream FILE NUM   one decoded stream on standard output
//   pdlin [-d] copy IN OUT FIRST LAST --tree|--index|--by-tree [-p PW]   (see copy.cpp)
//   pdlin [-d] merge OUT IN... [--encrypt R U O]                         (see merge.cpp)
//   pdlin [-d] text FILE [PAGE]                                          (see text.cpp)
//   pdlin [-d] annots FILE [-p PW]                                       (see annots.cpp)
//   pdlin [-d] linearize IN OUT [-p PW] [--memory] [--encrypt R U O]
//                                rewrites IN linearized into OUT (through memory with --memory),
//                                encrypted with revision R (2, 3, 4, 6) and the passwords, or
//                                as the input was encrypted
// -d writes the layer's diagnostics to standard error. A file that does not open gives exit
// code 1 and "pdlin: error CODE: TEXT" on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "startup/startup.h"

#include "linearizer/pdfile.h"
#include "linearizer/pdldriver.h"
#include "linearizer/pdstream.h"

namespace {

const char* KindName(const PDValue* v) {
    switch (v->Type()) {
    case PDValue::eInteger:
        return "integer";
    case PDValue::eReference:
        return "reference";
    case PDValue::eArray:
        return "array";
    case PDValue::eDictionary:
        return v->HasStream() ? "stream" : "dictionary";
    case PDValue::eString:
        return "string";
    case PDValue::eToken: {
        const PDString& t = v->Text();
        if (t.Length() > 0 && t[0] == '/')
            return "name";
        if (t.Compare("null") == 0)
            return "null";
        if (t.Compare("true") == 0 || t.Compare("false") == 0)
            return "boolean";
        if (t.Length() > 0 && ((t[0] >= '0' && t[0] <= '9') || t[0] == '-' || t[0] == '.' || t[0] == '+'))
            return v->Number() == PDValue::kBigInteger && t.FindChar('.') < 0 ? "integer" : "real";
        return "token";
    }
    default:
        return "none";
    }
}

int Usage() {
    std::fprintf(stderr, "usage: pdlin [-d] objects FILE | pages FILE | stream FILE NUM |\n"
                         "       linearize IN OUT [-p PW] [--memory] [--encrypt R U O]\n");
    return 2;
}

int Linearize(int argc, char** argv, int a) {
    const char* in = argv[a];
    const char* out = argv[a + 1];
    SPDLRewrite job;
    bool memory = false;
    for (int i = a + 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            job.m_password = argv[++i];
        } else if (std::strcmp(argv[i], "--memory") == 0) {
            memory = true;
        } else if (std::strcmp(argv[i], "--encrypt") == 0 && i + 3 < argc) {
            // Revision 2, 3, 4 or 6, user and owner password.
            if (!PDLSetEncryption(job, std::atoi(argv[i + 1]), argv[i + 2], argv[i + 3])) {
                std::fprintf(stderr, "pdlin: no such security handler revision: %s\n", argv[i + 1]);
                return 2;
            }
            i += 3;
        } else {
            return Usage();
        }
    }
    EPDLResult r;
    if (memory) {
        std::FILE* f = std::fopen(in, "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "pdlin: %s: cannot be opened\n", in);
            return 1;
        }
        std::string data;
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.append(buffer, n);
        std::fclose(f);
        std::vector<unsigned char> result;
        r = PDLRewriteMemory(data.data(), static_cast<std::int64_t>(data.size()), result, job);
        if (r == kPDLOk) {
            // The memory variant's result goes through the same replace-on-success file output.
            r = PDLWriteFile(result, out) ? kPDLOk : kPDLCannotCreate;
        }
    } else {
        r = PDLRewriteFile(in, out, job);
    }
    if (r != kPDLOk) {
        std::fprintf(stderr, "pdlin: %s: %s%s%s\n", in, PDLResultText(r), job.m_detail.empty() ? "" : ": ",
                     job.m_detail.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int CopyCommand(int argc, char** argv, int a);
int MergeCommand(int argc, char** argv, int a);
int TextCommand(int argc, char** argv, int a);
int AnnotsCommand(int argc, char** argv, int a);

int main(int argc, char** argv) {
    PDF::InstallServices();
    int a = 1;
    if (a < argc && std::strcmp(argv[a], "-d") == 0) {
        PDSetDiagnosticTarget("-");
        ++a;
    }
    if (argc - a < 2)
        return Usage();
    if (std::strcmp(argv[a], "copy") == 0)
        return CopyCommand(argc, argv, a + 1);
    if (std::strcmp(argv[a], "merge") == 0)
        return MergeCommand(argc, argv, a + 1);
    if (std::strcmp(argv[a], "text") == 0)
        return TextCommand(argc, argv, a + 1);
    if (std::strcmp(argv[a], "annots") == 0)
        return AnnotsCommand(argc, argv, a + 1);
    if (std::strcmp(argv[a], "linearize") == 0)
        return argc - a < 3 ? Usage() : Linearize(argc, argv, a + 1);
    const std::string command = argv[a];
    const char* path = argv[a + 1];
    if (command != "objects" && command != "pages" && command != "stream")
        return Usage();
    if (command == "stream" && argc - a < 3)
        return Usage();
    PDLInput file;
    // The tool reads PDF 2.0 files too; the layer refuses them unless asked.
    file.m_allowVersion2 = true;
    if (!file.Open(path, 0, "")) {
        std::fprintf(stderr, "pdlin: error %d: %s\n", file.Error(), PDErrorText(file.Error()));
        return 1;
    }
    if (command == "objects") {
        for (const std::int64_t n : file.EntryNumbers()) {
            std::unique_ptr<PDObj> obj(file.LoadObject(n));
            if (obj == nullptr) {
                std::printf("%lld error\n", static_cast<long long>(n));
                continue;
            }
            const PDValue* v = obj->Value();
            if (v->Type() == PDValue::eDictionary && v->HasStream()) {
                PDStream s;
                if (s.Decode(v, &file))
                    std::printf("%lld stream %d\n", static_cast<long long>(n), s.m_data.Length());
                else
                    std::printf("%lld stream error\n", static_cast<long long>(n));
            } else {
                std::printf("%lld %s\n", static_cast<long long>(n), KindName(v));
            }
        }
        return 0;
    }
    if (command == "pages") {
        const bool ok = file.ReadPageTree();
        const PDArr<std::int64_t>& pages = file.PageList();
        for (int i = 0; i < pages.Count(); ++i)
            std::printf("%lld\n", static_cast<long long>(pages[i]));
        if (!ok)
            std::fprintf(stderr, "pdlin: page tree: error %d: %s\n", file.Error(), PDErrorText(file.Error()));
        return 0;
    }
    char* end = nullptr;
    const long long number = std::strtoll(argv[a + 2], &end, 10);
    std::unique_ptr<PDObj> obj(end != nullptr && *end == 0 ? file.LoadObject(number) : nullptr);
    if (obj == nullptr || obj->Value()->Type() != PDValue::eDictionary || !obj->Value()->HasStream()) {
        std::fprintf(stderr, "pdlin: object %s is no stream\n", argv[a + 2]);
        return 1;
    }
    PDStream s;
    const bool ok = s.Decode(obj->Value(), &file);
    std::fwrite(s.m_data.Data(), 1, static_cast<std::size_t>(s.m_data.Length()), stdout);
    if (!ok) {
        std::fprintf(stderr, "pdlin: stream %s cannot be decoded\n", argv[a + 2]);
        return 1;
    }
    return 0;
}
