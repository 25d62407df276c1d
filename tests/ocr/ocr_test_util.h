// Helpers of the OCR result tests: UTF-16 texts, tree builders and stream contents.
#pragma once

#include <cstdint>
#include <string>

#include "base/string.h"
#include "ocr/ocrresult.h"
#include "ocr/ocrvisitor.h"
#include "streams/memorystream.h"

namespace ocrtest {

using U16 = BSE::CBasicString<unsigned short>;

// Makes the pieces of OCR result trees in one call each and turns trees and streams back into
// plain strings that a test can compare. The builders return new objects through raw pointers,
// which the caller has to hand on to a parent element. Texts go in through W as UTF-16 and come
// out through Narrow, which CVisitLog uses to write the text of a run into its log.
inline U16 W(const char* sz) { return U16(sz); }
// Takes no length, so sz must end with a zero unit.
inline std::string Narrow(const unsigned short* sz) {
    BSE::CBasicString<char> s(sz);
    return std::string(s.GetData(), s.GetLength());
}

// A text run with a box, baseline and font.
inline TIFF::COcrTextFragment* MakeRun(const char* szText, int32_t l, int32_t t, int32_t r, int32_t b,
                                   const char* szFont = "Arial", double dSize = 10, int32_t iFamily = 1) {
    auto* p = new TIFF::COcrTextFragment();
    p->SetBox(l, t, r, b);
    // Two pixels above the bottom edge, so a box from 20 to 50 has its baseline at 48. Runs that
    // are rotated overwrite this afterwards.
    p->m_iBaseline = b - 2;
    U16 text(szText);
    p->SetText(text.GetData());
    p->SetFontName(W(szFont).GetData());
    p->m_dFontSize = dSize;
    p->m_iFontFamily = iFamily;
    return p;
}

inline TIFF::COcrBarcode* Barcode(const char* szData, bool bHex, int32_t iType, int32_t l, int32_t t, int32_t r,
                                  int32_t b) {
    auto* p = new TIFF::COcrBarcode();
    p->SetBox(l, t, r, b);
    p->SetData(W(szData).GetData());
    p->m_bHex = bHex;
    p->m_iType = iType;
    return p;
}

inline TIFF::COcrPicture* Picture(int32_t l, int32_t t, int32_t r, int32_t b, bool bVector = false) {
    auto* p = new TIFF::COcrPicture();
    p->SetBox(l, t, r, b);
    p->m_bVector = bVector ? 1 : 0;
    return p;
}

// Reads from offset 0 over the full length, whatever was written last. An empty stream gives an
// empty string.
inline std::string ContentOf(BSE::CMemoryStream* p) {
    std::string s(static_cast<size_t>(p->GetLength()), '\0');
    p->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// Records the classes visited, in order, and walks like the traverser.
class CVisitLog : public TIFF::COcrTraverser {
public:
    // Names separated by single spaces. A run's text is not escaped, so "Table 1" adds a space of
    // its own and the log cannot be split reliably at spaces.
    std::string log;
    // The comma operator runs Add before the base class walks on, so a parent is logged ahead of
    // its children: a footnote with one text block reads "footnote text run:Note". Without the
    // base call the walk would stop at this element. The overrides for the other containers follow
    // the same pattern.
    void VisitResult(TIFF::COCRResult& e) override { Add("result"), COcrTraverser::VisitResult(e); }
    void VisitHeader(TIFF::COcrHeader& e) override { Add("header"), COcrTraverser::VisitHeader(e); }
    void VisitFooter(TIFF::COcrFooter& e) override { Add("footer"), COcrTraverser::VisitFooter(e); }
    void VisitPageSection(TIFF::COcrPageSection& e) override { Add("section"), COcrTraverser::VisitPageSection(e); }
    void VisitArtifact(TIFF::COcrArtifact& e) override { Add("artifact"), COcrTraverser::VisitArtifact(e); }
    void VisitIncutGroup(TIFF::COcrIncutGroup& e) override { Add("incut-group"), COcrTraverser::VisitIncutGroup(e); }
    void VisitIncut(TIFF::COcrIncut& e) override { Add("incut"), COcrTraverser::VisitIncut(e); }
    void VisitFootnote(TIFF::COcrFootnote& e) override { Add("footnote"), COcrTraverser::VisitFootnote(e); }
    void VisitPicture(TIFF::COcrPicture& e) override { Add("picture"), COcrTraverser::VisitPicture(e); }
    void VisitBarcode(TIFF::COcrBarcode& e) override { Add("barcode"), COcrTraverser::VisitBarcode(e); }
    void VisitTable(TIFF::COcrTable& e) override { Add("table"), COcrTraverser::VisitTable(e); }
    void VisitTableRow(TIFF::COcrTableRow& e) override { Add("row"), COcrTraverser::VisitTableRow(e); }
    void VisitTableCell(TIFF::COcrTableCell& e) override { Add("cell"), COcrTraverser::VisitTableCell(e); }
    void VisitCaption(TIFF::COcrCaption& e) override { Add("caption"), COcrTraverser::VisitCaption(e); }
    void VisitText(TIFF::COcrText& e) override { Add("text"), COcrTraverser::VisitText(e); }
    void VisitList(TIFF::COcrList& e) override { Add("list"), COcrTraverser::VisitList(e); }
    void VisitListItem(TIFF::COcrListItem& e) override { Add("item"), COcrTraverser::VisitListItem(e); }
    void VisitHeading(TIFF::COcrHeading& e) override { Add("heading"), COcrTraverser::VisitHeading(e); }
    void VisitParagraph(TIFF::COcrParagraph& e) override { Add("paragraph"), COcrTraverser::VisitParagraph(e); }
    void VisitWord(TIFF::COcrWord& e) override { Add("word"), COcrTraverser::VisitWord(e); }
    // A run ends the walk, so the base class is not called. A run without text is logged as a bare
    // "run:".
    void VisitTextFragment(TIFF::COcrTextFragment& e) override {
        Add("run:" + Narrow(e.m_pText != nullptr ? e.m_pText : reinterpret_cast<const unsigned short*>(u"")));
    }

private:
    void Add(const std::string& s) {
        if (!log.empty())
            log += ' ';
        log += s;
    }
};

} // namespace ocrtest
