/*
 * Reports message codes, converts text between UTF-8 and UTF-16, and provides the naming, number
 * and container helpers used around a conversion. A report takes one of two paths: ReportMessage
 * hands the code and its raw arguments straight to the context, while ReportCode asks the
 * context's error handler first and then passes on a new error object, which is also how
 * ClampNumber reports. ScopedFileName uses both text conversions to keep a UTF-16 name and the
 * file's byte name in step. No state is kept between calls.
 */
#include "converter/reporting.h"

#include <cstdarg>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/pdffile.h"

namespace PDF {

void ReportMessage(BSE::IErrorContext* pContext, uint32_t nCode, ...) {
    if (pContext == nullptr) {
        BSE_TRACE("I", "BSE Reporting", "Message %d not reported.", static_cast<int>(nCode));
        return;
    }
    // The argument list is valid only up to va_end, so OnReport has to read it before it returns.
    va_list args;
    va_start(args, nCode);
    pContext->OnReport(nCode, args);
    va_end(args);
}

void ReportCode(BSE::IErrorContext* pContext, uint32_t nCode) {
    if (pContext == nullptr)
        return;
    // Without a handler, or with a code it does not accept, the call ends before an error object
    // is allocated.
    BSE::CErrorHandler* pHandler = pContext->OnGetErrorHandler();
    if (pHandler == nullptr || !pHandler->Accepts(nCode))
        return;
    BSE::ReportError(pContext, new BSE::CError(nCode));
}

std::u16string ToUtf16(const char* sz) {
    if (sz == nullptr || *sz == 0)
        return std::u16string();
    const size_t nLength = std::char_traits<char>::length(sz);
    // One unit per input byte is enough, since UTF-8 never takes fewer bytes than UTF-16 takes
    // units: a 4-byte sequence gives 2 units. The extra unit is for the terminator.
    std::vector<unsigned short> buffer(nLength + 1);
    BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, buffer.data(), buffer.size());
    // The string below is built up to the first zero, so the last unit must be one.
    buffer.back() = 0;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

std::string ToBytes(const std::u16string& text) {
    if (text.empty())
        return std::string();
    // A UTF-16 unit needs at most 3 UTF-8 bytes, and a surrogate pair needs 4 for its two units.
    // 10 units therefore get 31 bytes, terminator included.
    std::vector<char> buffer(text.size() * 3 + 1);
    BSE::Utf16ToUtf8(Ucs(text), BSE::kZeroTerminated, buffer.data(), buffer.size());
    buffer.back() = 0;
    return std::string(buffer.data());
}

const char* ValueKindName(CObject* pValue) {
    if (BSE::IsNull(pValue))
        return "null";
    // The first matching test wins, so a value that answers to both stream and dictionary is named
    // "stream".
    return pValue->IsName()       ? "name"
           : pValue->IsInteger()  ? "integer"
           : pValue->IsReal()     ? "real"
           : pValue->IsBoolean()  ? "boolean"
           : pValue->IsString()   ? "string"
           : pValue->IsStream()   ? "stream"
           : pValue->IsArray()    ? "array"
           : pValue->IsDictionary() ? "dictionary"
                                    : "null";
}

std::u16string ErrorMessage(const BSE::IError* pError, size_t nMax) {
    if (pError == nullptr)
        return std::u16string();
    // The zeroed extra unit ends the text even when GetMessage fills all nMax units.
    std::vector<unsigned short> buffer(nMax + 1, 0);
    pError->GetMessage(buffer.data(), nMax);
    buffer[nMax] = 0;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

ScopedFileName::ScopedFileName(std::u16string& target, BSE::IBasicStream<unsigned char>* pStream,
                               const char16_t* szDefault, CFileImpl* pFile)
    : m_target(target), m_saved(target), m_pFile(pFile) {
    // A target that already has a name keeps it; szDefault is read only when the stream gives no
    // name, and must not be null then.
    if (m_target.empty()) {
        const char* szName = pStream != nullptr && pStream->IsValid() ? pStream->GetFileName() : nullptr;
        m_target = szName != nullptr && *szName != 0 ? ToUtf16(szName) : std::u16string(szDefault);
    }
    if (m_pFile != nullptr) {
        const std::string name = ToBytes(m_target);
        m_pFile->SetFileName(name.empty() ? nullptr : name.c_str());
    }
}

// The file's name is derived again from the restored target, so a target that was empty before
// sets it to null.
ScopedFileName::~ScopedFileName() {
    m_target = m_saved;
    if (m_pFile != nullptr) {
        const std::string name = ToBytes(m_target);
        m_pFile->SetFileName(name.empty() ? nullptr : name.c_str());
    }
}

bool ClampNumber(bool bPdfA1, BSE::IErrorContext* pContext, double& dValue) {
    uint32_t nCode = 0;
    if (bPdfA1) {
        // The small tolerance lets 32767.000000005 pass unchanged, while 32768 becomes 32767.
        if (dValue > 32767.00000001 || dValue < -32767.00000001) {
            dValue = dValue > 0 ? 32767.0 : -32767.0;
            nCode = MSG::kNumberValueIsLargerThan2151_0041831F;
        }
    } else if (dValue > 2147483647.0 || dValue < -2147483648.0) {
        dValue = dValue > 0 ? 2147483647.0 : -2147483648.0;
        nCode = MSG::kNumberValuesAbsoluteValueIsLargerThan2311_00418320;
    }
    if (nCode == 0)
        return true;
    // The value is clamped and false returned even if the context is null or its handler refuses
    // the code.
    ReportCode(pContext, nCode);
    return false;
}

double PowerOfTwoWithin(double dLargest, double dLimit) {
    double dScale = 1;
    // With 100000 and a limit of 32767 the quotients are 100000, 50000 and 25000, so the result is
    // 4. The 1e300 bound ends the loop for an infinite magnitude or a zero limit.
    while (dLargest / dScale > dLimit && dScale < 1e300)
        dScale *= 2;
    return dScale;
}

CObjectPtr ObjectAt(CObject* pArray, int i) {
    if (pArray == nullptr || !pArray->IsArray() || i < 0 || i >= pArray->GetSize())
        return CObjectPtr();
    return (*pArray)[i];
}

void AppendAssociatedFiles(CObject* pTarget, const CObjectPtr& pFiles) {
    if (pTarget == nullptr || pFiles.IsNull())
        return;
    CObjectPtr pAF = (*pTarget)["AF"];
    if (!pAF.IsNull() && pAF->IsArray() && pFiles->IsArray()) {
        // The count is taken once, so the loop ends even if pFiles is the AF array itself.
        for (int i = 0, n = pFiles->GetSize(); i < n; ++i)
            pAF->Add(pFiles[i]);
        return;
    }
    pTarget->AddEntry("AF", pFiles);
}

uint32_t MapCodeByRanges(const SCodeRange* pTable, int nCount, uint32_t nCode) {
    // Only the low 16 bits are looked up. In a range from 0x20 to 0x7E with value 1, code 0x41
    // maps to 1 + 0x21 = 34.
    const uint16_t c = static_cast<uint16_t>(nCode);
    int lo = 0, hi = nCount - 1;
    while (pTable != nullptr && lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (c < pTable[mid].m_nFirst)
            hi = mid - 1;
        else if (c > pTable[mid].m_nLast)
            lo = mid + 1;
        else
            return static_cast<uint32_t>(pTable[mid].m_nValue) + (c - pTable[mid].m_nFirst);
    }
    return 0xFFFFFFFF;
}

} // namespace PDF
