// Checks of a document's XMP metadata for the PDF/A validator: the identification properties
// (pdfaid part, conformance, amd, corr) and the synchronisation of an Info entry with its XMP
// property. Each reports its findings to the given context and answers whether the check
// passed; nothing is changed.
#pragma once

#include "base/errorcontext.h"
#include "pdf/objects/object.h"
#include "xmp/uri.h"
#include "xmp/xmpnode.h"

namespace PDF {

// The value (null: the property is absent) must equal the required part text.
bool CheckPdfaidPart(BSE::IErrorContext* pContext, const unsigned short* szValue,
                     const unsigned short* szRequired);
// The value must be one of the allowed texts (a null-terminated list, or null).
bool CheckPdfaidConformance(BSE::IErrorContext* pContext, const unsigned short* szValue,
                            const unsigned short* const* pAllowed);
// The value must be absent.
bool CheckPdfaidAmd(BSE::IErrorContext* pContext, const unsigned short* szValue);
bool CheckPdfaidCorr(BSE::IErrorContext* pContext, const unsigned short* szValue);
// The Info entry of the key (a string) must be matched by the XMP property. Kinds: 0 text,
// 1 language alternative, 2 date, 3 array (with bSingleItem only an array of one item counts).
bool CheckInfoEntrySynchronized(BSE::IErrorContext* pContext, CObject* pInfo, const char* szKey,
                                XMP::CMeta* pMeta, XML::CUri* pNamespace, const unsigned short* szProperty,
                                int nKind, bool bSingleItem, bool bPDFA1, bool bCompareDateFields);

// The Info entries and their XMP counterparts, in the order in which they are compared: the
// key, the namespace (XMP::CMeta::eNs...), the property and the kind of CheckInfoEntrySynchronized.
struct SInfoXmpPair {
    const char* m_szKey;
    int m_nNamespace;
    const char16_t* m_szProperty;
    int m_nKind;
};
extern const SInfoXmpPair kInfoXmpPairs[8];

} // namespace PDF
