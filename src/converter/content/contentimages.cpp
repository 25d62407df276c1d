// The content-stream converter: inline images and XObjects.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/hash.h"
#include "base/messagecodes.h"
#include "colour/pdfcolorspace.h"
#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "images/filters/sizefilters.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

CObjectPtr EntryOf(CObject* pDict, const char* szShort, const char* szLong) {
    CObjectPtr p = (*pDict)[szShort];
    if (p.IsNull() && szLong != nullptr)
        p = (*pDict)[szLong];
    if (!p.IsNull() && p->IsIndirect())
        p = p->GetValueObject();
    return p;
}

bool IsTrue(const CObjectPtr& p) {
    return !p.IsNull() && p->IsBoolean() && p->GetBooleanValue();
}

bool HasName(CObject* p, const char* sz) {
    return p != nullptr && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

bool ContainsIndirect(CObject* p, int nDepth = 0) {
    if (p == nullptr || nDepth > 32)
        return false;
    if (p->IsIndirect())
        return true;
    if (p->IsArray()) {
        for (int i = 0; i < p->GetSize(); ++i)
            if (ContainsIndirect((*p)[i].Get(), nDepth + 1))
                return true;
    } else if (p->IsDictionary()) {
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
            if (ContainsIndirect(p->GetValue(i).Get(), nDepth + 1))
                return true;
    }
    return false;
}

// Cuts the strings beyond the limit among the direct entries of an inline image (in its arrays
// and dictionaries too), as the conversion cuts the strings of objects.
void CutLongEntryStrings(CConverter* pConverter, CObject* p, size_t nLimit, int nDepth) {
    if (p == nullptr || nDepth > 32 || p->IsIndirect())
        return;
    auto cut = [&](const CObjectPtr& pValue) {
        if (pValue.IsNull() || !pValue->IsString() || static_cast<size_t>(pValue->GetStringValue().GetLength()) <= nLimit)
            return CObjectPtr();
        return pConverter->ConvertString(pValue.Get());
    };
    if (p->IsDictionary()) {
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
            const CObjectPtr pValue = p->GetValue(i);
            const CObjectPtr pCut = cut(pValue);
            if (!pCut.IsNull())
                p->AddEntry(std::string(p->GetKey(i)).c_str(), pCut);
            else
                CutLongEntryStrings(pConverter, pValue.Get(), nLimit, nDepth + 1);
        }
    } else if (p->IsArray()) {
        for (int i = 0; i < p->GetSize(); ++i) {
            const CObjectPtr pValue = (*p)[i];
            const CObjectPtr pCut = cut(pValue);
            if (!pCut.IsNull())
                p->SetAt(i, pCut);
            else
                CutLongEntryStrings(pConverter, pValue.Get(), nLimit, nDepth + 1);
        }
    }
}

// Bytes the inline image needs; -1 when its sizes are not positive or exceed the image limits.
int64_t ExpectedImageSize(CObject* pDict, int nComponents, bool bMask) {
    CObjectPtr w = EntryOf(pDict, "W", "Width"), h = EntryOf(pDict, "H", "Height");
    CObjectPtr bpc = EntryOf(pDict, "BPC", "BitsPerComponent");
    if (w.IsNull() || h.IsNull() || !(w->IsInteger() || w->IsReal()) || !(h->IsInteger() || h->IsReal()))
        return -1;
    const int64_t nWidth = w->GetIntegerValue(), nHeight = h->GetIntegerValue();
    int64_t nBits = bMask ? 1 : (!bpc.IsNull() && (bpc->IsInteger() || bpc->IsReal()) ? bpc->GetIntegerValue() : 8);
    if (bMask)
        nComponents = 1;
    if (nWidth <= 0 || nHeight <= 0 || nBits <= 0 || nBits > 16 || nComponents <= 0 ||
        nWidth > BSE::GetLimit(BSE::ELimit::ImageWidth) || nHeight > BSE::GetLimit(BSE::ELimit::ImageHeight) ||
        nWidth * nHeight > BSE::GetLimit(BSE::ELimit::ImagePixels))
        return -1;
    return (nWidth * nComponents * nBits + 7) / 8 * nHeight;
}

// Bytes the stream delivers, read no further than the bound.
int64_t ReadBounded(IByteStream* pStream, int64_t nBound) {
    if (pStream == nullptr || !pStream->Reset())
        return 0;
    unsigned char buffer[8192];
    int64_t nTotal = 0;
    while (nTotal < nBound) {
        const size_t nWant = static_cast<size_t>(std::min<int64_t>(sizeof buffer, nBound - nTotal));
        const size_t n = pStream->Read(buffer, nWant);
        if (n == 0)
            break;
        nTotal += static_cast<int64_t>(n);
    }
    return nTotal;
}

// While it lives, keeps the message of the first warning of JPEG data that the handler takes
// (JPEG data that end early, or whose blocks are damaged, which the decoder completes); every
// error and warning goes on as before.
class CJpegWarningProbe : public BSE::IErrorObserver {
public:
    explicit CJpegWarningProbe(BSE::CErrorHandler* pHandler)
        : m_pHandler(pHandler), m_pPrevious(pHandler != nullptr ? pHandler->SetObserver(this) : nullptr) {}
    ~CJpegWarningProbe() override {
        if (m_pHandler != nullptr)
            m_pHandler->SetObserver(m_pPrevious);
    }
    CJpegWarningProbe(const CJpegWarningProbe&) = delete;
    CJpegWarningProbe& operator=(const CJpegWarningProbe&) = delete;

    void Notify(BSE::IError* pError) override {
        if (pError == nullptr)
            return;
        if (m_message.empty() && pError->GetCode() == MSG::kWarningInJPEGData)
            m_message = ErrorMessage(pError);
        if (m_pPrevious != nullptr)
            m_pPrevious->Notify(pError);
        else if (!m_pHandler->OnHandleError(pError))
            BSE::DeleteError(pError);
    }

    std::u16string m_message;

private:
    BSE::CErrorHandler* m_pHandler;
    BSE::IErrorObserver* m_pPrevious;
};

} // namespace

int64_t CConverterContentCopier::DecodedInlineSize(CObject* pImage, const unsigned char* pBytes, size_t nBytes,
                                                   bool bFollowed, int64_t nExpected, std::u16string* pJpegDamage) {
    BSE::CErrorHandler* pHandler = m_pConverter->GetHandler();
    uint32_t nSavedCodes = 0;
    if (pHandler != nullptr) {
        nSavedCodes = pHandler->GetReportedCodes();
        pHandler->SetLastCode(0);
        pHandler->SetReportedCodes(0);
    }
    CJpegWarningProbe probe(pHandler);
    const CObjectPtr pStreamObject = pImage->GetStreamObject();
    int64_t nActual = -1;
    {
        BSE::CObjectPtr<BSE::CMemoryStream> pBytesStream(new BSE::CMemoryStream(pBytes, nBytes));
        pBytesStream->Seek(static_cast<int64_t>(nBytes));
        if (bFollowed)
            pBytesStream->Write(reinterpret_cast<const unsigned char*>("\nEI\n"), 4);
        pBytesStream->Reset();
        pImage->SetStreamObject(CObjectPtr(new CStreamObject(pBytesStream.Get())));
        BSE::CObjectPtr<IByteStream> pDecoded(GetDecodedStream(pImage));
        const int64_t nBound = nExpected + kMaxInlineDrainedBytes;
        nActual = pDecoded ? ReadBounded(pDecoded.Get(), nBound + 1) : -1;
        if (nActual > nBound)
            nActual = -1;
        pDecoded = nullptr;
        pImage->SetStreamObject(pStreamObject);
    }
    if (pHandler != nullptr) {
        if ((pHandler->GetReportedCodes() & 0x80008000u) != 0)
            nActual = -1;
        pHandler->AddReportedCodes(nSavedCodes);
    }
    if (pJpegDamage != nullptr)
        *pJpegDamage = probe.m_message;
    return nActual;
}

void CConverterContentCopier::InlineImage(CObject* pImage) {
    if (pImage == nullptr)
        return;
    CObjectPtr pDict = pImage->GetValueObject();
    if (pDict.IsNull())
        pDict = pImage;
    CObjectPtr pStreamObject = pImage->GetStreamObject();
    BSE::CObjectPtr<IByteStream> pData(pStreamObject.IsNull() ? nullptr : pStreamObject->GetStream());
    ScopedObjectAssignment<bool> noneThrough(m_pConverter->m_bNoneThroughAlternate, true);

    // The colour space: a resource by name, else the entry itself.
    std::string csName;
    CObjectPtr cs = (*pDict)["CS"];
    if (cs.IsNull()) {
        cs = (*pDict)["ColorSpace"];
        if (!cs.IsNull())
            pDict->DeleteEntry("ColorSpace");
    }
    const char* szGiven = GetInlineImageColorSpaceName();
    if (szGiven != nullptr && m_pContext != nullptr) {
        CObjectPtr pResource = m_pContext->m_resources.GetResource("ColorSpace", szGiven);
        if (!pResource.IsNull()) {
            csName = szGiven;
            cs = pResource;
        }
    }
    if (!cs.IsNull() && cs->IsIndirect())
        cs = cs->GetValueObject();
    const bool bMask = IsTrue(EntryOf(pDict, "IM", "ImageMask"));
    // A stencil mask's samples have one bit whatever depth a damaged dictionary gives, as for an
    // image XObject: the depth is written 1, reported. (Written as given, the analysis of the
    // copy read the data for that depth, too short, and the rest of the content as operators.)
    if (bMask && m_pConverter->ReportStencilMaskBits(pDict.Get()))
        pDict->AddEntry((*pDict)["BPC"].IsNull() ? "BitsPerComponent" : "BPC",
                        CObjectPtr(new CIntegerObject(1)));
    CColorSpace* pSpace = nullptr;
    int nDeviceFamily = DeviceFamilyOfName(cs.Get());
    if (!bMask && !cs.IsNull()) {
        if (nDeviceFamily >= 0)
            cs = new CNameObject(DeviceNameOfFamily(nDeviceFamily));
        pSpace = CreateColorSpace(m_pDocument, cs.Get());
        // A space viewers cannot read for how it is built (a space named as its own base, a
        // base that is a number), or one of no components (also as an Indexed space's base),
        // paints no image: the image is removed.
        if (pSpace != nullptr && (m_pConverter->ColorSpaceFault(pSpace) != 0 || CConverter::HasNoComponents(pSpace))) {
            const BSE::CError text(MSG::kColorSpaceIsInvalid);
            m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
            return;
        }
    }
    // A DeviceN space the copy cannot keep (more colorants than the level accepts, a colorant
    // named All; a Separation space of All or None under an output intent of another family),
    // also as an Indexed space's base, is painted through its alternate: the samples go through
    // the tint transform (an Indexed space's lookup does), as for an image XObject. One the copy
    // cannot paint so (without alternate or tint transform, or whose colour-key mask gives ranges
    // of the tints) leaves the image out, reported.
    CDeviceNColorSpace* pTintOf = nullptr;
    CObjectPtr pThroughSpace;
    if (!bMask && pSpace != nullptr) {
        const bool bIndexed = pSpace->GetFamily() == DOC::eFamilyIndexed;
        CColorSpace* pDeviceN = bIndexed ? pSpace->GetBase() : pSpace;
        if (const uint32_t nFault = m_pConverter->DeviceNKeptFault(pDeviceN); nFault != 0) {
            CObjectPtr pMaskEntry = EntryOf(pDict, "Mask", nullptr);
            CDeviceNColorSpace* pThrough = m_pConverter->PaintedThroughAlternate(pDeviceN);
            if (pThrough != nullptr && (bIndexed || pMaskEntry.IsNull() || !pMaskEntry->IsArray()))
                pThroughSpace = m_pConverter->ConvertImageSpaceThroughAlternate(cs.Get());
            if (pThroughSpace.IsNull()) {
                m_pConverter->ReportDeviceNNotKept(pDeviceN, nFault, 2);
                return;
            }
            if (!bIndexed)
                pTintOf = pThrough;
        }
    }
    // A space whose tint transform cannot be evaluated (also as an Indexed space's base) paints
    // no image, as for an image XObject: poppler and MuPDF paint nothing for it.
    if (!bMask && pSpace != nullptr && m_pConverter->HasRejectedTintTransform(cs.Get())) {
        const BSE::CError text(MSG::kFunctionIsInvalid);
        m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return;
    }
    const int nComponents = bMask ? 1 : pSpace != nullptr ? pSpace->GetComponentCount() : 0;
    const int64_t nExpected = ExpectedImageSize(pDict.Get(), nComponents, bMask);
    if (nExpected < 0) {
        // Declared sizes that no image may have: the image is removed, not padded.
        const BSE::CError text(MSG::kRemoveCorruptImageThatCannotBe);
        m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return;
    }

    // Recoding: forbidden compression, or data that does not decode to the full size.
    CObjectPtr pFilter = EntryOf(pDict, "F", "Filter");
    bool bRecode = false;
    bool bNamed = false;
    auto testName = [&](CObject* p) {
        if (p == nullptr || !p->IsName())
            return;
        bNamed = true;
        const char* sz = p->GetName();
        if (std::strcmp(sz, "LZW") == 0 || std::strcmp(sz, "LZWDecode") == 0 ||
            (m_bPdfA1Limits && std::strcmp(sz, "JPXDecode") == 0))
            bRecode = true;
    };
    if (!pFilter.IsNull() && pFilter->IsName()) {
        testName(pFilter.Get());
    } else if (!pFilter.IsNull() && pFilter->IsArray()) {
        for (int i = 0; i < pFilter->GetSize(); ++i)
            testName((*pFilter)[i].Get());
    }
    // The damage of JPEG data that the decoder completes (its warning), reported where the data
    // are written anew from what decodes.
    std::u16string jpegDamage;
    if (!bRecode) {
        int64_t nActual = 0;
        if (!bNamed) {
            nActual = pData ? pData->GetLength() : 0;
        } else {
            // Data that the copy keeps as they are must decode cleanly to their end, read as far
            // as the parser reads past the image's bytes: a decoding that reports an error or a
            // warning, or goes on beyond that, recodes.
            // The copy writes "EI" right after the data, and its analysis reads the data on
            // into it: data whose decoder stops only where they end (CCITT data cut before
            // their end of block, with the rest of the content) decode cleanly alone but not
            // in the copy. They are decoded followed by what the copy writes after them.
            std::vector<unsigned char> bytes;
            if (pData && pData->Reset()) {
                unsigned char buffer[8192];
                for (size_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;)
                    bytes.insert(bytes.end(), buffer, buffer + n);
            }
            nActual = DecodedInlineSize(pImage, bytes.data(), bytes.size(), true, nExpected, &jpegDamage);
            // So do data that hold an "EI" after the place where their decoding ends (bytes after
            // a Flate stream's end, which a damaged file's content ran into): a reader looks for
            // the "EI" from where its decoders stopped reading ahead, which depends on how it
            // buffers the content, and may end the data at that "EI" or at the copy's own. (Kept,
            // the analysis of the copy ended them at the inner "EI" and read the bytes after it
            // as operators, where that of the input had read on to the end.) The data before the
            // last "EI" in them decode to the whole image exactly when the decoding ends before it.
            // (JPEG data cut before their end marker decode with a warning.)
            size_t nInner = bytes.size();
            while (nInner >= 2 && !(bytes[nInner - 2] == 'E' && bytes[nInner - 1] == 'I'))
                --nInner;
            std::u16string cutDamage;
            if (nActual >= nExpected && nInner >= 2 &&
                DecodedInlineSize(pImage, bytes.data(), nInner - 2, false, nExpected, &cutDamage) >= nExpected &&
                cutDamage.empty())
                nActual = -1;
        }
        bRecode = nActual < nExpected;
        if (!bRecode)
            jpegDamage.clear();
    }
    if (bRecode) {
        // Data that give far less than the image claims are not padded into a full-size image
        // of nothing: the image is removed.
        if (BSE::CObjectPtr<IByteStream> pProbe(GetDecodedStream(pImage));
            YieldsFarLessThanClaimed(pProbe.Get(), nExpected)) {
            const BSE::CError text(MSG::kRemoveCorruptImageThatCannotBe);
            m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
            return;
        }
        if (!jpegDamage.empty())
            m_pConverter->AddConversionEvent(2, 1, jpegDamage);
        BSE::CObjectPtr<IByteStream> pDecoded(GetDecodedStream(pImage));
        if (!pDecoded)
            pDecoded = new BSE::CMemoryStream();
        pData = new CImageSizeFilter(pDecoded.Get(), this, nExpected,
                                     pSpace != nullptr ? pSpace : m_pDocument->GetCachedDeviceGray());
        for (const char* szKey : {"F", "Filter", "DP", "DecodeParms"})
            pDict->DeleteEntry(szKey);
    }

    if (pTintOf != nullptr) {
        // (Data the copy keeps as they are are decoded here, to the size the image claims.)
        if (!bRecode) {
            BSE::CObjectPtr<IByteStream> pDecoded(GetDecodedStream(pImage));
            if (!pDecoded)
                pDecoded = new BSE::CMemoryStream();
            pData = new CImageSizeFilter(pDecoded.Get(), this, nExpected, pSpace);
            for (const char* szKey : {"F", "Filter", "DP", "DecodeParms"})
                pDict->DeleteEntry(szKey);
        }
        CObjectPtr pBits = EntryOf(pDict, "BPC", "BitsPerComponent");
        const int nBits = !pBits.IsNull() && pBits->IsInteger() ? static_cast<int>(pBits->GetIntegerValue()) : 8;
        CObjectPtr pWidth = EntryOf(pDict, "W", "Width"), pHeight = EntryOf(pDict, "H", "Height");
        pData = m_pConverter->TintMappedSamples(pTintOf, pData.Get(), EntryOf(pDict, "D", "Decode").Get(), nBits,
                                                static_cast<int>(pWidth->GetIntegerValue()),
                                                static_cast<int>(pHeight->GetIntegerValue()));
        if (!pData) {
            m_pConverter->ReportDeviceNNotKept(pTintOf, m_pConverter->DeviceNKeptFault(pTintOf), 2);
            return;
        }
        for (const char* szKey : {"BPC", "BitsPerComponent", "D", "Decode"})
            pDict->DeleteEntry(szKey);
        pDict->AddEntry("BPC", CObjectPtr(new CIntegerObject(8)));
    }

    // The colour space of the output.
    CObjectPtr pConverted;
    if (bMask) {
        MakeGrayExplicit(false, true);
    } else if (!pThroughSpace.IsNull()) {
        pConverted = pThroughSpace;
    } else if (!cs.IsNull()) {
        pConverted = m_pConverter->CopyColorSpace(cs.Get());
    }
    char cKind = 'n';
    if (csName.empty() && !cs.IsNull() && cs->IsName() && (pConverted.IsNull() || !pConverted->IsName()) &&
        nDeviceFamily >= 0) {
        csName = kDeviceSpaceNames[nDeviceFamily];
        cKind = 'm';
    }
    if (csName.empty() && ContainsIndirect(pConverted.Get())) {
        char szKey[128];
        if (!GetColorSpaceKey(pConverted.Get(), szKey, sizeof szKey))
            throw new BSE::CError(MSG::kAnalysisHasBeenStopped);
        BSE::CHashMD5 md5;
        md5.Update(szKey, std::strlen(szKey));
        unsigned char digest[16];
        md5.Final(digest);
        char szHex[33];
        EncodeHex(digest, sizeof digest, szHex, sizeof szHex);
        csName.assign(szHex, 8);
        cKind = 'm';
    }
    if (!csName.empty()) {
        if (pConverted.IsNull()) {
            pDict->DeleteEntry("CS");
        } else {
            const std::string placed = PlaceResource("ColorSpace", cKind, csName, pConverted);
            pDict->AddEntry("CS", CObjectPtr(new CNameObject(placed.c_str())));
        }
    } else if (pConverted.IsNull()) {
        pDict->DeleteEntry("CS");
    } else {
        pDict->AddEntry("CS", pConverted);
    }
    if (!IsUncoloured()) {
        if (bMask) {
            CColorSpace* pFill = m_state.m_pFillColorSpace;
            if (pFill != nullptr && pFill->GetObject() != nullptr)
                m_pConverter->CopyColorSpaceResources(InputResources(), OutputResources(), pFill->GetObject());
        } else if (!pConverted.IsNull()) {
            m_pConverter->CopyColorSpaceResources(InputResources(), OutputResources(), pConverted.Get());
        }
    }
    if (m_pTarget != nullptr && m_pTarget->GetCompliance() != nullptr && m_pTarget->GetCompliance()->IsPDFA()) {
        m_pConverter->ReportShownInterpolation(IsTrue(EntryOf(pDict, "I", "Interpolate")), pDict.Get(), pDict.Get());
        pDict->DeleteEntry("I");
        pDict->DeleteEntry("Interpolate");
        // Alternate images and OPI go, as from an image XObject (viewers draw the image itself).
        pDict->DeleteEntry("Alternates");
        pDict->DeleteEntry("OPI");
        // A rendering intent that PDF/A does not know goes, as from an image XObject.
        CObjectPtr pIntent = (*pDict)["Intent"];
        if (!pIntent.IsNull() && !IsStandardRenderingIntent(pIntent.Get()))
            pDict->DeleteEntry("Intent");
    }
    CutLongEntryStrings(m_pConverter, pDict.Get(), MaxPdfAStringBytes(m_pConverter->m_compliance.GetPart()), 0);
    WritePendingColors();
    if (pData)
        pData->Reset();
    if (HasRoomFor(InlineImageBytes(pData.Get())))
        m_pGenerator->WriteInlineImage(pDict, pData.Get());
}

void CConverterContentCopier::PaintXObject(const char* szName) {
    ScopedObjectAssignment<const void*> scope(m_pConverter->m_keyTag, XObjectTag);
    if (szName == nullptr)
        return;
    CObjectPtr pX = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (pX.IsNull() || !pX->IsDictionary()) {
        ReportName(MSG::kNameOfAXobjectResourceIs, szName);
        return;
    }
    CObjectPtr pOC = (*pX)["OC"];
    if (!m_bIgnoreOptionalContent && !pOC.IsNull() && !m_pDocument->IsContentVisible(pOC.Get()))
        return;
    CObjectPtr pSubtype = (*pX)["Subtype"];
    CObjectPtr pWidth = (*pX)["Width"];
    const bool bImage =
        HasName(pSubtype.Get(), "Image") || (pSubtype.IsNull() && !pWidth.IsNull() && pWidth->IsInteger());
    if (bImage) {
        const bool bMask = IsTrue((*pX)["ImageMask"]) || IsTrue((*pX)["IM"]);
        if (bMask) {
            ApplyRequestedColors(false, true);
            MakeGrayExplicit(false, true);
        }
        m_pConverter->m_bError = false;
        COCRContentProcessor::PaintImageXObject(szName);
        if (m_pConverter->m_bError) {
            const std::u16string message = ToUtf16(m_pConverter->m_errorText.c_str());
            ReportMessage(m_pConverter->GetErrorContext(), MSG::kOCRError_0643000C, Ucs(message));
            throw new BSE::CError(MSG::kOCRError_8A0E0002, "msg", m_pConverter->m_errorText.c_str());
        }
        if (pX->GetObjNumber() > 0) {
            auto* pSource = dynamic_cast<CFileImpl*>(pX->GetFile());
            CObjectPtr pCopy =
                pSource != nullptr ? m_pConverter->GetOutputFile()->GetCopiedObject(pSource, pX->GetObjNumber())
                                   : CObjectPtr();
            if (!pCopy.IsNull() && !bMask)
                m_pConverter->CopyColorSpaceResources(InputResources(), OutputResources(), pCopy["ColorSpace"].Get());
            // The interpolation PDF/A drops, of the image and of its soft mask, as drawn here.
            if (!pCopy.IsNull()) {
                m_pConverter->ReportShownInterpolation(IsTrue(EntryOf(pX.Get(), "Interpolate", nullptr)), pX.Get(),
                                                       pCopy.Get());
                CObjectPtr pSoftMask = EntryOf(pX.Get(), "SMask", nullptr);
                CObjectPtr pMaskCopy = pCopy["SMask"];
                if (!pSoftMask.IsNull() && pSoftMask->IsDictionary() && !pMaskCopy.IsNull())
                    m_pConverter->ReportShownInterpolation(IsTrue(EntryOf(pSoftMask.Get(), "Interpolate", nullptr)),
                                                           pSoftMask.Get(), pMaskCopy.Get());
            }
        }
        return;
    }
    CObjectPtr pGroup = (*pX)["Group"];
    if (m_bFillTransparency && m_state.m_dFillAlpha < kInvisiblePaintAlpha && !pGroup.IsNull() &&
        HasName(pGroup["S"].Get(), "Transparency")) {
        // An invisible transparency group: only its box, as a path that paints nothing.
        BSE::CRect box(0, 0, 0, 0);
        CObjectPtr pBox = (*pX)["BBox"];
        if (!pBox.IsNull() && pBox->IsArray() && pBox->GetSize() == 4) {
            double v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = pBox[i].IsNull() ? 0 : pBox[i]->GetRealValue();
            box = BSE::CRect(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
        }
        double m[6] = {1, 0, 0, 1, 0, 0};
        CObjectPtr pMatrix = (*pX)["Matrix"];
        if (!pMatrix.IsNull() && pMatrix->IsArray() && pMatrix->GetSize() == 6)
            for (int i = 0; i < 6; ++i)
                m[i] = pMatrix[i].IsNull() ? m[i] : pMatrix[i]->GetRealValue();
        const bool bIdentity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
        if (!bIdentity) {
            m_pGenerator->SaveGraphicsState();
            m_pGenerator->ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
        }
        Rectangle(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
        EndPath();
        if (!bIdentity)
            m_pGenerator->RestoreGraphicsState();
        return;
    }
    std::vector<CObject*>& stack = m_pConverter->m_formStack;
    for (CObject* p : stack) {
        if (p == pX.Get() || (pX->GetObjNumber() > 0 && p->GetObjNumber() == pX->GetObjNumber() &&
                              p->GetFile() == pX->GetFile())) {
            const BSE::CError text(MSG::kFormXobjectContainsItself, "name", szName);
            m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
            return;
        }
    }
    stack.push_back(pX.Get());
    struct SPop {
        std::vector<CObject*>& s;
        ~SPop() { s.pop_back(); }
    } pop{stack};
    if (stack.size() > 49) {
        const BSE::CError text(MSG::kAnalysisHasBeenStopped);
        m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return;
    }
    ApplyRequestedColors(true, true);
    FlushHorizontalScaling(true);
    CObjectPtr pCopy = m_pConverter->ConvertFormXObject(pX.Get(), this);
    if (pCopy.IsNull())
        return;
    BSE::CBasicString<char> limited;
    const char* szWritten = szName;
    if (CName::LimitLength(limited, szName))
        szWritten = limited.GetData();
    CContentCopier::PaintXObject(EnterResource("XObject", szWritten, pCopy));
    if (const auto it = m_pConverter->m_formPendingClips.find(pCopy->GetObjNumber());
        pCopy->GetObjNumber() > 0 && it != m_pConverter->m_formPendingClips.end())
        ContinuePendingClip(it->second);
}

} // namespace PDF
