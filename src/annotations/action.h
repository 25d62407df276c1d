// A typed view over action dictionaries, the readers of the entries the system uses and the
// builders of new GoTo, GoToE and URI actions; the PDFDocEncoding character reader of
// scripts without a byte-order mark.
#pragma once

#include "pdf/objects/object.h"
#include "pdf/objects/textstring.h"
#include "streams/encoding.h"

#include <string>

namespace PDF {

class CDocument;

// Reads PDFDocEncoding bytes as characters. Tab, line feed and carriage return are delivered
// as themselves; codes the encoding leaves undefined give U+0000.
class CPdfDocDecodeReader : public BSE::CCharsetDecodeReader<unsigned char> {
public:
    CPdfDocDecodeReader(IByteStream* pSource, BSE::IErrorContext* pErrorContext);
    std::size_t Read(wchar_t* pBuffer, std::size_t n) override;

protected:
    ~CPdfDocDecodeReader() override = default;

private:
    std::string m_buffer;
    std::size_t m_nStart = 0;
    std::size_t m_nUnread = 0;
};

// The character of a PDFDocEncoding code (0 for undefined codes; 9, 10 and 13 as themselves).
wchar_t DecodePdfDocByte(unsigned char b);

class CAction {
public:
    explicit CAction(const CObjectPtr& pDictionary = CObjectPtr()) : m_pDictionary(pDictionary) {}
    virtual ~CAction() = default;

    // A new action of the kind its S names (owned by the caller), or null.
    static CAction* Create(const CObjectPtr& pDictionary);

    const CObjectPtr& GetDictionary() const { return m_pDictionary; }
    // The S name, or null.
    const char* GetType() const;
    bool GetNewWindow(bool& bNewWindow) const;
    void SetNewWindow(bool bNewWindow);
    void RemoveNewWindow();

protected:
    CObjectPtr m_pDictionary;
};

class CActionGoTo : public CAction {
public:
    using CAction::CAction;
    CObjectPtr GetDestinationObject() const;
    // The explicit destination D stands for (names resolved in the document), or null.
    CObjectPtr GetDestination(CDocument* pDocument) const;
    static CObjectPtr Create(const CObjectPtr& pDestination);
};

class CActionGoToR : public CAction { public: using CAction::CAction; };
class CActionThread : public CAction { public: using CAction::CAction; };
class CActionSound : public CAction { public: using CAction::CAction; };
class CActionMovie : public CAction { public: using CAction::CAction; };
class CActionHide : public CAction { public: using CAction::CAction; };
class CActionNamed : public CAction { public: using CAction::CAction; };
class CActionSubmitForm : public CAction { public: using CAction::CAction; };
class CActionResetForm : public CAction { public: using CAction::CAction; };
class CActionImportData : public CAction { public: using CAction::CAction; };

class CActionGoToE : public CAction {
public:
    using CAction::CAction;
    static CObjectPtr CreateForAttachment(int nPage, int nAnnotation);
    static CObjectPtr CreateForEmbeddedFile(const unsigned short* szName);
};

class CActionLaunch : public CAction {
public:
    using CAction::CAction;
    // The F entry, or null.
    CObjectPtr GetFile() const;
};

class CActionJavaScript : public CAction {
public:
    using CAction::CAction;
    // The first line of the script as UTF-16: FE FF / FF FE scripts as UTF-16 of that order,
    // others as PDFDocEncoding; at most nMaxUnits code units.
    std::u16string GetFirstScriptLine(std::size_t nMaxUnits = 1 << 16) const;
};

class CActionURI : public CAction {
public:
    using CAction::CAction;
    // The URI string as it is; else the address of an app.launchURL call on the first line of
    // a JavaScript action, given only when it has no scheme or the scheme http, https or
    // mailto; else empty.
    CTextString GetURI() const;
    static CObjectPtr Create(const unsigned short* szAddress);
};

// The web address of a link action (CActionURI::GetURI).
CTextString GetActionTarget(const CObjectPtr& pAction);
// The file of a Launch action (CActionLaunch::GetFile).
CObjectPtr GetActionFileSpec(const CObjectPtr& pAction);

} // namespace PDF
