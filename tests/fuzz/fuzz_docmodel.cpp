// Parses the input with the document model's content-stream parser as the content of the
// fuzz page (fuzz_page_util.h: forms nest into themselves through a receiver that enters
// them), coloured or not and with options from the input; then as a Type 3 glyph procedure.
// fuzz-libs: docmodel pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "docmodel/charproctypeparser.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "streams/memorystream.h"

namespace {

using fuzzpage::CQuiet;

// Enters every form with its own parser (the nesting bound stops the self-drawing form).
class CReceiver : public PDFDOC::IGraphicsOperators {
public:
    // Keeps a plain pointer without owning the document, which must therefore outlive the
    // receiver.
    explicit CReceiver(PDF::CDocument* pDocument) : m_pDocument(pDocument) {}
    virtual ~CReceiver() = default;
    // The empty overrides accept what the parser reports and drop it; only forms and groups lead
    // to further work.
    void SaveState() override {}
    void RestoreState() override {}
    void ConcatMatrix(const BSE::CTransformMatrix&) override {}
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override {}
    void PaintPath(PDF::CResources&, const BSE::CPath&, const PDFDOC::SPaint&, bool, const PDFDOC::SPaint&,
                   const PDFDOC::SLineStyle&, bool, bool, const PDFDOC::SRenderingParams&, double, double) override {}
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, const PDFDOC::SRenderingParams&, bool, double) override {}
    void PaintImageMask(PDF::CResources&, PDF::CImage&, const PDFDOC::SPaint&, const PDFDOC::SRenderingParams&, bool,
                        double) override {}
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) override {
        Enter(resources, pForm, state);
    }
    // Treats a group like a plain form: the flag, rendering parameters and number that come with
    // it are ignored.
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state, bool,
                    const PDFDOC::SRenderingParams&, double) override {
        Enter(resources, pForm, state);
    }
    void PaintShading(PDF::CResources&, PDF::CObject*, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {}
    void BeginText(bool) override {}
    void EndText() override {}
    void ShowText(PDF::CResources&, const PDFDOC::SGraphicsState&, const PDF::CContentParserBase::SOperand*, int,
                  const BSE::CTransformMatrix&, const PDFDOC::STextState&, const PDFDOC::SPaint&,
                  const PDFDOC::SPaint&, const PDFDOC::SLineStyle&, bool, const PDFDOC::SRenderingParams&, double,
                  double) override {}
    void EndContent(PDFDOC::CGraphicsStateStack&) override {}

private:
    // Parses the form's decoded content with this same receiver, so a form drawn inside it comes
    // back here through PaintForm or PaintGroup. No depth is counted in this class; the recursion
    // relies on the parser's side to end it. The nested parser starts from the caller's resources
    // and graphics state.
    void Enter(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) {
        BSE::CObjectPtr<PDF::IByteStream> pStream(PDF::GetDecodedStream(pForm));
        // A form without a decoded stream is passed over, and the outer parse goes on.
        if (pStream) {
            PDFDOC::CContentStreamParser parser(m_pDocument, pStream, resources, &state, true);
            // Nested content is parsed with options 0, whatever options the page content was
            // given.
            parser.Parse(this, 0);
        }
    }
    PDF::CDocument* m_pDocument;
};

} // namespace

// Wraps the input into a one-page document and parses it from there, then hands the unwrapped
// bytes to the glyph parser. Both parts need the document, so nothing is parsed when it does not
// open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string pdf = fuzzpage::ContentPdf(content);
    CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    {
        // The inner block destroys the document before the file stream and the error handler it
        // was given.
        PDF::CDocument document(&quiet);
        if (document.Open(pFile, PDF::CTextString(), false)) {
            PDF::CPage page = document.GetPage(1);
            BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
            if (pContents) {
                CReceiver receiver(&document);
                // The page content starts without an inherited graphics state, unlike the forms.
                // The last argument comes from the first input byte, which also stays part of the
                // content: a leading "q" (0x71, odd) gives false, a leading "B" (0x42, even) gives
                // true, and so does empty input.
                PDFDOC::CContentStreamParser parser(&document, pContents, page.GetResourcesDict(), nullptr,
                                                    size == 0 || (data[0] & 1) == 0);
                // The low two bits of the second byte give options 0 to 3; a space (0x20) gives 0
                // and a "q" gives 1. Input shorter than two bytes uses 0.
                parser.Parse(&receiver, size > 1 ? data[1] & 3 : 0);
            }
            // Runs even if the page has no contents, and reads the input from its first byte again
            // through a stream of its own.
            BSE::CObjectPtr<BSE::CMemoryStream> pProc(new BSE::CMemoryStream(data, size));
            PDFDOC::CCharProcTypeParser glyph(&document, pProc);
            // The flag, width and box get starting values before the call, and what Analyze leaves
            // in them is not checked.
            bool b = false;
            double w = 0, box[4] = {0, 0, 1000, 1000};
            glyph.Analyze(b, w, box, 0x4);
        }
    }
    return 0;
}
