// TrueType and OpenType programs for the tests: fixture fonts made by
// truetype_fixture.py, installed fonts, and what fontTools reads from a written program
// (font_dump.py).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/programs/truetypeprogram.h"
#include "program_test_util.h"
#include "streams/filestream.h"

namespace truetypetest {

inline std::string Shell(const std::string& command) {
    return programtest::RunCommand(command);
}

inline std::string Temp(const std::string& name) {
    return "/tmp/pdfa_tt_" + std::to_string(getpid()) + "_" + name;
}

template <class P> std::unique_ptr<P> ReadFile(const std::string& path, const unsigned short* member = nullptr) {
    auto p = std::make_unique<P>();
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!file->IsValid())
        return nullptr;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), true));
    if (!p->Read(in.Get(), member, true))
        return nullptr;
    return p;
}

// A fixture font of truetype_fixture.py with the options given, read as a TrueType
// program; the file goes with the object.
class CFixture {
public:
    CFixture(const std::string& name, const std::string& options) : m_path(Temp(name)) {
        Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_fixture.py' '" + m_path + "' " + options);
        m_program = ReadFile<PDF::CFontProgramTrueType>(m_path);
    }
    ~CFixture() {
        std::remove(m_path.c_str());
        std::remove((m_path + ".out").c_str());
    }
    PDF::CFontProgramTrueType* operator->() const { return m_program.get(); }
    PDF::CFontProgramTrueType& operator*() const { return *m_program; }
    explicit operator bool() const { return m_program != nullptr; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<PDF::CFontProgramTrueType> m_program;
};

// Writes the program to the path and answers what font_dump.py prints of it (with the
// glyphs given); empty when the program cannot be written.
inline std::string WriteAndDump(PDF::CFontProgram& p, const std::string& path, const std::string& glyphs = "") {
    const std::string bytes = programtest::WriteProgram(p);
    if (bytes.empty())
        return std::string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/font_dump.py' '" + path + "' " + glyphs + " 2>&1");
}

// The lines of a dump that start with the prefix.
inline std::vector<std::string> Lines(const std::string& dump, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

} // namespace truetypetest
