// XMP packets: the header processing instruction, the x:xmpmeta element with its RDF/XML,
// and the trailer processing instruction.
#pragma once

#include "base/errorcontext.h"
#include "base/map.h"
#include "base/object.h"
#include "base/string.h"
#include "streams/stream.h"
#include "xmp/xmlnode.h"
#include "xmp/xmpnode.h"

namespace XMP {

// A packet holds a tree with the attributes of the packet's processing instructions.
class CPacket : public BSE::CObject, public BSE::CBasicErrorContext {
public:
    // A packet with a new empty tree over the URI pool (a new one when null); the tree's
    // parent context is the packet.
    explicit CPacket(XML::CUriPool* pPool = nullptr, BSE::IErrorContext* pParent = nullptr);

    bool IsValid() const override { return m_pMeta && m_pMeta->IsValid(); }
    // Reports pass to the parent unchanged.
    void OnAddContextInfo(BSE::IError*) override {}

    CMeta* GetMeta() const { return m_pMeta.Get(); }
    // Makes the packet the tree's parent context and holds the tree; answers it.
    CMeta* SetMeta(CMeta* pMeta);

    // True when the trailer said end='r'.
    bool IsReadOnly() const { return m_bReadOnly; }
    bool SetReadOnly(bool bReadOnly) {
        m_bReadOnly = bReadOnly;
        return true;
    }

    // The header attributes other than begin and id, and the trailer attributes other
    // than end; names compare exactly.
    const unsigned short* GetHeaderAttribute(const unsigned short* szName) const { return m_header.Lookup(szName); }
    bool SetHeaderAttribute(const unsigned short* szName, const unsigned short* szValue) {
        m_header.SetAt(szName, szValue);
        return true;
    }
    bool RemoveHeaderAttribute(const unsigned short* szName) { return m_header.RemoveKey(szName); }
    const unsigned short* GetTrailerAttribute(const unsigned short* szName) const { return m_trailer.Lookup(szName); }
    bool SetTrailerAttribute(const unsigned short* szName, const unsigned short* szValue) {
        m_trailer.SetAt(szName, szValue);
        return true;
    }
    bool RemoveTrailerAttribute(const unsigned short* szName) { return m_trailer.RemoveKey(szName); }

    // Writes the packet in UTF-8 without an XML declaration: the header line with
    // begin='U+FEFF' and the packet id, the x:xmpmeta element (RDF/XML writer options
    // 0xCC), and the trailer line end='w'. The stored attributes and the read-only flag are
    // not written, nor white space for later growth. Answers the serialiser's result.
    bool Write(BSE::IBasicStream<unsigned char>* pStream);

    // The packet id.
    static const unsigned short* GetPacketId();

    CPacket(const CPacket&) = delete;
    CPacket& operator=(const CPacket&) = delete;

protected:
    ~CPacket() override;

private:
    BSE::CObjectPtr<CMeta> m_pMeta;
    bool m_bReadOnly = false;
    BSE::CStringMap<unsigned short> m_header;
    BSE::CStringMap<unsigned short> m_trailer;
};

// Reads one packet from a byte stream.
class CPacketParser {
public:
    CPacketParser() = default;

    // The encoding code has the kind in its low byte (2 UTF-8, 3 UTF-16, 4 UTF-32) and the
    // byte order in the next; 0 asks for detection. Level 1 for PDF/A-1 rules, 4 for
    // PDF/A-2 and later. With bStrict every deviation of the wrapping is reported. Answers
    // the packet, or null when the XML cannot be read; HasFailed tells whether the metadata
    // cannot be read or is not valid XMP.
    BSE::CObjectPtr<CPacket> Parse(BSE::IBasicStream<unsigned char>* pStream, int nEncoding, int nLevel, bool bStrict,
                                   XML::CUri* pBaseUri, XML::CUriPool* pPool, BSE::IErrorContext* pContext);
    bool HasFailed() const { return m_bFailed; }

    // Inner steps.
    void ParseHeader(XML::CProcessingInstruction* pInstruction);
    void ParseTrailer(XML::CProcessingInstruction* pInstruction);
    // One attribute of a processing instruction's text: its name, value and the count of
    // white-space characters before the name. Answers the characters used; 0 when no
    // attribute was read (the end, or a damaged attribute, which is traced; an empty name
    // counts as damaged).
    static size_t ParseAttribute(const unsigned short* szText, BSE::CBasicString<unsigned short>& sName,
                                 BSE::CBasicString<unsigned short>& sValue, int& nSpaces);
    BSE::CObjectPtr<CMeta> ParseXmpMeta(XML::CElement* pElement);

    CPacketParser(const CPacketParser&) = delete;
    CPacketParser& operator=(const CPacketParser&) = delete;

private:
    int m_nLevel = 4;
    bool m_bStrict = false;
    BSE::CObjectPtr<CPacket> m_pPacket;
    bool m_bFailed = false;
    BSE::CObjectPtr<XML::CDocument> m_pDocument;
};

} // namespace XMP
