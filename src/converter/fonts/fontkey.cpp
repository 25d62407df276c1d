// The key that tells fonts apart whose programs were made for them alone: the descriptor's
// object number and a digest of the font's name, its /Encoding entry and its widths.
#include <cstdio>
#include <cstring>
#include <map>

#include "base/hash.h"
#include "converter/fonts/fontref.h"
#include "pdf/objects/digest.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

class CFontKeyDigest : public CObjectDigestComputer {
public:
    explicit CFontKeyDigest(BSE::CHashFunction* pHash) { SetHashFunction(pHash); }

protected:
    // The base class keeps the pointer it gets here, so the address must last: nodes of a std::map
    // stay in place when later objects add records, which a vector would not ensure.
    SDigestRecord* GetDigestRecord(int32_t nObjNumber) override {
        SDigestRecord& record = m_records[nObjNumber];
        record.m_nObjNumber = nObjNumber;
        return &record;
    }

private:
    std::map<int32_t, SDigestRecord> m_records;
};

} // namespace

bool GetFontKey(char* szBuffer, int nSize, CFont* pFont, CFontDescriptor* pDescriptor) {
    if (szBuffer == nullptr || nSize <= 0)
        return false;
    int nNumber = 0;
    if (pDescriptor != nullptr && pDescriptor->GetDictionary() != nullptr)
        nNumber = pDescriptor->GetDictionary()->GetObjNumber();
    // The number goes into the buffer before the name and widths are checked, so a false return
    // can leave text such as "12-" behind. Only a true return means that the buffer holds a key.
    const int nPrefix = std::snprintf(szBuffer, static_cast<size_t>(nSize), "%d-", nNumber);
    if (nPrefix < 0 || nPrefix >= nSize)
        return false;
    const unsigned short* szName = pFont->GetName();
    const double* pWidths = pFont->GetWidths();
    if (szName == nullptr || szName[0] == 0 || pWidths == nullptr)
        return false;
    BSE::CHashMD5 md5;
    size_t nLength = 0;
    while (szName[nLength] != 0)
        ++nLength;
    md5.Update(szName, nLength * sizeof(unsigned short));
    {
        CFontKeyDigest digest(&md5);
        CObject* pDict = pFont->GetDictionary();
        CObjectPtr pEncoding = pDict != nullptr ? (*pDict)["Encoding"] : CObjectPtr();
        digest.Traverse(pEncoding.Get());
    }
    const int nCount = pFont->GetCodeCount();
    if (nCount > 0)
        md5.Update(pWidths, static_cast<size_t>(nCount) * sizeof(double));
    unsigned char result[16];
    md5.Final(result);
    static const char kHex[] = "0123456789ABCDEF";
    int nPos = nPrefix;
    // Each digest byte gives two digits, high half first, so 0x3F becomes "3F". A short buffer
    // shortens the digest and the result is still true: object 12 with nSize 20 gives "12-" and 16
    // digits, while all 32 need 36 bytes. Keys that are compared need the same nSize.
    for (int i = 0; i < 32 && nPos < nSize - 1; ++i)
        szBuffer[nPos++] = kHex[(result[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0xF];
    szBuffer[nPos] = 0;
    return true;
}

} // namespace PDF
