// Functions against an independent renderer: axial shadings over our function definitions are
// rendered by pdftoppm (poppler-utils), and the pixels must match our evaluation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/function.h"
#include "function_test_util.h"

namespace {

// At 72 dpi one PDF unit is one pixel, so the page width is also the number of columns in the
// rendered image.
constexpr int kWidth = 256;
constexpr int kHeight = 4;

// A one-page PDF whose page is an axial RGB shading from x 0 to the page width over the
// function object (a dictionary, or a dictionary and its stream data).
std::string MakePdf(const std::string& function, const std::string& streamData, bool isStream) {
    // The position in this vector fixes the object number: element i is written as object i + 1.
    // The references in the texts below, such as 5 0 R for the shading and 6 0 R for the function,
    // hold only as long as the push order stays the same.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) + " " +
                      std::to_string(kHeight) + "] /Resources << /Shading << /Sh0 5 0 R >> >> /Contents 4 0 R >>");
    const std::string content = "/Sh0 sh\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    objects.push_back("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 " + std::to_string(kWidth) +
                      " 0] /Domain [0 1] /Extend [true true] /Function 6 0 R >>");
    if (isStream) {
        // Cuts off the closing brackets of the dictionary so that /Length can be added before they
        // are written again. The last >> in the text must therefore be that of the outer
        // dictionary.
        std::string dict = function.substr(0, function.rfind(">>"));
        objects.push_back(dict + " /Length " + std::to_string(streamData.size()) + " >>\nstream\n" + streamData +
                          "\nendstream");
    } else {
        objects.push_back(function);
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that it is the byte position where the object
        // starts, as the cross-reference table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table starts with the free entry for object 0, hence one entry more than there are
    // objects; /Size in the trailer counts the same way.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, and the space before the newline is
        // part of that: 10 digits, a space, 5 digits, a space, n, a space and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Renders the PDF at 72 dpi without anti-aliasing; the RGB bytes of the first row, or empty.
std::vector<unsigned char> Render(const std::string& pdf) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/pdfa-fn-XXXXXX";
    if (!::mkdtemp(dir))
        return {};
    const std::string base = dir;
    {
        // The stream lives in its own block so that it is flushed and closed before pdftoppm opens
        // the file.
        std::ofstream out(base + "/in.pdf", std::ios::binary);
        out << pdf;
    }
    // With -singlefile the output is named out.ppm without a page number, which is the name read
    // and removed below.
    const std::string cmd = "pdftoppm -r 72 -aa no -aaVector no -singlefile " + base + "/in.pdf " + base +
                            "/out >/dev/null 2>&1";
    std::vector<unsigned char> row;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(base + "/out.ppm", std::ios::binary);
        std::string magic;
        int w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        // Skips the single whitespace byte after the maximum value. Without it the pixel data
        // would start one byte early and the colour components would be shifted.
        in.get();
        // An image of another size or depth leaves the row empty, which the caller's size check
        // reports as a failure instead of comparing the wrong pixels.
        if (magic == "P6" && w == kWidth && h == kHeight && maxval == 255) {
            row.resize(3 * kWidth);
            in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
            if (!in)
                row.clear();
        }
    }
    // Both files are removed whether or not rendering worked, because rmdir succeeds only on an
    // empty directory.
    std::remove((base + "/out.ppm").c_str());
    std::remove((base + "/in.pdf").c_str());
    ::rmdir(dir);
    return row;
}

bool HavePdftoppm() { return std::system("pdftoppm -v >/dev/null 2>&1") == 0; }

struct SCase {
    const char* name;
    std::string function;        // the function dictionary
    std::string program;         // stream data for a calculator function, else empty
    std::vector<double> breaks;  // inputs where the function jumps or changes pieces
};

TEST(FunctionAgainstPoppler, AxialShadingsMatchOurEvaluation) {
    if (!HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    const std::string rgb = "/Domain [0 1] /Range [0 1 0 1 0 1]";
    // The breaks follow from the definitions. In "round atan" the rounded value 8t jumps where it
    // is halfway between integers, at t = 1/16, 3/16 and so on up to 15/16.
    const SCase cases[] = {
        {"stitching",
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 1 0] /Functions ["
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1] /C1 [1 0.8 0] /N 1 >>"
         "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.5 0.3] /C1 [0.9 0.1 0.6] /N 2 >> ] >>",
         "",
         {0.4}},
        {"stitching of three",
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.7] /Encode [0 1 0 1 0.2 0.8] /Functions ["
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 0.5 >>"
         "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0.25] /C1 [0 1 0.5] /N 1 >>"
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0.5] /C1 [0.6 0.2 1] /N 3 >> ] >>",
         "",
         {0.25, 0.7}},
        {"sin cos square", "<< /FunctionType 4 " + rgb + " >>",
         "{ dup 360 mul sin 1 add 2 div exch dup 180 mul cos 1 add 2 div exch dup mul }", {}},
        {"roll copy", "<< /FunctionType 4 " + rgb + " >>", "{ dup 1 exch sub 2 copy mul 4 mul 3 1 roll }", {}},
        {"round atan", "<< /FunctionType 4 " + rgb + " >>", "{ dup 8 mul round 8 div exch dup 1 exch atan 90 div }",
         {0.0625, 0.1875, 0.3125, 0.4375, 0.5625, 0.6875, 0.8125, 0.9375}},
        {"ifelse index", "<< /FunctionType 4 " + rgb + " >>",
         "{ dup 0.5 lt { 2 mul } { 1 exch sub 2 mul } ifelse dup 0 index mul 1 index sqrt }", {0.5}},
        {"exp ln neg abs", "<< /FunctionType 4 " + rgb + " >>",
         "{ dup 0.5 sub abs 2 mul exch dup 1 add ln 2 ln div exch 2 exp neg 1 add }", {0.5}},
    };
    for (const auto& c : cases) {
        const bool isStream = !c.program.empty();
        const std::vector<unsigned char> row = Render(MakePdf(c.function, c.program, isStream));
        ASSERT_EQ(row.size(), size_t(3 * kWidth)) << c.name;
        // Our function is built from the same dictionary and program text as the PDF, so a
        // difference in the pixels comes from evaluation and not from the definition.
        PDF::CObjectPtr object = isStream ? pdfa_test::MakeStream(c.function, c.program)
                                          : pdfa_test::ParseObject(c.function);
        std::unique_ptr<PDF::CFunction> f(PDF::CFunction::Create(object.Get()));
        ASSERT_TRUE(f) << c.name;
        ASSERT_EQ(f->GetOutputCount(), 3) << c.name;
        int compared = 0;
        // Leaving out three columns at both ends keeps the sampling window below, which reaches
        // from x - 1 to x + 2, inside the page.
        for (int x = 3; x < kWidth - 3; ++x) {
            const double t = (x + 0.5) / kWidth;
            bool nearBreak = false;
            for (double b : c.breaks)
                nearBreak = nearBreak || std::fabs(t - b) * kWidth < 3;
            if (nearBreak)
                continue;
            // The renderer may place a pixel's sample up to a pixel off its centre: the pixel
            // must match our value at some point of that window within 2/255.
            double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
            for (int k = 0; k <= 24; ++k) {
                // Steps through the window in eighths of a pixel: k = 0 gives x - 1 and k = 24
                // gives x + 2, that is, the pixel itself and one pixel on both sides.
                const double s = (x - 1 + 3.0 * k / 24) / kWidth;
                double out[32] = {};
                f->Evaluate(&s, out);
                for (int j = 0; j < 3; ++j) {
                    lo[j] = std::min(lo[j], out[j] * 255.0);
                    hi[j] = std::max(hi[j], out[j] * 255.0);
                }
            }
            for (int j = 0; j < 3; ++j) {
                EXPECT_GE(row[3 * x + j], lo[j] - 2.0) << c.name << " x " << x << " component " << j;
                EXPECT_LE(row[3 * x + j], hi[j] + 2.0) << c.name << " x " << x << " component " << j;
            }
            ++compared;
        }
        // Guards against a case that passes because nearly all columns were skipped. "round atan"
        // has the most breaks: eight of them take out 6 columns apiece, which leaves 250 - 48 =
        // 202 compared, well over the 128 required.
        EXPECT_GT(compared, kWidth / 2) << c.name;
    }
}

} // namespace
