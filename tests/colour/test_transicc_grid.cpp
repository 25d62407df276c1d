// Conversions through the Little CMS system agree with Little CMS's own transicc tool over
// whole grids of colours: a 5x5x5 RGB grid to CMYK and a 5x5x5x5 CMYK grid to RGB, with the
// built-in profiles and relative colorimetric intent, within one 8-bit step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/lcms.h"

using namespace DOC;

namespace {

std::string TempPath(const char* suffix) {
    char name[] = "/tmp/colour_grid_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    unlink(name);
    return std::string(name) + suffix;
}

bool HaveTransicc() { return access("/usr/bin/transicc", X_OK) == 0 || std::system("command -v transicc >/dev/null 2>&1") == 0; }

// Runs transicc once over all lines of input values and answers the values of each output line.
std::vector<std::vector<double>> Transicc(const std::string& args, const std::vector<std::vector<double>>& input) {
    const std::string in = TempPath(".txt");
    {
        std::ofstream f(in);
        f.precision(10);
        for (const auto& line : input) {
            for (double v : line)
                f << v << ' ';
            f << '\n';
        }
    }
    const std::string command = "transicc -n " + args + " < " + in + " 2>/dev/null";
    std::vector<std::vector<double>> out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) {
            std::istringstream s(line);
            std::vector<double> values;
            double v;
            while (s >> v)
                values.push_back(v);
            if (!values.empty())
                out.push_back(values);
        }
        pclose(p);
    }
    unlink(in.c_str());
    return out;
}

// All combinations of five levels per channel (0, 64, 128, 191, 255), the last channel fastest.
std::vector<unsigned char> Grid(int channels) {
    static const unsigned char levels[5] = {0, 64, 128, 191, 255};
    size_t count = 1;
    for (int c = 0; c < channels; ++c)
        count *= 5;
    std::vector<unsigned char> values;
    values.reserve(count * channels);
    for (size_t i = 0; i < count; ++i) {
        size_t rest = i;
        std::vector<unsigned char> pixel(channels);
        for (int c = channels - 1; c >= 0; --c, rest /= 5)
            pixel[c] = levels[rest % 5];
        values.insert(values.end(), pixel.begin(), pixel.end());
    }
    return values;
}

// Our 8-bit scale to transicc's: CMYK in percent, RGB 0..255.
double ToTransicc(unsigned char v, int format) { return format == ePixelCMYK ? v * 100.0 / 255.0 : v; }
double FromTransicc(double v, int format) {
    if (format == ePixelCMYK)
        v = v * 255.0 / 100.0;
    return std::fmin(std::fmax(v, 0.0), 255.0);
}

// Our pixels in the order of the grid's channels: BGRA pixels are reordered to RGB, alpha dropped.
std::vector<unsigned char> ToFormat(const std::vector<unsigned char>& rgb, int format) {
    if (format != ePixelBGRA)
        return rgb;
    std::vector<unsigned char> bgra;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        bgra.insert(bgra.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 0x80});
    return bgra;
}
std::vector<unsigned char> FromFormat(const std::vector<unsigned char>& pixels, int format) {
    if (format != ePixelBGRA)
        return pixels;
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        rgb.insert(rgb.end(), {pixels[i + 2], pixels[i + 1], pixels[i]});
    return rgb;
}

} // namespace

// Every grid colour within one 8-bit step of transicc's floating-point result. The cached
// transforms are optimised, and Little CMS's optimisation puts RGB white exactly onto the
// paper (no ink), where the unoptimised computation leaves a trace of cyan and black.
TEST(LcmsGrid, AgreesWithTransicc) {
    if (!HaveTransicc())
        GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    Clcms cms(nullptr, nullptr);
    ASSERT_TRUE(cms.IsValid());
    ASSERT_TRUE(cms.GetBlackPointCompensation()); // the cached transforms compensate
    const std::string rgbFile = TempPath(".icc"), cmykFile = TempPath(".icc");
    ASSERT_TRUE(cms.GetRGBProfile()->Save(rgbFile.c_str()));
    ASSERT_TRUE(cms.GetCMYKProfile()->Save(cmykFile.c_str()));

    struct SDirection {
        const char* what;
        CColorProfile *from, *to;
        int fromFormat, toFormat, channels;
        std::string profiles;
        CColorTransform *cached, *cachedBGRA;
    } directions[] = {
        {"RGB to CMYK", cms.GetRGBProfile(), cms.GetCMYKProfile(), ePixelRGB, ePixelCMYK, 3,
         " -i" + rgbFile + " -o" + cmykFile, cms.GetRGBToCMYKTransform(), cms.GetBGRAToCMYKTransform()},
        {"CMYK to RGB", cms.GetCMYKProfile(), cms.GetRGBProfile(), ePixelCMYK, ePixelRGB, 4,
         " -i" + cmykFile + " -o" + rgbFile, cms.GetCMYKToPackedRGBTransform(), cms.GetCMYKToRGBTransform()},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(d.cached && d.cachedBGRA);
        const std::vector<unsigned char> grid = Grid(d.channels);
        const size_t count = grid.size() / d.channels, nOut = GetPixelSize(d.toFormat);
        std::vector<std::vector<double>> input(count);
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < d.channels; ++c)
                input[i].push_back(ToTransicc(grid[i * d.channels + c], d.fromFormat));
        // One transicc run per direction and black-point setting, the whole grid on its input;
        // -t1 is relative colorimetric, -b black-point compensation.
        const std::vector<std::vector<double>> plain = Transicc("-t1" + d.profiles, input);
        const std::vector<std::vector<double>> compensated = Transicc("-t1 -b" + d.profiles, input);
        ASSERT_EQ(plain.size(), count);
        ASSERT_EQ(compensated.size(), count);

        std::unique_ptr<CColorTransform> unoptimised(
            cms.CreateTransform(d.from, d.to, d.fromFormat, d.toFormat, eIntentRelative, false, false));
        std::unique_ptr<CColorTransform> unoptimisedBPC(
            cms.CreateTransform(d.from, d.to, d.fromFormat, d.toFormat, eIntentRelative, true, false));
        const int bgraFrom = d.fromFormat == ePixelRGB ? ePixelBGRA : d.fromFormat;
        const int bgraTo = d.toFormat == ePixelRGB ? ePixelBGRA : d.toFormat;
        const struct {
            const char* what;
            CColorTransform* transform;
            int fromFormat, toFormat;
            const std::vector<std::vector<double>>* expected;
            bool optimised;
        } variants[] = {
            {"relative", unoptimised.get(), d.fromFormat, d.toFormat, &plain, false},
            {"relative, BPC", unoptimisedBPC.get(), d.fromFormat, d.toFormat, &compensated, false},
            {"cached", d.cached, d.fromFormat, d.toFormat, &compensated, true},
            {"cached BGRA", d.cachedBGRA, bgraFrom, bgraTo, &compensated, true},
        };
        for (const auto& v : variants) {
            SCOPED_TRACE(v.what);
            ASSERT_TRUE(v.transform);
            const std::vector<unsigned char> in = ToFormat(grid, v.fromFormat);
            std::vector<unsigned char> pixels(count * GetPixelSize(v.toFormat), 0);
            ASSERT_TRUE(v.transform->Transform(in.data(), pixels.data(), count));
            const std::vector<unsigned char> out = FromFormat(pixels, v.toFormat);
            ASSERT_EQ(out.size(), count * nOut);
            if (v.toFormat == ePixelBGRA) {
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(pixels[4 * i + 3], 255) << "alpha of " << i;
            }
            for (size_t i = 0; i < count; ++i) {
                const unsigned char* g = &grid[i * d.channels];
                const bool white = d.fromFormat == ePixelRGB && g[0] == 255 && g[1] == 255 && g[2] == 255;
                ASSERT_EQ((*v.expected)[i].size(), nOut) << "line " << i;
                for (size_t j = 0; j < nOut; ++j) {
                    const double ours = out[i * nOut + j];
                    if (white && v.optimised) {
                        EXPECT_EQ(ours, 0) << "white, channel " << j;
                        continue;
                    }
                    EXPECT_NEAR(ours, FromTransicc((*v.expected)[i][j], d.toFormat), 1.0)
                        << "colour " << int(g[0]) << ' ' << int(g[1]) << ' ' << int(g[2]) << ' '
                        << (d.channels == 4 ? int(g[3]) : -1) << ", channel " << j;
                }
            }
        }
    }
    unlink(rgbFile.c_str());
    unlink(cmykFile.c_str());
}
