// fonttool type3 FILE OBJNUM [-p PASSWORD] [--pages OUT [--max N]]: the measured glyph box of
// the Type 3 font dictionary of that object number, in glyph space:
//   X1 Y1 X2 Y2
// With --pages, OUT becomes a copy of FILE with an update whose pages replace the document's:
// one page per code whose glyph procedure exists (the first N codes with --max), the glyph
// shown large with its origin placed so that the box, mapped to the page, has the longer side
// kPageGlyph points and a margin of kPageMargin all round; a second line gives that page box:
//   page X1 Y1 X2 Y2 WIDTH HEIGHT PAGES
// Exit 1 when the file or the font cannot be read (or OUT cannot be written), 2 for a usage
// error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "command.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "pdffonts.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"

namespace fonttool {
namespace {

// Both are in points. A square glyph box therefore gives a page of 36 + 2 * 36 = 108 points each
// way.
constexpr double kPageGlyph = 36;
constexpr double kPageMargin = 36;

// The overload with an error code reports failure through the result instead of throwing. An
// existing target is overwritten.
bool CopyFileTo(const char* szFrom, const char* szTo) {
    std::error_code ec;
    return std::filesystem::copy_file(szFrom, szTo, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

// Looks first among the fonts the walker meets, then for the object itself. The walk goes on after
// a match, so the null test in the callback keeps the first one. The result comes from the
// document and is used only while that document is open.
PDF::CFont* FindFont(PDF::CDocument& document, long number) {
    PDF::CFont* pFont = nullptr;
    CFontWalker walker([&](PDF::CObject* pObject) {
        if (pFont == nullptr && pObject->IsIndirect() && pObject->GetObjNumber() == number)
            pFont = document.GetFont(pObject);
    });
    walker.WalkDocument(document);
    if (pFont == nullptr) {
        // A font no page uses (as in test files): by its number.
        PDF::CObjectPtr p = document.GetFile() != nullptr
                                ? static_cast<PDF::CFileImpl*>(document.GetFile())->GetObject(static_cast<int>(number), 0)
                                : PDF::CObjectPtr();
        if (!p.IsNull() && p->IsDictionary())
            pFont = document.GetFont(p);
    }
    // A font of another type counts as not found, so callers need just the null test.
    return pFont != nullptr && pFont->IsType3() ? pFont : nullptr;
}

// Where a glyph goes on its page: the font size and text origin for the content stream, and the
// resulting box and page size for the printed line. WritePages uses one layout for all codes, so
// glyphs keep their relative size and position from page to page.
struct SLayout {
    double m_dSize = 1;
    double m_dOriginX = 0, m_dOriginY = 0;
    BSE::CRect m_page;   // the box on the page
    double m_dWidth = 0, m_dHeight = 0;
};

// Takes the box from glyph space to text space with the font matrix, then scales it. With a matrix
// of 0.001 and a box of 0 0 750 500, the text box is 0.75 by 0.5, the size 36 / 0.75 = 48, the
// page box 36 36 72 60 and the page 108 by 96.
SLayout Layout(PDF::CFont* pFont, const PDF::SFontRect& box) {
    double m[6];
    pFont->GetFontMatrix(m);
    const BSE::CTransformMatrix fm(m[0], m[1], m[2], m[3], m[4], m[5]);
    BSE::CRect text(box.x1, box.y1, box.x2, box.y2);
    fm.TransformRect(text);
    SLayout l;
    const double side = std::max(text.GetWidth(), text.GetHeight());
    // An empty box has no side to divide by; the size is then 36 and the page is just the margins,
    // 72 by 72.
    l.m_dSize = side > 0 ? kPageGlyph / side : kPageGlyph;
    // Subtracting the scaled corner puts the box, not the glyph origin, at the margin. If text.x1
    // is -0.1 at size 48, the origin moves right to 40.8 and the box still starts at 36.
    l.m_dOriginX = kPageMargin - l.m_dSize * text.x1;
    l.m_dOriginY = kPageMargin - l.m_dSize * text.y1;
    l.m_page = BSE::CRect(kPageMargin, kPageMargin, kPageMargin + l.m_dSize * text.GetWidth(),
                          kPageMargin + l.m_dSize * text.GetHeight());
    l.m_dWidth = l.m_dSize * text.GetWidth() + 2 * kPageMargin;
    l.m_dHeight = l.m_dSize * text.GetHeight() + 2 * kPageMargin;
    return l;
}

PDF::CObjectPtr NumberObject(double d) {
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

// The pages of the update; the number of pages written, -1 on failure.
int WritePages(PDF::CDocument& document, PDF::CFont* pFont, const SLayout& l, int nMax) {
    PDF::CFileImpl* pFile = static_cast<PDF::CFileImpl*>(document.GetFile());
    PDF::CObjectPtr pPages = document.GetCatalog().IsNull() ? PDF::CObjectPtr() : document.GetCatalog()["Pages"];
    PDF::CObjectPtr pCharProcs = pFont->GetDictionary() != nullptr ? (*pFont->GetDictionary())["CharProcs"]
                                                                   : PDF::CObjectPtr();
    PDF::CEncoding* pEncoding = pFont->GetEncoding();
    // The page tree root must be an indirect object, because the new pages refer to it as their
    // Parent and it is flushed by itself at the end.
    if (pFile == nullptr || pPages.IsNull() || !pPages->IsIndirect() || pCharProcs.IsNull() ||
        !pCharProcs->IsDictionary() || pEncoding == nullptr)
        return -1;
    PDF::CObjectPtr pKids(new PDF::CArrayObject());
    int nPages = 0;
    // The limit counts pages written, not codes tried, so codes without a glyph procedure do not
    // use it up. Zero or a negative nMax means no limit.
    for (int code = 0; code < 256 && (nMax <= 0 || nPages < nMax); ++code) {
        const char* szName = pEncoding->GetGlyphName(code);
        if (szName == nullptr || (*pCharProcs)[szName].IsNull())
            continue;
        char content[256];
        // The code is written as a hex string, so parentheses and backslashes need no escapes. Two
        // digits are required: PDF pads an odd last digit with 0, and <5> would mean code 50 hex
        // instead of 05.
        std::snprintf(content, sizeof content, "BT /T3 %.6f Tf %.6f %.6f Td <%02X> Tj ET\n", l.m_dSize,
                      l.m_dOriginX, l.m_dOriginY, code);
        PDF::CObjectPtr pContent = pFile->CreateIndirectObject(0, 0, 3);
        PDF::CObjectPtr pPage = pFile->CreateIndirectObject(0, 0, 3);
        if (pContent.IsNull() || pPage.IsNull())
            return -1;
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(content, std::strlen(content)));
        pContent->Encode(pData.Get(), nullptr, nullptr);
        if (!pContent->Flush(true))
            return -1;
        PDF::CObjectPtr pFonts(new PDF::CDictionaryObject());
        // The key must be the name that the content stream gives to Tf.
        pFonts->AddEntry("T3", PDF::CObjectPtr(pFont->GetDictionary()));
        PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
        pResources->AddEntry("Font", pFonts);
        PDF::CObjectPtr pBox(new PDF::CArrayObject());
        // The zeros are written as doubles because the elements of a braced list in a range-for
        // must share one type.
        for (double d : {0.0, 0.0, l.m_dWidth, l.m_dHeight})
            pBox->Add(NumberObject(d));
        pPage->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Page")));
        pPage->AddEntry("Parent", pPages);
        pPage->AddEntry("MediaBox", pBox);
        pPage->AddEntry("Resources", pResources);
        pPage->AddEntry("Contents", pContent);
        if (!pPage->Flush(true))
            return -1;
        pKids->Add(pPage);
        ++nPages;
    }
    // The new Kids array replaces the old one, so the former pages are no longer reached from the
    // root. The tree is flat, which makes Count, the number of leaf pages, equal to the number of
    // kids.
    pPages->AddEntry("Kids", pKids);
    pPages->AddEntry("Count", PDF::CObjectPtr(new PDF::CIntegerObject(nPages)));
    return pPages->Flush(true) ? nPages : -1;
}

// Works in two passes: the font is measured in FILE, which is then closed, and the pages are
// written to a copy. FILE itself is never opened for writing here.
int Type3(int argc, char** argv) {
    const char* szFile = nullptr;
    const char* szNumber = nullptr;
    const char* szPassword = "";
    const char* szPages = nullptr;
    int nMax = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            szPages = argv[++i];
        else if (std::strcmp(argv[i], "--max") == 0 && i + 1 < argc)
            nMax = std::atoi(argv[++i]);
        else if (szFile == nullptr)
            szFile = argv[i];
        else if (szNumber == nullptr)
            szNumber = argv[i];
        else
            return 2;
    }
    if (szFile == nullptr || szNumber == nullptr)
        return 2;
    char* end = nullptr;
    const long number = std::strtol(szNumber, &end, 10);
    // Refuses text without digits, trailing characters as in "12x", and numbers below 1; in PDF,
    // object 0 heads the free list and is never a font.
    if (end == szNumber || *end != 0 || number <= 0)
        return 2;
    // Declared ahead of both documents, which hold a pointer to its handler, so that it is
    // destroyed after them.
    tooltable::SLog log;
    // Kept outside the block because the layout needs the box after the first document is gone.
    PDF::SFontRect box;
    {
        PDF::CDocument document(&log.m_handler);
        BSE::CObjectPtr<BSE::CFileStream> pInput;
        if (!OpenPdf(document, pInput, szFile, szPassword, log)) {
            std::fprintf(stderr, "%s: cannot open\n", szFile);
            return 1;
        }
        PDF::CFont* pFont = FindFont(document, number);
        if (pFont == nullptr) {
            std::fprintf(stderr, "%s: no Type 3 font %ld\n", szFile, number);
            return 1;
        }
        pFont->ComputeFontBBox(box);
        std::printf("%.6g %.6g %.6g %.6g\n", box.x1, box.y1, box.x2, box.y2);
        document.Close();
    }
    if (szPages == nullptr)
        return 0;
    if (!CopyFileTo(szFile, szPages)) {
        std::fprintf(stderr, "%s: cannot copy to %s\n", szFile, szPages);
        return 1;
    }
    BSE::CObjectPtr<BSE::CFileStream> pStream(
        new BSE::CFileStream(szPages, BSE::CFileStream::eReadWrite, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    // The order matters: GetFile() is asked only once Open has succeeded. A file that had to be
    // recovered is turned down, since an update builds on the existing structure of the file.
    if (!pStream->IsValid() || !document.Open(pStream.Get(), PDF::CTextString(PDF::CString(szPassword)), true) ||
        document.GetFile()->IsRecovered()) {
        std::fprintf(stderr, "%s: cannot be updated\n", szPages);
        document.Close();
        std::remove(szPages);
        return 1;
    }
    // The font is looked up again, because the one measured above came from the document that was
    // closed.
    PDF::CFont* pFont = FindFont(document, number);
    if (pFont == nullptr) {
        document.Close();
        std::remove(szPages);
        return 1;
    }
    const SLayout l = Layout(pFont, box);
    const int nPages = WritePages(document, pFont, l, nMax);
    document.SetChanged(true);
    const bool bClosed = document.Close();
    // As with the other failures after the copy was made, OUT is removed so that no half-updated
    // file stays behind. The document is closed before that.
    if (nPages < 0 || !bClosed) {
        std::fprintf(stderr, "%s: writing failed\n", szPages);
        std::remove(szPages);
        return 1;
    }
    std::printf("page %.6g %.6g %.6g %.6g %.6g %.6g %d\n", l.m_page.x1, l.m_page.y1, l.m_page.x2, l.m_page.y2,
                l.m_dWidth, l.m_dHeight, nPages);
    return 0;
}

FontToolCommand g_type3("type3", "FILE OBJNUM [-p PASSWORD] [--pages OUT [--max N]]", Type3);

} // namespace
} // namespace fonttool
