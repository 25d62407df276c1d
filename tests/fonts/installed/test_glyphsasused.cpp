// The glyphs of an installed CFF program are read from its file as they are used: the program
// made from the file holds none of them, a copy and its subset read only the glyphs they keep
// and write what the same steps write on a program read whole, and the file is open only while
// a program or a copy of it has glyphs left to read (it goes with the last of them). An installed
// TrueType program likewise reads its tables and leaves glyf in the file until its subset takes
// the glyphs it keeps. The fonts, of 300 glyphs, are made with fontTools (cff_glyphs_fixture.py).
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "fonts/installed/installedfont.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "installed_test_util.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

using namespace installedtest;

constexpr int kGlyphs = 300;

// The fixture font in the folder; empty when fontTools could not make it.
std::string MakeFont(const CTempDir& dir, const char* name, const char* kind = "") {
    const std::string path = dir / name;
    const std::string command = "/usr/bin/python3 " PDFA_TEST_SOURCE_DIR "/cff_glyphs_fixture.py '" + path + "' " +
                                std::to_string(kGlyphs) + " " + kind + " 2>&1";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return path;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes to the path, which it answers.
std::string WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

// The program's written bytes ("" when it cannot be written).
std::string Written(PDF::CFontProgram* program) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!program->Write(out.Get()) || !out->Flush())
            return std::string();
    }
    std::string bytes(static_cast<std::size_t>(memory->GetLength()), '\0');
    memory->Reset();
    memory->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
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
    return Written(copy.get());
}

// The metrics and the character map, which come from the tables.
void ExpectMetricsAndMap(PDF::CFontProgram* program) {
    EXPECT_EQ(program->GetWidths()[7], 507);
    const unsigned short unicode = 0x4E00 + 6;
    const unsigned short* map = program->GetUnicodeToGlyphMap(1, &unicode);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 7);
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
    ExpectMetricsAndMap(program.get());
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
    const Bytes data = FileBytes(path);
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
        const std::string damaged = WriteFile(dir / "damaged.otf", c.bytes);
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

PDF::CFontProgramTrueType* TrueType(const std::unique_ptr<PDF::CFontProgram>& program) {
    return dynamic_cast<PDF::CFontProgramTrueType*>(program.get());
}

int GlyphsRead(const std::unique_ptr<PDF::CFontProgram>& program) {
    return TrueType(program)->GetModel().GetGlyphReadCount();
}

// The steps of an embedding on a program: a copy of glyph 150 for a code, the glyphs kept with the
// components of those kept, the subset; its written bytes.
std::string CopyKeepAndWrite(PDF::CFontProgram* program, std::initializer_list<int> keep) {
    const int copy = program->DuplicateGlyph(150, 0x41, nullptr);
    if (copy != kGlyphs + 1)
        return std::string();
    unsigned char* usage = program->GetBuffer();
    for (int g : keep)
        usage[g] = 1;
    usage[copy] = 1;
    if (!program->CompleteSubset() || !program->Subset(0))
        return std::string();
    return Written(program);
}

TEST(GlyphsAsUsed, AnInstalledTrueTypeProgramReadsTheGlyphsItUses) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.ttf", "ttf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    const auto installed = Installed(path);
    ASSERT_FALSE(installed->m_mainName.IsEmpty());
    std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
    ASSERT_NE(TrueType(program), nullptr);
    ASSERT_EQ(program->GetGlyphCount(), kGlyphs + 1);
    EXPECT_TRUE(TrueType(program)->ReadsGlyphsFromFile());
    EXPECT_EQ(GlyphsRead(program), 0);
    EXPECT_EQ(OpenCount(path), 1) << "the program reads its glyphs from the file";
    ExpectMetricsAndMap(program.get());
    EXPECT_EQ(GlyphsRead(program), 0);
    const auto* path7 = dynamic_cast<const PDF::CFontProgram::CPath*>(program->GetOutline(7, false));
    ASSERT_NE(path7, nullptr);
    EXPECT_EQ(path7->m_nPoints, 4) << "a move and three lines";
    EXPECT_EQ(GlyphsRead(program), 1);
    // A composite reads its components.
    const auto* compound = dynamic_cast<const PDF::CFontProgram::CCompound*>(program->GetOutline(kGlyphs, false));
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->GetCount(), 2);
    EXPECT_EQ(compound->m_aComponents[1].glyph, 2);
    EXPECT_EQ(compound->m_aComponents[1].m[5], 300);
    EXPECT_EQ(GlyphsRead(program), 4);

    // Copying a glyph, closing the subset over components and subsetting read the glyphs kept
    // alone, and write what the same steps write on the program read whole.
    const std::string subset = CopyKeepAndWrite(program.get(), {3, 150, kGlyphs});
    std::unique_ptr<PDF::CFontProgram> whole = ReadWhole(path);
    ASSERT_NE(whole, nullptr);
    const std::string wholeSubset = CopyKeepAndWrite(whole.get(), {3, 150, kGlyphs});
    ASSERT_FALSE(subset.empty());
    EXPECT_EQ(subset, wholeSubset);
    EXPECT_FALSE(TrueType(program)->ReadsGlyphsFromFile()) << "the subset holds its glyphs";
    EXPECT_EQ(program->GetGlyphCount(), kGlyphs + 2);
    whole.reset();
    EXPECT_EQ(OpenCount(path), 0) << "the subset let the file go";
    const auto* copy = dynamic_cast<const PDF::CFontProgram::CPath*>(program->GetOutline(kGlyphs + 1, false));
    ASSERT_NE(copy, nullptr) << "the copy of glyph 150";
    EXPECT_EQ(copy->m_aPoints[2].x, 100 + 150);
}

TEST(GlyphsAsUsed, ATrueTypeProgramGivesTheFileBackWhenItGoes) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.ttf", "ttf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    const auto installed = Installed(path);
    std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
    ASSERT_NE(TrueType(program), nullptr);
    ASSERT_NE(program->GetOutline(12, false), nullptr);
    EXPECT_EQ(OpenCount(path), 1);
    program.reset();
    EXPECT_EQ(OpenCount(path), 0);
    // A program written whole reads the rest of its glyphs and lets the file go.
    program.reset(installed->CreateProgram());
    ASSERT_NE(TrueType(program), nullptr);
    std::unique_ptr<PDF::CFontProgram> whole = ReadWhole(path);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Written(program.get()), Written(whole.get()));
    EXPECT_FALSE(TrueType(program)->ReadsGlyphsFromFile());
    whole.reset();
    EXPECT_EQ(OpenCount(path), 0);
}

TEST(GlyphsAsUsed, ADamagedTrueTypeFileGivesWhatAWholeReadGives) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.ttf", "ttf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    const Bytes data = FileBytes(path);
    std::size_t glyfRecord = 0;
    const std::size_t glyf = TableOffset(data, "glyf", &glyfRecord), loca = TableOffset(data, "loca");
    ASSERT_NE(glyf, 0u);
    ASSERT_NE(loca, 0u);
    ASSERT_EQ(data[TableOffset(data, "head") + 51], 0) << "the fixture's loca is short";
    auto glyphAt = [&](int g) { return glyf + 2 * ((std::size_t(data[loca + 2 * g]) << 8) | data[loca + 2 * g + 1]); };
    Bytes beyond = data; // loca places glyph 100 beyond glyf
    Put16(beyond, loca + 200, 0xFFF0);
    Bytes unordered = data; // glyph 100 begins where glyph 102 does, after glyph 101
    Put16(unordered, loca + 200, (data[loca + 204] << 8) | data[loca + 205]);
    Bytes undecodable = data; // glyph 150 claims more points than its bytes hold
    Put16(undecodable, glyphAt(150) + 10, 0x7FFF);
    Bytes cut = data; // glyf claims more than the file holds
    Put16(cut, glyfRecord + 12, 0x7FFF);
    const struct {
        const char* name;
        Bytes bytes;
        bool deferred;
    } cases[] = {
        {"loca beyond glyf", beyond, false},
        {"loca out of order", unordered, false},
        {"a glyph that does not decode", undecodable, true},
        {"glyf beyond the file", cut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = WriteFile(dir / "damaged.ttf", c.bytes);
        const auto installed = Installed(damaged);
        std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
        std::unique_ptr<PDF::CFontProgram> whole = ReadWhole(damaged);
        ASSERT_NE(TrueType(program), nullptr);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(TrueType(program)->ReadsGlyphsFromFile(), c.deferred) << "a loca to repair is read whole";
        EXPECT_EQ(program->GetGlyphCount(), whole->GetGlyphCount());
        EXPECT_EQ(program->GetOutline(150, false) != nullptr, whole->GetOutline(150, false) != nullptr);
        const std::string subset = CopyKeepAndWrite(program.get(), {3, 99, 100, 150, kGlyphs});
        EXPECT_FALSE(subset.empty());
        const std::string wholeSubset = CopyKeepAndWrite(whole.get(), {3, 99, 100, 150, kGlyphs});
        EXPECT_EQ(subset, wholeSubset);
        program.reset();
        whole.reset();
        EXPECT_EQ(OpenCount(damaged), 0);
    }
}

// Tailors the program to widths of 600 for the codes 32 to 126, which name the glyphs g32 to g126.
bool TailorTo600(PDF::CFontProgram* program) {
    static std::vector<std::string> names;
    std::vector<const char*> table(256, nullptr);
    std::vector<double> widths(256, 0);
    names.resize(256);
    for (int c = 32; c < 127; ++c) {
        names[c] = "g" + std::to_string(c);
        table[c] = names[c].c_str();
        widths[c] = 600;
    }
    const std::u16string name = u"Tailored";
    return dynamic_cast<PDF::CFontProgramTrueType*>(program)->Tailor(
        reinterpret_cast<const unsigned short*>(name.c_str()), table.data(), widths.data(), 256, nullptr);
}

TEST(GlyphsAsUsed, ATailoredTrueTypeProgramReadsTheGlyphsGivenWidths) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "large.ttf", "ttflong");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    ASSERT_EQ(FileBytes(path)[TableOffset(FileBytes(path), "head") + 51], 1) << "the fixture's loca is long";
    const auto installed = Installed(path);
    std::unique_ptr<PDF::CFontProgram> program(installed->CreateProgram());
    std::unique_ptr<PDF::CFontProgram> whole = ReadWhole(path);
    ASSERT_NE(TrueType(program), nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(program->GetOutline(200, false), nullptr) << "read before the tailoring";
    ASSERT_TRUE(TailorTo600(program.get()));
    ASSERT_TRUE(TailorTo600(whole.get()));
    EXPECT_TRUE(TrueType(program)->ReadsGlyphsFromFile());
    EXPECT_EQ(GlyphsRead(program), 127 - 32 + 1) << "the glyphs given widths and the one read before";
    EXPECT_EQ(program->GetWidths()[100], 600);
    EXPECT_EQ(program->GetWidths()[200], whole->GetWidths()[200]);
    // Each glyph reads as in the program tailored whole: those scaled to their widths, and those
    // written anew when they are read.
    for (int g : {40, 100, 200, 250, kGlyphs}) {
        SCOPED_TRACE(g);
        const auto* a = program->GetOutline(g, false);
        const auto* b = whole->GetOutline(g, false);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->m_nKind, b->m_nKind);
        if (a->m_nKind == 0) {
            const auto& pa = static_cast<const PDF::CFontProgram::CPath*>(a)->m_aPoints;
            const auto& pb = static_cast<const PDF::CFontProgram::CPath*>(b)->m_aPoints;
            ASSERT_EQ(pa.size(), pb.size());
            for (std::size_t i = 0; i < pa.size(); ++i)
                EXPECT_TRUE(pa[i].x == pb[i].x && pa[i].y == pb[i].y) << i;
        }
    }
    EXPECT_EQ(GlyphsRead(program), 127 - 32 + 1 + 4) << "glyphs 250 and 300 and the components 1 and 2";
    // Written whole, and copied, closed and subset, it is the program tailored whole.
    std::unique_ptr<PDF::CFontProgram> again(installed->CreateProgram());
    std::unique_ptr<PDF::CFontProgram> wholeAgain = ReadWhole(path);
    ASSERT_TRUE(TailorTo600(again.get()));
    ASSERT_TRUE(TailorTo600(wholeAgain.get()));
    const std::string written = Written(again.get());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, Written(wholeAgain.get()));
    const std::string subset = CopyKeepAndWrite(program.get(), {3, 100, 250, kGlyphs});
    ASSERT_FALSE(subset.empty());
    EXPECT_EQ(subset, CopyKeepAndWrite(whole.get(), {3, 100, 250, kGlyphs}));
    program.reset();
    whole.reset();
    again.reset();
    wholeAgain.reset();
    EXPECT_EQ(OpenCount(path), 0);
}

TEST(GlyphsAsUsed, ProgramsKeepABoundedNumberOfFilesOpen) {
    CTempDir dir;
    const std::string path = MakeFont(dir, "glyphs.ttf", "ttf");
    if (path.empty())
        GTEST_SKIP() << "fontTools could not make the font";
    const int held = PDF::CInstalledFont::GetHeldFileCount();
    // The programs of one font share its file.
    {
        const auto installed = Installed(path);
        std::vector<std::unique_ptr<PDF::CFontProgram>> programs;
        for (int k = 0; k < 100; ++k) {
            programs.emplace_back(installed->CreateProgram());
            ASSERT_NE(TrueType(programs.back()), nullptr);
            EXPECT_TRUE(TrueType(programs.back())->ReadsGlyphsFromFile());
        }
        EXPECT_EQ(OpenCount(path), 1);
        EXPECT_EQ(PDF::CInstalledFont::GetHeldFileCount(), held + 1);
        ASSERT_NE(programs[3]->GetOutline(12, false), nullptr);
        EXPECT_EQ(Written(programs[3].get()), Written(programs[97].get()));
        programs.clear();
        EXPECT_EQ(OpenCount(path), 0);
    }
    // More fonts than files may be held: the programs of those beyond the bound read them whole.
    const Bytes font = FileBytes(path);
    std::vector<std::unique_ptr<PDF::CInstalledFont>> fonts;
    std::vector<std::unique_ptr<PDF::CFontProgram>> programs;
    int deferred = 0, open = 0;
    for (int k = 0; k < 100; ++k) {
        fonts.push_back(Installed(WriteFile(dir / ("copy" + std::to_string(k) + ".ttf"), font)));
        programs.emplace_back(fonts.back()->CreateProgram());
        ASSERT_NE(TrueType(programs.back()), nullptr);
        deferred += TrueType(programs.back())->ReadsGlyphsFromFile() ? 1 : 0;
        open += OpenCount(dir / ("copy" + std::to_string(k) + ".ttf"));
    }
    EXPECT_GT(deferred, 0);
    EXPECT_LT(deferred, 100);
    EXPECT_EQ(open, deferred);
    EXPECT_EQ(PDF::CInstalledFont::GetHeldFileCount(), held + deferred);
    const std::string first = Written(programs.front().get()), last = Written(programs.back().get());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, last);
    programs.clear();
    EXPECT_EQ(PDF::CInstalledFont::GetHeldFileCount(), held);
}

} // namespace
