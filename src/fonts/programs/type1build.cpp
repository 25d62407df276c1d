// A Type 1 font model made from any font program of a simple PDF font: names, encoding,
// charstrings from the program's outlines, and metrics.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "fonts/programs/fontview.h"
#include "fonts/programs/type1program.h"
#include "fonts/type1/generator.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// The Weight text of a weight class.
const char* WeightName(int weight) {
    if (weight >= 900)
        return "Black";
    if (weight >= 800)
        return "Extrabold";
    if (weight >= 700)
        return "Bold";
    if (weight >= 600)
        return "Semibold";
    if (weight >= 500)
        return "Medium";
    if (weight > 300)
        return "Regular";
    if (weight > 200)
        return "Light";
    if (weight > 100)
        return "Extralight";
    return "Thin";
}

// A finite value rounded down, 0 otherwise (charstring numbers must be finite).
double Floor(double v) {
    return std::isfinite(v) ? std::floor(v) : 0;
}

// The charstring of one glyph: hsbw with side bearing 0, the path's points, endchar.
void AddCharString(PFB::CPFB& font, const char* pooledName, double width, const CFontProgram::COutline* outline) {
    PFB::CType1CharStringGenerator generator;
    generator.SetWidth(0, 0, Floor(width), 0);
    if (outline != nullptr && outline->m_nKind == 0) {
        const auto* path = static_cast<const CFontProgram::CPath*>(outline);
        const int n = std::min<int>(path->m_nPoints, static_cast<int>(std::min(path->m_aPoints.size(), path->m_aFlags.size())));
        for (int i = 0; i < n; ++i) {
            const unsigned char flag = path->m_aFlags[static_cast<std::size_t>(i)];
            const CFontProgram::SPoint& p = path->m_aPoints[static_cast<std::size_t>(i)];
            int last = i;
            switch (flag & 0x7F) {
            case CFontProgram::kMove: generator.MoveTo(Floor(p.x), Floor(p.y)); break;
            case CFontProgram::kCurve:
                // Three points; an incomplete curve ends the path.
                if (i + 2 >= n) {
                    i = n;
                    continue;
                }
                generator.CurveTo(Floor(p.x), Floor(p.y), Floor(path->m_aPoints[static_cast<std::size_t>(i + 1)].x),
                                  Floor(path->m_aPoints[static_cast<std::size_t>(i + 1)].y),
                                  Floor(path->m_aPoints[static_cast<std::size_t>(i + 2)].x),
                                  Floor(path->m_aPoints[static_cast<std::size_t>(i + 2)].y));
                last = i + 2;
                i += 2;
                break;
            default: generator.LineTo(Floor(p.x), Floor(p.y)); break;
            }
            if ((path->m_aFlags[static_cast<std::size_t>(last)] & CFontProgram::kClose) != 0)
                generator.ClosePath();
        }
    }
    generator.EndChar();
    const std::int32_t length = generator.GetLength();
    font.AddGlyph(pooledName, generator.Detach(), length);
}

} // namespace

bool CFontProgram::BuildType1(IFontView* pdfFont, PFB::CPFB& font) {
    if (pdfFont == nullptr || pdfFont->IsComposite() || pdfFont->IsSymbolic())
        return false;
    CFontProgram* program = pdfFont->GetFontProgram();
    const CEncoding* encoding = pdfFont->GetEncoding();
    const char* const* names = encoding != nullptr ? encoding->GetGlyphNames() : nullptr;
    if (program == nullptr || names == nullptr)
        return false;
    font.Clear();
    font.Init();
    // 1. The names: the font's name without spaces, at most 127 bytes.
    std::string name;
    for (char c : FontProgramDetail::NameToBytes(program->GetFontName()))
        if (c != ' ' && name.size() < 127)
            name += c;
    font.m_szFontName = font.AddString(name.c_str());
    font.m_szFullName = font.m_szFontName;
    font.m_szFamilyName = font.m_szFontName;
    // 2. The encoding of the PDF font.
    for (int c = 0; c < 256; ++c)
        font.m_aszEncoding[c] = font.AddString(names[c] != nullptr && *names[c] != 0 ? names[c] : ".notdef");
    // Widths are in thousandths of the text size, outlines in glyph units: the font matrix
    // converts (1000 units to the em for Type 1 and CFF programs, the TrueType units else).
    double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    if (!program->GetFontMatrix(matrix) || !std::isfinite(matrix[0]) || matrix[0] == 0)
        matrix[0] = 0.001;
    const double toGlyphUnits = 1 / (1000 * matrix[0]);
    const double* widths = program->GetWidths();
    const int glyphs = program->GetGlyphCount();
    // (A width that is whole in glyph units stays whole through the conversion.)
    auto Width = [&](int g) {
        return widths != nullptr && g >= 0 && g < glyphs ? widths[g] * toGlyphUnits * (1 + 1e-12) : 0.0;
    };
    // 3. Glyph 0, then 4. each encoded glyph once.
    AddCharString(font, font.AddString(".notdef"), Width(0), nullptr);
    const unsigned short* map = program->GetCodeToGlyphMap(256, false, names);
    std::unordered_set<std::string> present = {".notdef"};
    for (int c = 0; map != nullptr && c < 256; ++c) {
        const int g = map[c];
        const char* glyphName = names[c];
        if (g == 0 || g == 0xFFFF || g >= glyphs || glyphName == nullptr || *glyphName == 0 ||
            !present.insert(glyphName).second)
            continue;
        AddCharString(font, font.AddString(glyphName), Width(g), program->GetOutline(g, false));
    }
    // 5. and 6. Metrics.
    std::memcpy(font.m_adFontMatrix, matrix, sizeof matrix);
    program->GetFontBBox(font.m_adFontBBox);
    const unsigned int flags = program->GetFlags();
    font.m_bIsFixedPitch = (flags & 1) != 0;
    font.m_bForceBold = (flags & 0x40000) != 0;
    font.m_dItalicAngle = program->GetItalicAngle();
    font.m_dStdHW = program->GetStemH();
    font.m_dStdVW = program->GetStemV();
    font.m_szWeight = font.AddString(WeightName(program->GetFontWeight()));
    return true;
}

} // namespace PDF
