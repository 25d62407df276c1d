// The OCR result model and its visitors: dispatch, ownership, iteration, the stack and the
// copier that drops what is empty.
#include <gtest/gtest.h>

#include <memory>

#include "ocr_test_util.h"

using namespace TIFF;
using namespace ocrtest;

namespace {

int g_nDestroyed = 0;

// An element that counts its destruction.
template <class B> class CCounted : public B {
public:
    ~CCounted() override { ++g_nDestroyed; }
};

TEST(OcrModel, DeepTreeIsDestroyedOnceEach) {
    g_nDestroyed = 0;
    {
        auto* pResult = new CCounted<COCRResult>();
        auto* pSection = new CCounted<COcrPageSection>();
        auto* pGroup = new CCounted<COcrIncutGroup>();
        auto* pIncut = new CCounted<COcrIncut>();
        auto* pText = new CCounted<COcrText>();
        auto* pList = new CCounted<COcrList>();
        auto* pItem = new CCounted<COcrListItem>();
        auto* pParagraph = new CCounted<COcrParagraph>();
        auto* pWord = new CCounted<COcrWord>();
        auto* pRun = new CCounted<COcrTextFragment>();
        pRun->SetText(W("deep").GetData());
        pRun->GetCharLeft();
        pRun->GetCharFlags();
        pWord->Add(pRun);
        pParagraph->Add(pWord);
        pItem->Add(pParagraph);
        pList->Add(pItem);
        pText->Add(pList);
        pIncut->Add(pText);
        pGroup->Add(pIncut);
        pSection->Add(pGroup);
        pResult->Add(pSection);
        // Deleted through the element interface, as engines and readers hand results over.
        delete static_cast<IOcrElement*>(pResult);
    }
    EXPECT_EQ(g_nDestroyed, 10);
}

TEST(OcrModel, HeadingReachesVisitHeadingThroughAnyInterface) {
    COcrHeading heading;
    CVisitLog log;
    static_cast<IOcrTextElement&>(heading).Accept(log);
    static_cast<IOcrElement&>(static_cast<COcrParagraph&>(heading)).Accept(log);
    EXPECT_EQ(log.log, "heading heading");
    COcrParagraph paragraph;
    paragraph.Accept(log);
    EXPECT_EQ(log.log, "heading heading paragraph");
}

TEST(OcrModel, BarcodeSymbologyLookup) {
    struct {
        const char* name;
        int code;
    } cases[] = {{"Code39", 2}, {"code39", 0}, {"Code11", 1}, {"Code32", 34}, {"QRCode", 16}, {"", 0}, {"Nope", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetBarcodeType(c.name), c.code) << c.name;
        EXPECT_EQ(GetBarcodeType(W(c.name).GetData()), c.code) << c.name;
    }
    EXPECT_EQ(GetBarcodeType(static_cast<const char*>(nullptr)), 0);
    EXPECT_STREQ(GetBarcodeTypeName(34), "Code32");
    EXPECT_STREQ(GetBarcodeTypeName(2), "Code39");
    EXPECT_EQ(GetBarcodeTypeName(35), nullptr);
    EXPECT_EQ(GetBarcodeTypeName(0), nullptr);
}

TEST(OcrModel, FragmentCopyKeepsTextAndOnlyTheArraysItHas) {
    std::unique_ptr<COcrTextFragment> p(MakeRun("abc", 1, 2, 30, 12));
    p->SetLocale(W("de-CH").GetData());
    p->m_iRotation = 90;
    COcrTextFragment copy(*p);
    EXPECT_EQ(Narrow(copy.m_pText), "abc");
    EXPECT_NE(copy.m_pText, p->m_pText);
    EXPECT_EQ(copy.m_nLength, 3);
    EXPECT_EQ(copy.m_pCharLeft, nullptr);
    EXPECT_EQ(copy.m_pCharFlags, nullptr);
    EXPECT_EQ(copy.m_pExtra3, nullptr);
    EXPECT_EQ(Narrow(copy.m_szFontName), "Arial");
    EXPECT_EQ(Narrow(copy.m_szLocale), "de-CH");
    EXPECT_EQ(copy.m_iRotation, 90);
    EXPECT_EQ(copy.m_iRight, 30);
    p->GetCharRight()[2] = 29;
    p->GetCharFlags()[1] = eOcrCharSuspicious;
    COcrTextFragment copy2(*p);
    ASSERT_NE(copy2.m_pCharRight, nullptr);
    EXPECT_EQ(copy2.m_pCharRight[2], 29);
    ASSERT_NE(copy2.m_pCharFlags, nullptr);
    EXPECT_EQ(copy2.m_pCharFlags[1], eOcrCharSuspicious);
    EXPECT_EQ(copy2.m_pCharLeft, nullptr);
}

TEST(OcrModel, InlineNamesAreCutAtAWholeCharacter) {
    COcrTextFragment f;
    // 38 letters and a surrogate pair: the pair would need units 39 and 40, so it is dropped.
    U16 name;
    for (int i = 0; i < 38; ++i)
        name += 'a';
    name += static_cast<unsigned short>(0xD83D);
    name += static_cast<unsigned short>(0xDE00);
    f.SetFontName(name.GetData());
    EXPECT_EQ(U16(f.m_szFontName).GetLength(), 38u);
    f.SetLocale(W("abcdefghijklmnop").GetData());
    EXPECT_EQ(Narrow(f.m_szLocale), "abcdefghi");
    EXPECT_EQ(f.m_szLocale[9], 0);
}

TEST(OcrModel, IterationUsesTheContainersCursor) {
    COcrText text;
    EXPECT_EQ(text.GetFirst(), nullptr);
    text.Add(MakeRun("a", 0, 0, 1, 1));
    text.Add(nullptr);
    text.Add(MakeRun("b", 0, 0, 1, 1));
    EXPECT_EQ(text.GetCount(), 2);
    IOcrTextElement* p1 = text.GetFirst();
    IOcrTextElement* p2 = text.GetNext();
    EXPECT_NE(p1, nullptr);
    EXPECT_NE(p2, nullptr);
    EXPECT_EQ(text.GetNext(), nullptr);
    COCRResult result;
    result.m_bBlankPage = true;
    result.m_sPluginName = W("x");
    result.Add(new COcrText());
    result.Clear();
    EXPECT_EQ(result.GetCount(), 0);
    EXPECT_FALSE(result.IsBlankPage());
    EXPECT_TRUE(result.m_sPluginName.IsEmpty());
}

TEST(OcrVisitors, TraversalIsDepthFirstInDocumentOrder) {
    COCRResult empty;
    CVisitLog emptyLog;
    empty.Accept(emptyLog);
    EXPECT_EQ(emptyLog.log, "result");

    COCRResult result;
    auto* pText = new COcrText();
    auto* pParagraph = new COcrParagraph();
    auto* pWord = new COcrWord();
    pWord->Add(MakeRun("w1", 0, 0, 1, 1));
    pWord->Add(MakeRun("w2", 0, 0, 1, 1));
    pParagraph->Add(pWord);
    pParagraph->Add(MakeRun("loose", 0, 0, 1, 1));
    pText->Add(pParagraph);
    result.Add(pText);
    auto* pTable = new COcrTable();
    auto* pRow = new COcrTableRow();
    pRow->Add(new COcrTableCell());
    pTable->Add(pRow);
    auto* pCaption = new COcrCaption();
    pCaption->Add(Barcode("1", false, 2, 0, 0, 1, 1));
    pTable->Add(pCaption);
    result.Add(pTable);
    auto* pPicture = Picture(0, 0, 1, 1);
    pPicture->Add(new COcrCaption());
    result.Add(pPicture);
    CVisitLog log;
    result.Accept(log);
    EXPECT_EQ(log.log, "result text paragraph word run:w1 run:w2 run:loose table row cell caption barcode picture caption");
}

TEST(OcrVisitors, StackPushesAndResetsCursors) {
    COcrStack stack;
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    COcrText text;
    text.Add(MakeRun("a", 0, 0, 1, 1));
    text.Add(MakeRun("b", 0, 0, 1, 1));
    text.GetFirst();
    text.GetNext();
    text.Accept(stack);
    EXPECT_EQ(stack.Top(), static_cast<IOcrElement*>(&text));
    // The cursor starts again at the first child.
    IOcrTextElement* pFirst = text.GetNext();
    EXPECT_EQ(pFirst, text.GetAt(0));
    pFirst->Accept(stack);
    EXPECT_EQ(stack.GetCount(), 2);
    EXPECT_EQ(stack.Pop(), static_cast<IOcrElement*>(text.GetAt(0)));
    EXPECT_EQ(stack.Pop(), static_cast<IOcrElement*>(&text));
    EXPECT_EQ(stack.Pop(), nullptr);
    text.Accept(stack);
    stack.Clear();
    EXPECT_EQ(stack.Top(), nullptr);
}

// Keeps every text run and barcode.
class CKeepAll : public COcrCopier {
public:
    COcrTextFragment* CopyTextFragment(const COcrTextFragment& src) override { return new COcrTextFragment(src); }
    COcrBarcode* CopyBarcode(const COcrBarcode& src) override {
        auto* p = new COcrBarcode();
        p->SetBox(src.m_iLeft, src.m_iTop, src.m_iRight, src.m_iBottom);
        p->SetData(src.m_pData);
        return p;
    }
};

COcrTable* TableWithCells(bool bFilled) {
    auto* pTable = new COcrTable();
    auto* pRow = new COcrTableRow();
    auto* pCell = new COcrTableCell();
    pCell->m_iColSpan = 2;
    if (bFilled) {
        auto* pText = new COcrText();
        pText->Add(MakeRun("cell", 0, 0, 1, 1));
        pCell->Add(pText);
    }
    pRow->Add(pCell);
    pRow->Add(new COcrTableCell());
    pTable->Add(pRow);
    return pTable;
}

TEST(OcrVisitors, BaseCopierKeepsOnlyPictures) {
    COCRResult src;
    auto* pText = new COcrText();
    auto* pParagraph = new COcrParagraph();
    pParagraph->Add(MakeRun("only text", 0, 0, 1, 1));
    pText->Add(pParagraph);
    src.Add(pText);
    src.Add(Barcode("12", false, 2, 0, 0, 5, 5));
    COCRResult dst;
    dst.m_sPluginName = W("kept");
    COcrCopier copier;
    copier.CopyResult(src, dst);
    EXPECT_EQ(dst.GetCount(), 0);
    EXPECT_EQ(Narrow(dst.m_sPluginName.GetData()), "kept");

    auto* pSection = new COcrPageSection();
    pSection->Add(Picture(3, 4, 30, 40, true));
    src.Add(pSection);
    copier.CopyResult(src, dst);
    ASSERT_EQ(dst.GetCount(), 1);
    auto* pCopied = dynamic_cast<COcrPageSection*>(dst.GetAt(0));
    ASSERT_NE(pCopied, nullptr);
    auto* pPicture = dynamic_cast<COcrPicture*>(pCopied->GetAt(0));
    ASSERT_NE(pPicture, nullptr);
    EXPECT_EQ(pPicture->m_iLeft, 3);
    EXPECT_EQ(pPicture->m_iBottom, 40);
    EXPECT_TRUE(pPicture->IsVector());
}

TEST(OcrVisitors, CopierDropsEmptyContainersAndEmptyTables) {
    COCRResult src;
    auto* pText = new COcrText();
    auto* pParagraph = new COcrParagraph();
    pParagraph->SetBox(1, 2, 3, 4);
    pParagraph->Add(new COcrWord());          // empty word: dropped
    pParagraph->Add(MakeRun("kept", 0, 0, 1, 1)); // keeps the paragraph
    pText->Add(pParagraph);
    pText->Add(new COcrParagraph()); // empty paragraph: dropped
    src.Add(pText);
    src.Add(TableWithCells(false));
    src.Add(TableWithCells(true));
    auto* pHeader = new COcrHeader();
    pHeader->Add(Barcode("9", false, 0, 0, 0, 1, 1));
    src.Add(pHeader);
    COCRResult dst;
    CKeepAll copier;
    copier.CopyResult(src, dst);
    ASSERT_EQ(dst.GetCount(), 2);
    CVisitLog log;
    dst.Accept(log);
    EXPECT_EQ(log.log, "result text paragraph run:kept table row cell text run:cell cell");
    auto* pCopiedParagraph = dynamic_cast<COcrParagraph*>(dynamic_cast<COcrText*>(dst.GetAt(0))->GetAt(0));
    ASSERT_NE(pCopiedParagraph, nullptr);
    EXPECT_EQ(pCopiedParagraph->m_iRight, 3);
    auto* pTable = dynamic_cast<COcrTable*>(dst.GetAt(1));
    ASSERT_NE(pTable, nullptr);
    auto* pCell = dynamic_cast<COcrTableRow*>(pTable->GetAt(0))->GetAt(0);
    EXPECT_EQ(pCell->m_iColSpan, 2);

    // Headers are not copied by CopyResult, but a direct call copies one.
    std::unique_ptr<COcrHeader> pHeaderCopy(copier.CopyHeader(*pHeader));
    ASSERT_NE(pHeaderCopy, nullptr);
    EXPECT_EQ(pHeaderCopy->GetCount(), 1);
}

TEST(OcrVisitors, NestedEmptyTableDoesNotFillTheOuterTable) {
    // Outer cell holds an inner table whose cells are empty: both tables go.
    auto* pOuter = new COcrTable();
    auto* pRow = new COcrTableRow();
    auto* pCell = new COcrTableCell();
    pCell->Add(TableWithCells(false));
    pRow->Add(pCell);
    pOuter->Add(pRow);
    COCRResult src;
    src.Add(pOuter);
    // Outer cell holding a filled inner table: both survive.
    auto* pOuter2 = new COcrTable();
    auto* pRow2 = new COcrTableRow();
    auto* pCell2 = new COcrTableCell();
    pCell2->Add(TableWithCells(true));
    pRow2->Add(pCell2);
    pOuter2->Add(pRow2);
    src.Add(pOuter2);
    COCRResult dst;
    CKeepAll copier;
    copier.CopyResult(src, dst);
    CVisitLog log;
    dst.Accept(log);
    EXPECT_EQ(log.log, "result table row cell table row cell text run:cell cell");
}

} // namespace
