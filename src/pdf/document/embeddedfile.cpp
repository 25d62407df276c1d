/*
 * Carries one file's bytes and metadata between memory and a PDF file specification. Create and
 * CreateFromPath build an object through the setters, while LoadFileSpec fills one from an
 * existing specification; Save then writes the specification and calls SaveStream for the stream
 * holding the bytes. Two flags steer the writing: m_bModified covers the specification,
 * m_bStreamModified the stream and its parameters. A setter raises the second flag only when its
 * value is stored with the stream. Later saves reuse the objects held in m_pObject and m_pStream
 * instead of creating new ones.
 */
#include "pdf/document/embeddedfile.h"

#include <cstring>
#include <ctime>

#include "base/text.h"
#include "base/trace.h"
#include "net/http.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/file.h"
#include "streams/memorystream.h"
#include "streams/tempfile.h"

namespace PDF {

namespace {

constexpr unsigned int kDateMask = 0x3BF;

bool SameText(const CUtf16String& a, const unsigned short* b) {
    return BSE::StrCmpU16(a.GetData(), b) == 0;
}

// Null counts as the empty string on both sides, so setting null over an empty name is no change
// and leaves the flags alone.
bool SameName(const CName& a, const char* b) {
    return std::strcmp(a.GetString() != nullptr ? a.GetString() : "", b != nullptr ? b : "") == 0;
}


std::string NameBytes(const unsigned short* sz) {
    BSE::CBasicString<char> s(sz);
    return std::string(s.GetData(), s.GetLength());
}

bool Given(const unsigned short* sz) {
    return sz != nullptr && *sz != 0;
}

CObjectPtr TextObject(const unsigned short* sz) {
    return CObjectPtr(new CStringObject(CTextString(sz)));
}

} // namespace

// The modification date starts at the current local time because SaveStream writes ModDate without
// testing whether it is set. The creation date stays unset and is then left out.
CEmbeddedFile::CEmbeddedFile() : m_relationship("Unspecified"), m_mimeType("application/octet-stream") {
    m_modDate.SetLocalTime(nullptr, kDateMask);
}

CEmbeddedFile::~CEmbeddedFile() = default;

// Size and checksum described the previous bytes, so both are dropped: -1 means unknown until
// SaveStream asks the new stream for its length.
void CEmbeddedFile::SetData(IByteStream* pData) {
    m_pData = pData;
    m_nSize = -1;
    m_checkSum.Clear();
    m_bModified = true;
    m_bStreamModified = true;
}

// The name lives only in the file specification, so the stream flag stays as it is and a rename
// does not cause the content to be encoded again.
void CEmbeddedFile::SetFileName(const unsigned short* szName) {
    if (SameText(m_fileName, szName))
        return;
    m_fileName.Assign(szName);
    m_bModified = true;
}

// Dates are written into the stream's Params dictionary, so changing one also marks the stream.
// Unlike the text setters there is no comparison: setting an equal date still marks both.
void CEmbeddedFile::SetModDate(const BSE::CDate& date) {
    m_modDate = date;
    m_bModified = true;
    m_bStreamModified = true;
}

void CEmbeddedFile::SetCreationDate(const BSE::CDate& date) {
    m_creationDate = date;
    m_bModified = true;
    m_bStreamModified = true;
}

void CEmbeddedFile::SetDescription(const unsigned short* szDescription) {
    if (SameText(m_description, szDescription))
        return;
    m_description.Assign(szDescription);
    m_bModified = true;
}

void CEmbeddedFile::SetAssociatedPage(int nPage) {
    if (m_nAssociatedPage == nPage)
        return;
    m_nAssociatedPage = nPage;
    m_bModified = true;
}

void CEmbeddedFile::SetAFRelationship(const char* szRelationship) {
    if (SameName(m_relationship, szRelationship))
        return;
    m_relationship = szRelationship;
    m_bModified = true;
}

// The MIME type becomes the stream's Subtype, hence the second flag; the relationship above
// belongs to the specification and needs only the first.
void CEmbeddedFile::SetMimeType(const char* szMimeType) {
    if (SameName(m_mimeType, szMimeType))
        return;
    m_mimeType = szMimeType;
    m_bModified = true;
    m_bStreamModified = true;
}

void CEmbeddedFile::SetKey(const CString& key) {
    if (!(m_key == key))
        m_key = key;
}

// Three keys are diverted to the setters, which also raise the flags those fields need; the
// remaining non-empty keys become dictionary entries. A Desc value that is null or not a string
// ends up as an empty description.
void CEmbeddedFile::SetCollectionItem(const unsigned short* szKey, const CObjectPtr& pValue) {
    if (m_pCollectionItem.IsNull())
        m_pCollectionItem = new CDictionaryObject();
    const std::string key = NameBytes(szKey);
    if (key == "Desc") {
        CTextString text(!pValue.IsNull() && pValue->IsString() ? pValue->GetStringValue() : CString());
        SetDescription(text.GetUnicode());
    } else if (key == "ModDate") {
        SetModDate(ReadDate(pValue.Get()));
    } else if (key == "CreationDate") {
        SetCreationDate(ReadDate(pValue.Get()));
    } else if (!key.empty()) {
        m_pCollectionItem->AddEntry(key.c_str(), pValue);
    }
}

bool CEmbeddedFile::LoadFileSpec(PDF::CObject* pSpec, CDocument* pDocument) {
    if (pSpec == nullptr)
        return false;
    // This runs before the name is read, so a false return for an unreadable name comes after the
    // base class has already loaded. The fields below, the file name included, then keep their
    // previous values.
    CSemanticObject::Load(pSpec, pDocument);
    CFileSpec spec{CObjectPtr(pSpec)};
    if (!spec.GetFileName(m_fileName))
        return false;
    CObjectPtr pStream = spec.GetEmbeddedFileStream();
    CObjectPtr pSubtype = pStream.IsNull() ? CObjectPtr() : pStream["Subtype"];
    // A missing or non-name Subtype gives an empty MIME type, not the default from the
    // constructor.
    m_mimeType = !pSubtype.IsNull() && pSubtype->IsName() ? pSubtype->GetName() : "";
    CObjectPtr pParams = pStream.IsNull() ? CObjectPtr() : pStream["Params"];
    if (!pParams.IsNull() && pParams->IsDictionary()) {
        BSE::CDate date = ReadDate(pParams["ModDate"].Get());
        // Only a date that could be read replaces the current one. On a newly constructed object
        // without a ModDate entry, the construction time therefore remains.
        if (date.IsSet())
            m_modDate = date;
        date = ReadDate(pParams["CreationDate"].Get());
        if (date.IsSet())
            m_creationDate = date;
        CObjectPtr pSize = pParams["Size"];
        // A real number is accepted as well as an integer, and its integer value is taken.
        if (!pSize.IsNull() && (pSize->IsInteger() || pSize->IsReal()))
            m_nSize = pSize->GetIntegerValue();
        CObjectPtr pCheckSum = pParams["CheckSum"];
        if (!pCheckSum.IsNull() && pCheckSum->IsString())
            m_checkSum = pCheckSum->GetStringValue();
    }
    // The decoded stream is kept, not its bytes; without an embedded stream the object still
    // loads, with null data.
    m_pData = !pStream.IsNull() && pStream->IsStream() ? pStream->OnGetDecodedStream() : nullptr;
    spec.GetDescription(m_description);
    const char* szRelationship = spec.GetAFRelationship();
    // GetAFRelationship returns null when there is no such name; that is stored as empty, which
    // makes Save leave the entry out.
    m_relationship = szRelationship != nullptr ? szRelationship : "";
    CObjectPtr pCI = pSpec->IsDictionary() ? CObjectPtr((*pSpec)["CI"]) : CObjectPtr();
    m_pCollectionItem = !pCI.IsNull() && pCI->IsDictionary() ? pCI : CObjectPtr();
    m_nAssociatedPage = pDocument != nullptr ? pDocument->FindAssociatedPage(pSpec) : -1;
    // Cleared last, since the fields now match what the document holds. A Save without further
    // changes can then return the held object as it is.
    m_bModified = false;
    m_bStreamModified = false;
    return true;
}

PDF::CObject* CEmbeddedFile::Save(CDocument* pDocument) {
    // Nothing is written when the object exists and no setter has run since. A change to the
    // stream is noticed here too, because the setters that raise m_bStreamModified raise
    // m_bModified as well.
    if (!m_pObject.IsNull() && !m_bModified)
        return m_pObject.Get();
    CSemanticObject::Save(pDocument);
    if (m_pObject.IsNull()) {
        // An output file is needed only to create the object; one that is already held is updated
        // in place.
        if (pDocument == nullptr || pDocument->GetFile() == nullptr)
            return nullptr;
        m_pObject = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
        if (m_pObject.IsNull())
            return nullptr;
    }
    // The stream comes first because the EF dictionary has to refer to it. If it cannot be
    // created, EF is written empty.
    PDF::CObject* pStream = SaveStream(pDocument);
    CObjectPtr pEF(new CDictionaryObject());
    if (pStream != nullptr)
        pEF->AddEntry("F", CObjectPtr(pStream));
    m_pObject->AddEntry("Type", CObjectPtr(new CNameObject("Filespec")));
    m_pObject->AddEntry("F", TextObject(m_fileName.GetData()));
    m_pObject->AddEntry("UF", TextObject(m_fileName.GetData()));
    // The object may carry entries from an earlier save or from loading, so a value that has
    // become empty must be deleted; merely skipping it would leave the old text in place.
    if (!m_description.IsEmpty())
        m_pObject->AddEntry("Desc", TextObject(m_description.GetData()));
    else
        m_pObject->DeleteEntry("Desc");
    m_pObject->AddEntry("EF", pEF);
    // A relationship is written only for an associated file. With page 0 (the document) and "Data"
    // the entry is added; with the default page -1 it is removed, whatever the relationship says.
    if (m_nAssociatedPage < 0 || m_relationship.IsEmpty())
        m_pObject->DeleteEntry("AFRelationship");
    else
        m_pObject->AddEntry("AFRelationship", CObjectPtr(new CNameObject(m_relationship.GetString())));
    if (!m_pCollectionItem.IsNull()) {
        CObjectPtr pCI = pDocument != nullptr && pDocument->GetFile() != nullptr
                             ? pDocument->GetFile()->CreateIndirectObject(0, 0, 3)
                             : CObjectPtr();
        if (!pCI.IsNull()) {
            // The collection item becomes an indirect object of its own, which receives its value
            // before CI refers to it and it is flushed.
            pCI->SetValueObject(m_pCollectionItem);
            m_pObject->AddEntry("CI", pCI);
            pCI->Flush();
        }
    }
    m_pObject->Flush();
    return m_pObject.Get();
}

PDF::CObject* CEmbeddedFile::SaveStream(CDocument* pDocument) {
    if (!m_pStream.IsNull()) {
        // An unchanged stream is returned without reading or encoding the data again. A changed
        // one is written into the same object, so references to it stay valid, and the repeated
        // work is traced.
        if (!m_bStreamModified)
            return m_pStream.Get();
        BSE_TRACE("D", "Embedded File", "Embedded file stream is serialized twice.");
    } else {
        if (pDocument == nullptr || pDocument->GetFile() == nullptr)
            return nullptr;
        m_pStream = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
        if (m_pStream.IsNull())
            return nullptr;
    }
    CObjectPtr pParams(new CDictionaryObject());
    const int64_t nLength = m_pData ? m_pData->GetLength() : -1;
    // The length of the data wins over a stored size when it is positive. With a loaded Size of
    // 500 and a length of -1, 500 is kept and written; with new data of length 0, m_nSize stays -1
    // and no Size entry appears.
    if (nLength > 0)
        m_nSize = nLength;
    if (m_nSize >= 1)
        pParams->AddEntry("Size", CObjectPtr(new CIntegerObject(static_cast<int64_t>(m_nSize))));
    if (!m_checkSum.IsEmpty())
        pParams->AddEntry("CheckSum", CObjectPtr(new CStringObject(m_checkSum)));
    pParams->AddEntry("ModDate", CreateDateObject(m_modDate));
    if (m_creationDate.IsSet())
        pParams->AddEntry("CreationDate", CreateDateObject(m_creationDate));
    m_pStream->AddEntry("Type", CObjectPtr(new CNameObject("EmbeddedFile")));
    m_pStream->AddEntry("Subtype", CObjectPtr(new CNameObject(m_mimeType.GetString())));
    m_pStream->AddEntry("Params", pParams);
    // A local pointer lets an empty memory stream stand in when there is no data, while m_pData
    // stays null. Existing data is rewound first, because an earlier reader may have left it part
    // way through and only the rest would be encoded.
    BSE::CObjectPtr<IByteStream> pData(m_pData);
    if (!pData)
        pData = new BSE::CMemoryStream(0, 0);
    else
        pData->Reset();
    m_pStream->Encode(pData, "FlateDecode", nullptr);
    m_pStream->Flush();
    // Later readers read what was written; a stream written out can be read again from its
    // source, which is then positioned at its start.
    if (m_pData)
        m_pData->Reset();
    m_bStreamModified = false;
    return m_pStream.Get();
}

BSE::CObjectPtr<CEmbeddedFile> CEmbeddedFile::Create(IByteStream* pStream, BSE::IErrorContext* pErrorContext,
                                                     const unsigned short* szName, int nAssociatedPage,
                                                     const unsigned short* szRelationship,
                                                     const unsigned short* szMimeType,
                                                     const unsigned short* szDescription, const BSE::CDate* pDate) {
    // Holds a reference for the whole call, also when the data is copied and the file object does
    // not keep this stream.
    BSE::CObjectPtr<IByteStream> pHold(pStream);
    if (!pHold || !pHold->IsValid())
        return nullptr;
    BSE::CObjectPtr<CEmbeddedFile> pFile(new CEmbeddedFile());
    // The data is read more than once (an invoice is parsed before it is written): a stream
    // that cannot be read again (a download) is kept in a temporary file.
    if (!pHold->IsReReadable()) {
        BSE::CObjectPtr<IByteStream> pCopy(new BSE::CTempFileStream(pErrorContext));
        // The copy ends with its position behind the last byte, so it is rewound before anyone
        // reads it. Any failure gives null, not a file with partial content.
        if (!pCopy->IsValid() || !pCopy->CopyFrom(pHold) || !pCopy->Reset())
            return nullptr;
        pFile->SetData(pCopy);
    } else {
        pFile->SetData(pStream);
    }
    if (Given(szName)) {
        pFile->SetFileName(szName);
    } else if (pStream->GetName() != nullptr) {
        // The name is asked of the stream passed in, not of the temporary copy. "/data/in/a.xml"
        // gives "a.xml", and a name without a slash is used whole.
        const char* szPath = pStream->GetName();
        const char* szSlash = std::strrchr(szPath, '/');
        pFile->SetFileName(CUtf16String(szSlash != nullptr ? szSlash + 1 : szPath).GetData());
    }
    pFile->SetAssociatedPage(nAssociatedPage);
    if (Given(szRelationship))
        pFile->SetAFRelationship(NameBytes(szRelationship).c_str());
    if (Given(szMimeType))
        pFile->SetMimeType(NameBytes(szMimeType).c_str());
    if (Given(szDescription))
        pFile->SetDescription(szDescription);
    if (pDate != nullptr && pDate->IsSet()) {
        pFile->SetModDate(*pDate);
    } else {
        BSE::CDate now;
        now.SetLocalTime(nullptr, kDateMask);
        pFile->SetModDate(now);
    }
    return pFile;
}

BSE::CObjectPtr<CEmbeddedFile> CEmbeddedFile::CreateFromPath(const char* szPath, BSE::IErrorContext* pErrorContext,
                                                             const unsigned short* szName, int nAssociatedPage,
                                                             const unsigned short* szRelationship,
                                                             const unsigned short* szMimeType,
                                                             const unsigned short* szDescription,
                                                             const BSE::CDate* pDate) {
    if (szPath == nullptr)
        return nullptr;
    BSE::CObjectPtr<IByteStream> pStream(BSE::OpenInputStream(szPath, pErrorContext));
    if (!pStream || !pStream->IsValid())
        return nullptr;
    BSE::CDate fileDate;
    // A date given by the caller wins. Otherwise the file's modification time is used, but only
    // when the stream really is a local file; for a URL pDate stays unset and Create falls back to
    // the current time.
    if (pDate == nullptr || !pDate->IsSet()) {
        BSE::CFile file(szPath);
        if (pStream->IsFile() && file.Exists()) {
            const time_t t = static_cast<time_t>(file.GetModificationTime());
            // pDate now points at a local variable. That holds because Create, called before this
            // function returns, stores the date by value in the new object.
            if (fileDate.SetLocalTime(&t, kDateMask))
                pDate = &fileDate;
        }
    }
    return Create(pStream, pErrorContext, szName, nAssociatedPage, szRelationship, szMimeType, szDescription, pDate);
}

} // namespace PDF
