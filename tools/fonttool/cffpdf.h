// Embedded CFF font programs of a PDF file (FontFile3 streams of subtype Type1C or
// CIDFontType0C), for the font tool and the corpus tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/streamerrorhandler.h"

namespace fonttool {

inline bool IsCFFFontStream(PDF::CObject* pObject) {
    if (pObject->GetStreamObject().IsNull())
        return false;
    PDF::CObjectPtr pSubtype = (*pObject)["Subtype"];
    return PDF::IsName(pSubtype, "Type1C") || PDF::IsName(pSubtype, "CIDFontType0C");
}

// The decoded data of a stream object in memory (font programs are small and are
// read with many seeks), or null.
inline BSE::CObjectPtr<BSE::CMemoryStream> DecodeToMemory(PDF::CObject* pObject) {
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pObject));
    if (pData.IsNull())
        return {};
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    if (!pMemory->CopyFrom(pData.Get()))
        return {};
    pMemory->Reset();
    return pMemory;
}

// Calls visit(object number, decoded data) for object `wanted`, or for every CFF font
// stream of the file when wanted is 0. False when the file cannot be opened or the
// wanted object is not a stream.
inline bool ForEachCFFStream(const char* path, int wanted,
                             const std::function<void(int, BSE::CMemoryStream*)>& visit) {
    BSE::CStreamErrorHandler handler;
    PDF::CFileImpl file(&handler);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    if (!pInput->IsValid() || !file.Open(pInput))
        return false;
    bool found = wanted == 0;
    PDF::CXRefTable& table = file.GetMainTable();
    for (int n = wanted != 0 ? wanted : 1; n < table.GetSize(); ++n) {
        const PDF::CXRefEntry& e = table.GetEntry(n);
        if (e.m_nType != PDF::eXRefFree) {
            PDF::CObjectPtr pObject = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
            if (!pObject.IsNull() &&
                (wanted != 0 ? !pObject->GetStreamObject().IsNull() : IsCFFFontStream(pObject))) {
                BSE::CObjectPtr<BSE::CMemoryStream> pData(DecodeToMemory(pObject));
                if (!pData.IsNull()) {
                    visit(n, pData.Get());
                    found = true;
                }
            }
            if (!pObject.IsNull())
                pObject->Unload();
        }
        if (wanted != 0)
            break;
    }
    file.Close();
    return found;
}

} // namespace fonttool
