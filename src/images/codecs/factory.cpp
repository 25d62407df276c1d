// The codec factories: by the contents of a stream and by a file name.
#include <string>

#include "base/text.h"

#include "images/codecs/codec.h"
#include "images/codecs/codecbmp.h"
#include "images/codecs/codeccals.h"
#include "images/codecs/codeceps.h"
#include "images/codecs/codecgif.h"
#include "images/codecs/codecheif.h"
#include "images/codecs/codecjbig2.h"
#include "images/codecs/codecjpeg.h"
#include "images/codecs/codecjpx.h"
#include "images/codecs/codecpbm.h"
#include "images/codecs/codecpng.h"
#include "images/codecs/codectiff.h"

namespace PDF {

namespace {

// Finds the codec for an image, either by letting codecs probe a stream or by looking for a known
// extension in a file name. Both routes look up a creator function by kind in the table held by
// Creators(), so replacing an entry with SetCodecCreator affects both. The table starts with the
// built-in codecs. A codec returned by either route is newly created and belongs to the caller.
CCodec* NewJPEG(BSE::IErrorContext* pContext) { return new CCodecJPEG(pContext); }
CCodec* NewPNG(BSE::IErrorContext* pContext) { return new CCodecPNG(pContext); }
// BMP and DIB share one class and differ only in the flag, as do JPX and JP2 below.
CCodec* NewBMP(BSE::IErrorContext* pContext) { return new CCodecBMP(pContext, true); }
CCodec* NewDIB(BSE::IErrorContext* pContext) { return new CCodecBMP(pContext, false); }
CCodec* NewGIF(BSE::IErrorContext* pContext) { return new CCodecGIF(pContext); }
CCodec* NewPBM(BSE::IErrorContext* pContext) { return new CCodecPBM(pContext); }
CCodec* NewJBIG2(BSE::IErrorContext* pContext) { return new CCodecJBIG2(pContext); }
CCodec* NewJPX(BSE::IErrorContext* pContext) { return new CCodecJPEG2000(pContext, true); }
CCodec* NewJP2(BSE::IErrorContext* pContext) { return new CCodecJPEG2000(pContext, false); }
CCodec* NewHEIF(BSE::IErrorContext* pContext) { return new CCodecHEIF(pContext); }
CCodec* NewCALS(BSE::IErrorContext* pContext) { return new CCodecCALS(pContext); }
CCodec* NewEPS(BSE::IErrorContext* pContext) { return new CCodecEPS(pContext); }

// The creators; the built-in codecs are there from the start.
TCodecCreator* Creators() {
    // Kinds not assigned below stay nullptr, among them eCodecKindPDF, which the extension table
    // names. Such a kind yields no codec until SetCodecCreator supplies a creator.
    static TCodecCreator creators[eCodecKindCount] = {};
    // The initialiser runs once, on the first call, so a creator replaced later is not overwritten
    // by the built-in one.
    static const bool bInit = [] {
        creators[eCodecKindJPEG] = &NewJPEG;
        creators[eCodecKindPNG] = &NewPNG;
        creators[eCodecKindTIFF] = &NewTIFFCodec;
        creators[eCodecKindPBM] = &NewPBM;
        creators[eCodecKindBMP] = &NewBMP;
        creators[eCodecKindDIB] = &NewDIB;
        creators[eCodecKindGIF] = &NewGIF;
        creators[eCodecKindJBIG2] = &NewJBIG2;
        creators[eCodecKindJPX] = &NewJPX;
        creators[eCodecKindJP2] = &NewJP2;
        creators[eCodecKindHEIF] = &NewHEIF;
        creators[eCodecKindCALS] = &NewCALS;
        creators[eCodecKindEPS] = &NewEPS;
        return true;
    }();
    (void)bInit;
    return creators;
}

// The kinds tried by contents, in order.
constexpr ECodecKind kProbeOrder[] = {eCodecKindJPEG, eCodecKindJPX,   eCodecKindTIFF, eCodecKindBMP,
                                      eCodecKindPNG,  eCodecKindGIF,   eCodecKindJBIG2, eCodecKindPBM,
                                      eCodecKindCALS, eCodecKindHEIF};

// Ties a piece of a file name, in lower case and with its dot, to a kind. Several extensions may
// share one kind.
struct SExtension {
    const char* m_szExtension;
    ECodecKind m_eKind;
};

// The extensions, in the order in which they are looked for.
constexpr SExtension kExtensions[] = {
    {".bmp", eCodecKindBMP}, {".dib", eCodecKindDIB}, {".jpg", eCodecKindJPEG}, {".jpe", eCodecKindJPEG},
    {".jb2", eCodecKindJBIG2}, {".jpx", eCodecKindJPX}, {".jp2", eCodecKindJP2}, {".tif", eCodecKindTIFF},
    {".png", eCodecKindPNG}, {".pdf", eCodecKindPDF}, {".gif", eCodecKindGIF}, {".jif", eCodecKindGIF},
    {".eps", eCodecKindEPS}, {".pbm", eCodecKindPBM}, {".pgm", eCodecKindPBM}, {".pnm", eCodecKindPBM},
    {".ppm", eCodecKindPBM},
};

} // namespace

// Passing nullptr switches a kind off: probing skips it and a matching file name gives no codec.
// Kinds out of range are ignored.
void SetCodecCreator(ECodecKind eKind, TCodecCreator pfnCreator) {
    if (eKind >= 0 && eKind < eCodecKindCount)
        Creators()[eKind] = pfnCreator;
}

TCodecCreator GetCodecCreator(ECodecKind eKind) {
    return eKind >= 0 && eKind < eCodecKindCount ? Creators()[eKind] : nullptr;
}

// Returns the first codec that recognises the data, or nullptr. In both cases the probing loop
// ends with the stream reset, so that the caller can open the codec from the beginning.
CCodec* CreateCodecForStream(BSE::IErrorContext* pErrorContext, BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(pStream) || !pStream->IsValid())
        return nullptr;
    // DIB, JP2, EPS and PDF are not in the probe order, so they are reached only by file name or
    // through GetCodecCreator.
    for (ECodecKind eKind : kProbeOrder) {
        TCodecCreator pfn = GetCodecCreator(eKind);
        if (pfn == nullptr)
            continue;
        CCodec* pCodec = pfn(pErrorContext);
        if (pCodec == nullptr)
            continue;
        if (pCodec->ProbeStream(pStream)) {
            pStream->Reset();
            return pCodec;
        }
        // A codec that does not recognise the data is dropped before the next is created, so at
        // most one exists at a time.
        delete pCodec;
    }
    pStream->Reset();
    return nullptr;
}

CCodec* CreateCodecForFileName(BSE::IErrorContext* pErrorContext, const char* szFileName) {
    if (szFileName == nullptr)
        return nullptr;
    // A lower-cased copy of the whole name, however long.
    std::string name(szFileName);
    BSE::StrLowerLatin1(name.data());
    for (const SExtension& e : kExtensions) {
        // The extension may stand anywhere in the name, so ".tif" also covers "scan.tiff" and
        // ".jpe" covers "photo.jpeg". When a name contains several, the table order decides.
        if (name.find(e.m_szExtension) == std::string::npos)
            continue;
        // The first match is final: if its kind has no creator, the result is nullptr and later
        // extensions are not tried.
        TCodecCreator pfn = GetCodecCreator(e.m_eKind);
        return pfn != nullptr ? pfn(pErrorContext) : nullptr;
    }
    return nullptr;
}

} // namespace PDF
