// Reading font programs from files for the font-program tests, and drawing their
// outlines as text in the form of program_oracle.py.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../tools/fonttool/cffsource.h"
#include "base/memory.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/type1program.h"
#include "streams/memorystream.h"

namespace programtest {

// Common last step of ReadType1, ReadCFF and ReadBytes: the source is wrapped in a buffered stream
// that lives only for this call, and the result of Read is passed on as it is. The caller's own
// pointer to the source has to last until the return.
inline bool ReadProgram(PDF::CFontProgram& program, BSE::IBasicStream<unsigned char>* data) {
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(data, true));
    return program.Read(in.Get(), nullptr, true);
}

// Null means either that the file did not open or that its data was not read as a Type 1 program;
// a caller that skips its test on null does so in both cases.
inline std::unique_ptr<PDF::CFontProgramType1> ReadType1(const std::string& path) {
    auto p = std::make_unique<PDF::CFontProgramType1>();
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    // The order matters: an invalid stream ends the condition before Read is tried on it.
    if (!file->IsValid() || !ReadProgram(*p, file.Get()))
        return nullptr;
    return p;
}

// OpenCFFData finds the CFF data for the given face, so the path may name a whole OpenType font.
// Its error text is dropped here, and a failure shows only as null.
inline std::unique_ptr<PDF::CFontProgramType1C> ReadCFF(const std::string& path, int face = 0) {
    std::string error;
    fonttool::ByteStreamPtr data = fonttool::OpenCFFData(path.c_str(), face, &error);
    if (data.IsNull())
        return nullptr;
    auto p = std::make_unique<PDF::CFontProgramType1C>();
    if (!ReadProgram(*p, data.Get()))
        return nullptr;
    return p;
}

// What the command writes to its standard output.
inline std::string RunCommand(const std::string& command) {
    std::string out;
    // A pipe that cannot be opened gives the same empty string as a command that prints nothing.
    // Standard error is not caught unless the command itself redirects it, and the exit status is
    // dropped.
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// program_oracle.py's output for the arguments.
inline std::string RunOracle(const std::string& args) {
    // The arguments go to the shell unquoted, so callers put their own quotes round paths and may
    // add redirections such as 2>&1.
    return RunCommand("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/program_oracle.py' " + args);
}

// The program's bytes as Write gives them.
inline std::string WriteProgram(PDF::CFontProgram& program) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        // Nothing calls Flush, so the bytes have to reach the memory stream when this buffered
        // stream is released at the end of the block. Taking the length inside the block could
        // miss the buffered tail.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!program.Write(out.Get()))
            return std::string();
    }
    std::string bytes(static_cast<std::size_t>(memory->GetLength()), '\0');
    // Back to the start, so that the copy begins with the first byte written.
    memory->Reset();
    memory->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

// P appears only in the return type, so it has to be named in the call, as in
// ReadBytes<PDF::CFontProgramType1>(bytes).
template <class P> std::unique_ptr<P> ReadBytes(const std::string& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    auto p = std::make_unique<P>();
    if (!ReadProgram(*p, memory.Get()))
        return nullptr;
    return p;
}

inline std::string Num(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    // Negative zero also equals 0, and the assignment drops its sign. Thus -0.0004 rounds to -0
    // and prints as "0.000", not "-0.000", which would break a text comparison.
    if (r == 0)
        r = 0;
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", r);
    return b;
}

// The outline of a glyph as "M", "L", "C" and "K" lines.
inline std::string Draw(PDF::CFontProgram& p, int g, const char* const* names) {
    std::string out;
    const PDF::CFontProgram::COutline* o = p.GetOutline(g, false);
    if (o == nullptr)
        return out;
    // Kind 1 is read as a compound and every other kind as a path. Of a component's m only
    // elements 4 and 5 are printed, so differences in the other elements do not show.
    if (o->m_nKind == 1) {
        for (const auto& c : static_cast<const PDF::CFontProgram::CCompound*>(o)->m_aComponents)
            out += std::string("K ") + (names != nullptr ? names[c.glyph] : std::to_string(c.glyph)) + " " +
                   Num(c.m[4]) + " " + Num(c.m[5]) + "\n";
        return out;
    }
    const auto* path = static_cast<const PDF::CFontProgram::CPath*>(o);
    for (int i = 0; i < path->m_nPoints; ++i) {
        // The top bit is masked off, so a flag that carries it still compares as 0 or 3.
        const int f = path->m_aFlags[static_cast<std::size_t>(i)] & 0x7F;
        const auto& pt = path->m_aPoints[static_cast<std::size_t>(i)];
        // A curve takes three points from here. With 5 points, one at i = 2 fits (4 < 5), but a 3
        // at i = 3 would read past the end and is printed as a line instead.
        if (f == 3 && i + 2 < path->m_nPoints) {
            out += "C";
            for (int k = 0; k < 3; ++k)
                out += " " + Num(path->m_aPoints[static_cast<std::size_t>(i + k)].x) + " " +
                       Num(path->m_aPoints[static_cast<std::size_t>(i + k)].y);
            out += "\n";
            // Together with the loop's own step this passes all three points of the curve.
            i += 2;
        } else {
            out += (f == 0 ? "M " : "L ") + Num(pt.x) + " " + Num(pt.y) + "\n";
        }
    }
    return out;
}

} // namespace programtest

namespace programtest {

// A charstring in the making: numbers in the one- and two-byte forms shared by Type 1
// and Type 2 (-1131 to 1131), operators, and the escape operators (12 x).
struct CCharString {
    std::vector<unsigned char> bytes;
    // The caller must keep v within the two-byte range, as nothing checks it. N(-30) gives the
    // single byte 109. N(500) leaves 392 after taking off 108, hence the bytes 248 and 136.
    // N(-300) leaves 192, hence 251 and 192.
    CCharString& N(int v) {
        if (v >= -107 && v <= 107) {
            bytes.push_back(static_cast<unsigned char>(v + 139));
        } else if (v >= 108 && v <= 1131) {
            bytes.push_back(static_cast<unsigned char>((v - 108) / 256 + 247));
            bytes.push_back(static_cast<unsigned char>((v - 108) % 256));
        } else {
            bytes.push_back(static_cast<unsigned char>((-v - 108) / 256 + 251));
            bytes.push_back(static_cast<unsigned char>((-v - 108) % 256));
        }
        return *this;
    }
    CCharString& Op(int op) {
        bytes.push_back(static_cast<unsigned char>(op));
        return *this;
    }
    CCharString& Esc(int op) { return Op(12).Op(op); }
};

// Type 1 operators and Type 2 operators used by the tests.
enum {
    kHStem = 1,
    kVStem = 3,
    kRLineTo = 5,
    kRRCurveTo = 8,
    kClosePath = 9,
    kCallSubr = 10,
    kReturn = 11,
    kHsbw = 13,
    kEndChar = 14,
    // Type 2 only. The mask bytes follow the operator directly and are not numbers, so they are
    // pushed onto bytes by hand.
    kHintMask = 19,
    kRMoveTo = 21,
    kCallGSubr = 29,
    // The second byte of an escape, meant for Esc; passed to Op, 6 would be hlineto.
    kSeac = 6
};

// Returns a raw buffer that the caller must hand on or free. Empty input still gets one byte, so
// the result is a real allocation, and memcpy is skipped because data() of an empty vector may be
// null.
inline unsigned char* CopyOut(const std::vector<unsigned char>& b) {
    auto* p = static_cast<unsigned char*>(BSE::AllocateOrThrow(b.empty() ? 1 : b.size()));
    if (!b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

// A Type 1 program of glyphs given by name and charstring.
inline void SetType1Glyphs(PDF::CFontProgramType1& p,
                           const std::vector<std::pair<const char*, std::vector<unsigned char>>>& glyphs) {
    PFB::CPFB& m = p.GetModel();
    // The slots must exist before the loop fills them by index. Only names and charstrings are
    // replaced, and the program's Clear is left to the caller.
    m.ResizeGlyphs(static_cast<int>(glyphs.size()));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        m.m_aszGlyphNames[i] = m.AddString(glyphs[i].first);
        m.SetCharString(static_cast<int>(i), CopyOut(glyphs[i].second),
                        static_cast<std::int64_t>(glyphs[i].second.size()));
    }
}

} // namespace programtest
