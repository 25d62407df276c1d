// fonttool ttf IN OUT [--member NAME] [--no-glyph-check] [--prepare simple|symbolic|composite]
//
// Reads a TrueType or OpenType font (or a member of a collection), checks and repairs it,
// optionally prepares it for embedding in PDF, and writes it to OUT. Traces go to stderr
// unless PDF_TRACE_OUTPUT names a file. Exit code 0 when the font was written, 1 when it
// was refused or could not be written, 2 for wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/object.h"
#include "base/text.h"
#include "base/trace.h"
#include "command.h"
#include "fonts/truetype/ttf.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: fonttool ttf IN OUT [--member NAME] [--no-glyph-check] "
                         "[--prepare simple|symbolic|composite]\n");
    return 2;
}

// argv[0] is already an argument here, not a command name. Everything that can end in exit code 2
// is settled before the font is opened, so that code means neither IN nor OUT was touched.
int RunTtf(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    const char* member = nullptr;
    const char* prepare = nullptr;
    bool glyphCheck = true;
    for (int i = 0; i < argc; ++i) {
        // An option that is last on the line, without its value, fails the i + 1 < argc test,
        // falls through to the "--" test and ends in Usage(). The value itself is taken as it
        // stands, even if it starts with "--".
        if (std::strcmp(argv[i], "--member") == 0 && i + 1 < argc)
            member = argv[++i];
        else if (std::strcmp(argv[i], "--prepare") == 0 && i + 1 < argc)
            prepare = argv[++i];
        else if (std::strcmp(argv[i], "--no-glyph-check") == 0)
            glyphCheck = false;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return Usage();
        else if (in == nullptr)
            in = argv[i];
        else if (out == nullptr)
            out = argv[i];
        else
            return Usage();
    }
    if (in == nullptr || out == nullptr)
        return Usage();
    // "simple" leaves both flags false; it differs from no --prepare at all in that
    // PrepareForEmbedding still runs.
    bool composite = false, symbolic = false;
    if (prepare != nullptr) {
        if (std::strcmp(prepare, "symbolic") == 0)
            symbolic = true;
        else if (std::strcmp(prepare, "composite") == 0)
            composite = true;
        else if (std::strcmp(prepare, "simple") != 0)
            return Usage();
    }
    // A value set by the user is left alone. The tracer is reconfigured after the variable changes
    // and before the font is read, so that the traces of reading follow the new setting.
    if (std::getenv("PDF_TRACE_OUTPUT") == nullptr) {
        ::setenv("PDF_TRACE_OUTPUT", "/dev/stderr", 1);
        BSE::CTracer::Reconfigure();
    }
    std::vector<unsigned short> name;
    if (member != nullptr) {
        // The first call has no buffer and just gives the length. The extra zero element ends the
        // name, which matters because Read gets a bare pointer without a length.
        const std::size_t n = BSE::Utf8ToUtf16(member, BSE::kZeroTerminated, nullptr, 0);
        name.resize(n + 1, 0);
        if (n == 0 || BSE::Utf8ToUtf16(member, BSE::kZeroTerminated, name.data(), name.size()) == 0) {
            std::fprintf(stderr, "fonttool ttf: the member name is not UTF-8\n");
            return 2;
        }
    }

    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(in, BSE::CFileStream::eRead));
    if (!file->IsValid()) {
        std::fprintf(stderr, "fonttool ttf: cannot open %s\n", in);
        return 1;
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> input(new BSE::CBufferedInputStream(file.Get(), true));
    TTF::CTTF font;
    if (!font.Read(input.Get(), member != nullptr ? name.data() : nullptr, glyphCheck)) {
        std::fprintf(stderr, "fonttool ttf: %s refused\n", in);
        return 1;
    }
    // An OpenType font with CFF outlines is written as one.
    if (font.m_nSfntVersion == TTF::CTTF::kVersionOpenType)
        font.m_nVersionToWrite = TTF::CTTF::kVersionOpenType;
    // This has to follow Read, which fills the font, and precede Write, which puts out the
    // prepared state.
    if (prepare != nullptr && !font.PrepareForEmbedding(composite, symbolic)) {
        std::fprintf(stderr, "fonttool ttf: %s has no glyphs to embed\n", in);
        return 1;
    }
    BSE::CObjectPtr<BSE::COutputFileStream> target(new BSE::COutputFileStream(out));
    bool written = false;
    {
        // The inner block drops the buffered stream before Commit is called on the target it
        // writes to. Keep Commit outside the block.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> output(new BSE::CBufferedOutputStream(target.Get(), true));
        written = target->IsValid() && font.Write(output.Get());
    }
    // Commit is not reached when writing failed, so a partial font is never committed.
    if (!written || !target->Commit()) {
        std::fprintf(stderr, "fonttool ttf: cannot write %s\n", out);
        return 1;
    }
    std::fprintf(stderr, "fonttool ttf: wrote %s (%lld bytes%s)\n", out, static_cast<long long>(font.m_nFileSize),
                 font.m_bRepaired ? ", repaired" : "");
    return 0;
}

const fonttool::FontToolCommand g_ttf("ttf", "IN OUT [--member NAME] [--no-glyph-check] [--prepare simple|symbolic|composite]",
                                      RunTtf);

} // namespace
