// Image files through the codecs: import of a codec's current image into an image XObject and
// export of an image XObject into a codec or an image file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "images/codecs/codec.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr Int(int64_t n) { return CObjectPtr(new CIntegerObject(n)); }

// The object is created in the image's own file, so that the image can refer to it; null when the
// image has none.
CObjectPtr NewObject(CObject* pImage) {
    CFile* pFile = BSE::IsNull(pImage) ? nullptr : pImage->GetFile();
    return pFile != nullptr ? pFile->CreateIndirectObject(0, 0, 3) : CObjectPtr();
}

// The family, an ICCBased space answering its alternate's; -1 when there is none.
int FamilyOf(CColorSpace* pCS) {
    if (pCS == nullptr)
        return -1;
    int f = pCS->GetFamily();
    // Only the alternate's family is looked at, so an ICCBased space over DeviceRGB is handled as
    // RGB, while one without an alternate gives -1 and cannot be exported by ExportToCodec.
    if (f == DOC::eFamilyICCBased) {
        CColorSpace* pAlternate = pCS->GetAlternate();
        return pAlternate != nullptr ? pAlternate->GetFamily() : -1;
    }
    return f;
}

// Reads one row; a short read leaves zeros for the missing bytes.
void ReadRowBytes(IImageStream* pStream, unsigned char* p, size_t n) {
    // Clearing the rest keeps bytes of the previous row, still in the reused buffer, out of a
    // short one.
    const size_t got = pStream->ReadAll(p, n);
    if (got < n)
        std::memset(p + got, 0, n - got);
}

} // namespace

// Writes the attributes first, then either the codec's decoded samples or its encoded data. A
// false answer can leave the image with some of its new entries, since nothing is rolled back.
bool CImage::ImportFromCodec(CCodec* pCodec) {
    CObject* pObject = GetObject();
    if (BSE::IsNull(pCodec) || BSE::IsNull(pObject) || pObject->GetFile() == nullptr)
        return false;
    const int w = pCodec->GetWidth(), h = pCodec->GetHeight(), bits = pCodec->GetBitsPerComponent();
    SetType();
    // Dimensions, depth and colour space have to be in the dictionary before the samples are set,
    // because GetDataSize and GetColorSpace read them from there.
    SetWidth(w);
    SetHeight(h);
    SetBitsPerComponent(bits);
    // The alpha variants share the colour space of their plain form; the alpha itself becomes an
    // SMask further down.
    switch (pCodec->GetColorType()) {
    case eCodecGray:
    case eCodecGrayAlpha: SetColorSpace(Name("DeviceGray")); break;
    case eCodecRGB:
    case eCodecRGBAlpha: SetColorSpace(Name("DeviceRGB")); break;
    case eCodecCMYK:
    case eCodecCMYKAlpha: SetColorSpace(Name("DeviceCMYK")); break;
    case eCodecPalette: {
        // The palette is a run of RGB triples, n of them, so entry i starts at byte 3 * i.
        const unsigned char* pal = pCodec->GetPalette();
        const int n = pCodec->GetPaletteSize();
        // A palette without entries would give hival -1: there is nothing to import.
        if (pal == nullptr || n < 1 || n > 256)
            return false;
        // Black followed by white is just what one-bit DeviceGray means, so no palette is needed.
        // White first does not match and stays Indexed.
        if (bits == 1 && n == 2 && pal[0] == 0 && pal[1] == 0 && pal[2] == 0 && pal[3] == 255 && pal[4] == 255 &&
            pal[5] == 255) {
            SetColorSpace(Name("DeviceGray"));
            break;
        }
        // One entry with unequal components is enough to make the whole palette RGB, and the loop
        // stops there.
        bool bGray = true;
        for (int i = 0; i < n && bGray; ++i)
            bGray = pal[i * 3] == pal[i * 3 + 1] && pal[i * 3] == pal[i * 3 + 2];
        // A grey palette needs one byte an entry over DeviceGray: 16 levels take 16 bytes, where
        // RGB takes 48.
        std::vector<unsigned char> table;
        for (int i = 0; i < n; ++i) {
            if (bGray)
                table.push_back(pal[i * 3]);
            else
                table.insert(table.end(), pal + i * 3, pal + i * 3 + 3);
        }
        CObjectPtr pTable = NewObject(pObject);
        if (pTable.IsNull())
            return false;
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(table.data(), table.size()));
        pTable->Encode(pData.Get(), "FlateDecode", nullptr);
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(Name("Indexed"));
        pArray->Add(Name(bGray ? "DeviceGray" : "DeviceRGB"));
        // An Indexed space stores the highest index, not the count: 16 entries give 15.
        pArray->Add(Int(n - 1));
        pArray->Add(pTable);
        SetColorSpace(pArray);
        break;
    }
    default: return false;
    }
    SetResolutionX(pCodec->GetResolutionX());
    SetResolutionY(pCodec->GetResolutionY());
    // The codec has encoded data only if they can be stored unchanged; with null its decoded
    // samples are taken.
    IImageStream* pEncoded = pCodec->GetEncodedStream();
    if (pEncoded == nullptr) {
        IImageStream* pSamples = pCodec->GetSampleStream();
        if (pSamples == nullptr)
            return false;
        const char* szFilter = std::strcmp(pCodec->GetFormatName(), "PNG") == 0 ? "FlateDecode" : nullptr;
        // Brings the samples to the length that the entries written above call for, so a truncated
        // file still gives complete image data.
        BSE::CObjectPtr<IImageStream> pSized(new CImageSizeFilter(pSamples, pObject, GetDataSize(), GetColorSpace()));
        SetSamples(pSized.Get(), szFilter, nullptr);
        if (szFilter != nullptr)
            Set("Filter", Name(szFilter));
        if (IImageStream* pMask = pCodec->GetMaskStream()) {
            CObjectPtr p = NewObject(pObject);
            if (!p.IsNull()) {
                CImage mask(p);
                mask.SetSamples(pMask, nullptr, nullptr);
                mask.SetType();
                // Marks the object as a stencil, which is why it gets no colour space, unlike the
                // soft mask below.
                mask.SetImageMask(true);
                mask.SetWidth(w);
                mask.SetHeight(h);
                mask.SetBitsPerComponent(1);
                SetMask(p);
            }
        }
        if (IImageStream* pAlpha = pCodec->GetAlphaStream()) {
            CObjectPtr p = NewObject(pObject);
            if (!p.IsNull()) {
                CImage smask(p);
                smask.SetSamples(pAlpha, nullptr, nullptr);
                smask.SetType();
                smask.SetWidth(w);
                smask.SetHeight(h);
                // The alpha samples have the codec's own depth, where the stencil mask has one
                // bit.
                smask.SetBitsPerComponent(bits);
                smask.SetColorSpace(Name("DeviceGray"));
                // A Matte of zeros tells the viewer that the colours were already multiplied
                // against black. It needs one value for each colour component, so the alpha is
                // left out: four components give three zeros.
                if (pCodec->GetPremultiplied()) {
                    CObjectPtr pMatte(new CArrayObject());
                    for (int i = 0; i < pCodec->GetComponents() - 1; ++i)
                        pMatte->Add(Int(0));
                    smask.SetMatte(pMatte);
                }
                SetSMask(p);
            }
        }
        return true;
    }
    // From here on the data are stored as the codec delivers them; the Filter and DecodeParms
    // entries must describe them exactly, because nothing is encoded again.
    pObject->SetStreamObject(CObjectPtr(new CStreamObject(pEncoded)));
    const char* szFilter = nullptr;
    CObjectPtr pParameters;
    switch (pCodec->GetCompression()) {
    case eCompressionDCT: {
        szFilter = "DCTDecode";
        const int t = pCodec->GetColorTransform() > 0 ? 1 : 0;
        // ColorTransform defaults to 1 for three components and to 0 otherwise, and is written
        // only if it differs. A three-component image without the transform has t = 0 against 1
        // and gets the entry.
        const int nDefault = pCodec->GetComponents() == 3 ? 1 : 0;
        if (t != nDefault) {
            pParameters = new CDictionaryObject();
            pParameters->AddEntry("ColorTransform", Int(t));
        }
        // Four [1 0] pairs turn the inverted CMYK values back. GetSampleStream sees the descending
        // first pair and inverts the samples accordingly.
        if (pCodec->GetInvertedCMYK()) {
            CObjectPtr pDecode(new CArrayObject());
            for (int i = 0; i < 4; ++i) {
                pDecode->Add(CObjectPtr(new CRealObject(1.0)));
                pDecode->Add(CObjectPtr(new CRealObject(0.0)));
            }
            Set("Decode", pDecode);
        }
        break;
    }
    case eCompressionFlate: szFilter = "FlateDecode"; break;
    case eCompressionLZW: szFilter = "LZWDecode"; break;
    case eCompressionJBIG2: szFilter = "JBIG2Decode"; break;
    case eCompressionJPX: szFilter = "JPXDecode"; break;
    case eCompressionG4:
        szFilter = "CCITTFaxDecode";
        pParameters = new CDictionaryObject();
        // K = -1 marks G4 data, and Columns is needed because its default is 1728 and not the
        // image's width.
        pParameters->AddEntry("K", Int(-1));
        pParameters->AddEntry("Columns", Int(w));
        break;
    default: break;
    }
    if (szFilter != nullptr)
        Set("Filter", Name(szFilter));
    if (!pParameters.IsNull())
        Set("DecodeParms", pParameters);
    return true;
}

// Reads the first image only. The image object must exist already, since the new entries and
// objects go into it and its file.
bool CImage::ImportFromStream(IImageStream* pStream) {
    if (BSE::IsNull(pStream) || IsNull())
        return false;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pStream, false, 8192));
    CCodec* pCodec = CreateCodecForStream(GetObject()->GetFile(), pInput.Get());
    if (pCodec == nullptr)
        return false;
    // Encoded data that can be stored as they are (clean JPEG data) are taken unchanged.
    pCodec->SetDecode(false);
    // Each step runs only if the one before it succeeded.
    bool bOK = pCodec->Open(pInput.Get()) && pCodec->ReadImage(1) && ImportFromCodec(pCodec);
    // Close stands first so that it is called even when reading failed; its own failure also makes
    // the import fail.
    bOK = pCodec->Close() && bOK;
    // The codec is deleted by this method, while pInput, from which it reads, is still held.
    delete pCodec;
    return bOK;
}

// Describes the image to the codec, opens it with BeginImage, and then feeds it rows as they are,
// converted to RGB, or merged with the soft mask. A false answer after BeginImage can still leave
// a completed file of zero rows.
bool CImage::ExportToCodec(CCodec* pCodec) {
    CObject* pObject = GetObject();
    CColorSpace* pCS = BSE::IsNull(pObject) ? nullptr : GetColorSpace();
    if (BSE::IsNull(pCodec) || pCS == nullptr)
        return false;
    const int nFamily = FamilyOf(pCS);
    if (nFamily < 0)
        return false;
    const char* szFormat = pCodec->GetFormatName();
    // These formats take CMYK samples directly; for a codec of another name they are converted to
    // RGB.
    const bool bKeepsCMYK = std::strcmp(szFormat, "TIFF") == 0 || std::strcmp(szFormat, "JPEG") == 0 ||
                            std::strcmp(szFormat, "JPEG2000") == 0;
    const bool bIndexed = nFamily == DOC::eFamilyIndexed;
    const bool bSpot = nFamily == DOC::eFamilySeparation || nFamily == DOC::eFamilyDeviceN;
    // Lab and spot colours go out as RGB whatever the codec, which is told nothing of their
    // meaning.
    bool bToRGB = nFamily == DOC::eFamilyLab || bSpot || (nFamily == DOC::eFamilyDeviceCMYK && !bKeepsCMYK);
    CImage smask = GetSMask();
    const int w = GetWidth(), h = GetHeight(), bits = GetBitsPerComponent();
    // Alpha is merged pixel by pixel, so a soft mask of another size is left out and the image is
    // exported as if it had none.
    if (!smask.IsNull() && (smask.GetWidth() != w || smask.GetHeight() != h))
        smask = CImage();
    const bool bAlpha = !smask.IsNull();
    const int n = pCS->GetComponentCount();
    pCodec->SetWidth(w);
    pCodec->SetHeight(h);
    pCodec->SetBitsPerComponent(bits);
    pCodec->SetComponents(n);
    // Grey is the starting value; the branches below replace it for the other forms.
    pCodec->SetColorType(eCodecGray);
    // With a soft mask, grey and alpha only for spaces that express grey; palette and spot
    // colours are written as their RGB colours.
    const bool bGrayAlpha = bAlpha && n == 1 && !bIndexed && !bSpot;
    if (!bAlpha) {
        if (bIndexed) {
            size_t nLength = 0;
            pCS->GetLookupBytes(nLength);
            CColorSpace* pBase = pCS->GetBase();
            // The table length is divided by the size of one base colour: 48 bytes over an RGB
            // base give 16 entries. The count is capped at 256, as an index has at most 8 bits.
            const int nBase = pBase != nullptr ? std::max(1, pBase->GetComponentCount()) : 1;
            const int nEntries = static_cast<int>(std::min<size_t>(nLength / static_cast<size_t>(nBase), 256));
            if (nEntries < 1)
                return false;
            auto* pPalette = new unsigned char[static_cast<size_t>(nEntries) * 3];
            for (int i = 0; i < nEntries; ++i) {
                const unsigned char idx = static_cast<unsigned char>(i);
                // Each index is converted as an image of one pixel, which yields its palette
                // colour; one that cannot be converted becomes black.
                if (!pCS->ConvertToRGB(&idx, pPalette + i * 3, 1, 2))
                    std::memset(pPalette + i * 3, 0, 3);
            }
            pCodec->SetColorType(eCodecPalette);
            pCodec->SetPaletteSize(nEntries);
            pCodec->SetPalette(pPalette);
        } else if (bToRGB) {
            pCodec->SetColorType(eCodecRGB);
            // This is the depth of the output; bits keeps that of the source and decides below
            // whether the samples must be reduced first.
            pCodec->SetBitsPerComponent(8);
            pCodec->SetComponents(3);
        } else if (n == 3) {
            pCodec->SetColorType(eCodecRGB);
        } else if (n == 4) {
            pCodec->SetColorType(eCodecCMYK);
        }
    } else {
        // With alpha the earlier choice is overridden: whatever is not grey is converted to RGB,
        // even DeviceCMYK for a codec that could keep it.
        bToRGB = !bGrayAlpha;
        pCodec->SetBitsPerComponent(8);
        pCodec->SetColorType(bGrayAlpha ? eCodecGrayAlpha : eCodecRGBAlpha);
        // The count includes the alpha: grey and alpha make 2, RGB and alpha make 4.
        pCodec->SetComponents(bGrayAlpha ? 2 : 4);
    }
    // Size, depth, colour type and palette all have to be set before this call.
    if (!pCodec->BeginImage())
        return false;
    // Short sample data are padded (and reported) by the sample-length guard.
    BSE::CObjectPtr<IImageStream> pSource(GetSampleStream());
    if (pSource && GetDataSize() > 0) {
        pSource->Reset();
        pSource = new CImageSizeFilter(pSource.Get(), pObject, GetDataSize(), pCS);
    }
    const bool bEightBit = bToRGB || bAlpha;
    // The colour conversions below take one byte a component. Samples that are passed through
    // unconverted keep their depth.
    if (pSource && bEightBit && bits != 8) {
        // Depths other than 8 (16 bits too) become 8 bits before they are converted.
        SImageFormat format{pCS, bits, w, h};
        pSource = new CConvertTo8BPCFilter(pSource.Get(), &format);
    }
    // After the reduction to 8 bits a row has one byte a component: 100 CMYK pixels take 400
    // bytes. Otherwise the row is the packed one of the image.
    const int64_t nSourceRow = bEightBit ? int64_t(w) * n : GetBytesPerRow();
    const size_t nOutRow = pCodec->GetRowBytes();
    if (!pSource || !pSource->IsValid() || nSourceRow <= 0 || nOutRow == 0) {
        // Nothing to read: the file is completed with zero rows, and the export fails.
        std::vector<unsigned char> zeros(std::max<size_t>(nOutRow, 1));
        for (int y = 0; y < h; ++y)
            pCodec->WriteRow(y, zeros.data());
        pCodec->EndImage();
        return false;
    }
    pSource->Reset();
    // Four bytes a pixel is the largest form written here, RGB with alpha; a codec whose rows are
    // longer gets the remaining bytes as well.
    std::vector<unsigned char> row(static_cast<size_t>(nSourceRow)), out(std::max<size_t>(nOutRow, static_cast<size_t>(w) * 4));
    if (!bAlpha) {
        for (int y = 0; y < h; ++y) {
            ReadRowBytes(pSource.Get(), row.data(), row.size());
            if (bToRGB) {
                if (!pCS->ConvertToRGB(row.data(), out.data(), static_cast<size_t>(w), 2))
                    std::memset(out.data(), 0, out.size());
                pCodec->WriteRow(y, out.data());
            } else {
                // The codec reads nOutRow bytes, so a shorter source row is lengthened with zeros.
                // This happens once, and later reads fill the longer row.
                if (row.size() < nOutRow)
                    row.resize(nOutRow, 0);
                pCodec->WriteRow(y, row.data());
            }
        }
        // A file the codec could not finish is no export.
        return pCodec->EndImage();
    }
    BSE::CObjectPtr<IImageStream> pAlphaSource(smask.GetSampleStream());
    CColorSpace* pMaskCS = smask.GetColorSpace();
    // The soft mask goes through the same steps as the colours: padded to its full length, then
    // brought to 8 bits.
    if (pAlphaSource && smask.GetDataSize() > 0) {
        pAlphaSource->Reset();
        pAlphaSource = new CImageSizeFilter(pAlphaSource.Get(), smask.GetObject(), smask.GetDataSize(), pMaskCS);
    }
    if (pAlphaSource && smask.GetBitsPerComponent() != 8) {
        SImageFormat format{pMaskCS, smask.GetBitsPerComponent(), w, h};
        pAlphaSource = new CConvertTo8BPCFilter(pAlphaSource.Get(), &format);
    }
    if (pAlphaSource && pAlphaSource->IsValid()) {
        pAlphaSource->Reset();
        // colour has room for three bytes a pixel and so serves the grey case too, which uses only
        // the first w bytes.
        std::vector<unsigned char> alpha(static_cast<size_t>(w)), colour(static_cast<size_t>(w) * 3);
        const size_t c = bGrayAlpha ? 1 : 3;
        // Both sources advance by one row in each pass, which keeps colour and alpha in step.
        for (int y = 0; y < h; ++y) {
            ReadRowBytes(pSource.Get(), row.data(), row.size());
            ReadRowBytes(pAlphaSource.Get(), alpha.data(), alpha.size());
            const bool bConverted = bGrayAlpha ? pCS->ConvertToGray(row.data(), colour.data(), static_cast<size_t>(w))
                                               : pCS->ConvertToRGB(row.data(), colour.data(), static_cast<size_t>(w), 2);
            if (!bConverted)
                std::memset(colour.data(), 0, colour.size());
            // Colour and alpha are interleaved. For RGB, c = 3, so pixel 2 takes colour bytes 6 to
            // 8 into out[8] to out[10] and its alpha into out[11].
            for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
                std::memcpy(&out[x * (c + 1)], &colour[x * c], c);
                out[x * (c + 1) + c] = alpha[x];
            }
            pCodec->WriteRow(y, out.data());
        }
    } else {
        // Without readable alpha the file is still completed, with zero rows, but the export
        // counts as failed.
        std::fill(out.begin(), out.end(), 0);
        for (int y = 0; y < h; ++y)
            pCodec->WriteRow(y, out.data());
        pCodec->EndImage();
        return false;
    }
    return pCodec->EndImage();
}

bool CImage::ExportToStream(IImageStream* pOutput, const char* szFileName, int nCompression) {
    CObject* pObject = GetObject();
    if (BSE::IsNull(pObject) || szFileName == nullptr)
        return false;
    if (nCompression == kCodecCompressionAutomatic) {
        // Only the text after the last dot is compared, and exactly: "scan.jpeg" selects DCT,
        // while ".JPG" and unknown endings leave the choice automatic.
        const char* szDot = std::strrchr(szFileName, '.');
        if (szDot != nullptr) {
            if (std::strcmp(szDot, ".jpg") == 0 || std::strcmp(szDot, ".jpeg") == 0)
                nCompression = eCompressionDCT;
            else if (std::strcmp(szDot, ".tif") == 0 || std::strcmp(szDot, ".tiff") == 0)
                nCompression = eCompressionLZW;
        }
    }
    // Stored DCT data of a plain grey or RGB image are copied unchanged.
    CObjectPtr pFilter = (*pObject)["Filter"];
    CObjectPtr pLast = pFilter;
    // In a chain the last filter is the one that tells the format of the image data.
    if (!pFilter.IsNull() && pFilter->IsArray())
        pLast = pFilter->GetSize() > 0 ? (*pFilter)[pFilter->GetSize() - 1] : CObjectPtr();
    const int nFamily = FamilyOf(GetColorSpace());
    // The copy cannot carry masks or another resolution, so those images take the codec path, as
    // do CMYK images. FamilyOf lets an ICCBased space through when its alternate is DeviceGray or
    // DeviceRGB.
    if (nCompression == eCompressionDCT && !IsImageMask() && GetMask().IsNull() && GetSMask().IsNull() &&
        !pLast.IsNull() && pLast->IsName() && std::strcmp(pLast->GetName(), "DCTDecode") == 0 &&
        GetResolutionX() == 72 && GetResolutionY() == 72 &&
        (nFamily == DOC::eFamilyDeviceGray || nFamily == DOC::eFamilyDeviceRGB)) {
        if (BSE::IsNull(pOutput) || !pOutput->IsValid())
            return false;
        BSE::CObjectPtr<IImageStream> pRaw(pObject->GetStream());
        if (!pRaw || !pRaw->IsValid() || !pRaw->Reset())
            return false;
        if (pFilter->IsArray()) {
            CObjectPtr pParms = (*pObject)["DecodeParms"];
            // Undoes every filter but the last, so that bare DCT data remain. For [ASCII85Decode
            // DCTDecode] the loop runs once, for ASCII85Decode.
            for (int i = 0; i + 1 < pFilter->GetSize(); ++i) {
                CObjectPtr pName = (*pFilter)[i];
                // Parameters belong to the filter at the same index; without a parallel array the
                // filter gets none.
                CObjectPtr pParm = !pParms.IsNull() && pParms->IsArray() ? (*pParms)[i] : CObjectPtr();
                if (pName.IsNull() || !pName->IsName())
                    return false;
                // Each decoder reads from the one before it, so pRaw ends as the head of the whole
                // chain.
                BSE::CObjectPtr<IImageStream> pNext(CreateDecodeFilter(pRaw.Get(), pName->GetName(), pObject, pParm.Get()));
                if (!pNext)
                    return false;
                pRaw = pNext;
            }
        }
        return pOutput->CopyFrom(pRaw.Get());
    }
    CCodec* pCodec = CreateCodecForFileName(pObject->GetFile(), szFileName);
    if (pCodec == nullptr)
        return false;
    if (!pCodec->Create(pOutput)) {
        delete pCodec;
        return false;
    }
    // Set before ExportToCodec, which starts the image with BeginImage.
    pCodec->SetCompression(nCompression);
    pCodec->SetResolutionX(GetResolutionX());
    pCodec->SetResolutionY(GetResolutionY());
    const bool bOK = ExportToCodec(pCodec);
    // Closed even after a failed export, and before the codec is deleted. The file counts as
    // written only if both steps succeed.
    const bool bClosed = pCodec->Close();
    delete pCodec;
    return bOK && bClosed;
}

} // namespace PDF
