// The interactive form as a tree of field objects over the document's AcroForm dictionary: the
// root, sub-forms (non-terminal fields) and the terminal text, button and choice fields that
// hold the widgets showing them. Each field keeps the dictionary it stands for, so entries the
// model does not read survive; the tree writes itself back when the document is saved.
//
// Hostile trees end: a field dictionary already on the loading path is not loaded again, a
// Parent chain stops at a dictionary already seen, and nesting is bounded by kMaxFieldDepth.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"
#include "base/object.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"

namespace PDF {

class CDocument;
class CGraphicsState;
class CPage_new;
class CWidgetAnnotation;
class CFormFieldRoot;
class CSubForm;
class CTerminalFormField;

// Field nesting deeper than this is not loaded (the deeper field fails, traced).
constexpr int kMaxFieldDepth = 64;
// A Parent chain is followed at most this far.
constexpr int kMaxFieldParentChain = 256;

enum EFormFieldKind {
    eFieldNone = 0, eFieldSubForm = 1, eFieldText = 2, eFieldCombText = 3, eFieldPushButton = 4,
    eFieldCheckBox = 5, eFieldRadioButton = 6, eFieldListBox = 7, eFieldComboBox = 8, eFieldOther = 9,
};

enum EFormFieldFlags : uint32_t {
    eFfMultiline = 0x1000, eFfNoToggleToOff = 0x4000, eFfRadio = 0x8000, eFfPushbutton = 0x10000,
    eFfCombo = 0x20000, eFfEdit = 0x40000, eFfMultiSelect = 0x200000, eFfComb = 0x1000000,
    eFfRadiosInUnison = 0x2000000,
};

// The default appearance of one field. It holds either the DA bytes or the graphics state
// they set: reading the font size parses the bytes into the state (and drops them), asking for
// the text again writes the state out through the content generator (and drops the state).
class CDefaultAppearance : public BSE::CObject {
public:
    CDefaultAppearance(const CString& text, CDocument* pDocument);
    ~CDefaultAppearance() override;
    bool IsValid() const override { return true; }
    // The DA text, rebuilt from the state when only the state is held.
    CString GetText();
    double GetFontSize();
    // Without a font, the document's Helvetica becomes the font.
    void SetFontSize(double dSize);

private:
    void Parse();
    CString m_text;
    bool m_bHasText = true;
    std::unique_ptr<CGraphicsState> m_pState;
    // The font resource the bytes named when the resources do not hold it: kept as it was.
    std::string m_unresolvedFont;
    CDocument* m_pDocument;
};

class CFormField : public CSemanticObject {
public:
    CFormField(CFormField* pParent, const CObjectPtr& pDictionary, CDocument* pDocument);

    virtual int GetKind() const = 0;
    virtual bool IsTerminal() const { return false; }
    virtual void SetFlags(uint32_t nMask);
    virtual void ClearFlags(uint32_t nMask);
    virtual void SetAllFlags(uint32_t nFlags);
    virtual CString GetDefaultAppearance();
    // nDepth: the field's depth in the tree (top-level fields 1).
    virtual bool Load(int nDepth);
    virtual PDF::CObject* WriteEntries();
    virtual PDF::CObject* Save();
    using CSemanticObject::Load;
    using CSemanticObject::Save;

    CFormField* GetParent() const { return m_pParent; }
    CDocument* GetDocument() const { return m_pDocument; }
    const std::u16string& GetPartialName() const { return m_partialName; }
    std::u16string GetFullName() const;
    uint32_t GetFlags() const { return m_nFlags; }
    bool IsFlagSet(uint32_t nMask) const { return (m_nFlags & nMask) != 0; }
    bool IsFlagClear(uint32_t nMask) const { return (m_nFlags & nMask) == 0; }
    const std::u16string& GetAlternateName() const { return m_alternateName; }
    const std::u16string& GetMappingName() const { return m_mappingName; }
    void SetAlternateName(const std::u16string& name);
    void SetMappingName(const std::u16string& name);
    CFormFieldRoot* GetRoot() const;
    CObjectPtr GetDictionary() const { return m_pObject; }

    bool SetParent(const std::u16string& name, CFormField* pParent);
    // Own DA: the own default appearance object, or null.
    CDefaultAppearance* GetOwnDefaultAppearance() const { return m_pDA.Get(); }
    void SetDefaultAppearance(const CString& da);
    double GetFontSize() const;
    bool SetFontSize(double dSize);
    CObjectPtr FindInheritedEntry(const char* szKey) const;
    void Detach();

protected:
    // A field made in code rather than loaded: without a source, its dictionary is a new
    // indirect object of the document's file; with one (a field of another document), the
    // source dictionary's copy in this file, with the alternate and mapping names and the flags
    // copied. Either way the dictionary is registered with the document's root and held in
    // memory; the field has no name and no parent until it is added to a parent.
    struct SMadeField {};
    CFormField(CDocument* pDocument, const CFormField* pSource, SMadeField);
    // The end of a made field's constructor: modified, and its entries written once.
    void FinishMade();
    ~CFormField() override;
    bool LoadCommon(int nDepth);
    PDF::CObject* WriteCommon();
    // Unlock, flush and lock the dictionary; true when the flush succeeded.
    bool FlushDictionary();
    virtual void OnAppearanceChange() {}

    CFormField* m_pParent;
    CDocument* m_pDocument;
    std::u16string m_partialName;
    std::u16string m_alternateName;
    std::u16string m_mappingName;
    uint32_t m_nFlags = 0;
    BSE::CObjectPtr<CDefaultAppearance> m_pDA;
    CSubForm* m_pCreator; // the parent a loading field joins
    CFormFieldRoot* m_pMadeRoot = nullptr; // the root a made field registered with
    bool m_bHeld = false;                  // the dictionary is held by this field
    friend class CSubForm;
    friend class CFormFieldRoot;
};

class CSubForm : public CFormField {
public:
    using CFormField::CFormField;
    int GetKind() const override { return eFieldSubForm; }
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    PDF::CObject* Save() override;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CFormField* GetChild(int i) const { return i >= 0 && i < GetChildCount() ? m_children[i].Get() : nullptr; }
    bool AddChild(const std::u16string& name, CFormField* pChild);
    void RemoveChild(CFormField* pChild);
    CFormField* FindField(const std::u16string& fullName);

protected:
    bool LoadKids(int nDepth);
    std::vector<BSE::CObjectPtr<CFormField>> m_children;
};

class CFormFieldRoot : public CSubForm {
public:
    explicit CFormFieldRoot(CDocument* pDocument);
    bool Load(int nDepth = 0) override;
    PDF::CObject* WriteEntries() override;
    // Saves every field; the AcroForm dictionary with a new Fields array, or null (then the
    // dictionary and its Fields are left as they were).
    PDF::CObject* Save() override;
    CObjectPtr WriteFields() { return CObjectPtr(Save()); }
    CString GetDefaultAppearance() override;
    CFormField* FindFieldByObjectNumber(int n) const;
    // The terminal field a widget shows (stored first to get its dictionary), or null.
    CTerminalFormField* GetFieldOfWidget(CWidgetAnnotation* pWidget);
    // The field of this document that stands for a field copied from another document, or null.
    CFormField* GetCopiedField(CFormField* pSource);
    void RegisterField(int n, CFormField* pField);
    void UnregisterField(int n);
    bool GetNeedAppearances() const;
    CObjectPtr GetDefaultResources();
    void FixPageReferences();
    // Whether a field dictionary is on the current loading path (and enters or leaves it).
    bool EnterPath(PDF::CObject* pDictionary);
    void LeavePath(PDF::CObject* pDictionary);
    // Calls the function for every terminal field, depth first in Kids order.
    template <class F> void ForEachTerminal(F fn) { Walk(this, fn); }

protected:
    ~CFormFieldRoot() override;

private:
    template <class F> static void Walk(CSubForm* p, F& fn) {
        for (int i = 0; i < p->GetChildCount(); ++i) {
            CFormField* c = p->GetChild(i);
            if (c->IsTerminal())
                fn(c);
            else
                Walk(static_cast<CSubForm*>(c), fn);
        }
    }
    std::unordered_map<int, CFormField*> m_fields;
    std::vector<PDF::CObject*> m_path;
    bool m_bPagesFixed = false;
};

class CTerminalFormField : public CFormField {
public:
    using CFormField::CFormField;
    bool IsTerminal() const override { return true; }
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    PDF::CObject* Save() override;
    int GetWidgetCount() const { return static_cast<int>(m_widgets.size()); }
    CWidgetAnnotation* GetWidget(int i) const;
    CPage_new* GetWidgetPage(int i) const;
    bool IsMergedWithWidget() const { return m_bMerged; }
    bool IsAppearanceStale() const { return m_bStale; }
    virtual void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage);
    // A new widget of the field (stored with the document, no page yet), or null.
    virtual CWidgetAnnotation* CreateWidget(const BSE::CRect& rect);
    // Appends the page of a widget made by CreateWidget to the page list.
    virtual void AppendWidgetPage(CWidgetAnnotation* pWidget, CPage_new* pPage);
    // The value as text (export value of a button, item value of a choice).
    virtual std::u16string GetValueText() const = 0;
    // Sets the value from text; false when it is refused.
    virtual bool SetValueText(const std::u16string& value) = 0;

protected:
    // Stores a widget; a merged widget first takes the field keys of the dictionary.
    PDF::CObject* StoreWidget(CWidgetAnnotation* pWidget);
    void OnAppearanceChange() override { m_bStale = true; }
    std::vector<BSE::CObjectPtr<CWidgetAnnotation>> m_widgets;
    std::vector<BSE::CObjectPtr<CPage_new>> m_pages;
    bool m_bMerged = false;
    bool m_bStale = false;
    friend class CRadioButton;
    friend class CChoiceItem;
};

class CTextField : public CTerminalFormField {
public:
    using CTerminalFormField::CTerminalFormField;
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    const std::u16string& GetValue() const { return m_value; }
    int GetMaxLength() const { return m_nMaxLen; }
    int GetAlignment() const { return m_nQ; }
    bool SetValue(const std::u16string* pValue);
    void SetMaxLength(int n);
    void SetAlignment(int q);
    std::u16string GetValueText() const override { return m_value; }
    bool SetValueText(const std::u16string& value) override { return SetValue(&value); }

protected:
    // Value, limit, font size and alignment of a source field.
    void CopyTextValues(const CTextField* pSource);
    std::u16string m_value;
    int m_nMaxLen = -1;
    double m_dFontSize = 0;
    int m_nQ = 0;
};

class CGeneralTextField : public CTextField {
public:
    using CTextField::CTextField;
    explicit CGeneralTextField(CDocument* pDocument);
    CGeneralTextField(CDocument* pDocument, const CTextField* pSource);
    int GetKind() const override { return eFieldText; }
    void SetFlags(uint32_t nMask) override;
    void ClearFlags(uint32_t nMask) override;
    void SetAllFlags(uint32_t nFlags) override;
};

class CCombTextField : public CTextField {
public:
    using CTextField::CTextField;
    // A new comb field of nMaxLength cells.
    CCombTextField(CDocument* pDocument, int nMaxLength);
    CCombTextField(CDocument* pDocument, const CTextField* pSource);
    int GetKind() const override { return eFieldCombText; }
};

class CButtonField : public CTerminalFormField {
public:
    using CTerminalFormField::CTerminalFormField;
    PDF::CObject* WriteEntries() override;
};

class CPushButtonField : public CButtonField {
public:
    using CButtonField::CButtonField;
    explicit CPushButtonField(CDocument* pDocument);
    CPushButtonField(CDocument* pDocument, const CPushButtonField* pSource);
    int GetKind() const override { return eFieldPushButton; }
    bool Load(int nDepth) override;
    std::u16string GetValueText() const override { return std::u16string(); }
    bool SetValueText(const std::u16string&) override { return false; }
};

class CCheckBoxField : public CButtonField {
public:
    using CButtonField::CButtonField;
    explicit CCheckBoxField(CDocument* pDocument);
    CCheckBoxField(CDocument* pDocument, const CCheckBoxField* pSource);
    int GetKind() const override { return eFieldCheckBox; }
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) override;
    // With the state appearances of "Off" and the on state (normal and down), background gray 1
    // and border gray 0.
    CWidgetAnnotation* CreateWidget(const BSE::CRect& rect) override;
    bool IsChecked() const { return m_bChecked; }
    const std::string& GetOnStateName() const { return m_onState; }
    const std::u16string& GetExportValue() const { return m_exportValue; }
    void SetChecked(bool b);
    // "Off" unchecks; the export value or the on-state name checks.
    std::u16string GetValueText() const override;
    bool SetValueText(const std::u16string& value) override;

private:
    bool m_bChecked = false;
    std::string m_onState;
    std::u16string m_exportValue;
};

class CRadioButtonField;

class CRadioButton : public BSE::CObject {
public:
    CRadioButton(CRadioButtonField* pOwner, const std::string& name, const std::u16string& exportValue)
        : m_pOwner(pOwner), m_name(name), m_exportValue(exportValue) {}
    bool IsValid() const override { return true; }
    const std::string& GetName() const { return m_name; }
    const std::u16string& GetExportValue() const { return m_exportValue; }
    CRadioButtonField* GetOwner() const { return m_pOwner; }
    bool IsSelected() const;
    // The same on state of one group: same owner and name.
    bool operator==(const CRadioButton& other) const { return m_pOwner == other.m_pOwner && m_name == other.m_name; }
    int GetWidgetCount() const { return static_cast<int>(m_widgets.size()); }
    CWidgetAnnotation* GetWidget(int i) const;
    // The page of widget i (null for a widget made here before its page is known).
    CPage_new* GetWidgetPage(int i) const;
    void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage);
    // A new widget of the owner for this button: states "Off" and the button's name (normal
    // and down), state "Off", background gray 1 and border gray 0; below PDF 2.0 compliance a
    // 1-point inset border. Null when the owner cannot make a widget.
    CWidgetAnnotation* CreateWidget(const BSE::CRect& rect);
    // Sets every widget's state (the name when selected, else "Off") and stores it.
    void WriteWidgets();

private:
    friend class CRadioButtonField;
    CRadioButtonField* m_pOwner;
    std::string m_name;
    std::u16string m_exportValue;
    std::vector<BSE::CObjectPtr<CWidgetAnnotation>> m_widgets;
    std::vector<BSE::CObjectPtr<CPage_new>> m_pages;
};

class CRadioButtonField : public CButtonField {
public:
    using CButtonField::CButtonField;
    explicit CRadioButtonField(CDocument* pDocument);
    // The buttons are copied without widgets; the copy of the source's selection is selected.
    CRadioButtonField(CDocument* pDocument, const CRadioButtonField* pSource);
    int GetKind() const override { return eFieldRadioButton; }
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) override;
    // Also gives the page to the button the widget belongs to, then writes every button's
    // widgets and stores this one.
    void AppendWidgetPage(CWidgetAnnotation* pWidget, CPage_new* pPage) override;
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    CRadioButton* GetButton(int i) const { return m_buttons[i].Get(); }
    CRadioButton* GetSelectedButton() const { return m_pSelected.Get(); }
    bool SetSelectedButton(CRadioButton* pButton);
    CRadioButton* AddButton(const std::u16string& exportValue);
    // "Off" clears; an export value or a state name selects that button.
    std::u16string GetValueText() const override;
    bool SetValueText(const std::u16string& value) override;

private:
    friend class CRadioButton;
    std::vector<BSE::CObjectPtr<CRadioButton>> m_buttons;
    BSE::CObjectPtr<CRadioButton> m_pSelected;
};

class CChoiceField;

class CChoiceItem : public BSE::CObject {
public:
    CChoiceItem(const std::u16string& display, const std::u16string& exportValue)
        : m_display(display), m_export(exportValue) {}
    bool IsValid() const override { return true; }
    const std::u16string& GetDisplayText() const { return m_display; }
    const std::u16string& GetExportValue() const { return m_export; }
    // The export value when not empty, else the display text.
    const std::u16string& GetItemValue() const { return m_export.empty() ? m_display : m_export; }
    CChoiceField* GetOwner() const { return m_pOwner; }
    int GetIndex() const { return m_nIndex; }
    bool AttachToField(CChoiceField* pOwner, int nIndex);
    void DetachFromField() { m_pOwner = nullptr, m_nIndex = -1; }
    // Adds delta to the index, not below 0.
    void MoveIndex(int nDelta) { m_nIndex = m_nIndex + nDelta < 0 ? 0 : m_nIndex + nDelta; }
    // Null empties the text; a change marks the owner modified and its look stale.
    void SetDisplayText(const std::u16string* pText);
    void SetExportValue(const std::u16string* pText);
    // The same item of one field: same owner (not null) and index.
    bool operator==(const CChoiceItem& other) const {
        return m_pOwner != nullptr && m_pOwner == other.m_pOwner && m_nIndex == other.m_nIndex;
    }

private:
    CChoiceField* m_pOwner = nullptr;
    int m_nIndex = -1;
    std::u16string m_display;
    std::u16string m_export;
};

class CChoiceField : public CTerminalFormField {
public:
    using CTerminalFormField::CTerminalFormField;
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CChoiceItem* GetItem(int i) const { return m_items[i].Get(); }
    // The first item whose value is the text, or null.
    CChoiceItem* FindItem(const std::u16string& value) const;
    bool HasItem(const CChoiceItem* p) const;

protected:
    // Copies of the source's items (index, display text, export value), attached to this field.
    void CopyItems(const CChoiceField* pSource);
    std::vector<BSE::CObjectPtr<CChoiceItem>> m_items;
};

class CListBoxField : public CChoiceField {
public:
    using CChoiceField::CChoiceField;
    explicit CListBoxField(CDocument* pDocument);
    // The selection is mapped by position to the copied items.
    CListBoxField(CDocument* pDocument, const CListBoxField* pSource);
    int GetKind() const override { return eFieldListBox; }
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    int GetTopIndex() const { return m_nTopIndex; }
    int GetSelectionCount() const { return static_cast<int>(m_selection.size()); }
    CChoiceItem* GetSelectedItem(int i) const { return m_selection[i].Get(); }
    bool SelectItem(CChoiceItem* pItem);
    void ClearSelection();
    // Removes the item at a position of the list: it leaves the selection and is detached,
    // every later item moves up one place, and a positive top index at or beyond the position
    // is lowered by one. False outside the list.
    bool RemoveItem(int nPosition);
    std::u16string GetValueText() const override;
    bool SetValueText(const std::u16string& value) override;

private:
    int m_nTopIndex = 0;
    std::vector<BSE::CObjectPtr<CChoiceItem>> m_selection;
};

class CComboBoxField : public CChoiceField {
public:
    using CChoiceField::CChoiceField;
    explicit CComboBoxField(CDocument* pDocument);
    // The edit text is copied and the selected item mapped by position.
    CComboBoxField(CDocument* pDocument, const CComboBoxField* pSource);
    int GetKind() const override { return eFieldComboBox; }
    bool Load(int nDepth) override;
    PDF::CObject* WriteEntries() override;
    CChoiceItem* GetSelectedItem() const { return m_pSelected; }
    const std::u16string* GetEditText() const { return m_pSelected == nullptr ? &m_editText : nullptr; }
    bool SetSelectedItem(CChoiceItem* pItem);
    bool SetEditText(const std::u16string* pText);
    void SetEditable(bool b);
    std::u16string GetValueText() const override;
    bool SetValueText(const std::u16string& value) override;

private:
    CChoiceItem* m_pSelected = nullptr;
    std::u16string m_editText;
};

// Dictionary-level helpers of loading.
CObjectPtr GetInheritedFieldEntry(PDF::CObject* pDictionary, const char* szKey);
bool HasInheritedFlag(PDF::CObject* pDictionary, uint32_t nMask);
bool LacksInheritedFlag(PDF::CObject* pDictionary, uint32_t nMask);
// The kind code 0-9 of a dictionary.
int ClassifyField(PDF::CObject* pDictionary);
// A loaded field of the dictionary under the parent, or null.
CFormField* CreateField(CSubForm* pParent, const CObjectPtr& pDictionary, int nDepth);

// The typed schema's field type of a dictionary (signature field or widget, field widget,
// non-terminal or terminal field). The schema, a higher layer, installs the resolver at start-up;
// until then every dictionary answers eSchemaNone with the trace "Form-field classification not
// available." (and so loads as a sub-form).
enum ESchemaFieldType { eSchemaNone = 0, eSchemaSignatureWidget, eSchemaFieldWidget, eSchemaSignatureField,
                        eSchemaNonTerminal, eSchemaTerminal };
typedef int (*TFieldTypeResolver)(PDF::CObject* pDictionary);
void SetFieldTypeResolver(TFieldTypeResolver pfn);
TFieldTypeResolver GetFieldTypeResolver();
int GetSchemaFieldType(PDF::CObject* pDictionary);

// Installs the form-field root and the FDF input into the document level.
void InstallFormFieldServices();

} // namespace PDF
