#include "ocr/ocrcsv.h"

#include "streams/textstream.h"

namespace TIFF {

namespace {

// A copy of a text in which TAB, CR and LF are blanks.
BSE::CBasicString<unsigned short> FieldText(const unsigned short* sz, size_t n) {
    BSE::CBasicString<unsigned short> s;
    if (sz == nullptr)
        return s;
    s.Assign(sz, n);
    for (size_t i = 0; i < s.GetLength(); ++i)
        if (s[i] == '\t' || s[i] == '\r' || s[i] == '\n')
            s[i] = ' ';
    return s;
}

} // namespace

CCsvSerializer::CCsvSerializer() = default;
CCsvSerializer::~CCsvSerializer() = default;

bool CCsvSerializer::Save(const COCRResult& result, BSE::IBasicStream<unsigned char>& stream) {
    CCsvSerializer s;
    const bool bOk = s.Write(stream, result);
    if (s.m_pStream.Get() != nullptr && !s.m_pStream->Flush())
        return false;
    s.m_pStream = nullptr;
    return bOk;
}

bool CCsvSerializer::Write(BSE::IBasicStream<unsigned char>& stream, const COCRResult& result) {
    if (BSE::IsNull(&stream) || !stream.IsValid())
        return false;
    m_pStream = new BSE::CTextOutputStream(&stream, 1, true, BSE::CTextOutputStream::eLineEndLF);
    if (!m_pStream->Printf("FontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n"))
        return false;
    m_bOk = true;
    // The walk moves the containers' cursors only.
    const_cast<COCRResult&>(result).Accept(*this);
    return m_bOk;
}

void CCsvSerializer::VisitTextFragment(COcrTextFragment& e) {
    if (e.m_pText == nullptr || e.m_nLength <= 0 || e.m_pText[0] == 0)
        return;
    const auto name = FieldText(e.m_szFontName, BSE::kZeroTerminated);
    const auto text = FieldText(e.m_pText, static_cast<size_t>(e.m_nLength));
    if (!m_pStream->Printf("%f\t%S\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%S\n", e.m_dFontSize, name.GetData(),
                           static_cast<int>(e.m_iFontFamily), static_cast<int>(e.m_nFontStyles),
                           static_cast<int>(e.m_iBaseline), static_cast<int>(e.m_iLeft), static_cast<int>(e.m_iTop),
                           static_cast<int>(e.m_iRight), static_cast<int>(e.m_iBottom), text.GetData()))
        m_bOk = false;
}

void CCsvSerializer::VisitBarcode(COcrBarcode& e) {
    const auto data = FieldText(e.m_pData, BSE::kZeroTerminated);
    if (!m_pStream->Printf("%f\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%S\n", 11.0, e.m_bHex ? "BarcodeHex" : "Barcode", 2, 1,
                           static_cast<int>(e.m_iBottom), static_cast<int>(e.m_iLeft), static_cast<int>(e.m_iTop),
                           static_cast<int>(e.m_iRight), static_cast<int>(e.m_iBottom), data.GetData()))
        m_bOk = false;
}

} // namespace TIFF
