// Multiple-master replacement instances.
#include "text/fonts/multiplemaster.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "base/trace.h"
#include "fonts/cff/cff.h"
#include "fonts/cffconv/converters.h"
#include "fonts/installed/installedfont.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Guards both vectors behind Source: the setter and the instance builder each hold it while they
// touch them.
std::mutex& SourceMutex() {
    static std::mutex m;
    return m;
}
// Hands out a reference to the stored vector itself, so a caller must hold SourceMutex for as long
// as it uses the reference.
std::vector<unsigned char>& Source(bool serif) {
    static std::vector<unsigned char> serifData, sansData;
    return serif ? serifData : sansData;
}

bool IsGlyphName(const char* name) {
    return name != nullptr && *name != 0 && std::strcmp(name, ".notdef") != 0;
}

} // namespace

// Copies the bytes, so the caller keeps its own vectors. A null argument empties that slot, and
// CreateMultipleMasterInstance then answers null for that style.
void SetMultipleMasterFonts(const std::vector<unsigned char>* pSerif, const std::vector<unsigned char>* pSans) {
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source(true) = pSerif != nullptr ? *pSerif : std::vector<unsigned char>();
    Source(false) = pSans != nullptr ? *pSans : std::vector<unsigned char>();
}

// Answers a new installed font that the caller owns, or null as soon as one step cannot be done.
CInstalledFont* CreateMultipleMasterInstance(CFont* pFont, const CFontCharacteristics& c,
                                             const CCodeSet* pUsed) {
    if (pFont == nullptr)
        return nullptr;
    std::vector<unsigned char> data;
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        // A copy taken under the lock lets the slow parsing below run unlocked, while another
        // thread may replace the source.
        data = Source(c.m_bSerif);
    }
    if (data.empty())
        return nullptr;
    // 1. Read the multiple-master font.
    CFF::CPFB_MM mm;
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), false, 8192));
    if (!mm.Read(in.Get(), false) || !mm.IsMultipleMaster())
        return nullptr;
    // 2. Every used glyph must be there.
    const double* widths = pFont->GetWidths();
    CEncoding* encoding = pFont->GetEncoding();
    const char* const* names = encoding != nullptr ? encoding->GetGlyphNames() : nullptr;
    if (widths == nullptr || names == nullptr || mm.m_aszGlyphNames.empty())
        return nullptr;
    // Without a code set, every code counts as used.
    auto used = [pUsed](int code) { return pUsed == nullptr || pUsed->Test(code); };
    for (int code = 1; code < 256; ++code) {
        if (widths[code] == 0 || !used(code) || !IsGlyphName(names[code]))
            continue;
        // One used glyph that the font lacks rejects the whole replacement, before any instance is
        // made.
        if (mm.FindGlyph(names[code]) < 0)
            return nullptr;
    }
    // 3. The instance's parameters.
    const double design[3] = {c.m_dWeight * mm.m_adDesignVector[0] / 400, c.m_dAverageWidth, c.m_dItalicAngle};
    // 4. The glyph widths.
    std::vector<double> glyphWidths(static_cast<std::size_t>(mm.m_nGlyphs > 0 ? mm.m_nGlyphs : 0), 0.0);
    // Unlike the check above, this pass also visits unused codes, so a glyph may be missing here
    // and is just skipped.
    for (int code = 1; code < 256; ++code) {
        if (widths[code] == 0 || !IsGlyphName(names[code]))
            continue;
        const int k = mm.FindGlyph(names[code]);
        if (k < 0 || static_cast<std::size_t>(k) >= glyphWidths.size())
            continue;
        // Several codes may name one glyph. A used code overwrites the width, an unused one only
        // fills a zero: with 600 from a used code and 500 from an unused one, 600 stays in either
        // order. Between used codes the highest wins.
        if (glyphWidths[static_cast<std::size_t>(k)] == 0 || pUsed == nullptr || used(code))
            glyphWidths[static_cast<std::size_t>(k)] = widths[code];
    }
    // 5. The instance.
    CFF::CCFF cff;
    // At least one name is required because names[0] is read below.
    if (!mm.CreateInstance(cff, design, glyphWidths.empty() ? nullptr : glyphWidths.data()) || cff.names.count < 1)
        return nullptr;
    // 6. Its name, its data and the installed font.
    BSE::CBasicString<unsigned short> name;
    static const CPDFDocEncoding pdfDoc;
    const CFF::CData& entry = cff.names[0];
    for (std::uint64_t i = 0; i < entry.len && name.GetLength() < 255; ++i) {
        unsigned short u = 0;
        // Bytes without a PDFDocEncoding value are dropped, and so are zeros, which would end a
        // zero-terminated name early.
        if (pdfDoc.GetUnicode(entry.data[i], &u, 1) == 1 && u != 0)
            name.Append(u);
    }
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> writer(new BSE::CBufferedOutputStream(out.Get(), false));
        // Flushing explicitly lets a failed write of the buffered tail be noticed before the
        // stream is read.
        if (!cff.Write(writer.Get()) || !writer->Flush())
            return nullptr;
    }
    std::unique_ptr<CInstalledFont> font(new CInstalledFont(out.Get(), true));
    if (font->m_data.empty())
        return nullptr;
    font->m_mainName = name;
    return font.release();
}

} // namespace PDF
