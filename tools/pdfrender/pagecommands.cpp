// The page-rendering commands of pdfrender:
//
//   pdfrender page IN PAGE -o OUT [--format pnm|png|tiff|gif|jpeg|pbm|jbig2|eps] [--dpi R]
//       [--size WxH] [--box art|bleed|crop|media|trim] [--orientation N] [--rotation DEG]
//       [--flags HEX] [--color-type N] [--bits N] [--compression N] [--dither N]
//       [--threshold N] [--oversampling N] [--highlight] [--omit-stamps]
//   pdfrender region IN PAGE -o OUT.pam [--dpi R] [--x X --y Y --width W --height H] ...
//   pdfrender steps  IN PAGE -o OUT.pam ...     the same in time slices
//
// --compression takes the image codecs' compression codes: 1 JPEG, 2 Flate, 3 LZW, 4 CCITT
// Group 3 one-dimensional (modified Huffman), 5 Group 3 two-dimensional, 6 Group 4 (4 to 6
// give 1-bit gray).
//
// Exit 0 written, 1 not opened, rendered or written, 2 wrong command line.
#include "pagecommands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/toollog.h"
#include "images/codecs/codeceps.h"
#include "images/codecs/codecgif.h"
#include "images/codecs/codecjbig2.h"
#include "images/codecs/codecjpeg.h"
#include "images/codecs/codecpbm.h"
#include "images/codecs/codecpng.h"
#include "images/codecs/codectiff.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/imagerenderer.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace {

// Renders one page either through an image codec into a file or into a memory buffer that is
// written as a PAM image. ParseOptions serves both ways: it splits the command line into SOptions
// and the renderer's parameters. SOpenedDocument then keeps the log, stream and document together
// for as long as the rendering needs them. The page command picks its codec before it makes the
// renderer document, since that choice can change the parameters. The region command renders in
// one call or, for steps, in slices between a begin and an end call, with the same arguments.
int PageUsage() {
    std::fprintf(stderr,
                 "usage: pdfrender page IN PAGE -o OUT [--format pnm|png|tiff|gif|jpeg|pbm|jbig2|eps] [--dpi R]\n"
                 "         [--size WxH] [--box NAME] [--orientation N] [--rotation DEG] [--flags HEX]\n"
                 "         [--color-type N] [--bits N] [--compression N] [--dither N] [--threshold N]\n"
                 "         [--oversampling N] [--highlight] [--omit-stamps]\n"
                 "         compression N: 1 JPEG, 2 Flate, 3 LZW, 4 CCITT G3 1-D, 5 CCITT G3 2-D, 6 CCITT G4\n"
                 "       pdfrender region|steps IN PAGE -o OUT.pam [same options] [--x X] [--y Y] [--width W] "
                 "[--height H]\n");
    return 2;
}

// What the renderer's parameters have no place for. The format is read by the page command, the
// position and size by region and steps. Page 0 means not given yet, and a width or height of -1
// means the page's own size. The two paths point into argv and are not copied.
struct SOptions {
    const char* szIn = nullptr;
    const char* szOut = nullptr;
    int nPage = 0;
    std::string format = "pnm";
    int x = 0, y = 0, nWidth = -1, nHeight = -1;
};

// Reads the common options into the parameters; false on a wrong command line.
bool ParseOptions(int argc, char** argv, SOptions& o, PDF::CImageRendererParams& p) {
    p.m_dResolutionX = p.m_dResolutionY = 150;
    int nColorType = -1, nBits = -1;
    // Each branch is taken to use up a value, which the ++i at the end of the body skips; a branch
    // without one does --i first to cancel that. With --dpi 300 at index 4 the next argument read
    // is 6, with --highlight at index 4 it is 5. A new option without a value needs the same --i,
    // or the argument after it is lost.
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const bool bValue = i + 1 < argc;
        // Empty rather than out of range for the last argument. An option that lacks its value
        // fails its bValue test, falls through to the final branch and is refused.
        const char* v = bValue ? argv[i + 1] : "";
        if (std::strcmp(a, "-o") == 0 && bValue) {
            o.szOut = v;
        } else if (std::strcmp(a, "--format") == 0 && bValue) {
            o.format = v;
        } else if (std::strcmp(a, "--dpi") == 0 && bValue) {
            const double d = std::atof(v);
            // Bounded: the bitmap size scales down beyond the side limit anyway.
            if (!(d > 0) || d > 1e9)
                return false;
            p.m_dResolutionX = p.m_dResolutionY = d;
        } else if (std::strcmp(a, "--size") == 0 && bValue) {
            int w = 0, h = 0;
            // Both numbers must be read: 800x600 gives 2 and passes, 800 alone gives 1 and is
            // refused.
            if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 1 || h < 1)
                return false;
            p.m_nPixelWidth = w;
            p.m_nPixelHeight = h;
        } else if (std::strcmp(a, "--box") == 0 && bValue) {
            if (!PDF::ParsePageBoxName(p.m_nPageBox, v))
                return false;
        } else if (std::strcmp(a, "--orientation") == 0 && bValue) {
            p.m_nOrientation = std::atoi(v);
        } else if (std::strcmp(a, "--rotation") == 0 && bValue) {
            p.m_nExtraRotation = std::atoi(v);
        } else if (std::strcmp(a, "--flags") == 0 && bValue) {
            // Base 16 takes the digits with or without a leading 0x.
            p.SetRenderFlags(static_cast<uint32_t>(std::strtoul(v, nullptr, 16)));
        } else if (std::strcmp(a, "--color-type") == 0 && bValue) {
            nColorType = std::atoi(v);
        } else if (std::strcmp(a, "--bits") == 0 && bValue) {
            nBits = std::atoi(v);
        } else if (std::strcmp(a, "--compression") == 0 && bValue) {
            p.SetCompression(std::atoi(v));
        } else if (std::strcmp(a, "--dither") == 0 && bValue) {
            p.m_nDitherMode = std::atoi(v);
        } else if (std::strcmp(a, "--threshold") == 0 && bValue) {
            const int n = std::atoi(v);
            // Checked before the cast to eight bits, where 256 would turn into 0.
            if (n < 0 || n > 255)
                return false;
            p.m_nThreshold = static_cast<uint8_t>(n);
        } else if (std::strcmp(a, "--oversampling") == 0 && bValue) {
            const int n = std::atoi(v);
            // Out-of-range values are clamped here, not refused: 0 becomes 1 and 40 becomes 16.
            p.m_nOversampling = n < 1 ? 1 : (n > 16 ? 16 : n);
        } else if (std::strcmp(a, "--x") == 0 && bValue) {
            o.x = std::atoi(v);
        } else if (std::strcmp(a, "--y") == 0 && bValue) {
            o.y = std::atoi(v);
        } else if (std::strcmp(a, "--width") == 0 && bValue) {
            o.nWidth = std::atoi(v);
        } else if (std::strcmp(a, "--height") == 0 && bValue) {
            o.nHeight = std::atoi(v);
        } else if (std::strcmp(a, "--highlight") == 0) {
            p.m_bHighlightFormFields = true;
            --i;
        } else if (std::strcmp(a, "--omit-stamps") == 0) {
            p.m_bOmitStamps = true;
            --i;
        } else if (a[0] != '-' && !o.szIn) {
            // The first argument without a dash is the input, the second the page number; a third
            // finds both taken and is refused.
            o.szIn = a;
            --i;
        } else if (a[0] != '-' && o.nPage == 0) {
            o.nPage = std::atoi(a);
            // Text that is no number reads as 0 and ends here too, which also keeps 0 free to mean
            // not given yet.
            if (o.nPage < 1)
                return false;
            --i;
        } else {
            return false;
        }
        ++i;
    }
    // Held back until the loop is over, so these two are applied after --compression and --flags,
    // and in a fixed order, wherever they stand on the command line.
    if (nColorType >= 0)
        p.SetColorType(nColorType);
    if (nBits > 0)
        p.SetBitsPerPixel(nBits);
    // This second pass sets the color type again with the requested depth already in place.
    if (nColorType >= 0)
        p.SetColorType(nColorType);
    if (nBits > 0)
        p.SetBitsPerPixel(nBits);
    return o.szIn && o.szOut && o.nPage >= 1;
}

// Returns null for an unknown name, which the caller answers with the usage text. The caller owns
// the codec.
std::unique_ptr<PDF::CCodec> CodecFor(const std::string& format, BSE::IErrorContext* pContext,
                                      PDF::CImageRendererParams& p) {
    if (format == "pnm")
        return std::make_unique<PDF::CCodecPBM>(pContext);
    // Uses the same codec as pnm and differs in the parameters alone: it forces color type 0 at
    // one bit, replacing what --color-type and --bits had set.
    if (format == "pbm") {
        p.SetColorType(0);
        p.SetBitsPerPixel(1);
        return std::make_unique<PDF::CCodecPBM>(pContext);
    }
    if (format == "png")
        return std::make_unique<PDF::CCodecPNG>(pContext);
    if (format == "tiff")
        return std::make_unique<PDF::CCodecTIFF>(pContext);
    if (format == "gif")
        return std::make_unique<PDF::CCodecGIF>(pContext);
    if (format == "jpeg")
        return std::make_unique<PDF::CCodecJPEG>(pContext);
    if (format == "jbig2")
        return std::make_unique<PDF::CCodecJBIG2>(pContext);
    if (format == "eps")
        return std::make_unique<PDF::CCodecEPS>(pContext);
    return nullptr;
}

// The member order matters: the stream and the document hold a pointer to the log's handler, and
// members are destroyed in reverse, so the document goes first and the log last.
struct SOpenedDocument {
    tooltable::SLog m_log{true};
    BSE::CObjectPtr<BSE::CFileStream> m_pStream;
    std::unique_ptr<PDF::CDocument> m_pDocument;
    // The document object exists after a failure too, but is not open; callers must not go on with
    // it when this returns false.
    bool Open(const char* szPath) {
        m_pStream = new BSE::CFileStream(szPath, BSE::CFileStream::eRead, &m_log.m_handler);
        m_pDocument.reset(new PDF::CDocument(&m_log.m_handler));
        return m_pStream->IsValid() &&
               m_pDocument->Open(m_pStream.Get(), PDF::CTextString(PDF::CString("")), false);
    }
};

} // namespace

int RunPageCommand(int argc, char** argv) {
    SOptions o;
    PDF::CImageRendererParams params;
    if (!ParseOptions(argc, argv, o, params))
        return PageUsage();
    SOpenedDocument opened;
    if (!opened.Open(o.szIn)) {
        std::fprintf(stderr, "pdfrender: %s does not open\n", o.szIn);
        return 1;
    }
    if (o.nPage > opened.m_pDocument->GetPageCount()) {
        std::fprintf(stderr, "pdfrender: no page %d\n", o.nPage);
        return 1;
    }
    // Comes before the renderer document, which is given these parameters, and before the output
    // stream, so a wrong format name creates no output.
    std::unique_ptr<PDF::CCodec> pCodec = CodecFor(o.format, &opened.m_log.m_handler, params);
    if (!pCodec)
        return PageUsage();
    BSE::CObjectPtr<BSE::COutputFileStream> pOut(new BSE::COutputFileStream(o.szOut, &opened.m_log.m_handler));
    // A failed run leaves no partial image (the temporary file is renamed only when complete),
    // but a rendered page is made again at will: it is not flushed to the device, as image
    // tools do not flush theirs.
    pOut->SetFlushOnCommit(false);
    if (!pOut->IsValid() || !pCodec->Create(pOut.Get())) {
        std::fprintf(stderr, "pdfrender: %s not written\n", o.szOut);
        return 1;
    }
    PDF::CImageRendererDocument document(opened.m_pDocument.get(), &params);
    const bool bRendered = document.RenderPageToCodec(pCodec.get(), o.nPage) != 0;
    // Called and kept in a variable of its own, so that the codec is closed even after a failed
    // rendering, where the test below would skip it.
    const bool bClosed = pCodec->Close();
    // Commit comes last and runs only when both the rendering and the closing succeeded; the codec
    // has to finish its output before the file takes its final name.
    if (!bRendered || !bClosed || !pOut->Commit()) {
        std::fprintf(stderr, "pdfrender: page %d not rendered into %s\n", o.nPage, o.szOut);
        return 1;
    }
    return 0;
}

// Renders into a buffer with four bytes a pixel. With bSteps the work is done in slices, otherwise
// in a single call.
int RunRegionCommand(int argc, char** argv, bool bSteps) {
    SOptions o;
    PDF::CImageRendererParams params;
    if (!ParseOptions(argc, argv, o, params))
        return PageUsage();
    SOpenedDocument opened;
    // The page count is asked for only once Open has succeeded.
    if (!opened.Open(o.szIn) || o.nPage > opened.m_pDocument->GetPageCount()) {
        std::fprintf(stderr, "pdfrender: %s page %d does not open\n", o.szIn, o.nPage);
        return 1;
    }
    PDF::CPage page = opened.m_pDocument->GetPage(o.nPage);
    BSE::CRect crop;
    page.GetCropBox(crop);
    // The target: the page's bitmap size at the resolution unless a size is given.
    PDF::CImageRendererParams sizing = params;
    // Works on the copy, so the computed bitmap size does not get into the parameters used for
    // rendering.
    PDF::ComputePageBitmapSize(page, sizing);
    // The target reaches from 0 to the region's far edge: --x 100 --width 50 gives a target 150
    // pixels wide, and all 150 columns are written to the file.
    const int TW = o.nWidth > 0 ? o.x + o.nWidth : sizing.m_nBitmapWidth;
    const int TH = o.nHeight > 0 ? o.y + o.nHeight : sizing.m_nBitmapHeight;
    // Multiplied in 64 bits, as two large int sizes would overflow. The limit of 16384 x 16384 is
    // 268435456 pixels, or 1 GiB at four bytes each, which also keeps the stride within an int.
    if (TW < 1 || TH < 1 || int64_t(TW) * TH > int64_t(16384) * 16384) {
        std::fprintf(stderr, "pdfrender: no target of %d x %d\n", TW, TH);
        return 1;
    }
    // Zero in all four bytes is transparent black, which is what pixels the renderer does not
    // touch keep.
    std::vector<unsigned char> pixels(static_cast<size_t>(TW) * TH * 4, 0);
    // Borrows the vector's memory, so the vector must not be resized or destroyed while the target
    // is in use. Rows have no padding, which lets the whole buffer be written in one go.
    PDF::CRendererImage target;
    target.m_nWidth = TW;
    target.m_nHeight = TH;
    target.m_nBitsPerPixel = 32;
    target.m_nStride = TW * 4;
    target.m_pPixels = pixels.data();
    // Red, green, blue, alpha as PAM has them.
    const int order[4] = {3, 0, 1, 2};
    const int w = o.nWidth > 0 ? o.nWidth : TW, h = o.nHeight > 0 ? o.nHeight : TH;
    PDF::CImageRendererDocument document(opened.m_pDocument.get(), &params);
    bool bOk = false;
    if (bSteps) {
        bOk = document.BeginPage(o.nPage, params.m_nExtraRotation, crop, o.x, o.y, w, h, &target, order);
        // The end of this loop does not tell a finished page from a failed one; the result of
        // EndPage decides that.
        while (bOk && document.ContinuePage()) {
        }
        // EndPage stands to the left of the && so that it runs even when BeginPage has failed.
        bOk = document.EndPage() && bOk;
    } else {
        bOk = document.RenderPageRegion(o.nPage, params.m_nExtraRotation, crop, o.x, o.y, w, h, &target, order);
    }
    if (!bOk) {
        std::fprintf(stderr, "pdfrender: page %d not rendered\n", o.nPage);
        return 1;
    }
    // Opened after the rendering has succeeded, so a failed page leaves an existing file of this
    // name as it was.
    std::FILE* f = std::fopen(o.szOut, "wb");
    if (!f) {
        std::fprintf(stderr, "pdfrender: %s not written\n", o.szOut);
        return 1;
    }
    // The header gives the size of the whole target, not of the region, to match the buffer that
    // follows.
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", TW, TH);
    const bool bWritten = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // The close comes first in the test, so it happens after a short write too, and its result
    // counts because buffered data may fail to reach the file at that point.
    if (std::fclose(f) != 0 || !bWritten) {
        std::fprintf(stderr, "pdfrender: %s not written\n", o.szOut);
        return 1;
    }
    return 0;
}
