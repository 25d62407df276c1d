// Creating font programs from font data: the class the first bytes call for, collection
// members by name, and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "fonts/programs/cffprogram.h"
#include "fonts/programs/collection.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// CollectionMembersByName relies on this file's ten members and their order, with kr at index 1
// and sc at 2.
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A file that cannot be opened gives an empty string, not an error. In the table of signatures a
// font that is not installed therefore shows up as eNone and fails its case.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps the raw pointer from the factory so that each test frees its program. Without a name, a
// collection yields its first member.
std::unique_ptr<PDF::CFontProgram> Create(const std::string& bytes, const unsigned short* name = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(memory.Get(), name, false));
}

// The bare CFF data of an OpenType font, by fontTools.
std::string CFFBytes(const std::string& otf) {
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
    // characters.
    char name[] = "/tmp/cffbytesXXXXXX";
    const int fd = mkstemp(name);
    // Only the unique name is wanted; Python opens the file again by itself.
    if (fd >= 0)
        close(fd);
    // The newlines inside the double quotes reach Python as line ends. The table tag 'CFF ' needs
    // its trailing space, since tags are four characters long.
    const std::string command =
        "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
        "open(sys.argv[2], 'wb').write(TTFont(sys.argv[1]).getTableData('CFF '))\" '" +
        otf + "' " + name;
    std::string bytes;
    // When Python or fontTools fails, bytes stays empty, and the caller's check of the size
    // reports it.
    if (std::system(command.c_str()) == 0)
        bytes = FileBytes(name);
    std::remove(name);
    return bytes;
}

enum EKind { eNone, eTrueType, eOpenType, eType1, eType1C };

} // namespace

namespace {

// A dynamic_cast also succeeds on an object of a derived class, so a class that derives from
// another in this list has to be asked for first. Keep that order when adding one. A program of
// none of these classes gives eNone, just as null does.
EKind KindOf(const PDF::CFontProgram* p) {
    if (p == nullptr)
        return eNone;
    if (dynamic_cast<const PDF::CFontProgramOpenType*>(p) != nullptr)
        return eOpenType;
    if (dynamic_cast<const PDF::CFontProgramTrueType*>(p) != nullptr)
        return eTrueType;
    if (dynamic_cast<const PDF::CFontProgramType1C*>(p) != nullptr)
        return eType1C;
    if (dynamic_cast<const PDF::CFontProgramType1*>(p) != nullptr)
        return eType1;
    return eNone;
}

TEST(FontProgramCreate, SignaturesChooseTheClass) {
    const std::string ttf = FileBytes(kDejaVu);
    std::string trueTag = ttf;
    // Only the four-byte tag at the start changes; the table directory and the tables stay as they
    // are.
    trueTag.replace(0, 4, "true");
    const std::string cff = CFFBytes("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    // Stops the test before bytes 2 and 3 are overwritten in a string that may be empty.
    ASSERT_GT(cff.size(), 4u);
    std::string badHeader = cff, badOffSize0 = cff, badOffSize5 = cff;
    // A CFF header holds the major version, minor version, header size and offset size, one byte
    // each. Byte 2 is the header size and byte 3 the offset size, for which 0 and 5 lie just
    // outside the valid 1 to 4.
    badHeader[2] = 9;
    badOffSize0[3] = 0;
    badOffSize5[3] = 5;
    // The three-byte case passes its length because the zero in the literal would otherwise end
    // the string. The 40 bytes of the truncated font hold the 12-byte header, one 16-byte table
    // record and 12 bytes of the second.
    struct SCase {
        const char* what;
        std::string bytes;
        EKind kind;
    } cases[] = {
        {"0x00010000", ttf, eTrueType},
        {"true", trueTag, eTrueType},
        {"PFB", FileBytes("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"), eType1},
        {"PFA", FileBytes("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"), eType1},
        {"CFF", cff, eType1C},
        {"CFF header size 9", badHeader, eNone},
        {"CFF offset size 0", badOffSize0, eNone},
        {"CFF offset size 5", badOffSize5, eNone},
        {"three bytes", std::string("\x01\x00\x04", 3), eNone},
        {"empty", std::string(), eNone},
        {"truncated TrueType", ttf.substr(0, 40), eNone},
        {"OTTO", FileBytes("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"), eOpenType},
        {"ttcf with OTTO members", FileBytes(kCJK), eOpenType},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = Create(c.bytes);
        EXPECT_EQ(KindOf(p.get()), c.kind);
    }
    EXPECT_EQ(PDF::CFontProgram::Create(nullptr, nullptr, false), nullptr);
}

// Turns each byte into one UTF-16 unit, which is right for ASCII names but not for UTF-8 beyond
// ASCII. The cast keeps bytes from 0x80 up from being sign-extended.
std::u16string U16(const char* s) {
    std::u16string t;
    for (; *s != 0; ++s)
        t.push_back(static_cast<unsigned char>(*s));
    return t;
}

TEST(FontProgramCreate, CollectionMembersByName) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(kCJK, BSE::CFileStream::eRead));
    ASSERT_TRUE(file->IsValid());
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get()));
    PDF::CTrueTypeCollection members(in.Get());
    // Fatal on purpose, as members[2] is used next.
    ASSERT_EQ(members.GetCount(), 10u);
    EXPECT_EQ(members[2].m_nIndex, 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(members[2].m_name.GetData())),
              u"NotoSansCJKsc-Regular");
    // The converted name lives only for the call, while the result points to an entry of members
    // and stays usable after it.
    auto find = [&](const char* name) {
        const std::u16string n = U16(name);
        return members.Find(reinterpret_cast<const unsigned short*>(n.c_str()));
    };
    ASSERT_NE(find("NotoSansCJKkr-Regular"), nullptr);
    EXPECT_EQ(find("NotoSansCJKkr-Regular")->m_nIndex, 1);
    // Spaces in the wanted name are ignored, but case is not, as the lower-case lookup below
    // shows. A null name gives the first member.
    ASSERT_NE(find("Noto Sans CJKkr-Regular"), nullptr);
    EXPECT_EQ(find("Noto Sans CJKkr-Regular")->m_nIndex, 1);
    EXPECT_EQ(find("notosanscjkkr-regular"), nullptr);
    EXPECT_EQ(members.Find(nullptr), &members[0]);

    // Every member by its name, with and without spaces, is created as an OpenType
    // program of that member.
    const std::string bytes = FileBytes(kCJK);
    for (std::size_t i = 0; i < members.GetCount(); ++i) {
        // Skips the 8 units of "NotoSans" and puts the spaced form in front, so
        // "NotoSansCJKkr-Regular" becomes "Noto Sans CJKkr-Regular".
        const std::u16string spaced = std::u16string(u"Noto Sans ") +
                                      (reinterpret_cast<const char16_t*>(members[i].m_name.GetData()) + 8);
        for (const std::u16string& n :
             {std::u16string(reinterpret_cast<const char16_t*>(members[i].m_name.GetData())), spaced}) {
            auto p = Create(bytes, reinterpret_cast<const unsigned short*>(n.c_str()));
            ASSERT_EQ(KindOf(p.get()), eOpenType);
            // The program reports the stored name, without spaces, whichever spelling was asked
            // for.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p->GetFontName())),
                      reinterpret_cast<const char16_t*>(members[i].m_name.GetData()));
            EXPECT_GT(p->GetGlyphCount(), 60000);
        }
    }
}

TEST(FontProgramCreate, CollectionOfTrueTypeMembers) {
    char name[] = "/tmp/ttcXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    const std::string script =
        "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont, TTCollection\n"
        "c = TTCollection()\nc.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]\n"
        "c.save(sys.argv[3])\" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf ";
    // The script text ends in a space, so the temporary name becomes its third argument, the file
    // to save to.
    ASSERT_EQ(std::system((script + name).c_str()), 0);
    const std::string bytes = FileBytes(name);
    std::remove(name);
    auto first = Create(bytes);
    ASSERT_EQ(KindOf(first.get()), eTrueType);
    // The glyph count tells the members apart: 6253 belongs to DejaVu Sans, which was put in
    // first.
    EXPECT_EQ(first->GetGlyphCount(), 6253);
    const std::u16string liberation = u"Liberation Sans";
    auto second = Create(bytes, reinterpret_cast<const unsigned short*>(liberation.c_str()));
    ASSERT_EQ(KindOf(second.get()), eTrueType);
    EXPECT_NE(second->GetGlyphCount(), 6253);

    // A member count beyond what the file holds is refused.
    std::string bad = bytes;
    // Byte 8 is the high byte of the big-endian member count, so 2 becomes 0x7F000002, or
    // 2130706434. The list must then come out empty, not cut down to the members that could be
    // read.
    bad[8] = '\x7F';
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bad.data(), bad.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get()));
    PDF::CTrueTypeCollection members(in.Get());
    EXPECT_EQ(members.GetCount(), 0u);
}

} // namespace
