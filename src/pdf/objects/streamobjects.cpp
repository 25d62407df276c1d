// The stream objects: where the bytes of a PDF stream come from.
#include "pdf/objects/streamobjects.h"

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/error.h"
#include "pdf/objects/file.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/filtername.h"
#include "pdf/objects/values.h"
#include "streams/embeddedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace PDF {

// Supplies the bytes of a PDF stream on demand: from a separate file, from a window of the owner's
// PDF file through its decryption, or as data still to be encoded. No stream is opened at
// construction; GetStream builds a fresh one when called. For data still to be encoded, the
// constructor writes the filter name and parameters into the owner's dictionary and
// GetEncodeFilter later reads them back, so those entries have to stay there until the data is
// written.
CFileStreamObject::CFileStreamObject(const char* szPath, BSE::IErrorContext* pErrorContext)
    : m_path(szPath), m_pErrorContext(pErrorContext) {}

IByteStream* CFileStreamObject::GetStream() {
    return new BSE::CFileStream(m_path.GetData(), BSE::CFileStream::eRead, m_pErrorContext);
}

// A null or direct owner leaves m_pFile null, and GetStream then answers null. The file pointer is
// not counted, so the file has to outlive this object.
CEmbeddedStreamObject::CEmbeddedStreamObject(CObject* pOwner, int64_t nOffset, int64_t nLength)
    : m_pFile(nullptr), m_nObjNumber(0), m_nGenNumber(0), m_nOffset(nOffset), m_nLength(nLength) {
    if (!BSE::IsNull(pOwner) && pOwner->IsIndirect()) {
        m_pFile = pOwner->GetFile();
        m_nObjNumber = pOwner->GetObjNumber();
        m_nGenNumber = pOwner->GetGenNumber();
    }
}

IByteStream* CEmbeddedStreamObject::GetStream() {
    if (m_pFile == nullptr)
        return nullptr;
    IByteStream* pInput = m_pFile->GetInputStream();
    if (BSE::IsNull(pInput))
        return nullptr;
    // A window of length 0 would reach to the end of the input.
    if (m_nLength <= 0)
        return new BSE::CMemoryStream();
    // New streams go to the caller with the count 0.
    IByteStream* pRaw = new BSE::CEmbeddedStream(pInput, m_nOffset, m_nLength);
    IByteStream* pDecrypt = nullptr;
    try {
        // The object and generation number go along because PDF encryption can mix them into the
        // key of each object.
        pDecrypt = m_pFile->CreateDecryptStream(pRaw, m_nObjNumber, m_nGenNumber);
    } catch (...) {
        BSE::CObjectPtr<IByteStream> drop(pRaw); // frees the raw stream
        throw;
    }
    return BSE::IsNull(pDecrypt) ? pRaw : pDecrypt; // a decrypting stream holds the raw one
}

CEncodedStreamObject::CEncodedStreamObject(IByteStream* pData, const char* szFilter, CObject* pOwner,
                                           CObject* pParameters, bool bQuick)
    : m_pData(pData), m_pFile(nullptr), m_nObjNumber(0), m_bAbbreviated(IsAbbreviatedFilterName(szFilter)),
      m_bQuick(bQuick) {
    // Parameters handed over with the count 0 are freed when the dictionary does not take them.
    CObjectPtr pHoldParameters(pParameters);
    if (BSE::IsNull(pOwner))
        return;
    if (szFilter != nullptr)
        pOwner->AddEntry(m_bAbbreviated ? "F" : "Filter", new CNameObject(szFilter));
    if (!BSE::IsNull(pParameters))
        pOwner->AddEntry(m_bAbbreviated ? "DP" : "DecodeParms", pParameters);
    // Only an indirect owner supplies a file and an object number for error reports; a direct one
    // is itself the dictionary, and m_pFile stays null.
    if (pOwner->IsIndirect()) {
        m_pDictionary = pOwner->GetValueObject();
        m_pFile = pOwner->GetFile();
        m_nObjNumber = pOwner->GetObjNumber();
    } else {
        m_pDictionary = pOwner;
    }
}

// Detach empties the member, so the reference goes to ReleaseNested alone and the member's own
// destructor does not drop it again.
CEncodedStreamObject::~CEncodedStreamObject() {
    ReleaseNested(m_pDictionary.Detach());
}

IByteStream* CEncodedStreamObject::GetEncodeFilter(IByteStream* pOutput) {
    if (m_pDictionary.IsNull())
        return nullptr;
    const char* szFilterKey = m_bAbbreviated ? "F" : "Filter";
    const char* szParametersKey = m_bAbbreviated ? "DP" : "DecodeParms";
    CObjectPtr pName = (*m_pDictionary)[szFilterKey];
    if (pName.IsNull() || !pName->IsName())
        return nullptr;
    CObjectPtr pParameters = (*m_pDictionary)[szParametersKey];
    // The factory can set pKept to null, while pParameters keeps its own reference; comparing the
    // two after the call shows whether the parameters were dropped.
    CObject* pKept = pParameters.Get();
    IByteStream* pEncoder = CreateEncodeFilter(pOutput, pName->GetName(), m_pDictionary.Get(), pKept, m_bQuick);
    if (!BSE::IsNull(pEncoder) && pEncoder->IsValid()) {
        if (BSE::IsNull(pKept) && !pParameters.IsNull())
            m_pDictionary->DeleteEntry(szParametersKey);
        return pEncoder; // new, with the count 0
    }
    BSE::CObjectPtr<IByteStream> drop(pEncoder);
    auto* pError = new CError(MSG::kFilterIsUnknown, m_nObjNumber);
    pError->Add("name", pName->GetName());
    if (m_pFile != nullptr) {
        BSE::ReportError(m_pFile, pError);
    } else {
        BSE_TRACE("I", "BSE Reporting", "Error 0x%08X not reported.", pError->GetCode());
        BSE::DeleteError(pError);
    }
    // With the name gone, a second call stops at the name check above and answers null without
    // reporting again.
    m_pDictionary->DeleteEntry(szFilterKey);
    m_pDictionary->DeleteEntry(szParametersKey);
    return nullptr;
}

} // namespace PDF
