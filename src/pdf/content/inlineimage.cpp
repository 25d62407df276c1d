// The inline-image reader of the content parser: "BI", the dictionary, "ID", the data, "EI";
// and where an image's data end, for every parser of content.
//
// Hidden images (optional content) consume their data exactly as visible ones do, so that the
// "EI" search always starts right after the data. The dictionary's strings are read by the
// content scanner, which never decrypts, so no security handler is detached or re-attached.
#include <cstring>
#include <vector>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "images/object/image.h"
#include "pdf/content/cachingreader.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/streamobjects.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Content Parser";
// Records one dictionary value of an inline image may take.
constexpr size_t kMaxValueRecords = size_t(1) << 16;
constexpr int kAll = -2;
// Tokens after an "EI" that must reach an operator for the "EI" to end an image's data.
constexpr int kContentCheckTokens = 256;

// The image's only filter is CCITT fax decoding (so that it reads the data as they stand).
bool HasOnlyFaxFilter(CObject* pDict) {
    CObjectPtr p = (*pDict)["F"];
    if (p.IsNull())
        p = (*pDict)["Filter"];
    if (!p.IsNull() && p->IsArray())
        p = p->GetSize() == 1 ? (*p)[0] : CObjectPtr();
    if (p.IsNull() || !p->IsName())
        return false;
    return std::strcmp(p->GetName(), "CCF") == 0 || std::strcmp(p->GetName(), "CCITTFaxDecode") == 0;
}

bool IsInlineWhite(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsInlineDelimiter(int c) {
    return c < 0 || IsInlineWhite(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
           c == ')' || c == '%' || c == '{' || c == '}';
}

// White space (with bWhite at least one byte of it), "EI" and a delimiter at the position (the
// input's position is kept).
bool EndFollows(BSE::CBufferedInputStream* pInput, int64_t nAt, bool bWhite = true) {
    const int64_t nHere = pInput->Tell();
    bool bEnd = false;
    if (pInput->Seek(nAt)) {
        int nWhite = 0;
        while (IsInlineWhite(pInput->PeekByte()) && nWhite < 16) {
            pInput->ReadByte();
            ++nWhite;
        }
        bEnd = (nWhite > 0 || !bWhite) && pInput->ReadByte() == 'E' && pInput->ReadByte() == 'I' &&
               IsInlineDelimiter(pInput->PeekByte());
    }
    pInput->Seek(nHere);
    return bEnd;
}

// The bytes at the input's position read as content: its end, or tokens that reach an operator
// (the input's position is kept; nothing is reported).
bool ContentFollows(BSE::CBufferedInputStream* pInput) {
    const int64_t nHere = pInput->Tell();
    bool bContent = false;
    {
        CScanner scanner(pInput, nullptr, 0);
        for (int i = 0; i < kContentCheckTokens; ++i) {
            scanner.NextToken();
            const int k = scanner.m_nKind;
            if (k == eTokEnd || (k >= eTokQuote && k <= eTokOpy)) {
                bContent = true;
                break;
            }
            if (k < eTokNull || k > eTokDictEnd)
                break;
        }
    }
    pInput->Seek(nHere);
    return bContent;
}

// White space, "EI" and content after it at the input's position (the position is kept): where
// the data of an image that has all its bytes end although its decoder lacks its end marker, as
// viewers take it (they read the image's bytes, then "EI").
bool EndAndContentFollow(BSE::CBufferedInputStream* pInput) {
    const int64_t nHere = pInput->Tell();
    bool bEnd = false;
    if (EndFollows(pInput, nHere)) {
        for (int nWhite = 0; IsInlineWhite(pInput->PeekByte()) && nWhite < 16; ++nWhite)
            pInput->ReadByte();
        pInput->ReadByte();
        pInput->ReadByte();
        bEnd = ContentFollows(pInput);
    }
    pInput->Seek(nHere);
    return bEnd;
}

// The input's bytes from nStart to nEnd (the input is left at the end of what was read).
BSE::CMemoryStream* ReadInput(BSE::CBufferedInputStream* pInput, int64_t nStart, int64_t nEnd) {
    pInput->Seek(nStart);
    auto* pRaw = new BSE::CMemoryStream();
    std::vector<unsigned char> buffer(8192);
    for (int64_t nLeft = nEnd - nStart; nLeft > 0;) {
        const size_t n = pInput->Read(buffer.data(), nLeft < 8192 ? static_cast<size_t>(nLeft) : 8192);
        if (n == 0)
            break;
        pRaw->Write(buffer.data(), n);
        nLeft -= static_cast<int64_t>(n);
    }
    return pRaw;
}

} // namespace

// The tokens of one object from the scanner's current token on, as operand records; the
// scanner ends on the token after the object. False for a run that is no object.
void CContentParser::ReadOperandRun(std::vector<SOperand>& run, bool& bOk) {
    CScanner& s = GetScanner();
    int nDepth = 0;
    bOk = true;
    do {
        const int k = s.m_nKind;
        if (k < eTokNull || k > eTokDictEnd || run.size() >= kMaxValueRecords) {
            bOk = false;
            return;
        }
        SOperand r;
        r.m_nType = k;
        if (k == eTokFalse || k == eTokTrue)
            r.m_bValue = k == eTokTrue;
        else if (k == eTokInteger || k == eTokReal) {
            r.m_nValue = s.m_nIntValue;
            r.m_dValue = s.m_dRealValue;
        } else if (k == eTokString)
            r.m_string.Set(s.GetText(), static_cast<int>(s.m_nTextLength));
        else if (k == eTokName)
            r.m_name = s.GetText();
        else if (k == eTokArrayBegin || k == eTokDictBegin) {
            if (++nDepth > kMaxNestingDepth) {
                bOk = false;
                return;
            }
        } else if ((k == eTokArrayEnd || k == eTokDictEnd) && --nDepth < 0) {
            bOk = false;
            return;
        }
        run.push_back(std::move(r));
        s.NextToken();
    } while (nDepth > 0);
}

int CContentParser::ReadInlineImage() {
    CScanner& s = GetScanner();
    s.NextToken();
    CObjectPtr pImage(new CIndirectObject(-2, GetFile(), -1));
    CObjectPtr pDict(new CDictionaryObject());
    pImage->SetValueObject(pDict);
    std::vector<SOperand> run;
    while (s.m_nKind == eTokName) {
        const CName key(s.GetText());
        s.NextToken();
        run.clear();
        bool bOk = false;
        ReadOperandRun(run, bOk);
        if (!bOk)
            break;
        CObjectPtr pValue = ParseOperandObject(this, run.data(), static_cast<int>(run.size()));
        if (!pValue.IsNull())
            pDict->AddEntry(key.GetString(), pValue);
    }
    if (s.m_nKind != eTokOpID) {
        Report(MSG::kOperatorHasAnInvalidNumberOf);
        return kAll;
    }
    const bool bFiltered = !pDict["F"].IsNull() || !pDict["Filter"].IsNull();
    // The colour space under "CS", a resource name replaced by the resource.
    CObjectPtr pColorSpace = pDict["CS"];
    if (pColorSpace.IsNull()) {
        pColorSpace = pDict["ColorSpace"];
        if (!pColorSpace.IsNull()) {
            pDict->AddEntry("CS", pColorSpace);
            pDict->DeleteEntry("ColorSpace");
        }
    }
    m_inlineColorSpaceName.Clear();
    if (!pColorSpace.IsNull() && pColorSpace->IsName())
        m_inlineColorSpaceName = pColorSpace->GetName();
    if (!pColorSpace.IsNull() && pColorSpace->IsName() && m_pContext != nullptr) {
        CObjectPtr pResource = m_pContext->m_resources.GetResource("ColorSpace", pColorSpace->GetName());
        if (!pResource.IsNull())
            pDict->AddEntry("CS", pResource);
    }
    int64_t nLength = 0;
    // A stencil mask's samples have one bit whatever depth a damaged dictionary gives: its data
    // end after that many bytes (as viewers find its "EI"), while the size its depth gives is the
    // one the data are judged by (reported short below).
    int64_t nJudged = -1;
    {
        CImage image(pImage);
        nLength = image.GetDataSize();
        if (image.IsImageMask() && image.GetBitsPerComponent() != 1 && image.GetWidth() > 0 && image.GetHeight() > 0 &&
            nLength != 0) {
            nJudged = nLength;
            nLength = (static_cast<int64_t>(image.GetWidth()) + 7) / 8 * image.GetHeight();
        }
    }
    if (nLength < 0)
        nLength = 0;
    const int64_t nStart = SkipInlineImageDataStart(bFiltered, nLength);
    const bool bVisible = IsVisible();
    BSE::CObjectPtr<BSE::CMemoryStream> pCache(new BSE::CMemoryStream());
    BSE::CObjectPtr<IByteStream> pWindow(new CInputWindow(s.GetInput(), bFiltered));
    BSE::CObjectPtr<IByteStream> pReader(new CCachingReader(pWindow, pCache));
    pImage->SetStreamObject(CObjectPtr(new CStreamObject(pReader)));
    BSE::CObjectPtr<IByteStream> pDecoded(GetDecodedStream(pImage, true));
    if (!pDecoded || !pDecoded->IsValid()) {
        // Data that cannot be decoded is taken as it stands up to "EI", and the image is still
        // handed on (the error reported), so that no image is lost while the content reads on.
        // Their end is found from where the decoders stopped, as for data that decode: a JPEG
        // decoder that read on past "EI" for a header cut short took the content for data.
        BSE_TRACE("E", kComponent, "Error decoding inline image");
        Report(MSG::kOperatorHasAnInvalidNumberOf);
        pDecoded = nullptr;
        pImage->SetStreamObject(CObjectPtr());
        BSE::CObjectPtr<BSE::CMemoryStream> pRaw(ReadRawInlineData(nStart));
        if (bVisible && pRaw->GetLength() > 0) {
            pRaw->Reset();
            pImage->SetStreamObject(CObjectPtr(new CStreamObject(pRaw)));
            m_bNothingPainted = false;
            InlineImage(pImage);
            pImage->SetStreamObject(CObjectPtr());
        }
        m_inlineColorSpaceName.Clear();
        return FinishInlineImage();
    }
    const int64_t nExpected = nLength;
    if (nLength == 0 && !bFiltered) {
        // Unfiltered data of unknown size: it ends before the first white space, "EI" and a
        // delimiter (reading to the end of the content would lose the rest of it).
        BSE::CBufferedInputStream* pInput = s.GetInput();
        const int64_t nDataStart = pInput->Tell();
        SkipToInlineImageEnd();
        nLength = pInput->Tell() - nDataStart;
        pInput->Seek(nDataStart);
    }
    const size_t nBlock = pDecoded->GetBlockSize() > 0 && pDecoded->GetBlockSize() <= (size_t(1) << 20)
                              ? pDecoded->GetBlockSize()
                              : 8192;
    std::vector<unsigned char> buffer(nBlock);
    int64_t nRead = 0;
    for (; nLength > 0 || bFiltered;) {
        size_t nWant = nBlock;
        if (nLength > 0) {
            if (nRead >= nLength)
                break;
            if (static_cast<int64_t>(nWant) > nLength - nRead)
                nWant = static_cast<size_t>(nLength - nRead);
        }
        const size_t n = pDecoded->Read(buffer.data(), nWant);
        if (n == 0)
            break;
        nRead += static_cast<int64_t>(n);
    }
    // The rest of the decoded data, so that the decoder takes its data through its end marker
    // (the window hands out no byte past a place where the data may end, so no decoder reads
    // past it). Skipping the decoder to its end would also drain its reader, and with it the
    // rest of the content.
    if (bFiltered)
        DrainInlineImageData(pDecoded, nRead, nExpected);
    // The data handed on are the bytes up to their end: the cache holds what the decoders read
    // ahead past it, or lacks bytes they left before it.
    if (SeekInlineDataEnd(pDecoded, pDict, nStart)) {
        BSE::CBufferedInputStream* pInput = s.GetInput();
        const int64_t nEnd = pInput->Tell();
        if (nEnd - nStart <= pCache->GetLength())
            pCache->SetLength(static_cast<size_t>(nEnd - nStart));
        else
            pCache = ReadInput(pInput, nStart, nEnd);
        pInput->Seek(nEnd);
    }
    if (nRead < nExpected || (nJudged > 0 && nRead < nJudged)) {
        CError* p = new CError(MSG::kImagesSampleStreamsComputedLengthIs);
        p->Add("l1", static_cast<int>(nJudged > 0 ? nJudged : nExpected));
        p->Add("l2", static_cast<int>(nRead));
        BSE::ReportError(this, p);
    }
    pDecoded = nullptr;
    if (bVisible && pCache->GetLength() > 0) {
        pCache->Reset();
        pImage->SetStreamObject(CObjectPtr(new CStreamObject(pCache)));
        m_bNothingPainted = false;
        InlineImage(pImage);
    }
    m_inlineColorSpaceName.Clear();
    pImage->SetStreamObject(CObjectPtr());
    return FinishInlineImage();
}

int CContentParser::FinishInlineImage() {
    if (ReadInlineImageEnd())
        return 0;
    Report(MSG::kOperatorHasAnInvalidNumberOf);
    return kAll;
}

void CContentParserBase::DrainInlineImageData(IByteStream* pDecoded, int64_t nRead, int64_t nExpected) {
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    const bool bJpeg = dynamic_cast<BSE::CDCTDecodeFilter*>(pDecoded) != nullptr;
    const size_t nBlock = pDecoded->GetBlockSize();
    std::vector<unsigned char> buffer(nBlock > 0 && nBlock <= (size_t(1) << 20) ? nBlock : 8192);
    int64_t nDrained = 0;
    for (;;) {
        if (!bJpeg && nExpected > 0 && nRead >= nExpected && EndAndContentFollow(pInput))
            break;
        const size_t n = pDecoded->Read(buffer.data(), buffer.size());
        if (n == 0 || (nDrained += static_cast<int64_t>(n)) > kMaxInlineDrainedBytes)
            break;
        nRead += static_cast<int64_t>(n);
    }
}

bool CContentParserBase::SeekInlineDataEnd(IByteStream* pDecoded, CObject* pDict, int64_t nStart) {
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    auto* pFax = dynamic_cast<BSE::CCCITTFaxDecodeFilter*>(pDecoded);
    if (pFax == nullptr || !HasOnlyFaxFilter(pDict)) {
        if (EndFollows(pInput, pInput->Tell(), false))
            return false;
        // Without an "EI" after the stop, the search leaves the input at its end.
        return SkipToInlineImageEnd();
    }
    int64_t nEnd = nStart + pFax->GetCodedBytesUsed();
    if (!EndFollows(pInput, nEnd, false)) {
        pInput->Seek(nEnd);
        if (SkipToInlineImageEnd())
            nEnd = pInput->Tell();
    }
    pInput->Seek(nEnd);
    return true;
}

bool CContentParserBase::InlineImageEndFollows(int64_t nAt, bool bWhite) {
    return EndFollows(GetScanner().GetInput(), nAt, bWhite);
}

bool CContentParserBase::ReadInlineImageEnd() {
    CScanner& s = GetScanner();
    CScannerState saved;
    s.SaveState(saved);
    s.NextToken();
    if (s.m_nKind == eTokOpEI)
        return true;
    BSE_TRACE("E", kComponent, "Error with inline image");
    s.RestoreState(saved);
    if (SkipToInlineImageEnd()) {
        s.NextToken();
        if (s.m_nKind == eTokOpEI)
            return true;
    }
    s.RestoreState(saved);
    s.SkipToWhiteSpace();
    s.NextToken();
    return s.m_nKind == eTokOpEI;
}

int64_t CContentParserBase::SkipInlineImageDataStart(bool bFiltered, int64_t nLength) {
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    const int c = pInput->PeekByte();
    if (c != '\r' && c != '\n' && c != ' ')
        return pInput->Tell();
    const int64_t nAt = pInput->Tell();
    pInput->ReadByte();
    if (c != '\r' || pInput->PeekByte() != '\n')
        return pInput->Tell();
    // CR LF is one end of line, unless unfiltered data of known length shows that the LF is
    // its first byte (only then does "EI" follow its end).
    if (!bFiltered && nLength > 0 && !EndFollows(pInput, nAt + 2 + nLength) && EndFollows(pInput, nAt + 1 + nLength))
        return pInput->Tell();
    pInput->ReadByte();
    return pInput->Tell();
}

BSE::CMemoryStream* CContentParser::ReadRawInlineData(int64_t nStart) {
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    if (pInput->Tell() < nStart)
        pInput->Seek(nStart);
    SeekInlineDataEnd(nullptr, nullptr, nStart);
    return ReadInput(pInput, nStart, pInput->Tell());
}

bool CContentParserBase::SkipToInlineImageEnd() {
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    // The window of the last three bytes: white space, 'E', 'I', followed by a delimiter. The
    // first such "EI" that content follows ends the data (an "EI" inside them is followed by
    // more data), else the first one.
    const int64_t nFrom = pInput->Tell();
    int64_t nFirst = -1;
    int c0 = ' ', c1 = ' ';
    for (;;) {
        const int c = pInput->PeekByte();
        if (c < 0)
            break;
        if (IsInlineWhite(c0) && c == 'E') {
            const int64_t nAt = pInput->Tell();
            pInput->ReadByte();
            if (pInput->PeekByte() == 'I') {
                pInput->ReadByte();
                if (IsInlineDelimiter(pInput->PeekByte())) {
                    // The white space before "EI" is no image data: one byte, or CR LF.
                    const int64_t nBefore = nAt - nFrom;
                    const int64_t nEnd = nBefore == 0 ? nAt
                                         : nBefore >= 2 && c1 == '\r' && c0 == '\n' ? nAt - 2
                                                                                   : nAt - 1;
                    if (nFirst < 0)
                        nFirst = nEnd;
                    if (ContentFollows(pInput)) {
                        pInput->Seek(nEnd);
                        return true;
                    }
                }
            }
            pInput->Seek(nAt);
        }
        c1 = c0;
        c0 = pInput->ReadByte();
    }
    if (nFirst < 0)
        return false;
    pInput->Seek(nFirst);
    return true;
}

} // namespace PDF
