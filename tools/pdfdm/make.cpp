// pdfdm make OUT CASE: a new one-page document whose resources the document model's factories
// make, with a page content the tool writes:
//   fonts   a TrueType (DejaVu Sans, WinAnsiEncoding), a Type 1 (URW Nimbus Sans) and a CFF
//           font (the CFF of URW Nimbus Roman, a Differences encoding), each showing "Hello", and
//           a CID-keyed TrueType font (DejaVu Sans, Identity-H, a CIDToGIDMap, a ToUnicode map)
//           showing "World"; all embedded
//   images  an inline RGB image (Flate with a PNG predictor), an RGB image XObject with a gray
//           soft-mask image and a matte, a gray image XObject never used as a soft mask, an RGB
//           image with a colour-key mask, an inverted stencil mask
//   groups  a transparency group, a tiling pattern and a luminosity soft mask
// Exit 0, 1 when a font file is missing or the file cannot be written, 2 for a wrong command line.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "../pdfcontent/common.h"
#include "base/error.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdfimages.h"
#include "docmodel/pdfpage.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

// Only the fonts case reads these three files. On a machine without them that case fails with exit
// 1, while images and groups still work.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kNimbusRoman = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";

// A path that cannot be opened gives an empty string, not an error. SProgram::Read turns that into
// false, and MakeFonts reports it.
std::string ReadFile(const char* szPath) {
    std::ifstream in(szPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each call makes a new stream with its own copy of the bytes, so two users never share a read
// position. Reset comes after the write so that the reader starts at the first byte. The length is
// passed along, so zero bytes in compressed or noise data survive.
BSE::CObjectPtr<BSE::CMemoryStream> MakeStream(const std::string& s) {
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(0, 8192));
    if (!s.empty())
        p->Write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    p->Reset();
    return p;
}

// The "CFF " table of an OpenType font, or empty.
std::string CffTable(const std::string& otf) {
    // Both readers are big-endian, and a read past the end gives 0. An empty file therefore has n
    // = 0 tables and falls through to the empty result.
    auto u16 = [&](size_t p) { return p + 2 <= otf.size() ? (unsigned char)otf[p] << 8 | (unsigned char)otf[p + 1] : 0; };
    // The casts come before the shift because u16 gives an int, and 0x8000 shifted left by 16
    // would not fit one.
    auto u32 = [&](size_t p) { return static_cast<size_t>(u16(p)) << 16 | static_cast<size_t>(u16(p + 2)); };
    const int n = u16(4);
    for (int i = 0; i < n; ++i) {
        // The table directory starts after a 12-byte header and has 16 bytes per record: tag,
        // checksum, offset, length. Record 2 is at 12 + 32 = 44, so its offset is read at 52 and
        // its length at 56.
        const size_t rec = 12 + 16 * static_cast<size_t>(i);
        if (otf.compare(rec, 4, "CFF ") == 0) {
            const size_t off = u32(rec + 8), len = u32(rec + 12);
            // A table that would run past the end of the file counts as absent, so a cut-off font
            // program is never passed on.
            return off + len <= otf.size() ? otf.substr(off, len) : std::string();
        }
    }
    return std::string();
}

// A program's metrics as descriptor values, and the glyphs of the text's characters.
struct SProgram {
    // Kept after parsing because the same bytes are embedded later: SimpleFont and MakeFonts build
    // a new stream from them for the document.
    std::string m_bytes;
    std::unique_ptr<PDF::CFontProgram> m_pProgram;
    // Must return true before Descriptor or Glyphs is called, since both use m_pProgram without a
    // check. Empty input gives false without calling the parser.
    bool Read(const std::string& bytes) {
        m_bytes = bytes;
        BSE::CObjectPtr<BSE::CMemoryStream> p = MakeStream(bytes);
        m_pProgram.reset(bytes.empty() ? nullptr : PDF::CFontProgram::Create(p, nullptr, true));
        return m_pProgram != nullptr;
    }
    // Takes what the program itself can tell. Weight, leading, horizontal stem, average and
    // maximum width and family are not set here and keep the defaults of the structure.
    DOC::CFontDescriptorInfo Descriptor(int nFlags) {
        DOC::CFontDescriptorInfo d;
        double box[4] = {0, 0, 0, 0};
        m_pProgram->GetFontBBox(box);
        for (int i = 0; i < 4; ++i)
            d.m_adFontBBox[i] = box[i];
        d.m_nFlags = nFlags;
        d.m_dItalicAngle = m_pProgram->GetItalicAngle();
        d.m_dAscent = m_pProgram->GetAscent();
        d.m_dDescent = m_pProgram->GetDescent();
        d.m_dCapHeight = m_pProgram->GetCapHeight();
        d.m_dXHeight = m_pProgram->GetXHeight();
        // A program that reports no positive stem width gets 80, so the descriptor never carries a
        // zero or negative StemV.
        d.m_dStemV = m_pProgram->GetStemV() > 0 ? m_pProgram->GetStemV() : 80;
        return d;
    }
    // Glyph index and width of each character.
    void Glyphs(const std::string& text, std::vector<unsigned short>& glyphs, std::vector<double>& widths) {
        // The characters are used directly as Unicode values, which holds for the ASCII texts
        // passed here. Results are appended to the two vectors without clearing them, so callers
        // pass them in empty.
        std::vector<unsigned short> unicodes(text.begin(), text.end());
        const unsigned short* pMap = m_pProgram->GetUnicodeToGlyphMap(static_cast<int>(unicodes.size()), unicodes.data());
        const double* pWidths = m_pProgram->GetWidths();
        const int nGlyphs = m_pProgram->GetGlyphCount();
        for (size_t i = 0; i < text.size(); ++i) {
            // The map is indexed by position in the text, not by character code. Without a map
            // every character gets glyph 0, the missing-glyph shape.
            const unsigned short g = pMap != nullptr ? pMap[i] : 0;
            glyphs.push_back(g);
            // The glyph index is checked against the glyph count before the lookup; 500 stands in
            // when there is no width array or the index is out of range.
            widths.push_back(pWidths != nullptr && g < nGlyphs ? pWidths[g] : 500);
        }
    }
};

// Finds or creates the category, so a second call for the same category adds to the same
// dictionary. The caller gets a plain pointer and does not own it: p lets go on return, and the
// entry in pResources keeps the dictionary alive.
PDF::CObject* SubDictionary(PDF::CObject* pResources, const char* szCategory) {
    PDF::CObjectPtr p = (*pResources)[szCategory];
    if (p.IsNull()) {
        p = new PDF::CDictionaryObject();
        pResources->AddEntry(szCategory, p);
    }
    return p.Get();
}

// The factories return interfaces, while a resource dictionary needs the PDF object behind them,
// so the concrete class is tried one by one. A null argument fails each cast and gives null, as
// does a class not listed here; a new kind of resource needs its own cast.
PDF::CObject* ObjectOf(DOC::IResource* p) {
    if (auto* f = dynamic_cast<PDFDOC::CFont*>(p))
        return f->GetPdfObject();
    if (auto* i = dynamic_cast<PDFDOC::CImageBase*>(p))
        return i->GetPdfObject();
    if (auto* g = dynamic_cast<PDFDOC::CForm*>(p))
        return g->GetPdfObject();
    if (auto* t = dynamic_cast<PDFDOC::CTilingPattern*>(p))
        return t->GetPdfObject();
    if (auto* m = dynamic_cast<PDFDOC::CSoftMask*>(p))
        return m->GetPdfObject();
    return nullptr;
}

// A simple font over WinAnsi codes of the text (one list range from the text's first code).
BSE::CObjectPtr<DOC::ISimpleStreamFont> SimpleFont(PDFDOC::CDocument& doc, SProgram& program, const char16_t* szName,
                                                  int nFormat, DOC::ISimpleEncoding* pEncoding,
                                                  const std::string& text) {
    std::vector<unsigned short> glyphs;
    std::vector<double> widths;
    program.Glyphs(text, glyphs, widths);
    // Widths are placed by character code, so a repeated character, such as the l in "Hello", just
    // writes the same width twice.
    std::vector<double> table(256, 0);
    // The starting values are reversed so that the first character sets both ends. The text must
    // not be empty, or the range below would have no valid length.
    int first = 255, last = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        table[static_cast<size_t>(c)] = widths[i];
        first = std::min(first, c);
        last = std::max(last, c);
    }
    DOC::CWidthTable w(0);
    // For "Hello" the codes run from 72 (H) to 111 (o), so the list starts at 72 and has 40
    // entries. Codes in between that the text does not use have width 0.
    w.AddList(static_cast<uint64_t>(first), static_cast<uint64_t>(last - first + 1), table.data() + first);
    BSE::CObjectPtr<BSE::CMemoryStream> pProgram = MakeStream(program.m_bytes);
    return doc.CreateSimpleFont(reinterpret_cast<const unsigned short*>(szName), program.Descriptor(32), pEncoding,
                                nullptr, nFormat, pProgram, w, true);
}

// The mask keeps the result at exactly four digits, as the two-byte codes of the CMap need: 1
// gives 0001 and 87 (W) gives 0057.
std::string Hex4(unsigned n) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "%04X", n & 0xFFFF);
    return sz;
}

int MakeFonts(PDFDOC::CDocument& doc, PDF::CObject* pResources, std::string& content) {
    SProgram dejavu, sans, roman;
    // The checks stop at the first font that fails. Nimbus Roman is cut down to its CFF table
    // first, so the bare CFF is what gets parsed and later embedded, matching format 3 below.
    if (!dejavu.Read(ReadFile(kDejaVu)) || !sans.Read(ReadFile(kNimbusSans)) ||
        !roman.Read(CffTable(ReadFile(kNimbusRoman)))) {
        std::fprintf(stderr, "pdfdm make: a font program is missing or unreadable\n");
        return 1;
    }
    const std::string hello = "Hello";
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> pWinAnsi = doc.CreatePredefinedSimpleEncoding(2);
    // Indexed by character code; unnamed codes stay null. Four names are enough for the five
    // letters of "Hello" because l occurs twice. A different text would need its own names here.
    const char* names[256] = {};
    names[72] = "H";
    names[101] = "e";
    names[108] = "l";
    names[111] = "o";
    BSE::CObjectPtr<DOC::IDifferenceEncoding> pDifferences = doc.CreateDifferenceEncoding(names, pWinAnsi);
    BSE::CObjectPtr<DOC::IResource> fonts[4];
    // The pointer returned by SimpleFont lives until the end of the statement, so the array
    // element takes its own reference before the temporary gives up the font. A font that was not
    // made is caught in the loop at the end.
    fonts[0] = SimpleFont(doc, dejavu, u"DejaVuSans", 2, pWinAnsi, hello).Get();
    fonts[1] = SimpleFont(doc, sans, u"NimbusSans-Regular", 1, pWinAnsi, hello).Get();
    fonts[2] = SimpleFont(doc, roman, u"NimbusRoman-Regular", 3, pDifferences, hello).Get();

    // The CID-keyed font: CIDs 1 to 5 for the characters of "World".
    const std::string world = "World";
    std::vector<unsigned short> glyphs;
    std::vector<double> widths;
    dejavu.Glyphs(world, glyphs, widths);
    // One entry longer than the text because CIDs start at 1; entry 0 stays glyph 0.
    std::vector<unsigned short> cidToGid(world.size() + 1, 0);
    std::string bfchar;
    std::string shown;
    for (size_t i = 0; i < world.size(); ++i) {
        // Three things must agree on the same CID: the glyph table, the ToUnicode map and the
        // shown string. For W, i = 0 gives CID 1, the map line <0001> <0057> and the string bytes
        // \000\001.
        cidToGid[i + 1] = glyphs[i];
        bfchar += "<" + Hex4(static_cast<unsigned>(i + 1)) + "> <" + Hex4(static_cast<unsigned char>(world[i])) + ">\n";
        // Identity-H reads two bytes per character, high byte first. They are written as octal
        // escapes, and the single last digit limits this scheme to seven characters.
        shown += "\\000\\00" + std::string(1, static_cast<char>('0' + i + 1));
    }
    // The codespace range makes all codes two bytes long, in step with Hex4 and the shown string.
    // The number before beginbfchar has to equal the number of lines in bfchar, so both come from
    // world.
    const std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                            std::to_string(world.size()) + " beginbfchar\n" + bfchar +
                            "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    BSE::CObjectPtr<DOC::IToUnicode> pToUnicode = doc.CreateToUnicode(MakeStream(map), nullptr);
    BSE::CObjectPtr<DOC::IStandardCmapEncoding> pIdentity = doc.CreateStandardCmapEncoding("Identity-H");
    DOC::CWidthTable w(1000);
    // The list starts at CID 1, like cidToGid; CIDs outside it get the default width of 1000.
    w.AddList(1, widths.size(), widths.data());
    DOC::CVerticalMetricsTable vertical;
    DOC::CCidSystemInfo info;
    info.m_registry = "Adobe";
    info.m_ordering = "Identity";
    fonts[3] = doc.CreateCidKeyedFont(reinterpret_cast<const unsigned short*>(u"DejaVuSans-CID"), dejavu.Descriptor(32),
                                      pIdentity, pToUnicode, 2, MakeStream(dejavu.m_bytes), w, vertical, info,
                                      cidToGid.data(), static_cast<int>(cidToGid.size()), true)
                   .Get();
    PDF::CObject* pFonts = SubDictionary(pResources, "Font");
    content += "BT\n";
    for (int i = 0; i < 4; ++i) {
        if (!fonts[i]) {
            std::fprintf(stderr, "pdfdm make: font %d not made\n", i + 1);
            return 1;
        }
        const std::string name = "F" + std::to_string(i + 1);
        pFonts->AddEntry(name.c_str(), PDF::CObjectPtr(ObjectOf(fonts[i])));
        // Tm sets an absolute position, so the lines do not depend on the widths of earlier ones:
        // they stand at y = 700, 640, 580 and 520. The name must match the key just added to the
        // Font dictionary.
        content += "/" + name + " 24 Tf 1 0 0 1 40 " + std::to_string(700 - 60 * i) + " Tm (" +
                   (i < 3 ? hello : shown) + ") Tj\n";
    }
    content += "ET\n";
    return 0;
}

std::string Deflate(const std::string& s) {
    // n goes in as the buffer capacity and comes back as the compressed length; without the resize
    // the stream would end in unused zero bytes.
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
              static_cast<uLong>(s.size()), 9);
    out.resize(n);
    return out;
}

// Pseudo-random bytes (deterministic).
std::string Noise(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The byte is taken
        // from bits 16 to 23, as the lowest bits of such a generator repeat quickly. Seed 7
        // becomes 3429651764, so the first byte is 108.
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// A direct object as content text (names, numbers, booleans, arrays, dictionaries).
std::string InlineText(PDF::CObject* p) {
    // Null, and kinds not handled below such as strings, come out as the word null. Arrays and
    // dictionaries recurse, so their elements follow the same rules.
    if (p == nullptr)
        return "null";
    if (p->IsName())
        return std::string("/") + (p->GetName() != nullptr ? p->GetName() : "");
    if (p->IsInteger())
        return std::to_string(p->GetIntegerValue());
    if (p->IsReal())
        return pdfcontent::Num(p->GetRealValue());
    if (p->IsBoolean())
        return p->GetBooleanValue() ? "true" : "false";
    std::string s;
    if (p->IsArray()) {
        s = "[";
        for (int i = 0; i < p->GetSize(); ++i)
            s += (i ? " " : "") + InlineText(PDF::CObjectPtr((*p)[i]).Get());
        return s + "]";
    }
    if (p->IsDictionary()) {
        s = "<<";
        for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
            s += " /" + std::string(p->GetKey(pos)) + " " + InlineText(p->GetValue(pos).Get());
        return s + " >>";
    }
    return "null";
}

int MakeImages(PDFDOC::CDocument& doc, PDF::CObject* pResources, std::string& content) {
    BSE::CObjectPtr<DOC::IColorSpace> pRGB = doc.GetDeviceColorSpace(1), pGray = doc.GetDeviceColorSpace(0);
    // Inline: 8 x 8 RGB, PNG Up predictor rows.
    std::string rows;
    for (int y = 0; y < 8; ++y) {
        // Each row is a filter-type byte, 2 for Up, and 24 sample bytes (8 pixels of 3). Row 0
        // holds 0, 10, up to 230; the other rows hold zeros, meaning no change from the row above,
        // so all eight decode to the same gradient.
        rows += '\002';
        for (int x = 0; x < 24; ++x)
            rows += static_cast<char>(y == 0 ? x * 10 : 0);
    }
    BSE::CObjectPtr<DOC::IGenericDataCompression> pPredicted = doc.CreateGenericDataCompression(0, 15, 3, 8, 8, true);
    // The data is passed as the already compressed stream. The calls that give raw samples use the
    // next argument instead and leave this one null.
    BSE::CObjectPtr<DOC::IImage> pInline =
        doc.CreateImage(8, 8, 8, pRGB, pPredicted, MakeStream(Deflate(rows)), nullptr, nullptr, nullptr, false);
    // Shared by the images below, which use no predictor. Their noise lengths follow from 16 x 16
    // pixels: 256 bytes for gray, 768 for RGB, and 32 for the stencil at one bit per pixel.
    BSE::CObjectPtr<DOC::IGenericDataCompression> pFlate = doc.CreateGenericDataCompression(0, 1, 1, 8, 1, true);
    // The soft-mask image and an image over it with a matte.
    BSE::CObjectPtr<DOC::IImage> pSoft =
        doc.CreateImage(16, 16, 8, pGray, pFlate, nullptr, MakeStream(Noise(256, 7)), nullptr, nullptr, true);
    BSE::CObjectPtr<DOC::CMask> pSoftMask(new DOC::CMask);
    pSoftMask->m_nKind = DOC::CMask::eSoftMask;
    pSoftMask->m_pImage = pSoft;
    DOC::CColorValue matte;
    // The matte needs as many components as the colour space of the image it belongs to, here
    // three for RGB.
    matte.m_nCount = 3;
    matte.m_aComponents[0] = matte.m_aComponents[1] = matte.m_aComponents[2] = 0.5;
    BSE::CObjectPtr<DOC::IImage> pMasked =
        doc.CreateImage(16, 16, 8, pRGB, pFlate, nullptr, MakeStream(Noise(768, 9)), pSoftMask, &matte, true);
    // A gray image never used as a soft-mask image: its matte place stays null.
    BSE::CObjectPtr<DOC::IImage> pGrayImage =
        doc.CreateImage(16, 16, 8, pGray, pFlate, MakeStream(Deflate(Noise(256, 11))), nullptr, nullptr, nullptr, true);
    // The bounds are inclusive and hold one value per component. A pixel is left out only if all
    // three components lie within 0 to 10: (4, 10, 0) is masked, (4, 11, 0) is painted.
    BSE::CObjectPtr<DOC::CMask> pKey(new DOC::CMask);
    pKey->m_aLower = {0, 0, 0};
    pKey->m_aUpper = {10, 10, 10};
    BSE::CObjectPtr<DOC::IImage> pKeyed =
        doc.CreateImage(16, 16, 8, pRGB, pFlate, nullptr, MakeStream(Noise(768, 13)), pKey, nullptr, true);
    BSE::CObjectPtr<DOC::IImageMask> pStencil =
        doc.CreateImageMask(16, 16, pFlate, nullptr, MakeStream(Noise(32, 17)), true, true);
    if (!pInline || !pMasked || !pGrayImage || !pKeyed || !pStencil)
        return 1;
    PDF::CObject* pXObjects = SubDictionary(pResources, "XObject");
    // The soft-mask image is not listed because the page reaches it through the masked image; the
    // inline image goes into the content instead.
    DOC::IResource* xobjects[4] = {pMasked.Get(), pGrayImage.Get(), pKeyed.Get(), pStencil.Get()};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "Im" + std::to_string(i + 1);
        pXObjects->AddEntry(name.c_str(), PDF::CObjectPtr(ObjectOf(xobjects[i])));
        // The images stand at x = 50, 170, 290 and 410, each 100 wide. The last is a stencil
        // without colours of its own, so a blue fill colour is set for it; q and Q keep that
        // colour from leaking out.
        content += "q 100 0 0 100 " + std::to_string(50 + 120 * i) + " 500 cm " + (i == 3 ? "0 0 1 rg " : "") + "/" +
                   name + " Do Q\n";
    }
    auto* pInlineImage = dynamic_cast<PDFDOC::CImageBase*>(pInline.Get());
    PDF::CObject* pDict = pInlineImage->GetPdfObject();
    std::string dict = InlineText(pDict);
    // An inline image has its keys between BI and ID without the brackets, so two characters are
    // cut from each end: "<< /W 8 >>" becomes " /W 8 ". The space left in front separates the
    // first key from BI.
    dict = dict.substr(2, dict.size() - 4);
    BSE::IBasicStream<unsigned char>* pData = pInlineImage->GetDataStream();
    std::string data;
    if (pData != nullptr) {
        pData->Reset();
        unsigned char buffer[4096];
        // Appends the count Read returned, not the buffer size, so a short last block adds no
        // stray bytes.
        for (size_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;)
            data.append(reinterpret_cast<char*>(buffer), n);
    }
    // The single space after ID ends the operator, and the data begins right after it; the line
    // break sets EI apart from the last data byte.
    content += "q 100 0 0 100 50 300 cm BI" + dict + " ID " + data + "\nEI Q\n";
    return 0;
}

int MakeGroups(PDFDOC::CDocument& doc, PDF::CObject* pResources, std::string& content) {
    BSE::CObjectPtr<DOC::IColorSpace> pRGB = doc.GetDeviceColorSpace(1);
    BSE::CObjectPtr<DOC::ITransparencyGroup> pGroup =
        doc.CreateTransparencyGroup(BSE::CRect(0, 0, 200, 200), BSE::CTransformMatrix(), pRGB, 1);
    BSE::CObjectPtr<DOC::ITransparencyGroup> pMaskGroup =
        doc.CreateTransparencyGroup(BSE::CRect(0, 0, 200, 200), BSE::CTransformMatrix(), pRGB, 0);
    BSE::CObjectPtr<DOC::ITilingPattern> pPattern =
        doc.CreateTilingPattern(true, 1, BSE::CRect(0, 0, 10, 10), BSE::CTransformMatrix(), 10, 10);
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    BSE::CObjectPtr<DOC::ISoftMask> pSoftMask = doc.CreateSoftMask(identity, pMaskGroup, 1, nullptr);
    // All four are checked before the casts below, which use their results directly.
    if (!pGroup || !pMaskGroup || !pPattern || !pSoftMask)
        return 1;
    dynamic_cast<PDFDOC::CForm*>(pGroup.Get())->SetContent(MakeStream("1 0 0 rg 20 20 160 160 re f\n"));
    dynamic_cast<PDFDOC::CForm*>(pMaskGroup.Get())->SetContent(MakeStream("0.5 g 0 0 200 200 re f\n"));
    // The blue square covers 5 x 5 of the 10 x 10 cell, a quarter of it, so the repeats stay
    // visible as separate squares.
    dynamic_cast<PDFDOC::CTilingPattern*>(pPattern.Get())->SetContent(MakeStream("0 0 1 rg 0 0 5 5 re f\n"));
    SubDictionary(pResources, "XObject")->AddEntry("Fm1", PDF::CObjectPtr(ObjectOf(pGroup)));
    SubDictionary(pResources, "Pattern")->AddEntry("P1", PDF::CObjectPtr(ObjectOf(pPattern)));
    PDF::CObjectPtr pState(new PDF::CDictionaryObject());
    pState->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("ExtGState")));
    // The mask group is reached only through this entry, so it gets no name among the XObjects.
    pState->AddEntry("SMask", PDF::CObjectPtr(ObjectOf(pSoftMask)));
    SubDictionary(pResources, "ExtGState")->AddEntry("GS1", pState);
    // Q drops the soft mask and the shift, so the pattern rectangle is painted without either. It
    // starts at x = 300, clear of the group box, which ends at 250.
    content += "q /GS1 gs 1 0 0 1 50 450 cm /Fm1 Do Q\n/Pattern cs /P1 scn 300 450 200 200 re f\n";
    return 0;
}

int Make(int argc, char** argv) {
    // argv starts after the command name: argv[0] is the output and argv[1] the case. Both checks
    // come before the output is opened, so a mistyped case leaves an existing file untouched.
    if (argc != 2)
        return 2;
    const std::string which = argv[1];
    if (which != "fonts" && which != "images" && which != "groups")
        return 2;
    pdfcontent::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pOutput(new BSE::CFileStream(argv[0], BSE::CFileStream::eWrite, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    BSE::CObjectPtr<PDFDOC::CDocument> pDocument = PDFDOC::CreateDocument(pOutput, &log.m_handler);
    if (!pDocument)
        return 1;
    pDocument->GetPlug()->SetParent(&log.m_handler);
    // Starts as failure, so a page without a resource dictionary ends with exit 1 although no
    // branch below sets a result.
    int nResult = 1;
    try {
        BSE::CObjectPtr<DOC::IPage> pPage = pDocument->CreatePage(BSE::CRect(0, 0, 612, 792));
        auto* pModelPage = dynamic_cast<PDFDOC::CPage*>(pPage.Get());
        PDF::CObject* pResources = pModelPage != nullptr ? pModelPage->GetResources(true)->Get() : nullptr;
        std::string content;
        if (pResources != nullptr) {
            nResult = which == "fonts"    ? MakeFonts(*pDocument, pResources, content)
                      : which == "images" ? MakeImages(*pDocument, pResources, content)
                                          : MakeGroups(*pDocument, pResources, content);
        }
        // A result of 0 implies that pResources, and so pModelPage, was not null. The content is
        // set only now because the case functions collect it as text while adding the resources it
        // names.
        if (nResult == 0) {
            pModelPage->SetContent(MakeStream(content));
            if (!pPage->AppendToDocument())
                nResult = 1;
        }
    } catch (const BSE::CError& e) {
        std::fprintf(stderr, "pdfdm make: error 0x%08X\n", e.GetCode());
        nResult = 1;
    }
    // Save and Close run after a failure too, and each has its own variable so that a failed Save
    // does not skip Close. An exit code of 1 therefore does not mean that no output file was left
    // behind.
    const bool bSaved = pDocument->Save();
    const bool bClosed = pDocument->Close();
    // The handler belongs to log, a local of this function, so the document is detached from it
    // before returning.
    pDocument->GetPlug()->SetParent(nullptr);
    return nResult == 0 && bSaved && bClosed ? 0 : 1;
}

// The constructor of this namespace-scope object registers the command, so that main can dispatch
// to it by name without mentioning Make.
pdfcontent::SRegister g_make("make", "OUT fonts|images|groups", Make);

} // namespace
