// A Type 1 program written as a Type 1 font of its own for a PDF font, with its printer font
// metrics beside it when installable; a CFF program converted into one.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/trace.h"
#include "fonts/cffconv/converters.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/charstrings.h"
#include "fonts/programs/fontview.h"
#include "fonts/programs/type1program.h"
#include "fonts/type1/pfm.h"
#include "streams/bufferedstream.h"
#include "streams/outputfilestream.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace PDF {

namespace FontProgramDetail {

// Writes a Type 1 or CFF program out as a Type 1 font and, on installation, a printer metrics file
// next to it. Both WriteType1 methods put the PDF font's encoding in place first, then repair an
// empty font box and rename glyphs on request, and only then write, so that the stream carries
// these changes. The Type 1 method edits the program's own model and fills the metrics from the
// program's getters; the CFF method works on a local model and metrics that come out of one
// conversion.
std::string MetricsPath(const char* fileName) {
    std::string path = fileName;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts as an extension only after the last slash: "/a/b.pfb" gives "/a/b.pfm", while
    // "/fonts.d/b" keeps its directory and gives "/fonts.d/b.pfm".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path + ".pfm";
}

// Succeeds only when the metrics are written, flushed and committed. A null or empty file name is
// an error, so installing requires a name.
bool WriteMetricsFile(PFM::CPFM& pfm, const char* fileName) {
    if (fileName == nullptr || *fileName == 0) {
        BSE_TRACE("E", kFontProgramComponent, "No file name for the font metrics.");
        return false;
    }
    BSE::CObjectPtr<BSE::COutputFileStream> file(new BSE::COutputFileStream(MetricsPath(fileName).c_str()));
    if (!file->IsValid())
        return false;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(file.Get()));
    // The order matters: bytes still in the buffer must reach the file before it is committed, and
    // a failed step skips the ones after it.
    return pfm.Write(out.Get()) && out->Flush() && file->Commit();
}

// Returns true only if the font box is empty in some direction and box was filled; otherwise box
// is left untouched and must not be read. The result is ordered x min, x max, y min, y max, unlike
// the font box, so callers swap the middle two values.
bool MeasureEmptyFontBBox(PFB::CPFB& model, double box[4]) {
    const double* fb = model.m_adFontBBox;
    if (fb[2] != fb[0] && fb[3] != fb[1])
        return false;
    box[0] = fb[0];
    box[1] = fb[2];
    box[2] = fb[1];
    box[3] = fb[3];
    CType1CharstringToBBoxConverter measure(&model);
    for (int g = 0; g < model.m_nGlyphs; ++g)
        measure.AddCharstring(model.m_apCharStrings[static_cast<std::size_t>(g)],
                              model.m_anCharStringLengths[static_cast<std::size_t>(g)], box);
    return true;
}

// Gives glyphs whose names are not in the glyph list a name built from their Unicode value, in the
// encoding and the glyph table alike so that the two still match. Without a simple font that has
// an encoding nothing changes.
void RenameGlyphsForUnicode(PFB::CPFB& model, IFontView* font) {
    const CEncoding* encoding = font != nullptr && !font->IsComposite() ? font->GetEncoding() : nullptr;
    if (encoding == nullptr)
        return;
    // The glyphs by name (a name may stand on several glyphs), and the names given so far.
    std::unordered_map<std::string, std::vector<int>> glyphs;
    for (int g = 0; g < model.m_nGlyphs; ++g)
        if (const char* name = model.m_aszGlyphNames[static_cast<std::size_t>(g)])
            glyphs[name].push_back(g);
    std::unordered_map<std::string, const char*> renamed;
    for (int c = 0; c < 256; ++c) {
        const char* name = model.m_aszEncoding[c];
        if (name == nullptr || *name == 0 || std::strcmp(name, ".notdef") == 0 || FindGlyphIndex(name) >= 0)
            continue;
        // Several codes may share one name. The later ones take the name made for the first, even
        // if their own Unicode value differs, because the glyph can bear only one.
        const auto done = renamed.find(name);
        if (done != renamed.end()) {
            model.m_aszEncoding[c] = done->second;
            continue;
        }
        // A code without a Unicode value keeps its name: "uni0000" for every such code would
        // give several glyphs one name.
        const unsigned int unicode = encoding->GetUnicodeChar(static_cast<unsigned short>(c));
        if (unicode == 0)
            continue;
        char text[16];
        // 0x20AC becomes "uni20AC" and 0x1F600 becomes "u1F600". Even eight hex digits fit the
        // buffer.
        std::snprintf(text, sizeof text, unicode <= 0xFFFF ? "uni%04X" : "u%05X", unicode);
        // A name that another glyph already has is not given again.
        const auto old = glyphs.find(name);
        if (glyphs.count(text) != 0 || old == glyphs.end())
            continue;
        // The name goes into the model's string pool because text is gone after this pass of the
        // loop.
        const char* pooled = model.AddString(text);
        for (int g : old->second)
            model.m_aszGlyphNames[static_cast<std::size_t>(g)] = pooled;
        glyphs[text] = old->second;
        glyphs.erase(old);
        renamed[name] = pooled;
        model.m_aszEncoding[c] = pooled;
    }
}

} // namespace FontProgramDetail

// The encoding, font box and glyph names are changed in the program's own model, so these changes
// outlast the call. False can also mean that the font was written but its metrics file was not.
bool CFontProgramType1::WriteType1(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                   bool install, bool unicode) {
    if (stream == nullptr)
        return false;
    PFB::CPFB& model = Own();
    if (install)
        model.m_szWeight = nullptr;
    if (font != nullptr && !font->IsComposite())
        if (const CEncoding* encoding = font->GetEncoding())
            if (const char* const* names = encoding->GetGlyphNames())
                ReplaceEncoding(names);
    // A font box without width or height is measured from the charstrings.
    double box[4];
    if (FontProgramDetail::MeasureEmptyFontBBox(model, box))
        ExtendFontBBox(box[0], box[2], box[1], box[3]);
    if (unicode) {
        // This relies on the encoding set above: the name the model has at a code is paired with
        // the Unicode value the PDF font gives the same code.
        FontProgramDetail::RenameGlyphsForUnicode(model, font);
        DropNames();
        DropGlyphCaches();
    }
    if (!model.Write(stream, install) || !stream->Flush())
        return false;
    if (!install)
        return true;
    if (!m_pPFM)
        m_pPFM = std::make_unique<PFM::CPFM>();
    PFM::CPFM& pfm = *m_pPFM;
    pfm.dfAscent = static_cast<std::int32_t>(GetAscent());
    pfm.dfInternalLeading = 0;
    pfm.dfExternalLeading = 0;
    // The cast drops the fraction, so an angle of -12.5 is stored as -12, and one of -0.5 becomes
    // 0 and leaves the font marked as not italic.
    pfm.etmSlant = static_cast<std::int32_t>(GetItalicAngle());
    pfm.dfItalic = pfm.etmSlant != 0 ? 1 : 0;
    pfm.dfWeight = 400;
    pfm.dfAvgWidth = static_cast<std::int32_t>(GetAverageWidth());
    pfm.dfMaxWidth = static_cast<std::int32_t>(GetMaxWidth());
    pfm.dfFirstChar = GetFirstChar();
    pfm.dfLastChar = GetLastChar();
    pfm.etmCapHeight = static_cast<std::int32_t>(GetCapHeight());
    pfm.etmXHeight = static_cast<std::int32_t>(GetXHeight());
    const int codes = font != nullptr ? font->GetCodeCount() : 256;
    const unsigned short* map = GetCodeToGlyphMap(codes, false, GetEncoding());
    const double* widths = GetWidths();
    const int glyphs = GetGlyphCount();
    // Masking keeps the codes within 0 to 255. Widths outside the first to last range are not set
    // here.
    for (int c = pfm.dfFirstChar & 0xFF; c <= (pfm.dfLastChar & 0xFF); ++c) {
        int g = map != nullptr && c < codes ? map[c] : 0;
        // Codes without a usable glyph get the width of glyph 0. The test on glyphs below covers a
        // program with no glyphs, where even widths[0] must not be read.
        if (g < 0 || g >= glyphs || g == 0xFFFF)
            g = 0;
        pfm.m_aWidths[c] = widths != nullptr && glyphs > 0 ? static_cast<std::int32_t>(widths[g] + 0.5) : 0;
    }
    const std::string name = FontProgramDetail::NameToBytes(GetFontName());
    std::strncpy(pfm.m_szFaceName, name.c_str(), PFM::CPFM::kFaceNameSize - 1);
    // strncpy adds no terminator when the name fills the space, so a long name is cut and closed
    // here.
    pfm.m_szFaceName[PFM::CPFM::kFaceNameSize - 1] = 0;
    return FontProgramDetail::WriteMetricsFile(pfm, fileName);
}

// The replaced encoding stays with the CFF program, while renamed glyphs exist only in the local
// Type 1 model.
bool CFontProgramType1C::WriteType1(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                    bool install, bool unicode) {
    if (stream == nullptr)
        return false;
    // The encoding must be replaced before the export below, which builds the Type 1 model from
    // the program.
    if (font != nullptr && !font->IsComposite())
        if (const CEncoding* encoding = font->GetEncoding())
            if (const char* const* names = encoding->GetGlyphNames())
                ReplaceEncoding(names);
    CFF::CDictionary* pFont = GetFont();
    PFB::CPFB type1;
    PFM::CPFM pfm;
    if (pFont == nullptr || !CFF::ExportType1(*pFont, type1, pfm)) {
        BSE_TRACE("E", kFontProgramComponent, "The CFF program could not be converted to Type 1.");
        return false;
    }
    if (unicode)
        FontProgramDetail::RenameGlyphsForUnicode(type1, font);
    // A font box without width or height is measured from the converted charstrings before
    // the font is written, so that the written font has one too.
    double box[4];
    if (FontProgramDetail::MeasureEmptyFontBBox(type1, box)) {
        ExtendFontBBox(box[0], box[2], box[1], box[3]);
        // Back to the font box order: a measured {0, 500, -200, 700} is stored as {0, -200, 500,
        // 700}.
        const double measured[4] = {box[0], box[2], box[1], box[3]};
        std::memcpy(type1.m_adFontBBox, measured, sizeof measured);
    }
    if (!type1.Write(stream, true) || !stream->Flush())
        return false;
    // Without installation the written font is the whole result, and the metrics from the
    // conversion are discarded.
    return !install || FontProgramDetail::WriteMetricsFile(pfm, fileName);
}

} // namespace PDF
