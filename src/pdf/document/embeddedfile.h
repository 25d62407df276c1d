// An embedded file: the content of a file carried inside a PDF document with its name,
// dates, MIME type, description, its relationship as an associated file and the page (or the
// document) it is associated with.
//
// Saved as a file specification (Save) with an EmbeddedFile stream (SaveStream) into an
// output document; loaded from a file specification of a document (LoadFileSpec). The data is
// a stream read while the output is written: a file of any size is embedded and read back
// without being held in memory.
#pragma once

#include "base/date.h"
#include "base/errorcontext.h"
#include "pdf/document/filespec.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/name.h"
#include "pdf/objects/string.h"

namespace PDF {

class CDocument;

class CEmbeddedFile : public CSemanticObject {
public:
    CEmbeddedFile();

    // A new embedded file over the stream (null when it is null or not valid). The name,
    // relationship, MIME type and description are optional (null or empty: not given); the
    // name defaults to the last component of the stream's name; the date (null or not set:
    // now) is the modification date.
    static BSE::CObjectPtr<CEmbeddedFile> Create(IByteStream* pStream, BSE::IErrorContext* pErrorContext,
                                                 const unsigned short* szName, int nAssociatedPage,
                                                 const unsigned short* szRelationship,
                                                 const unsigned short* szMimeType,
                                                 const unsigned short* szDescription, const BSE::CDate* pDate);
    // The same from a local path or an http: URL; a local file's modification time is the
    // default date.
    static BSE::CObjectPtr<CEmbeddedFile> CreateFromPath(const char* szPath, BSE::IErrorContext* pErrorContext,
                                                         const unsigned short* szName, int nAssociatedPage,
                                                         const unsigned short* szRelationship,
                                                         const unsigned short* szMimeType,
                                                         const unsigned short* szDescription,
                                                         const BSE::CDate* pDate);

    // Loads every field from a file specification of the document; false when the name
    // cannot be read.
    virtual bool LoadFileSpec(PDF::CObject* pSpec, CDocument* pDocument);
    // The file specification (borrowed), written first when needed; null when it cannot be.
    PDF::CObject* Save(CDocument* pDocument) override;
    // The EmbeddedFile stream (borrowed), written first when needed.
    virtual PDF::CObject* SaveStream(CDocument* pDocument);

    IByteStream* GetData() const { return m_pData.Get(); }
    void SetData(IByteStream* pData);
    const unsigned short* GetFileName() const { return m_fileName.GetData(); }
    void SetFileName(const unsigned short* szName);
    const BSE::CDate& GetModDate() const { return m_modDate; }
    void SetModDate(const BSE::CDate& date);
    const BSE::CDate& GetCreationDate() const { return m_creationDate; }
    void SetCreationDate(const BSE::CDate& date);
    const unsigned short* GetDescription() const { return m_description.GetData(); }
    void SetDescription(const unsigned short* szDescription);
    // -1 not associated, 0 the document, n >= 1 page n.
    int GetAssociatedPage() const { return m_nAssociatedPage; }
    void SetAssociatedPage(int nPage);
    const char* GetAFRelationship() const { return m_relationship.GetString(); }
    void SetAFRelationship(const char* szRelationship);
    const char* GetMimeType() const { return m_mimeType.GetString(); }
    void SetMimeType(const char* szMimeType);
    int64_t GetSize() const { return m_nSize; }
    const CString& GetCheckSum() const { return m_checkSum; }
    // The key under which the file stands in the document's EmbeddedFiles tree; empty until
    // it was added.
    const CString& GetKey() const { return m_key; }
    void SetKey(const CString& key);
    PDF::CObject* GetCollectionItem() const { return m_pCollectionItem.Get(); }
    // Desc, ModDate and CreationDate set those fields; any other key an entry of the
    // collection item.
    void SetCollectionItem(const unsigned short* szKey, const CObjectPtr& pValue);
    bool IsStreamModified() const { return m_bStreamModified; }

protected:
    ~CEmbeddedFile() override;

private:
    BSE::CObjectPtr<IByteStream> m_pData;
    CUtf16String m_fileName;
    BSE::CDate m_modDate;
    BSE::CDate m_creationDate;
    int64_t m_nSize = -1;
    CString m_checkSum;
    CUtf16String m_description;
    int m_nAssociatedPage = -1;
    CName m_relationship;
    CName m_mimeType;
    CObjectPtr m_pCollectionItem;
    CString m_key;
    CObjectPtr m_pStream;
    bool m_bStreamModified = true;
};

} // namespace PDF
