// Reads every shading, shading pattern, function, colour space and image compression of a file
// through the PDF-backed document model. The input, split at '|', gives the bodies of objects
// 8 on; objects 3 to 7 are a shading, a pattern, an image and two functions that refer to them,
// so that mutated bodies reach every lookup (functions, colour spaces, chains of filters).
// fuzz-libs: docmodel pdf_creator pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "docmodel/pdfcompressions.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfshadings.h"
#include "fuzz_page_util.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "streams/memorystream.h"

namespace {

using fuzzpage::CQuiet;

// Once 24 pieces exist, a further '|' is kept as an ordinary byte of the last piece, so a file has
// at most 7 fixed objects and 24 from the input, 31 in all.
constexpr size_t kMaxPieces = 24;
// The limit is tested before a read and not within it, so a total can end up to 4095 bytes above
// 65536.
constexpr size_t kReadLimit = 1 << 16;

// Reads a stream to its end or to the limit and discards the bytes, so that its filters run. The
// smart pointer holds the stream for the length of the call, and a null pointer is accepted
// because several getters may have nothing to return.
void Drain(PDF::IByteStream* p) {
    BSE::CObjectPtr<PDF::IByteStream> hold(p);
    if (p == nullptr)
        return;
    unsigned char buffer[4096];
    size_t nTotal = 0;
    // The count stays signed so that a negative result ends the loop just as zero does, instead of
    // turning into a huge size.
    for (std::ptrdiff_t n; nTotal < kReadLimit && (n = p->ReadEx(buffer, sizeof buffer)) > 0;)
        nTotal += static_cast<size_t>(n);
}

// Queries a function through whichever interface it implements and recurses into the members of
// stitching and array functions. The depth test is what ends a cycle: object 6 below lists itself
// among its own /Functions, and levels 0 to 8 are visited before the recursion returns. A member
// that is not a function casts to null and is skipped.
void ReadFunction(DOC::IFunction* p, int nDepth) {
    if (p == nullptr || nDepth > 8)
        return;
    // Scratch space reused by every getter, its values never examined. The 32 passed with each
    // call is the capacity of these arrays and must change together with them.
    double lo[32], hi[32];
    p->GetDomain(lo, 32, hi, 32);
    p->GetRange(lo, 32, hi, 32);
    if (auto* s = dynamic_cast<DOC::ISampledFunction*>(p)) {
        int size[32];
        s->GetSize(size, 32);
        s->GetEncode(lo, 32, hi, 32);
        s->GetDecode(lo, 32, hi, 32);
        s->GetOrder();
        Drain(s->GetSampleStream());
    } else if (auto* e = dynamic_cast<DOC::IExponentialFunction*>(p)) {
        e->GetC0C1(lo, 32, hi, 32);
    } else if (auto* st = dynamic_cast<DOC::IStitchingFunction*>(p)) {
        BSE::CIObjectArray members;
        st->GetFunctions(members);
        st->GetBounds(lo, 32);
        st->GetEncode(lo, 32, hi, 32);
        for (int i = 0; i < members.GetCount(); ++i)
            ReadFunction(dynamic_cast<DOC::IFunction*>(members.GetAt(i)), nDepth + 1);
    } else if (auto* ps = dynamic_cast<DOC::IPostScriptFunction*>(p)) {
        Drain(ps->GetProgram());
    } else if (auto* a = dynamic_cast<DOC::IArrayFunction*>(p)) {
        BSE::CIObjectArray members;
        a->GetFunctions(members);
        for (int i = 0; i < members.GetCount(); ++i)
            ReadFunction(dynamic_cast<DOC::IFunction*>(members.GetAt(i)), nDepth + 1);
    }
}

// Reads the properties common to all shadings, then those of the first matching kind. Each
// function found starts again at depth 0, so it has the whole nesting allowance.
void ReadShading(PDFDOC::CShading* p) {
    if (p == nullptr)
        return;
    DOC::CColorValue v, w;
    BSE::CRect box;
    p->GetBackground(v);
    p->GetBBox(box);
    p->GetAntiAlias();
    if (auto* g = dynamic_cast<DOC::IGradientShading*>(p)) {
        double p0[2], p1[2], r0, r1, t0, t1;
        bool e0, e1;
        g->GetCoords(p0, p1);
        g->GetRadii(r0, r1);
        g->GetDomain(t0, t1);
        g->GetExtend(e0, e1);
        ReadFunction(g->GetFunction(), 0);
    } else if (auto* f = dynamic_cast<DOC::IFunctionBasedShading*>(p)) {
        f->GetDomain(box);
        f->GetMatrix();
        ReadFunction(f->GetFunction(), 0);
    } else if (auto* m = dynamic_cast<DOC::IMeshShading*>(p)) {
        double xyMin[2], xyMax[2];
        m->GetDecode(xyMin, xyMax, v, w);
        m->GetVerticesPerRow();
        Drain(m->GetStream());
        ReadFunction(m->GetFunction(), 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    // Starting with one empty piece keeps front() and back() valid for empty input. The input
    // "a||b" gives three pieces: "a", an empty one and "b", which become objects 8, 9 and 10.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '|' && pieces.size() < kMaxPieces)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    // The position in this list fixes the object number, starting at 1, and the references inside
    // the strings rely on it; a body inserted here would shift them all. The first piece serves
    // twice, as the data of image 5 and as object 8. With fewer than five pieces, some references
    // up to 12 name objects that are not in the file.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /ShadingType 2 /ColorSpace 8 0 R /Function 9 0 R /Coords [0 0 1 1] /Extend [true false] >>",
        "<< /Type /Pattern /PatternType 2 /Shading 3 0 R >>",
        fuzzpage::Stream("/Subtype /Image /Filter 10 0 R /DecodeParms 11 0 R", pieces.front()),
        "<< /FunctionType 3 /Domain [0 1] /Functions [9 0 R 6 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
        "[9 0 R 12 0 R]",
    };
    for (const std::string& piece : pieces)
        bodies.push_back(piece);
    const std::string pdf = fuzzpage::WritePdf(bodies);
    CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    try {
        // An error thrown here or in the loop ends the run quietly in the catch below. The handler
        // is declared outside the try block, so it outlives the document during unwinding too.
        BSE::CObjectPtr<PDFDOC::CDocument> pDocument = PDFDOC::OpenDocument(pFile, PDF::CTextString(), &quiet, 0);
        pDocument->GetPlug()->SetParent(&quiet);
        PDF::CFileImpl* pPdf = pDocument->GetFile();
        // Each object is offered to every reader whatever its type, so a function body is also
        // tried as a shading, a pattern, a colour space and an image.
        for (int n = 1; n <= static_cast<int>(bodies.size()); ++n) {
            PDF::CObjectPtr p = pPdf->GetObject(n, 0);
            if (p.IsNull())
                continue;
            ReadFunction(pDocument->GetFunction(p, &quiet), 0);
            ReadShading(pDocument->GetShading(p, &quiet));
            auto pPattern = pDocument->GetShadingPattern(p, &quiet);
            if (pPattern)
                ReadShading(PDFDOC::CShading::From(pPattern->GetShading()));
            pDocument->PrepareColorSpace(PDF::CreateColorSpace(pDocument.Get(), p.Get()), &quiet);
            // Declared inside the loop so that no stream is carried over from the previous object.
            BSE::CObjectPtr<PDF::IByteStream> pData;
            auto pCompression = pDocument->GetImageCompression(p, pData, &quiet);
            Drain(pData.Get());
            // JBIG2 globals are a stream apart from the image data, so they are drained
            // separately.
            if (auto* pJbig2 = dynamic_cast<DOC::IJbig2Compression*>(pCompression.Get()))
                Drain(pJbig2->GetGlobals());
        }
        // Detaches the handler before the document is released at the end of the block.
        pDocument->GetPlug()->SetParent(nullptr);
    } catch (const BSE::CError&) {
    }
    return 0;
}
