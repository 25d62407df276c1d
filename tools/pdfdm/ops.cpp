// pdfdm ops FILE [-p PASSWORD] [--page N]: the operator records of each page, one line each,
// with the CTM they are painted in (text runs give their glyph origins in page space).
// pdfdm resources FILE: the model objects of each page's resource dictionary.
// pdfdm copy IN OUT: the document copied into a new one through the document-model copier.
// pdfdm regen IN OUT: IN copied to OUT, then each page of OUT rewritten through its own
// content generator from its own records (saved as an update).
#include <cstdio>
#include <string>
#include <vector>

#include "open.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "docmodel/copier.h"
#include "docmodel/interfaces/operator.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdfimages.h"
#include "docmodel/pdfpage.h"
#include "streams/filestream.h"
#include "text/fonts/font.h"

namespace {
namespace opscmd {

using pdfcontent::Num;

std::string Matrix(const BSE::CTransformMatrix& m) {
    return "[" + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " + Num(m.f) +
           "]";
}

// A null pointer, or an object that is not a PDF::CColorSpace, gives "none", so callers pass
// whatever the record holds without testing it first.
std::string SpaceName(BSE::IObject* p) {
    auto* s = p != nullptr ? dynamic_cast<PDF::CColorSpace*>(p) : nullptr;
    return s != nullptr ? s->GetName() : "none";
}

// Builds one word group for a paint, for example DeviceRGB(1 0 0) with the suffixes "+pattern", "
// alpha=" and " smask" added only where they apply. An unpainted fill or stroke ends at "none",
// before its colour is looked at.
std::string Paint(const DOC::CPaint& p) {
    if (!p.IsPainted())
        return "none";
    std::string s = SpaceName(p.m_pColorSpace.Get());
    s += "(";
    for (int i = 0; i < p.m_color.m_nCount; ++i)
        s += (i ? " " : "") + Num(p.m_color.m_aComponents[i]);
    s += ")";
    if (p.m_pPaint)
        s += "+pattern";
    // Full opacity is the silent default: the value is printed only when it differs from exactly
    // 1.0.
    if (p.m_alpha.m_dAlpha != 1.0)
        s += " alpha=" + Num(p.m_alpha.m_dAlpha);
    if (p.m_alpha.m_pSoftMask)
        s += " smask";
    return s;
}

// Prints string bytes in the PDF hexadecimal form, since character codes need not be printable.
// The loop variable has to be unsigned: byte 0xE9 gives indices 14 and 9, hence "E9", while a
// negative char would index before the digit table. An empty string gives "<>".
std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string s = "<";
    for (unsigned char c : bytes) {
        s += kDigits[c >> 4];
        s += kDigits[c & 15];
    }
    return s + ">";
}

// Keeps two cases apart: "none" means no model font or no library font behind it, while an empty
// result means that the library font exists but reports no base name.
std::string FontName(BSE::IObject* p) {
    auto* f = p != nullptr ? dynamic_cast<PDFDOC::CFont*>(p) : nullptr;
    if (f == nullptr || f->GetLibraryFont() == nullptr)
        return "none";
    const char* sz = f->GetLibraryFont()->GetBaseFontName();
    return sz != nullptr ? sz : "";
}

// The glyph origins of a run in page space (through the CTM).
std::string Origins(const DOC::CTextRun& r, const BSE::CTransformMatrix& ctm) {
    // Without a library font there are no glyph widths to advance by, so the run line simply ends
    // without its origins part.
    auto* f = dynamic_cast<PDFDOC::CFont*>(r.m_pFont.Get());
    if (f == nullptr || f->GetLibraryFont() == nullptr)
        return "";
    // The run's own text parameters are put back into a text state, because TextAdvance works on a
    // parser's operands and state rather than on a DOC::CTextRun.
    PDFDOC::STextState text;
    text.m_pFont = f->GetLibraryFont();
    text.m_dFontSize = r.m_dFontSize;
    text.m_dCharSpacing = r.m_dCharSpacing;
    text.m_dWordSpacing = r.m_dWordSpacing;
    text.m_dHorizontalScaling = r.m_dHorizontalScaling;
    std::vector<PDF::CContentParserBase::SOperand> items;
    for (size_t i = 0; i < r.m_aStrings.size(); ++i) {
        // Each adjustment goes before the string with the same index, which rebuilds the mixed
        // array of a TJ operator. Strings A and B with adjustments 0 and -120 become the items A,
        // -120, B; a zero moves nothing and is left out.
        if (r.GetAdjustment(i) != 0)
            items.emplace_back(r.GetAdjustment(i));
        PDF::CContentParserBase::SOperand s;
        s.m_nType = PDF::eTokString;
        // The length is passed explicitly because the codes may contain zero bytes, as two-byte
        // codes often do.
        s.m_string.Set(r.m_aStrings[i].data(), static_cast<int>(r.m_aStrings[i].size()));
        items.push_back(std::move(s));
    }
    // TextAdvance is called for what it leaves in its arguments: the offset of each glyph along
    // the writing direction, and whether that direction is vertical. Its return value is not
    // needed here.
    std::vector<double> along;
    bool bVertical = false;
    PDFDOC::TextAdvance(items.data(), static_cast<int>(items.size()), text, bVertical, &along);
    std::string out = " origins";
    for (double t : along) {
        BSE::CTransformMatrix m = r.m_textMatrix;
        // The offset runs along x in horizontal writing and along y in vertical writing, while the
        // rise is a y offset in both. With t = 10 and a rise of 3 the point is (10, 3)
        // horizontally and (0, 13) vertically.
        double pt[2] = {bVertical ? 0 : t, (bVertical ? t : 0) + r.m_dRise};
        // The order matters: the text matrix takes the point from text space to user space, and
        // only then can the CTM take it to page space.
        m.TransformPoints(pt, 1);
        ctm.TransformPoints(pt, 1);
        out += " " + Num(pt[0]) + "," + Num(pt[1]);
    }
    return out;
}

// Prints one record and keeps the graphics state that the later ones depend on. The caller owns
// ctm and stack and must pass the same pair for all records of a page, in order, since only save,
// restore and concat records change them.
void PrintRecord(const DOC::COperator& op, BSE::CTransformMatrix& ctm, std::vector<BSE::CTransformMatrix>& stack) {
    // Taken before the switch, so it shows the CTM in force when the record is reached. The concat
    // case changes the CTM and therefore formats its own text afterwards.
    const std::string at = " ctm=" + Matrix(ctm);
    switch (op.m_nCode) {
    case DOC::COperator::eSave:
        stack.push_back(ctm);
        std::printf("q\n");
        return;
    case DOC::COperator::eRestore:
        // A restore without a matching save leaves the CTM as it is, but its line is still
        // printed, so the output shows the record.
        if (!stack.empty()) {
            ctm = stack.back();
            stack.pop_back();
        }
        std::printf("Q\n");
        return;
    case DOC::COperator::eConcatMatrix: {
        // With a CTM that scales by 2, concatenating a translation by (10, 0) yields a horizontal
        // offset of 20, because the translation is scaled as well.
        ctm.Multiply(op.GetMatrix()->GetMatrix()); // the new matrix applied first
        std::printf("cm %s%s\n", Matrix(op.GetMatrix()->GetMatrix()).c_str(), (" ctm=" + Matrix(ctm)).c_str());
        return;
    }
    case DOC::COperator::ePath: {
        const DOC::CPathPayload* p = op.GetPath();
        BSE::CRect box;
        if (p->m_pPath)
            p->m_pPath->GetBBox(box);
        // The box is printed as the path reports it, without the CTM applied, unlike the text
        // origins; the matrix at the end of the line is needed to place it. Dashes are given as a
        // count, not as their lengths.
        std::printf("path fill=%s%s stroke=%s lw=%s cap=%d join=%d dashes=%d clip=%d box=%s %s %s %s%s\n",
                    Paint(p->m_fill).c_str(), p->m_nField == DOC::eEvenOdd ? " evenodd" : "",
                    Paint(p->m_stroke).c_str(), Num(p->m_stroke.m_dLineWidth).c_str(), p->m_stroke.m_nLineCap,
                    p->m_stroke.m_nLineJoin, static_cast<int>(p->m_stroke.m_aDashes.size()), p->m_bClip,
                    Num(box.x1).c_str(), Num(box.y1).c_str(), Num(box.x2).c_str(), Num(box.y2).c_str(), at.c_str());
        return;
    }
    case DOC::COperator::eImage:
    case DOC::COperator::eImageMask: {
        const DOC::CObjectPayload* p = op.GetObject();
        auto* pImage = dynamic_cast<PDFDOC::CImageBase*>(p->m_pObject.Get());
        if (pImage == nullptr) {
            std::printf("%s none%s\n", op.m_nCode == DOC::COperator::eImage ? "image" : "imagemask", at.c_str());
            return;
        }
        // The object's class decides between the two forms of line, not the record code, which
        // only picks the word for a missing object. A mask has no colour space of its own to show,
        // so its line gives the fill it is painted with.
        if (auto* pColour = dynamic_cast<PDFDOC::CImage*>(pImage)) {
            std::printf("image %dx%d bpc=%d cs=%s%s%s%s\n", pImage->GetWidth(), pImage->GetHeight(),
                        pColour->GetBitsPerComponent(), SpaceName(pColour->GetColorSpace()).c_str(),
                        pColour->GetMask() != nullptr ? " mask" : "", pImage->IsInline() ? " inline" : "", at.c_str());
        } else {
            std::printf("imagemask %dx%d fill=%s%s%s\n", pImage->GetWidth(), pImage->GetHeight(),
                        Paint(p->m_fill).c_str(), pImage->IsInline() ? " inline" : "", at.c_str());
        }
        return;
    }
    case DOC::COperator::eGroup: {
        const DOC::CGroupPayload* p = op.GetGroup();
        // Only the group itself is reported; its content is not entered.
        std::printf("form%s alpha=%s%s\n", p->m_pGroup ? "" : " none", Num(p->m_dAlpha).c_str(), at.c_str());
        return;
    }
    case DOC::COperator::eShading:
        std::printf("shading%s%s\n", op.GetObject()->m_pObject ? "" : " none", at.c_str());
        return;
    case DOC::COperator::eText: {
        const DOC::CTextPayload* p = op.GetText();
        std::printf("text runs=%d knockout=%d%s\n", static_cast<int>(p->m_aRuns.size()), p->m_nLeading, at.c_str());
        // Strings and adjustments are listed separately, each over its own length. The origins use
        // the live CTM, which a text record does not change, so they agree with the matrix on the
        // line above.
        for (const DOC::CTextRun* r : p->m_aRuns) {
            std::string strings, adjustments;
            for (size_t i = 0; i < r->m_aStrings.size(); ++i)
                strings += (i ? " " : "") + Hex(r->m_aStrings[i]);
            for (size_t i = 0; i < r->m_aAdjustments.size(); ++i)
                adjustments += (i ? " " : "") + Num(r->m_aAdjustments[i]);
            std::printf("  run tm=%s font=%s size=%s tc=%s tw=%s th=%s rise=%s fill=%s stroke=%s clip=%d strings=%s "
                        "adj=[%s]%s\n",
                        Matrix(r->m_textMatrix).c_str(), FontName(r->m_pFont.Get()).c_str(),
                        Num(r->m_dFontSize).c_str(), Num(r->m_dCharSpacing).c_str(), Num(r->m_dWordSpacing).c_str(),
                        Num(r->m_dHorizontalScaling).c_str(), Num(r->m_dRise).c_str(), Paint(r->m_fill).c_str(),
                        Paint(r->m_stroke).c_str(), r->m_bClip, strings.c_str(), adjustments.c_str(),
                        Origins(*r, ctm).c_str());
        }
        return;
    }
    default:
        std::printf("op %d\n", op.m_nCode);
        return;
    }
}

// The command line IN OUT [-p PASSWORD]: the output name and the arguments without it.
bool SplitOutput(int argc, char** argv, const char*& szOut, pdfcontent::SArgs& args) {
    // The count is tested first so that argv[1] exists. A leading dash there means that an option
    // stands where the output name belongs.
    if (argc < 2 || argv[1][0] == '-')
        return false;
    std::vector<char*> rest = {argv[0]};
    szOut = argv[1];
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    // Dropping OUT leaves the form that SArgs reads: IN OUT -p X becomes IN -p X. A page number is
    // refused, since copy and regen work on whole documents.
    return args.Read(static_cast<int>(rest.size()), rest.data()) && args.m_nPage == 0;
}

// The pages the command line names (all, or --page N) with their numbers.
template <class F> int ForPages(int argc, char** argv, F f) {
    // Shared frame of ops and resources: it opens the model, walks the pages and calls f for each
    // page chosen. The result is the exit status: 2 for a wrong command line, 1 when the document
    // does not open, otherwise 0.
    pdfcontent::SArgs args;
    if (!args.Read(argc, argv))
        return 2;
    // Declared before the stream and the document so that it is destroyed after them; both were
    // given its handler.
    pdfcontent::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pStream;
    BSE::CObjectPtr<PDFDOC::CDocument> pDoc = pdfdm::OpenModel(args.m_szFile, args.m_szPassword, log, pStream, 0);
    if (!pDoc)
        return 1;
    auto pPages = pDoc->CreatePageExtractor(&log.m_handler);
    int nPage = 0;
    for (BSE::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        ++nPage;
        // The extractor delivers pages in sequence only, so unwanted ones are fetched and counted
        // but not printed. Page 0 stands for no selection.
        if (args.m_nPage != 0 && nPage != args.m_nPage)
            continue;
        std::printf("page %d\n", nPage);
        f(pPage.Get(), &log.m_handler);
    }
    // Detaches the document from the log's handler before the log goes out of scope.
    pDoc->GetPlug()->SetParent(nullptr);
    return 0;
}

int Ops(int argc, char** argv) {
    return ForPages(argc, argv, [](DOC::IPage* pPage, BSE::IErrorContext* pContext) {
        BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> pOps = pPage->CreateExtractor(pContext);
        // The matrix and the stack are new for each page, so saves left open on one page cannot
        // affect the next.
        BSE::CTransformMatrix ctm;
        std::vector<BSE::CTransformMatrix> stack;
        for (DOC::COperator op = pOps->GetNext(); op.m_nCode != DOC::COperator::eEnd; op = pOps->GetNext())
            PrintRecord(op, ctm, stack);
    });
}

int Resources(int argc, char** argv) {
    return ForPages(argc, argv, [](DOC::IPage* pPage, BSE::IErrorContext* pContext) {
        auto pResources = pPage->CreateResourceExtractor(pContext);
        for (BSE::CObjectPtr<DOC::IResource> p = pResources->GetNext(); p; p = pResources->GetNext()) {
            // The first matching type names the object, and the last branch catches the rest, so
            // every resource yields exactly one line.
            if (dynamic_cast<PDF::CColorSpace*>(p.Get()) != nullptr)
                std::printf("colorspace %s\n", SpaceName(p.Get()).c_str());
            else if (auto* i = dynamic_cast<PDFDOC::CImage*>(p.Get()))
                std::printf("image %dx%d bpc=%d cs=%s\n", i->GetWidth(), i->GetHeight(), i->GetBitsPerComponent(),
                            SpaceName(i->GetColorSpace()).c_str());
            else if (auto* m = dynamic_cast<PDFDOC::CImageMask*>(p.Get()))
                std::printf("imagemask %dx%d\n", m->GetWidth(), m->GetHeight());
            else if (dynamic_cast<DOC::IShading*>(p.Get()) != nullptr)
                std::printf("shading\n");
            else if (dynamic_cast<PDFDOC::CFont*>(p.Get()) != nullptr)
                std::printf("font %s\n", FontName(p.Get()).c_str());
            else
                std::printf("resource\n");
        }
    });
}

int Copy(int argc, char** argv) {
    const char* szOut = nullptr;
    pdfcontent::SArgs args;
    if (!SplitOutput(argc, argv, szOut, args))
        return 2;
    pdfcontent::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pStream;
    BSE::CObjectPtr<PDFDOC::CDocument> pSource =
        pdfdm::OpenModel(args.m_szFile, args.m_szPassword, log, pStream, 0);
    if (!pSource)
        return 1;
    // OUT is opened only once the input has opened, so a missing file or a wrong password does not
    // touch an existing output.
    BSE::CObjectPtr<BSE::CFileStream> pOutput(new BSE::CFileStream(szOut, BSE::CFileStream::eWrite, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    BSE::CObjectPtr<PDFDOC::CDocument> pTarget = PDFDOC::CreateDocument(pOutput, &log.m_handler);
    if (!pTarget)
        return 1;
    pTarget->GetPlug()->SetParent(&log.m_handler);
    bool bOk = false;
    {
        // The inner block ends the copy context before the target is saved.
        DOC::CCopyContext ctx(&log.m_handler);
        bOk = DOC::CopyDocument(ctx, pSource.Get(), pTarget.Get());
    }
    // Save and Close are separate statements so that both run whatever the copy or the save
    // returned; the exit status then requires all three to have succeeded.
    const bool bSaved = pTarget->Save();
    const bool bClosed = pTarget->Close();
    pTarget->GetPlug()->SetParent(nullptr);
    pSource->GetPlug()->SetParent(nullptr);
    return bOk && bSaved && bClosed ? 0 : 1;
}

int Regen(int argc, char** argv) {
    const char* szOut = nullptr;
    pdfcontent::SArgs args;
    if (!SplitOutput(argc, argv, szOut, args))
        return 2;
    pdfcontent::SLog log;
    {
        // The input's bytes first, so that the update rewrites OUT only.
        BSE::CObjectPtr<BSE::CFileStream> pIn(
            new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &log.m_handler));
        BSE::CObjectPtr<BSE::CFileStream> pOut(new BSE::CFileStream(szOut, BSE::CFileStream::eWrite, &log.m_handler));
        if (!pIn->IsValid() || !pOut->IsValid())
            return 1;
        unsigned char buffer[65536];
        for (;;) {
            const std::size_t n = pIn->Read(buffer, sizeof buffer);
            if (n == 0)
                break;
            // A short write counts as failure, since an update must not be appended to an
            // incomplete copy.
            if (pOut->Write(buffer, n) != n)
                return 1;
        }
        // Closed explicitly so that a failure to finish the file is seen. The end of the block
        // then releases both streams before OUT is opened again for update.
        if (!pOut->Close())
            return 1;
    }
    BSE::CObjectPtr<BSE::CFileStream> pStream;
    // OUT is still a byte copy of IN, so IN's password opens it. The final 1 asks for update mode,
    // with the stream both read and written.
    BSE::CObjectPtr<PDFDOC::CDocument> pDoc = pdfdm::OpenModel(szOut, args.m_szPassword, log, pStream, 1);
    if (!pDoc)
        return 1;
    bool bOk = true;
    auto pPages = pDoc->CreatePageExtractor(&log.m_handler);
    for (BSE::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        try {
            // Records are passed one at a time from the page's extractor to its generator. The end
            // record is not put; the generator is simply released when the try block ends.
            BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> pOps = pPage->CreateExtractor(&log.m_handler);
            BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> pOut = pPage->CreateGenerator(&log.m_handler);
            for (DOC::COperator op = pOps->GetNext(); op.m_nCode != DOC::COperator::eEnd; op = pOps->GetNext())
                pOut->Put(op);
        } catch (const BSE::CContextError& e) {
            // A failing page is reported and the loop goes on with the next. The document is still
            // saved, but the exit status becomes 1.
            std::fprintf(stderr, "page not regenerated: 0x%08X\n", e.GetCode());
            bOk = false;
        }
    }
    const bool bSaved = pDoc->Save();
    pDoc->GetPlug()->SetParent(nullptr);
    return bOk && bSaved ? 0 : 1;
}

// The handlers have internal linkage, so these static objects are what makes them reachable by
// command name.
pdfcontent::SRegister g_ops("ops", "FILE [-p PASSWORD] [--page N]", Ops);
pdfcontent::SRegister g_resources("resources", "FILE [-p PASSWORD] [--page N]", Resources);
pdfcontent::SRegister g_copy("copy", "IN OUT [-p PASSWORD]", Copy);
pdfcontent::SRegister g_regen("regen", "IN OUT [-p PASSWORD]", Regen);

} // namespace opscmd
} // namespace
