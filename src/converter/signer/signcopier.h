// A document copy with a signature: the signer driven the way the converter drives it, for the
// signing test tool and the tests. The configured signature is created after the catalog was
// copied, before the copy closes the output (for a linearized output it is signed after).
#pragma once

#include "converter/signer/signer.h"

namespace PDF {

class CSigningCopier : public CSigner {
public:
    explicit CSigningCopier(BSE::IErrorContext* pErrorContext) : CSigner(pErrorContext) {}

    // The result of CreateSignature (false before it ran).
    bool GetSignResult() const { return m_bSignResult; }
    bool HasSigned() const { return m_bSignRan; }

    // The copy; a signature prepared for a linearized output is then signed in the rewrite
    // that closing the output wrote.
    bool Copy(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword, int nPermissions,
              int nKeyBits, const char* szStreamCipher, const char* szStringCipher) {
        DiscardLinearizedSignature();
        const bool bCopied = CSigner::Copy(pStream, userPassword, ownerPassword, nPermissions, nKeyBits,
                                           szStreamCipher, szStringCipher);
        if (HasLinearizedSignature()) {
            const bool bSigned = bCopied && SignLinearizedOutput(pStream);
            DiscardLinearizedSignature();
            m_bSignResult = m_bSignResult && bSigned;
        }
        return bCopied;
    }

    bool CopyCatalog() override {
        const bool b = CSigner::CopyCatalog();
        if (b && GetSignatureSettings() != nullptr) {
            m_bSignRan = true;
            m_bSignResult = CreateSignature(GetSignatureSettings(), GetCreateField(), GetPrepare(), GetSign(), false);
        }
        return b;
    }

private:
    bool m_bSignResult = false;
    bool m_bSignRan = false;
};

} // namespace PDF
