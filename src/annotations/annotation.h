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
#include "pdf/document/destination.h"
#include "pdf/objects/name.h"
#include "pdf/objects/string.h"
#include "pdf/objects/textstring.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

class CColorSpace;
class CDestination;
class CSemanticObject;
struct SStandardFontMetrics;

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

class CMarkupAnnotation;
class CPopupAnnotation;
class CAPGenerator;
class CRichTextParser;


class CAnnotationModel : public CAnnotation {
public:
    explicit CAnnotationModel(const char* szSubtype);

    // Factory ---------------------------------------------------------------------------------
    // A new unbound annotation of the class the Subtype names (generic for other names,
    // traced); null for a null name.
    static CAnnotationModel* Create(const char* szSubtype);
    // The annotation of a dictionary: the one registered in the page's (or given) document
    // for its number, or the one of that dictionary whose load is under way, else a new one
    // loaded from it. Null for a null dictionary, no Subtype name, a registered object of
    // another kind or a failed load. The result holds a reference of its own.
    static CAnnotationModel* CreateFromObject(PDF::CObject* pDictionary, CPage_new* pPage);
    static CAnnotationModel* CreateFromObject(PDF::CObject* pDictionary, CDocument* pDocument);

    // Reads the dictionary (the page may be null); the modified flag is clear afterwards.
    virtual bool Load(PDF::CObject* pDictionary, CPage_new* pPage);
    // The document's load: the document is set first, no page.
    bool Load(PDF::CObject* pDictionary, CDocument* pDocument) override;
    // Writes the changed keys into the dictionary (a new indirect one in the document's file
    // when there is none yet); answers the dictionary, or null without dictionary and document.
    virtual PDF::CObject* Store(CDocument* pDocument);
    PDF::CObject* Save(CDocument* pDocument) override { return Store(pDocument); }

    // Queries ---------------------------------------------------------------------------------
    // Visible when printed (true) or viewed (false), by the flags.
    bool IsVisible(bool bPrinting) const;
    // Rect turned with the page for a NoRotate annotation.
    BSE::CRect GetDisplayRect() const;
    // The page's rotation, 0 without a page.
    int GetPageRotation() const;
    // The field attribute on the annotation's dictionary and its Parent chain, else in the
    // fallback dictionary; null when none has it.
    CObjectPtr GetInheritableFieldAttribute(const char* szKey, PDF::CObject* pFallback) const;
    // 0 Btn, 1 Tx, 2 Ch, 3 Sig, 4 other or none.
    virtual int GetFieldType() const;
    bool IsTextOrChoiceField() const;
    virtual int GetFieldFlags() const;
    // A state appearance of a check box or radio button (standard fonts).
    bool CreateStateAppearance(int nKind, const char* szState);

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
    // Builds and stores the appearance stream of a kind (0 N, 1 R, 2 D) and state (null: the
    // stateless one). With bStandardFonts fonts come from the standard fonts, installed fonts
    // only for text that PDFDocEncoding cannot hold. True when it was made and nothing makes
    // it doubtful, or none was needed. Subtypes without a generator answer false (traced).
    virtual bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts);

    const CName& GetSubtype() const { return m_subtype; }
    BSE::CRect GetRect() const { return m_rect; }
    void SetRectValue(const BSE::CRect& rect);
    const CTextString& GetContents() const { return m_contents; }
    // Records the page and its document, stamps M on an edited markup annotation while the
    // date is tracked, and sets the modified flag only.
    void SetPage(CPage_new* pPage);
    // The page list's attach: SetPage.
    void AttachToPage(CPage_new* pPage) override { SetPage(pPage); }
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
    // Positions in the state map run from the first to the end position in name order.
    int GetFirstStatePosition() const { return 0; }
    int GetNextStatePosition(int nPosition) const { return nPosition + 1; }
    int GetStateEndPosition() const { return GetStateCount(); }
    // Null for a position outside the map.
    const char* GetStateName(int nPosition) const;

    // The device space for the components of C (1 gray, 3 RGB, 4 CMYK), else null.
    CColorSpace* GetColorSpace() const;
    // Kind 0 gray, 1 RGB, 2 CMYK: the creator's space in a creator, else the document's
    // standard space; null without a document.
    CColorSpace* GetDeviceColorSpace(int nKind) const;
    // The device space for a colour of that many components (1, 3 or 4), else null.
    CColorSpace* GetDeviceColorSpaceFor(int nComponents) const;

    bool IsEdited() const { return m_bEdited; }
    bool IsTrackingDate() const { return m_bTrackDate; }
    void SetTrackingDate(bool bTrack) { m_bTrackDate = bTrack; }
    // Sets the modified flag and copies the date-tracking flag into the edited flag.
    void MarkChanged() { m_bModified = true, m_bEdited = m_bTrackDate; }

protected:
    // Unregisters from the document and clears the dictionary's user data.
    ~CAnnotationModel() override;

    // The common keys; the store part answers null without dictionary and document.
    bool LoadCommon(PDF::CObject* pDictionary, CPage_new* pPage);
    PDF::CObject* StoreCommon(CDocument* pDocument);
    // Whether a store has anything to do.
    bool NeedsStore() const { return m_pObject.IsNull() || m_bModified; }
    // The document claims PDF/A-1 (C and IC are not written).
    bool IsPDFA1() const;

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

// A pop-up and its parent markup annotation know each other; one of the two links holds a
// reference (the parent's when the parent set it, the pop-up's when the pop-up's load found
// its parent), the other is a plain pointer that the going object clears.
class CPopupAnnotation : public CAnnotationModel {
public:
    CPopupAnnotation() : CAnnotationModel("Popup") {}
    bool IsPopup() const override { return true; }
    int GetType() const override { return eAnnotPopup; }
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;

    CAnnotationModel* GetParent() const { return m_pParent; }
    // Links both directions (null unlinks); the parent holds the pop-up.
    void SetParent(CAnnotationModel* pParent);
    bool IsOpen() const { return m_bOpen; }
    bool GetOpen() const { return m_bOpen; }
    void SetOpen(bool bOpen);

protected:
    ~CPopupAnnotation() override;

private:
    friend class CMarkupAnnotation;
    void Unlink();

    CAnnotationModel* m_pParent = nullptr;
    BSE::CObjectPtr<CAnnotationModel> m_pParentHold;
    // The Parent entry as read, written back while the parent object is not known.
    CObjectPtr m_pParentDictionary;
    bool m_bOpen = false;
};

class CLinkAnnotation : public CAnnotationModel {
public:
    CLinkAnnotation() : CAnnotationModel("Link") {}
    bool IsLink() const override { return true; }
    int GetType() const override { return eAnnotLink; }
    // The border of each quadrilateral (or of Rect), an underline for the style U.
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;

    // Sets the action (a non-null one clears the destination).
    void SetLinkAction(const CObjectPtr& pAction);
    // The Dest entry as held.
    CObjectPtr GetDestinationObject() const { return m_pDestination; }
    // A GoTo action's destination, else Dest, resolved in the document.
    CDestination GetDestination(CDocument* pDocument) const;
    // Unresolved: a GoTo action's D, else Dest.
    CDestination GetDestination() const;
    // A destination goes into a GoTo action's D (Dest emptied), else becomes Dest and drops
    // the action; an empty one empties Dest.
    void SetDestination(const CDestination& destination);
    // The held Dest entry as read (no action involved).
    void SetDestinationObject(const CObjectPtr& pDestination);
    CObjectPtr GetURIAction() const { return m_pURIAction; }
    // Stores without comparing (a URI action made by CActionURI::Create, or null).
    void SetURIAction(const CObjectPtr& pAction);

private:
    CObjectPtr m_pDestination;
    CObjectPtr m_pURIAction;
};

class CWidgetAnnotation : public CAnnotationModel {
public:
    // The parent field may be null.
    explicit CWidgetAnnotation(const CObjectPtr& pParentField = CObjectPtr());
    bool IsWidget() const override { return true; }
    int GetType() const override { return eAnnotWidget; }
    CAppearanceCharacts* GetAppearanceCharacts() const { return m_pCharacts.Get(); }
    BSE::CObjectPtr<CAppearanceCharacts> GetAppearanceCharacteristics() const { return m_pCharacts; }
    // Stores without comparing and marks.
    void SetAppearanceCharacteristics(const BSE::CObjectPtr<CAppearanceCharacts>& pCharacts);
    // The border object (an extra reference).
    BSE::CObjectPtr<CBaseAnnotBorder> GetBorderStyle() const { return m_pBorder; }
    // The field key in the own field entries, else in the parent field when it has Kids;
    // null otherwise. The value is owned by its dictionary.
    CObjectPtr GetFieldEntry(const char* szKey) const;
    // Trigger names and actions in the order they were set.
    const std::vector<std::pair<std::string, CObjectPtr>>& GetAdditionalActions() const { return m_additionalActions; }
    // The state-appearance flag: set while one button state's appearance is built.
    bool IsBuildingStateAppearance() const { return m_bStateAppearance; }
    void SetBuildingStateAppearance(bool b) { m_bStateAppearance = b; }
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    int GetFieldType() const override;
    int GetFieldFlags() const override;
    // The widget's appearance from its field value, flags, DA and MK (widgetap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;

    // The parent field's dictionary, or null.
    CObjectPtr GetParentField() const { return m_pParentField; }
    // The form-field keys of the widget's own dictionary (a direct dictionary, never null).
    CObjectPtr GetFieldEntries() const { return m_pFieldEntries; }
    void SetAdditionalAction(const char* szTrigger, const CObjectPtr& pAction);
    CObjectPtr GetAdditionalAction(const char* szTrigger) const;

protected:
    ~CWidgetAnnotation() override;
    // The list-box rows; false when the DA font cannot be made.
    bool DrawListBox(CAPGenerator& g, const BSE::CRect& box, const CString& da, const CObjectPtr& pV);
    // The button kinds: 1 drawn, 0 drawn but doubtful, -1 failed (nothing stored), 2 nothing
    // to do.
    int DrawButton(CAPGenerator& g, const BSE::CRect& box, const CString& da, int nKind, const char* szState, int ff,
                   int nObj, bool bHasMK);

private:
    BSE::CObjectPtr<CAppearanceCharacts> m_pCharacts;
    CObjectPtr m_pParentField;
    CObjectPtr m_pFieldEntries;
    std::vector<std::pair<std::string, CObjectPtr>> m_additionalActions;
    bool m_bStateAppearance = false;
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

    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    // The pop-up, resolved from the held Popup dictionary on first use; null when none.
    CPopupAnnotation* GetPopup();
    // Records the pop-up (null forgets it) in place of the Popup entry read; a change marks
    // the annotation edited.
    void AttachPopup(CPopupAnnotation* pPopup);
    // Removes the pop-up from the page and unlinks it.
    void RemovePopup();
    // The creation date of a date string (cleared for anything else); sets modified.
    void ReadCreationDate(PDF::CObject* pDate);
    // The pop-up, made when missing (180 by 120 at the right edge of the crop box, flags 28)
    // and added to the page; null without a page.
    CPopupAnnotation* CreatePopup(bool bOpen);
    // Recolours: C by the change protocol, then the first whole colour operator of the normal
    // appearance's first 255 bytes rewritten to the new colour (traced when none is found).
    void SetColor(const DOC::CColorValue& color) override;
    // The old-to-new texts of the colour operators (a whole operator with its operands).
    static void ReplaceColorOperators(const DOC::CColorValue& from, const DOC::CColorValue& to,
                                      std::vector<std::pair<std::string, std::string>>& table);
    // The placement of the appearance of the kind and state (ComputeAppearanceMatrix).
    bool ComputeAppearanceMatrix(BSE::CTransformMatrix& M, int nKind, const char* szState,
                                 BSE::CTransformMatrix& A, BSE::CRect& effective) const;

protected:
    ~CMarkupAnnotation() override;
    // The markup keys (after the common ones).
    bool LoadMarkup(PDF::CObject* pDictionary, CPage_new* pPage);
    PDF::CObject* StoreMarkup(CDocument* pDocument);
    void ClearPopup();

    CTextString m_title;
    double m_dOpacity = 1.0;
    CTextString m_richContents;
    BSE::CDate m_creationDate;
    BSE::CObjectPtr<CAnnotationModel> m_pInReplyTo;
    CTextString m_subject;
    int m_nReplyType = 0;
    CName m_intent;
    // The IRT entry as read, written back when the annotation it names is not held (a reply
    // chain that comes back to this annotation holds no reference the other way).
    CObjectPtr m_pInReplyToDictionary;
    CObjectPtr m_pPopupDictionary;
    CPopupAnnotation* m_pPopup = nullptr;
    BSE::CObjectPtr<CPopupAnnotation> m_pPopupHold;

    friend class CPopupAnnotation;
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
    // Null sets "Note" and always marks.
    void SetIconName(const char* szName);
    // Places the fixed-size note icon with its upper-left corner at (x, y).
    void SetPosition(double x, double y);
    // Places the icon at the rectangle's upper-left corner; no new appearance.
    bool SetRect(const BSE::CRect& rect) override;
    // The icon of the name, shared through the document's icon cache (iconap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    bool IsOpen() const { return m_bOpen; }
    bool GetOpen() const { return m_bOpen; }
    void SetOpen(bool bOpen);
    const CTextString& GetState() const { return m_textState; }
    const CTextString& GetStateModel() const { return m_stateModel; }
    // Compared byte by byte.
    void SetState(const CString& state);
    void SetStateModel(const CString& model);

private:
    CName m_iconName;
    bool m_bOpen = false;
    CTextString m_textState;
    CTextString m_stateModel;
};

// Square and circle: one model, told apart by their Subtype.
class CShapeAnnotation : public CMarkupAnnotation {
public:
    explicit CShapeAnnotation(const char* szSubtype) : CMarkupAnnotation(szSubtype) {}
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    const DOC::CColorValue& GetInteriorColor() const { return m_interior; }
    void SetInteriorColor(const DOC::CColorValue& color);
    // A colour with components becomes none and marks; none stays.
    void RemoveInteriorColor();
    // The RD differences in the order of the key.
    const std::array<double, 4>& GetRectDifferences() const { return m_rd; }
    // A new rectangle builds the appearance again.
    bool SetRect(const BSE::CRect& rect) override;
    // The rectangle or ellipse inside RD and the border (shapeap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;

private:
    DOC::CColorValue m_interior;
    std::array<double, 4> m_rd = {};
};

class CSquareAnnotation : public CShapeAnnotation {
public:
    CSquareAnnotation() : CShapeAnnotation("Square") {}
    bool IsSquare() const override { return true; }
    int GetType() const override { return eAnnotSquare; }
};

class CCircleAnnotation : public CShapeAnnotation {
public:
    CCircleAnnotation() : CShapeAnnotation("Circle") {}
    bool IsCircle() const override { return true; }
    int GetType() const override { return eAnnotCircle; }
};

class CFileAttachmentAnnotation : public CMarkupAnnotation {
public:
    CFileAttachmentAnnotation();
    int GetType() const override { return eAnnotFileAttachment; }
    const CName& GetIconName() const { return m_iconName; }
    void SetIconName(const CName& name);
    // Null sets "PushPin" and always marks.
    void SetIconName(const char* szName);
    // The 10 by 20 icon with its upper-left corner at (x, y).
    void SetPosition(double x, double y);
    bool SetRect(const BSE::CRect& rect) override;
    // The icon of the name (Graph, Paperclip, Tag, else the push pin), shared (iconap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    CObjectPtr GetFileSpec() const { return m_pFileSpec; }
    CObjectPtr GetFileSpecification() const { return m_pFileSpec; }
    // A valid file specification is stored with the annotation's document and its object
    // kept as FS (marks); an invalid or null one gives false and changes nothing.
    bool SetFileSpecification(CSemanticObject* pFileSpec);

private:
    CName m_iconName;
    CObjectPtr m_pFileSpec;
};

// The border-style classes: free text, line, polygon, polyline and ink.
class CFreeTextAnnotation : public CMarkupAnnotation {
public:
    CFreeTextAnnotation();
    bool IsFreeText() const override { return true; }
    int GetType() const override { return eAnnotFreeText; }
    // Drops rich text and appearances first.
    void SetContents(const CString& contents) override;
    // The standard font of a font name: the alias table, the 14 resource names, the alias
    // table by a full scan; without a font yet Helvetica. A miss keeps the font and answers
    // false.
    bool SetFontName(const unsigned short* szName);
    bool SetFontName(const char* szName);
    // The resource name of the font held ("Helv" ...; the DA is not parsed).
    const char* GetFontResourceName() const;
    int GetStandardFont() const { return m_nStandardFont; }
    // Font, size and text colour: parsed from DA first when it is not empty (DA is then
    // emptied); the setters empty DA and mark when the value changes.
    const SStandardFontMetrics* GetFont();
    void SetFont(const SStandardFontMetrics* pFont);
    double GetFontSize();
    void SetFontSize(double dSize);
    const DOC::CColorValue& GetTextColor();
    void SetTextColor(const DOC::CColorValue& color);
    // The device space of 1, 3 or 4 text colour components, else null.
    CColorSpace* GetTextColorSpace();
    // Parses a non-empty DA into font, size and colour and empties it (true); with DA empty,
    // whether those parts are set.
    bool ParseDefaultAppearance();
    // Rebuilds DA from set parts ("0 g /Helv 12 Tf") and clears them; whether DA is not empty.
    bool ComposeDefaultAppearance();
    void SetRectDifferences(const std::array<double, 4>& rd);
    // 0..359; kept apart from any key.
    int GetRotation() const { return m_nRotation; }
    void SetRotation(int nDegrees);
    // Stores the value, marks it set and marks without comparing.
    void SetQuadding(int nQuadding);
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    // Q (0 to 2), 0 when not set, and whether it is set.
    int GetQuadding() const { return m_bHasQuadding ? m_nQuadding : 0; }
    bool HasQuadding() const { return m_bHasQuadding; }
    const CString& GetDefaultAppearance() const { return m_defaultAppearance; }
    const CString& GetDefaultStyle() const { return m_defaultStyle; }
    const std::array<double, 4>& GetRectDifferences() const { return m_rd; }
    // The rich text with the default style put first into the style of its body element
    // (UTF-16, cached); the plain rich text without a default style or a body element.
    const unsigned short* GetStyledRichText();
    // A new rectangle builds the appearance again when the annotation is on a page.
    bool SetRect(const BSE::CRect& rect) override;
    // The box, its border and the text: plain Contents by DA, or RC with DS (freetextap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    // The parser of RC and DS, made on first use.
    CRichTextParser* GetRichTextParser();

private:
    void SetStandardFont(int nIndex);

    int m_nStandardFont = 4;
    double m_dFontSize = 12;
    DOC::CColorValue m_textColor; // gray 0 after construction
    bool m_bPartsSet = false;
    int m_nRotation = 0;
    int m_nQuadding = 0;
    bool m_bHasQuadding = false;
    CString m_defaultAppearance;
    CString m_defaultStyle;
    std::array<double, 4> m_rd = {};
    std::u16string m_styledRichText;
    std::shared_ptr<CRichTextParser> m_pRichText;
};

class CLineAnnotation : public CMarkupAnnotation {
public:
    CLineAnnotation();
    bool IsLine() const override { return true; }
    int GetType() const override { return eAnnotLine; }
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    // x1 y1 x2 y2.
    const std::array<double, 4>& GetLine() const { return m_line; }
    BSE::CPoint GetLineStart() const { return BSE::CPoint(m_line[0], m_line[1]); }
    BSE::CPoint GetLineEnd() const { return BSE::CPoint(m_line[2], m_line[3]); }
    // Equal values change nothing; else stores, recomputes the geometry and marks.
    void SetLine(double x1, double y1, double x2, double y2);
    int GetLineEnding(int i) const { return m_lineEndings[i & 1]; }
    const DOC::CColorValue& GetInteriorColor() const { return m_interior; }
    double GetLeaderLineLength() const { return m_dLeaderLength; }
    double GetLeaderLineExtension() const { return m_dLeaderExtension; }
    double GetLeaderLineOffset() const { return m_dLeaderOffset; }
    // A different value is stored, the geometry recomputed, then marked.
    void SetLeaderLineLength(double d);
    void SetLeaderLineExtension(double d);
    void SetLeaderLineOffset(double d);
    bool HasCaption() const { return m_bCaption; }
    const CName& GetCaptionPosition() const { return m_captionPosition; }
    const std::array<double, 2>& GetCaptionOffset() const { return m_captionOffset; }
    // Rect and the derived geometry from L, LE, LL, LLE, LLO and the border width; true.
    bool UpdateGeometry();
    // A move of Rect moves L; a size change by more than 1 is refused with false. Answers
    // whether the appearance was built again.
    bool SetRect(const BSE::CRect& rect) override;
    // The line with its leader lines and endings (shapeap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;

    // The derived geometry (page space; the drawing offset leads into form space).
    struct SGeometry {
        BSE::CPoint lineStart, lineEnd;
        BSE::CPoint leader1Near, leader1Far, leader2Near, leader2Far;
        BSE::CPoint offset;
        double dStartAngle = 0, dEndAngle = 0;
    };
    const SGeometry& GetGeometry() const { return m_geometry; }

private:
    // A changed value is stored, the geometry recomputed, then marked.
    void SetGeometryValue(double& member, double d);

    std::array<double, 4> m_line = {};
    SGeometry m_geometry;
    std::array<int, 2> m_lineEndings = {};
    DOC::CColorValue m_interior;
    double m_dLeaderLength = 0, m_dLeaderExtension = 0, m_dLeaderOffset = 0;
    bool m_bCaption = false;
    CName m_captionPosition;
    std::array<double, 2> m_captionOffset = {};
};

class CPolybaseAnnotation : public CMarkupAnnotation {
public:
    explicit CPolybaseAnnotation(const char* szSubtype);
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    // Appends both numbers and marks.
    void AddVertex(double x, double y) { m_vertices.push_back(x), m_vertices.push_back(y), MarkChanged(); }
    // Empties the list and marks.
    void RemoveVertices() { m_vertices.clear(), MarkChanged(); }
    // x and y alternating.
    const std::vector<double>& GetVertices() const { return m_vertices; }
    const DOC::CColorValue& GetInteriorColor() const { return m_interior; }
    void SetInteriorColor(const DOC::CColorValue& color);
    void RemoveInteriorColor();

protected:
    std::vector<double> m_vertices;
    DOC::CColorValue m_interior;
};

class CPolygonAnnotation : public CPolybaseAnnotation {
public:
    CPolygonAnnotation() : CPolybaseAnnotation("Polygon") {}
    bool IsPolygon() const override { return true; }
    int GetType() const override { return eAnnotPolygon; }
    // The vertices follow the rectangle (scaled from the old one when it had an area); one
    // without area is refused. Answers whether the appearance was built again.
    bool SetRect(const BSE::CRect& rect) override;
    // Rect from the vertices, then the closed path (shapeap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
};

class CPolyLineAnnotation : public CPolybaseAnnotation {
public:
    CPolyLineAnnotation() : CPolybaseAnnotation("PolyLine") {}
    bool IsPolyLine() const override { return true; }
    int GetType() const override { return eAnnotPolyLine; }
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    int GetLineEnding(int i) const { return m_lineEndings[i & 1]; }
    // Rect from the vertices, then the open path with its endings (shapeap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;

private:
    std::array<int, 2> m_lineEndings = {};
};

class CTextMarkupAnnotation : public CMarkupAnnotation {
public:
    explicit CTextMarkupAnnotation(const char* szSubtype) : CMarkupAnnotation(szSubtype) {}
    bool IsTextMarkup() const override { return true; }
    int GetType() const override { return eAnnotUnknown; }
    // QuadPoints follow the rectangle as the polygon's vertices do.
    bool SetRect(const BSE::CRect& rect) override;
    // Highlight, underline, strike-out or squiggly by the type code (markupap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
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
    // The ink paths follow the rectangle as the polygon's vertices do.
    bool SetRect(const BSE::CRect& rect) override;
    // Each path thinned and smoothed (markupap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;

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
    // rotation unchanged for any other angle, else whether the appearance was rebuilt (1 or 0).
    int SetRotation(int nDegrees);
    // An existing stateless N kept (its opacity updated), else a standard, text or image
    // stamp, shared through the document's icon cache (stampap.cpp).
    bool CreateAppearance(int nKind, const char* szState, bool bStandardFonts) override;
    // The width-to-height ratio of a text stamp's box.
    double GetTextAspectRatio(CDocument* pDocument);
    bool Load(PDF::CObject* pDictionary, CPage_new* pPage) override;
    using CAnnotationModel::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    // 0 to 17 for a standard stamp, 127 for another name.
    int GetStandardStamp() const { return m_nStandardStamp; }
    // The standard name of an index 0 to 17 whatever the stored name; the stored name else.
    const char* GetStampName() const;
    // An index 0 to 17 that differs is stored with its standard name, unmarked; others are
    // ignored.
    void SetStandardStamp(int nIndex);
    const std::u16string& GetText() const { return m_text; }
    // The next three store without marking.
    void SetText(const unsigned short* szText);
    // 1 red, 2 blue, any other value green.
    int GetColorScheme() const { return m_nColorScheme; }
    void SetColorScheme(int nScheme) { m_nColorScheme = nScheme; }
    // Above 0 when the stamp shows that image object.
    int GetImageId() const { return m_nImageId; }
    void SetImageId(int nId) { m_nImageId = nId; }
    // Recognises the name by its ending (null counts as empty).
    void SetStampName(const char* szName);
    // The standard index of a name by its ending; 127 for none.
    static int FindStandardStamp(const char* szName);
    // The text and colour scheme of the standard table for a standard index (false for 127).
    bool ApplyStandardValues();

private:
    int m_nRotation = 0;
    int m_nStandardStamp = 127;
    CName m_stampName;
    std::u16string m_text;
    int m_nColorScheme = 0;
    int m_nImageId = 0;
};

// The stamp colour schemes: four RGB colours each (gradient A, gradient B, border, text).
struct SStampColors {
    double m_aColors[4][3];
};
const SStampColors& GetStampColorsRed();
const SStampColors& GetStampColorsBlue();
const SStampColors& GetStampColorsGreen();
// The scheme of a colour-scheme value (1 red, 2 blue, else green).
const SStampColors& GetStampColors(int nScheme);
// The text ("APPROVED" ...) and colour scheme of a standard stamp index 0 to 17 (null and 0
// for another index).
const unsigned short* GetStandardStampText(int nIndex);
int GetStandardStampColorScheme(int nIndex);

// The box of a point list (x and y alternating, a missing last y read as 0): from its first
// point; 0 0 0 0 for an empty list.
BSE::CRect GetPointListBounds(const std::vector<double>& points);
// The union of the boxes of the non-empty lists; 0 0 0 0 when there is none.
BSE::CRect GetPointListsBounds(const std::vector<std::vector<double>>& lists);

// The standard-font resource names "Cour" ... "ZaDb" by standard-font index (0 to 13).
const char* GetStandardFontResourceName(int nIndex);

// Line-ending styles: the code of a name (0 None for null or an unknown name) and the name of
// a code.
int GetLineEndingFromName(const char* szName);
const char* GetLineEndingName(int nCode);
// The highlighting mode names N, I, O, P, T by code (I for another code).
const char* GetHighlightingModeName(int nMode);

// The rectangle of a NoRotate annotation turned with the page about its upper-left corner
// (rotation brought into 0..360; only 90, 180 and 270 turn).
BSE::CRect RotateNoRotateRect(const BSE::CRect& rect, int nRotation, int nFlags);
// The matrix A that places the appearance stream in the effective rectangle (M is replaced
// by the counter-rotation for a NoRotate annotation, then multiplied by the form's Matrix).
void ComputeAppearanceMatrix(BSE::CTransformMatrix& M, PDF::CObject* pStream, const BSE::CRect& rect,
                             int nRotation, int nFlags, BSE::CTransformMatrix& A, BSE::CRect& effective);
// The key's value on the field or the first of its Parent chain that has it (a loop ends the
// walk, traced), else in the fallback dictionary (may be null); null when none has it.
CObjectPtr GetInheritableFieldAttribute(PDF::CObject* pField, const char* szKey, PDF::CObject* pFallback);

// Installs the annotation services into the lower layers' hooks: the document's annotation
// factory, the content extractor's annotation queries and the validator's annotation services.
// Called by PDF::InstallServices; calling it again does no harm.
void InstallAnnotationServices();

} // namespace PDF
