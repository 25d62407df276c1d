// The XML stamp file and its parser: a stamp file is an XML document of stamp elements, each
// with placement attributes and operator elements (translate, rotate, transform, text,
// filltext, stroketext, span, link, image, fillrectangle, strokerectangle). The parser walks
// the document model and builds the stamp model.
//
// Stamp files come from outside: the XML layer parses them without DTD, entities, network or
// XInclude, and the file is read only up to kMaxStampFileSize. File paths in them resolve
// against the stamp file's folder and must stay inside it or a folder the caller allows
// (CStampPathPolicy); anything else is refused without being opened.
#pragma once

#include <string>
#include <vector>

#include "converter/stamper/stampmodel.h"
#include "streams/streamerrorhandler.h"
#include "xmp/traverser.h"
#include "xmp/xmlnode.h"

namespace PDF {

constexpr std::int64_t kMaxStampFileSize = 8 * 1024 * 1024;
constexpr int kStampAttributeDepths = 64;

// Where the files a stamp file names may lie.
class CStampPathPolicy {
public:
    enum EResult { eFound = 0, eNoSuchFile = 1, eRefused = 2 };

    // The folder relative paths resolve against (the stamp file's); empty: none, and relative
    // paths name no file.
    void SetBaseFolder(const std::string& folder);
    // A further folder that named files may lie in.
    void AddAllowedFolder(const std::string& folder);
    // Network images ("http:" sources) are refused unless enabled.
    void SetAllowNetwork(bool b) { m_bAllowNetwork = b; }
    bool GetAllowNetwork() const { return m_bAllowNetwork; }

    // The real path of the regular file a value names. eRefused for a value with a ".."
    // step, an absolute path outside the allowed folders and a file whose real path (links
    // followed) leaves them; eNoSuchFile when nothing is there (and for a relative path
    // without base folder).
    EResult Resolve(const std::string& value, std::string& resolved) const;

private:
    bool IsInside(const std::string& path) const;
    std::string m_base;
    std::vector<std::string> m_allowed;
    bool m_bAllowNetwork = false;
};

// The message text of a refused path.
extern const char* const kStampPathRefused;

class CXOStampParser : public XML::CTraverser {
public:
    CXOStampParser(BSE::IBasicStream<unsigned char>* pStream, const CStampPathPolicy* pPolicy);
    ~CXOStampParser() override;
    CXOStampParser(const CXOStampParser&) = delete;
    CXOStampParser& operator=(const CXOStampParser&) = delete;

    bool Parse();
    const StampText& GetMessage() const { return m_message; }
    StampList<CXOStamp>& GetStamps() { return m_stamps; }

    int VisitElement(XML::CElement* pNode) override;
    int VisitText(XML::CText* pNode) override;
    int VisitCData(XML::CCData* pNode) override;

private:
    bool OnStartElement(XML::CElement* pElement);
    bool OnEndElement(XML::CElement* pElement);
    bool OnText(const unsigned short* szText);
    void StartStamp(XML::CElement* pElement);
    bool StartOperator(XML::CElement* pElement, const StampText& name);
    bool ApplyTextAttribute(CTextAttributes& attributes, const StampText& name, const std::string& value);
    void AddSpan(const StampText& text, const CTextAttributes& attributes);
    bool Fail(const std::string& message);
    bool OpenImage(CSOpImage& image, const std::string& value);

    bool m_bOK = true;
    StampText m_message;
    StampList<CXOStamp> m_stamps;
    BSE::CAPIErrorHandler m_errorHandler;
    BSE::CObjectPtr<XML::CDocument> m_pDocument;
    std::string m_readFailure;
    const CStampPathPolicy* m_pPolicy;
    int m_nDepth = 0;
    BSE::CObjectPtr<CXOStamp> m_pStamp;
    CSOpText* m_pText = nullptr;
    bool m_bTextTakesContent = false;
    CSOpLink* m_pLink = nullptr;
    int m_nLine = 0;
    CTextAttributes m_attributes[kStampAttributeDepths];
};

// The XML document of a stamp file read under the size limit (errors of the XML layer go to
// the context); null with the reason when the stream cannot be read or is too large.
BSE::CObjectPtr<XML::CDocument> ReadStampDocument(BSE::IBasicStream<unsigned char>* pStream,
                                                  BSE::IErrorContext* pErrorContext, std::string& failure);

// Counter-clockwise rotation by whole degrees about a point; exact for multiples of 90.
BSE::CTransformMatrix StampRotationAbout(long nDegrees, double ox, double oy);

// Numbers of an attribute as scanf's "%lf" reads them; true when exactly n were read (text
// after them is ignored).
bool ScanStampNumbers(const std::string& value, double* pValues, int n);

} // namespace PDF
