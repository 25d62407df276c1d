// The TrueType builder: Type 1 and CFF programs as TrueType fonts for a PDF font, checked
// glyph by glyph against the original by fontTools, and the cubic-to-quadratic conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "fonts/truetype/ttf.h"
#include "installable_test_util.h"
#include "truetype_test_util.h"

namespace {

using installabletest::CFontStandIn;
using installabletest::SetSimpleFont;
using truetypetest::Lines;
using SPoint = PDF::CFontProgram::SPoint;

// Both constants are fixed system paths, so the tests need these fonts installed. A program that
// cannot be read fails a test at its ASSERT_TRUE(program) and does not skip it.
const char* const kNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kNimbusOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Returns the script's output for ExpectFaithful to parse, or "not written" when the font could
// not be produced. The extension in name matters: the Type 1 tests for "t1.ttf" and "t1.otf" pass
// the same program and flags to WriteInstallable, so the file name is what selects the format. The
// kind argument tells the script which of the two to expect.
std::string Compare(PDF::CFontProgram& program, CFontStandIn& font, const char* original, const std::string& name,
                    const char* kind = "") {
    const std::string path = truetypetest::Temp(name);
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        // The inner scope releases the buffered stream before the memory behind it is read. Flush
        // is part of the condition because bytes still held in the buffer would otherwise be
        // missing from the copy.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!program.WriteInstallable(out.Get(), &font, path.c_str(), false, false) || !out->Flush())
            return "not written";
    }
    std::string bytes(static_cast<std::size_t>(memory->GetLength()), '\0');
    // The stream has just been written to, so it is reset before reading to get the font from its
    // first byte.
    memory->Reset();
    memory->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    // If the file cannot be opened, the script still runs. Its error text lands in the dump
    // through 2>&1, and ExpectFaithful then fails for want of a "glyphs " line.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The paths are quoted but kind is not, so that an empty kind adds no argument at all.
    const std::string dump = truetypetest::Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/builder_oracle.py' '" +
                                                 path + "' '" + original + "' " + kind + " 2>&1");
    std::remove(path.c_str());
    return dump;
}

// Checks the script's report by line prefix. The ASSERT macros return from this function alone, so
// it has to stay void, and a caller would carry on after a failure here. A dump of "not written"
// stops at the first assertion, which prints it.
void ExpectFaithful(const std::string& dump) {
    const auto glyphs = Lines(dump, "glyphs ");
    ASSERT_EQ(glyphs.size(), 1u) << dump;
    // The offset 7 skips "glyphs ", so "glyphs 855" yields 855. The lower bound keeps a comparison
    // that covered hardly any glyphs from passing.
    EXPECT_GE(std::stoi(glyphs[0].substr(7)), 200) << dump;
    EXPECT_EQ(Lines(dump, "cmaps "), std::vector<std::string>{"cmaps 3.1"}) << dump;
    const auto created = Lines(dump, "created-offset ");
    ASSERT_EQ(created.size(), 1u) << dump;
    // The offset 15 skips "created-offset ". The creation time may differ by up to 60 units either
    // way, which leaves room for the time between building and checking.
    EXPECT_LE(std::abs(std::stoi(created[0].substr(15))), 60) << dump;
    // Lines starting with "U+" or "not " report differences, so both lists have to be empty.
    EXPECT_EQ(Lines(dump, "U+"), std::vector<std::string>{}) << dump;
    EXPECT_EQ(Lines(dump, "not "), std::vector<std::string>{}) << dump;
}

TEST(TrueTypeBuilder, Type1ProgramAsTrueType) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    ExpectFaithful(Compare(*program, font, kNimbusT1, "t1.ttf"));
}

TEST(TrueTypeBuilder, CFFProgramAsTrueType) {
    auto program = programtest::ReadCFF(kNimbusOTF);
    ASSERT_TRUE(program);
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    ExpectFaithful(Compare(*program, font, kNimbusOTF, "cff.ttf"));
}

TEST(OpenTypeBuilder, CFFProgramKeepsItsOutlines) {
    auto program = programtest::ReadCFF(kNimbusOTF);
    ASSERT_TRUE(program);
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    ExpectFaithful(Compare(*program, font, kNimbusOTF, "cff.otf", "cff"));
}

TEST(OpenTypeBuilder, Type1ProgramBecomesCFFOutlines) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    ExpectFaithful(Compare(*program, font, kNimbusT1, "t1.otf", "cff"));
}

TEST(TrueTypeBuilder, SymbolRangeGivesTheSymbolSubtable) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    // The first pass maps codes 32 to 126 to 0xF020 to 0xF07E and expects encoding 0, the Windows
    // symbol subtable. The second moves code 65 from 0xF041 to 0x41, and that single value outside
    // the range is enough to expect encoding 1, Unicode.
    for (const bool oneOutside : {false, true}) {
        CFontStandIn font;
        SetSimpleFont(font, *program, "WinAnsiEncoding");
        font.m_bSymbolic = true;
        // Codes outside 32 to 126 lose their glyphs because they get no Unicode value below. The
        // choice of subtable then rests on the mapped codes alone.
        for (unsigned c = 0; c < 256; ++c)
            if (c < 32 || c >= 127)
                font.m_aGlyphs[c] = 0;
        font.m_pToUnicode = std::make_unique<PDF::CToUnicode>(nullptr);
        for (unsigned c = 32; c < 127; ++c)
            font.m_pToUnicode->SetUnicode(static_cast<unsigned short>(c), static_cast<unsigned short>(0xF000 + c));
        if (oneOutside)
            font.m_pToUnicode->SetUnicode(65, 0x41);
        // Compact comes after the last SetUnicode and before the build reads the map.
        font.m_pToUnicode->Compact();
        TTF::CTTF built;
        ASSERT_TRUE(PDF::CFontProgram::BuildTrueType(program.get(), built, &font, true));
        ASSERT_EQ(built.m_cmap.m_aRecords.size(), 1u);
        EXPECT_EQ(built.m_cmap.m_aRecords[0].m_nPlatformID, 3);
        EXPECT_EQ(built.m_cmap.m_aRecords[0].m_nEncodingID, oneOutside ? 1 : 0);
    }
}

TEST(TrueTypeBuilder, SymbolicWithoutValuesReachesGlyphsThroughTheSymbolRange) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    font.m_bSymbolic = true;
    TTF::CTTF built;
    ASSERT_TRUE(PDF::CFontProgram::BuildTrueType(program.get(), built, &font, false));
    ASSERT_EQ(built.m_cmap.m_aRecords.size(), 1u);
    const TTF::CCMap::SRecord& r = built.m_cmap.m_aRecords[0];
    EXPECT_EQ(r.m_nEncodingID, 0);
    // With no ToUnicode map set, a character code is found at 0xF000 plus the code, so code 0x41
    // is looked up as 0xF041.
    EXPECT_EQ(r.GetGlyph(0xF041), font.m_aGlyphs[0x41]);
    EXPECT_EQ(r.GetGlyph(0xF020), font.m_aGlyphs[0x20]);
}

TEST(TrueTypeBuilder, FixedTableValues) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    TTF::CTTF built;
    ASSERT_TRUE(PDF::CFontProgram::BuildTrueType(program.get(), built, &font, false));
    EXPECT_EQ(built.m_head.m_nUnitsPerEm, 1000);
    EXPECT_EQ(built.m_head.m_nMagicNumber, 0x5F0F3CF5u);
    // Format 1 means that the loca table holds 32-bit offsets.
    EXPECT_EQ(built.m_head.m_nIndexToLocFormat, 1);
    EXPECT_EQ(built.m_hhea.m_nLineGap, 100);
    // Ascender and descender have to enclose the bounding box of the glyphs, since renderers may
    // clip at these values.
    EXPECT_GE(built.m_hhea.m_nAscender, built.m_head.m_nYMax);
    EXPECT_LE(built.m_hhea.m_nDescender, built.m_head.m_nYMin);
    EXPECT_EQ(built.m_maxp.m_nNumGlyphs, program->GetGlyphCount());
    EXPECT_EQ(built.m_hmtx.GetCount(), static_cast<std::size_t>(program->GetGlyphCount()));
    const unsigned short* name = built.m_name.GetString(0, 3);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], 'T');
    // Created and modified: seconds since 1904, now.
    const std::uint64_t created =
        (static_cast<std::uint64_t>(built.m_head.m_nCreated[0]) << 32) | built.m_head.m_nCreated[1];
    // 2082844800 is the number of seconds from 1904 to 1970: 24107 days of 86400 seconds.
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr)) + 2082844800ull;
    // The values are unsigned, so the smaller is subtracted from the larger. A plain difference
    // would wrap to a huge number if the clock moved on between build and check.
    EXPECT_LE(created > now ? created - now : now - created, 60u);
}

// A Type 1 program whose glyph 1 has the outline and width the test gives, and whose other
// glyphs have no outline.
class CPatchedProgram : public PDF::CFontProgramType1 {
public:
    // The result points into this object, so m_path has to be filled before the build and stay
    // unchanged while the outline is in use.
    const COutline* GetOutline(int glyph, bool) override { return glyph == 1 && m_bPath ? &m_path : nullptr; }
    // The array is refilled on each call, so a later change to m_dWidth takes effect. The pointer
    // refers to m_widths and lives no longer than this object.
    const double* GetWidths() override {
        m_widths.assign(static_cast<std::size_t>(GetGlyphCount()), 500);
        if (m_widths.size() > 1)
            m_widths[1] = m_dWidth;
        return m_widths.data();
    }
    CPath m_path;
    bool m_bPath = true;
    double m_dWidth = 500;
    std::vector<double> m_widths;
};

// Returns null if the font cannot be opened or read, or has fewer than two glyphs, because the
// tests replace glyph 1.
std::unique_ptr<CPatchedProgram> Patched() {
    auto p = std::make_unique<CPatchedProgram>();
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(kNimbusT1, BSE::CFileStream::eRead));
    if (!file->IsValid() || !programtest::ReadProgram(*p, file.Get()) || p->GetGlyphCount() < 2)
        return nullptr;
    return p;
}

// Squares of 10 units, one move each.
void AddSquares(PDF::CFontProgram::CPath& path, int count) {
    path.Allocate(count * 4, 0);
    for (int i = 0; i < count; ++i) {
        // Forty squares fill a row at a pitch of 20. Square 1000 therefore starts at x = 0, y =
        // 500, and the right edge of a full row is 39 * 20 + 10 = 790.
        const double x = (i % 40) * 20, y = (i / 40) * 20;
        path.AddPoint(PDF::CFontProgram::kMove, x, y);
        path.AddPoint(PDF::CFontProgram::kLine, x + 10, y);
        path.AddPoint(PDF::CFontProgram::kLine, x + 10, y + 10);
        // The close flag on the fourth point ends the square, so no fifth point returns to the
        // start.
        path.AddPoint(PDF::CFontProgram::kLine | PDF::CFontProgram::kClose, x, y + 10);
    }
}

TEST(TrueTypeBuilder, ContourLimitAndWideAdvance) {
    auto program = Patched();
    ASSERT_TRUE(program);
    // One square more than the 1000 contours expected below.
    AddSquares(program->m_path, 1001);
    program->m_dWidth = 40000;
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    TTF::CTTF built;
    ASSERT_TRUE(PDF::CFontProgram::BuildTrueType(program.get(), built, &font, false));
    EXPECT_EQ(built.m_maxp.m_nMaxContours, 1000);
    // The 1001st move is ignored: the last contour takes that square's three other points.
    EXPECT_EQ(built.m_maxp.m_nMaxPoints, 999 * 4 + 7);
    // A width with bit 15 set gives 0, raised to the glyph's extent.
    EXPECT_EQ(built.m_hmtx.m_aMetrics[1].m_nAdvance, 790);
}

TEST(TrueTypeBuilder, NoOutlinesGiveTheDefaultBox) {
    auto program = Patched();
    ASSERT_TRUE(program);
    // Without any outline there are no points to measure, so the head box has to come from
    // defaults.
    program->m_bPath = false;
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    TTF::CTTF built;
    ASSERT_TRUE(PDF::CFontProgram::BuildTrueType(program.get(), built, &font, false));
    EXPECT_EQ(built.m_head.m_nXMin, 0);
    EXPECT_EQ(built.m_head.m_nYMin, 0);
    EXPECT_EQ(built.m_head.m_nXMax, 1000);
    EXPECT_EQ(built.m_head.m_nYMax, 1000);
}

TEST(Type1Installable, ZeroFontBoxIsMeasured) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    double* box = program->GetModel().m_adFontBBox;
    // An all-zero box stands for an unknown one. The pointer leads into the program's own model,
    // so this changes what WriteInstallable sees.
    box[0] = box[1] = box[2] = box[3] = 0;
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
    ASSERT_TRUE(program->WriteInstallable(out.Get(), &font, "font.pfb", false, false));
    // The measured box is written back to the model. The test reads it there and ignores the bytes
    // written, so the stream needs no flush. The order is left, bottom, right, top.
    const double* measured = program->GetModel().m_adFontBBox;
    EXPECT_LT(measured[1], -150); // descenders
    EXPECT_GT(measured[2], 900);  // the widest glyphs
    EXPECT_GT(measured[3], 900);  // accents over capitals
}

// Cubic to quadratic

std::vector<std::pair<SPoint, int>> Convert(SPoint p0, SPoint p1, SPoint p2, SPoint p3) {
    const SPoint p[4] = {p0, p1, p2, p3};
    SPoint out[6];
    unsigned char flags[6];
    const int n = PDF::CFontProgram::ConvertCubicToQuadratic(p, out, flags);
    std::vector<std::pair<SPoint, int>> result;
    for (int i = 0; i < n; ++i)
        result.emplace_back(out[i], flags[i]);
    return result;
}

// The largest distance of the cubic's points from the quadratic pieces, by sampling.
double Deviation(const SPoint p[4], const std::vector<std::pair<SPoint, int>>& pieces) {
    std::vector<SPoint> poly;
    SPoint from = p[0];
    poly.push_back(from);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Flag 2 marks a control point, and the point after it ends the curve, so the two are
        // consumed together. Any other point ends a straight line.
        if (pieces[i].second == 2 && i + 1 < pieces.size()) {
            const SPoint c = pieces[i].first, e = pieces[i + 1].first;
            // Sampling starts at k = 1 because the start of the piece is already in the polyline.
            for (int k = 1; k <= 64; ++k) {
                const double t = k / 64.0, s = 1 - t;
                poly.push_back({s * s * from.x + 2 * s * t * c.x + t * t * e.x, s * s * from.y + 2 * s * t * c.y + t * t * e.y});
            }
            from = e;
            ++i;
        } else {
            poly.push_back(pieces[i].first);
            from = pieces[i].first;
        }
    }
    double worst = 0;
    for (int k = 0; k <= 200; ++k) {
        const double t = k / 200.0, s = 1 - t;
        const SPoint q{s * s * s * p[0].x + 3 * s * s * t * p[1].x + 3 * s * t * t * p[2].x + t * t * t * p[3].x,
                       s * s * s * p[0].y + 3 * s * s * t * p[1].y + 3 * s * t * t * p[2].y + t * t * t * p[3].y};
        // With an empty result the polyline has a single point and no segment, so the distance
        // stays at 1e300 and fails any tolerance.
        double best = 1e300;
        for (std::size_t j = 0; j + 1 < poly.size(); ++j) {
            const SPoint a = poly[j], b = poly[j + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
            // Here len is the squared length, which makes u the fraction along the segment. A
            // segment of zero length uses its start point, and the clamp keeps the nearest point
            // between the two ends.
            double u = len > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len : 0;
            u = std::clamp(u, 0.0, 1.0);
            best = std::min(best, std::hypot(q.x - a.x - u * dx, q.y - a.y - u * dy));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(CubicToQuadratic, Cases) {
    // The expected count is 1 for a line and 2 for each quadratic. In the degree-elevated case
    // both ends give the same control point, (3 * 100 - 0) / 2 = 150 and (3 * 200 - 0) / 2 = 300,
    // so one quadratic is enough. The tolerance is in outline units.
    struct SCase {
        const char* name;
        SPoint p[4];
        std::size_t points;
        double tolerance;
    } cases[] = {
        {"line written as a curve", {{0, 0}, {100, 0}, {200, 0}, {300, 0}}, 1, 0.01},
        {"degree-elevated quadratic", {{0, 0}, {100, 200}, {200, 200}, {300, 0}}, 2, 0.1},
        {"arc without inflection", {{0, 0}, {0, 552}, {448, 1000}, {1000, 1000}}, 4, 4},
        {"symmetric S with one inflection", {{0, 0}, {300, 400}, {0, 600}, {300, 1000}}, 4, 10},
        {"two inflections", {{0, 0}, {0, 600}, {300, 600}, {-400, -100}}, 6, 10},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = Convert(c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_EQ(pieces.size(), c.points);
        ASSERT_FALSE(pieces.empty());
        // The end point has to be kept exactly, since the next segment of a contour starts from
        // it.
        EXPECT_DOUBLE_EQ(pieces.back().first.x, c.p[3].x);
        EXPECT_DOUBLE_EQ(pieces.back().first.y, c.p[3].y);
        EXPECT_LE(Deviation(c.p, pieces), c.tolerance);
    }
}

TEST(CubicToQuadratic, SymmetricSSplitsAtTheMiddle) {
    const SPoint p[4] = {{0, 0}, {300, 400}, {0, 600}, {300, 1000}};
    const auto pieces = Convert(p[0], p[1], p[2], p[3]);
    ASSERT_EQ(pieces.size(), 4u);
    // pieces[1] is the end of the first quadratic. At t = 0.5 the cubic gives x = (3 * 300 + 3 * 0
    // + 300) / 8 = 150 and y = (3 * 400 + 3 * 600 + 1000) / 8 = 500, which is the inflection
    // point.
    EXPECT_NEAR(pieces[1].first.x, 150, 1e-9);
    EXPECT_NEAR(pieces[1].first.y, 500, 1e-9);
}

} // namespace
