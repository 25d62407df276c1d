// The legacy stamp loader: operators per stamp, page flags, and files it cannot or must not read.
#include <gtest/gtest.h>

#include "converter/stamper/stamploader.h"
#include "pdf/creator/creator.h"
#include "stamp_test_util.h"
#include "streams/memorystream.h"

namespace {

// The stream is declared before the creator that writes to it, so it is built first and destroyed
// last.
struct SLoaderDocument {
    BSE::CObjectPtr<BSE::CMemoryStream> m_pOut{new BSE::CMemoryStream(0, 8192)};
    PDF::CCreator m_creator{nullptr};
    SLoaderDocument() {
        EXPECT_TRUE(m_creator.Create(m_pOut.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr,
                                     PDF::CString(), true, true));
    }
    // The destructor body runs before the members go, so the creator is closed while its stream
    // still exists.
    ~SLoaderDocument() { m_creator.Close(); }
};

// The cast also accepts classes derived from T, and a null entry would count as no match.
template <class T> int CountOf(const PDF::CStamp& stamp) {
    int n = 0;
    for (const auto& p : stamp)
        n += dynamic_cast<T*>(p.get()) != nullptr;
    return n;
}

TEST(StampLoader, OperatorsAndPageFlags) {
    stamptest::STempDir dir;
    stamptest::STempDir other;
    tooltest::Shell("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + (dir / "font.ttf") +
                    " && convert -size 8x8 xc:red " + (dir / "red.png") + " && cp " + (dir / "red.png") + " " +
                    (other / "outside.png"));
    // Two elements here yield operators: the Hello text and red.png. The missing font and image,
    // the image in the other folder and the font reached through the parent folder are dropped,
    // yet loading still succeeds.
    stamptest::WriteFile(dir / "s.xml",
                         "<stamps><stamp page=\"even,not_first\">"
                         "<translate offset=\"10 20\"><filltext font=\"font.ttf\" size=\"12\" text=\"Hello\"/>"
                         "<stroketext font=\"missing.ttf\" text=\"nothing\"/></translate>"
                         "<rotate angle=\"90\"><image filename=\"red.png\" rect=\"0 0 20 20\" compression=\"Flate\"/>"
                         "<image filename=\"nothere.png\"/><image filename=\"" + (other / "outside.png") + "\"/>"
                         "<filltext font=\"../font.ttf\" text=\"refused\"/></rotate></stamp>"
                         "<other/><stamp page=\"first last\"/><stamp page=\"all\"/></stamps>");
    // Declared before the stamps, which are given a pointer to its creator, and so destroyed after
    // them.
    SLoaderDocument document;
    PDF::CStamps stamps(&document.m_creator);
    ASSERT_TRUE(PDF::LoadStamps(stamps, (dir / "s.xml").c_str()));
    ASSERT_EQ(stamps.size(), 3u);
    // The words of the page attribute may be separated by a comma, as here, or by a blank, as in
    // the second stamp.
    EXPECT_EQ(stamps[0]->m_nPageFlags, 20);
    EXPECT_EQ(stamps[1]->m_nPageFlags, 3);
    EXPECT_EQ(stamps[2]->m_nPageFlags, 12);
    const PDF::CStamp& stamp = *stamps[0];
    // translate: save, transform, text, restore; rotate: save, transform, the image's four, restore.
    ASSERT_EQ(stamp.size(), 11u);
    EXPECT_EQ(CountOf<PDF::CTextOperator>(stamp), 1);
    EXPECT_EQ(CountOf<PDF::CImageOperator>(stamp), 1);
    // One save for translate, one for rotate and one among the image's four operators; the
    // restores match them.
    EXPECT_EQ(CountOf<PDF::CSaveOperator>(stamp), 3);
    EXPECT_EQ(CountOf<PDF::CRestoreOperator>(stamp), 3);
    // Index 0 is the save that encloses the translation. Elements 4 and 5 of the matrix are the x
    // and y shift.
    auto* pTranslate = dynamic_cast<PDF::CTransformOperator*>(stamp[1].get());
    ASSERT_NE(pTranslate, nullptr);
    EXPECT_EQ(pTranslate->m_aMatrix[4], 10);
    EXPECT_EQ(pTranslate->m_aMatrix[5], 20);
    // The operators write into the stamps' graphics writer.
    for (const auto& p : stamp)
        EXPECT_TRUE(p->Write(*stamps.m_pGraphics));
}

TEST(StampLoader, UnreadableFiles) {
    stamptest::STempDir dir;
    SLoaderDocument document;
    PDF::CStamps stamps(&document.m_creator);
    EXPECT_FALSE(PDF::LoadStamps(stamps, (dir / "none.xml").c_str()));
    stamptest::WriteFile(dir / "bad.xml", "<stamps><stamp>");
    EXPECT_FALSE(PDF::LoadStamps(stamps, (dir / "bad.xml").c_str()));
    // The second file opens a stamp before it breaks off, and even that one must not be left in
    // the list.
    EXPECT_TRUE(stamps.empty());
}

} // namespace
