/*
 * Runs a default-appearance string through the content parser and maps the font it names to one of
 * the standard fonts. During the run the parser calls SetFont, which only records name and size;
 * Parse then looks the name up in the form's default resources, among the standard resource names
 * and among the aliases, in that order. The first hit wins and Helvetica is the last resort.
 */
#include "annotations/daparser.h"

#include "annotations/annotation.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/document.h"
#include "streams/memorystream.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

#include <cstring>
#include <memory>

namespace PDF {

namespace {

constexpr int kHelvetica = 4;

// A null pointer or a length of zero or less gives an empty stream, so the parser has a stream to
// read in each case.
IByteStream* NewStream(const char* pData, int nLength) {
    return new BSE::CMemoryStream(pData != nullptr ? pData : "", pData != nullptr && nLength > 0 ? static_cast<std::size_t>(nLength) : 0);
}

} // namespace

CDAParser::CDAParser(CDocument* pDocument, const char* pData, int nLength)
    : CContentParser(pDocument, NewStream(pData, nLength), BSE::CRect(0, 0, 0, 0), 0) {}

CDAParser::~CDAParser() = default;

void CDAParser::SetFont(const char* szName, double dSize) {
    m_fontName = szName != nullptr ? szName : "";
    m_dFontSize = dSize;
}

// Null until Parse has run, because the index starts at -1.
const SStandardFontMetrics* CDAParser::GetStandardFont() const {
    return m_nStandardFont >= 0 && m_nStandardFont < kStandardFontCount ? &g_standardFonts[m_nStandardFont] : nullptr;
}

bool CDAParser::Parse() {
    CDocument* pDocument = m_pDocument;
    CObjectPtr pResources;
    if (pDocument != nullptr) {
        CObjectPtr pCatalog = pDocument->GetCatalog();
        CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
        if (!pForm.IsNull() && pForm->IsDictionary())
            pResources = pForm["DR"];
        // A DR entry of another type counts as absent; the font is then found by its name alone.
        if (!pResources.IsNull() && !pResources->IsDictionary())
            pResources = CObjectPtr();
    }
    CParserContext context(pDocument, pResources.Get());
    if (!CContentParser::Parse(&context, false)) {
        m_nStandardFont = kHelvetica;
        return false;
    }
    m_nStandardFont = -1;
    if (pDocument != nullptr && !pResources.IsNull() && !m_fontName.empty()) {
        if (CFont* pFont = context.m_resources.GetFont(pDocument, m_fontName.c_str())) {
            int n = pFont->FindStandardFont();
            if (n >= 0 && n < kStandardFontCount)
                m_nStandardFont = n;
        }
    }
    // No font operator was met, so there is no name to search for.
    if (m_nStandardFont < 0 && m_fontName.empty())
        m_nStandardFont = kHelvetica;
    for (int i = 0; m_nStandardFont < 0 && i < kStandardFontCount; ++i)
        if (m_fontName == GetStandardFontResourceName(i))
            m_nStandardFont = i;
    if (m_nStandardFont < 0) {
        std::u16string name;
        // The unsigned type keeps bytes above 127 from being sign-extended: 0xE9 becomes 0x00E9,
        // not 0xFFE9.
        for (unsigned char c : m_fontName)
            name.push_back(c);
        int n = FindStandardFontAlias(reinterpret_cast<const unsigned short*>(name.c_str()));
        m_nStandardFont = n >= 0 && n < kStandardFontCount ? n : kHelvetica;
    }
    return true;
}

} // namespace PDF
