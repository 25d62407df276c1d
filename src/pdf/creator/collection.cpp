// Portable collections made by the creator: the Collection dictionary with its view, its
// schema fields and sort keys, and its initial document.
#include "base/text.h"
#include "base/trace.h"
#include "pdf/creator/creator.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/library.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Indexed by the kind given to AddSchemaField, so the order of the names is part of that method's
// contract. An added name also needs the upper bound of 8 raised there.
const char* const kFieldSubtypes[] = {"S", "D", "N", "F", "Desc", "ModDate", "CreationDate", "Size", "CompressedSize"};

} // namespace

// Builds and locks the dictionary, links it into the catalog, then gives an empty document its
// cover page. Null means there was no catalog, no file or no new object; failing to make the cover
// page does not change the answer.
CObjectPtr CCreator::CreateCollection(TPDFCompliance nCompliance, int nView) {
    CObjectPtr pCatalog = GetCatalog();
    if (pCatalog.IsNull() || GetFile() == nullptr)
        return CObjectPtr();
    // A Collection already present is answered as it is: its view and the document's compliance
    // stay untouched, and m_pCollection is not set to it.
    CObjectPtr pExisting = pCatalog["Collection"];
    if (!pExisting.IsNull())
        return pExisting;
    SetCompliance(nCompliance);
    CObjectPtr pCollection = NewObject();
    if (pCollection.IsNull())
        return pCollection;
    // The lock keeps the dictionary in memory so that SetInitialDocument and AddSchemaField can
    // still add entries to it; FlushCollection releases it.
    pCollection->Lock();
    pCollection->AddEntry("Type", CObjectPtr(new CNameObject("Collection")));
    // Views other than 1, 2 and 3 write neither View nor Navigator, which leaves the viewer with
    // the PDF default, the details view.
    if (nView == 1) {
        pCollection->AddEntry("View", CObjectPtr(new CNameObject("T")));
    } else if (nView == 2 || nView == 3) {
        CObjectPtr pNavigator(new CDictionaryObject());
        pNavigator->AddEntry("Type", CObjectPtr(new CNameObject("Navigator")));
        pNavigator->AddEntry("Layout", CObjectPtr(new CNameObject(nView == 2 ? "D" : "T")));
        pCollection->AddEntry("Navigator", pNavigator);
    }
    pCatalog->AddEntry("Collection", pCollection);
    m_pCollection = pCollection;
    SetChanged();
    // A document of its own pages (even a single one) keeps them; only an empty document gets
    // the cover page a viewer shows when it cannot present the collection.
    if (GetPageCount() == 0) {
        CObjectPtr pPage = GetPageTree() != nullptr ? GetPageTree()->CreatePageObject() : CObjectPtr();
        CObjectPtr pContents = NewObject();
        if (!pPage.IsNull() && !pContents.IsNull()) {
            pPage->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
            pPage->AddEntry("MediaBox", CreateRectArray(GetDefaultMediaBox()));
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 0));
            // One space gives the page a content stream that draws nothing. The stream must be
            // rewound after the write, because Encode would otherwise start reading behind that
            // byte.
            const unsigned char space = ' ';
            pData->Write(&space, 1);
            pData->Reset();
            pContents->Encode(pData, nullptr, nullptr);
            pContents->Flush();
            pPage->AddEntry("Contents", pContents);
            AppendPage(CPage(pPage));
            if (GetCompliance()->IsPDFA()) {
                BSE::CObjectPtr<BSE::CMemoryStream> pProfile(new BSE::CMemoryStream(0, 0));
                if (CLibrary::GetInstance()->WriteDefaultRGBProfile(pProfile) && pProfile->Reset())
                    CreateOutputIntent(pProfile);
            }
        }
    } else {
        BSE_TRACE("E", "Creator", "Creating a collection in a document that is not empty.");
    }
    return pCollection;
}

// Refuses to replace an initial document: once D is present the call answers false and leaves it
// alone.
bool CCreator::SetInitialDocument(CEmbeddedFile* pFile) {
    CObjectPtr pCatalog = GetCatalog();
    CObjectPtr pCollection = pCatalog.IsNull() ? CObjectPtr() : pCatalog["Collection"];
    if (pCollection.IsNull() || !pCollection->IsDictionary()) {
        BSE_TRACE("D", "Vellumar", "SetInitialDocument(): No collection.");
        return false;
    }
    if (!pCollection["D"].IsNull() || pFile == nullptr)
        return false;
    BSE::CObjectPtr<CEmbeddedFile> pHold(pFile);
    // D refers to the file by its key among the embedded files, so a file without a key has to be
    // added before the entry is written.
    if (pFile->GetKey().IsEmpty()) {
        BSE_TRACE("D", "Vellumar", "Add embedded file before setting as initial document.");
        AddEmbeddedFile(pFile, 0);
    }
    pCollection->AddEntry("D", CObjectPtr(new CStringObject(pFile->GetKey())));
    return true;
}

// Creates Schema on the first field and Sort on the first sorted field; later calls extend them.
// For example, kind 7 with sort 2 writes the subtype Size, appends the name to S and appends false
// to A.
bool CCreator::AddSchemaField(const unsigned short* szName, int nKind, int nSort, bool bVisible) {
    CObjectPtr pCatalog = GetCatalog();
    CObjectPtr pCollection = pCatalog.IsNull() ? CObjectPtr() : pCatalog["Collection"];
    if (pCollection.IsNull() || !pCollection->IsDictionary()) {
        BSE_TRACE("D", "Vellumar", "AddSchemaField(): No collection.");
        return false;
    }
    const BSE::CBasicString<char> key(szName);
    if (key.IsEmpty())
        return false;
    CObjectPtr pSchema = pCollection["Schema"];
    if (pSchema.IsNull() || !pSchema->IsDictionary()) {
        pSchema = new CDictionaryObject();
        pSchema->AddEntry("Type", CObjectPtr(new CNameObject("CollectionSchema")));
        pCollection->AddEntry("Schema", pSchema);
    }
    CObjectPtr pField(new CDictionaryObject());
    pField->AddEntry("Type", CObjectPtr(new CNameObject("CollectionField")));
    // A kind outside 1 to 8 falls back to the text subtype S, so the table is never read out of
    // bounds.
    pField->AddEntry("Subtype", CObjectPtr(new CNameObject(nKind >= 1 && nKind <= 8 ? kFieldSubtypes[nKind] : "S")));
    pField->AddEntry("N", CObjectPtr(new CStringObject(CTextString(szName))));
    // Fields are shown in the order of the calls: the first three get 0, 1 and 2. Close starts the
    // count again.
    pField->AddEntry("O", CObjectPtr(new CIntegerObject(TakeFieldOrder())));
    if (!bVisible)
        pField->AddEntry("V", CObjectPtr(new CBooleanObject(false)));
    pSchema->AddEntry(key.GetData(), pField);
    if (nSort != 0) {
        CObjectPtr pSort = pCollection["Sort"];
        if (pSort.IsNull() || !pSort->IsDictionary()) {
            pSort = new CDictionaryObject();
            pSort->AddEntry("Type", CObjectPtr(new CNameObject("CollectionSort")));
            pSort->AddEntry("S", CObjectPtr(new CArrayObject()));
            pSort->AddEntry("A", CObjectPtr(new CArrayObject()));
            pCollection->AddEntry("Sort", pSort);
        }
        CObjectPtr pS = pSort["S"];
        CObjectPtr pA = pSort["A"];
        // S and A are parallel arrays, so both are extended or neither is. If either is unusable,
        // the field itself stays in the schema and the answer is still true.
        if (!pS.IsNull() && pS->IsArray() && !pA.IsNull() && pA->IsArray()) {
            pS->Add(CObjectPtr(new CNameObject(key.GetData())));
            pA->Add(CObjectPtr(new CBooleanObject(nSort == 1)));
        }
    }
    return true;
}

bool CCreator::FlushCollection() {
    if (m_pCollection.IsNull())
        return true;
    m_pCollection->Unlock();
    const bool bFlushed = m_pCollection->Flush(true);
    // The reference is dropped even when the flush failed, so a second call has nothing to do and
    // answers true.
    m_pCollection = nullptr;
    return bFlushed;
}

} // namespace PDF
