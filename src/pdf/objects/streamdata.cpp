// Decoding the data of PDF streams through their filter chains.
#include "pdf/objects/streamdata.h"

#include "base/error.h"
#include "pdf/objects/error.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/pdffile.h"

namespace PDF {

IByteStream* GetDecodedStream(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return nullptr;
    // Loads the object when needed.
    CObjectPtr pStreamObject = pObject->GetStreamObject();
    if (pStreamObject.IsNull())
        return nullptr;
    if (IByteStream* pDecoded = pStreamObject->OnGetDecodedStream()) {
        if (!BSE::IsNull(pDecoded) && pDecoded->IsValid())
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
            auto* pError = new CError(0x0041862E);
            pError->Add("name", "F");
            BSE::ReportError(pObject, pError);
        }
        if (!pDP.IsNull() && (pDP->IsDictionary() || pDP->IsArray())) {
            auto* pError = new CError(0x0041862E);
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
        IByteStream* pNext = CreateStreamDecodeFilter(pObject, szName, pStageParameters, pStage);
        if (pNext == nullptr)
            return nullptr; // the stages so far went with the failed one
        pStage = pNext;
    }
    return pStage;
}

} // namespace PDF
