// fonttool program IN [--member NAME] [--text TEXT] [--subset OUT] [--option N]: reads a
// Type 1 font (PFB, PFA or the embedded form), a TrueType or OpenType font or collection
// member (chosen by font name) or a CFF font (bare, or the 'CFF ' table of an OpenType
// font or of a collection member chosen by face number) through the font-program
// interface; prints its class, glyph count, name, flags, box
// and metrics, and the glyph and width of each character of TEXT (its Unicode value in a
// TrueType or OpenType font, its byte code in a simple font, its value as CID in a
// CID-keyed one). With --subset it keeps .notdef, the glyphs of TEXT and what they
// depend on, tags the name and writes the subset in the embedded form (subset option N,
// default 2); the subset of an OpenType font is written as OpenType, or as its bare CFF
// font when OUT ends in ".cff".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/text.h"
#include "cffsource.h"
#include "command.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "streams/outputfilestream.h"

namespace fonttool {
namespace {

std::string Narrow(const unsigned short* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s)
        out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
    return out;
}

bool IsType1File(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    unsigned char head[2] = {};
    const std::size_t n = std::fread(head, 1, 2, f);
    std::fclose(f);
    return n == 2 && ((head[0] == 0x80 && head[1] == 1) || (head[0] == '%' && head[1] == '!'));
}

bool ReadStream(PDF::CFontProgram& program, BSE::IBasicStream<unsigned char>* data) {
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(data, true));
    return program.Read(in.Get(), nullptr, true);
}

bool IsSfntData(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    unsigned char head[4] = {};
    const std::size_t n = std::fread(head, 1, 4, f);
    std::fclose(f);
    return n == 4 && (std::memcmp(head, "\0\1\0\0", 4) == 0 || std::memcmp(head, "true", 4) == 0 ||
                      std::memcmp(head, "ttcf", 4) == 0 || std::memcmp(head, "OTTO", 4) == 0);
}

// A TrueType or OpenType font or collection member through the program factory; null
// for other data and for a member no name matches.
std::unique_ptr<PDF::CFontProgram> OpenSfnt(const char* path, const char* member) {
    if (!IsSfntData(path))
        return nullptr;
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    if (!file->IsValid())
        return nullptr;
    std::u16string name;
    for (const char* c = member; c != nullptr && *c != 0; ++c)
        name.push_back(static_cast<unsigned char>(*c));
    std::unique_ptr<PDF::CFontProgram> program(PDF::CFontProgram::Create(
        file.Get(), member != nullptr ? reinterpret_cast<const unsigned short*>(name.c_str()) : nullptr,
        true));
    // No member matched: the first one was read as TrueType (faces by number are read
    // through their 'CFF ' table instead).
    auto* trueType = dynamic_cast<PDF::CFontProgramTrueType*>(program.get());
    if (trueType != nullptr && trueType->GetModel().m_nSfntVersion == TTF::CTTF::kVersionOpenType)
        return nullptr;
    return program;
}

std::unique_ptr<PDF::CFontProgram> Open(const char* path, const char* member) {
    if (auto program = OpenSfnt(path, member))
        return program;
    if (IsType1File(path)) {
        auto program = std::make_unique<PDF::CFontProgramType1>();
        BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eRead));
        if (!file->IsValid() || !ReadStream(*program, file.Get()))
            return nullptr;
        return program;
    }
    char* end = nullptr;
    const long face = member != nullptr ? std::strtol(member, &end, 10) : 0;
    const bool byNumber = member == nullptr || (end != nullptr && *end == 0 && end != member);
    for (int i = byNumber ? static_cast<int>(face) : 0; i < 64; ++i) {
        std::string error;
        ByteStreamPtr data = OpenCFFData(path, i, &error);
        if (data.IsNull())
            return nullptr;
        auto program = std::make_unique<PDF::CFontProgramType1C>();
        if (!ReadStream(*program, data.Get()))
            return nullptr;
        if (byNumber || Narrow(program->GetFontName()) == member)
            return program;
    }
    return nullptr;
}

int Run(int argc, char** argv) {
    const char *in = nullptr, *member = nullptr, *text = "", *out = nullptr;
    unsigned int option = 2;
    for (int i = 0; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--member") == 0 && more)
            member = argv[++i];
        else if (std::strcmp(argv[i], "--text") == 0 && more)
            text = argv[++i];
        else if (std::strcmp(argv[i], "--subset") == 0 && more)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--option") == 0 && more)
            option = static_cast<unsigned int>(std::atoi(argv[++i]));
        else if (in == nullptr)
            in = argv[i];
        else
            return 2;
    }
    if (in == nullptr)
        return 2;
    std::unique_ptr<PDF::CFontProgram> program = Open(in, member);
    if (!program) {
        std::fprintf(stderr, "fonttool: %s: no font program read\n", in);
        return 1;
    }
    PDF::CFontProgram& p = *program;
    const int format = p.GetOutlineFormat();
    double box[4] = {};
    p.GetFontBBox(box);
    auto* openType = dynamic_cast<PDF::CFontProgramOpenType*>(&p);
    // TrueType and OpenType programs map the text through their Unicode character map.
    const bool unicode = format == 2 || openType != nullptr;
    std::printf("class %s\nglyphs %d\nname %s\ncid %s\nflags %u\nbbox %g %g %g %g\n",
                openType != nullptr ? "OpenType"
                : format == 1       ? "Type1"
                : format == 2       ? "TrueType"
                                    : "Type1C",
                p.GetGlyphCount(), Narrow(p.GetFontName()).c_str(), p.IsCIDFont() ? "yes" : "no",
                p.GetFlags(), box[0], box[1], box[2], box[3]);
    std::printf("weight %d\nitalic %g\nascent %g\ndescent %g\nstemv %g\nstemh %g\n", p.GetFontWeight(),
                p.GetItalicAngle(), p.GetAscent(), p.GetDescent(), p.GetStemV(), p.GetStemH());
    const unsigned short* map = nullptr;
    int codes = 256;
    std::u16string chars;
    if (unicode) {
        // The characters of the text (UTF-8) as Unicode values.
        const std::size_t length = std::strlen(text);
        chars.resize(length + 1);
        const std::size_t n = length == 0 ? 0 : BSE::Utf8ToUtf16(text, length, reinterpret_cast<unsigned short*>(chars.data()), chars.size());
        if (length != 0 && n == 0) {
            std::fprintf(stderr, "fonttool: the text is not UTF-8\n");
            return 2;
        }
        chars.resize(n);
    }
    if (unicode && !chars.empty()) {
        codes = static_cast<int>(chars.size());
        map = p.GetUnicodeToGlyphMap(codes, reinterpret_cast<const unsigned short*>(chars.c_str()));
    } else if (p.IsCIDFont()) {
        codes = p.GetCodeCount(false);
        map = p.GetCodeToGlyphMap(codes, false, nullptr);
    } else {
        map = p.GetCodeToGlyphMap(256, false, p.GetEncoding());
    }
    const double* widths = p.GetWidths();
    unsigned char* usage = out != nullptr ? p.GetBuffer() : nullptr;
    const std::size_t count = unicode ? chars.size() : std::strlen(text);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned value = unicode ? static_cast<unsigned>(chars[i]) : static_cast<unsigned char>(text[i]);
        const int code = unicode ? static_cast<int>(i) : static_cast<int>(value);
        char shown[16];
        std::snprintf(shown, sizeof shown, value < 0x80 ? "'%c'" : "U+%04X", value);
        const int glyph = map != nullptr && code < codes ? map[code] : 0xFFFF;
        if (glyph == 0xFFFF) {
            std::printf("char %s glyph none\n", shown);
            continue;
        }
        std::printf("char %s glyph %d width %g\n", shown, glyph, widths != nullptr ? widths[glyph] : 0.0);
        if (usage != nullptr)
            usage[glyph] = 1;
    }
    if (out == nullptr)
        return 0;
    if (usage == nullptr) {
        std::fprintf(stderr, "fonttool: no glyphs to subset\n");
        return 1;
    }
    p.CompleteSubset();
    const std::string name = Narrow(p.ComputeSubsetTag()) + "+" + Narrow(p.GetFontName());
    std::u16string wide(name.begin(), name.end());
    p.SetFontName(reinterpret_cast<const unsigned short*>(wide.c_str()));
    const bool removed = p.Subset(option);
    BSE::CObjectPtr<BSE::COutputFileStream> file(new BSE::COutputFileStream(out));
    bool ok = file->IsValid();
    if (ok) {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> stream(new BSE::CBufferedOutputStream(file.Get()));
        const std::string target = out;
        const bool bare = openType != nullptr && target.size() > 4 && target.compare(target.size() - 4, 4, ".cff") == 0;
        ok = bare ? openType->GetOutlinePart().Write(stream.Get()) : p.Write(stream.Get());
    }
    if (!ok || !file->Commit()) {
        std::fprintf(stderr, "fonttool: %s: writing failed\n", out);
        return 1;
    }
    std::printf("subset %s glyphs %d%s\n", name.c_str(), p.GetGlyphCount(),
                removed ? "" : " (nothing removed)");
    return 0;
}

const FontToolCommand kProgram("program",
                               "program IN [--member NAME] [--text TEXT] [--subset OUT] [--option N]", Run);

} // namespace
} // namespace fonttool
