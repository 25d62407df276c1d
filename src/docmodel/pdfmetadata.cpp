/*
 * Steps through the document information dictionary as key and text pairs, adds text entries to
 * it, and hands out the vertices of a path. The extractors keep a position that GetNext advances
 * and Reset sets back. Text crosses between the dictionary's UTF-8 keys and the model's UTF-16
 * here.
 */
#include "docmodel/pdfmetadata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"

namespace PDFDOC {

namespace {
constexpr const char* kComponent = "doc pdf";

[[noreturn]] void Fatal(const char* szMessage) {
    BSE_TRACE("E", kComponent, "%s", szMessage);
    throw BSE::CError(MSG::kUnknownFatalError);
}

std::vector<unsigned short> Utf16(const char* sz) {
    const size_t n = sz ? std::strlen(sz) : 0;
    // UTF-8 text never has more UTF-16 units than bytes, so n + 1 slots hold any result and its
    // terminator.
    std::vector<unsigned short> out(n + 1, 0);
    const size_t w = BSE::Utf8ToUtf16(sz ? sz : "", n, out.data(), out.size());
    out.resize(std::min(w, n) + 1);
    out.back() = 0;
    return out;
}
} // namespace

void CMetadataExtractor::Reset() {
    if (m_pMetadata.IsNull())
        return;
    // Reading passes false so that no dictionary is made; Put passes true.
    PDF::CObjectPtr pInfo = m_pMetadata->GetInfo(false);
    m_nPosition = pInfo.IsNull() ? 0 : pInfo->GetBegin();
}

DOC::CMetadataEntry CMetadataExtractor::GetNext() {
    if (m_pMetadata.IsNull())
        return DOC::CMetadataEntry();
    PDF::CObjectPtr pInfo = m_pMetadata->GetInfo(false);
    if (pInfo.IsNull() || !pInfo->IsDictionary() || m_nPosition == pInfo->GetEnd())
        return DOC::CMetadataEntry();
    PDF::CObjectPtr pValue = pInfo->GetValue(m_nPosition);
    PDF::CTextString value;
    if (!pValue.IsNull() && pValue->IsString())
        value = pValue->GetStringValue();
    // Key and value are both read before the position moves on, as they belong to the same entry.
    const std::vector<unsigned short> key = Utf16(pInfo->GetKey(m_nPosition));
    m_nPosition = pInfo->GetNext(m_nPosition);
    return DOC::CMetadataEntry(key.data(), value.GetUnicode());
}

void CMetadataGenerator::Put(const DOC::CMetadataEntry& entry) {
    if (entry.m_nKind != DOC::CMetadataEntry::eText)
        Fatal("invalid metadata entry type");
    if (m_pMetadata.IsNull())
        Fatal("cannot add metadata");
    PDF::CTextString text;
    text.SetUnicode(entry.m_szValue);
    size_t n = 0;
    while (entry.m_szKey != nullptr && entry.m_szKey[n] != 0)
        ++n;
    // A UTF-16 unit takes at most three bytes in UTF-8, so four per unit is ample: 5 units get 21
    // bytes, and the resize cuts off the rest.
    std::string key(4 * n + 1, '\0');
    key.resize(BSE::Utf16ToUtf8(entry.m_szKey, n, key.data(), key.size()));
    PDF::CObjectPtr pInfo = m_pMetadata->GetInfo(true);
    if (pInfo.IsNull() || key.empty())
        Fatal("cannot add metadata");
    pInfo->AddEntry(key.c_str(), PDF::CObjectPtr(new PDF::CStringObject(text)));
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>> CPath::CreateExtractor(BSE::IErrorContext*) {
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>>(new CVertexExtractor(&m_path));
}

BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>> CPath::CreateGenerator(BSE::IErrorContext*) {
    return BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>>(new CVertexGenerator(&m_path));
}

BSE::CVertex CVertexExtractor::GetNext() {
    BSE::CVertex v;
    // The position is not advanced at the end, so further calls keep returning the end vertex
    // until Reset.
    if (m_pPath == nullptr || !m_pPath->GetVertex(m_nPosition, v))
        return BSE::CVertex(0, 0, BSE::CVertex::eEnd);
    ++m_nPosition;
    return v;
}

} // namespace PDFDOC
