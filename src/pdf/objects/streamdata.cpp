// Decoding the data of PDF streams through their filter chains.
#include "pdf/objects/streamdata.h"

#include <algorithm>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/filter.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// The entries that describe encoded data; new data makes them stale.
constexpr const char* kEncodingKeys[] = {"Filter", "DecodeParms", "F", "DP", "Length"};

// The object's dictionary made ready for new data: an empty one when the object has no value,
// else the encoding entries removed. The value is loaded before anything marks the object
// changed, since a changed object is no longer loaded from its file.
void PrepareDictionary(CObject* pObject) {
    CObjectPtr pValue = pObject->GetValueObject();
    if (pValue.IsNull()) {
        pObject->SetValueObject(new CDictionaryObject());
        return;
    }
    for (const char* szKey : kEncodingKeys)
        pObject->DeleteEntry(szKey);
}

// The stream before a filter stage, handed out a byte a read unless the stage before it has
// more decoded already: a decoder asks its input for a block, and the stage before it then
// decodes no more than the decoder takes.
class CByteAtATimeStream : public BSE::CFilter {
public:
    explicit CByteAtATimeStream(IByteStream* pInner)
        : CFilter(pInner, nullptr), m_pDecoder(dynamic_cast<BSE::CDecodeFilter*>(pInner)) {}

    bool IsReReadable() override { return m_pInner && m_pInner->IsReReadable(); }
    bool Reset() override {
        m_nPosition = 0;
        return m_pInner && m_pInner->Reset();
    }
    bool Skip(int64_t) override { return false; }
    bool Seek(int64_t position) override { return position == m_nPosition; }
    size_t GetBlockSize() override { return m_pInner ? m_pInner->GetBlockSize() : 1; }
    size_t Read(unsigned char* buffer, size_t n) override {
        const size_t nRead = m_pInner && n > 0 ? m_pInner->Read(buffer, Portion(n)) : 0;
        m_nPosition += static_cast<int64_t>(nRead);
        return nRead;
    }
    ptrdiff_t ReadEx(unsigned char* buffer, size_t n) override {
        if (!m_pInner)
            return -1;
        const ptrdiff_t nRead = n > 0 ? m_pInner->ReadEx(buffer, Portion(n)) : 0;
        if (nRead > 0)
            m_nPosition += nRead;
        return nRead;
    }
    size_t Write(const unsigned char*, size_t) override { return 0; }
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }
    IStreamBase<unsigned char>* Clone() override { return nullptr; }

protected:
    ~CByteAtATimeStream() override = default;

private:
    // Of n bytes asked for: those decoded already, else one.
    size_t Portion(size_t n) const {
        const size_t nReady = m_pDecoder != nullptr ? m_pDecoder->GetReadyBytes() : 0;
        return nReady > 1 ? std::min(n, nReady) : 1;
    }

    BSE::CDecodeFilter* m_pDecoder; // the inner stream, when it is a decoder
};

} // namespace

IByteStream* GetDecodedStream(CObject* pObject, bool bEmbedded) {
    if (BSE::IsNull(pObject))
        return nullptr;
    // Loads the object when needed.
    CObjectPtr pStreamObject = pObject->GetStreamObject();
    if (pStreamObject.IsNull())
        return nullptr;
    if (IByteStream* pDecoded = pStreamObject->OnGetDecodedStream()) {
        // Data waiting to be encoded is one stream for every reader: each one reads it from
        // the start (a reader before would otherwise leave nothing for the next).
        if (!BSE::IsNull(pDecoded) && pDecoded->IsValid() && pDecoded->Reset())
            return pDecoded;
        BSE::CObjectPtr<IByteStream> drop(pDecoded);
    }
    // New streams are handed on with the count 0; each filter stage takes over the one before.
    IByteStream* pRaw = pStreamObject->GetStream();
    if (BSE::IsNull(pRaw))
        return nullptr;
    if (!pRaw->IsValid()) {
        BSE::CObjectPtr<IByteStream> drop(pRaw);
        return nullptr;
    }
    pRaw->Reset();
    // No data decode to no data, whatever the filters (an empty Flate stream is no error).
    if (pRaw->GetLength() == 0)
        return pRaw;

    CObjectPtr pFilter = (*pObject)["Filter"];
    CObjectPtr pF;
    if (pFilter.IsNull())
        pFilter = pF = (*pObject)["F"];
    CObjectPtr pParameters = (*pObject)["DecodeParms"];
    CObjectPtr pDP;
    if (pParameters.IsNull())
        pParameters = pDP = (*pObject)["DP"];

    auto* pFile = dynamic_cast<CFileImpl*>(pObject->GetFile());
    if (pFile != nullptr && pFile->GetCompliance().IsPDFA() && pObject->GetGenNumber() != -2) {
        if (!pF.IsNull() && (pF->IsName() || pF->IsArray())) {
            auto* pError = new CError(MSG::kAbbreviationNotAllowedOutsideOfInline);
            pError->Add("name", "F");
            BSE::ReportError(pObject, pError);
        }
        if (!pDP.IsNull() && (pDP->IsDictionary() || pDP->IsArray())) {
            auto* pError = new CError(MSG::kAbbreviationNotAllowedOutsideOfInline);
            pError->Add("name", "DP");
            BSE::ReportError(pObject, pError);
        }
    }

    if (pFilter.IsNull())
        return pRaw;
    if (pFilter->IsName())
        return CreateStreamDecodeFilter(pObject, pFilter->GetName(), pParameters, pRaw);
    if (!pFilter->IsArray())
        return pRaw;
    IByteStream* pStage = pRaw;
    const int nCount = pFilter->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr pName = pFilter[i];
        const char* szName = !pName.IsNull() && pName->IsName() ? pName->GetName() : nullptr;
        CObjectPtr pStageParameters;
        if (!pParameters.IsNull() && pParameters->IsArray())
            pStageParameters = pParameters[i];
        if (bEmbedded && i > 0)
            pStage = new CByteAtATimeStream(pStage);
        IByteStream* pNext = CreateStreamDecodeFilter(pObject, szName, pStageParameters, pStage);
        if (pNext == nullptr)
            return nullptr; // the stages so far went with the failed one
        pStage = pNext;
    }
    return pStage;
}

IByteStream* GetEncodeFilter(CObject* pObject, const char* szFilter, CObject* pParameters) {
    if (BSE::IsNull(pObject))
        return nullptr;
    // Parameters handed over with the count 0 are freed when they are not kept.
    CObjectPtr pHoldParameters(pParameters);
    PrepareDictionary(pObject);
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory = new BSE::CMemoryStream(0, 8192);
    pObject->SetStreamObject(new CStreamObject(pMemory.Get()));
    if (szFilter == nullptr) {
        pObject->SetDirty(true);
        return pMemory.Get(); // held by the stream object
    }
    CObject* pKept = pHoldParameters.Get();
    IByteStream* pEncoder = CreateEncodeFilter(pMemory.Get(), szFilter, pObject, pKept);
    if (!BSE::IsNull(pEncoder) && pEncoder->IsValid()) {
        const bool bAbbreviated = IsAbbreviatedFilterName(szFilter);
        pObject->AddEntry(bAbbreviated ? "F" : "Filter", new CNameObject(szFilter));
        if (!BSE::IsNull(pKept))
            pObject->AddEntry(bAbbreviated ? "DP" : "DecodeParms", pKept);
        return pEncoder; // new, with the count 0
    }
    BSE::CObjectPtr<IByteStream> drop(pEncoder);
    auto* pError = new CError(MSG::kFilterIsUnknown);
    pError->Add("name", szFilter);
    BSE::ReportError(pObject, pError);
    return pMemory.Get();
}

bool EncodeStream(CObject* pObject, IByteStream* pData, const char* szFilter, CObject* pParameters, bool bQuick) {
    if (BSE::IsNull(pObject))
        return false;
    BSE::CObjectPtr<IByteStream> pHoldData(pData);
    CObjectPtr pHoldParameters(pParameters);
    PrepareDictionary(pObject);
    if (szFilter == nullptr) {
        pObject->SetStreamObject(new CStreamObject(pData));
        return true;
    }
    // The data is kept for writing whatever the file; a file that cannot write is only traced.
    if (BSE::CTracer::IsEnabled()) {
        CFile* pFile = pObject->GetFile();
        auto* pFileImpl = dynamic_cast<CFileImpl*>(pFile);
        IByteStream* pOutput = pFileImpl != nullptr ? pFileImpl->GetOutputStream() : nullptr;
        if (pFile == nullptr || (pFileImpl != nullptr && (BSE::IsNull(pOutput) || !pOutput->IsValid())))
            BSE_TRACE("E", "PDF Object", "Unable to create encode filter, file is not writable.");
    }
    pObject->SetStreamObject(new CEncodedStreamObject(pData, szFilter, pObject, pParameters, bQuick));
    return true;
}

} // namespace PDF
