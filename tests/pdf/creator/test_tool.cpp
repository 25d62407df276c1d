// The page of "pdfdoc resources" through the oracles: qpdf (check, JSON, stream data),
// pdftoppm (device twins), pdffonts, pdftotext and pdfimages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../objects/tool_test_util.h"
#include "creator_test_util.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;
using tooltest::SJson;

// Runs "pdfdoc resources" in a shell and has independent programs judge the PDF it writes. RunTool
// returns the tool's own report, from which Patches takes the places to sample. SPixmap reads the
// page rendered by pdftoppm, and SObjects walks the object tree that qpdf exports as JSON. Has
// finds out whether a program runs at all, with a time limit, so a test is skipped where its
// programs are missing. Files live in a CTempDir, which must outlive the commands that use its
// paths.
bool Has(const char* szCommand) {
    return Shell(std::string("timeout 30 ") + szCommand + " >/dev/null 2>&1").m_nExit == 0;
}

class CTempDir {
public:
    CTempDir() {
        // mkdtemp replaces the six X characters in place, so the template must be a writable array
        // and not a string literal.
        char sz[] = "/tmp/pdfa_creator_tool_XXXXXX";
        m_path = mkdtemp(sz) != nullptr ? sz : "/tmp";
    }
    ~CTempDir() { Shell("rm -rf " + Quoted(m_path)); }
    // The joined path is not quoted for the shell; callers wrap it in Quoted when it goes into a
    // command.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Binary mode keeps the bytes of profiles unchanged.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, not an error, so callers notice it by the
// content.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the tool; its stdout, empty on failure.
std::string RunTool(const std::string& args, int* pExit = nullptr) {
    // The arguments go into the command as they are, so callers must quote paths themselves. Error
    // output is dropped, and the time limit turns a hanging tool into a failure.
    const tooltest::SRun r = Shell("timeout 60 " + Quoted(tooltest::ToolPath("pdfdoc")) + " resources " + args + " 2>/dev/null");
    if (pExit != nullptr)
        *pExit = r.m_nExit;
    return r.m_nExit == 0 ? r.m_out : std::string();
}

// The objects of qpdf's JSON, by "obj:N G R" and "trailer".
struct SObjects {
    SJson m_root;
    // Points into m_root, so it is valid only while this object stays where it is; a copy would
    // still point into the original. It stays null if qpdf fails or its JSON cannot be read, and
    // the lookups below then give null.
    const SJson* m_pObjects = nullptr;

    explicit SObjects(const std::string& path) {
        const tooltest::SRun r = Shell("timeout 30 qpdf --json=2 --json-key=qpdf " + Quoted(path) + " 2>/dev/null");
        if (r.m_nExit == 0 && tooltest::CJsonReader(r.m_out).Read(m_root)) {
            const SJson* pQpdf = m_root.Find("qpdf");
            // The "qpdf" value is an array whose first element describes the file and whose second
            // holds the objects.
            if (pQpdf != nullptr && pQpdf->m_elements.size() >= 2)
                m_pObjects = &pQpdf->m_elements[1];
        }
    }
    // The value (or stream dictionary) of a reference "N G R"; other values as they are.
    const SJson* Resolve(const SJson* p) const {
        // A reference is recognised by its ending " R". Null and other values pass straight
        // through, so callers need not know whether a value is direct or indirect.
        if (p == nullptr || p->m_type != SJson::eString || p->m_text.size() < 3 ||
            p->m_text.compare(p->m_text.size() - 2, 2, " R") != 0 || m_pObjects == nullptr)
            return p;
        // "5 0 R" is looked up as "obj:5 0 R". A reference to an object that is not listed gives
        // null.
        const SJson* o = m_pObjects->Find(("obj:" + p->m_text).c_str());
        if (o == nullptr)
            return nullptr;
        // Plain objects keep their content under "value" and streams under "stream", where the
        // dictionary is the part wanted here. One reference is followed, not a chain.
        if (const SJson* v = o->Find("value"))
            return v;
        const SJson* s = o->Find("stream");
        return s != nullptr ? s->Find("dict") : nullptr;
    }
    // Resolves both the container and the entry found in it. Null goes in and comes out, so calls
    // can be nested along a path without a check at each step.
    const SJson* Get(const SJson* p, const char* szKey) const {
        p = Resolve(p);
        return p != nullptr ? Resolve(p->Find(szKey)) : nullptr;
    }
    const SJson* Catalog() const {
        const SJson* t = m_pObjects != nullptr ? m_pObjects->Find("trailer") : nullptr;
        return t != nullptr ? Get(t->Find("value"), "/Root") : nullptr;
    }
    // Takes the first entry of the root's Kids as the page, which holds for a page tree without
    // intermediate nodes.
    const SJson* Page() const {
        const SJson* kids = Get(Get(Catalog(), "/Pages"), "/Kids");
        return kids != nullptr && !kids->m_elements.empty() ? Resolve(&kids->m_elements[0]) : nullptr;
    }
    // The family name of a colour space value: its name, or its array's first name.
    std::string Family(const SJson* p) const {
        // Names carry a leading slash, which substr(1) removes: "/DeviceRGB" gives "DeviceRGB",
        // and an array that starts with "/ICCBased" gives "ICCBased". A missing space gives
        // "none", so a comparison fails with a readable word.
        p = Resolve(p);
        if (p == nullptr)
            return "none";
        if (p->m_type == SJson::eString)
            return p->m_text.substr(1);
        return p->m_elements.empty() ? "?" : Resolve(&p->m_elements[0])->m_text.substr(1);
    }
};

// Picks the lines of the form "patch name x y" out of the report and skips the rest. The
// coordinates are in PDF space, and a repeated name keeps its last position.
std::map<std::string, std::pair<int, int>> Patches(const std::string& out) {
    std::map<std::string, std::pair<int, int>> patches;
    std::istringstream in(out);
    std::string word, name;
    int x = 0, y = 0;
    std::string line;
    while (std::getline(in, line)) {
        char sz[64];
        // The width 63 leaves room for the terminating zero in the 64-byte buffer.
        if (std::sscanf(line.c_str(), "patch %63s %d %d", sz, &x, &y) == 3)
            patches[sz] = {x, y};
    }
    return patches;
}

// Reads a binary PPM with three bytes per pixel, stored row by row from the top.
struct SPixmap {
    int m_nWidth = 0, m_nHeight = 0;
    std::string m_data;
    bool Read(const std::string& path) {
        const std::string bytes = ReadFile(path);
        int maxval = 0, n = 0;
        // %n stores how many characters the header took and does not count as a conversion, so a
        // full match returns 3. Other sample depths are refused because At assumes one byte per
        // component.
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &m_nWidth, &m_nHeight, &maxval, &n) != 3 || maxval != 255)
            return false;
        // One whitespace byte separates the header from the pixels, hence the + 1. Skipping more
        // could swallow pixel data that looks like whitespace.
        m_data = bytes.substr(static_cast<size_t>(n) + 1);
        // Refuses truncated data, so At can index any pixel inside the image without a check of
        // its own.
        return m_data.size() >= static_cast<size_t>(m_nWidth) * m_nHeight * 3;
    }
    int At(int x, int y, int c) const {
        // For x = 1, y = 0 and c = 2 the index is (0 + 1) * 3 + 2 = 5. The cast keeps bytes above
        // 127 from turning negative where char is signed.
        return static_cast<unsigned char>(m_data[(static_cast<size_t>(y) * m_nWidth + x) * 3 + c]);
    }
};

TEST(ResourcesTool, DeviceTwinsFontsTextOutline) {
    if (!Has("qpdf --version") || !Has("pdftoppm -v") || !Has("pdffonts -v"))
        GTEST_SKIP() << "qpdf or poppler-utils are not installed";
    CTempDir dir;
    const std::string pdf = dir / "page.pdf";
    const std::string out = RunTool(Quoted(pdf));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Shell("qpdf --check " + Quoted(pdf) + " >/dev/null 2>&1").m_nExit, 0);

    // The twins paint alike: ICCBased sRGB and DeviceRGB within 2/255, the others exactly.
    ASSERT_EQ(Shell("pdftoppm -r 72 " + Quoted(pdf) + " " + Quoted(dir / "p")).m_nExit, 0);
    SPixmap pixmap;
    // pdftoppm adds the page number and extension to the prefix "p".
    ASSERT_TRUE(pixmap.Read(dir / "p-1.ppm"));
    const auto patches = Patches(out);
    for (const char* szName : {"icc", "indexed", "separation", "devicen"}) {
        // Both patches must be in the report, since at() below would throw for a missing name.
        ASSERT_TRUE(patches.count(szName) && patches.count(std::string(szName) + "-twin")) << szName;
        const auto a = patches.at(szName), b = patches.at(std::string(szName) + "-twin");
        // At 72 dpi one pixel is one point. PDF counts y from the bottom and the pixmap from the
        // top, so the row is 792 - y; a patch at y = 450 is read from row 342.
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(pixmap.At(a.first, 792 - a.second, c) - pixmap.At(b.first, 792 - b.second, c)), 2)
                << szName << " component " << c;
    }
    // The soft-masked group: the masked half stays white.
    EXPECT_EQ(pixmap.At(350, 792 - 450, 1), 255);
    // Green is close to 0 at x = 290, where the group is painted, and 255 at x = 350, where the
    // mask hides it.
    EXPECT_LT(pixmap.At(290, 792 - 450, 1), 40);

    const std::string fonts = Shell("pdffonts " + Quoted(pdf)).m_out;
    int nType1 = 0, nType3 = 0;
    std::istringstream in(fonts);
    std::string line;
    while (std::getline(in, line)) {
        // The two "no" columns say that the font is neither embedded nor a subset, as expected for
        // the standard fonts.
        if (line.find(" Type 1 ") != std::string::npos && line.find(" no  no ") != std::string::npos)
            ++nType1;
        if (line.find(" Type 3 ") != std::string::npos)
            ++nType3;
    }
    EXPECT_EQ(nType1, 14) << fonts;
    EXPECT_EQ(nType3, 1) << fonts;
    const std::string text = Shell("pdftotext " + Quoted(pdf) + " -").m_out;
    // Twelve of the 14 fonts are looked up by name; Symbol and ZapfDingbats are not in the list.
    // The newline in the search text keeps "Courier" from matching the line of "Courier-Bold".
    for (const char* sz : {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
                           "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Roman", "Times-Bold",
                           "Times-Italic", "Times-BoldItalic"})
        EXPECT_NE(text.find(std::string("Line ") + sz + "\n"), std::string::npos) << sz;
    EXPECT_NE(text.find("AB"), std::string::npos);

    // The outline: Colours and Fonts on the root, Fonts closed over one item.
    SObjects objects(pdf);
    const SJson* pOutlines = objects.Get(objects.Catalog(), "/Outlines");
    ASSERT_NE(pOutlines, nullptr);
    // The root counts visible items, so the one hidden below the closed Fonts item is left out.
    // Numbers are compared as their JSON text.
    EXPECT_EQ(objects.Get(pOutlines, "/Count")->m_text, "2");
    const SJson* pFonts = objects.Get(pOutlines, "/Last");
    // A negative count marks a closed item, and its size says how many items opening it would
    // show.
    EXPECT_EQ(objects.Get(pFonts, "/Count")->m_text, "-1");
    // qpdf puts "u:" before text strings.
    EXPECT_EQ(objects.Get(objects.Get(pOutlines, "/First"), "/Title")->m_text, "u:Colours");
}

// Runs the tool for combinations of level and intent and checks which colour spaces reach the
// page's resources.
TEST(ResourcesTool, SpacesByComplianceAndIntent) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    CTempDir dir;
    WriteFile(dir / "rgb.icc", creatortest::RGBProfile());
    WriteFile(dir / "cmyk.icc", creatortest::CMYKProfile());
    // A null level or intent leaves that option off the command line.
    struct SCase {
        const char* szLevel;
        const char* szIntent;
        const char* szKinds[3];
    };
    // Without a level the device spaces stay, whatever the intent. With a level, DeviceRGB needs
    // an RGB intent and DeviceCMYK a CMYK intent, while either one allows DeviceGray. Otherwise
    // gray becomes CalGray, RGB becomes CalRGB and CMYK becomes ICCBased.
    const SCase cases[] = {
        {nullptr, nullptr, {"DeviceGray", "DeviceRGB", "DeviceCMYK"}},
        {nullptr, "rgb.icc", {"DeviceGray", "DeviceRGB", "DeviceCMYK"}},
        {nullptr, "cmyk.icc", {"DeviceGray", "DeviceRGB", "DeviceCMYK"}},
        {"pdfa-1b", nullptr, {"CalGray", "CalRGB", "ICCBased"}},
        {"pdfa-1b", "rgb.icc", {"DeviceGray", "DeviceRGB", "ICCBased"}},
        {"pdfa-1b", "cmyk.icc", {"DeviceGray", "CalRGB", "DeviceCMYK"}},
        {"pdfa-2b", nullptr, {"CalGray", "CalRGB", "ICCBased"}},
        {"pdfa-2b", "rgb.icc", {"DeviceGray", "DeviceRGB", "ICCBased"}},
        {"pdfa-2b", "cmyk.icc", {"DeviceGray", "CalRGB", "DeviceCMYK"}},
    };
    for (const SCase& c : cases) {
        // All cases write to the same path. RunTool returns nothing on failure, so the assertion
        // below stops the test before it could read the previous case's file.
        const std::string pdf = dir / "t.pdf";
        std::string args = Quoted(pdf);
        if (c.szLevel != nullptr)
            args += std::string(" --pdfa ") + c.szLevel;
        if (c.szIntent != nullptr)
            args += " --intent " + Quoted(dir / c.szIntent);
        const std::string out = RunTool(args);
        ASSERT_FALSE(out.empty()) << args;
        const std::string where = std::string(c.szLevel ? c.szLevel : "none") + " " + (c.szIntent ? c.szIntent : "none");
        SObjects objects(pdf);
        const SJson* pSpaces = objects.Get(objects.Get(objects.Page(), "/Resources"), "/ColorSpace");
        ASSERT_NE(pSpaces, nullptr) << where;
        for (int k = 0; k < 3; ++k) {
            // K and D entries reach the same choice by two ways, so both must show the same
            // family.
            const std::string kind = "/K" + std::to_string(k), device = "/D" + std::to_string(k);
            // Device spaces have no object and are not entered under K.
            const std::string family = pSpaces->Find(kind.c_str()) != nullptr ? objects.Family(pSpaces->Find(kind.c_str()))
                                                                               : objects.Family(pSpaces->Find(device.c_str()));
            EXPECT_EQ(family, c.szKinds[k]) << where << " kind " << k;
            EXPECT_EQ(objects.Family(pSpaces->Find(device.c_str())), c.szKinds[k]) << where << " replaced " << k;
        }
        if (c.szIntent != nullptr) {
            // The profile stream holds the profile.
            const SJson* pIntents = objects.Get(objects.Catalog(), "/OutputIntents");
            ASSERT_NE(pIntents, nullptr) << where;
            const SJson* pIntent = objects.Resolve(&pIntents->m_elements[0]);
            // Find returns the unresolved reference, because its text holds the object number that
            // qpdf needs below.
            const SJson* pRef = pIntent->Find("/DestOutputProfile");
            ASSERT_NE(pRef, nullptr);
            int n = 0, g = 0;
            ASSERT_EQ(std::sscanf(pRef->m_text.c_str(), "%d %d R", &n, &g), 2);
            const std::string data = Shell("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " +
                                           Quoted(pdf) + " 2>/dev/null").m_out;
            // Comparing inside EXPECT_TRUE keeps the binary profile out of the failure message.
            EXPECT_TRUE(data == ReadFile(dir / c.szIntent)) << where;
        }
    }
    // A gray profile writes no intent; a version 4 profile is refused under PDF/A-1 only.
    WriteFile(dir / "gray.icc", creatortest::GrayProfile());
    std::string v4 = creatortest::RGBProfile();
    // Byte 8 of an ICC header is the major version, so this turns the profile into version 4 and
    // leaves the rest as it was.
    v4[8] = 4;
    WriteFile(dir / "v4.icc", v4);
    // Finding the text also proves that the tool succeeded, since RunTool returns nothing after a
    // failure; a refused profile is reported and is not an error.
    EXPECT_NE(RunTool(Quoted(dir / "g.pdf") + " --pdfa pdfa-2b --intent " + Quoted(dir / "gray.icc")).find("intent no"),
              std::string::npos);
    EXPECT_NE(RunTool(Quoted(dir / "a.pdf") + " --pdfa pdfa-1b --intent " + Quoted(dir / "v4.icc")).find("intent no"),
              std::string::npos);
    EXPECT_NE(RunTool(Quoted(dir / "b.pdf") + " --pdfa pdfa-2b --intent " + Quoted(dir / "v4.icc")).find("intent yes"),
              std::string::npos);
}

// Checks the stored alpha from outside: pdfimages lists a mask after the image under pdfa-1b and
// an smask in the other cases.
TEST(ResourcesTool, SignatureImageInPdfImages) {
    if (!Has("pdfimages -v") || !Has("convert -version"))
        GTEST_SKIP() << "pdfimages or ImageMagick are not installed";
    CTempDir dir;
    const std::string png = dir / "sig.png";
    ASSERT_EQ(Shell("convert -size 24x12 xc:'rgba(255,0,0,0.5)' PNG32:" + Quoted(png)).m_nExit, 0);
    WriteFile(dir / "cmyk.icc", creatortest::CMYKProfile());
    struct SCase {
        const char* szLevel;
        const char* szTypes; // the pdfimages types, in order
    };
    const SCase cases[] = {{"pdfa-1b", "image mask"}, {"pdfa-2b", "image smask"}, {nullptr, "image smask"}};
    for (const SCase& c : cases) {
        const std::string pdf = dir / "s.pdf";
        std::string args = Quoted(pdf) + " --image " + Quoted(png);
        if (c.szLevel != nullptr)
            args += std::string(" --pdfa ") + c.szLevel + " --intent " + Quoted(dir / "cmyk.icc");
        const std::string out = RunTool(args);
        ASSERT_NE(out.find("image yes"), std::string::npos) << args;
        const std::string list = Shell("pdfimages -list " + Quoted(pdf)).m_out;
        std::istringstream in(list);
        std::string line, types;
        // The first two lines are the column titles and a rule, not images.
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string page, num, type, width, height, color, comp, bpc;
            // The columns are split at whitespace; the third is the type and the eighth the bits
            // per component.
            fields >> page >> num >> type >> width >> height >> color >> comp >> bpc;
            types += (types.empty() ? "" : " ") + type;
            // A plain mask is a stencil and must have one bit, whereas an smask may hold more.
            if (type == "mask")
                EXPECT_EQ(bpc, "1") << list;
        }
        EXPECT_EQ(types, c.szTypes) << list;
        // The null check comes first because a std::string cannot be made from a null pointer.
        if (c.szLevel != nullptr && std::string(c.szLevel) == "pdfa-1b") {
            // ColorSpace is the CalRGB object of the page's kind 1.
            SObjects objects(pdf);
            const SJson* pImage = objects.Get(objects.Get(objects.Page(), "/Resources"), "/XObject");
            ASSERT_NE(pImage, nullptr);
            const SJson* pRef = objects.Resolve(pImage->Find("/Im"));
            ASSERT_NE(pRef, nullptr);
            EXPECT_EQ(objects.Family(pRef->Find("/ColorSpace")), "CalRGB");
            const SJson* pSpaces = objects.Get(objects.Get(objects.Page(), "/Resources"), "/ColorSpace");
            // The raw references are compared, so the image must use the very object entered as
            // K1, not merely an equal space.
            EXPECT_EQ(pRef->Find("/ColorSpace")->m_text, pSpaces->Find("/K1")->m_text);
        }
    }
}

} // namespace
