// fonttool program: the printed description, and subsets of "Hello, World" checked
// with t1disasm and fontTools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
// Nine different characters, counting the space and the comma; the glyph count expected of the
// Type 1 subset depends on it.
const char* const kText = "Hello, World";

// Looks beside the running test binary, so the working directory does not matter, but fonttool has
// to be built into the same directory. The /proc link ties this to Linux.
std::string Tool() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "fonttool").string();
}

// The status is the raw value from pclose, not the exit code, so compare it only with 0. If the
// pipe cannot be opened it is left untouched, which is why callers start it at -1.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        const int rc = pclose(pipe);
        if (status != nullptr)
            *status = rc;
    }
    return out;
}

// The process id keeps test runs in parallel from writing over each other's files; within one
// process the names must differ.
std::string Temp(const char* name) {
    return "/tmp/pdfa_program_" + std::to_string(getpid()) + "_" + name;
}

// Passes kText as the subset's text, so it suits only subsets made from that string.
std::string Oracle(const char* kind, const char* original, const std::string& subset) {
    return Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/subset_oracle.py' " + std::string(kind) + " '" +
                 original + "' '" + subset + "' '" + kText + "'");
}

TEST(FontToolProgram, DescribesAType1Font) {
    int rc = -1;
    const std::string out = Shell(Tool() + " program " + kSansT1 + " --text 'Hi'", &rc);
    EXPECT_EQ(rc, 0);
    // Each line is searched for on its own, so their order is free. The closing newline makes the
    // value match to its end: "glyphs 855" would also be found in "glyphs 8550".
    for (const char* line : {"class Type1\n", "glyphs 855\n", "name NimbusSans-Regular\n", "flags 32\n",
                             "bbox -210 -299 1032 1075\n", "char 'H' glyph 8 width 722\n", "weight 400\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    // The redirection brings the error message into the pipe, and the same call replaces the 0
    // left in rc by the first run.
    EXPECT_NE(Shell(Tool() + " program /nonexistent.t1 2>&1", &rc).find("no font program read"),
              std::string::npos);
    EXPECT_NE(rc, 0);
}

TEST(FontToolProgram, Type1SubsetReadsBack) {
    const std::string out = Temp("s.t1");
    int rc = -1;
    const std::string text =
        Shell(Tool() + " program " + kSansT1 + " --text '" + kText + "' --subset " + out, &rc);
    ASSERT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("subset "), std::string::npos);
    // Ten glyphs are the nine different characters of the text plus .notdef. The text before the
    // plus sign is not compared.
    EXPECT_NE(text.find("+NimbusSans-Regular glyphs 10"), std::string::npos) << text;
    const std::string disasm = Shell("t1disasm '" + out + "'", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(disasm.find("/H {"), std::string::npos);
    EXPECT_NE(disasm.find("/comma {"), std::string::npos);
    // The text has no capital A, so finding its charstring would mean that unused glyphs were
    // kept.
    EXPECT_EQ(disasm.find("/A {"), std::string::npos);
    EXPECT_EQ(Oracle("t1", kSansT1, out), "ok\n");
    std::remove(out.c_str());
}

TEST(FontToolProgram, CFFSubsetsKeepCharstrings) {
    if (!fs::exists(kSansOTF))
        GTEST_SKIP();
    const std::string named = Temp("s.cff"), cid = Temp("c.cff");
    int rc = -1;
    Shell(Tool() + " program " + kSansOTF + " --text '" + kText + "' --subset " + named, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Oracle("cff", kSansOTF, named), "ok\n");
    // The same font and text, but option 1 asks for a CID-keyed subset, which gets its own oracle
    // mode.
    Shell(Tool() + " program " + kSansOTF + " --text '" + kText + "' --subset " + cid + " --option 1", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Oracle("cid", kSansOTF, cid), "ok\n");
    // The tool also has to read its own output and recognise it as CID-keyed.
    const std::string again = Shell(Tool() + " program " + cid);
    EXPECT_NE(again.find("cid yes"), std::string::npos) << again;
    std::remove(named.c_str());
    std::remove(cid.c_str());
}

TEST(FontToolProgram, TrueTypeSubsetsKeepGlyphs) {
    const std::string out = Temp("s.ttf");
    // Both fonts write to the same path, so each subset is checked before the next run replaces
    // it.
    for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"}) {
        int rc = -1;
        const std::string text = Shell(Tool() + " program " + font + " --text '" + kText + "' --subset " + out, &rc);
        ASSERT_EQ(rc, 0) << text;
        EXPECT_NE(text.find("subset "), std::string::npos) << text;
        // Reading back correctly is not enough, since an untouched font would do so too; this
        // message must be absent as well.
        EXPECT_EQ(text.find("nothing removed"), std::string::npos) << text;
        EXPECT_EQ(Oracle("ttf", font, out), "ok\n") << font;
    }
    std::remove(out.c_str());
}

TEST(FontToolProgram, OpenTypeSubsetsKeepCharstrings) {
    // A font and a collection member chosen by name (with spaces), the member with
    // characters that have vertical origins.
    struct SCase {
        const char* font;
        const char* member;
        // The tool selects the collection member by name, while the oracle is given its index
        // after "#"; both must mean the same member.
        const char* oracleFont;
        const char* text;
    } cases[] = {
        {kSansOTF, nullptr, kSansOTF, kText},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK JP",
         "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#0", "Hello, \u4e16\u754c\u2030\u2103"},
    };
    const std::string out = Temp("s.otf");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.font);
        // Goes on to the next case instead of skipping the test, so one font that is not installed
        // does not hide the other.
        if (!fs::exists(c.font))
            continue;
        int rc = -1;
        const std::string text = c.text; // UTF-8
        // Quoted because the name contains spaces; a plain font gets no option at all.
        const std::string member = c.member != nullptr ? std::string(" --member '") + c.member + "'" : "";
        const std::string printed =
            Shell(Tool() + " program " + c.font + member + " --text '" + text + "' --subset " + out, &rc);
        ASSERT_EQ(rc, 0) << printed;
        EXPECT_NE(printed.find("class OpenType\n"), std::string::npos) << printed;
        // Every character of the text must have a glyph, or the comparison below would cover less
        // than it seems to.
        EXPECT_EQ(printed.find("glyph none"), std::string::npos) << printed;
        // Built by hand because Oracle would pass kText, not this case's text.
        EXPECT_EQ(Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/subset_oracle.py' otf '" +
                        std::string(c.oracleFont) + "' '" + out + "' '" + text + "'"),
                  "ok\n");
    }
    std::remove(out.c_str());
}

} // namespace
