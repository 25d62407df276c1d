// The document traverser's walk and the context descriptions' texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "validator/contextdesc.h"
#include "validator/doctraverser.h"
#include "pdf_builder.h"

namespace {

// Three bytes cover the longest UTF-8 form of one UTF-16 unit, and a surrogate pair needs four for
// its two units. The four extra bytes keep the buffer non-empty for an empty text, so taking the
// address of its first byte stays valid.
std::string Utf8(const PDF::CDescText& text) {
    std::string out(text.GetLength() * 3 + 4, '\0');
    out.resize(BSE::Utf16ToUtf8(text.GetData(), text.GetLength(), &out[0], out.size()));
    // A zero byte left at the end would make the string differ from the literal it is compared
    // with.
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Keeps codes and keys in the order of arrival. A key is added for context errors only, empty when
// the error has none, so an index into the keys matches the codes only while no other kind of
// error came before.
class CRecordingHandler : public BSE::CErrorHandler {
public:
    CRecordingHandler() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError* pError) override {
        m_codes.push_back(pError->GetCode());
        if (auto* p = dynamic_cast<BSE::CContextError*>(pError)) {
            const unsigned short* sz = p->GetText("key");
            m_keys.push_back(sz != nullptr ? Utf8(PDF::CDescText(sz)) : std::string());
        }
        return false;
    }
    std::vector<uint32_t> m_codes;
    std::vector<std::string> m_keys;
};

// Counts the hooks reached.
class CCounter : public PDF::CDocTraverser {
public:
    using PDF::CDocTraverser::CDocTraverser;
    // The count goes up before the base method runs, so a page counts whatever that returns. The
    // parent flag describes the last page reached.
    bool OnPage(const PDF::CObjectPtr& pPage, const PDF::CObjectPtr& pParent) override {
        ++m_nPages;
        m_bNullParent = pParent.IsNull();
        return PDF::CDocTraverser::OnPage(pPage, pParent);
    }
    // The depth tells the outermost call from calls made again for inner arrays. For [4 [5 6]] an
    // inner call brings it from 2 back to 1 and reads nothing; only the outer one, back at 0, sees
    // the joined stream.
    bool OnContents(const PDF::CObjectPtr& p, BSE::CObjectPtr<PDF::IByteStream>& pStream) override {
        ++m_nDepth;
        const bool b = PDF::CDocTraverser::OnContents(p, pStream);
        if (--m_nDepth == 0 && pStream) {
            unsigned char buffer[256];
            // One read of at most 256 bytes: enough for the short contents used here, while longer
            // ones would be recorded cut off.
            const size_t n = pStream->Read(buffer, sizeof buffer);
            m_contents.assign(reinterpret_cast<char*>(buffer), n);
            // The bytes just read belong to the page's content. Without going back to the start,
            // whoever parses the stream after this hook would find them gone.
            pStream->Reset();
        }
        return b;
    }
    bool OnTrueTypeFont(const PDF::CObjectPtr& p) override {
        ++m_nTrueType;
        return PDF::CDocTraverser::OnTrueTypeFont(p);
    }
    bool OnType0Font(const PDF::CObjectPtr& p) override {
        ++m_nType0;
        return PDF::CDocTraverser::OnType0Font(p);
    }
    // Does not pass on to the base method, so the count is all that happens for a graphics state.
    bool OnExtGState(const PDF::CObjectPtr&) override {
        ++m_nExtGStates;
        return true;
    }
    int m_nDepth = 0;
    int m_nPages = 0;
    bool m_bNullParent = false;
    std::string m_contents;
    int m_nTrueType = 0;
    int m_nType0 = 0;
    int m_nExtGStates = 0;
};

// Takes the results out of Walk, where the traverser and the document end before the test looks at
// them.
struct SWalk {
    CRecordingHandler m_handler;
    int m_nPages = 0, m_nPageNo = 0, m_nTrueType = 0, m_nType0 = 0, m_nExtGStates = 0;
    bool m_bNullParent = false, m_bResult = false;
    std::string m_contents;
};

// Fills a caller's record instead of returning one because ASSERT_TRUE needs a void function. If
// the file does not open, the record keeps its initial values.
void Walk(const std::vector<std::string>& objects, SWalk& w) {
    // The running number gives each walk in this process its own file name.
    static int nFile = 0;
    const std::string path = pdftest::WritePdf(objects, "walk-" + std::to_string(++nFile));
    PDF::InstallContentServices();
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &w.m_handler));
        PDF::CDocument document(&w.m_handler);
        ASSERT_TRUE(document.Open(pInput.Get(), PDF::CTextString(), false));
        CCounter counter(&document);
        w.m_bResult = counter.Traverse();
        w.m_nPages = counter.m_nPages;
        w.m_nPageNo = counter.GetPageNo();
        w.m_bNullParent = counter.m_bNullParent;
        w.m_contents = counter.m_contents;
        w.m_nTrueType = counter.m_nTrueType;
        w.m_nType0 = counter.m_nType0;
        w.m_nExtGStates = counter.m_nExtGStates;
        document.Close();
    }
    // Done after the inner scope has let go of the stream, since some platforms refuse to delete a
    // file that is still open.
    std::remove(path.c_str());
}

// The extra dictionary text follows the length directly, so it must begin with a space.
// Stream("q") gives a Length of 1: the line break before endstream is not counted.
std::string Stream(const std::string& data, const std::string& dict = "") {
    return "<< /Length " + std::to_string(data.size()) + dict + " >>\nstream\n" + data + "\nendstream";
}

// The catalog's Pages entry leads straight to a page. It is walked as page 1, and the hook gets a
// null parent because no tree node stands above it.
TEST(Traverser, RootWithoutKidsIsOnePage) {
    SWalk w;
    Walk({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page /MediaBox [0 0 10 10] >>"}, w);
    EXPECT_TRUE(w.m_bResult);
    EXPECT_EQ(w.m_nPages, 1);
    EXPECT_EQ(w.m_nPageNo, 1);
    EXPECT_TRUE(w.m_bNullParent);
}

// Streams 4, 5 and 6 come out in depth-first order with a space between them. Joined without one
// they would read as the single token qQn.
TEST(Traverser, NestedContentsArraysAreFlattened) {
    SWalk w;
    Walk({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /Contents [4 0 R [5 0 R 6 0 R]] >>", Stream("q"), Stream("Q"), Stream("n")},
         w);
    EXPECT_EQ(w.m_contents, "q Q n");
}

// XYZ without operands and FitH with a string give the same code, an unknown fit type and a number
// in place of the page have their own. Fit needs no operands, and a named destination passes
// although the file defines no such name.
TEST(Traverser, DestinationsAndLinks) {
    struct SCase {
        const char* m_szDest;
        std::vector<uint32_t> m_codes;
    };
    const SCase cases[] = {{"[3 0 R /XYZ]", {0x83410611}},
                           {"[3 0 R /Fit]", {}},
                           {"(named)", {}},
                           {"[3 0 R /Bogus]", {0x83410610}},
                           {"[5 /Fit]", {0x8341060F}},
                           {"[3 0 R /FitH (x)]", {0x83410611}}};
    for (const SCase& c : cases) {
        SWalk w;
        Walk({"<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /GoTo /D " + std::string(c.m_szDest) + " >> >>",
              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>"},
             w);
        EXPECT_EQ(w.m_handler.m_codes, c.m_codes) << c.m_szDest;
    }
}

// Item 5 is both first and last on its level and needs no neighbours. Below it, 6 points on to 7,
// but 7 has no way back to 6, which is the one finding.
TEST(Traverser, OutlinePrevMissing) {
    SWalk w;
    Walk({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R >>", "<< /First 5 0 R /Last 5 0 R >>",
          "<< /Parent 4 0 R /First 6 0 R /Last 7 0 R >>", "<< /Parent 5 0 R /Next 7 0 R >>", "<< /Parent 5 0 R >>"},
         w);
    ASSERT_EQ(w.m_handler.m_codes, std::vector<uint32_t>{0x80410607});
    EXPECT_EQ(w.m_handler.m_keys[0], "Prev");
}

// Normal and down appearance both choose by state, and the annotation names no state. That is one
// finding for the annotation, not one for each appearance.
TEST(Traverser, AnnotationStatesWithoutASReportedOnce) {
    SWalk w;
    Walk({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>",
          "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /On 5 0 R >> /D << /On 5 0 R >> >> >>",
          Stream("", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]")},
         w);
    EXPECT_EQ(w.m_handler.m_codes, std::vector<uint32_t>{0x80410604});
}

// Neither font has a Subtype: FontFile2 in the descriptor makes F1 TrueType, and DescendantFonts,
// though empty, makes F2 Type 0. The graphics state is reached once from the page and once from
// form X; the PostScript object Y adds nothing.
TEST(Traverser, FontKindsAndResourcesInContent) {
    SWalk w;
    Walk({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
          "/ExtGState << /G 8 0 R >> /XObject << /X 9 0 R /Y 10 0 R >> >> /Contents 4 0 R >>",
          Stream("/G gs BT /F1 1 Tf /F2 1 Tf ET /X Do /Y Do"), "<< /Type /Font /FontDescriptor 7 0 R >>",
          "<< /Type /Font /DescendantFonts [] >>", "<< /Type /FontDescriptor /FontFile2 8 0 R >>", "<< >>",
          // A form without Resources uses the page's: its gs reaches the hook again.
          Stream("/G gs", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]"),
          Stream("", " /Type /XObject /Subtype /PS")},
         w);
    EXPECT_EQ(w.m_nTrueType, 1);
    EXPECT_EQ(w.m_nType0, 1);
    EXPECT_EQ(w.m_nExtGStates, 2);
}

// The slot points at the innermost live description. Each constructor puts its object there and
// each destructor restores the one before, so the order of declaration and the braces are what
// nest the texts.
TEST(ContextDescriptions, Texts) {
    PDF::CContextDescription* pSlot = nullptr;
    {
        PDF::CPageContextDescription page(&pSlot, 3);
        {
            PDF::CContentContextDescription content(&pSlot);
            EXPECT_EQ(Utf8(pSlot->GetText()), "content of page");
            // Declared inside the content, yet its text goes straight to the page: the content
            // level is left out.
            PDF::CExtGStateContextDescription gs(&pSlot);
            EXPECT_EQ(Utf8(pSlot->GetText()), "graphics state of page");
        }
        {
            PDF::CFormContextDescription form(&pSlot);
            EXPECT_EQ(Utf8(form.GetText()), "form on page");
            // Content inside a form takes over the form's text instead of adding a level of its
            // own.
            PDF::CContentContextDescription content(&pSlot);
            EXPECT_EQ(Utf8(content.GetText()), "form on page");
        }
        PDF::CActionContextDescription action(&pSlot);
        // An action within an action is not repeated in the text, while the metadata below does
        // put itself in front of the action.
        PDF::CActionContextDescription next(&pSlot);
        EXPECT_EQ(Utf8(next.GetText()), "action of page");
        PDF::CMetadataContextDescription meta(&pSlot);
        EXPECT_EQ(Utf8(meta.GetText()), "metadata of action of page");
    }
    EXPECT_EQ(pSlot, nullptr);
    PDF::CImageContextDescription image(&pSlot, nullptr, 2);
    EXPECT_EQ(Utf8(image.GetText()), "soft-mask image");
    // The image description is still alive beneath this one but adds nothing to its text.
    PDF::CContentContextDescription alone(&pSlot);
    EXPECT_EQ(Utf8(alone.GetText()), "content");
    PDF::CStaticContextDescription fixed(&pSlot, "catalog");
    EXPECT_EQ(Utf8(fixed.GetText()), "catalog");
}

} // namespace
