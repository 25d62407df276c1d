// The values of the terminal field classes: reading them (with the consistency checks and
// repairs of buttons and choices), writing them back and changing them.
#include <algorithm>
#include <cstring>

#include "annotations/annotation.h"
#include "annotations/border.h"
#include "annotations/daparser.h"
#include "annotations/formfield.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/name.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDF {

// Gives text, check box, radio, list box and combo box fields their values: Load fills the members
// from the field dictionary and the widgets, setters change them, and WriteEntries puts them back.
// Load and WriteEntries first run the base class version and stop when it fails, since the rest
// works on the dictionary and widgets of the base. The flag m_bModified carries a change to the
// next write: check boxes, radio buttons, list boxes and combo boxes skip writing while it is
// clear. The flag m_bStale goes with changes to what a field shows. For buttons the widgets'
// appearance states take precedence over V, which is repaired to match.
std::u16string FormText(const CObjectPtr& p);
CObjectPtr FormTextObject(const std::u16string& text);
std::string FormUtf8(const std::u16string& s);

namespace {

const char* const kFvComponent = "PDF Forms";

CObjectPtr FvName(const std::string& name) { return CObjectPtr(new CNameObject(name.c_str())); }

// A missing entry or one of another type counts as no match, so callers can pass a dictionary
// lookup unchecked.
bool FvIsName(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

// A name decoded as text; bValid false when it is not valid UTF-8.
std::u16string FvDecodeName(const char* szName, size_t nCapacity, bool& bValid) {
    // The result ends at the first zero unit. UTF-8 text needs no more UTF-16 units than it has
    // bytes, so a capacity of strlen + 1 leaves room for the terminator.
    std::vector<unsigned short> buffer(nCapacity, 0);
    bValid = DecodeName(buffer.data(), buffer.size(), szName) == 0;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

std::u16string FvFromUtf8(const std::string& s) {
    // UTF-16 takes at most one unit per UTF-8 byte: a two-byte character becomes one unit and a
    // four-byte character two. The extra element keeps the text zero-terminated.
    std::vector<unsigned short> buffer(s.size() + 1, 0);
    BSE::Utf8ToUtf16(s.c_str(), s.size(), buffer.data(), buffer.size());
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

// The text of a string, or of a stream's decoded data.
std::u16string FvTextOfValue(const CObjectPtr& pV) {
    if (pV.IsNull())
        return std::u16string();
    if (pV->IsString())
        return FormText(pV);
    // Values that are neither string nor stream read as empty text, just like a missing one.
    if (!pV->IsStream())
        return std::u16string();
    BSE::CObjectPtr<IByteStream> pData(pV->OnGetDecodedStream());
    if (pData.IsNull())
        return std::u16string();
    std::string bytes;
    unsigned char buffer[8192];
    // Read returns 0 at the end of the data. Pieces are appended by their real length, so a short
    // read adds no leftover bytes from the buffer.
    for (size_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;)
        bytes.append(reinterpret_cast<const char*>(buffer), n);
    // The bytes are wrapped in a string object so that a value kept in a stream goes through the
    // same text decoding as one kept in a string.
    return FormText(CObjectPtr(new CStringObject(bytes.data(), static_cast<int>(bytes.size()))));
}

// The look a made button widget gets: background gray 1, border gray 0.
void FvSetButtonCharacts(CWidgetAnnotation* pWidget) {
    BSE::CObjectPtr<CAppearanceCharacts> pCharacts(new CAppearanceCharacts());
    // Only white gets a component assigned; the border's gray 0 is the value a new CColorValue
    // starts with.
    DOC::CColorValue white, black;
    white.m_nCount = black.m_nCount = 1;
    white.m_aComponents[0] = 1;
    pCharacts->SetBackgroundColor(white);
    pCharacts->SetBorderColor(black);
    pWidget->SetAppearanceCharacteristics(pCharacts);
}

// State appearances "Off" and the on state, normal then down.
void FvCreateStates(CWidgetAnnotation* pWidget, const char* szOn) {
    // Makes four appearances, two states for each of two kinds. The two state names are also the
    // count that the Load methods of check boxes and radio buttons expect.
    for (int nKind : {eAppearanceNormal, eAppearanceDown})
        for (const char* szState : {"Off", szOn})
            pWidget->CreateStateAppearance(nKind, szState);
}

} // namespace

// Made fields (new or copied from another document) ------------------------------------------

void CTextField::CopyTextValues(const CTextField* pSource) {
    if (pSource == nullptr)
        return;
    // The members are copied directly and not through SetValue, so neither the length check nor
    // the change marks come into play.
    m_bMerged = pSource->m_bMerged;
    m_value = pSource->m_value;
    m_nMaxLen = pSource->m_nMaxLen;
    m_dFontSize = pSource->m_dFontSize;
    m_nQ = pSource->m_nQ;
}

// The constructors in this group share one order: flags and values first, FinishMade last. A new
// field class should keep to it, so that FinishMade sees the field complete.
CGeneralTextField::CGeneralTextField(CDocument* pDocument) : CTextField(pDocument, nullptr, SMadeField{}) {
    FinishMade();
}

CGeneralTextField::CGeneralTextField(CDocument* pDocument, const CTextField* pSource)
    : CTextField(pDocument, pSource, SMadeField{}) {
    CopyTextValues(pSource);
    FinishMade();
}

CCombTextField::CCombTextField(CDocument* pDocument, int nMaxLength) : CTextField(pDocument, nullptr, SMadeField{}) {
    // SetMaxLength ignores values below -1, so such an argument leaves the default limit in place.
    SetMaxLength(nMaxLength);
    m_nFlags |= eFfComb;
    FinishMade();
}

CCombTextField::CCombTextField(CDocument* pDocument, const CTextField* pSource)
    : CTextField(pDocument, pSource, SMadeField{}) {
    CopyTextValues(pSource);
    FinishMade();
}

CPushButtonField::CPushButtonField(CDocument* pDocument) : CButtonField(pDocument, nullptr, SMadeField{}) {
    m_nFlags |= eFfPushbutton;
    FinishMade();
}

CPushButtonField::CPushButtonField(CDocument* pDocument, const CPushButtonField* pSource)
    : CButtonField(pDocument, pSource, SMadeField{}) {
    if (pSource != nullptr)
        m_bMerged = pSource->m_bMerged;
    FinishMade();
}

CCheckBoxField::CCheckBoxField(CDocument* pDocument) : CButtonField(pDocument, nullptr, SMadeField{}) {
    FinishMade();
}

CCheckBoxField::CCheckBoxField(CDocument* pDocument, const CCheckBoxField* pSource)
    : CButtonField(pDocument, pSource, SMadeField{}) {
    if (pSource != nullptr) {
        m_bMerged = pSource->m_bMerged;
        m_bChecked = pSource->m_bChecked;
        m_onState = pSource->m_onState;
        m_exportValue = pSource->m_exportValue;
    }
    FinishMade();
}

CRadioButtonField::CRadioButtonField(CDocument* pDocument) : CButtonField(pDocument, nullptr, SMadeField{}) {
    m_nFlags |= eFfRadio;
    FinishMade();
}

CRadioButtonField::CRadioButtonField(CDocument* pDocument, const CRadioButtonField* pSource)
    : CButtonField(pDocument, pSource, SMadeField{}) {
    if (pSource != nullptr) {
        m_bMerged = pSource->m_bMerged;
        // Buttons are made anew because each one refers to its owning field. The selection is
        // carried over by position: if the source has its second button selected, the second new
        // button becomes m_pSelected. Widgets do not come along here; AddWidget assigns them by
        // state name.
        for (auto& b : pSource->m_buttons) {
            m_buttons.emplace_back(new CRadioButton(this, b->m_name, b->m_exportValue));
            if (b.Get() == pSource->m_pSelected.Get())
                m_pSelected = m_buttons.back();
        }
    }
    FinishMade();
}

void CChoiceField::CopyItems(const CChoiceField* pSource) {
    if (pSource == nullptr)
        return;
    // Items are made anew, since AttachToField refuses an item that already has an owner. The
    // order is kept, so with m_items empty beforehand position n in the source is position n here.
    // The copy constructors of list and combo boxes rely on that to carry over their selection.
    for (auto& item : pSource->m_items) {
        BSE::CObjectPtr<CChoiceItem> pItem(new CChoiceItem(item->GetDisplayText(), item->GetExportValue()));
        pItem->AttachToField(this, item->GetIndex());
        m_items.push_back(pItem);
    }
}

namespace {
// The position of an item in a list, or -1.
int FvItemPosition(const std::vector<BSE::CObjectPtr<CChoiceItem>>& items, const CChoiceItem* p) {
    // Items are compared by address and not by text, so two items with equal texts stay distinct.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Get() == p)
            return static_cast<int>(i);
    return -1;
}
} // namespace

CListBoxField::CListBoxField(CDocument* pDocument) : CChoiceField(pDocument, nullptr, SMadeField{}) {
    FinishMade();
}

CListBoxField::CListBoxField(CDocument* pDocument, const CListBoxField* pSource)
    : CChoiceField(pDocument, pSource, SMadeField{}) {
    if (pSource != nullptr) {
        m_bMerged = pSource->m_bMerged;
        CopyItems(pSource);
        for (auto& s : pSource->m_selection) {
            // The selection holds pointers to the source's own items, so it is translated through
            // their positions. A selected item that is no longer in the source's list is dropped.
            const int n = FvItemPosition(pSource->m_items, s.Get());
            if (n >= 0)
                m_selection.push_back(m_items[n]);
        }
    }
    FinishMade();
}

CComboBoxField::CComboBoxField(CDocument* pDocument) : CChoiceField(pDocument, nullptr, SMadeField{}) {
    m_nFlags |= eFfCombo;
    FinishMade();
}

CComboBoxField::CComboBoxField(CDocument* pDocument, const CComboBoxField* pSource)
    : CChoiceField(pDocument, pSource, SMadeField{}) {
    if (pSource != nullptr) {
        m_bMerged = pSource->m_bMerged;
        CopyItems(pSource);
        m_editText = pSource->m_editText;
        // With the source's third item selected n is 2 and the new field points to its own
        // m_items[2]. Without a selection n is -1 and the pointer stays null, leaving the copied
        // edit text as the value.
        const int n = FvItemPosition(pSource->m_items, pSource->m_pSelected);
        m_pSelected = n >= 0 ? m_items[n].Get() : nullptr;
    }
    FinishMade();
}

// Text fields -------------------------------------------------------------------------------

bool CTextField::Load(int nDepth) {
    if (!CTerminalFormField::Load(nDepth))
        return false;
    // V is taken from the field's own dictionary, while MaxLen and Q are looked up through the
    // ancestors as well.
    m_value = FvTextOfValue(m_pObject["V"]);
    CObjectPtr pMaxLen = FindInheritedEntry("MaxLen"), pQ = FindInheritedEntry("Q");
    // A limit of -1 means no limit, so a negative MaxLen ends as -1. The clamp runs on 64 bits
    // before the cast, which keeps a huge number from wrapping into a small or negative limit.
    if (!pMaxLen.IsNull() && pMaxLen->IsInteger())
        m_nMaxLen = static_cast<int>(std::clamp<int64_t>(pMaxLen->GetIntegerValue(), -1, INT32_MAX));
    // The PDF alignments are 0 for left, 1 for centered and 2 for right. A Q of 7 becomes 2 and a
    // Q of -3 becomes 0.
    if (!pQ.IsNull() && pQ->IsInteger())
        m_nQ = static_cast<int>(std::clamp<int64_t>(pQ->GetIntegerValue(), 0, 2));
    const CString da = GetDefaultAppearance();
    if (!da.IsEmpty()) {
        // The font size changes only when the default appearance string can be parsed; otherwise
        // it keeps the value it had.
        CDAParser parser(m_pDocument, reinterpret_cast<const char*>(da.GetData()), da.GetLength());
        if (parser.Parse())
            m_dFontSize = parser.GetFontSize();
    }
    // Cleared at the end, because taking over what the dictionary already says is no change to
    // write back.
    m_bModified = false;
    return true;
}

PDF::CObject* CTextField::WriteEntries() {
    if (CTerminalFormField::WriteEntries() == nullptr)
        return nullptr;
    m_pObject->AddEntry("FT", FvName("Tx"));
    CTextString text;
    text.SetUnicode(reinterpret_cast<const unsigned short*>(m_value.c_str()));
    CFileImpl* pFile = m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr;
    // Without a file the version counts as 1.4, which keeps the value a plain string.
    const CVersion version = pFile != nullptr ? pFile->GetVersion() : CVersion(1, 4);
    const bool b15 = version.m_nMajor > 1 || (version.m_nMajor == 1 && version.m_nMinor > 4);
    CObjectPtr pStream;
    // A long text goes into a compressed stream of its own, but only above PDF 1.4. A length of
    // 40000 becomes a stream in a 1.7 file and stays a string in a 1.4 file; exactly 32767 stays a
    // string in both. FvTextOfValue reads either form back.
    if (b15 && text.GetLength() > 32767 && pFile != nullptr) {
        pStream = pFile->CreateIndirectObject(0, 0, 3);
        if (!pStream.IsNull()) {
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(8192, 8192));
            pData->Write(text.GetData(), static_cast<size_t>(text.GetLength()));
            // Writing has moved the position to the end of the data; it goes back to the start so
            // that Encode finds the bytes.
            pData->Reset();
            // If the object cannot be created or encoded, pStream is null and V falls back to a
            // string, so the text is not lost.
            if (!pStream->Encode(pData, "FlateDecode", nullptr))
                pStream = nullptr;
        }
    }
    m_pObject->AddEntry("V", !pStream.IsNull() ? pStream : CObjectPtr(new CStringObject(text)));
    if (m_nMaxLen < 0)
        m_pObject->DeleteEntry("MaxLen");
    else
        m_pObject->AddEntry("MaxLen", CObjectPtr(new CIntegerObject(m_nMaxLen)));
    // The value the field would inherit without its own entry.
    CObjectPtr pQ = m_pParent != nullptr ? m_pParent->FindInheritedEntry("Q") : CObjectPtr();
    // An alignment of 0 is the PDF default and normally needs no entry. If the parent passes down
    // a Q of 2 and this field has 0, the 0 must be written, or the field would be read back as
    // right-aligned.
    const bool bInheritedQ = !pQ.IsNull() && pQ->IsInteger() && pQ->GetIntegerValue() != 0;
    if (m_nQ != 0 || bInheritedQ)
        m_pObject->AddEntry("Q", CObjectPtr(new CIntegerObject(m_nQ)));
    else
        m_pObject->DeleteEntry("Q");
    return m_pObject.Get();
}

bool CTextField::SetValue(const std::u16string* pValue) {
    if (pValue == nullptr) {
        m_bStale = !m_value.empty();
        m_value.clear();
        return true;
    }
    // An equal value is accepted without marks, so setting the same text again causes no write and
    // no new appearance.
    if (*pValue == m_value)
        return true;
    // The limit counts UTF-16 units, so a character stored as a surrogate pair takes two. With a
    // limit of 5 a text of six units is refused and the old value stays. A limit of -1 turns the
    // check off.
    if (m_nMaxLen >= 0 && pValue->size() > static_cast<size_t>(m_nMaxLen))
        return false;
    m_value = *pValue;
    m_bModified = true;
    m_bStale = true;
    return true;
}

void CTextField::SetMaxLength(int n) {
    // -1 lifts the limit; smaller numbers are ignored without a report to the caller.
    if (n == m_nMaxLen || n < -1)
        return;
    if (n != -1 && n < m_nMaxLen && static_cast<size_t>(n) < m_value.size()) {
        m_value.resize(static_cast<size_t>(n));
        m_bStale = true;
    }
    m_nMaxLen = n;
    m_bModified = true;
}

void CTextField::SetAlignment(int q) {
    if (q != m_nQ)
        m_nQ = q, m_bModified = true, m_bStale = true;
}

void CGeneralTextField::SetFlags(uint32_t nMask) {
    // The old flags are kept for comparison: setting a flag that is already set leaves m_bStale
    // alone.
    const uint32_t old = m_nFlags;
    CFormField::SetFlags(nMask);
    if (nMask == eFfMultiline && old != m_nFlags)
        m_bStale = true;
}

void CGeneralTextField::ClearFlags(uint32_t nMask) {
    const uint32_t old = m_nFlags;
    CFormField::ClearFlags(nMask);
    if (nMask == eFfMultiline && old != m_nFlags)
        m_bStale = true;
}

void CGeneralTextField::SetAllFlags(uint32_t nFlags) {
    // The comparison has to come before the base call, which replaces m_nFlags. The exclusive or
    // leaves the multiline bit set only when old and new flags differ in it.
    if (((m_nFlags ^ nFlags) & eFfMultiline) != 0)
        m_bStale = true;
    CFormField::SetAllFlags(nFlags);
}

// Buttons -------------------------------------------------------------------------------------

PDF::CObject* CButtonField::WriteEntries() {
    if (CTerminalFormField::WriteEntries() == nullptr)
        return nullptr;
    // Push buttons, check boxes and radio buttons share the type Btn; the Pushbutton and Radio
    // flags tell them apart, and a check box has neither.
    m_pObject->AddEntry("FT", FvName("Btn"));
    return m_pObject.Get();
}

bool CPushButtonField::Load(int nDepth) {
    if (!CTerminalFormField::Load(nDepth))
        return false;
    m_bModified = false;
    return true;
}

// Collects the on state and the appearance state from the widgets, derives m_bChecked from them,
// then corrects V where it disagrees. Inconsistencies are traced and repaired or tolerated; they
// do not make the load fail.
bool CCheckBoxField::Load(int nDepth) {
    if (!CTerminalFormField::Load(nDepth))
        return false;
    std::string N;
    bool bAnyAS = false;
    for (auto& w : m_widgets) {
        const char* szAS = w->GetAppearanceState();
        if (szAS != nullptr) {
            // The first widget with an appearance state decides N. Later widgets are only compared
            // with it.
            if (!bAnyAS)
                N = szAS, bAnyAS = true;
            else if (N != szAS)
                BSE_TRACE("E", kFvComponent, "Check box field has multiple widgets with differing appearance states.");
        }
        if (w->GetStateCount() != 2)
            BSE_TRACE("E", kFvComponent, "Check box field has %d named appearances.", w->GetStateCount());
        bool bOff = false, bOn = false;
        for (int p = w->GetFirstStatePosition(); p != w->GetStateEndPosition(); p = w->GetNextStatePosition(p)) {
            const char* szName = w->GetStateName(p);
            if (szName == nullptr)
                continue;
            if (std::strcmp(szName, "Off") == 0) {
                bOff = true;
            } else if (*szName != 0) {
                bOn = true;
                // The first name other than Off, over all widgets, becomes the on state of the
                // whole field. Differing names found later are traced but not taken.
                if (m_onState.empty()) {
                    m_onState = szName;
                    CObjectPtr pOpt = FindInheritedEntry("Opt");
                    // The first Opt entry is the export text; without Opt the state name serves
                    // for it. An Opt that is no array or is empty leaves the text empty here, and
                    // the end of the method then fills it from the on state.
                    if (!pOpt.IsNull() && pOpt->IsArray() && pOpt->GetSize() > 0) {
                        m_exportValue = FormText(pOpt[0]);
                    } else if (pOpt.IsNull()) {
                        bool bValid = true;
                        m_exportValue = FvDecodeName(szName, std::strlen(szName) + 1, bValid);
                        if (!bValid)
                            BSE_TRACE("E", kFvComponent, "Check box field 'on' state name has non-UTF8 characters.");
                    }
                } else if (m_onState != szName) {
                    BSE_TRACE("E", kFvComponent, "Check box field has multiple widgets with differing 'on' state names.");
                }
            }
        }
        if (!bOff || !bOn)
            BSE_TRACE("E", kFvComponent, "Check box field lacks appearances.");
    }
    CObjectPtr pV = m_pObject["V"];
    if (!bAnyAS) {
        // Without AS the state is the value: checked only when V names the on state.
        m_bChecked = !m_onState.empty() && FvIsName(pV, m_onState.c_str());
        N = m_bChecked ? m_onState : std::string("Off");
        if (m_bChecked && !m_widgets.empty())
            m_widgets.front()->SetAppearanceState(N.c_str());
    } else if (N == "Off") {
        m_bChecked = false;
    } else {
        m_bChecked = true;
        // With appearances named Off and Yes and an appearance state of On, the box counts as
        // checked, N becomes Yes and the first widget is corrected. N came from a widget, so
        // front() exists here.
        if (N != m_onState && !m_onState.empty()) {
            BSE_TRACE("E", kFvComponent, "Check box field has inconsistent appearance names.");
            N = m_onState;
            m_widgets.front()->SetAppearanceState(N.c_str());
        }
    }
    if (!N.empty()) {
        // A missing V is added only for a checked box, as it already reads as off otherwise. A
        // name is replaced when it differs: N of Yes with V of Off gives V of Yes. A V of another
        // type is left alone.
        if (pV.IsNull() ? m_bChecked : (pV->IsName() && N != pV->GetName())) {
            BSE_TRACE("E", kFvComponent, "Check box field has inconsistent appearance state.");
            m_pObject->AddEntry("V", FvName(N));
        }
    }
    // Later writes and new widgets need a name for the on state even if no appearance gave one. It
    // is filled in after the repairs, which treat an empty on state as unknown; set earlier, it
    // would replace a state name found in the widgets.
    if (m_onState.empty())
        m_onState = "Yes";
    if (m_exportValue.empty())
        m_exportValue = FvFromUtf8(m_onState);
    m_bModified = false;
    return true;
}

PDF::CObject* CCheckBoxField::WriteEntries() {
    if (m_pObject.IsNull() || !m_bModified)
        return m_pObject.Get();
    if (CButtonField::WriteEntries() == nullptr)
        return nullptr;
    // Opt is needed only where the export text differs from the state name. On state 1 with export
    // text Red writes an Opt holding Red; with Yes for both, Opt is removed, since Load derives
    // the text from the name.
    if (FormUtf8(m_exportValue) != m_onState) {
        CObjectPtr pOpt(new CArrayObject());
        pOpt->Add(FormTextObject(m_exportValue));
        m_pObject->AddEntry("Opt", pOpt);
    } else {
        m_pObject->DeleteEntry("Opt");
    }
    m_pObject->AddEntry("V", FvName(m_bChecked ? m_onState : std::string("Off")));
    // All widgets of the field get the same state. It is set before StoreWidget so that the stored
    // widget agrees with V.
    for (auto& w : m_widgets) {
        w->SetAppearanceState(m_bChecked ? m_onState.c_str() : "Off");
        StoreWidget(w.Get());
    }
    // Cleared only once everything is written; after the early return above the field still counts
    // as modified and the next call tries again.
    m_bModified = false;
    return m_pObject.Get();
}

void CCheckBoxField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) {
    // The field's state replaces the one the widget brought along, before the widget is stored and
    // passed to the base class.
    pWidget->SetAppearanceState(m_bChecked ? m_onState.c_str() : "Off");
    pWidget->Store(m_pDocument);
    CTerminalFormField::AddWidget(pWidget, pPage);
}

CWidgetAnnotation* CCheckBoxField::CreateWidget(const BSE::CRect& rect) {
    // The name must exist before the appearances are made, because it is the name of their on
    // state.
    if (m_onState.empty())
        m_onState = "Yes";
    CWidgetAnnotation* pWidget = CTerminalFormField::CreateWidget(rect);
    if (pWidget == nullptr)
        return nullptr;
    FvCreateStates(pWidget, m_onState.c_str());
    pWidget->SetAppearanceState(m_bChecked ? m_onState.c_str() : "Off");
    FvSetButtonCharacts(pWidget);
    // Storing comes last, when the states, the current state and the colors are all in place.
    StoreWidget(pWidget);
    return pWidget;
}

void CCheckBoxField::SetChecked(bool b) {
    // Only a real change makes the appearance stale, while m_bModified is set in either case, so
    // even a repeated value is written out by the next WriteEntries.
    if (b != m_bChecked)
        m_bStale = true;
    m_bChecked = b;
    m_bModified = true;
}

std::u16string CCheckBoxField::GetValueText() const {
    // Gives the state name and not the export text. SetValueText accepts this form too, so the
    // result can be set again.
    return m_bChecked ? FvFromUtf8(m_onState) : std::u16string(u"Off");
}

bool CCheckBoxField::SetValueText(const std::u16string& value) {
    if (value == u"Off" || value.empty()) {
        SetChecked(false);
        return true;
    }
    // Both spellings of the on value are accepted. With on state 1 and export text Red, "Red" and
    // "1" check the box, "Off" and empty text clear it, and "Blue" returns false without changing
    // anything.
    if (value == m_exportValue || FormUtf8(value) == m_onState) {
        SetChecked(true);
        return true;
    }
    return false;
}

bool CRadioButton::IsSelected() const { return m_pOwner != nullptr && m_pOwner->GetSelectedButton() == this; }

void CRadioButton::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) {
    // The two lists grow together, so entry i of m_pages belongs to widget i. A null page still
    // takes its place and can be filled in later.
    m_widgets.emplace_back(pWidget);
    m_pages.emplace_back(pPage);
}

CWidgetAnnotation* CRadioButton::GetWidget(int i) const {
    return i >= 0 && i < GetWidgetCount() ? m_widgets[i].Get() : nullptr;
}

CPage_new* CRadioButton::GetWidgetPage(int i) const {
    return i >= 0 && i < static_cast<int>(m_pages.size()) ? m_pages[i].Get() : nullptr;
}

CWidgetAnnotation* CRadioButton::CreateWidget(const BSE::CRect& rect) {
    if (m_pOwner == nullptr)
        return nullptr;
    CWidgetAnnotation* pWidget = m_pOwner->CreateWidget(rect);
    if (pWidget == nullptr)
        return nullptr;
    // The page is not known yet; AppendWidgetPage of the field puts it into this empty entry
    // later.
    AddWidget(pWidget, nullptr);
    FvCreateStates(pWidget, m_name.c_str());
    // A new widget starts as Off even when its button is selected. WriteWidgets brings it in line
    // with the selection.
    pWidget->SetAppearanceState("Off");
    CDocument* pDocument = m_pOwner->GetDocument();
    const CCompliance* pCompliance = pDocument != nullptr ? pDocument->GetCompliance() : nullptr;
    // Applies only to documents whose compliance version is below 2. The cast gives null for a
    // missing border or another kind of border, which then stays as it is.
    if (pCompliance != nullptr && pCompliance->GetVersion().m_nMajor < 2)
        if (auto* pBorder = dynamic_cast<CAnnotBorderStyle*>(pWidget->GetBorder())) {
            pBorder->SetWidth(1);
            pBorder->SetStyle(3);
        }
    FvSetButtonCharacts(pWidget);
    m_pOwner->StoreWidget(pWidget);
    return pWidget;
}

void CRadioButton::WriteWidgets() {
    // The widgets of one button share one state. The field calls this for all its buttons, so
    // choosing one button also switches the widgets of the others to Off.
    const char* szState = IsSelected() ? m_name.c_str() : "Off";
    for (auto& w : m_widgets) {
        w->SetAppearanceState(szState);
        if (m_pOwner != nullptr)
            m_pOwner->StoreWidget(w.Get());
    }
}

// Turns the widgets into buttons, one for each widget with an on state, or one shared by equal
// names when RadiosInUnison is set. The selected button comes from the appearance states, and V is
// then corrected to name it.
bool CRadioButtonField::Load(int nDepth) {
    if (!CTerminalFormField::Load(nDepth))
        return false;
    CObjectPtr pOpt = FindInheritedEntry("Opt");
    CRadioButton* pSelected = nullptr;
    bool bSelected = false;
    for (size_t i = 0; i < m_widgets.size(); ++i) {
        CWidgetAnnotation* w = m_widgets[i].Get();
        if (w->GetStateCount() != 2)
            BSE_TRACE("E", kFvComponent, "Radio button field has %d named appearances.", w->GetStateCount());
        CRadioButton* B = nullptr;
        bool bOff = false, bOn = false;
        for (int p = w->GetFirstStatePosition(); p != w->GetStateEndPosition(); p = w->GetNextStatePosition(p)) {
            const char* szName = w->GetStateName(p);
            if (szName == nullptr)
                continue;
            if (std::strcmp(szName, "Off") == 0) {
                bOff = true;
                continue;
            }
            if (*szName == 0)
                continue;
            // A widget stands for one button, so further names after the first on state are traced
            // and skipped.
            if (bOn) {
                BSE_TRACE("E", kFvComponent, "Radio button widget has multiple 'on' state names.");
                continue;
            }
            bOn = true;
            // Only with RadiosInUnison does an equal name join an existing button. Without the
            // flag B stays null and a second button of the same name is made.
            if (IsFlagSet(eFfRadiosInUnison))
                for (auto& b : m_buttons)
                    if (b->m_name == szName) {
                        B = b.Get();
                        break;
                    }
            std::u16string exportValue;
            // Opt runs parallel to the widgets: the third widget takes Opt[2]. If Opt is missing
            // or too short for this widget, the export text is decoded from the state name.
            if (!pOpt.IsNull() && pOpt->IsArray() && pOpt->GetSize() > static_cast<int>(i)) {
                exportValue = FormText(pOpt[static_cast<int>(i)]);
            } else {
                bool bValid = true;
                exportValue = FvDecodeName(szName, 265, bValid);
                if (!bValid)
                    BSE_TRACE("E", kFvComponent, "Radio button field's button name has non-UTF8 characters.");
            }
            if (B == nullptr) {
                m_buttons.emplace_back(new CRadioButton(this, szName, exportValue));
                B = m_buttons.back().Get();
            }
            if (exportValue != B->m_exportValue)
                BSE_TRACE("E", kFvComponent, "Radio button has multiple widgets with differing export names");
            B->AddWidget(w, GetWidgetPage(static_cast<int>(i)));
        }
        if (!bOff || !bOn)
            BSE_TRACE("E", kFvComponent, "Radio button field lacks appearances.");
        const char* szAS = w->GetAppearanceState();
        if (szAS != nullptr && std::strcmp(szAS, "Off") != 0) {
            // The first widget that is not Off selects its button. B is null for a widget without
            // an on appearance; bSelected then stays false, so that a later widget can still
            // provide the selection.
            if (!bSelected) {
                pSelected = B;
                bSelected = B != nullptr;
            } else if (pSelected != nullptr && pSelected->m_name != szAS) {
                BSE_TRACE("E", kFvComponent, "Radio button field has multiple widgets in differing 'on' state.");
            }
        }
    }
    m_pSelected = pSelected;
    CObjectPtr pV = m_pObject["V"];
    // The appearances win over V: with button 1 on and V naming 0, V becomes 1. With no button on,
    // a V naming some state becomes Off, while a missing V stays missing.
    if (pSelected != nullptr) {
        if (pV.IsNull() || !pV->IsName() || pSelected->m_name != pV->GetName()) {
            BSE_TRACE("E", kFvComponent, "Radio button field has inconsistent appearance state.");
            m_pObject->AddEntry("V", FvName(pSelected->m_name));
        }
    } else if (!pV.IsNull() && pV->IsName() && std::strcmp(pV->GetName(), "Off") != 0) {
        BSE_TRACE("E", kFvComponent, "Radio button field has inconsistent appearance state.");
        m_pObject->AddEntry("V", FvName("Off"));
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CRadioButtonField::WriteEntries() {
    if (m_pObject.IsNull() || !m_bModified)
        return m_pObject.Get();
    if (CButtonField::WriteEntries() == nullptr)
        return nullptr;
    // V and the widgets are both written from m_pSelected, which keeps them in agreement. V takes
    // the state name and not the export text.
    m_pObject->AddEntry("V", FvName(!m_pSelected.IsNull() ? m_pSelected->m_name : std::string("Off")));
    for (auto& b : m_buttons)
        b->WriteWidgets();
    m_bModified = false;
    return m_pObject.Get();
}

void CRadioButtonField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) {
    if (pWidget->GetStateCount() != 2) {
        BSE_TRACE("E", kFvComponent, "Invalid radio button widget.");
        return;
    }
    const char* szFirst = pWidget->GetStateName(0);
    // The two states may come in either order; the one that is not Off names the button.
    const char* szOn = szFirst != nullptr && std::strcmp(szFirst, "Off") == 0 ? pWidget->GetStateName(1) : szFirst;
    if (szOn == nullptr)
        return;
    // The widget model keeps no export text: without RadiosInUnison the first button of that
    // name that has no widget yet takes the widget.
    CRadioButton* B = nullptr;
    for (auto& b : m_buttons)
        if (b->m_name == szOn && (IsFlagSet(eFfRadiosInUnison) || b->m_widgets.empty())) {
            B = b.Get();
            break;
        }
    if (B == nullptr) {
        BSE_TRACE("E", kFvComponent, "Failed to assign copied widget to radio button.");
        return;
    }
    B->AddWidget(pWidget, pPage);
    const char* szAS = pWidget->GetAppearanceState();
    // The field's selection decides and not the state the widget brought: a widget copied as on is
    // set to Off when its button is not selected, and one copied as Off is switched on when it is.
    if (B->IsSelected()) {
        if (szAS != nullptr && std::strcmp(szAS, "Off") == 0)
            pWidget->SetAppearanceState(szOn);
    } else if (szAS == nullptr || std::strcmp(szAS, "Off") != 0) {
        pWidget->SetAppearanceState("Off");
    }
    // Comes after the checks, so a widget that no button takes is not added to the field either.
    CTerminalFormField::AddWidget(pWidget, pPage);
}

void CRadioButtonField::AppendWidgetPage(CWidgetAnnotation* pWidget, CPage_new* pPage) {
    CTerminalFormField::AppendWidgetPage(pWidget, pPage);
    // The button's page list stays parallel to its widgets: the widget's entry gets the page
    // when it has none yet.
    for (auto& b : m_buttons)
        for (size_t i = 0; i < b->m_widgets.size(); ++i)
            if (b->m_widgets[i].Get() == pWidget && i < b->m_pages.size() && b->m_pages[i].IsNull())
                b->m_pages[i] = pPage;
    for (auto& b : m_buttons)
        b->WriteWidgets();
    // Stored here as well, because the loop above reaches only widgets that belong to a button.
    if (pWidget != nullptr)
        StoreWidget(pWidget);
}

bool CRadioButtonField::SetSelectedButton(CRadioButton* pButton) {
    // Clearing the selection is refused under NoToggleToOff. A button of another field is refused
    // too, since m_pSelected must point into m_buttons.
    if (pButton == nullptr) {
        if (IsFlagSet(eFfNoToggleToOff))
            return false;
    } else if (std::none_of(m_buttons.begin(), m_buttons.end(),
                            [pButton](const BSE::CObjectPtr<CRadioButton>& b) { return b.Get() == pButton; })) {
        return false;
    }
    // Choosing the selected button again succeeds without marking a change.
    if (pButton != m_pSelected.Get()) {
        m_pSelected = pButton;
        m_bModified = true;
        m_bStale = true;
    }
    return true;
}

CRadioButton* CRadioButtonField::AddButton(const std::u16string& exportValue) {
    char name[16];
    // The state name is the position of the new button: the first gets 0, the fourth gets 3. An
    // int has at most ten digits, so 16 bytes are enough.
    std::snprintf(name, sizeof name, "%d", static_cast<int>(m_buttons.size()));
    CObjectPtr pOpt = m_pObject.IsNull() ? CObjectPtr() : m_pObject["Opt"];
    // A new Opt is first filled with the texts of the existing buttons, so that the new text lands
    // at its own position. With two buttons present, Opt gets their two texts and then the third
    // at index 2.
    if (!m_pObject.IsNull() && (pOpt.IsNull() || !pOpt->IsArray())) {
        pOpt = new CArrayObject();
        for (auto& b : m_buttons)
            pOpt->Add(FormTextObject(b->m_exportValue));
        m_pObject->AddEntry("Opt", pOpt);
    }
    if (!pOpt.IsNull())
        pOpt->Add(FormTextObject(exportValue));
    m_buttons.emplace_back(new CRadioButton(this, name, exportValue));
    m_bModified = true;
    return m_buttons.back().Get();
}

std::u16string CRadioButtonField::GetValueText() const {
    return m_pSelected.IsNull() ? std::u16string(u"Off") : FvFromUtf8(m_pSelected->m_name);
}

bool CRadioButtonField::SetValueText(const std::u16string& value) {
    if (value == u"Off" || value.empty())
        return SetSelectedButton(nullptr);
    const std::string name = FormUtf8(value);
    // State names are tried over all buttons before any export text. If "1" is the name of one
    // button and the export text of another, the button with that name is chosen. Among equal
    // names the first one wins.
    for (auto& b : m_buttons)
        if (b->m_name == name)
            return SetSelectedButton(b.Get());
    for (auto& b : m_buttons)
        if (b->m_exportValue == value)
            return SetSelectedButton(b.Get());
    return false;
}

// Choices -------------------------------------------------------------------------------------

namespace {
// Sets a text of an item; true when it changed.
bool FvSetItemText(std::u16string& text, const std::u16string* pText) {
    // A null pointer means empty text, so setting null on an item that is already empty reports no
    // change.
    const std::u16string value = pText != nullptr ? *pText : std::u16string();
    if (value == text)
        return false;
    text = value;
    return true;
}
} // namespace

void CChoiceItem::SetDisplayText(const std::u16string* pText) {
    // The text is changed first, whether or not the item has an owner; an owning field is marked
    // only when the text really differs.
    if (FvSetItemText(m_display, pText) && m_pOwner != nullptr)
        m_pOwner->m_bModified = true, m_pOwner->m_bStale = true;
}

void CChoiceItem::SetExportValue(const std::u16string* pText) {
    if (FvSetItemText(m_export, pText) && m_pOwner != nullptr)
        m_pOwner->m_bModified = true, m_pOwner->m_bStale = true;
}

bool CChoiceItem::AttachToField(CChoiceField* pOwner, int nIndex) {
    // An item belongs to one field at a time. A second attach fails and leaves owner and index as
    // they were.
    if (m_pOwner != nullptr)
        return false;
    m_pOwner = pOwner, m_nIndex = nIndex;
    return true;
}

bool CChoiceField::Load(int nDepth) {
    if (!CTerminalFormField::Load(nDepth))
        return false;
    CObjectPtr pOpt = m_pObject["Opt"];
    const int n = !pOpt.IsNull() && pOpt->IsArray() ? pOpt->GetSize() : 0;
    for (int i = 0; i < n; ++i) {
        CObjectPtr e = pOpt[i];
        BSE::CObjectPtr<CChoiceItem> pItem;
        // A pair holds the export text first and the display text second: the entry [1, Red] gives
        // an item showing Red with export value 1. Any other entry is read as display text alone,
        // with an empty export value.
        if (!e.IsNull() && e->IsArray() && e->GetSize() == 2)
            pItem = new CChoiceItem(FormText(e[1]), FormText(e[0]));
        else
            pItem = new CChoiceItem(FormText(e), std::u16string());
        pItem->AttachToField(this, i);
        m_items.push_back(pItem);
    }
    // The modified mark is not cleared here; the Load of the list or combo box does that after it
    // has read V.
    return true;
}

PDF::CObject* CChoiceField::WriteEntries() {
    if (CTerminalFormField::WriteEntries() == nullptr)
        return nullptr;
    m_pObject->AddEntry("FT", FvName("Ch"));
    if (m_items.empty()) {
        m_pObject->DeleteEntry("Opt");
        return m_pObject.Get();
    }
    CObjectPtr pOpt(new CArrayObject());
    for (auto& item : m_items) {
        // Mirrors Load: an item with an export value becomes a pair, one without stays a plain
        // string, so the list reads back as the same items.
        if (!item->GetExportValue().empty()) {
            CObjectPtr pPair(new CArrayObject());
            pPair->Add(FormTextObject(item->GetExportValue()));
            pPair->Add(FormTextObject(item->GetDisplayText()));
            pOpt->Add(pPair);
        } else {
            pOpt->Add(FormTextObject(item->GetDisplayText()));
        }
    }
    m_pObject->AddEntry("Opt", pOpt);
    return m_pObject.Get();
}

CChoiceItem* CChoiceField::FindItem(const std::u16string& value) const {
    // When several items have the same value, the first in list order is found.
    for (auto& item : m_items)
        if (item->GetItemValue() == value)
            return item.Get();
    return nullptr;
}

bool CChoiceField::HasItem(const CChoiceItem* p) const {
    return std::any_of(m_items.begin(), m_items.end(), [p](const BSE::CObjectPtr<CChoiceItem>& i) { return i.Get() == p; });
}

bool CListBoxField::Load(int nDepth) {
    if (!CChoiceField::Load(nDepth))
        return false;
    CObjectPtr pV = m_pObject["V"];
    // Adds the item with this text to the selection once. A V of a, b, a selects a and b; a text
    // that matches no item is traced and dropped.
    auto Select = [this](const std::u16string& text) {
        CChoiceItem* p = FindItem(text);
        if (p == nullptr)
            BSE_TRACE("E", kFvComponent, "Selected item in choice field not found in Opt array.");
        else if (std::none_of(m_selection.begin(), m_selection.end(),
                              [p](const BSE::CObjectPtr<CChoiceItem>& s) { return s.Get() == p; }))
            m_selection.emplace_back(p);
    };
    if (!pV.IsNull() && pV->IsString()) {
        Select(FormText(pV));
    } else if (!pV.IsNull() && pV->IsArray()) {
        const int n = pV->GetSize();
        for (int i = 0; i < n; ++i)
            Select(FormText(pV[i]));
    }
    CObjectPtr pTI = m_pObject["TI"];
    if (!pTI.IsNull() && pTI->IsInteger())
        m_nTopIndex = static_cast<int>(std::clamp<int64_t>(pTI->GetIntegerValue(), 0, INT32_MAX));
    // Cleared before the flag repair below, so that a mark left by SetFlags is not wiped out
    // again.
    m_bModified = false;
    // Two selected items without the MultiSelect flag contradict each other. The selection is kept
    // and the flag is added.
    if (m_selection.size() >= 2 && IsFlagClear(eFfMultiSelect)) {
        BSE_TRACE("E", kFvComponent, "More than one selected item in choice field but MultiSelect field flag is not set.");
        SetFlags(eFfMultiSelect);
    }
    return true;
}

PDF::CObject* CListBoxField::WriteEntries() {
    if (m_pObject.IsNull() || !m_bModified)
        return m_pObject.Get();
    if (CChoiceField::WriteEntries() == nullptr)
        return nullptr;
    if (m_items.empty()) {
        m_pObject->DeleteEntry("TI");
    } else {
        if (m_nTopIndex != 0)
            m_pObject->AddEntry("TI", CObjectPtr(new CIntegerObject(m_nTopIndex)));
        if (m_selection.empty()) {
            m_pObject->DeleteEntry("V");
        } else {
            CObjectPtr pV(new CArrayObject()), pI(new CArrayObject());
            for (auto& s : m_selection) {
                auto it = std::find_if(m_items.begin(), m_items.end(),
                                       [&s](const BSE::CObjectPtr<CChoiceItem>& i) { return i.Get() == s.Get(); });
                if (it == m_items.end()) {
                    BSE_TRACE("E", kFvComponent, "Choice item not found while storing list box field.");
                    continue;
                }
                pV->Add(FormTextObject(s->GetItemValue()));
                pI->Add(CObjectPtr(new CIntegerObject(static_cast<int>(it - m_items.begin()))));
            }
            m_pObject->AddEntry("V", pV);
            m_pObject->AddEntry("I", pI);
        }
    }
    m_bModified = false;
    return m_pObject.Get();
}

bool CListBoxField::SelectItem(CChoiceItem* pItem) {
    // Null and an item that is already selected return false without a change. Membership in
    // m_items is not tested here; WriteEntries leaves out a selected item it cannot find in the
    // list.
    if (pItem == nullptr || std::any_of(m_selection.begin(), m_selection.end(),
                                        [pItem](const BSE::CObjectPtr<CChoiceItem>& s) { return s.Get() == pItem; }))
        return false;
    m_selection.emplace_back(pItem);
    m_bModified = true, m_bStale = true;
    return true;
}

void CListBoxField::ClearSelection() {
    if (!m_selection.empty()) {
        m_selection.clear();
        m_bModified = true, m_bStale = true;
    }
}

bool CListBoxField::RemoveItem(int nPosition) {
    if (nPosition < 0 || nPosition >= GetItemCount())
        return false;
    // This reference keeps the item alive after it is erased from the list and the selection,
    // until DetachFromField has run.
    BSE::CObjectPtr<CChoiceItem> pItem = m_items[nPosition];
    m_items.erase(m_items.begin() + nPosition);
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [&pItem](const BSE::CObjectPtr<CChoiceItem>& s) { return s.Get() == pItem.Get(); }),
                      m_selection.end());
    pItem->DetachFromField();
    // The items behind the gap moved down by one, so their stored index has to follow to match
    // their position again.
    for (size_t i = nPosition; i < m_items.size(); ++i)
        m_items[i]->MoveIndex(-1);
    // Keeps the same item on top where possible: with top index 5, removing item 2 gives 4, while
    // removing item 7 leaves 5. It does not go below 0.
    if (m_nTopIndex > 0 && m_nTopIndex >= nPosition)
        --m_nTopIndex;
    m_bModified = true, m_bStale = true;
    return true;
}

std::u16string CListBoxField::GetValueText() const {
    std::u16string text;
    // Several selected values are joined in selection order, so a and c give a|c. SetValueText
    // looks its argument up as one item value and does not split at the bar.
    for (auto& s : m_selection) {
        if (!text.empty())
            text += u'|';
        text += s->GetItemValue();
    }
    return text;
}

bool CListBoxField::SetValueText(const std::u16string& value) {
    // The lookup comes before the old selection is cleared, so an unknown value leaves the field
    // as it was.
    CChoiceItem* p = FindItem(value);
    if (p == nullptr)
        return false;
    ClearSelection();
    return SelectItem(p);
}

bool CComboBoxField::Load(int nDepth) {
    if (!CChoiceField::Load(nDepth))
        return false;
    CObjectPtr pV = m_pObject["V"];
    // Without V there is nothing to select, and the load still succeeds.
    if (pV.IsNull()) {
        m_bModified = false;
        return true;
    }
    // An array holding a single entry is treated like that entry itself.
    if (pV->IsArray() && pV->GetSize() == 1)
        pV = pV[0];
    if (pV.IsNull() || !pV->IsString()) {
        BSE_TRACE("E", kFvComponent, "Choice field's ComboBox flag is set but V does not contain a text string");
        // Unlike the inconsistencies of buttons and list boxes, a V without a usable string makes
        // the whole load fail.
        return false;
    }
    const std::u16string text = FormText(pV);
    // A text that equals an item's value selects that item; any other text is kept as edit text,
    // whatever the Edit flag says.
    m_pSelected = FindItem(text);
    if (m_pSelected == nullptr)
        m_editText = text;
    m_bModified = false;
    return true;
}

PDF::CObject* CComboBoxField::WriteEntries() {
    if (m_pObject.IsNull() || !m_bModified)
        return m_pObject.Get();
    if (CChoiceField::WriteEntries() == nullptr)
        return nullptr;
    // The selected item comes before the edit text. With neither, V is removed, so that an old
    // value does not stay behind in the dictionary.
    if (m_pSelected != nullptr)
        m_pObject->AddEntry("V", FormTextObject(m_pSelected->GetItemValue()));
    else if (!m_editText.empty())
        m_pObject->AddEntry("V", FormTextObject(m_editText));
    else
        m_pObject->DeleteEntry("V");
    m_bModified = false;
    return m_pObject.Get();
}

bool CComboBoxField::SetSelectedItem(CChoiceItem* pItem) {
    // Null is allowed and clears the selection; an item of another field is refused, because
    // m_pSelected must point into m_items.
    if (pItem != nullptr && !HasItem(pItem))
        return false;
    // Selected item and edit text exclude each other, so choosing an item drops the typed text.
    m_editText.clear();
    m_pSelected = pItem;
    m_bModified = true, m_bStale = true;
    return true;
}

bool CComboBoxField::SetEditText(const std::u16string* pText) {
    // Free text is for editable combo boxes; without the Edit flag the call fails before anything
    // is changed.
    if (IsFlagClear(eFfEdit))
        return false;
    m_pSelected = nullptr;
    if (pText == nullptr) {
        m_editText.clear();
    } else {
        if (*pText == m_editText)
            return false;
        m_editText = *pText;
    }
    m_bModified = true, m_bStale = true;
    return true;
}

void CComboBoxField::SetEditable(bool b) {
    if (b == IsFlagSet(eFfEdit))
        return;
    if (b) {
        m_nFlags |= eFfEdit;
    } else {
        m_nFlags &= ~static_cast<uint32_t>(eFfEdit);
        // Typed text has no place in a field that is no longer editable, so it is dropped with the
        // flag. A selected item stays selected.
        m_editText.clear();
    }
    m_bModified = true;
}

std::u16string CComboBoxField::GetValueText() const {
    return m_pSelected != nullptr ? m_pSelected->GetItemValue() : m_editText;
}

bool CComboBoxField::SetValueText(const std::u16string& value) {
    // A matching item is preferred even when the field is editable. With items Red and Blue, "Red"
    // selects the item; "Green" becomes edit text if the Edit flag is set and is refused
    // otherwise.
    if (CChoiceItem* p = FindItem(value))
        return SetSelectedItem(p);
    if (IsFlagClear(eFfEdit))
        return false;
    m_pSelected = nullptr;
    m_editText = value;
    m_bModified = true, m_bStale = true;
    return true;
}

} // namespace PDF
