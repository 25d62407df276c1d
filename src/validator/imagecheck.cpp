// The image and XObject checks: image dictionaries, masks and soft masks, their sample data
// (read once per image, in blocks) and colour spaces.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/messagecodes.h"
#include "images/object/image.h"
#include "pdf/objects/streamdata.h"
#include "validator/contentchecks.h"
#include "validator/sharedchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// CheckImage hands this table to CheckKeys for every image that is not a thumbnail, masks
// included. Only Subtype, Width and Height are required here; ColorSpace and BitsPerComponent
// depend on whether the image is a mask, so CheckImage tests those itself. The numbers are on the
// scale of the compliance code: Mask carries 0x1300, and CheckImage looks into Mask only when the
// code is above 0x12FF. The two places have to agree when either changes.
const CValidator::KeySpec kImageKeys[] = {
    {"Type", kName, 0, "XObject"},
    {"Subtype", kName | kRequired, 0, "Image"},
    {"Width", kInteger | kRequired, 0, nullptr},
    {"Height", kInteger | kRequired, 0, nullptr},
    {"ColorSpace", kName | kArray, 0, nullptr},
    {"BitsPerComponent", kInteger, 0, nullptr},
    {"Intent", kName, 0x1100, nullptr},
    {"ImageMask", kBoolean, 0, nullptr},
    {"Mask", kStream | kArrayOfInt, 0x1300, nullptr},
    {"Decode", kArrayOfReal, 0, nullptr},
    {"Interpolate", kBoolean, 0, nullptr},
    {"Alternates", kArray, 0x1300, nullptr},
    {"SMask", kStream, 0x1400, nullptr},
    {"SMaskInData", kInteger, 0x1500, nullptr},
    {"Name", kName, 0, nullptr},
    {"StructParent", kInteger, 0x1300, nullptr},
    {"ID", kString, 0x1300, nullptr},
    {"OPI", kDict, 0x1200, nullptr},
    {"Metadata", kStream, 0x1400, nullptr},
    {"OC", kDict, 0x1500, nullptr},
};

// The same keys as for a full image, but Subtype is optional and everything after Decode is marked
// kNotRecommended. A key added to the image table usually needs its counterpart here, since
// CheckImage picks one table or the other and does not combine them.
const CValidator::KeySpec kThumbnailKeys[] = {
    {"Type", kName, 0, "XObject"},
    {"Subtype", kName, 0, "Image"},
    {"Width", kInteger | kRequired, 0, nullptr},
    {"Height", kInteger | kRequired, 0, nullptr},
    {"ColorSpace", kName | kArray, 0, nullptr},
    {"BitsPerComponent", kInteger, 0, nullptr},
    {"Decode", kArrayOfReal, 0, nullptr},
    {"Intent", kName | kNotRecommended, 0x1100, nullptr},
    {"ImageMask", kBoolean | kNotRecommended, 0, nullptr},
    {"Mask", kStream | kArrayOfInt | kNotRecommended, 0x1300, nullptr},
    {"Interpolate", kBoolean | kNotRecommended, 0, nullptr},
    {"Alternates", kArray | kNotRecommended, 0x1300, nullptr},
    {"SMask", kStream | kNotRecommended, 0x1400, nullptr},
    {"SMaskInData", kInteger | kNotRecommended, 0x1500, nullptr},
    {"Name", kName | kNotRecommended, 0, nullptr},
    {"StructParent", kInteger | kNotRecommended, 0x1300, nullptr},
    {"ID", kString | kNotRecommended, 0x1300, nullptr},
    {"OPI", kDict | kNotRecommended, 0x1200, nullptr},
    {"Metadata", kStream | kNotRecommended, 0x1400, nullptr},
    {"OC", kDict | kNotRecommended, 0x1500, nullptr},
};

// An extra pass over the dictionary of a Mask or SMask, made before CheckImage runs on it. That
// nested call applies the full image table as well, so this one lists only the entries that have
// no business in a mask and says nothing about Width, Height and the like.
const CValidator::KeySpec kMaskKeys[] = {
    {"Mask", kStream | kArrayOfInt | kNotRecommended, 0x1300, nullptr},
    {"SMask", kStream | kNotRecommended, 0x1400, nullptr},
    {"SMaskInData", kInteger | kNotRecommended, 0x1500, nullptr},
    {"Name", kName | kNotRecommended, 0, nullptr},
    {"StructParent", kInteger | kNotRecommended, 0x1300, nullptr},
    {"ID", kString | kNotRecommended, 0x1300, nullptr},
    {"OPI", kDict | kNotRecommended, 0x1200, nullptr},
    {"Metadata", kStream | kNotRecommended, 0x1400, nullptr},
    {"OC", kDict | kNotRecommended, 0x1500, nullptr},
};

// Sample data are read in blocks of at most this size.
constexpr size_t kMaxSampleBlock = size_t(1) << 16;
// The most decoded bytes read past an image's samples to find the end of its data.
constexpr int64_t kMaxDataPastSamples = int64_t(1) << 16;

// Feeds a direct value of an image's decoding entries into the hash; false for one that holds
// a stream or nests deeper than a few levels (such data are not recorded).
bool FeedValue(BSE::CHashFunction& hash, CObject* pValue, int nDepth) {
    // An absent entry feeds nothing and still succeeds. ImageDataDigest hashes the key's name
    // first, so a missing entry keeps its own place in the digest.
    if (pValue == nullptr)
        return true;
    // Holds the resolved object for the rest of the call; pValue is a bare pointer into it once an
    // indirect value has been followed.
    CObjectPtr pHeld;
    if (pValue->IsIndirect()) {
        if (pValue->IsStream())
            return false;
        pHeld = pValue->GetValueObject();
        pValue = pHeld.Get();
        if (pValue == nullptr)
            return true;
    }
    // The depth bound also ends the recursion for containers that refer back to themselves: the
    // entry itself is depth 0, and a value at depth 9 makes the whole digest fail.
    if (nDepth > 8 || pValue->IsStream())
        return false;
    // A prefix gives the kind, so that values which print alike stay apart: the integer 1 becomes
    // "i1", the real 1 becomes "r1.000000" and the name 1 becomes "/1". Strings carry their length
    // because they may hold zero bytes; an empty one gives "s0:", so text stays empty only for the
    // kinds handled further down.
    std::string text;
    if (pValue->IsName())
        text = std::string("/") + pValue->GetName();
    else if (pValue->IsInteger())
        text = "i" + std::to_string(pValue->GetIntegerValue());
    else if (pValue->IsReal())
        text = "r" + std::to_string(pValue->GetRealValue());
    else if (pValue->IsBoolean())
        text = pValue->GetBooleanValue() ? "true" : "false";
    else if (pValue->IsString())
        text = "s" + std::to_string(pValue->GetLength()) + ":" +
               std::string(reinterpret_cast<const char*>(pValue->GetStringValue().GetData()),
                           static_cast<size_t>(pValue->GetLength()));
    if (!text.empty()) {
        // The terminating zero is hashed too, which separates neighbours: the integers 1 and 23 do
        // not run together into the same bytes as 12 and 3.
        hash.Update(text.data(), text.size() + 1);
        return true;
    }
    if (pValue->IsArray()) {
        // The brackets record the nesting, so [1 [2]] and [1 2] give different digests.
        hash.Update("[", 1);
        for (int i = 0; i < pValue->GetSize(); ++i)
            if (!FeedValue(hash, (*pValue)[i].Get(), nDepth + 1))
                return false;
        hash.Update("]", 1);
        return true;
    }
    if (pValue->IsDictionary()) {
        hash.Update("<<", 2);
        // Keys are fed in the order the dictionary yields them. The same entries in another order
        // can therefore give another digest, which costs a second decoding but does not change
        // what is found.
        for (int i = pValue->GetBegin(); i != pValue->GetEnd(); i = pValue->GetNext(i)) {
            const char* szKey = pValue->GetKey(i);
            hash.Update(szKey, std::char_traits<char>::length(szKey) + 1);
            if (!FeedValue(hash, pValue->GetValue(i).Get(), nDepth + 1))
                return false;
        }
        hash.Update(">>", 2);
        return true;
    }
    // Whatever is none of the kinds above is fed as a null, terminator included, so that it still
    // takes up a position within an array.
    hash.Update("null", 5);
    return true;
}

// The digest of an image's encoded data, of the entries its decoding and its size depend on,
// of the samples' expected length and of the part checked; false when the data are not read
// from a file (data waiting to be encoded) or an entry holds a stream (JBIG2 globals, say).
bool ImageDataDigest(CObject* pImage, int64_t nExpected, int nPart, CDecodedImageRecord::CDigest& digest) {
    CObjectPtr pStreamObject = pImage->GetStreamObject();
    if (pStreamObject.IsNull())
        return false;
    if (BSE::CObjectPtr<IByteStream> pWaiting(pStreamObject->OnGetDecodedStream()); pWaiting)
        return false;
    // The bytes hashed are the encoded ones, so making the digest needs no decoding of the image.
    BSE::CObjectPtr<IByteStream> pRaw(pStreamObject->GetStream());
    if (!pRaw || !pRaw->IsValid() || !pRaw->Reset())
        return false;
    BSE::CHashMD5 hash;
    // Long and abbreviated spellings are both fed, each after its own name. A value moved from
    // Width to W therefore changes the digest even though the value is the same.
    for (const char* szKey : {"Filter", "F", "DecodeParms", "DP", "Width", "W", "Height", "H", "BitsPerComponent",
                              "BPC", "ImageMask", "IM", "SMaskInData"}) {
        hash.Update(szKey, std::char_traits<char>::length(szKey) + 1);
        if (!FeedValue(hash, (*pImage)[szKey].Get(), 0))
            return false;
    }
    // Of the colour space only its presence counts: two images that differ only in the space they
    // name, with equal expected length, share a digest. For 30000 expected bytes at part 2 with a
    // colour space the text is "30000 2 1". The part is in it because the same data may be
    // acceptable at one part and not at another.
    const std::string facts = std::to_string(nExpected) + " " + std::to_string(nPart) + " " +
                              ((*pImage)["ColorSpace"].IsNull() && (*pImage)["CS"].IsNull() ? "0" : "1");
    hash.Update(facts.data(), facts.size() + 1);
    std::vector<unsigned char> buffer(kMaxSampleBlock);
    size_t n = 0;
    while ((n = pRaw->Read(buffer.data(), buffer.size())) > 0)
        hash.Update(buffer.data(), n);
    hash.Final(digest.data());
    return true;
}

} // namespace

// Decides whether CheckImageData should gather the decoded samples for later use. The bound
// applies to the sum over all kept images, so an image that would take m_nKeptBytes past
// kMaxKeptSampleBytes is refused even when it is small by itself.
bool CDecodedImageRecord::KeepsSamplesOf(CObject* pImage, int64_t nBytes) const {
    if (!m_bKeepSamples || nBytes <= 0 || m_nKeptBytes + nBytes > kMaxKeptSampleBytes || pImage == nullptr)
        return false;
    CObjectPtr pFilter = (*pImage)["Filter"];
    if (!pFilter.IsNull() && pFilter->IsIndirect())
        pFilter = pFilter->GetValueObject();
    // Only a lone JPXDecode qualifies, written as a name or as an array of one. A chain such as
    // [FlateDecode JPXDecode] is turned away by its size before the names are looked at.
    if (pFilter.IsNull() || (pFilter->IsArray() && pFilter->GetSize() != 1) ||
        !FiltersAmong(pFilter.Get(), {"JPXDecode"}, true))
        return false;
    // With a nonzero SMaskInData the samples are not kept; a missing entry, or one that is not an
    // integer, counts as zero.
    CObjectPtr pInData = (*pImage)["SMaskInData"];
    return pInData.IsNull() || !pInData->IsInteger() || pInData->GetIntegerValue() == 0;
}

// Tests a Filter entry, a single name or an array of names, against a list. bAll selects between
// "every filter is listed" and "at least one is". A missing filter gives false either way, so an
// image without a Filter counts neither as plain nor as anything else.
bool FiltersAmong(CObject* pFilter, std::initializer_list<const char*> names, bool bAll) {
    CObjectPtr pValue(pFilter);
    if (pValue && pValue->IsIndirect())
        pValue = pValue->GetValueObject();
    if (pValue.IsNull())
        return false;
    if (!pValue->IsArray())
        return IsNameOneOf(pValue.Get(), names);
    // One comparison serves both modes by stopping at the first name that settles the answer. With
    // bAll, a name outside the list differs from true and gives false; without it, a listed name
    // differs from false and gives true.
    for (int i = 0; i < pValue->GetSize(); ++i)
        if (IsNameOneOf((*pValue)[i].Get(), names) != bAll)
            return !bAll;
    // Reaching the end means all names were listed (bAll) or none was. An empty array is kept from
    // passing as "all listed".
    return bAll && pValue->GetSize() > 0;
}

// True when the whole chain consists of these general-purpose filters, in long or short spelling.
// ReadsToEndPastSamples reads on past the samples for such data alone, and only such images can
// get kObjectDecodesCleanly.
bool HasOnlyPlainFilters(CObject* pFilter) {
    return FiltersAmong(pFilter, {"FlateDecode", "Fl", "LZWDecode", "LZW", "ASCIIHexDecode", "AHx", "ASCII85Decode",
                                  "A85", "RunLengthDecode", "RL"},
                        true);
}

namespace {

// The size of the blocks the data of images are read in.
size_t SampleBlock(IByteStream* pData) {
    // The stream's own block size is used when it is between 1 and 65536; 0 or anything larger
    // becomes 65536, which bounds the buffer whatever the stream says.
    const size_t nBlock = pData->GetBlockSize();
    return nBlock == 0 || nBlock > kMaxSampleBlock ? kMaxSampleBlock : nBlock;
}

// Reads the decoded data of an image as far as its samples (nExpected bytes), in blocks,
// gathering them in pKept when given; gives the bytes read.
int64_t ReadImageSamples(IByteStream* pData, int64_t nExpected, std::vector<unsigned char>* pKept) {
    const size_t nBlock = SampleBlock(pData);
    std::vector<unsigned char> buffer(nBlock);
    int64_t nRead = 0;
    while (nRead < nExpected) {
        // The last request is cut to what is still missing, so the stream stands exactly at the
        // end of the samples afterwards and ReadsToEndPastSamples can go on from there. With
        // blocks of 4096 and 10000 bytes expected, full reads take 4096, 4096 and 1808.
        const size_t nWant = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(nBlock), nExpected - nRead));
        const size_t n = pData->Read(buffer.data(), nWant);
        // Data that end early are no error at this point. The caller compares the returned count
        // with nExpected.
        if (n == 0)
            break;
        nRead += static_cast<int64_t>(n);
        if (pKept != nullptr)
            pKept->insert(pKept->end(), buffer.data(), buffer.data() + n);
    }
    return nRead;
}

// Whether the data, read as far as their samples, are read as far as the check of image data
// reads them: data of the quick filters are read on to their end (within a bound past the
// samples), so that the copy knows whether they decode cleanly without decoding them again;
// what lies past the samples is no finding of the check (the copy reports it): its errors are
// kept from the handler, and the codes it reported are as before. The check reads other data
// as far as their samples.
bool ReadsToEndPastSamples(IByteStream* pData, CObject* pFilter, BSE::CErrorHandler* pHandler) {
    // Other filters, and images without any, count as read far enough once their samples are in,
    // so the stream is not touched here.
    if (!HasOnlyPlainFilters(pFilter))
        return true;
    // Taken before the probe is set up, so that the codes can be put back to the state the samples
    // left them in if the tail of the data goes wrong.
    const uint32_t nCodesBefore = pHandler != nullptr ? pHandler->GetReportedCodes() : 0;
    CStreamDataErrorProbe probe(pHandler);
    std::vector<unsigned char> buffer(SampleBlock(pData));
    int64_t nPast = 0;
    size_t n = 0;
    // The bound is tested before each read, so up to one block more than kMaxDataPastSamples may
    // be read. Data that run past the bound leave n above zero, and the return below then gives
    // false because their end was not reached.
    while (nPast <= kMaxDataPastSamples && (n = pData->Read(buffer.data(), buffer.size())) > 0)
        nPast += static_cast<int64_t>(n);
    // Nor do such errors mark the image for writing anew.
    if (probe.HasSeenError() && pHandler != nullptr)
        pHandler->SetReportedCodes(nCodesBefore);
    return n == 0 && nPast <= kMaxDataPastSamples && !probe.HasSeenError();
}

// Whether the codes reported while an image's data were read mark it for writing anew: an
// error, or at PDF/A a warning the standard rejects.
bool CodesMarkDataForWritingAnew(uint32_t nCodes, bool bPDFA) {
    // An error has the top bit set, which makes the code negative as a signed number. 0x80410607
    // therefore marks the data in any mode, while 0x00418607 does so only at PDF/A, through bit
    // 0x8000.
    return static_cast<int32_t>(nCodes) < 0 || (bPDFA && (nCodes & 0x8000));
}

} // namespace

// Does the reading part of CheckImageData without a validator: it gives the object flags back
// instead of storing them and reports no issue about the length. Both have to derive the flags
// alike, so a change to the rules in one belongs in the other too.
uint32_t ReadImageDataFlags(CObject* pImage, BSE::CErrorHandler* pHandler, bool bPDFA) {
    if (pImage == nullptr || !pImage->IsStream())
        return 0;
    CImage image{CObjectPtr(pImage)};
    const int64_t nExpected = image.GetDataSize();
    const uint32_t nCodesBefore = pHandler != nullptr ? pHandler->GetReportedCodes() : 0;
    // The codes start from zero so that only what this image's data report decides its flags. The
    // earlier ones are combined with the new ones again below, and the caller loses none.
    if (pHandler != nullptr)
        pHandler->SetReportedCodes(0);
    CObjectPtr pFilter = (*pImage)["Filter"];
    int64_t nRead = 0;
    bool bDecodedToEnd = false;
    if (nExpected > 0) {
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pImage));
        if (pData && pData->IsValid()) {
            nRead = ReadImageSamples(pData.Get(), nExpected, nullptr);
            // The order matters: the tail is read only after the samples came in full, since data
            // that end early have nothing left to read.
            bDecodedToEnd = nRead == nExpected && ReadsToEndPastSamples(pData.Get(), pFilter.Get(), pHandler);
        }
    }
    const uint32_t nCodes = pHandler != nullptr ? pHandler->GetReportedCodes() : 0;
    if (pHandler != nullptr)
        pHandler->SetReportedCodes(nCodesBefore | nCodes);
    // The data count as read even when no decoder could be made. Such an image gets the flag for
    // short data as well, because nRead stays 0.
    uint32_t nFlags = kObjectImageDataRead;
    if (bDecodedToEnd && nCodes == 0 && HasOnlyPlainFilters(pFilter.Get()))
        nFlags |= kObjectDecodesCleanly;
    // An expected size of zero or less means the size could not be worked out from the dictionary,
    // and it is treated like data that are too short.
    if (nExpected <= 0 || nRead < nExpected)
        nFlags |= 0x100;
    if (CodesMarkDataForWritingAnew(nCodes, bPDFA))
        nFlags |= 0x80;
    return nFlags;
}

// The result tells whether the data were examined by this call, not whether they are good;
// CheckImage uses it to test BitsPerComponent once per object. An image without an object number
// cannot be remembered and is read at each use.
bool CValidator::CheckImageData(const CObjectPtr& pImage, bool bDrawn) {
    const int nObj = ObjectNumber(pImage.Get());
    if (nObj != 0 && (GetObjectFlags(nObj) & kObjectImageDataRead))
        return false;
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    if (nObj != 0)
        SetObjectFlags(nObj, kObjectImageDataRead);
    CImage image(pImage);
    const int64_t nExpected = image.GetDataSize();
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(this);
    // Cleared so that the tests after the read see only what this image reported. Unlike
    // ReadImageDataFlags, this method does not put the former codes back.
    if (pHandler != nullptr) {
        pHandler->SetLastCode(0);
        pHandler->SetReportedCodes(0);
    }
    int64_t nRead = 0;
    bool bDecodedToEnd = false; // read as far as the check reads them (ReadsToEndPastSamples)
    // Data that decoded cleanly before (the input's, read again in the output) are taken as
    // decoding the same; the decoder is still made, so that what it reports and adds to the
    // dictionary from the data's header stays as it was.
    CDecodedImageRecord::CDigest digest{};
    const bool bDigest = m_pDecodedImages != nullptr && nExpected > 0 &&
                         ImageDataDigest(pImage.Get(), nExpected, nPart, digest);
    if (nExpected > 0) {
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pImage.Get()));
        // The digest is looked up only after the decoder was made. On a hit the samples are taken
        // as complete and nothing is read, so nothing is gathered for the copy either.
        if (pData && pData->IsValid() && bDigest && m_pDecodedImages->Has(digest)) {
            nRead = nExpected;
            bDecodedToEnd = true;
        } else if (pData && pData->IsValid()) {
            // Samples the copy needs again are gathered as they are read (what the data give,
            // not what the image claims), and kept when their decoding reports nothing (the
            // copy would report it again).
            const bool bKeep = bDrawn && nObj != 0 && pHandler != nullptr && m_pDecodedImages != nullptr &&
                               m_pDecodedImages->KeepsSamplesOf(pImage.Get(), nExpected);
            const uint32_t nCodesBeforeRead = pHandler != nullptr ? pHandler->GetReportedCodes() : 0;
            std::vector<unsigned char> kept;
            // The codes are set to zero for the sample read alone, so that the test after it shows
            // whether decoding the samples reported anything. Codes from making the decoder are
            // held in nCodesBeforeRead and added back afterwards.
            if (bKeep)
                pHandler->SetReportedCodes(0);
            nRead = ReadImageSamples(pData.Get(), nExpected, bKeep ? &kept : nullptr);
            if (bKeep) {
                // Samples that are short or reported something are dropped, so the copy decodes
                // them itself.
                if (nRead == nExpected && pHandler->GetReportedCodes() == 0) {
                    kept.shrink_to_fit();
                    m_pDecodedImages->Keep(nObj, std::move(kept));
                }
                // Gives the memory back before the read past the samples, both when the samples
                // were refused and when they have been moved away.
                kept = std::vector<unsigned char>();
                pHandler->AddReportedCodes(nCodesBeforeRead);
            }
            bDecodedToEnd = nRead == nExpected && ReadsToEndPastSamples(pData.Get(), (*pImage)["Filter"].Get(), pHandler);
        }
    }
    // Two separate notes are made of data that decoded without a report. The flag belongs to this
    // object and needs plain filters; the digest belongs to the data and is added for other
    // filters too, so a JPEG image can be recognised again without ever getting the flag.
    if (bDecodedToEnd && pHandler != nullptr && pHandler->GetReportedCodes() == 0) {
        if (nObj != 0 && HasOnlyPlainFilters((*pImage)["Filter"].Get()))
            SetObjectFlags(nObj, kObjectDecodesCleanly);
        if (bDigest)
            m_pDecodedImages->Add(digest);
    }
    if (nExpected <= 0 || nRead < nExpected) {
        if (bDrawn) {
            // The message sets the expected length against the bytes actually read, with "unknown"
            // for the first when no size could be computed.
            BSE::CError* p = NewIssue(MSG::kImagesSampleStreamsComputedLengthIs, 0x1);
            if (nExpected > 0) {
                p->Add("l1", std::to_string(nExpected).c_str());
            } else
                p->Add("l1", "unknown");
            p->Add("l2", std::to_string(nRead).c_str());
            BSE::ReportError(this, p);
        }
        if (m_bMarkErrorObjects && nObj != 0)
            SetObjectFlags(nObj, 0x100);
    }
    if (m_bMarkErrorObjects && nObj != 0 && pHandler != nullptr &&
        CodesMarkDataForWritingAnew(pHandler->GetReportedCodes(), bPDFA))
        SetObjectFlags(nObj, 0x80);
    return true;
}

bool CValidator::OnImage(const CObjectPtr& pImage) { return CheckImage(pImage, false, false, false); }

// Checks one image in one of four roles: ordinary, thumbnail, soft mask or stencil mask. It calls
// itself for the image's Mask and SMask, one level deep only, since a mask that has a mask of its
// own is reported and not followed. Problems become issues; they do not turn the result into
// false.
bool CValidator::CheckImage(const CObjectPtr& pImage, bool bThumbnail, bool bSoftMask, bool bStencilMask) {
    OnCheckpoint();
    if (pImage.IsNull() || !pImage->IsDictionary())
        return true;
    CObjectScope scope(this, pImage.Get());
    CImageContextDescription desc(&m_pContextDesc, pImage.Get(), bSoftMask ? 2 : bStencilMask ? 1 : bThumbnail ? 3 : 0);
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    const TPDFCompliance nCode = m_Compliance.GetCode();
    CheckKeys(bThumbnail ? MakeKeyTable(kThumbnailKeys) : MakeKeyTable(kImageKeys), pImage.Get(), 0x2);
    if (bPDFA) {
        if (!pImage["Alternates"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x20, "key", "Alternates");
        if (!pImage["OPI"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x80, "key", "OPI");
        if (IsTrue(pImage["Interpolate"])) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x10, "key", "Interpolate");
            p->Add("v1", "true");
            p->Add("v2", "false");
            BSE::ReportError(this, p);
        }
    }
    if (const char* szIntent = NameOf(pImage["Intent"]))
        OnRenderingIntent(szIntent);
    CObjectPtr pSMask = pImage["SMask"];
    // The name None stands for having no soft mask, so it passes at every part. At part 1 anything
    // else is reported, but only a stream also marks the document as using transparency.
    if (!pSMask.IsNull() && !IsName(pSMask.Get(), "None")) {
        if (pSMask->IsStream())
            m_bTransparency = true;
        if (nPart == 1) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x400, "key", "SMask");
            p->Add("v1", pSMask->IsName() ? pSMask->GetName() : "an image");
            p->Add("v2", "None");
            BSE::ReportError(this, p);
        }
    }
    if (IntegerOr(pImage["SMaskInData"], 0) > 0)
        m_bTransparency = true;
    // The abbreviated IM counts as ImageMask here, although its use outside inline images is
    // reported further down.
    const bool bMaskKey = IsTrue(pImage["ImageMask"]) || IsTrue(pImage["IM"]);
    // Sample data, once per image object.
    const int nObj = ObjectNumber(pImage.Get());
    if (CheckImageData(pImage, true)) {
        CObjectPtr pBits = pImage["BitsPerComponent"];
        if (!pBits.IsNull()) {
            // A value that is not an integer becomes -1, which fails the test and is shown as
            // such. 16 is accepted only above 0x14FF; when it is refused, the message leaves it
            // out of the permitted values.
            const int64_t n = IntegerOr(pBits, -1);
            const bool bAccepted = n == 1 || n == 2 || n == 4 || n == 8 || (n == 16 && nCode > 0x14FF);
            if (!bAccepted) {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "BitsPerComponent");
                p->Add("v1", std::to_string(n).c_str());
                p->Add("v2", n == 16 ? "1, 2, 4 or 8" : "1, 2, 4, 8 or 16");
                BSE::ReportError(this, p);
            }
        } else if (!bMaskKey && !bStencilMask)
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "BitsPerComponent");
    }
    // Entries newer than the compliance code are treated as absent from here on. SMask is dropped
    // only now because the transparency and part 1 checks above have to see it at any version.
    CObjectPtr pMask = nCode > 0x12FF ? pImage["Mask"] : CObjectPtr();
    if (nCode <= 0x13FF)
        pSMask = nullptr;
    bool bIsMask = bSoftMask || bStencilMask;
    if (bMaskKey) {
        // A missing BitsPerComponent counts as 1, the only depth a stencil mask may have. All
        // conflicts share one issue, whose second key names the possible culprits together.
        const int64_t nBits = IntegerOr(pImage["BitsPerComponent"], 1);
        if (nBits != 1 || !pImage["ColorSpace"].IsNull() || !pMask.IsNull() || (!pSMask.IsNull() && !IsName(pSMask.Get(), "None"))) {
            BSE::CError* p = NewIssue(MSG::kKeyIsInconsistentWithTheKey, 0x2, "key1", "ImageMask");
            p->Add("key2", "ColorSpace or Mask or SMask or BitsPerComponent");
            BSE::ReportError(this, p);
        }
        bIsMask = true;
    } else if (!bStencilMask) {
        CObjectPtr pCS = pImage["ColorSpace"];
        if (pCS.IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "ColorSpace");
        else if (bSoftMask) {
            // A soft mask's space may be given as a name or as an array that starts with it:
            // [/DeviceGray] passes, while [/ICCBased ...] is reported with v1 set to "ICCBased".
            const char* sz = pCS->IsArray() ? NameOf(pCS[0]) : NameOf(pCS);
            if (sz == nullptr || std::string(sz) != "DeviceGray") {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "ColorSpace");
                p->Add("v1", sz != nullptr ? sz : "");
                p->Add("v2", "DeviceGray");
                BSE::ReportError(this, p);
            }
        } else
            CheckColorSpaceObject(pCS, !bThumbnail, false);
    }
    for (const char* szAbbreviation : {"BPC", "CS", "D", "H", "IM", "I", "W"})
        if (!pImage[szAbbreviation].IsNull())
            Issue(MSG::kAbbreviationNotAllowedOutsideOfInline, 0, "name", szAbbreviation);
    // Mask can also be an array of integers, which has no image behind it; only a stream is
    // followed.
    if (!pMask.IsNull() && pMask->IsStream()) {
        if (bIsMask)
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "Mask");
        else {
            // The lock keeps an object that is already being walked from being entered again; such
            // a mask is skipped without an issue.
            CScopedLock lock(pMask.Get());
            if (lock.IsEntered()) {
                CObjectScope maskScope(this, pMask.Get());
                CheckKeys(MakeKeyTable(kMaskKeys), pMask.Get(), 0x2);
                if (!IsTrue(pMask["ImageMask"])) {
                    BSE::CError* p = NewIssue(MSG::kKeyIsInconsistentWithTheKey, 0x2, "key1", "ImageMask");
                    p->Add("key2", "Mask of referring image");
                    BSE::ReportError(this, p);
                }
                if (!CheckImage(pMask, false, false, true))
                    return false;
            }
        }
    }
    // At part 1 the soft mask was already reported above as not being None, so its content is not
    // examined.
    if (!pSMask.IsNull() && pSMask->IsStream() && nPart != 1) {
        if (bIsMask)
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "SMask");
        else {
            CScopedLock lock(pSMask.Get());
            if (lock.IsEntered()) {
                CObjectScope maskScope(this, pSMask.Get());
                CheckKeys(MakeKeyTable(kMaskKeys), pSMask.Get(), 0x2);
                if (!CheckImage(pSMask, false, true, false))
                    return false;
            }
        }
    }
    // Records the role the image was met in: 0x4000 as a soft mask, 0x2000 as another mask, 0x1000
    // otherwise. The soft mask role wins over an ImageMask entry in the same dictionary.
    if (nObj != 0)
        SetObjectFlags(nObj, bSoftMask ? 0x4000 : (bIsMask ? 0x2000 : 0x1000));
    CObjectPtr pStructParent = pImage["StructParent"];
    if (m_bStructTreeUsable && !pStructParent.IsNull() && pStructParent->IsInteger())
        LookupParentTree(static_cast<int>(pStructParent->GetIntegerValue()), pImage, false);
    return true;
}

// Gives 1 for a form, 2 for an image and 0 for neither. A missing or unknown Subtype is replaced
// by evidence: an array BBox makes it a form, else an integer Width makes it an image. With both
// present it is a form. PS gives 0 at once, whatever else the dictionary holds.
int CValidator::XObjectKind(const CObjectPtr& pXObject) {
    const char* szSubtype = NameOf(pXObject["Subtype"]);
    if (szSubtype != nullptr && std::string(szSubtype) == "Form")
        return 1;
    if (szSubtype != nullptr && std::string(szSubtype) == "Image")
        return 2;
    if (szSubtype != nullptr && std::string(szSubtype) == "PS")
        return 0;
    CObjectPtr pBBox = pXObject["BBox"];
    if (!pBBox.IsNull() && pBBox->IsArray())
        return 1;
    return !pXObject["Width"].IsNull() && pXObject["Width"]->IsInteger() ? 2 : 0;
}

// Sends an XObject to OnForm or OnImage by its kind, then checks the entries both share. A false
// from any of these ends the method at once, before the later entries are looked at.
bool CValidator::OnXObject(const CObjectPtr& pXObject) {
    OnCheckpoint();
    if (pXObject.IsNull() || !pXObject->IsDictionary())
        return true;
    CObjectScope scope(this, pXObject.Get());
    const char* szSubtype = NameOf(pXObject["Subtype"]);
    const int nKind = XObjectKind(pXObject);
    if (nKind == 1) {
        if (!OnForm(pXObject))
            return false;
    } else if (nKind == 2) {
        if (!OnImage(pXObject))
            return false;
    } else {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Subtype");
        p->Add("v1", szSubtype != nullptr ? szSubtype : "");
        p->Add("v2", "Form or Image");
        BSE::ReportError(this, p);
    }
    if (nKind != 0 && ObjectNumber(pXObject.Get()) != 0)
        SetObjectFlags(ObjectNumber(pXObject.Get()), 0x1000000);
    CObjectPtr pMetadata = pXObject["Metadata"];
    if (!pMetadata.IsNull() && !OnMetadata(pMetadata))
        return false;
    CObjectPtr pAF = pXObject["AF"];
    if (!pAF.IsNull())
        CheckAssociatedFiles(pAF);
    // This has to stay the last step, as everything above still reads the dictionary. An object
    // that is locked is in use by a caller and stays loaded.
    if (pXObject->IsIndirect() && !pXObject->IsLocked())
        pXObject->Unload();
    return true;
}

} // namespace PDF
