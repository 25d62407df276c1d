// fonttool installed NAME: looks the name up in the installed fonts (the default font folders,
// PDFFONTDIR and the built-in font) and prints the record:
//   name NAME
//   path PATH            ("-" for a font held in memory)
//   family FAMILY
//   style STYLE
//   weight W bold B italic I fixed F serif S symbolic Y
//   metrics ASCENT DESCENT XHEIGHT CAPHEIGHT AVGWIDTH
//   codepages C1 C2      (hexadecimal)
//   other NAME           (one line per other name)
// Exit 1 when no font has the name.
#include <cstdio>
#include <string>

#include "base/text.h"
#include "command.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/objects/library.h"

namespace fonttool {
namespace {

int Installed(int argc, char** argv) {
    if (argc != 1)
        return 2;
    PDF::CInstalledFontCollection* collection = PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
    if (collection == nullptr)
        return 1;
    BSE::CBasicString<unsigned short> name(argv[0]);
    const PDF::CInstalledFont* font = collection->FindFont(name.GetData());
    if (font == nullptr) {
        std::fprintf(stderr, "%s: not found\n", argv[0]);
        return 1;
    }
    std::printf("name %s\n", PDF::InstalledFontText(font->m_mainName.GetData()).c_str());
    std::printf("path %s\n", font->m_path.IsEmpty() ? "-" : font->m_path.GetData());
    std::printf("family %s\n", PDF::InstalledFontText(font->m_familyName.GetData()).c_str());
    std::printf("style %s\n", PDF::InstalledFontText(font->m_styleName.GetData()).c_str());
    std::printf("weight %g bold %d italic %d fixed %d serif %d symbolic %d\n", font->m_dWeight, font->m_bBold,
                font->m_bItalic, font->m_bFixedPitch, font->m_bSerif, font->m_bSymbolic);
    std::printf("metrics %g %g %g %g %g\n", font->m_dAscent, font->m_dDescent, font->m_dXHeight, font->m_dCapHeight,
                font->m_dAverageWidth);
    std::printf("codepages %08X %08X\n", static_cast<unsigned>(font->m_nCodePages1), font->m_nCodePages2);
    for (const auto& other : font->m_aOtherNames)
        std::printf("other %s\n", PDF::InstalledFontText(other.GetData()).c_str());
    return 0;
}

FontToolCommand g_installed("installed", "NAME", Installed);

} // namespace
} // namespace fonttool
