// The metadata of a document: the document information dictionary (the trailer's Info) and the
// XMP packet of the catalog's Metadata stream, kept in step.
//
// The rules depend on the conformance the document claims: a PDF/A document always carries XMP;
// for PDF/A-2 and PDF/A-3 the Info dictionary is not consulted when reading; in PDF 2.0 documents
// the standard Info entries other than the two dates are dropped. Info entries without an XMP
// counterpart move into XMP at every level, so that no value is lost on the way into a packet.
//
// Around a save the document asks, in this order: UpdateIdentification (the pdfaid, format and
// version properties), UpdateForSave (modification and metadata dates, producer, history), GetInfo
// (the trailer's Info) and GetMetadataStream (the catalog's Metadata). Each recorded history event
// is written once, however often the document is saved.
#pragma once

#include "base/array.h"
#include "base/date.h"
#include "base/object.h"
#include "base/string.h"
#include "pdf/objects/object.h"
#include "pdf/objects/textstring.h"
#include "streams/stream.h"
#include "xmp/xmppacket.h"

namespace XMP {
class CBag;
class CMeta;
}
namespace XML {
class CUri;
}

namespace PDF {

class CDocument;

// True when the metadata's pdfaExtension:schemas hold a schema whose pdfaSchema:namespaceURI is
// the namespace (defined with the invoices).
bool HoldsExtensionSchema(XMP::CMeta* pMeta, XML::CUri* pNamespace);

// One history entry to write at the next save; texts are empty when made from null.
class CXMPHistoryEvent : public BSE::CObject {
public:
    CXMPHistoryEvent(const unsigned short* szAction, const unsigned short* szParameters)
        : m_action(szAction), m_parameters(szParameters) {}
    bool IsValid() const override { return true; }

    BSE::CBasicString<unsigned short> m_action;
    BSE::CBasicString<unsigned short> m_parameters;

protected:
    ~CXMPHistoryEvent() override = default;
};

class CMetadata : public BSE::CObject {
public:
    // Over a packet (referenced, may be null): no stream, no Metadata object.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, XMP::CPacket* pPacket);
    // Over the bytes of a packet, which are read at once.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, BSE::IBasicStream<unsigned char>* pStream);
    // Over the catalog's Metadata stream object (may be null), whose content is read at once.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, const CObjectPtr& pMetadataObject);
    bool IsValid() const override { return m_pDocument != nullptr; }

    // Stores ---------------------------------------------------------------------------------
    // The Info dictionary; with bCreate a missing one is made (a new indirect object) and
    // filled from the packet.
    CObjectPtr GetInfo(bool bCreate);
    // The packet; with bCreate a missing one is made and filled from Info.
    XMP::CPacket* GetPacket(bool bCreate);
    // Takes the packet (a reference), then brings the stores in step. True.
    bool SetPacket(XMP::CPacket* pPacket);
    // Reads a packet from the bytes; true when a valid one was read (it becomes the packet).
    bool LoadPacket(BSE::IBasicStream<unsigned char>* pStream);
    // Brings Info and XMP in step (XMP wins where both hold a value). True.
    bool SyncInfo();
    bool IsRepaired() const { return m_bRepaired; }

    // Named entries ----------------------------------------------------------------------------
    // Text getters answer the count of code units with the terminator: with a null buffer the
    // count needed, with a buffer too small 0 (nothing copied), 0 without a value.
    int GetTitle(unsigned short* pBuffer, int nSize);
    int GetAuthor(unsigned short* pBuffer, int nSize);
    int GetSubject(unsigned short* pBuffer, int nSize);
    int GetCreator(unsigned short* pBuffer, int nSize);
    int GetProducer(unsigned short* pBuffer, int nSize);
    int GetKeywords(unsigned short* pBuffer, int nSize);
    // Any Info key, read from Info only.
    int GetInfoEntry(const unsigned short* szKey, unsigned short* pBuffer, int nSize);
    bool GetCreationDate(BSE::CDate& date);
    bool GetModDate(BSE::CDate& date);
    bool GetTrapped(bool& bValue);

    // Setters: null removes. Flag 1 creates the packet, flag 2 creates Info and writes the
    // entry, even where the conformance rules would not.
    void SetTitle(const unsigned short* szText, int nFlags);
    void SetAuthor(const unsigned short* szText, int nFlags);
    void SetSubject(const unsigned short* szText, int nFlags);
    void SetCreator(const unsigned short* szText, int nFlags);
    void SetProducer(const unsigned short* szText, int nFlags);
    void SetKeywords(const unsigned short* szText, int nFlags);
    void SetCreationDate(const BSE::CDate* pDate, int nFlags);
    void SetModDate(const BSE::CDate* pDate, int nFlags);
    void SetTrapped(const bool* pValue, int nFlags);
    // By Info key, as the document-information options set entries. False (nothing changed)
    // for a date that is not a PDF date or a Trapped value other than True, False, Unknown.
    bool SetInfoEntry(const unsigned short* szKey, const unsigned short* szValue);

    // History, repair and writing ---------------------------------------------------------------
    void AddHistoryEvent(const unsigned short* szAction, const unsigned short* szParameters);
    // Written after every event of the first list.
    void AddLateHistoryEvent(const unsigned short* szAction, const unsigned short* szParameters);
    bool UpdateIdentification();
    bool UpdateForSave();
    BSE::IBasicStream<unsigned char>* GetPacketStream(bool bCreate);
    CObjectPtr GetMetadataStream(bool bCreate);
    // Fits the packet to the schemas the conformance allows; a PDF/A packet that stays invalid
    // is dropped (0x0341853F).
    void Repair();

    // Cuts a keyword text into single keywords appended to the bag.
    static void SplitKeywords(const unsigned short* szText, XMP::CBag* pBag);

    // The producer written when none is set: the product name, the version and the maker's
    // web address.
    static BSE::CBasicString<unsigned short> GetDefaultProducer();

protected:
    ~CMetadata() override = default;

public:
    // One row of the Info entries and their XMP counterparts.
    struct SEntry;

private:
    void InvalidateStream();
    void ReadPacket();
    void SyncInfoEntry(const SEntry& entry);
    void WriteInfoFromNode(const SEntry& entry, XMP::CNode* pNode);
    XMP::CMeta* GetMeta() const { return m_pPacket ? m_pPacket->GetMeta() : nullptr; }
    bool ClaimsPDFA();
    bool IsVersion2();
    bool ReadsInfo();
    CTextString InfoString(const unsigned short* szText);
    int GetText(int nEntry, unsigned short* pBuffer, int nSize);
    bool GetDate(int nEntry, BSE::CDate& date);
    void SetText(int nEntry, const unsigned short* szText, int nFlags);
    void SetDate(int nEntry, const BSE::CDate* pDate, int nFlags);
    void RegisterPrefix(int nNamespace, const char16_t* szPrefix);

    CDocument* m_pDocument;
    CObjectPtr m_pInfo;
    BSE::CObjectPtr<XMP::CPacket> m_pPacket;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pStream;
    CObjectPtr m_pMetadataObject;
    bool m_bDirty = false;
    BSE::CIObjectArray m_historyEvents;
    BSE::CIObjectArray m_lateHistoryEvents;
    int m_nWrittenEvents = 0; // events of m_historyEvents written by an earlier save
    bool m_bRepaired = false;
    // The stream held a packet that could not be read (not well-formed, or refused by the XML
    // reader's bounds, as for entities that expand beyond them): Repair reports it once.
    bool m_bUnreadable = false;
};

} // namespace PDF
