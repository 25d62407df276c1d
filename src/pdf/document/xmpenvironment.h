// The XMP context of a document: the URI pool shared by its packets, the built-in schema
// description sets (made on first request), and the error context through which its XMP
// messages reach the document's file.
#pragma once

#include "base/errorcontext.h"
#include "base/object.h"
#include "streams/stream.h"
#include "xmp/schema.h"
#include "xmp/uri.h"
#include "xmp/xmppacket.h"

namespace PDF {

// Passes XMP messages on; with strict set a deprecated packet attribute (0x0A094009) goes on
// as forbidden (0x0A09C009). Any warning or error clears the valid flag.
class CXMPErrorContext : public BSE::CBasicErrorContext {
public:
    explicit CXMPErrorContext(BSE::IErrorContext* pParent = nullptr, bool bStrict = false)
        : BSE::CBasicErrorContext(pParent), m_bStrict(bStrict) {}
    void OnReportError(BSE::IError* pError) override;
    void OnAddContextInfo(BSE::IError*) override {}

    bool m_bStrict;
    bool m_bValid = true;
};

class CXMPEnvironment : public BSE::CObject {
public:
    // A new pool when none is given.
    CXMPEnvironment(XML::CUriPool* pUriPool, BSE::IErrorContext* pParent);
    bool IsValid() const override { return true; }

    BSE::IErrorContext* GetErrorContext() { return &m_errorContext; }
    CXMPErrorContext& GetXMPErrorContext() { return m_errorContext; }
    XML::CUriPool* GetUriPool() const { return m_pUriPool.Get(); }
    // A new empty packet on the pool and the error context.
    BSE::CObjectPtr<XMP::CPacket> CreatePacket();
    // Reads a packet (encoding 0: detected; mode 1 or 4); with bReport false its messages are
    // suppressed. Null when the data cannot be read.
    BSE::CObjectPtr<XMP::CPacket> ParsePacket(BSE::IBasicStream<unsigned char>* pStream, int nEncoding, int nMode,
                                              bool bReport, XML::CUri* pBaseUri);
    // The built-in set of a kind 0 to 11 (borrowed), built on first request; null otherwise.
    XMP::CSchemaDescriptionPool* GetSchemaDescription(int nKind);
    XMP::CSchemaDescriptionPool* GetExtraSchemaDescription() const { return m_pExtra.Get(); }
    void SetExtraSchemaDescription(XMP::CSchemaDescriptionPool* pPool) { m_pExtra = pPool; }

    static constexpr int kSchemaSetCount = 12;

protected:
    ~CXMPEnvironment() override;

private:
    BSE::CObjectPtr<XMP::CSchemaDescriptionPool> m_schemaSets[kSchemaSetCount];
    BSE::CObjectPtr<XML::CUriPool> m_pUriPool;
    BSE::CObjectPtr<XMP::CSchemaDescriptionPool> m_pExtra;
    CXMPErrorContext m_errorContext;
};

} // namespace PDF
