// The signature placeholders.
#include "pdf/objects/placeholders.h"

namespace PDF {

// Sizes both placeholders for the values filled in later; widening before doubling keeps a large
// byte count from overflowing, and 3 bytes give a width of 8.
CContentsObject::CContentsObject(int nBytes)
    : m_nWidth(2 * static_cast<int64_t>(nBytes < 0 ? 0 : nBytes) + 2) {
    GetStringValue().SetLength(nBytes);
}

CByteRangeObject::CByteRangeObject(CContentsObject* pContents) : m_pContents(nullptr) {
    Add(new CIntegerObject(0));
    // Ten digits each keep room for the real numbers.
    for (int i = 0; i < 3; ++i)
        Add(new CIntegerObject(2147483647));
    if (!BSE::IsNull(pContents)) {
        // Keeps the contents alive as long as this array; the destructor gives the reference back.
        static_cast<BSE::IObject*>(pContents)->AddRef();
        m_pContents = pContents;
    }
}

CByteRangeObject::~CByteRangeObject() {
    ReleaseNested(m_pContents);
}

} // namespace PDF
