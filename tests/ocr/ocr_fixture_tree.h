// A result that uses every element and attribute of the OCR XML format.
#pragma once

#include <cmath>

#include "ocr/ocrimageinfo.h"
#include "ocr_test_util.h"

namespace ocrtest {

// Builds one result tree and three image descriptions from fixed numbers. The leaves come from
// MakeRun, Barcode and Picture, TextBlock and Para wrap them, and Add hands the raw pointers to
// their parents, with nothing deleted here. Runs and words must have their boxes before they go
// into Para, because it works out the paragraph's box from them at that moment. The order of the
// Add calls on the result is the order of its elements, so moving one changes the sequence of the
// tree.
inline void SetName(TIFF::COcrImageInfo& info, const char* sz) {
    TIFF::CopyTextCut(info.m_szName, TIFF::COcrImageInfo::kNameUnits, W(sz).GetData());
}

// Add is called for both arguments, also when the second is left at null, so a block of one
// element relies on Add accepting null.
inline TIFF::COcrText* TextBlock(TIFF::IOcrTextElement* p1, TIFF::IOcrTextElement* p2 = nullptr) {
    auto* p = new TIFF::COcrText();
    p->Add(p1);
    p->Add(p2);
    return p;
}

// Returns the pointer it was given, so a COcrHeading comes back as a COcrParagraph pointer but is
// still a heading. The box becomes the smallest one around the children: runs at (100, 400, 130,
// 420) and (50, 400, 70, 480) give (50, 400, 130, 480). The children must be COcrBlock objects.
inline TIFF::COcrParagraph* Para(TIFF::COcrParagraph* p, TIFF::IOcrParagraphElement* p1,
                                 TIFF::IOcrParagraphElement* p2 = nullptr) {
    p->Add(p1);
    p->Add(p2);
    int32_t l = 0, t = 0, r = 0, b = 0;
    // The first child sets all four edges without a comparison. Starting from the zeros alone
    // would leave left and top at 0 for boxes with positive coordinates.
    bool first = true;
    for (int i = 0; i < p->GetCount(); ++i) {
        auto* pBlock = dynamic_cast<TIFF::COcrBlock*>(p->GetAt(i));
        if (first || pBlock->m_iLeft < l)
            l = pBlock->m_iLeft;
        if (first || pBlock->m_iTop < t)
            t = pBlock->m_iTop;
        if (first || pBlock->m_iRight > r)
            r = pBlock->m_iRight;
        if (first || pBlock->m_iBottom > b)
            b = pBlock->m_iBottom;
        first = false;
    }
    p->SetBox(l, t, r, b);
    return p;
}

// The full tree: regions, sections, incuts, lists, words, tables with spans and captions,
// pictures, barcodes hex and plain, runs in all four rotations with per-character values.
inline void BuildFullTree(TIFF::COCRResult& result) {
    using namespace TIFF;
    result.m_sPluginName = W("fake-engine");
    result.m_sPluginVersion = W("1.2");
    result.m_sEngineVersion = W("7.0 beta");
    result.m_bBlankPage = true;

    auto* pHeader = new COcrHeader();
    pHeader->Add(TextBlock(Para(new COcrParagraph(), MakeRun("Header", 100, 20, 300, 50, "Times", 12, 0))));
    result.Add(pHeader);

    auto* pSection = new COcrPageSection();
    auto* pGroup = new COcrIncutGroup();
    auto* pIncut = new COcrIncut();
    auto* pList = new COcrList();
    auto* pItem = new COcrListItem();
    pItem->Add(Para(new COcrHeading(), MakeRun("Title", 100, 100, 400, 140, "Arial", 18)));
    auto* pWord = new COcrWord();
    auto* pRun1 = MakeRun("Two", 100, 150, 160, 170);
    pRun1->m_nFontStyles = eOcrStyleBold | eOcrStyleItalic;
    pWord->Add(pRun1);
    auto* pRun2 = MakeRun("fonts", 160, 150, 220, 170, "Arial", 9);
    pRun2->m_nFontStyles = eOcrStyleUnderline | eOcrStyleStrikeout;
    pWord->Add(pRun2);
    // The union of the two runs, 100 to 160 and 160 to 220, entered by hand. It must be set before
    // the Para call below, which reads the word's box and not those of its runs.
    pWord->SetBox(100, 150, 220, 170);
    pItem->Add(Para(new COcrParagraph(), pWord));
    pList->Add(pItem);
    pIncut->Add(TextBlock(pList));
    pGroup->Add(pIncut);
    pSection->Add(pGroup);
    auto* pFootnote = new COcrFootnote();
    pFootnote->Add(TextBlock(MakeRun("Note", 100, 700, 150, 715, "Arial", 7)));
    pSection->Add(pFootnote);
    result.Add(pSection);

    auto* pArtifact = new COcrArtifact();
    pArtifact->Add(Picture(700, 10, 790, 60));
    result.Add(pArtifact);

    auto* pFooter = new COcrFooter();
    pFooter->Add(Barcode("48656C6C6F", true, GetBarcodeType("QRCode"), 700, 740, 760, 790));
    result.Add(pFooter);

    auto* pTable = new COcrTable();
    auto* pRow = new COcrTableRow();
    auto* pCell1 = new COcrTableCell();
    pCell1->m_bHeading = true;
    pCell1->m_iRowSpan = 2;
    pCell1->Add(TextBlock(Para(new COcrParagraph(), MakeRun("Head", 100, 300, 200, 320))));
    auto* pCell2 = new COcrTableCell();
    pCell2->m_iColSpan = 3;
    pCell2->Add(Picture(210, 300, 260, 340));
    pCell2->Add(Barcode("123", false, GetBarcodeType("Code39"), 270, 300, 330, 340));
    pRow->Add(pCell1);
    pRow->Add(pCell2);
    pTable->Add(pRow);
    auto* pTableCaption = new COcrCaption();
    pTableCaption->Add(TextBlock(MakeRun("Table 1", 100, 350, 180, 365)));
    pTable->Add(pTableCaption);
    result.Add(pTable);

    auto* pPicture = Picture(500, 100, 700, 250);
    auto* pCaption = new COcrCaption();
    pCaption->Add(TextBlock(MakeRun("Figure", 500, 255, 560, 270)));
    pPicture->Add(pCaption);
    result.Add(pPicture);
    result.Add(Picture(500, 400, 700, 450, true));
    result.Add(Barcode("plain data", false, 0, 600, 500, 700, 530));

    auto* pR0 = MakeRun("abc", 100, 400, 130, 420);
    pR0->SetLocale(W("en-US").GetData());
    pR0->GetCharFlags()[0] = eOcrCharSuspicious;
    pR0->GetCharFlags()[1] = eOcrCharSubscript | eOcrCharSuperscript;
    // One pair for each character of "abc", counted from 0 and not from the run's left edge at
    // 100: the second character gets 10 to 19.
    for (int i = 0; i < 3; ++i) {
        pR0->GetCharLeft()[i] = i * 10;
        pR0->GetCharRight()[i] = i * 10 + 9;
    }
    auto* pR90 = MakeRun("up", 50, 400, 70, 480);
    pR90->m_iRotation = 90;
    // Replaces the 478 that MakeRun derived from the bottom edge. For this quarter turn the value
    // lies within the horizontal range of the box, 50 to 70.
    pR90->m_iBaseline = 65;
    auto* pR180 = MakeRun("down", 300, 600, 360, 620, "Courier", 10, 2);
    pR180->m_iRotation = 180;
    pR180->m_iBaseline = 398;
    auto* pR270 = MakeRun("side", 750, 300, 770, 380);
    pR270->m_iRotation = 270;
    pR270->m_iBaseline = 45;
    result.Add(TextBlock(Para(new COcrParagraph(), pR0, pR90), Para(new COcrParagraph(), pR180, pR270)));
}

// The deskewed image has the page's width and height swapped, in line with its rotation of 90. Its
// skew works because 0.28 and 0.96 squared add up to 1, so they are the sine and cosine of the
// angle. The mask gets a name and nothing else.
inline void FullImages(TIFF::COcrImageInfo& page, TIFF::COcrImageInfo& deskewed, TIFF::COcrImageInfo& mask) {
    page.m_iWidth = 1000;
    page.m_iHeight = 800;
    page.m_dResX = page.m_dResY = 300;
    SetName(page, "page.tif");
    deskewed.m_iWidth = 800;
    deskewed.m_iHeight = 1000;
    deskewed.m_dResX = deskewed.m_dResY = 300;
    deskewed.m_iRotation = 90;
    // A skew whose sine and cosine have few digits, so that the written transform is exact.
    deskewed.m_dSkew = std::atan2(0.28, 0.96);
    SetName(deskewed, "deskewed.tif");
    SetName(mask, "mask.png");
}

} // namespace ocrtest
