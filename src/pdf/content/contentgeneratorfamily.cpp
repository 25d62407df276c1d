// The code-page families of the content generator: the compound fonts of the font layer.
#include "pdf/content/contentgeneratorex.h"
#include "text/fonts/compoundfont.h"
#include "text/fonts/font.h"

namespace PDF {

int CCompoundFontFamily::GetCodePage(CFont* pMember) {
    return pMember != nullptr ? pMember->GetCodePage() : 0;
}

CFont* CCompoundFontFamily::GetMember(int nCodePage) {
    return m_pCompound != nullptr ? m_pCompound->GetFont(nCodePage) : nullptr;
}

// Without a compound font every bit is set, so masking with the result rules out no code page.
unsigned int CCompoundFontFamily::GetCodePageBits() {
    return m_pCompound != nullptr ? m_pCompound->GetCodePageRange1() : 0xFFFFFFFFu;
}

bool CCompoundFontFamily::IsPDFA1() {
    return m_pCompound != nullptr && m_pCompound->GetCompliance().IsPDFA() && m_pCompound->GetCompliance().GetPart() == 1;
}

ICodePageFamily* CContentGeneratorEx::GetCodePageFamily(CFont* pFont) {
    CCompoundFont* pCompound = pFont != nullptr ? pFont->GetCompoundFont() : nullptr;
    if (pCompound == nullptr)
        return nullptr;
    // The one family object is aimed at this font and lent out, so a later call for another
    // compound font changes what the earlier pointer answers.
    m_compoundFamily.SetCompoundFont(pCompound);
    return &m_compoundFamily;
}

} // namespace PDF
