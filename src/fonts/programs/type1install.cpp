// A Type 1 program written as a Type 1 font of its own for a PDF font, with its printer font
// metrics beside it when installable.
#include <cstring>
#include <string>

#include "base/trace.h"
#include "fonts/programs/charstrings.h"
#include "fonts/programs/fontview.h"
#include "fonts/programs/type1program.h"
#include "streams/bufferedstream.h"
#include "streams/outputfilestream.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// The metrics file of a font file: the last path component's extension replaced by ".pfm",
// ".pfm" appended to a name without one.
std::string MetricsPath(const char* fileName) {
    std::string path = fileName;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path + ".pfm";
}

} // namespace

bool CFontProgramType1::WriteType1(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                   bool install) {
    if (stream == nullptr)
        return false;
    if (install)
        m_font.m_szWeight = nullptr;
    if (font != nullptr && !font->IsComposite())
        if (const CEncoding* encoding = font->GetEncoding())
            if (const char* const* names = encoding->GetGlyphNames())
                ReplaceEncoding(names);
    // A font box without width or height is measured from the charstrings.
    const double* fb = m_font.m_adFontBBox;
    if (fb[2] == fb[0] || fb[3] == fb[1]) {
        double box[4] = {fb[0], fb[2], fb[1], fb[3]};
        CType1CharstringToBBoxConverter measure(&m_font);
        for (int g = 0; g < GetGlyphCount(); ++g)
            measure.AddCharstring(m_font.m_apCharStrings[static_cast<std::size_t>(g)],
                                  m_font.m_anCharStringLengths[static_cast<std::size_t>(g)], box);
        ExtendFontBBox(box[0], box[2], box[1], box[3]);
    }
    if (!m_font.Write(stream, install) || !stream->Flush())
        return false;
    if (!install)
        return true;
    if (fileName == nullptr || *fileName == 0) {
        BSE_TRACE("E", kFontProgramComponent, "No file name for the font metrics.");
        return false;
    }
    PFM::CPFM& pfm = m_pfm;
    pfm.dfAscent = static_cast<std::int32_t>(GetAscent());
    pfm.dfInternalLeading = 0;
    pfm.dfExternalLeading = 0;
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
    for (int c = pfm.dfFirstChar & 0xFF; c <= (pfm.dfLastChar & 0xFF); ++c) {
        int g = map != nullptr && c < codes ? map[c] : 0;
        if (g < 0 || g >= glyphs || g == 0xFFFF)
            g = 0;
        pfm.m_aWidths[c] = widths != nullptr && glyphs > 0 ? static_cast<std::int32_t>(widths[g] + 0.5) : 0;
    }
    const std::string name = FontProgramDetail::NameToBytes(GetFontName());
    std::strncpy(pfm.m_szFaceName, name.c_str(), PFM::CPFM::kFaceNameSize - 1);
    pfm.m_szFaceName[PFM::CPFM::kFaceNameSize - 1] = 0;
    BSE::CObjectPtr<BSE::COutputFileStream> file(new BSE::COutputFileStream(MetricsPath(fileName).c_str()));
    if (!file->IsValid())
        return false;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(file.Get()));
    return pfm.Write(out.Get()) && out->Flush() && file->Commit();
}

} // namespace PDF
