// File specifications in the copy: whether the embedded files they refer to stay.
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "pdf/objects/utilities.h"

namespace PDF {

bool CConverter::IsEmbeddedFileDropped(CObject* pFileSpec) {
    CObjectPtr pSpec = DirectValue(pFileSpec);
    if (pSpec.IsNull() || !pSpec->IsDictionary())
        return false;
    bool bDropped = false;
    for (const char* szKey : {"EF", "RF"}) {
        CObjectPtr pFiles = DirectValue(GetEntry(pSpec.Get(), szKey).Get());
        if (pFiles.IsNull() || !pFiles->IsDictionary())
            continue;
        for (int nPos = pFiles->GetBegin(); nPos != pFiles->GetEnd(); nPos = pFiles->GetNext(nPos)) {
            CObjectPtr pStream = pFiles->GetValue(nPos);
            if (pStream.IsNull() || !pStream->IsStream())
                continue;
            auto it = m_embeddedFiles.find(pStream->GetObjNumber());
            if (it != m_embeddedFiles.end() && it->second->processed && it->second->keep)
                return false;
            bDropped = true;
        }
    }
    return bDropped;
}

// Not available yet: embedded files are not written, moved or added by the copy.
bool CConverter::WriteEmbeddedFileStream(CEmbeddedFileRecord*, CObject*) { return false; }

bool CConverter::CopyEmbeddedFilesTree(CObject*) { return true; }

void CConverter::MoveAssociatedFiles(CObject*) {}

void CConverter::AddDocumentFiles(CObject*) {}

} // namespace PDF
