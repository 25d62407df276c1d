// Attachment annotations: the embedded file with its file specification and icon, checked
// with pdfdetach and qpdf, and the sound annotation with its player embedded once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "../common/qpdf_oracle.h"
#include "linearizer/pdannot.h"
#include "pd_test_util.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;

// Hands out a string through the PDByteSource interface. The position only moves forward and
// nothing sets it back, so one object serves one pass over its data.
class MemorySource : public PDByteSource {
public:
    explicit MemorySource(std::string data) : m_data(std::move(data)) {}
    std::int64_t Read(void* buffer, std::int64_t n) override {
        const std::int64_t left = static_cast<std::int64_t>(m_data.size()) - m_pos;
        // Seven bytes read through a buffer of four give 4, then 3, then 0 at the end. The
        // std::max calls keep a negative count from turning into a huge size_t in memcpy or moving
        // the position back.
        const std::int64_t k = std::min(n, left);
        std::memcpy(buffer, m_data.data() + m_pos, static_cast<std::size_t>(std::max<std::int64_t>(k, 0)));
        m_pos += std::max<std::int64_t>(k, 0);
        return k;
    }

private:
    std::string m_data;
    std::int64_t m_pos = 0;
};

// An input whose copied pages get the annotations the callback adds.
class AddingInput : public PDFInput {
public:
    std::function<void(PDPage*)> m_add;
    // The annotations go to the copied page, not to the input's page. An empty m_add is skipped,
    // since calling an empty std::function throws.
    void OnCopyPage(PDPage*, PDPage* copy) override {
        if (m_add)
            m_add(copy);
    }
};

class Attachments : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pd-attach-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_source = pdtest::MakePdf(pdtest::SimpleDocument(1));
    }
    // The environment belongs to the whole process, so the variable is removed here, where it also
    // happens after an ASSERT has ended a test early. m_dir is empty if mkdtemp failed, and then
    // there is no folder to remove.
    void TearDown() override {
        unsetenv("AUDIOPLAYER");
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    // Copies the one-page document into out.pdf with the callback adding annotations.
    bool Write(const std::function<void(PDPage*)>& add) {
        AddingInput input;
        input.m_add = add;
        if (!input.OpenBuffer(m_source.data(), static_cast<std::int64_t>(m_source.size())))
            return false;
        PDFOutput output;
        return output.OpenOutput((m_dir + "/out.pdf").c_str()) && input.CopyPages(&output, 1, -1) && output.Close();
    }
    std::string Out() const { return m_dir + "/out.pdf"; }
    std::string m_dir, m_source;
};

PDRect Rect(float a, float b, float c, float d) {
    PDRect r;
    r.m_v[0] = a, r.m_v[1] = b, r.m_v[2] = c, r.m_v[3] = d;
    return r;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Attachments, EmbeddedFileWithGraphIcon) {
    if (!qpdftest::HasQpdf() || Shell("command -v pdfdetach >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "qpdf or pdfdetach missing";
    // The fixed seed gives the same megabyte on each run.
    std::mt19937 random(7);
    std::string data(1 << 20, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    MemorySource source(data);
    std::int64_t appearance = 0;
    // An ASSERT inside the callback leaves only the callback. The failure is recorded, but Write
    // carries on and can still return true.
    ASSERT_TRUE(Write([&](PDPage* page) {
        auto* file = new PDFileAttachmentData(Rect(100, 100, 120, 120), PDString("random.bin"), &source);
        file->m_iconName = "/Graph";
        // Red is the lowest byte: 0x0000FF must come out as the fill colour "1 0 0 rg" checked at
        // the end.
        file->m_color = 0x0000FF;
        ASSERT_TRUE(file->WriteFileSpec(page->Target()));
        ASSERT_TRUE(file->WriteAppearance(page->Target()));
        // The remainder is the object's number in the output file, the form in which qpdf
        // --show-object takes it below.
        appearance = file->m_appearance % PDFile::kOutputNumber;
        EXPECT_NE(appearance, 0);
        ASSERT_TRUE(page->AddAnnot(new PDAnnot(file)));
    }));
    EXPECT_EQ(Shell("qpdf --check " + Quoted(Out()) + " >/dev/null 2>&1").m_nExit, 0);
    EXPECT_NE(Shell("pdfdetach -list " + Quoted(Out())).m_out.find("random.bin"), std::string::npos);
    ASSERT_EQ(Shell("pdfdetach -save 1 -o " + Quoted(m_dir + "/saved") + " " + Quoted(Out())).m_nExit, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of binary data.
    EXPECT_TRUE(ReadFile(m_dir + "/saved") == data);
    const std::string icon = Shell("qpdf --show-object=" + std::to_string(appearance) + " " + Quoted(Out())).m_out;
    // The icon's box starts at the origin with the size of the annotation's rectangle: 120 - 100 =
    // 20 each way.
    EXPECT_NE(icon.find("/BBox [ 0 0 20 20 ]"), std::string::npos) << icon;
    EXPECT_NE(icon.find("/Subtype /Form"), std::string::npos) << icon;
    EXPECT_NE(Shell("qpdf --json=2 " + Quoted(Out())).m_out.find("\"/Subtype\": \"/FileAttachment\""),
              std::string::npos);
    // The icon content begins with the stroke and the fill colour.
    EXPECT_NE(Shell("qpdf --qdf --object-streams=disable " + Quoted(Out()) + " - | grep -a -c '^0 G 1 0 0 rg'").m_out,
              "0\n");
}

TEST_F(Attachments, UnicodeNamesAndOpacity) {
    const std::uint16_t cyrillic[] = {0x0424, 0x0430, 0x0439, 0x043B, '.', 't', 'x', 't', 0};
    const std::uint16_t latin[] = {'c', 0x00E9, '.', 't', 'x', 't', 0};
    struct SCase {
        const std::uint16_t* name;
        // The expected /F string. The Cyrillic letters do not fit in one byte each, so a fixed
        // name stands in; 0x00E9 fits and stays as the byte E9.
        const char* f;
    } cases[] = {{cyrillic, "(file.ext)"}, {latin, "(c\xE9.txt)"}};
    for (const SCase& c : cases) {
        MemorySource source("abc");
        ASSERT_TRUE(Write([&](PDPage* page) {
            auto* file = new PDFileAttachmentData(Rect(0, 0, 20, 20), PDString(c.name), &source);
            file->m_iconName = "/Graph";
            file->m_opacity = 99; // not opaque: no icon
            ASSERT_TRUE(file->WriteFileSpec(page->Target()));
            ASSERT_TRUE(file->WriteAppearance(page->Target()));
            EXPECT_EQ(file->m_appearance, 0);
            ASSERT_TRUE(page->AddAnnot(new PDAnnot(file)));
        }));
        std::string pdf = ReadFile(Out());
        // A line break may fall between two keys, so each one becomes a space before the searches
        // for text that spans keys.
        for (std::size_t at = pdf.find("\r\n"); at != std::string::npos; at = pdf.find("\r\n", at))
            pdf.replace(at, 2, " ");
        // The /UF string opens with FE FF, the byte order mark of big-endian UTF-16.
        EXPECT_NE(pdf.find(std::string("/F ") + c.f + " /UF (\xFE\xFF"), std::string::npos);
        // The opacity is in hundredths: 99 is written as 0.99.
        EXPECT_NE(pdf.find("/CA 0.99"), std::string::npos);
        EXPECT_EQ(pdf.find("/AP"), std::string::npos);
    }
}

TEST_F(Attachments, SoundAnnotationsEmbedThePlayerOnce) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(m_dir + "/player.swf", std::ios::binary) << "FWS player";
    setenv("AUDIOPLAYER", (m_dir + "/player.swf").c_str(), 1);
    MemorySource first("ID3 one"), second("ID3 two");
    // Both sounds share this slot, which is how the second one finds the player the first one
    // wrote. Zero means that no player has been written.
    std::int64_t slot = 0;
    ASSERT_TRUE(Write([&](PDPage* page) {
        for (MemorySource* s : {&first, &second}) {
            // The name holds & and =, which separate parameters in the player's variables; they
            // must come out as %26 and %3D.
            auto* sound = new PDMp3AttachmentData(Rect(0, 0, 100, 50), PDString("a&b=c.mp3"), s);
            sound->m_posterWidth = 100;
            sound->m_posterHeight = 50;
            ASSERT_TRUE(sound->WriteObjects(page->Target(), slot));
            ASSERT_TRUE(page->AddAnnot(new PDAnnot(sound)));
        }
    }));
    const std::string pdf = ReadFile(Out());
    std::size_t players = 0;
    // A slash would end a PDF name, so inside one it is written as #2F.
    for (std::size_t at = pdf.find("/application#2Fx-shockwave-flash"); at != std::string::npos;
         at = pdf.find("/application#2Fx-shockwave-flash", at + 1))
        ++players;
    EXPECT_EQ(players, 1u);
    EXPECT_NE(pdf.find("/audio#2Fmpeg"), std::string::npos);
    // The sound's name cannot add parameters.
    EXPECT_NE(pdf.find("(source=a%26b%3Dc.mp3&autoPlay=true&volume=1.00)"), std::string::npos);
    if (qpdftest::HasQpdf()) {
        EXPECT_EQ(Shell("qpdf --check " + Quoted(Out()) + " >/dev/null 2>&1").m_nExit, 0);
    }
}

TEST_F(Attachments, PlayerPathIsChecked) {
    std::string path;
    // One character above the limit is refused; with the variable unset, the default path is used.
    setenv("AUDIOPLAYER", std::string(PDMp3AttachmentData::kMaxPlayerPath + 1, 'x').c_str(), 1);
    EXPECT_FALSE(PDMp3AttachmentData::PlayerPath(path));
    unsetenv("AUDIOPLAYER");
    ASSERT_TRUE(PDMp3AttachmentData::PlayerPath(path));
    EXPECT_EQ(path, "/AudioPlayer.swf");
    // A folder is no player: the sound stays embedded on its own and the slot stays empty.
    setenv("AUDIOPLAYER", m_dir.c_str(), 1);
    MemorySource source("ID3");
    std::int64_t slot = 0;
    ASSERT_TRUE(Write([&](PDPage* page) {
        // This sound is never handed to a PDAnnot, so it can live on the stack.
        PDMp3AttachmentData sound(Rect(0, 0, 1, 1), PDString("s.mp3"), &source);
        EXPECT_FALSE(sound.WriteObjects(page->Target(), slot));
        // The sound is written even though WriteObjects returns false, so that result does not
        // mean nothing was written.
        EXPECT_NE(sound.m_soundSpec, 0);
    }));
    EXPECT_EQ(slot, 0);
    PDFileByteSource file;
    // On Linux a plain open for reading succeeds on a folder, so Open has to turn it down itself.
    EXPECT_FALSE(file.Open(m_dir.c_str()));
}

} // namespace
