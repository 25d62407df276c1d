// Image XObject commands:
//   info FILE NUM                 the image's attributes
//   samples FILE NUM OUT [--rgb|--gray|--cmyk|--8bit|--bitonal ALG|--resample S|--upsample S|
//                         --antialias F|--unmatte]
//                                 the decoded samples through the filters, as PGM, PPM or PAM
//                                 (Indexed images expanded, depths below 8 widened, 16 bits kept)
//   convert FILE NUM OP OUT.pdf   converts the image in place (gray, rgb, cmyk, bitonal[:ALG],
//                                 expand, invert, resample:S, crop:L,T,B,R, antialias:F, simplify,
//                                 indexed-gray, indexed-rgb, indexed-cmyk), chooses the default
//                                 compression and writes the file with the change as an update
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "samples.h"
#include "images/filters/bitonal.h"
#include "images/filters/channelfilters.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"
#include "../common/toollog.h"

namespace imgtool {
namespace {

using Stream = BSE::IBasicStream<unsigned char>;

using SLog = tooltable::SLog;

// Three commands work on an image XObject found by file and object number: one prints its
// attributes, one writes its decoded samples as a Netpbm file, one converts it inside a copy of
// the PDF. They all open the document through SOpened, which keeps the log, the input stream and
// the document together. Samples run through a chain of stream filters, each stacked on the last,
// while a format record and a component count track what the top of the chain delivers. Conversion
// needs a fixed order: copy, convert, flush the object, close the document, then commit the
// output.
const char* FamilyName(int f) {
    static const char* const kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "Lab",
                                         "ICCBased",   "Indexed",   "YCbCr",      "Pattern", "Separation", "DeviceN"};
    return f >= 0 && f < 12 ? kNames[f] : "unknown";
}

// The cases must keep step with the numbers CImage::GetCompressionType returns; a value outside 0
// to 8, negative ones included, prints as "other".
const char* CompressionName(int c) {
    switch (c) {
    case 0: return "none";
    case 1: return "dct";
    case 2: return "flate";
    case 3: return "lzw";
    case 4: return "ccitt-g3";
    case 5: return "ccitt-g3-2d";
    case 6: return "ccitt-g4";
    case 7: return "jbig2";
    case 8: return "jpx";
    default: return "other";
    }
}

// The input document and the image object NUM of it.
struct SOpened {
    // Declared first because the document and the file stream are given the address of its
    // handler. Members are destroyed in reverse order, so the object and the document go before
    // the stream and the log they depend on.
    SLog log;
    BSE::CObjectPtr<Stream> pInput;
    PDF::CDocument document{&log.m_handler};
    PDF::CObjectPtr pObject;
    // With pStream set, the document is opened on the caller's stream and szFile serves only the
    // error message; Convert uses this to work on its output file. On false a message has already
    // been printed, so callers just return 1.
    bool Open(const char* szFile, const char* szNum, Stream* pStream = nullptr) {
        if (pStream != nullptr)
            pInput = pStream;
        else
            pInput = new BSE::CFileStream(szFile, BSE::CFileStream::eRead, &log.m_handler);
        if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(PDF::CString("")), pStream != nullptr)) {
            std::fprintf(stderr, "imgtool: cannot open %s\n", szFile);
            return false;
        }
        // atoi turns text that is no number into 0, so a mistyped NUM ends as a lookup of object 0
        // and not as a usage error.
        pObject = document.GetFile()->GetObject(std::atoi(szNum), 0);
        if (pObject.IsNull() || !pObject->IsStream()) {
            std::fprintf(stderr, "imgtool: object %s is no stream\n", szNum);
            return false;
        }
        return true;
    }
};

int Info(int argc, char** argv) {
    if (argc != 2)
        return 2;
    SOpened in;
    if (!in.Open(argv[0], argv[1]))
        return 1;
    PDF::CImage image(in.pObject);
    // May be null, in which case the line reports the colour space as "none" with 0 components.
    PDF::CColorSpace* pCS = image.GetColorSpace();
    std::printf("image=%d width=%d height=%d bits=%d", image.IsImage() ? 1 : 0, image.GetWidth(), image.GetHeight(),
                image.GetBitsPerComponent());
    std::printf(" colorspace=%s components=%d", pCS ? FamilyName(pCS->GetFamily()) : "none",
                pCS ? pCS->GetComponentCount() : 0);
    std::printf(" compression=%s imagemask=%d", CompressionName(image.GetCompressionType()), image.IsImageMask() ? 1 : 0);
    // In PDF the Mask entry is either an array of colour key ranges or a stream holding a stencil
    // mask, so the object's type alone tells the two apart.
    PDF::CObjectPtr pMask = image.GetMask();
    std::printf(" mask=%s", pMask.IsNull() ? "none" : pMask->IsArray() ? "colorkey" : "stream");
    PDF::CImage smask = image.GetSMask();
    std::printf(" smask=%s", smask.IsNull() ? "none" : "stream");
    double matte[32];
    int nMatte = 0;
    if (image.GetMatte(matte, nMatte))
        std::printf(" matte=%d", nMatte);
    std::printf(" bytesperrow=%lld bitonal=%d\n", static_cast<long long>(image.GetBytesPerRow()),
                image.IsBitonal() ? 1 : 0);
    return 0;
}

// Expects samples already widened to 8 or 16 bits and interleaved by pixel. One component gives
// PGM and three give PPM; other counts need PAM, whose header can state the depth.
bool WriteNetpbm(const char* szOut, Stream* pSamples, int w, int h, int nComponents, int nBits) {
    FILE* f = std::fopen(szOut, "wb");
    if (f == nullptr)
        return false;
    // Netpbm stores samples with a maximum above 255 as two bytes, high byte first. PDF uses the
    // same order for 16-bit samples, so the bytes are written without swapping.
    const int maxval = nBits == 16 ? 65535 : 255;
    if (nComponents == 1)
        std::fprintf(f, "P5\n%d %d\n%d\n", w, h, maxval);
    else if (nComponents == 3)
        std::fprintf(f, "P6\n%d %d\n%d\n", w, h, maxval);
    else
        std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", w, h, nComponents, maxval,
                     nComponents == 4 ? "CMYK" : "GRAYSCALE");
    // The cast comes first so that the whole product is computed in 64 bits. A 100 x 50 RGB image
    // of 16 bits needs 100 * 50 * 3 * 2 = 30000 bytes.
    const int64_t nTotal = static_cast<int64_t>(w) * h * nComponents * (nBits == 16 ? 2 : 1);
    // At least one byte, since a read into an empty buffer would return 0 and look like the end of
    // the stream.
    std::vector<unsigned char> buffer(std::max<size_t>(pSamples->GetBlockSize(), 1));
    int64_t nDone = 0;
    while (nDone < nTotal) {
        const size_t n = pSamples->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        // Cuts off what the stream gives beyond the image. With 30000 bytes in all and reads of
        // 4096, the eighth read contributes only the last 1328.
        const size_t nTake = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), nTotal - nDone));
        std::fwrite(buffer.data(), 1, nTake, f);
        nDone += static_cast<int64_t>(nTake);
    }
    // A short stream is completed with zeros so that the file stays well-formed.
    for (; nDone < nTotal; ++nDone)
        std::fputc(0, f);
    // Closing flushes the buffered bytes, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

} // namespace

// Only the first option is looked at, with the second entry as its argument. Each filter added
// below changes what the stream delivers, so format and nComponents must be updated along with it;
// the next filter and the file header rely on them.
int WriteImageSamples(PDF::CImage& image, PDF::CDocument& document, BSE::IErrorContext* pContext, const char* szOut,
                      int nOptions, char** options) {
    PDF::CColorSpace* pCS = image.GetColorSpace();
    Stream* pRaw = image.GetSampleStream();
    if (pCS == nullptr || pRaw == nullptr) {
        std::fprintf(stderr, "imgtool: no samples\n");
        return 1;
    }
    // The stream comes from the image and may have been read before, so it is reset before filters
    // are stacked on it.
    pRaw->Reset();
    BSE::CObjectPtr<Stream> pStream(pRaw);
    PDF::SImageFormat format;
    format.m_pColorSpace = pCS;
    format.m_iBitsPerComponent = image.GetBitsPerComponent();
    format.m_iWidth = image.GetWidth();
    format.m_iHeight = image.GetHeight();
    int nComponents = pCS->GetComponentCount();
    // The guard: exactly the bytes the dimensions need.
    const int64_t nSize = image.GetDataSize();
    if (nSize <= 0) {
        std::fprintf(stderr, "imgtool: unusable image size\n");
        return 1;
    }
    pStream = new PDF::CImageSizeFilter(pStream, pContext, nSize, pCS);
    // Makes p the new top of the chain if it accepts the image. The local pointer holds a
    // reference meanwhile, so a refused filter is released on return and pStream keeps its former
    // value.
    auto use = [&](Stream* p) -> bool {
        BSE::CObjectPtr<Stream> hold(p);
        if (!p->IsValid()) {
            std::fprintf(stderr, "imgtool: the filter cannot take this image\n");
            return false;
        }
        pStream = p;
        return true;
    };
    std::string op = nOptions > 0 ? options[0] : "";
    // An option given without its argument gets "0", so a bare --bitonal selects algorithm 0.
    const char* szArg = nOptions > 1 ? options[1] : "0";
    bool bOK = true;
    // The three colour filters deliver 8-bit samples whatever the source depth, so the depth is
    // set to 8 here and the widening step further down is skipped.
    if (op == "--rgb") {
        bOK = use(new PDF::CConvertToRGBFilter(pStream, &format));
        nComponents = 3;
        format.m_iBitsPerComponent = 8;
    } else if (op == "--gray") {
        bOK = use(new PDF::CConvertToGrayFilter(pStream, &format));
        nComponents = 1;
        format.m_iBitsPerComponent = 8;
    } else if (op == "--cmyk") {
        bOK = use(new PDF::CConvertToCMYKFilter(pStream, &format));
        nComponents = 4;
        format.m_iBitsPerComponent = 8;
    } else if (op == "--unmatte") {
        PDF::CImage smask = image.GetSMask();
        PDF::SUnmatteFormat f;
        // Copies only the SImageFormat part of the derived record; the soft mask and matte fields
        // are filled in separately below.
        static_cast<PDF::SImageFormat&>(f) = format;
        Stream* pMask = smask.IsNull() ? nullptr : smask.GetSampleStream();
        if (pMask != nullptr)
            f.m_pSoftMask = new BSE::CBufferedInputStream(pMask);
        // Without a soft mask the stream stays unset and the depth is 0; whether the image can
        // still be processed is left to the filter's own validity check.
        f.m_iSoftMaskBitsPerComponent = smask.IsNull() ? 0 : smask.GetBitsPerComponent();
        image.GetMatte(f.m_matte.m_aComponents, f.m_matte.m_nCount);
        bOK = use(new PDF::CUnmatteFilter(pStream, &f));
    } else if (!op.empty() && op != "--8bit" && op != "--bitonal" && op != "--resample" && op != "--upsample" &&
               op != "--antialias") {
        std::fprintf(stderr, "imgtool: unknown option %s\n", op.c_str());
        return 2;
    }
    if (!bOK)
        return 1;
    // Indexed samples are expanded, depths below 8 widened (16 bits are kept unless asked).
    if (pCS->GetFamily() == DOC::eFamilyIndexed && nComponents == 1 && op != "--antialias" && op != "--rgb" &&
        op != "--gray" && op != "--cmyk") {
        PDF::SBaseColorSpaceFormat f;
        static_cast<PDF::SImageFormat&>(f) = format;
        if (!use(new PDF::CConvertToBaseCSFilter(pStream, &f)))
            return 1;
        nComponents = pCS->GetBase() ? pCS->GetBase()->GetComponentCount() : 3;
        format.m_iBitsPerComponent = 8;
    }
    // A 4-bit gray image is widened to 8 bits. A 16-bit one passes unchanged with no option, but
    // is reduced for --8bit and for the bitonal and resizing filters.
    if (op != "--antialias" && format.m_iBitsPerComponent != 8 && (format.m_iBitsPerComponent != 16 || op == "--8bit" ||
                                                                    op == "--resample" || op == "--upsample" ||
                                                                    op == "--bitonal")) {
        if (!use(new PDF::CConvertTo8BPCFilter(pStream, &format)))
            return 1;
        format.m_iBitsPerComponent = 8;
    }
    // The samples may no longer be in the image's own space, for example after an Indexed image
    // was expanded, so the later filters get the standard gray, RGB or CMYK space that matches the
    // component count. Other counts keep the original space.
    PDF::CColorSpace* pOutSpace = nComponents == 1 ? document.GetStandardColorSpace(0)
                                  : nComponents == 3 ? document.GetStandardColorSpace(1)
                                  : nComponents == 4 ? document.GetStandardColorSpace(2)
                                                     : pCS;
    format.m_pColorSpace = pOutSpace;
    int nBitsOut = format.m_iBitsPerComponent;
    if (op == "--bitonal") {
        // The bitonal filter is fed one gray channel, so colour samples go through the gray filter
        // first.
        if (nComponents != 1) {
            if (!use(new PDF::CConvertToGrayFilter(pStream, &format)))
                return 1;
            nComponents = 1;
            format.m_pColorSpace = document.GetStandardColorSpace(0);
        }
        if (!use(new PDF::CConvertToBitonalFilter(pStream, &format, static_cast<unsigned>(std::atoi(szArg)))))
            return 1;
        // Written widened to 8 bits.
        PDF::SImageFormat one = format;
        // A separate record describes the 1-bit result to the widening filter, while format and
        // nBitsOut stay at 8, which is what the file receives.
        one.m_iBitsPerComponent = 1;
        if (!use(new PDF::CConvertTo8BPCFilter(pStream, &one)))
            return 1;
    } else if (op == "--resample" || op == "--upsample") {
        PDF::SResampleFormat r;
        static_cast<PDF::SImageFormat&>(r) = format;
        r.m_dScaleX = r.m_dScaleY = std::atof(szArg);
        if (op == "--resample" ? !use(new PDF::CResampleFilter(pStream, &r)) : !use(new PDF::CUpsampleFilter(pStream, &r)))
            return 1;
        // The output size is read back from the record that was handed to the filter, so this has
        // to follow its construction.
        format.m_iWidth = r.m_iWidth;
        format.m_iHeight = r.m_iHeight;
    } else if (op == "--antialias") {
        PDF::SAntialiasFormat a{format.m_iWidth, format.m_iHeight, std::atoi(szArg)};
        if (!use(new PDF::CAntialiasFilter(pStream, &a)))
            return 1;
        const int f = a.m_iFactor;
        // Rounds up so that a partial block at the edge still gives a pixel: width 10 with factor
        // 4 becomes (10 + 3) / 4 = 3.
        format.m_iWidth = (format.m_iWidth + f - 1) / f;
        format.m_iHeight = (format.m_iHeight + f - 1) / f;
        nComponents = 1;
        nBitsOut = 8;
    }
    return WriteNetpbm(szOut, pStream, format.m_iWidth, format.m_iHeight, nComponents, nBitsOut) ? 0 : 1;
}

namespace {

int Samples(int argc, char** argv) {
    if (argc < 3)
        return 2;
    SOpened in;
    if (!in.Open(argv[0], argv[1]))
        return 1;
    // Declared after the opened document, so the image is destroyed before the document it refers
    // to.
    PDF::CImage image(in.pObject);
    return WriteImageSamples(image, in.document, &in.log.m_handler, argv[2], argc - 3, argv + 3);
}

// Splits OP at the first colon: "resample:0.5" gives the name "resample" and the argument "0.5".
// Without a colon the whole text is the name and the argument is empty, which atoi reads as 0. The
// result is false for an unknown name or a conversion that reports failure.
bool Apply(PDF::CImage& image, const std::string& op) {
    const size_t colon = op.find(':');
    const std::string name = op.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : op.substr(colon + 1);
    if (name == "gray")
        return image.ConvertToGray();
    if (name == "rgb")
        return image.ConvertToRGB();
    if (name == "cmyk")
        return image.ConvertToCMYK();
    if (name == "bitonal")
        return image.ConvertToBitonal(static_cast<unsigned>(std::atoi(arg.c_str())));
    if (name == "expand")
        return image.ExpandIndexed();
    if (name == "invert")
        return image.Invert();
    if (name == "resample") {
        const double s = std::atof(arg.c_str());
        return image.Resample(1, s, s);
    }
    if (name == "antialias")
        return image.Antialias(std::atoi(arg.c_str()));
    if (name == "crop") {
        int l = 0, t = 0, b = 0, r = 0;
        // All four numbers must be present: "10,20,30" yields 3 and fails before the image is
        // touched. Their order is left, top, bottom, right.
        return std::sscanf(arg.c_str(), "%d,%d,%d,%d", &l, &t, &b, &r) == 4 && image.Crop(l, t, b, r);
    }
    // Counts as applied whatever the analysis finds; the code is printed for the caller to judge.
    if (name == "simplify") {
        int code = 0;
        image.Simplify(code);
        std::printf("analysis=%d\n", code);
        return true;
    }
    if (name == "indexed-gray")
        return image.SetIndexedBaseGray();
    if (name == "indexed-rgb")
        return image.SetIndexedBaseRGB();
    if (name == "indexed-cmyk")
        return image.SetIndexedBaseCMYK();
    std::fprintf(stderr, "imgtool: unknown conversion %s\n", op.c_str());
    return false;
}

int Convert(int argc, char** argv) {
    if (argc != 4)
        return 2;
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &log.m_handler));
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(argv[3], &log.m_handler));
    // The source is copied in full first, and all later work happens on the copy, so the input
    // file is only ever read.
    if (!pInput->IsValid() || !pOutput->IsValid() || !pOutput->CopyFrom(pInput)) {
        std::fprintf(stderr, "imgtool: cannot copy %s\n", argv[0]);
        return 1;
    }
    pInput = nullptr;
    bool bOK = true;
    {
        // The inner scope makes sure that the document and everything taken from it are gone
        // before the output is committed.
        SOpened in;
        if (!in.Open(argv[3], argv[1], pOutput.Get()))
            return 1;
        PDF::CImage image(in.pObject);
        // A failed conversion does not stop the closing steps, but bOK stays false from here on,
        // so the output is not committed.
        if (!Apply(image, argv[2])) {
            std::fprintf(stderr, "imgtool: the conversion did not apply\n");
            bOK = false;
        }
        image.SetDefaultCompression();
        // Printed after the default compression was chosen, so it shows the filter that choice
        // left in the dictionary.
        std::printf("filter=%s\n", PDF::CObjectPtr(in.pObject["Filter"]).IsNull()
                                       ? "none"
                                       : PDF::CObjectPtr(in.pObject["Filter"])->GetName());
        // Flush stands on the left so that it runs even when the conversion has failed; swapping
        // the operands would skip it.
        bOK = in.pObject->Flush(true) && bOK;
        // The image and the object are let go before the document they belong to is closed.
        image = PDF::CImage();
        in.pObject = nullptr;
        if (!in.document.Close())
            bOK = false;
    }
    return bOK && pOutput->Commit() ? 0 : 1;
}

// These constants are constructed before main calls Dispatch. Each ties a command name and its
// usage text to a function that returns 2 for wrong arguments.
const ImgToolCommand kInfo("info", "info FILE NUM", Info);
const ImgToolCommand kSamples("samples",
                              "samples FILE NUM OUT [--rgb|--gray|--cmyk|--8bit|--bitonal ALG|--resample S|"
                              "--upsample S|--antialias F|--unmatte]",
                              Samples);
const ImgToolCommand kConvert("convert", "convert FILE NUM OP OUT.pdf", Convert);

} // namespace
} // namespace imgtool
