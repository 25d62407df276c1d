// Agreement with libtiff: variants of small images made with tiffcp (compressions,
// predictors, fill order, byte order, strips, tiles, planes, bit depths, palettes, CMYK,
// WhiteIsZero, extra samples, several pages) must give the page counts and attributes of
// tiffinfo, and rows equal to those of "tiffcp -c none" decoded by ImageMagick (JPEG within
// one level). The rows are read through imgtool, which stacks the library's streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Returns what the command writes to stdout. The exit status is dropped, and a command that cannot
// be started gives an empty string, so callers must check the text itself.
std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Returns the raw status of system(), where 0 means success. The redirection is appended to the
// end, so in a chain with && it covers the last command only.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// imgtool is looked up beside the test binary, whatever the current directory is. readlink writes
// no terminating zero, hence the string is built from the returned length. If the link can't be
// read, the current directory is used.
std::string ToolDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string s(path, static_cast<std::size_t>(n));
    return s.substr(0, s.rfind('/'));
}

// A file that can't be opened gives an empty vector. Callers notice this through their checks of
// size or header.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the data is on disk before a tool
// is started on the file.
void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

// A PAM written by imgtool: samples normalised to 16 bits.
struct SPam {
    // depth is the number of samples per pixel, and maxval decides whether the file stores one or
    // two bytes for each.
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::string tuple;
    std::vector<unsigned> samples;
};

// Splits the file at ENDHDR: the text before it is read as pairs of key and value, the bytes after
// it as samples. Returns false for another magic, a missing ENDHDR or a size that does not fit the
// header.
bool ReadPam(const std::string& path, SPam& pam) {
    const Bytes data = ReadFile(path);
    const std::string text(data.begin(), data.end());
    const std::size_t end = text.find("ENDHDR\n");
    if (text.compare(0, 3, "P7\n") != 0 || end == std::string::npos)
        return false;
    std::istringstream header(text.substr(3, end - 3));
    std::string key;
    // The header text stops before ENDHDR, so running out of words ends the loop. Keys may come in
    // any order.
    while (header >> key) {
        if (key == "WIDTH")
            header >> pam.width;
        else if (key == "HEIGHT")
            header >> pam.height;
        else if (key == "DEPTH")
            header >> pam.depth;
        else if (key == "MAXVAL")
            header >> pam.maxval;
        else if (key == "TUPLTYPE")
            header >> pam.tuple;
    }
    const std::size_t count = static_cast<std::size_t>(pam.width) * pam.height * pam.depth;
    const std::size_t bytes = pam.maxval > 255 ? 2 : 1;
    // 7 is the length of "ENDHDR\n"; the samples start right after the newline.
    const std::size_t at = end + 7;
    // The size must match exactly, so both a truncated file and surplus bytes are refused. This
    // also keeps the loop below within the data.
    if (data.size() != at + count * bytes)
        return false;
    pam.samples.resize(count);
    // Two-byte samples are big-endian. One-byte samples are multiplied by 257, which maps 0 to 0
    // and 255 to 65535: 0x12 becomes 0x1212.
    for (std::size_t i = 0; i < count; ++i)
        pam.samples[i] = bytes == 2 ? (data[at + 2 * i] << 8 | data[at + 2 * i + 1]) : data[at + i] * 257u;
    return true;
}

// The attributes of one page, filled from tiffinfo by one parser and from imgtool by the other.
// The initial values stand when a tool prints no line for a field: one sample and a chunky layout,
// as TIFF itself defaults, and -1 for an absent photometric.
struct SAttributes {
    int width = 0, height = 0, bits = 0, samples = 1, photometric = -1, compression = 0, planar = 1;
    int rowsPerStrip = 0, tileWidth = 0, tileLength = 0, extra = 0;
    double xres = 0, yres = 0; // pixels per inch
    // Resolutions are compared with a tolerance, because values per centimetre are converted and
    // both tools print rounded decimals. All other fields must be equal.
    bool operator==(const SAttributes& o) const {
        if (std::abs(xres - o.xres) > 0.01 || std::abs(yres - o.yres) > 0.01)
            return false;
        return width == o.width && height == o.height && bits == o.bits && samples == o.samples &&
               photometric == o.photometric && compression == o.compression && planar == o.planar &&
               rowsPerStrip == o.rowsPerStrip && tileWidth == o.tileWidth && tileLength == o.tileLength &&
               extra == o.extra;
    }
};

// Lets googletest print both sides readably when the comparison of a page fails.
std::ostream& operator<<(std::ostream& os, const SAttributes& a) {
    return os << a.width << "x" << a.height << " bits " << a.bits << " samples " << a.samples << " photometric "
              << a.photometric << " compression " << a.compression << " planar " << a.planar << " rows "
              << a.rowsPerStrip << " tiles " << a.tileWidth << "x" << a.tileLength << " extra " << a.extra
              << " resolution " << a.xres << " x " << a.yres;
}

// An unknown name gives -2, which is neither a TIFF code nor the -1 of a missing photometric. A
// wording that the tables lack therefore shows up as a mismatch.
int Code(const std::map<std::string, int>& names, const std::string& name) {
    const auto it = names.find(name);
    return it == names.end() ? -2 : it->second;
}

// Turns the text of tiffinfo into one entry per directory, translating names into the numeric tag
// values that imgtool prints. The names must match the rest of the line exactly.
std::vector<SAttributes> ParseTiffinfo(const std::string& text) {
    static const std::map<std::string, int> compressions = {
        {"None", 1}, {"CCITT modified Huffman RLE", 2}, {"CCITT Group 3", 3}, {"CCITT Group 4", 4},
        {"LZW", 5}, {"Old-style JPEG", 6}, {"JPEG", 7}, {"AdobeDeflate", 8}, {"Deflate", 32946},
        {"PackBits", 32773}};
    static const std::map<std::string, int> photometrics = {
        {"min-is-white", 0}, {"min-is-black", 1}, {"RGB color", 2}, {"palette color (RGB from colormap)", 3},
        {"separated", 5}, {"YCbCr", 6}};
    std::vector<SAttributes> pages;
    std::istringstream in(text);
    std::string line;
    // Works on the current line, which it captures by reference, and returns the text behind the
    // key, or an empty string if the key is absent.
    auto after = [&](const char* key) -> std::string {
        const std::size_t at = line.find(key);
        return at == std::string::npos ? std::string() : line.substr(at + std::strlen(key));
    };
    while (std::getline(in, line)) {
        // Each directory heading opens a new page, and the lines after it fill that page until the
        // next heading.
        if (line.find("TIFF Directory at offset") != std::string::npos) {
            pages.emplace_back();
            continue;
        }
        // Text before the first heading belongs to no page.
        if (pages.empty())
            continue;
        SAttributes& a = pages.back();
        if (line.find("Image Width:") != std::string::npos)
            std::sscanf(line.c_str(), " Image Width: %d Image Length: %d", &a.width, &a.height);
        else if (line.find("Tile Width:") != std::string::npos)
            std::sscanf(line.c_str(), " Tile Width: %d Tile Length: %d", &a.tileWidth, &a.tileLength);
        else if (line.find("Bits/Sample:") != std::string::npos)
            a.bits = std::atoi(after("Bits/Sample:").c_str());
        else if (line.find("Samples/Pixel:") != std::string::npos)
            a.samples = std::atoi(after("Samples/Pixel:").c_str());
        else if (line.find("Rows/Strip:") != std::string::npos)
            a.rowsPerStrip = std::atoi(after("Rows/Strip:").c_str());
        else if (line.find("Resolution:") != std::string::npos) {
            std::sscanf(line.c_str(), " Resolution: %lf, %lf", &a.xres, &a.yres);
            // Brings centimetre values to pixels per inch: 118 per cm becomes 118 * 2.54 = 299.72.
            if (line.find("pixels/cm") != std::string::npos) {
                a.xres *= 2.54;
                a.yres *= 2.54;
            }
        } else if (line.find("Extra Samples:") != std::string::npos)
            a.extra = std::atoi(after("Extra Samples:").c_str());
        else if (line.find("Compression Scheme:") != std::string::npos)
            a.compression = Code(compressions, after("Compression Scheme: "));
        else if (line.find("Photometric Interpretation:") != std::string::npos)
            a.photometric = Code(photometrics, after("Photometric Interpretation: "));
        else if (line.find("Planar Configuration:") != std::string::npos)
            a.planar = after("Planar Configuration: ") == "separate image planes" ? 2 : 1;
    }
    // Normalises what can be expressed in several ways. Tiled pages get 0 rows per strip. A value
    // that is missing, not numeric (atoi gives 0) or larger than the image means one strip, so it
    // becomes the height.
    for (SAttributes& a : pages) {
        if (a.tileWidth != 0)
            a.rowsPerStrip = 0;
        else if (a.rowsPerStrip == 0 || a.rowsPerStrip > a.height)
            a.rowsPerStrip = a.height;
        // With a single sample the two planar layouts are the same, so the value is fixed to 1
        // here and in ParseImgtool.
        if (a.samples == 1)
            a.planar = 1;
    }
    return pages;
}

// Reads lines of the form "page ... key=value ..." and skips the others. The result has the same
// normal form as that of ParseTiffinfo, so that entries can be compared directly.
std::vector<SAttributes> ParseImgtool(const std::string& text) {
    std::vector<SAttributes> pages;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "page ") != 0)
            continue;
        SAttributes a;
        // The space in front of the key keeps "width" from matching inside "tilewidth=". The
        // offset skips that space, the key and the equals sign: for " width=37" it is 5 + 2 = 7,
        // which lands on the 3. A missing key reads as 0.
        auto value = [&](const char* key) {
            const std::size_t at = line.find(std::string(" ") + key + "=");
            return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + std::strlen(key) + 2);
        };
        a.width = value("width");
        a.height = value("height");
        a.bits = value("bits");
        a.samples = value("samples");
        a.photometric = value("photometric");
        a.compression = value("compression");
        a.planar = a.samples == 1 ? 1 : value("planar");
        // Matches the rule for tiled pages in ParseTiffinfo, where rows per strip are cleared.
        a.rowsPerStrip = value("tiles") != 0 ? 0 : value("rowsperstrip");
        a.tileWidth = value("tilewidth");
        a.tileLength = value("tilelength");
        a.extra = value("extra");
        auto real = [&](const char* key) {
            const std::size_t at = line.find(std::string(" ") + key + "=");
            return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + std::strlen(key) + 2);
        };
        a.xres = real("xres");
        a.yres = real("yres");
        pages.push_back(a);
    }
    return pages;
}

class TiffAgreement : public ::testing::Test {
protected:
    // GTEST_SKIP and the fatal assertions return from SetUp, and googletest then leaves out the
    // test body but still calls TearDown. m_dir is set only after the directory exists, so
    // TearDown can tell whether there is something to remove.
    void SetUp() override {
        for (const char* tool : {"/usr/bin/tiffcp", "/usr/bin/tiffinfo", "/usr/bin/tiffset", "/usr/bin/convert"})
            if (access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        m_tool = ToolDir() + "/imgtool";
        if (access(m_tool.c_str(), X_OK) != 0)
            GTEST_SKIP() << "imgtool is not built";
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/tiffagree.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // An assertion that fails in there returns from MakeSources only, but it is recorded as
        // fatal, so the test body does not run.
        MakeSources();
    }
    void TearDown() override {
        if (!m_dir.empty())
            Shell("rm -rf " + m_dir);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Writes four PNM files with computed pixels and lets convert and tiffset derive the TIFF
    // sources from them. The tests name these TIFF files in their calls of Check.
    void MakeSources() {
        // Neither side is a multiple of 8 or 16, so rows and tiles end in padding: a 1-bit row has
        // 37 bits in 5 bytes, and 16 x 16 tiles form a grid of 3 x 2 with partly filled edges.
        const int W = 37, H = 23;
        Bytes rgb, gray, pal12, pal200;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The casts wrap values above 255: at x = 36, y = 22 the sum is 318, which is
                // stored as 62.
                rgb.push_back(static_cast<unsigned char>(x * 7 + y * 3));
                rgb.push_back(static_cast<unsigned char>((x * y) ^ 0x5A));
                rgb.push_back(static_cast<unsigned char>(255 - x * 5 - y));
                gray.push_back(static_cast<unsigned char>((x * 11 + y * 17) & 255));
                // At most 12 colours fit a 4-bit palette. The second image has up to 200 and needs
                // 8 bits: its first row alone has 37 colours, since x * 5 stays below 200.
                const int c12 = (x * 3 + y) % 12, c200 = (x * 5 + y * 7) % 200;
                for (int k = 0; k < 3; ++k) {
                    pal12.push_back(static_cast<unsigned char>((c12 * 37 + k * 91) & 255));
                    pal200.push_back(static_cast<unsigned char>((c200 * (k + 3) * 7 + k * 50) & 255));
                }
            }
        // P5 and P6 share this header form; the magic alone tells gray from RGB.
        auto header = [&](const char* magic) {
            const std::string h = std::string(magic) + " " + std::to_string(W) + " " + std::to_string(H) + " 255\n";
            return Bytes(h.begin(), h.end());
        };
        auto write = [&](const char* name, const char* magic, const Bytes& pixels) {
            Bytes b = header(magic);
            b.insert(b.end(), pixels.begin(), pixels.end());
            WriteFile(Path(name), b);
        };
        write("rgb.ppm", "P6", rgb);
        write("gray.pgm", "P5", gray);
        write("pal12.ppm", "P6", pal12);
        write("pal200.ppm", "P6", pal200);
        const std::string d = m_dir + "/";
        // Each {} stands for the working directory. gray8.tif is given its density per centimetre,
        // so that the unit conversion is covered. For the two wiz files tiffset changes only tag
        // 262 to 0 (WhiteIsZero); the stored samples stay as they are, which inverts the meaning
        // of the picture.
        const char* commands[] = {
            "convert {}rgb.ppm -density 300 -units PixelsPerInch -depth 8 {}rgb.tif",
            "convert {}gray.pgm -density 118 -units PixelsPerCentimeter -depth 8 {}gray8.tif",
            "convert {}gray.pgm -depth 16 {}gray16.tif",
            "convert {}gray.pgm -depth 4 {}gray4.tif",
            "convert {}gray.pgm -depth 2 {}gray2.tif",
            "convert {}gray.pgm -threshold 50% -depth 1 {}gray1.tif",
            "convert {}pal12.ppm -type Palette {}pal4.tif",
            "convert {}pal200.ppm -type Palette {}pal8.tif",
            "convert {}rgb.ppm -colorspace CMYK -depth 8 {}cmyk.tif",
            "convert {}rgb.ppm {}gray.pgm -alpha off -compose CopyOpacity -composite -depth 8 {}rgba.tif",
            "cp {}gray8.tif {}wiz8.tif && tiffset -s 262 0 {}wiz8.tif",
            "cp {}gray1.tif {}wiz1.tif && tiffset -s 262 0 {}wiz1.tif",
        };
        for (const char* c : commands) {
            std::string cmd = c;
            // Replaces one placeholder per round. The loop ends because the inserted directory
            // path contains no braces.
            for (std::size_t at; (at = cmd.find("{}")) != std::string::npos;)
                cmd.replace(at, 2, d);
            ASSERT_EQ(Shell(cmd), 0) << cmd;
        }
    }

    // Makes a variant with tiffcp and checks it; jpeg: rows within one level.
    void Check(const std::string& name, const std::string& options, const std::string& sources, bool jpeg = false) {
        SCOPED_TRACE(name + ": tiffcp " + options + " " + sources);
        const std::string variant = Path("v-" + name + ".tif");
        std::string inputs;
        // The sources are separated by spaces, and tiffcp appends the pages of all of them to one
        // output file.
        std::istringstream list(sources);
        for (std::string s; list >> s;)
            inputs += " " + Path(s);
        ASSERT_EQ(Shell("tiffcp " + options + inputs + " " + variant), 0);
        // Warnings of tiffinfo go to stderr and are dropped, so they can't mix with the attribute
        // lines.
        const std::vector<SAttributes> expected = ParseTiffinfo(Capture("tiffinfo " + variant + " 2>/dev/null"));
        const std::vector<SAttributes> ours = ParseImgtool(Capture(m_tool + " tiff " + variant));
        ASSERT_FALSE(expected.empty());
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(ours.size(), expected.size());
        const std::string reference = Path(name + "-none.tif");
        // The reference is decoded from the variant, not from the source. For JPEG the coding loss
        // is thus the same on both sides, and only the difference between the decoders remains.
        ASSERT_EQ(Shell("tiffcp -c none " + variant + " " + reference), 0);
        for (std::size_t n = 0; n < ours.size(); ++n) {
            SCOPED_TRACE("page " + std::to_string(n + 1));
            SAttributes want = expected[n];
            EXPECT_EQ(ours[n], want);
            const std::string pam = Path(name + "-" + std::to_string(n + 1) + ".pam");
            // imgtool counts pages from 1, while the index in brackets for convert below counts
            // from 0.
            ASSERT_EQ(Shell(m_tool + " tiffpage " + variant + " " + std::to_string(n + 1) + " " + pam), 0);
            SPam rows;
            ASSERT_TRUE(ReadPam(pam, rows));
            ASSERT_EQ(rows.width, want.width);
            ASSERT_EQ(rows.height, want.height);
            // The raw output of convert must have the same channels in the same order as the PAM.
            // Both CMYK and RGBA have four samples, so the tuple type has to decide between them.
            const char* format = rows.depth == 1 ? "gray" : rows.depth == 3 ? "rgb"
                                 : rows.tuple == "CMYK"  ? "cmyk" : "rgba";
            const std::string raw = Path(name + "-" + std::to_string(n + 1) + ".raw");
            // The quotes keep the shell from treating the brackets as a pattern. Samples of 16
            // bits, high byte first, agree with the scale of ReadPam and with the way they are put
            // together below.
            ASSERT_EQ(Shell("convert '" + reference + "[" + std::to_string(n) + "]' -depth 16 -endian MSB " + format +
                          ":" + raw), 0);
            const Bytes ref = ReadFile(raw);
            // Each sample takes two bytes in the raw file. Equal sizes are needed before the loop
            // indexes both.
            ASSERT_EQ(ref.size(), rows.samples.size() * 2);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < rows.samples.size(); ++i) {
                const int r = ref[2 * i] << 8 | ref[2 * i + 1];
                const int diff = std::abs(r - static_cast<int>(rows.samples[i]));
                // 257 is one 8-bit level on the 16-bit scale, the tolerance for JPEG. Everything
                // else has to be equal. Counting the samples gives one failure per page instead of
                // one for each sample.
                differing += diff > (jpeg ? 257 : 0);
            }
            EXPECT_EQ(differing, 0u);
        }
    }

    std::string m_tool;
    std::string m_dir;
};

// The bilevel codecs get 1-bit sources. With -r 5 the 23 rows make five strips, the last with 3
// rows; with -r 4 they make six, again with 3 rows at the end.
TEST_F(TiffAgreement, Compressions) {
    Check("none", "-c none", "rgb.tif");
    Check("lzw2", "-c lzw:2", "rgb.tif");
    Check("zip2", "-c zip:2", "rgb.tif");
    Check("packbits", "-c packbits", "rgb.tif");
    Check("jpeg-ycbcr", "-c jpeg", "rgb.tif", true);
    Check("jpeg-rgb", "-c jpeg:r", "rgb.tif", true);
    Check("jpeg-gray", "-c jpeg", "gray8.tif", true);
    Check("g3", "-c g3", "gray1.tif");
    Check("g3-2d", "-c g3:2d", "gray1.tif");
    Check("g3-fill", "-c g3:2d:fill -r 5", "gray1.tif");
    Check("g4", "-c g4", "gray1.tif");
    Check("g4-strips", "-c g4 -r 4", "wiz1.tif");
}

// Varies how the data is laid out in the file, mostly combined with a compression, since byte
// order, bit order and chunk size affect the decoder's input.
TEST_F(TiffAgreement, Layouts) {
    Check("fill-order", "-f lsb2msb -c g4", "gray1.tif");
    Check("big-endian", "-B -c lzw:2 -r 3", "rgb.tif");
    Check("big-endian-16", "-B -c zip:2", "gray16.tif");
    Check("strips", "-r 5", "rgb.tif");
    Check("tiles", "-t -w 16 -l 16", "rgb.tif");
    // These tiles are taller than the image: one row of three tiles, in which only 23 of 32 rows
    // carry picture data.
    Check("tiles-lzw", "-t -w 16 -l 32 -c lzw:2", "rgb.tif");
    Check("tiles-g4", "-t -w 16 -l 16 -c g4", "gray1.tif");
    Check("separate", "-p separate", "rgb.tif");
    // Four planes with six strips each, 24 strips in all.
    Check("separate-lzw", "-p separate -c lzw:2 -r 4", "rgba.tif");
    // Gray, palette and RGBA pages in one file, so attributes of one page must not carry over to
    // the next.
    Check("pages", "-c lzw", "gray8.tif pal4.tif rgba.tif");
}

// Varies bit depth and colour model instead of the layout. ReadPam brings all depths to 16 bits,
// so one comparison serves them all.
TEST_F(TiffAgreement, Samples) {
    Check("gray1", "-c none", "gray1.tif");
    Check("gray2", "-c packbits", "gray2.tif");
    Check("gray4", "-c lzw", "gray4.tif");
    Check("gray8", "-c zip:2", "gray8.tif");
    Check("gray16", "-c lzw:2", "gray16.tif");
    Check("palette4", "-c none", "pal4.tif");
    Check("palette8", "-c lzw", "pal8.tif");
    Check("cmyk", "-c lzw:2", "cmyk.tif");
    Check("white-is-zero", "-c packbits", "wiz8.tif");
    Check("white-is-zero-1", "-c none", "wiz1.tif");
    Check("extra-samples", "-c zip", "rgba.tif");
}

// Old-style JPEG pages of the library's writer, which libtiff cannot write: the tool hands out
// every row with one sample a component, close to the source.
TEST_F(TiffAgreement, OldStyleJpegPagesOfOurWriter) {
    for (const char* source : {"gradient:white-black", "gradient:red-blue"}) {
        SCOPED_TRACE(source);
        // Drops the 9 characters of "gradient:", since a colon and the prefix are not wanted in
        // file names.
        const std::string name = std::string(source).substr(9);
        const std::string pam = Path(name + ".pam"), tif = Path(name + ".ojpeg.tif"), back = Path(name + ".back.pam");
        // 41 x 23 is no multiple of the 8 x 8 block. The first source is forced to gray and the
        // second to RGB, so both one and three components are written.
        ASSERT_EQ(Shell(std::string("convert -size 41x23 ") + source + " -depth 8 " +
                        (name == "white-black" ? "-colorspace Gray -type Grayscale " : "-type TrueColor ") + pam), 0);
        ASSERT_EQ(Shell(m_tool + " tiffwrite " + pam + " " + tif + " --compression 6 --quality 95"), 0);
        // Proves that the writer really stored compression 6; without this the round trip could
        // pass with another codec.
        ASSERT_NE(Capture("tiffdump " + tif).find("Compression (259) SHORT (3) 1<6>"), std::string::npos);
        ASSERT_EQ(Shell(m_tool + " tiffpage " + tif + " 1 " + back), 0);
        SPam want, got;
        ASSERT_TRUE(ReadPam(pam, want));
        ASSERT_TRUE(ReadPam(back, got));
        EXPECT_EQ(got.depth, want.depth);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        ASSERT_EQ(got.samples.size(), want.samples.size());
        unsigned worst = 0;
        // Integer division by 257 leads back to the 8-bit level: 65535 gives 255.
        auto level = [](const SPam& p, std::size_t i) { return static_cast<int>(p.samples[i] / 257u); }; // 16-bit scale
        for (std::size_t i = 0; i < got.samples.size(); ++i)
            worst = std::max(worst, static_cast<unsigned>(std::abs(level(got, i) - level(want, i))));
        // The comparison is with the picture before compression, so the loss at quality 95 counts
        // here. That is why the limit is 8 levels and not the single level of Check.
        EXPECT_LE(worst, 8u);
    }
}

} // namespace
