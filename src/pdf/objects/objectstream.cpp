// Object streams: reading the objects stored compressed in a stream.
#include "pdf/objects/objectstream.h"

#include "base/trace.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/readlimits.h"
#include "pdf/objects/streamdata.h"
#include "streams/bufferedstream.h"

namespace PDF {

CObjectStream::CObjectStream(CObject* pStreamObject)
    : CObjectPtr(pStreamObject),
      m_nObjNumber(BSE::IsNull(pStreamObject) ? 0 : pStreamObject->GetObjNumber()),
      m_pFile(BSE::IsNull(pStreamObject) ? nullptr : pStreamObject->GetFile()) {}

CObjectStream::~CObjectStream() {
    m_pData = nullptr;
}

bool CObjectStream::Load() {
    if (m_nCount != 0)
        return true;
    CObject* pStream = Get();
    if (pStream == nullptr)
        return false;
    BSE_TRACE("I", "libpdf", "Loading ObjStm %d.", m_nObjNumber);
    CObjectPtr pN = (*pStream)["N"];
    const int64_t nN = pN.IsNull() ? 0 : pN->GetIntegerValue();
    CObjectPtr pFirst = (*pStream)["First"];
    const int64_t nFirst = pFirst.IsNull() ? -1 : pFirst->Tell();
    if (nN != 0 && nFirst <= 0) {
        BSE_TRACE("E", "libpdf", "Invalid first object position in compressed object stream %d", m_nObjNumber);
        return false;
    }
    if (nN < 0 || nN > INT32_MAX) {
        BSE_TRACE("E", "libpdf", "Invalid object count in compressed object stream %d", m_nObjNumber);
        return false;
    }
    BSE::CObjectPtr<IByteStream> pDecoded(GetDecodedStream(pStream));
    if (pDecoded.IsNull() || !pDecoded->IsValid())
        return false;
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    if (!pData->CopyFrom(pDecoded, kMaxObjectStreamBytes + 1) && pData->GetLength() == 0)
        return false;
    if (pData->GetLength() > kMaxObjectStreamBytes) {
        BSE_TRACE("E", "libpdf", "Object stream %d is too large.", m_nObjNumber);
        return false;
    }
    // A header that cannot hold N records is refused.
    if (nN * kMinObjectStreamRecordBytes > pData->GetLength() + 1) {
        BSE_TRACE("E", "libpdf", "Object count %d exceeds the data of object stream %d.", static_cast<int>(nN),
                  m_nObjNumber);
        return false;
    }
    m_pData = pData;
    m_nFirst = nFirst;
    if (nN == 0)
        return true;
    m_index.assign(static_cast<size_t>(nN), SRecord{0, 0});
    m_nCount = static_cast<int>(nN);
    pData->Reset();
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pData, false, 8192));
    auto* pFile = dynamic_cast<CFileImpl*>(m_pFile);
    CScanner scanner(in, m_pFile, pFile != nullptr ? pFile->GetCompliance().GetCode() : 0);
    for (SRecord& r : m_index) {
        if (!scanner.NextToken() || scanner.m_nKind != eTokInteger)
            break;
        r.m_nObjNumber = static_cast<int>(scanner.m_nIntValue);
        if (!scanner.NextToken() || scanner.m_nKind != eTokInteger) {
            r.m_nOffset = -1;
            break;
        }
        r.m_nOffset = scanner.m_nIntValue;
    }
    return true;
}

CObjectPtr CObjectStream::GetObject(CObject* pObject, int nIndex) {
    if (BSE::IsNull(pObject) || !Load())
        return CObjectPtr();
    if (nIndex < 0 || nIndex >= m_nCount) {
        BSE_TRACE("E", "libpdf", "Requested object index %d exceeds object stream index of object stream %d.",
                  nIndex, m_nObjNumber);
        return CObjectPtr();
    }
    const SRecord& r = m_index[static_cast<size_t>(nIndex)];
    if (r.m_nObjNumber != pObject->GetObjNumber()) {
        BSE_TRACE("E", "libpdf", "Object number mismatch in compressed object stream %d: %d %d", m_nObjNumber,
                  pObject->GetObjNumber(), r.m_nObjNumber);
        return CObjectPtr();
    }
    if (r.m_nOffset < 0) {
        BSE_TRACE("E", "libpdf", "Invalid object position in compressed object stream %d", m_nObjNumber);
        return CObjectPtr();
    }
    BSE::CObjectPtr<BSE::CMemoryInputStream> pSource(new BSE::CMemoryInputStream(m_pData));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pSource, false, 8192));
    CParser parser(dynamic_cast<CFileImpl*>(m_pFile), in);
    CObjectPtr pResult = parser.ReadObjectStreamMember(pObject, m_nFirst + r.m_nOffset);
    if (pResult.IsNull())
        BSE_TRACE("I", "libpdf", "Failed to parse compressed object %d at index %d in object stream %d.",
                  pObject->GetObjNumber(), nIndex, m_nObjNumber);
    return pResult;
}

void CObjectStream::Unload() {
    BSE_TRACE("I", "libpdf", "Unloading ObjStm %d.", m_nObjNumber);
    m_pData = nullptr;
    m_index.clear();
    m_index.shrink_to_fit();
    m_nCount = 0;
    if (CObject* p = Get())
        p->Unload();
}

} // namespace PDF
