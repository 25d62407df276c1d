/*
 * Reads and builds PDF action dictionaries. The typed classes are thin wrappers over one
 * dictionary and hold no other state, so getters look an entry up anew at each call and setters
 * edit the dictionary itself. Lookups go through Entry, which turns a null or unsuitable object
 * into a null result, and the builders start from NewAction, which writes S. For a link address,
 * CActionURI falls back from the URI entry to the first line of a JavaScript action, decoded by
 * GetFirstScriptLine and tested by IsAllowedAddress.
 */
#include "annotations/action.h"

#include "pdf/document/destination.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace PDF {

// These three controls bypass the encoding table, so the line-break test in GetFirstScriptLine
// does not depend on what the table holds for them.
wchar_t DecodePdfDocByte(unsigned char b) {
    if (b == 0x09 || b == 0x0A || b == 0x0D)
        return static_cast<wchar_t>(b);
    return static_cast<wchar_t>(g_pdfDocEncoding.GetUnicodeChar(b));
}

CPdfDocDecodeReader::CPdfDocDecodeReader(IByteStream* pSource, BSE::IErrorContext* pErrorContext)
    : BSE::CCharsetDecodeReader<unsigned char>(pSource, pErrorContext) {}

// Serves characters, one per byte, from a block buffer that survives between calls. Less than n
// comes back only when there is no source or it delivers nothing more. With full blocks of 4 and n
// = 6, two blocks are read and the last 2 bytes wait for the next call.
std::size_t CPdfDocDecodeReader::Read(wchar_t* pBuffer, std::size_t n) {
    std::size_t nWritten = 0;
    while (nWritten < n) {
        if (m_nUnread == 0) {
            if (!m_pInner)
                break;
            // A block size of 0 is raised to 1, because a read of 0 bytes would look like the end
            // of the source.
            std::size_t nBlock = std::max<std::size_t>(m_pInner->GetBlockSize(), 1);
            if (m_buffer.size() < nBlock)
                m_buffer.resize(nBlock);
            m_nStart = 0;
            m_nUnread = m_pInner->Read(reinterpret_cast<unsigned char*>(m_buffer.data()), nBlock);
            if (m_nUnread == 0)
                break;
        }
        pBuffer[nWritten++] = DecodePdfDocByte(static_cast<unsigned char>(m_buffer[m_nStart]));
        ++m_nStart, --m_nUnread;
    }
    return nWritten;
}

namespace {

// The position of a name is its case number in CAction::Create, so a new name needs a new case and
// a higher loop limit there.
const char* const kKinds[] = {"GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI", "Sound", "Movie",
                              "Hide", "Named", "SubmitForm", "ResetForm", "ImportData", "JavaScript"};

CObjectPtr Entry(const CObjectPtr& pDict, const char* szKey) {
    return pDict.IsNull() || !pDict->IsDictionary() ? CObjectPtr() : pDict[szKey];
}

CObjectPtr NewAction(const char* szType) {
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("S", CObjectPtr(new CNameObject(szType)));
    return pDict;
}

// Builds [0 /XYZ null null null]. The page is given by number because it lies in another document,
// whose page objects cannot be referenced from here; the three nulls leave left, top and zoom
// unchanged.
CObjectPtr FirstPageDestination() {
    CObjectPtr pDest(new CArrayObject());
    pDest->Add(CObjectPtr(new CIntegerObject(0)));
    pDest->Add(CObjectPtr(new CNameObject("XYZ")));
    for (int i = 0; i < 3; ++i)
        pDest->Add(CObjectPtr());
    return pDest;
}

// A null text becomes an empty string, so the entry is still written.
CObjectPtr TextStringObject(const unsigned short* szText) {
    static const unsigned short kEmpty[] = {0};
    CTextString text(szText != nullptr ? szText : kEmpty);
    return CObjectPtr(new CStringObject(text));
}

// Accepted: no scheme (a relative address), http, https, mailto.
bool IsAllowedAddress(const std::u16string& address) {
    std::size_t nColon = address.find(u':');
    if (nColon == std::u16string::npos)
        return true;
    std::string scheme;
    for (std::size_t i = 0; i < nColon; ++i) {
        char16_t c = address[i];
        bool bSchemeChar = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!bSchemeChar)
            return true; // a colon after a path character does not end a scheme
        // Letters are folded to lower case first, so HTTP passes like http. A colon in first place
        // leaves the scheme empty, which matches none of the three names and is refused.
        scheme.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
    }
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

} // namespace

// A temporary wrapper reads S from the same dictionary. GoToE stops the search at 2 and gives a
// CActionGoToE; an unknown name runs it to 14 and so into the default.
CAction* CAction::Create(const CObjectPtr& pDictionary) {
    CAction action(pDictionary);
    const char* szType = action.GetType();
    if (szType == nullptr)
        return nullptr;
    int n = 0;
    while (n < 14 && std::strcmp(kKinds[n], szType) != 0)
        ++n;
    switch (n) {
    case 0: return new CActionGoTo(pDictionary);
    case 1: return new CActionGoToR(pDictionary);
    case 2: return new CActionGoToE(pDictionary);
    case 3: return new CActionLaunch(pDictionary);
    case 4: return new CActionThread(pDictionary);
    case 5: return new CActionURI(pDictionary);
    case 6: return new CActionSound(pDictionary);
    case 7: return new CActionMovie(pDictionary);
    case 8: return new CActionHide(pDictionary);
    case 9: return new CActionNamed(pDictionary);
    case 10: return new CActionSubmitForm(pDictionary);
    case 11: return new CActionResetForm(pDictionary);
    case 12: return new CActionImportData(pDictionary);
    case 13: return new CActionJavaScript(pDictionary);
    default: return nullptr;
    }
}

const char* CAction::GetType() const {
    CObjectPtr p = Entry(m_pDictionary, "S");
    return p.IsNull() ? nullptr : p->GetName();
}

// The result tells whether a boolean entry exists. On false bNewWindow is left untouched, so a
// default set by the caller survives.
bool CAction::GetNewWindow(bool& bNewWindow) const {
    CObjectPtr p = Entry(m_pDictionary, "NewWindow");
    if (p.IsNull() || !p->IsBoolean())
        return false;
    bNewWindow = p->GetBooleanValue();
    return true;
}

void CAction::SetNewWindow(bool bNewWindow) {
    if (!m_pDictionary.IsNull() && m_pDictionary->IsDictionary())
        m_pDictionary->AddEntry("NewWindow", CObjectPtr(new CBooleanObject(bNewWindow)));
}

void CAction::RemoveNewWindow() {
    if (!m_pDictionary.IsNull() && m_pDictionary->IsDictionary())
        m_pDictionary->DeleteEntry("NewWindow");
}

CObjectPtr CActionGoTo::GetDestinationObject() const { return Entry(m_pDictionary, "D"); }

// CDestination needs the document to resolve D; a missing D, document or resolved destination
// gives null.
CObjectPtr CActionGoTo::GetDestination(CDocument* pDocument) const {
    CObjectPtr pDest = GetDestinationObject();
    if (pDest.IsNull() || pDocument == nullptr)
        return CObjectPtr();
    CDestination destination(pDocument, pDest);
    return destination.IsNull() ? CObjectPtr() : CObjectPtr(destination);
}

CObjectPtr CActionGoTo::Create(const CObjectPtr& pDestination) {
    CObjectPtr pDict = NewAction("GoTo");
    pDict->AddEntry("D", pDestination);
    return pDict;
}

// In the target dictionary, R = C says that the target is a child of the current document; P and A
// find its file attachment annotation by page number and by index on that page, both counted from
// 0.
CObjectPtr CActionGoToE::CreateForAttachment(int nPage, int nAnnotation) {
    CObjectPtr pDict = NewAction("GoToE");
    pDict->AddEntry("D", FirstPageDestination());
    CObjectPtr pTarget(new CDictionaryObject());
    pTarget->AddEntry("R", CObjectPtr(new CNameObject("C")));
    pTarget->AddEntry("P", CObjectPtr(new CIntegerObject(nPage)));
    pTarget->AddEntry("A", CObjectPtr(new CIntegerObject(nAnnotation)));
    pDict->AddEntry("T", pTarget);
    return pDict;
}

CObjectPtr CActionGoToE::CreateForEmbeddedFile(const unsigned short* szName) {
    CObjectPtr pDict = NewAction("GoToE");
    pDict->AddEntry("D", FirstPageDestination());
    CObjectPtr pTarget(new CDictionaryObject());
    pTarget->AddEntry("R", CObjectPtr(new CNameObject("C")));
    // N finds the child by its name among the document's embedded files, in place of the page and
    // annotation numbers.
    pTarget->AddEntry("N", TextStringObject(szName));
    pDict->AddEntry("T", pTarget);
    return pDict;
}

CObjectPtr CActionLaunch::GetFile() const { return Entry(m_pDictionary, "F"); }

// Brings a string or a stream to one byte stream, then lets the first two bytes choose the
// decoding. Any other kind of object gives an empty line.
std::u16string CActionJavaScript::GetFirstScriptLine(std::size_t nMaxUnits) const {
    std::u16string line;
    CObjectPtr pScript = Entry(m_pDictionary, "JS");
    if (pScript.IsNull())
        return line;
    BSE::CObjectPtr<IByteStream> pData;
    if (pScript->IsString()) {
        const CString& bytes = pScript->GetStringValue();
        pData = new BSE::CMemoryStream(bytes.GetData(), static_cast<std::size_t>(bytes.GetLength()));
    } else if (pScript->IsStream()) {
        pData = pScript->OnGetDecodedStream();
    }
    if (!pData)
        return line;
    unsigned char mark[2] = {0, 0};
    std::size_t nMark = pData->Read(mark, 2);
    bool bBE = nMark == 2 && mark[0] == 0xFE && mark[1] == 0xFF;
    bool bLE = nMark == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    if (bBE || bLE) {
        unsigned char unit[2];
        // A single byte left at the end does not fill a unit and is dropped. The bytes 00 41 in
        // big-endian order and 41 00 in little-endian order both give U+0041.
        while (line.size() < nMaxUnits && pData->Read(unit, 2) == 2) {
            char16_t c = bBE ? static_cast<char16_t>(unit[0] << 8 | unit[1]) : static_cast<char16_t>(unit[1] << 8 | unit[0]);
            if (c == u'\r' || c == u'\n')
                break;
            line.push_back(c);
        }
        return line;
    }
    // The two bytes tested were text and not a mark; without the rewind the line would lose its
    // first characters.
    pData->Reset();
    BSE::CObjectPtr<CPdfDocDecodeReader> pReader(new CPdfDocDecodeReader(pData.Get(), nullptr));
    wchar_t buffer[256];
    for (;;) {
        std::size_t n = pReader->Read(buffer, 256);
        if (n == 0)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            if (buffer[i] == L'\r' || buffer[i] == L'\n' || line.size() >= nMaxUnits)
                return line;
            line.push_back(static_cast<char16_t>(buffer[i]));
        }
    }
    return line;
}

CTextString CActionURI::GetURI() const {
    CObjectPtr pURI = Entry(m_pDictionary, "URI");
    if (!pURI.IsNull() && pURI->IsString())
        return CTextString(pURI->GetStringValue());
    const char* szType = GetType();
    if (szType == nullptr || std::strcmp(szType, "JavaScript") != 0)
        return CTextString();
    std::u16string line = CActionJavaScript(m_pDictionary).GetFirstScriptLine();
    // The address is handed on below as a null-terminated string, so the line is cut at the first
    // null to make the tested text and the resulting text the same.
    line = line.substr(0, line.find(u'\0'));
    static const std::u16string kCall = u"app.launchURL(";
    std::size_t nCall = line.find(kCall);
    if (nCall == std::u16string::npos || nCall + kCall.size() >= line.size())
        return CTextString();
    // The character after the parenthesis serves as the closing quote too. For
    // app.launchURL('docs/a') the quote is at 14, the address starts at 15, the next quote is at
    // 21, and docs/a is the result.
    std::size_t nStart = nCall + kCall.size() + 1;
    std::size_t nEnd = line.find(line[nCall + kCall.size()], nStart);
    if (nEnd == std::u16string::npos)
        return CTextString();
    std::u16string address = line.substr(nStart, nEnd - nStart);
    if (!IsAllowedAddress(address))
        return CTextString();
    return CTextString(reinterpret_cast<const unsigned short*>(address.c_str()));
}

CObjectPtr CActionURI::Create(const unsigned short* szAddress) {
    CObjectPtr pDict = NewAction("URI");
    pDict->AddEntry("URI", TextStringObject(szAddress));
    return pDict;
}

CTextString GetActionTarget(const CObjectPtr& pAction) { return CActionURI(pAction).GetURI(); }

// S is not tested here, so the F entry of an action of another kind is returned as well.
CObjectPtr GetActionFileSpec(const CObjectPtr& pAction) { return CActionLaunch(pAction).GetFile(); }

} // namespace PDF
