/*
 * Answers an image filter's parameters from its dictionary and sorts filter names into kind codes.
 * The getters look each key up anew through Integer and Boolean, which supply the PDF default when
 * the entry is missing, so nothing is cached between calls. Transform and predictor values outside
 * their range are traced and answered as 1.
 */
#include "docmodel/pdfcompressions.h"

#include <cstring>

#include "base/trace.h"
#include "docmodel/pdffunctions.h"
#include "pdf/objects/utilities.h"

namespace PDFDOC {

namespace {
constexpr const char* kComponent = "cnv pdf";

// A null name matches nothing, so GetCompressionKind answers 10 for it. Filters without an
// abbreviation pass a null short name.
bool Is(const char* sz, const char* szFull, const char* szShort) {
    return sz != nullptr && (std::strcmp(sz, szFull) == 0 || (szShort != nullptr && std::strcmp(sz, szShort) == 0));
}
} // namespace

int CImageCompression::Integer(const char* szKey, int nDefault) {
    PDF::CObjectPtr p = PDF::GetEntry(m_pParameters.Get(), szKey);
    return p.IsNull() ? nDefault : static_cast<int>(p->GetIntegerValue());
}

bool CImageCompression::Boolean(const char* szKey, bool bDefault) {
    PDF::CObjectPtr p = PDF::GetEntry(m_pParameters.Get(), szKey);
    return p.IsNull() ? bDefault : p->GetBooleanValue();
}

int CJpegCompression::GetTransform() {
    const int n = Integer("ColorTransform", 1);
    if (n == 0 || n == 1)
        return n;
    BSE_TRACE("E", kComponent, "Invalid JPEG transform value %d", n);
    return 1;
}

const char* CGenericDataCompression::GetFilterName(bool bAbbreviated) {
    if (m_nKind == eFlate)
        return bAbbreviated ? "Fl" : "FlateDecode";
    if (m_nKind == eLZW)
        return bAbbreviated ? "LZW" : "LZWDecode";
    return "";
}

int CGenericDataCompression::GetPredictor() {
    const int n = Integer("Predictor", 1);
    // PDF knows predictors 1, 2 and 10 to 15. A value such as 5 is traced and answered as 1, the
    // same as a missing entry.
    if (n == 1 || n == 2 || (n >= 10 && n <= 15))
        return n;
    BSE_TRACE("E", kComponent, "Invalid predictor value %d", n);
    return 1;
}

// The end-of-block bit is on from the start and goes only when EndOfBlock is present and false;
// the other flags start off. A dictionary with nothing but a true BlackIs1 gives eEndOfBlock |
// eBlackIs1.
int CCcittFaxCompression::GetFlags() {
    int nFlags = eEndOfBlock;
    if (Boolean("EndOfLine", false))
        nFlags |= eEndOfLine;
    if (Boolean("EncodedByteAlign", false))
        nFlags |= eEncodedByteAlign;
    if (!Boolean("EndOfBlock", true))
        nFlags &= ~eEndOfBlock;
    if (Boolean("BlackIs1", false))
        nFlags |= eBlackIs1;
    return nFlags;
}

BSE::IBasicStream<unsigned char>* CJbig2Compression::GetGlobals() {
    PDF::CObjectPtr p = PDF::GetEntry(m_pParameters.Get(), "JBIG2Globals");
    return DecodedFromStart(p.Get());
}

int GetCompressionKind(const char* szFilter, PDF::CObject* pParameters) {
    if (Is(szFilter, "DCTDecode", "DCT"))
        return 1;
    if (Is(szFilter, "FlateDecode", "Fl"))
        return 2;
    if (Is(szFilter, "LZWDecode", "LZW"))
        return 3;
    if (Is(szFilter, "CCITTFaxDecode", "CCF")) {
        PDF::CObjectPtr pK = PDF::GetEntry(pParameters, "K");
        const int64_t k = pK.IsNull() ? 0 : pK->GetIntegerValue();
        return k == 0 ? 4 : k > 0 ? 5 : 6;
    }
    if (Is(szFilter, "JBIG2Decode", nullptr))
        return 7;
    if (Is(szFilter, "JPXDecode", nullptr))
        return 8;
    return 10;
}

} // namespace PDFDOC
