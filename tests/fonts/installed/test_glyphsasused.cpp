// The glyphs of an installed CFF program are read from its file as they are used: the program
// made from the file holds none of them, a copy and its subset read only the glyphs they keep
// and write what the same steps write on a program read whole, and the file is open only while
// a program or a copy of it has glyphs left to read (it goes with the last of them). The font, of 300 glyphs, is made with
// fontTools (cff_glyphs_fixture.py).
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "fonts/installed/installedfont.h"
#include "fonts/programs/opentypeprogram.h"
#include "installed_test_util.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

using namespace installedtest;

constexpr int kGlyphs = 300;

// The fixture font in the folder; empty when fontTools could not make it.
std::string MakeFont(const CTempDir& dir, const char* name) {
    const std::string path = dir / name;
    const std::string command = "/usr/bin/python3 " PDFA_TEST_SOURCE_DIR "/cff_glyphs_fixture.py '" + path + "' " +
                                std::to_string(kGlyphs) + " 2>&1";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return path;
}

// How many of this process's open files are the file at path.
int OpenCount(const std::string& path) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr)
        return -1;
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[PATH_MAX];
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t k = ::readlink(proc.c_str(), link, sizeof link - 1);
        if (k <= 0)
            continue;
        link[k] = 0;
        n += std::string(link) == real ? 1 : 0;
    }
    return n;
}

std::unique_ptr<PDF::CInstalledFont> Installed(const std::string& path) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), false, 8192));
    return std::make_unique<PDF::CInstalledFont>(in.Get(), nullptr);
}

// The program read whole, as an embedded program is.
std::unique_ptr<PDF::CFontProgram> ReadWhole(const std::string& path) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(file.Get(), nullptr, true));
}

const CFF::CIndex& Glyphs(PDF::CFontProgram* program) {
    if (auto* open = dynamic_cast<PDF::CFontProgramOpenType*>(program))
        return open->GetOutlinePart().GetFont()->charStrings;
    return dynamic_cast<PDF::CFontProgramType1C*>(program)->GetFont()->charStrings;
}

// The bare CFF copy of the program with the glyphs kept, subset, and its bytes.
std::string KeepGlyphs(PDF::CFontProgram* program, std::unique_ptr<PDF::CFontProgram>& copy,
                       std::initializer_list<int> keep) {
    copy.reset(dynamic_cast<PDF::CFontProgramOpenType*>(program)->Clone());
    if (!copy)
        return std::string();
    unsigned char* usage = copy->GetBuffer();
    for (int g : keep)
        usage[g] = 1;
    copy->Subset(0);
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!copy->Write(out.Get()) || !out->Flush())
            return std::string();
    }
    std::string bytes(static_cast<std::size_t>(memory->GetLength()), '\0');
    memory->Reset();
    memory->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

TEST(GlyphsAsUsed, AnInstalledProgramReadsTheGlyphsItUses) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.otf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    const auto installed = Installed(path);
    ASSERT_FALSE(installed->m_mainName.IsEmpty());
    std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->GetGlyphCount(), kGlyphs + 1);
    EXPECT_EQ(Glyphs(program.get()).GetReadCount(), 0);
    EXPECT_EQ(OpenCount(path), 1) << "the program reads its glyphs from the file";
    // The metrics and the character map come from the tables.
    EXPECT_EQ(program->GetWidths()[7], 507);
    const unsigned short unicode = 0x4E00 + 6;
    const unsigned short* map = program->GetUnicodeToGlyphMap(1, &unicode);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 7);
    EXPECT_EQ(Glyphs(program.get()).GetReadCount(), 0);
    ASSERT_NE(program->GetOutline(7, false), nullptr);
    EXPECT_EQ(Glyphs(program.get()).GetReadCount(), 1);

    // The subset of a copy reads the glyphs it keeps and writes what a whole read's does.
    std::unique_ptr<PDF::CFontProgram> copy, wholeCopy;
    const std::string subset = KeepGlyphs(program.get(), copy, {0, 3, 150, 299});
    std::unique_ptr<PDF::CFontProgram> whole = ReadWhole(path);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Glyphs(whole.get()).GetReadCount(), kGlyphs + 1);
    const std::string wholeSubset = KeepGlyphs(whole.get(), wholeCopy, {0, 3, 150, 299});
    ASSERT_FALSE(subset.empty());
    EXPECT_EQ(subset, wholeSubset);
    EXPECT_EQ(copy->GetGlyphCount(), 4) << ".notdef and the glyphs kept";
    EXPECT_EQ(Glyphs(program.get()).GetReadCount(), 1) << "the copy's reads are its own";
    whole.reset();
    wholeCopy.reset();
    EXPECT_EQ(OpenCount(path), 1) << "the program and its copy share the file";
    program.reset();
    // Glyph 0 kept its place in the subset, unread (the write read it and did not keep it).
    EXPECT_EQ(Glyphs(copy.get()).GetReadCount(), 3);
    EXPECT_EQ(OpenCount(path), 1);
    copy.reset();
    EXPECT_EQ(OpenCount(path), 0) << "the file goes with the last copy";
}

TEST(GlyphsAsUsed, ACopyKeepsTheFileWhileItHasGlyphsToRead) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.otf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    const auto installed = Installed(path);
    std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
    ASSERT_NE(program, nullptr);
    std::unique_ptr<PDF::CFontProgram> copy(dynamic_cast<PDF::CFontProgramOpenType*>(program.get())->Clone());
    ASSERT_NE(copy, nullptr);
    program.reset();
    EXPECT_EQ(OpenCount(path), 1);
    EXPECT_EQ(Glyphs(copy.get()).GetReadCount(), 0);
    const auto* outline = dynamic_cast<const PDF::CFontProgram::CPath*>(copy->GetOutline(299, false));
    ASSERT_NE(outline, nullptr) << "a copy reads its glyphs after the program is gone";
    EXPECT_GT(outline->m_nPoints, 3);
    copy.reset();
    EXPECT_EQ(OpenCount(path), 0);
}

TEST(GlyphsAsUsed, ADamagedFileGivesWhatAWholeReadGives) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.otf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    Bytes data;
    {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t record = 0;
    const std::size_t cff = TableOffset(data, "CFF ", &record);
    ASSERT_NE(cff, 0u);
    Bytes claims = data; // the CFF table's length claims a megabyte more than the file holds
    const std::uint32_t length = U32(data, record + 12) + (1u << 20);
    for (int k = 0; k < 4; ++k)
        claims[record + 12 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(length >> (24 - 8 * k));
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut inside the glyphs", Bytes(data.begin(), data.end() - 1500)},
        {"cut after the CFF table's start", Bytes(data.begin(), data.begin() + static_cast<long>(cff) + 40)},
        {"CFF length beyond the file", claims},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = dir / "damaged.otf";
        std::ofstream(damaged, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        const auto installed = Installed(damaged);
        std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
        const std::unique_ptr<PDF::CFontProgram> whole = ReadWhole(damaged);
        EXPECT_EQ(program != nullptr, whole != nullptr);
        if (program != nullptr && whole != nullptr)
            EXPECT_EQ(program->GetGlyphCount(), whole->GetGlyphCount());
        // The reader reports a table (the CFF table too) cut short.
        if (auto* open = dynamic_cast<PDF::CFontProgramOpenType*>(whole.get()))
            EXPECT_TRUE(open->GetTablePart().GetModel().m_bTableCut);
        program.reset();
        EXPECT_EQ(OpenCount(damaged), 0);
    }
}

} // namespace
