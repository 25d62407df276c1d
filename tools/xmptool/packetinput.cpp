#include "packetinput.h"

#include <vector>

#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

BSE::IBasicStream<unsigned char>* OpenPacketInput(const char* szPath, bool bPdf, BSE::IErrorContext* pContext) {
    auto* pRaw = new BSE::CFileStream(szPath, BSE::CFileStream::eRead, pContext);
    if (!bPdf && pRaw->IsValid())
        return pRaw; // count 0: the caller takes the first reference
    BSE::CObjectPtr<BSE::CFileStream> pFile(pRaw);
    if (!pFile->IsValid())
        return nullptr;
    // The metadata is copied out, so the answer does not depend on the file staying open.
    std::vector<unsigned char> bytes;
    {
        PDF::CFileImpl file(pContext);
        if (!file.Open(pFile))
            return nullptr;
        if (file.IsEncrypted() && !file.Authenticate(""))
            return nullptr;
        PDF::CObjectPtr pMetadata = file.GetObjectByPath(nullptr, "/Metadata");
        if (pMetadata.IsNull() || !pMetadata->IsStream())
            return nullptr;
        BSE::CObjectPtr<PDF::IByteStream> pData(pMetadata->OnGetDecodedStream());
        if (pData.IsNull() || !pData->ReadToBuffer(bytes))
            return nullptr;
    }
    return new BSE::CMemoryStream(bytes.data(), bytes.size());
}
