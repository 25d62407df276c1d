// The document security store: the certificates, OCSP responses and CRLs of a document's
// /DSS, read lazily from a document and extended through the handler's callbacks. New entries
// reach the output when the signer writes them (CSigner::WriteSecurityStore).
#pragma once

#include <vector>

#include "base/object.h"
#include "converter/signer/sighandler.h"
#include "pdf/objects/object.h"
#include "streams/stream.h"

namespace PDF {

class CDocument;

class CDSS : public TPdfDocumentSecurityStore, public BSE::CObject {
public:
    // One array of /DSS.
    struct CArraySource {
        CDocument* m_pDocument = nullptr;
        std::vector<BSE::CObjectPtr<IByteStream>> m_entries;
        std::vector<BSE::CObjectPtr<IByteStream>> m_newEntries;
        const char* m_szKey = nullptr;
        bool m_bLoaded = false;
    };

    CDSS(CDocument* pDocument, bool bAllowAdding);
    bool IsValid() const override { return true; }

    CArraySource& GetView(int n) { return m_views[n]; }
    static void Load(CArraySource& view);
    static int Count(CArraySource* pView);
    static int64_t Get(CArraySource* pView, int nIndex, unsigned char* pBuffer, int64_t nSize);
    static int Add(CArraySource* pView, const unsigned char* pData, int64_t nSize);

private:
    CArraySource m_views[3];
};

} // namespace PDF
