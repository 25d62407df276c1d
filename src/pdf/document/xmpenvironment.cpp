/*
 * Feeds a document's XMP packets from one URI pool and one error context, so messages from
 * creating or parsing a packet pass the same filter. That filter may turn a code into its strict
 * form and clears the valid flag before passing the error on. Schema sets are made on demand and
 * kept in slots by kind, some being built on top of others.
 */
#include "pdf/document/xmpenvironment.h"

#include "base/error.h"
#include "base/messagecodes.h"
#include "xmp/builtinschemas.h"

namespace PDF {

void CXMPErrorContext::OnReportError(BSE::IError* pError) {
    if (pError == nullptr)
        return;
    // The code is replaced before the severity is read and the error is forwarded, so both steps
    // see the stricter code. An error that is not a CContextError goes on with its code as it was.
    if (m_bStrict && pError->GetCode() == MSG::kXMPPacketAttributeIsDeprecated) {
        if (auto* pContextError = dynamic_cast<BSE::CContextError*>(pError))
            pContextError->SetCode(MSG::kXMPPacketAttributeIsForbidden);
    }
    if (pError->GetSeverity() > 0)
        m_bValid = false;
    BSE::CBasicErrorContext::OnReportError(pError);
}

CXMPEnvironment::CXMPEnvironment(XML::CUriPool* pUriPool, BSE::IErrorContext* pParent)
    : m_pUriPool(pUriPool != nullptr ? pUriPool : new XML::CUriPool()), m_errorContext(pParent, false) {}

CXMPEnvironment::~CXMPEnvironment() {
    // The slots are emptied from the highest kind down, so that sets 2 to 4 are let go before sets
    // 0 and 1 on which they were built.
    m_pExtra = nullptr;
    for (int i = kSchemaSetCount - 1; i >= 0; --i)
        m_schemaSets[i] = nullptr;
}

BSE::CObjectPtr<XMP::CPacket> CXMPEnvironment::CreatePacket() {
    return BSE::CObjectPtr<XMP::CPacket>(new XMP::CPacket(m_pUriPool, &m_errorContext));
}

BSE::CObjectPtr<XMP::CPacket> CXMPEnvironment::ParsePacket(BSE::IBasicStream<unsigned char>* pStream, int nEncoding,
                                                           int nMode, bool bReport, XML::CUri* pBaseUri) {
    if (pStream == nullptr)
        return BSE::CObjectPtr<XMP::CPacket>();
    XMP::CPacketParser parser;
    if (!bReport) {
        // The suppressor must live in the same scope as the parse, as it acts until that block is
        // left.
        BSE::CErrorSuppressor suppressor(&m_errorContext);
        return parser.Parse(pStream, nEncoding, nMode, false, pBaseUri, m_pUriPool, &m_errorContext);
    }
    return parser.Parse(pStream, nEncoding, nMode, false, pBaseUri, m_pUriPool, &m_errorContext);
}

XMP::CSchemaDescriptionPool* CXMPEnvironment::GetSchemaDescription(int nKind) {
    if (nKind < 0 || nKind >= kSchemaSetCount)
        return nullptr;
    if (m_schemaSets[nKind])
        return m_schemaSets[nKind].Get();
    XML::CUriPool* pPool = m_pUriPool.Get();
    XMP::CSchemaPoolPtr pSet;
    switch (nKind) {
    case 0: pSet = XMP::CreateXmpSchemaPool0(pPool, nullptr, false); break;
    case 1: pSet = XMP::CreateXmpSchemaPool1(pPool, nullptr, false); break;
    // The PDF/A kinds fetch their base set through this same method, so it is built and stored
    // first. A first request for kind 4, for example, fills slot 1 and then slot 4, and a later
    // one for kind 3 reuses slot 1.
    case 2: pSet = XMP::CreatePdfA1SchemaPool(pPool, GetSchemaDescription(0), true); break;
    case 3: pSet = XMP::CreatePdfA2SchemaPool(pPool, GetSchemaDescription(1), true); break;
    case 4: pSet = XMP::CreatePdfA3SchemaPool(pPool, GetSchemaDescription(1), true); break;
    case 5: pSet = XMP::CreateZugferdRcSchemaPool(pPool, nullptr, false); break;
    case 6: pSet = XMP::CreateZugferd1SchemaPool(pPool, nullptr, false); break;
    case 7: pSet = XMP::CreateZugferd2SchemaPool(pPool, nullptr, false); break;
    case 8: pSet = XMP::CreateFacturXSchemaPool(pPool, nullptr, false); break;
    case 9: pSet = XMP::CreateOcrSchemaPool(pPool, nullptr, false); break;
    case 10: pSet = XMP::CreatePdfUaSchemaPool(pPool, nullptr, false); break;
    // The range check above leaves only kind 11 to arrive here.
    default: pSet = XMP::CreateProducerControlSchemaPool(pPool, nullptr, false); break;
    }
    // A null result leaves the slot empty, so the next request tries again.
    m_schemaSets[nKind] = pSet;
    return m_schemaSets[nKind].Get();
}

} // namespace PDF
