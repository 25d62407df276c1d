// "pdfdm copy" and "pdfdm regen" over the samples and the veraPDF files that qpdf reads: the
// outputs pass qpdf --check, keep the page count, the images pdfimages lists and the fonts
// pdffonts lists, and page 1 renders as the input (pdftoppm at 72 dpi, at most 0.1 % of the
// pixels more than 3 % apart). "pdfdm ops" gives glyph origins where pdftotext starts its words.
// Every 4th file in the normal build, all with the full corpus, a few under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../common/testregex.h"
#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"

namespace {

std::vector<std::string> CopyFiles() {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    if (tooltest::kSanitized)
        return std::vector<std::string>(files.begin(), files.begin() + std::min<size_t>(files.size(), 4));
    return tooltest::kFullCorpus ? files : corpustest::EveryNth(files, 4);
}

std::string Temp(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/contentcorpus_" + std::to_string(::getpid()) + "_" + name;
}

tooltest::SRun Peer(const std::string& command) { return tooltest::Shell(command + " 2>/dev/null"); }

// The lines of pdffonts after its header: name, type and embedded flag.
std::multiset<std::string> Fonts(const std::string& path) {
    std::multiset<std::string> fonts;
    std::istringstream in(Peer("pdffonts " + tooltest::Quoted(path)).m_out);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        if (i < 2 || line.size() < 60)
            continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // name, then the type (one or two words), encoding, emb, sub, uni, object number, generation
        if (w.size() < 7)
            continue;
        const std::string emb = w[w.size() - 5];
        std::string type;
        for (size_t k = 1; k + 6 < w.size(); ++k)
            type += w[k] + " ";
        fonts.insert(w[0] + " " + type + emb);
    }
    return fonts;
}

// pdfimages -list without the object numbers (page, number, type, size, colour, bpc). An
// exception of the copy: ICC-based spaces whose profile the colour management cannot use are
// prepared as their alternate space, which the copy then writes; bIcc names every colour "icc".
std::vector<std::string> Images(const std::string& path, bool bIcc = false) {
    std::vector<std::string> images;
    std::istringstream in(Peer("pdfimages -list " + tooltest::Quoted(path)).m_out);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (i < 2 || w.size() < 9 || w[2] == "smask")
            continue;
        images.push_back(w[0] + " " + w[2] + " " + w[3] + "x" + w[4] + " " + (bIcc ? "icc" : w[5]) + " " + w[6] +
                         " " + w[7]);
    }
    return images;
}

int Pages(const std::string& path) {
    const tooltest::SRun r = Peer("qpdf --show-npages " + tooltest::Quoted(path));
    return r.m_nExit == 0 || r.m_nExit == 3 ? std::atoi(r.m_out.c_str()) : -1;
}

// The pixels of a binary PPM file (P6, maxval 255), with its size; empty when it is none.
std::vector<unsigned char> ReadPpm(const std::string& path, long& w, long& h) {
    std::vector<unsigned char> pixels;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return pixels;
    int maxval = 0;
    if (std::fscanf(f, "P6 %ld %ld %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 &&
        w * h < (1L << 26) && std::fgetc(f) != EOF) {
        pixels.resize(static_cast<size_t>(w * h * 3));
        if (std::fread(pixels.data(), 1, pixels.size(), f) != pixels.size())
            pixels.clear();
    }
    std::fclose(f);
    return pixels;
}

// Page 1 at 72 dpi (at most 1500 pixels each way); empty when it does not render.
std::vector<unsigned char> Render(const std::string& path, const std::string& tag, long& w, long& h) {
    const std::string out = Temp(tag);
    Peer("pdftoppm -r 72 -f 1 -l 1 -x 0 -y 0 -W 1500 -H 1500 -singlefile " + tooltest::Quoted(path) + " " + out);
    std::vector<unsigned char> pixels = ReadPpm(out + ".ppm", w, h);
    std::remove((out + ".ppm").c_str());
    return pixels;
}

// Pixels more than 3 % apart in a channel; -1 when the sizes differ or a side is empty.
long Difference(const std::vector<unsigned char>& x, const std::vector<unsigned char>& y) {
    if (x.empty() || x.size() != y.size())
        return -1;
    long n = 0;
    for (size_t i = 0; i < x.size(); i += 3)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(int(x[i + k]) - int(y[i + k])) > 255 * 3 / 100) {
                ++n;
                break;
            }
    return n;
}

// Whether the file's objects (uncompressed) name the key.
bool Names(const std::string& path, const char* szKey) {
    const tooltest::SRun r = Peer("qpdf --qdf --object-streams=disable " + tooltest::Quoted(path) +
                                  " - 2>/dev/null | grep -acE '" + szKey + "'");
    return std::atoi(r.m_out.c_str()) > 0;
}

// The command ("copy" or "regen") over the files.
void CheckKeepsThePages(const char* szOnly) {
    const std::vector<std::string> files = CopyFiles();
    ASSERT_FALSE(files.empty());
    std::mutex mutex;
    std::vector<std::string> failures;
    int nChecked = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string& in = files[i];
        const int nPages = Pages(in);
        if (nPages < 0)
            return; // qpdf does not read it
        std::vector<std::string> problems;
        const std::multiset<std::string> fonts = Fonts(in);
        const std::vector<std::string> images = Images(in);
        const std::vector<std::string> iccImages = Images(in, true);
        const bool bCopyExcepted = Names(in, "/Annots|/DefaultRGB|/DefaultCMYK|/DefaultGray");
        long w0 = 0, h0 = 0;
        const std::vector<unsigned char> original =
            nPages > 0 ? Render(in, std::to_string(i) + "in", w0, h0) : std::vector<unsigned char>();
        for (const char* szCommand : {szOnly}) {
            const std::string out = Temp(std::to_string(i) + "_" + szCommand + ".pdf");
            tooltest::SProcessLimits limits;
            limits.m_nSeconds = 60;
            const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfdm"), szCommand, in, out}, limits);
            const std::string what = std::string(szCommand) + ": ";
            if (r.m_nExit != 0) {
                problems.push_back(what + "exit " + std::to_string(r.m_nExit) + " signal " + std::to_string(r.m_nSignal));
                std::remove(out.c_str());
                continue;
            }
            const int nCheck = Peer("qpdf --check " + tooltest::Quoted(out)).m_nExit;
            if (nCheck != 0 && nCheck != 3)
                problems.push_back(what + "qpdf --check " + std::to_string(nCheck));
            if (Pages(out) != nPages)
                problems.push_back(what + "pages " + std::to_string(Pages(out)) + " of " + std::to_string(nPages));
            const bool bCopy = std::string(szCommand) == "copy";
            if (Images(out, bCopy) != (bCopy ? iccImages : images))
                problems.push_back(what + "images differ");
            // A copy carries the fonts its content uses; a rewritten page keeps its resources.
            const std::multiset<std::string> outFonts = Fonts(out);
            const std::set<std::string> inSet(fonts.begin(), fonts.end()), outSet(outFonts.begin(), outFonts.end());
            const bool bFontsOk = std::string(szCommand) == "regen"
                                      ? inSet == outSet
                                      : std::includes(inSet.begin(), inSet.end(), outSet.begin(), outSet.end());
            if (!bFontsOk)
                problems.push_back(what + "fonts differ");
            // Exceptions of the copy: annotations are no page content, and the default colour
            // spaces of a resource dictionary (DefaultRGB and the others) are not carried, so
            // that device colours of the copy paint without them.
            // An input that does not render is not compared.
            if (!original.empty() && (std::string(szCommand) == "regen" || !bCopyExcepted)) {
                long w = 0, h = 0;
                const long n = Difference(original, Render(out, std::to_string(i) + szCommand, w, h));
                if (n < 0 || n * 1000 > w0 * h0)
                    problems.push_back(what + "renders " + std::to_string(n) + " of " + std::to_string(w0 * h0) +
                                       " pixels apart");
            }
            std::remove(out.c_str());
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++nChecked;
        for (const std::string& p : problems)
            failures.push_back(in + ": " + p);
    });
    EXPECT_GT(nChecked, 0);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(ContentCorpus, CopiesKeepThePages) { CheckKeepsThePages("copy"); }

TEST(ContentCorpus, RewrittenPagesKeepThePages) { CheckKeepsThePages("regen"); }

// The origins "pdfdm ops" gives for the glyphs of page 1.
std::vector<std::pair<double, double>> Origins(const std::string& path) {
    std::vector<std::pair<double, double>> origins;
    const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfdm"), "ops", path, "--page", "1"});
    std::istringstream in(r.m_out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" origins ");
        if (at == std::string::npos)
            continue;
        std::istringstream points(line.substr(at + 9));
        for (std::string p; points >> p;) {
            double x = 0, y = 0;
            if (std::sscanf(p.c_str(), "%lf,%lf", &x, &y) == 2)
                origins.emplace_back(x, y);
        }
    }
    return origins;
}

// The images of page 1 as "pdfdm ops" gives them and as pdfimages -list does (size and bits;
// soft masks aside), in order.
std::string OpsImages(const std::string& path) {
    const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfdm"), "ops", path, "--page", "1"});
    std::istringstream in(r.m_out);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        int w = 0, h = 0, bpc = 1;
        if (std::sscanf(line.c_str(), "image %dx%d bpc=%d", &w, &h, &bpc) >= 2 ||
            std::sscanf(line.c_str(), "imagemask %dx%d", &w, &h) == 2)
            out += std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(bpc) + " ";
    }
    return out;
}

std::string PeerImages(const std::string& path) {
    std::istringstream in(Peer("pdfimages -f 1 -l 1 -list " + tooltest::Quoted(path)).m_out);
    std::string out;
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;)
            w.push_back(t);
        if (i < 2 || w.size() < 9 || w[2] == "smask")
            continue;
        out += w[3] + "x" + w[4] + "/" + w[7] + " ";
    }
    return out;
}

// A page of text in a Type 3 font (a coloured glyph and a stencil painted in the run's blue)
// copied: qpdf checks the copy clean, pdffonts lists the font again and it renders as the input.
TEST(ContentCorpus, CopiesKeepType3Fonts) {
    auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const std::string pdf = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
         "/Resources << /Font << /T1 5 0 R >> >> >>",
         stream("0 0 1 rg BT /T1 40 Tf 10 30 Td (abab) Tj 0 1 Td [(b) -500 (a)] TJ ET"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
         "/FirstChar 97 /LastChar 98 /Widths [500 600] >>",
         stream("500 0 d0 1 0 0 rg 0 0 400 400 re f 0 1 0 RG 20 w 50 50 m 350 350 l S"),
         stream("600 0 0 0 500 500 d1 100 100 300 300 re f")});
    const std::string in = Temp("type3_in.pdf"), out = Temp("type3_out.pdf");
    {
        std::ofstream f(in, std::ios::binary);
        f << pdf;
    }
    const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfdm"), "copy", in, out});
    ASSERT_EQ(r.m_nExit, 0);
    EXPECT_EQ(Peer("qpdf --check " + tooltest::Quoted(out)).m_nExit, 0);
    EXPECT_EQ(Fonts(out), Fonts(in));
    EXPECT_EQ(Fonts(out).size(), 1u);
    long w0 = 0, h0 = 0, w = 0, h = 0;
    const std::vector<unsigned char> original = Render(in, "type3in", w0, h0);
    const std::vector<unsigned char> copy = Render(out, "type3out", w, h);
    ASSERT_FALSE(original.empty());
    const long n = Difference(original, copy);
    EXPECT_GE(n, 0);
    EXPECT_LE(n * 1000, w0 * h0);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// DeviceN and NChannel spaces with spot colorants copied: the copy's attributes hold a
// Colorants dictionary whose entry is the spot's Separation space, as qpdf shows them.
TEST(ContentCorpus, CopiesKeepTheColorantsOfDeviceNSpaces) {
    if (Peer("qpdf --version").m_nExit != 0)
        GTEST_SKIP() << "qpdf is not installed";
    const std::string content = "/CS0 cs 0.5 1 scn 10 10 80 80 re f";
    struct SCase {
        const char* szName;
        std::string space;
    } cases[] = {
        {"devicen", "[/DeviceN [/Spot /Black] /DeviceCMYK 6 0 R << /Colorants << /Spot 7 0 R >> >>]"},
        {"nchannel", "[/DeviceN [/Spot /Cyan] /DeviceCMYK 6 0 R << /Subtype /NChannel /Process << /ColorSpace "
                     "/DeviceCMYK /Components [/Cyan /Magenta /Yellow /Black] >> /Colorants << /Spot 7 0 R >> >>]"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
             "/Resources << /ColorSpace << /CS0 5 0 R >> >> >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", c.space,
             "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 1] /N 1 >>",
             "[/Separation /Spot /DeviceCMYK 8 0 R]",
             "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>"});
        const std::string in = Temp(std::string(c.szName) + "_in.pdf"), out = Temp(std::string(c.szName) + "_out.pdf");
        std::ofstream(in, std::ios::binary) << pdf;
        const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfdm"), "copy", in, out});
        ASSERT_EQ(r.m_nExit, 0) << r.m_err;
        EXPECT_EQ(Peer("qpdf --check " + tooltest::Quoted(out)).m_nExit, 0);
        const std::string json = Peer("qpdf --json=2 " + tooltest::Quoted(out)).m_out;
        testregex::Groups m;
        ASSERT_TRUE(testregex::Search(json, "\"/Colorants\": \\{\\s*\"/Spot\": \"([0-9]+) 0 R\"\\s*\\}", &m)) << json;
        const std::string spot = Peer("qpdf --show-object=" + m[1] + " " + tooltest::Quoted(out)).m_out;
        EXPECT_TRUE(testregex::Search(spot, "^\\[ /Separation /Spot /DeviceCMYK [0-9]+ 0 R \\]")) << spot;
        if (std::string(c.szName) == "nchannel")
            EXPECT_NE(json.find("\"/Subtype\": \"/NChannel\""), std::string::npos);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

TEST(ContentCorpus, ImageRecordsAsPdfimagesListsThem) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples"}, true, ".pdf");
    const std::vector<std::string> vera = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    for (const std::string& f : tooltest::kFullCorpus ? vera : corpustest::EveryNth(vera, 4))
        files.push_back(f);
    if (tooltest::kSanitized)
        files.resize(std::min<size_t>(files.size(), 3));
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string ours = OpsImages(files[i]), theirs = PeerImages(files[i]);
        if (ours != theirs) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": ops [" + ours + "] pdfimages [" + theirs + "]");
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(ContentCorpus, WordsStartAtGlyphOrigins) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples"}, true, ".pdf");
    const std::vector<std::string> vera = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    for (const std::string& f : tooltest::kFullCorpus ? vera : corpustest::EveryNth(vera, 4))
        files.push_back(f);
    if (tooltest::kSanitized)
        files.resize(std::min<size_t>(files.size(), 2));
    std::mutex mutex;
    std::vector<std::string> failures;
    int nAllWords = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string& in = files[i];
        // Files with Type 3 fonts are left out: their Custom encodings have no ToUnicode here.
        if (Peer("pdffonts " + tooltest::Quoted(in)).m_out.find("Type 3") != std::string::npos)
            return;
        const std::string bbox = Temp(std::to_string(i) + "_words.html");
        Peer("pdftotext -f 1 -l 1 -bbox " + tooltest::Quoted(in) + " " + bbox);
        const tooltest::SRun words = Peer("grep -o '<page width=\"[0-9.]*\" height=\"[0-9.]*\"\\|<word xMin=\"[0-9.]*\" "
                                          "yMin=\"[0-9.]*\" xMax=\"[0-9.]*\" yMax=\"[0-9.]*\"' " + bbox);
        std::remove(bbox.c_str());
        const std::vector<std::pair<double, double>> origins = Origins(in);
        double height = 0;
        int nMissed = 0, nWords = 0;
        std::string first;
        std::istringstream lines(words.m_out);
        for (std::string l; std::getline(lines, l);) {
            double a = 0, b = 0, c = 0, d = 0;
            if (std::sscanf(l.c_str(), "<page width=\"%lf\" height=\"%lf\"", &a, &b) == 2) {
                height = b;
                continue;
            }
            if (std::sscanf(l.c_str(), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &a, &b, &c, &d) != 4)
                continue;
            ++nWords;
            bool bFound = false;
            for (const auto& o : origins) {
                const double y = height - o.second;
                if (std::fabs(o.first - a) <= 1.0 && y >= b - 1.0 && y <= d + 1.0) {
                    bFound = true;
                    break;
                }
            }
            if (!bFound && nMissed++ == 0)
                first = l;
        }
        std::lock_guard<std::mutex> lock(mutex);
        nAllWords += nWords;
        if (nMissed > 0) {
            failures.push_back(in + ": " + std::to_string(nMissed) + " of " + std::to_string(nWords) +
                               " words without a glyph origin, first " + first);
        }
    });
    EXPECT_GT(nAllWords, tooltest::kSanitized ? 0 : 500);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
