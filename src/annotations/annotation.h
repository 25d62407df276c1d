// The annotation model: one class per annotation subtype over the page level's annotation,
// holding decoded copies of the dictionary entries that the system reads or changes.
//
// Change protocol: most setters compare first and, when the value differs, store it, set the
// modified flag and copy the date-tracking flag into the edited flag. "Modified only" setters
// set the modified flag without comparing and leave the edited flag alone.
#pragma once

#include "annotations/border.h"
#include "base/date.h"
#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "pdf/document/annotation.h"
#include "pdf/objects/name.h"
#include "pdf/objects/string.h"
#include "pdf/objects/textstring.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace PDF {

// Annotation type codes (GetType).
enum EAnnotationType {
    eAnnotUnknown = 0, eAnnotText, eAnnotLink, eAnnotFreeText, eAnnotLine, eAnnotSquare,
    eAnnotCircle, eAnnotPolygon, eAnnotPolyLine, eAnnotHighlight, eAnnotUnderline, eAnnotSquiggly,
    eAnnotStrikeOut, eAnnotStamp, eAnnotCaret, eAnnotInk, eAnnotPopup, eAnnotFileAttachment,
    eAnnotSound, eAnnotMovie, eAnnotWidget, eAnnotScreen, eAnnotPrinterMark, eAnnotTrapNet,
    eAnnotWatermark, eAnnot3D,
};

// The type code of a Subtype name (0 for any other name or null).
int GetAnnotationTypeFromName(const char* szSubtype);

enum EAnnotationFlags {
    eAnnotFlagInvisible = 1, eAnnotFlagHidden = 2, eAnnotFlagPrint = 4, eAnnotFlagNoZoom = 8,
    eAnnotFlagNoRotate = 16, eAnnotFlagNoView = 32, eAnnotFlagToggleNoView = 256,
};

// Appearance kinds.
enum EAppearanceKind { eAppearanceNormal = 0, eAppearanceRollover = 1, eAppearanceDown = 2 };

class CAnnotationModel : public CAnnotation {
public:
    explicit CAnnotationModel(const char* szSubtype);

    virtual bool IsLink() const { return false; }
    virtual bool IsWidget() const { return false; }
    virtual bool IsPopup() const { return false; }
    virtual bool IsMarkup() const { return false; }
    virtual bool IsLine() const { return false; }
    virtual bool IsText() const { return false; }
    virtual bool IsPolygon() const { return false; }
    virtual bool IsPolyLine() const { return false; }
    virtual bool IsTextMarkup() const { return false; }
    virtual bool IsInk() const { return false; }
    virtual bool IsStamp() const { return false; }
    virtual bool IsFreeText() const { return false; }
    virtual bool IsCircle() const { return false; }
    virtual bool IsSquare() const { return false; }
    virtual int GetType() const = 0;

    virtual void SetContents(const CString& contents);
    // The AS name, or null.
    virtual const char* GetAppearanceState() const;
    // Null removes the state.
    virtual void SetAppearanceState(const char* szState);
    virtual void SetColor(const DOC::CColorValue& color);
    virtual bool SetRect(const BSE::CRect& rect);
    // Builds and stores an appearance stream; not available yet: false, traced.
    virtual bool CreateAppearance(int nKind, const char* szState);

    const CName& GetSubtype() const { return m_subtype; }
    BSE::CRect GetRect() const { return m_rect; }
    void SetRectValue(const BSE::CRect& rect);
    const CTextString& GetContents() const { return m_contents; }
    // Records the page and its document, stamps M on an edited markup annotation while the
    // date is tracked, and sets the modified flag only.
    void SetPage(CPage_new* pPage);
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name);
    const BSE::CDate& GetModificationDate() const { return m_modificationDate; }
    void SetModificationDate(const BSE::CDate& date);
    int GetFlags() const { return m_nFlags; }
    void SetFlags(int nFlags);
    CBaseAnnotBorder* GetBorder() const { return m_pBorder.Get(); }
    void SetBorder(CBaseAnnotBorder* pBorder) { m_pBorder = pBorder; }
    const DOC::CColorValue& GetColor() const { return m_color; }
    int GetStructParent() const { return m_nStructParent; }
    void SetStructParent(int n);
    CObjectPtr GetAction() const { return m_pAction; }
    void SetAction(const CObjectPtr& pAction);
    int GetHighlightingMode() const { return m_nHighlightingMode; }
    void SetHighlightingMode(int nMode);
    void SetHighlightingModeName(const char* szName);
    const std::vector<double>& GetQuadPoints();
    void SetQuadPoints(const std::vector<double>& points);
    void AddQuadPointsRect(const BSE::CRect& rect);
    void SetQuadPointsRect(const BSE::CRect& rect);

    // Moves and scales Rect by the matrix (a rotation is traced and applied as a bounding
    // box); a skew is refused with false.
    bool Transform(const BSE::CTransformMatrix& matrix);
    // Scales the size about the centre by how much B widens the box of r under A.
    void ScaleRect(const BSE::CRect& r, const BSE::CTransformMatrix& A, const BSE::CTransformMatrix& B);

    CObjectPtr GetAppearance(int nKind, const char* szState) const;
    void SetAppearance(int nKind, const char* szState, const CObjectPtr& pStream);
    void ClearAppearanceStates();
    int GetStateCount() const { return static_cast<int>(m_states.size()); }
    // The state names in order.
    std::vector<std::string> GetStateNames() const;

    bool IsEdited() const { return m_bEdited; }
    bool IsTrackingDate() const { return m_bTrackDate; }
    void SetTrackingDate(bool bTrack) { m_bTrackDate = bTrack; }
    // Sets the modified flag and copies the date-tracking flag into the edited flag.
    void MarkChanged() { m_bModified = true, m_bEdited = m_bTrackDate; }

protected:
    ~CAnnotationModel() override = default;

    CName m_subtype;
    BSE::CRect m_rect;
    CTextString m_contents;
    CString m_name;
    BSE::CDate m_modificationDate;
    bool m_bEdited = true;
    bool m_bTrackDate = true;
    int m_nFlags = eAnnotFlagPrint;
    std::array<CObjectPtr, 3> m_stateless;
    std::map<std::string, std::array<CObjectPtr, 3>> m_states;
    bool m_bHasState = false;
    CName m_state;
    BSE::CObjectPtr<CBaseAnnotBorder> m_pBorder;
    DOC::CColorValue m_color;
    int m_nStructParent = -1;
    CObjectPtr m_pAction;
    int m_nHighlightingMode = 1;
    std::vector<double> m_quadPoints;
};

// Movie, Screen, PrinterMark, TrapNet, Watermark, 3D and unknown subtypes.
class CGenericAnnotation : public CAnnotationModel {
public:
    CGenericAnnotation(const char* szSubtype, int nType) : CAnnotationModel(szSubtype), m_nType(nType) {}
    int GetType() const override { return m_nType; }

private:
    int m_nType;
};

class CPopupAnnotation : public CAnnotationModel {
public:
    CPopupAnnotation() : CAnnotationModel("Popup") {}
    bool IsPopup() const override { return true; }
    int GetType() const override { return eAnnotPopup; }
    CAnnotationModel* GetParent() const { return m_pParent.Get(); }
    void SetParent(CAnnotationModel* pParent) { m_pParent = pParent, MarkChanged(); }

private:
    BSE::CObjectPtr<CAnnotationModel> m_pParent;
};

class CLinkAnnotation : public CAnnotationModel {
public:
    CLinkAnnotation() : CAnnotationModel("Link") {}
    bool IsLink() const override { return true; }
    int GetType() const override { return eAnnotLink; }
};

class CWidgetAnnotation : public CAnnotationModel {
public:
    CWidgetAnnotation();
    bool IsWidget() const override { return true; }
    int GetType() const override { return eAnnotWidget; }
    CAppearanceCharacts* GetAppearanceCharacts() const { return m_pCharacts.Get(); }

private:
    BSE::CObjectPtr<CAppearanceCharacts> m_pCharacts;
};

class CMarkupAnnotation : public CAnnotationModel {
public:
    explicit CMarkupAnnotation(const char* szSubtype) : CAnnotationModel(szSubtype) {}
    bool IsMarkup() const override { return true; }

    const CTextString& GetTitle() const { return m_title; }
    void SetTitle(const CString& title);
    double GetOpacity() const { return m_dOpacity; }
    void SetOpacity(double d);
    const CTextString& GetRichContents() const { return m_richContents; }
    void SetRichContents(const CString& text);
    const CTextString& GetSubject() const { return m_subject; }
    void SetSubject(const CString& text);
    // Null when the date is not valid.
    const BSE::CDate* GetCreationDate() const;
    void SetCreationDate(const BSE::CDate& date);
    CAnnotationModel* GetInReplyTo() const { return m_pInReplyTo.Get(); }
    void SetInReplyTo(CAnnotationModel* pAnnotation);
    int GetReplyType() const { return m_nReplyType; }
    void SetReplyType(int nType);
    // Null, "R" or "Group".
    const char* GetReplyTypeName() const;
    void SetReplyTypeName(const char* szName);
    const CName& GetIntent() const { return m_intent; }
    void SetIntent(const CName& intent);

protected:
    ~CMarkupAnnotation() override = default;

    CTextString m_title;
    double m_dOpacity = 1.0;
    CTextString m_richContents;
    BSE::CDate m_creationDate;
    BSE::CObjectPtr<CAnnotationModel> m_pInReplyTo;
    CTextString m_subject;
    int m_nReplyType = 0;
    CName m_intent;
};

// Caret and Sound.
class CGenericMarkupAnnotation : public CMarkupAnnotation {
public:
    CGenericMarkupAnnotation(const char* szSubtype, int nType) : CMarkupAnnotation(szSubtype), m_nType(nType) {}
    int GetType() const override { return m_nType; }

private:
    int m_nType;
};

class CTextAnnotation : public CMarkupAnnotation {
public:
    CTextAnnotation();
    bool IsText() const override { return true; }
    int GetType() const override { return eAnnotText; }
    const CName& GetIconName() const { return m_iconName; }
    void SetIconName(const CName& name);
    // Places the fixed-size note icon with its upper-left corner at (x, y).
    void SetPosition(double x, double y);

private:
    CName m_iconName;
};

class CSquareAnnotation : public CMarkupAnnotation {
public:
    CSquareAnnotation() : CMarkupAnnotation("Square") {}
    bool IsSquare() const override { return true; }
    int GetType() const override { return eAnnotSquare; }
};

class CCircleAnnotation : public CMarkupAnnotation {
public:
    CCircleAnnotation() : CMarkupAnnotation("Circle") {}
    bool IsCircle() const override { return true; }
    int GetType() const override { return eAnnotCircle; }
};

class CFileAttachmentAnnotation : public CMarkupAnnotation {
public:
    CFileAttachmentAnnotation();
    int GetType() const override { return eAnnotFileAttachment; }
    const CName& GetIconName() const { return m_iconName; }
    // The 10 by 20 icon with its upper-left corner at (x, y).
    void SetPosition(double x, double y);

private:
    CName m_iconName;
};

// The border-style classes: free text, line, polygon, polyline and ink.
class CFreeTextAnnotation : public CMarkupAnnotation {
public:
    CFreeTextAnnotation();
    bool IsFreeText() const override { return true; }
    int GetType() const override { return eAnnotFreeText; }
    // Drops rich text and appearances first.
    void SetContents(const CString& contents) override;
    // The standard font of a font name by the alias table; a miss keeps the font and
    // answers false.
    bool SetFontName(const char* szName);
    const char* GetFontResourceName() const;
    int GetStandardFont() const { return m_nStandardFont; }

private:
    int m_nStandardFont = 4;
};

class CLineAnnotation : public CMarkupAnnotation {
public:
    CLineAnnotation();
    bool IsLine() const override { return true; }
    int GetType() const override { return eAnnotLine; }
};

class CPolybaseAnnotation : public CMarkupAnnotation {
public:
    explicit CPolybaseAnnotation(const char* szSubtype);
};

class CPolygonAnnotation : public CPolybaseAnnotation {
public:
    CPolygonAnnotation() : CPolybaseAnnotation("Polygon") {}
    bool IsPolygon() const override { return true; }
    int GetType() const override { return eAnnotPolygon; }
};

class CPolyLineAnnotation : public CPolybaseAnnotation {
public:
    CPolyLineAnnotation() : CPolybaseAnnotation("PolyLine") {}
    bool IsPolyLine() const override { return true; }
    int GetType() const override { return eAnnotPolyLine; }
};

class CTextMarkupAnnotation : public CMarkupAnnotation {
public:
    explicit CTextMarkupAnnotation(const char* szSubtype) : CMarkupAnnotation(szSubtype) {}
    bool IsTextMarkup() const override { return true; }
    int GetType() const override { return eAnnotUnknown; }
};

class CHighlightAnnotation : public CTextMarkupAnnotation {
public:
    CHighlightAnnotation() : CTextMarkupAnnotation("Highlight") {}
    int GetType() const override { return eAnnotHighlight; }
};

class CUnderlineAnnotation : public CTextMarkupAnnotation {
public:
    CUnderlineAnnotation() : CTextMarkupAnnotation("Underline") {}
    int GetType() const override { return eAnnotUnderline; }
};

class CStrikeOutAnnotation : public CTextMarkupAnnotation {
public:
    CStrikeOutAnnotation() : CTextMarkupAnnotation("StrikeOut") {}
    int GetType() const override { return eAnnotStrikeOut; }
};

class CSquigglyAnnotation : public CTextMarkupAnnotation {
public:
    CSquigglyAnnotation() : CTextMarkupAnnotation("Squiggly") {}
    int GetType() const override { return eAnnotSquiggly; }
};

class CInkAnnotation : public CMarkupAnnotation {
public:
    CInkAnnotation();
    bool IsInk() const override { return true; }
    int GetType() const override { return eAnnotInk; }
    const std::vector<std::vector<double>>& GetInkList() const { return m_inkList; }
    void AddInkPath(const std::vector<double>& points) { m_inkList.push_back(points); }
    void RemoveInkList() { m_inkList.clear(); }
    // Rect becomes the box of every ink point grown by the border width, at least 1.
    void UpdateRect();

private:
    std::vector<std::vector<double>> m_inkList;
};

class CStampAnnotation : public CMarkupAnnotation {
public:
    CStampAnnotation() : CMarkupAnnotation("Stamp") {}
    bool IsStamp() const override { return true; }
    int GetType() const override { return eAnnotStamp; }
    int GetRotation() const { return m_nRotation; }
    // Quarter turns only; a turn by 90 or 270 turns Rect about its centre. Answers the
    // rotation unchanged for any other angle, else whether the appearance was rebuilt (not
    // available yet: false).
    int SetRotation(int nDegrees);

private:
    int m_nRotation = 0;
};

// The box of a point list (x and y alternating, a missing last y read as 0): from its first
// point; 0 0 0 0 for an empty list.
BSE::CRect GetPointListBounds(const std::vector<double>& points);
// The union of the boxes of the non-empty lists; 0 0 0 0 when there is none.
BSE::CRect GetPointListsBounds(const std::vector<std::vector<double>>& lists);

// The standard-font resource names "Cour" ... "ZaDb" by standard-font index (0 to 13).
const char* GetStandardFontResourceName(int nIndex);

} // namespace PDF
