// The stamper: the first layer on the document copier. It holds the stamp file the caller
// hands in, parses and prepares its stamps when stamping begins, places them on pages while
// they are copied (StampPage, or StampAllPages for an update in place) and, when stamping
// ends, writes the stamps' private data, registers new stamp layers as optional content and
// records a history entry.
//
// Private data live under the catalog's PieceInfo / "Corvane AG" / Private with the
// dictionaries "Stamps" (stamp name to its entry: "X" or "X<page>" form XObjects and "M") and
// "Fonts" (fonts used by stamps), so that a later run finds, modifies or replaces its stamps.
//
// Stamping operations answer 0 (success), 1 (warning) or 2 (error) with a message; the worst
// result is reported once as 0x0A198004 "Stamping warning: %msg%" or 0x8A190004 "Stamping
// error: %msg%".
#pragma once

#include <string>
#include <vector>

#include "converter/stamper/stampmodel.h"
#include "converter/stamper/stampparser.h"
#include "pdf/creator/creator.h"
#include "pdf/document/doccopier.h"

namespace PDF {

class CColorSpace;
class CContentGeneratorEx;

class CStamper : public CDocumentCopierT<CObjectCopier> {
public:
    explicit CStamper(BSE::IErrorContext* pErrorContext);
    ~CStamper() override;
    CStamper(const CStamper&) = delete;
    CStamper& operator=(const CStamper&) = delete;

    // Stamp description -------------------------------------------------------------------------
    // False when a stamp file is set already or the stream is null or not valid.
    bool SetStampFile(BSE::IBasicStream<unsigned char>* pStream);
    // The folder file paths of the stamp file resolve against (the stamp file's own), further
    // folders they may lie in, and whether "http:" images may be fetched.
    void SetStampFolder(const std::string& folder) { m_policy.SetBaseFolder(folder); }
    void AddAllowedFolder(const std::string& folder) { m_policy.AddAllowedFolder(folder); }
    void SetAllowNetworkImages(bool b) { m_policy.SetAllowNetwork(b); }
    const CStampPathPolicy& GetPathPolicy() const { return m_policy; }
    bool HasStamps() const { return m_pStampFile || !m_stamps.empty(); }
    void SetRemoveLegacyStamps(bool b) { m_bRemoveLegacyStamps = b; }
    bool GetLegacyStampsRemoved() const { return m_bLegacyStampsRemoved; }

    // A run ------------------------------------------------------------------------------------
    // In place: the output is an update of the input (OpenInPlace).
    int BeginStamping(bool bInPlace);
    bool StampPage(int nPage, CObject* pPage);
    bool StampAllPages();
    bool EndStamping();
    bool RemoveLegacyStamps(bool bInPlace, bool bSigned);
    void CloseInput();
    // Opens a document for an update in place: it becomes input and output (the output
    // document object), written incrementally by CloseInPlace.
    bool OpenInPlace(IByteStream* pStream, const CString& password);
    bool CloseInPlace();

    // Services of the stamp classes ------------------------------------------------------------
    int ParseStampFile(BSE::IBasicStream<unsigned char>* pStream, StampText& message);
    int PrepareStamp(CXOStamp& stamp, StampText& message);
    CObjectPtr FindLayer(CObject* pD, CObject* pArray, const StampText& name);
    CColorSpace* GetColorSpace(int nKind) { return m_creator.GetColorSpace(nKind); }
    CCreator* GetCreator() { return &m_creator; }
    bool IsInPlace() const { return m_bInPlace; }
    bool HasStructTree();
    CObjectPtr GetSaveStateStream();
    BSE::CObjectPtr<IByteStream> RemoveLegacyStampContent(CObject* pContents);
    CObjectPtr GetOutputStampsDictionary() const { return m_pOutStamps; }
    CObjectPtr GetInputStampsDictionary() const { return m_pInStamps; }
    CObjectPtr GetOutputFontsDictionary() const { return m_pOutFonts; }
    CObjectPtr GetInputFontsDictionary() const { return m_pInFonts; }
    const StampList<CXOStamp>& GetStamps() const { return m_stamps; }
    // Copies an input object into the output (the copier's traversal).
    CObjectPtr CopyObject(CObject* pObject) { return this->Traverse(pObject); }

    void CopyStampEntries(CObject* pInStamps, CObject* pOutStamps);
    void CopyFontEntries(CObject* pInFonts, CObject* pOutFonts);

private:
    static constexpr int kMaxLayerVisits = 100000;
    CObjectPtr FindLayerIn(CObject* pD, CObject* pArray, const StampText& name, std::vector<CObject*>& path,
                           int& nBudget);
    void ReportResult(int nResult, const StampText& message);
    bool DrawStamp(CContentGeneratorEx& generator, CXOStamp& stamp, CXOStampInstance& instance,
                   const BSE::CTransformMatrix& placement);
    // The instance's form placed by the matrix with the stamp's opacity, as an artifact in a
    // tagged document (no save and restore around it).
    void PaintStampForm(CContentGeneratorEx& generator, const CXOStamp& stamp, CXOStampInstance& instance,
                        const BSE::CTransformMatrix& placement);

    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pStampFile;
    bool m_bRemoveLegacyStamps = false;
    bool m_bLegacyStampsRemoved = false;
    // The output document; the copier's output points at it.
    CCreator m_creator;
    StampList<CXOStamp> m_stamps;
    bool m_bInPlace = false;
    CObjectPtr m_pOutStamps;
    CObjectPtr m_pInStamps;
    CObjectPtr m_pOutFonts;
    CObjectPtr m_pInFonts;
    CObjectPtr m_pSaveState;
    bool m_bCreatedNewStamps = false;
    bool m_bModifiedExistingStamps = false;
    std::vector<CObjectPtr> m_legacyStamps;
    bool m_bStructTreeKnown = false;
    bool m_bHasStructTree = false;
    bool m_bStamping = false;
    CStampPathPolicy m_policy;
};

} // namespace PDF
