// The field tree: common field data, sub-forms, the root, terminal fields with their widgets,
// classification, loading, writing back and saving.
#include "annotations/formfield.h"
#include "base/text.h"

#include <algorithm>
#include <cstring>

#include "annotations/annotation.h"
#include "annotations/daparser.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/page.h"
#include "pdf/document/resources.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

const char* const kFormsComponent = "PDF Forms";

// Turns everything that is not a dictionary into null, so callers need a single null test for both
// missing and mistyped entries.
CObjectPtr FfResolveDict(const CObjectPtr& p) {
    return !p.IsNull() && p->IsDictionary() ? p : CObjectPtr();
}

bool FfIsName(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

// The object identity used for loops: the object number, else the address.
uintptr_t FfKey(PDF::CObject* p) {
    // Direct objects have no number, so their address is used with the top bit set. A positive int
    // never has that bit: object 12 gives key 12, and no address key can equal it. An address key
    // identifies the object only while that object is alive.
    const int n = p->GetObjNumber();
    return n > 0 ? static_cast<uintptr_t>(n) : reinterpret_cast<uintptr_t>(p) | (uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1));
}

// Shared by the whole process and null until SetFieldTypeResolver is called.
TFieldTypeResolver g_pfnFieldTypeResolver = nullptr;

} // namespace

void SetFieldTypeResolver(TFieldTypeResolver pfn) { g_pfnFieldTypeResolver = pfn; }

TFieldTypeResolver GetFieldTypeResolver() { return g_pfnFieldTypeResolver; }

// Without a resolver each dictionary comes out as eSchemaNone, which ClassifyField turns into a
// sub-form. The resolver therefore has to be set before a form is loaded, or no terminal field is
// recognised.
int GetSchemaFieldType(PDF::CObject* pDictionary) {
    if (g_pfnFieldTypeResolver != nullptr)
        return g_pfnFieldTypeResolver(pDictionary);
    BSE_TRACE("E", kFormsComponent, "Form-field classification not available.");
    return eSchemaNone;
}

// Text helpers shared by the field sources ---------------------------------------------------

std::u16string FormText(const CObjectPtr& p) {
    // A missing entry and one of another type both give the empty string, so callers that must
    // tell them apart test the type first, as LoadCommon does for TU and TM.
    if (p.IsNull() || !p->IsString())
        return std::u16string();
    CTextString text(p->GetStringValue());
    const unsigned short* sz = text.GetUnicode();
    // The text is taken as zero-terminated, so it ends at the first zero unit.
    return sz != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(sz)) : std::u16string();
}

CObjectPtr FormTextObject(const std::u16string& text) {
    CTextString t;
    // No length is passed along, only the pointer, so the terminator that c_str() guarantees is
    // needed here.
    t.SetUnicode(reinterpret_cast<const unsigned short*>(text.c_str()));
    return CObjectPtr(new CStringObject(t));
}

// Unlike FormTextObject, this passes the length explicitly and does not depend on a terminator.
std::string FormUtf8(const std::u16string& s) {
    return BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(s.data()), s.size());
}

// Dictionary-level helpers ------------------------------------------------------------------

CObjectPtr GetInheritedFieldEntry(PDF::CObject* pDictionary, const char* szKey) {
    // Walks up the Parent entries of the raw dictionaries, so it works before the field objects
    // are linked; CFormField::FindInheritedEntry does the same over the linked tree. The nearest
    // dictionary holding the key wins.
    std::vector<uintptr_t> seen;
    CObjectPtr p(pDictionary);
    for (int i = 0; i < kMaxFieldParentChain && !p.IsNull() && p->IsDictionary(); ++i) {
        const uintptr_t key = FfKey(p.Get());
        // A Parent loop ends the search as if the key were absent. With 7 -> 5 -> 7 and no match,
        // 7 and 5 are searched, then 7 is seen again and null is returned. The limit in the loop
        // condition bounds long chains without a loop.
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return CObjectPtr();
        seen.push_back(key);
        CObjectPtr v = p[szKey];
        if (!v.IsNull())
            return v;
        p = p["Parent"];
    }
    return CObjectPtr();
}

// Ff is taken whole from the nearest dictionary that has it; bits of different levels are not
// combined. With a mask of several bits, one set bit is enough for true.
bool HasInheritedFlag(PDF::CObject* pDictionary, uint32_t nMask) {
    CObjectPtr p = GetInheritedFieldEntry(pDictionary, "Ff");
    return (static_cast<uint32_t>(FlagsValue(p.Get())) & nMask) != 0;
}

bool LacksInheritedFlag(PDF::CObject* pDictionary, uint32_t nMask) { return !HasInheritedFlag(pDictionary, nMask); }

// Decides which class CreateField instantiates. It runs on the bare dictionary before a field
// object exists, so FT and Ff are looked up through the Parent entries.
int ClassifyField(PDF::CObject* d) {
    if (d == nullptr || !d->IsDictionary())
        return eFieldNone;
    // A dictionary with Fields is a form, not a field in it, so it gets no field object.
    if (!(*d)["Fields"].IsNull())
        return eFieldNone;
    const int type = GetSchemaFieldType(d);
    if (type == eSchemaNone)
        return eFieldSubForm;
    // Past this point only terminal fields remain. Signature types become eFieldOther, for which
    // CreateField makes no object, and the other types are treated as sub-forms.
    if (type != eSchemaTerminal && type != eSchemaFieldWidget)
        return type == eSchemaSignatureField || type == eSchemaSignatureWidget ? eFieldOther : eFieldSubForm;
    CObjectPtr pFT = GetInheritedFieldEntry(d, "FT");
    if (pFT.IsNull() || !pFT->IsName())
        return eFieldOther;
    const std::string ft = pFT->GetName();
    // Comb and combo are flags, not field types of their own, so each FT value is split by its
    // inherited flag.
    if (ft == "Tx")
        return HasInheritedFlag(d, eFfComb) ? eFieldCombText : eFieldText;
    if (ft == "Ch")
        return HasInheritedFlag(d, eFfCombo) ? eFieldComboBox : eFieldListBox;
    if (ft != "Btn")
        return eFieldOther;
    // The push button flag is tested before the radio flag, so a button carrying both is a push
    // button.
    if (HasInheritedFlag(d, eFfPushbutton))
        return eFieldPushButton;
    if (HasInheritedFlag(d, eFfRadio))
        return eFieldRadioButton;
    // A button with neither flag is a check box unless its widgets show different states.
    // Comparing needs at least two kids.
    CObjectPtr pKids = (*d)["Kids"];
    if (pKids.IsNull() || !pKids->IsArray() || pKids->GetSize() < 2)
        return eFieldCheckBox;
    std::string previous;
    const int n = pKids->GetSize();
    for (int i = 0; i < n; ++i) {
        // Takes the first key of each kid's AP/N dictionary. Kids starting with "A" and "B" differ
        // at i = 1 and make a radio button; two kids that both start with "Yes" stay a check box.
        // A kid without a non-empty N ends the comparison with check box.
        CObjectPtr pN = FfResolveDict(FfResolveDict(FfResolveDict(pKids[i])["AP"])["N"]);
        if (pN.IsNull() || pN->GetBegin() == pN->GetEnd())
            return eFieldCheckBox;
        const std::string first = pN->GetKey(pN->GetBegin());
        // The first kid has nothing to be compared with, hence the test on i.
        if (i > 0 && first != previous) {
            BSE_TRACE("E", kFormsComponent, "Radio button field has missing Radio flag.");
            return eFieldRadioButton;
        }
        previous = first;
    }
    return eFieldCheckBox;
}

// Makes, loads and links one field, and returns it with a reference that the caller has to take
// over; the loaders here do so with Attach. Null means that nothing was left in the tree for this
// dictionary.
CFormField* CreateField(CSubForm* pParent, const CObjectPtr& pDictionary, int nDepth) {
    CObjectPtr d = FfResolveDict(pDictionary);
    if (d.IsNull() || pParent == nullptr)
        return nullptr;
    // A dictionary without a text T is not a field of its own; a plain widget in Kids is such a
    // case.
    CObjectPtr pT = d["T"];
    if (pT.IsNull() || !pT->IsString())
        return nullptr;
    // The root starts its fields at depth 1 and LoadKids adds 1 for each level, which bounds the
    // recursion through Load.
    if (nDepth > kMaxFieldDepth) {
        BSE_TRACE("E", kFormsComponent, "Form field hierarchy nested too deeply.");
        return nullptr;
    }
    CFormFieldRoot* pRoot = pParent->GetRoot();
    if (pRoot == nullptr)
        return nullptr;
    // Catches a dictionary that is its own ancestor in Kids, which would otherwise recurse. After
    // a successful EnterPath each way out has to call LeavePath, or later fields would be refused
    // as loops.
    if (!pRoot->EnterPath(d.Get())) {
        BSE_TRACE("E", kFormsComponent, "Form field refers back to a field on its path.");
        return nullptr;
    }
    // A dictionary is loaded as one field only.
    if (d->GetObjNumber() > 0 && pRoot->FindFieldByObjectNumber(d->GetObjNumber()) != nullptr) {
        pRoot->LeavePath(d.Get());
        BSE_TRACE("E", kFormsComponent, "Form field is listed twice.");
        return nullptr;
    }
    CDocument* pDocument = pParent->GetDocument();
    BSE::CObjectPtr<CFormField> pField;
    // The constructors only remember the dictionary and the parent; linking and reading happen in
    // Load. eFieldNone and eFieldOther leave pField null and end in the failure branch below.
    switch (ClassifyField(d.Get())) {
    case eFieldSubForm: pField = new CSubForm(pParent, d, pDocument); break;
    case eFieldText: pField = new CGeneralTextField(pParent, d, pDocument); break;
    case eFieldCombText: pField = new CCombTextField(pParent, d, pDocument); break;
    case eFieldPushButton: pField = new CPushButtonField(pParent, d, pDocument); break;
    case eFieldCheckBox: pField = new CCheckBoxField(pParent, d, pDocument); break;
    case eFieldRadioButton: pField = new CRadioButtonField(pParent, d, pDocument); break;
    case eFieldListBox: pField = new CListBoxField(pParent, d, pDocument); break;
    case eFieldComboBox: pField = new CComboBoxField(pParent, d, pDocument); break;
    default: break;
    }
    bool bLoaded = !pField.IsNull() && pField->Load(nDepth);
    pRoot->LeavePath(d.Get());
    if (!bLoaded) {
        // LoadCommon may already have added the field to its parent and to the root's map before a
        // later step failed, and Detach undoes both. pField keeps the object alive meanwhile.
        if (!pField.IsNull())
            pField->Detach();
        return nullptr;
    }
    // The local pointer drops its reference on return, so this extra one is what the caller
    // receives.
    pField->AddRef();
    return pField.Get();
}

// CDefaultAppearance ------------------------------------------------------------------------

CDefaultAppearance::CDefaultAppearance(const CString& text, CDocument* pDocument)
    : m_text(text), m_pDocument(pDocument) {}

CDefaultAppearance::~CDefaultAppearance() = default;

namespace {

// The resources a DA refers to: the AcroForm's DR. The root's own DA takes DR directly (made
// when missing), since asking the root for its resources asks for its DA text first.
CObjectPtr FfDaResources(CDocument* pDocument, const CDefaultAppearance* pDA) {
    CFormFieldRoot* pRoot = pDocument != nullptr ? pDocument->GetFormFields(true) : nullptr;
    if (pRoot == nullptr)
        return CObjectPtr();
    if (pRoot->GetOwnDefaultAppearance() != pDA)
        return FfResolveDict(pRoot->GetDefaultResources());
    CObjectPtr pAcro = pRoot->GetDictionary();
    if (pAcro.IsNull())
        return CObjectPtr();
    CObjectPtr pDR = FfResolveDict(pAcro["DR"]);
    // The new dictionary is added to the AcroForm at once, so resources put into it later belong
    // to the form and not to a temporary.
    if (pDR.IsNull()) {
        pDR = new CDictionaryObject();
        pAcro->AddEntry("DR", pDR);
    }
    return pDR;
}

} // namespace

// The appearance is held either as text or as a graphics state, and this moves it from text to
// state. A second call does nothing, so the accessors can call it freely.
void CDefaultAppearance::Parse() {
    if (m_pState != nullptr)
        return;
    m_pState.reset(new CGraphicsState(m_pDocument));
    // An empty text skips the parser and leaves a state with size 0 and no font.
    m_pState->m_dFontSize = 0;
    m_unresolvedFont.clear();
    if (!m_text.IsEmpty()) {
        CDAParser parser(m_pDocument, reinterpret_cast<const char*>(m_text.GetData()), m_text.GetLength());
        parser.Parse();
        *m_pState = parser.GetGraphicsState();
        const std::string& name = parser.GetFontResourceName();
        // Without a font operator the size is 0.
        m_pState->m_dFontSize = name.empty() ? 0 : parser.GetFontSize();
        // The font is not taken from the parser's state but looked up again by its resource name
        // in the form's resources.
        m_pState->m_pFont = nullptr;
        if (!name.empty()) {
            CObjectPtr pDR = FfDaResources(m_pDocument, this);
            CResources resources(pDR);
            if (m_pDocument != nullptr && !pDR.IsNull())
                m_pState->m_pFont = resources.GetFont(m_pDocument, name.c_str());
            // Remembers the name, so that GetText can write the operator back although no font
            // object exists.
            if (m_pState->m_pFont == nullptr)
                m_unresolvedFont = name;
        }
    }
    // From here on the state is the only copy. Changes made to it show up because the next GetText
    // has to generate the text anew.
    m_text = CString();
    m_bHasText = false;
}

// The reverse of Parse: text that is present is returned unchanged, otherwise it is generated from
// the state. m_pState must exist whenever m_bHasText is false, since it is used below without a
// test.
CString CDefaultAppearance::GetText() {
    if (m_bHasText)
        return m_text;
    CObjectPtr pDR = FfDaResources(m_pDocument, this);
    CResources resources(pDR);
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(8192, 8192));
    {
        // The inner block closes and destroys the generator before the stream is read back.
        CContentGeneratorEx generator(m_pDocument, &resources, pStream.Get());
        if (m_pState->m_pFont != nullptr && !pDR.IsNull())
            generator.SetFont(m_pState->m_pFont);
        generator.SetFontSize(m_pState->m_dFontSize);
        generator.SetFillColorSpace(m_pState->m_pFillColorSpace);
        generator.SetStrokeColorSpace(m_pState->m_pStrokeColorSpace);
        generator.SetFillColor(m_pState->m_fillColor, m_pState->m_pFillPattern.Get());
        generator.SetStrokeColor(m_pState->m_strokeColor, m_pState->m_pStrokePattern.Get());
        generator.FlushGraphicsState(false, false);
        generator.FlushFont();
        generator.Close();
    }
    std::string text;
    pStream->Reset();
    unsigned char buffer[1024];
    for (size_t n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        text.append(reinterpret_cast<const char*>(buffer), n);
    // Drops one trailing separator. strchr also finds the terminating zero of its list, so a final
    // zero byte is removed as well.
    if (!text.empty() && std::strchr(" \n\r", text.back()) != nullptr)
        text.pop_back();
    // Puts the operators on one line, as they are stored in a string entry and not in a content
    // stream.
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Cuts the text at the first zero byte, if there is one.
    text = text.substr(0, std::strlen(text.c_str()));
    // A font the resources do not hold cannot be written by the generator: its operator is
    // kept as the bytes named it.
    if (m_pState->m_pFont == nullptr && !m_unresolvedFont.empty()) {
        char size[32];
        std::snprintf(size, sizeof size, "%g", m_pState->m_dFontSize);
        // With the unresolved name "F1", size 12 and generated text "0 g" the result is "/F1 12 Tf
        // 0 g". Without generated text there is no trailing blank.
        text = "/" + m_unresolvedFont + " " + size + " Tf" + (text.empty() ? "" : " ") + text;
    }
    m_text = CString(text.c_str());
    m_bHasText = true;
    // The state is dropped now that the text stands for it; the next GetFontSize or SetFontSize
    // parses the text again.
    m_pState.reset();
    return m_text;
}

// Reading the size switches to the state form, so the next GetText returns generated text, which
// may be spelled differently from the original.
double CDefaultAppearance::GetFontSize() {
    Parse();
    return m_pState->m_dFontSize;
}

void CDefaultAppearance::SetFontSize(double dSize) {
    Parse();
    // Tf needs a font as well as a size, so an appearance that names no font gets Helvetica. One
    // that names a font the resources lack keeps that name.
    if (m_pState->m_pFont == nullptr && m_unresolvedFont.empty() && m_pDocument != nullptr)
        m_pState->m_pFont = m_pDocument->GetHelvetica();
    m_pState->m_dFontSize = dSize;
}

// CFormField -------------------------------------------------------------------------------

CFormField::CFormField(CFormField* pParent, const CObjectPtr& pDictionary, CDocument* pDocument)
    : m_pParent(nullptr), m_pDocument(pDocument), m_pCreator(dynamic_cast<CSubForm*>(pParent)) {
    // The parent is so far kept only as m_pCreator. The link m_pParent stays null until LoadCommon
    // gets the field accepted by AddChild.
    m_pObject = pDictionary;
}

CFormField::CFormField(CDocument* pDocument, const CFormField* pSource, SMadeField)
    : m_pParent(nullptr), m_pDocument(pDocument), m_pCreator(nullptr) {
    // Makes a field in this document, either new or as the counterpart of a field in another one.
    // When no object can be had, m_pObject stays null and the writing methods return null.
    CFileImpl* pFile = pDocument != nullptr ? pDocument->GetFile() : nullptr;
    if (pFile == nullptr)
        return;
    if (pSource == nullptr) {
        // The dictionary is an indirect object, so that it has a number under which the root can
        // register the field.
        m_pObject = pFile->CreateIndirectObject(0, 0, 3);
        if (!m_pObject.IsNull())
            m_pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
    } else {
        CFileImpl* pSourceFile = pSource->m_pDocument != nullptr ? pSource->m_pDocument->GetFile() : nullptr;
        CObjectPtr pSourceDict = pSource->m_pObject;
        // The copy is found through the source's object number, so a source with a direct
        // dictionary gets no object here.
        if (pSourceFile != nullptr && !pSourceDict.IsNull() && pSourceDict->GetObjNumber() > 0) {
            // Both files are told about each other before the copied object is asked for.
            pFile->RegisterSourceFile(pSourceFile);
            pSourceFile->AddTargetFile(pFile);
            bool bCreated = false;
            m_pObject = pFile->GetOrCreateCopiedObject(pSourceFile, pSourceDict->GetObjNumber(), bCreated, 3);
            // A copy made here (not by a copier of the document) starts empty: the field's
            // entries are written into it.
            if (!m_pObject.IsNull() && (bCreated || !m_pObject->IsDictionary()))
                m_pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
        }
        // The partial name is not taken over; the field gets one when it is added to a sub-form.
        m_alternateName = pSource->m_alternateName;
        m_mappingName = pSource->m_mappingName;
        m_nFlags = pSource->m_nFlags;
    }
    if (m_pObject.IsNull())
        return;
    // Keeps the object locked for the life of the field. m_bHeld records this for the destructor.
    m_pObject->Lock();
    m_bHeld = true;
    // Registered although it is not in the tree yet, which lets GetCopiedField find the
    // counterpart of a source field by its object number.
    m_pMadeRoot = pDocument->GetFormFields(true);
    if (m_pMadeRoot != nullptr)
        m_pMadeRoot->RegisterField(m_pObject->GetObjNumber(), this);
}

void CFormField::FinishMade() {
    // The flag has to be set first, because CSubForm::WriteEntries returns at once when it is
    // clear.
    m_bModified = true;
    WriteEntries();
}

CFormField::~CFormField() {
    // A made field that is not in the tree leaves the root's map with it.
    if (m_pMadeRoot != nullptr && m_pParent == nullptr && !m_pObject.IsNull() &&
        m_pMadeRoot->FindFieldByObjectNumber(m_pObject->GetObjNumber()) == this)
        m_pMadeRoot->UnregisterField(m_pObject->GetObjNumber());
    // Gives back the lock taken by the constructor for made fields.
    if (m_bHeld && !m_pObject.IsNull())
        m_pObject->Unlock();
}

void CFormField::SetFlags(uint32_t nMask) {
    if ((m_nFlags & nMask) == 0) {
        m_nFlags |= nMask;
        m_bModified = true;
    }
}

// Clears all bits of the mask if at least one is set. The field is marked modified only when
// something changes.
void CFormField::ClearFlags(uint32_t nMask) {
    if ((m_nFlags & nMask) != 0) {
        m_nFlags &= ~nMask;
        m_bModified = true;
    }
}

void CFormField::SetAllFlags(uint32_t nFlags) {
    if (m_nFlags != nFlags) {
        m_nFlags = nFlags;
        m_bModified = true;
    }
}

// The field's own appearance comes first, then that of the nearest ancestor that has one.
CString CFormField::GetDefaultAppearance() {
    if (!m_pDA.IsNull())
        return m_pDA->GetText();
    if (m_pParent != nullptr)
        return m_pParent->GetDefaultAppearance();
    // A field without parent and without DA gets an empty appearance of its own, which WriteCommon
    // then writes as its DA.
    m_pDA = new CDefaultAppearance(CString(), m_pDocument);
    return m_pDA->GetText();
}

void CFormField::SetDefaultAppearance(const CString& da) {
    // A field that still inherits stays without its own DA when the new text equals the inherited
    // one byte for byte. Once it has its own, the text is replaced in any case.
    if (m_pDA.IsNull() && m_pParent != nullptr) {
        CString inherited = m_pParent->GetDefaultAppearance();
        if (inherited.GetLength() == da.GetLength() &&
            (da.GetLength() == 0 || std::memcmp(inherited.GetData(), da.GetData(), static_cast<size_t>(da.GetLength())) == 0))
            return;
    }
    m_pDA = new CDefaultAppearance(da, m_pDocument);
    m_bModified = true;
}

// Looks at the field's own DA only: 0 is returned even where an ancestor's DA sets a size.
double CFormField::GetFontSize() const { return m_pDA.IsNull() ? 0 : m_pDA->GetFontSize(); }

bool CFormField::SetFontSize(double dSize) {
    if (dSize < 0)
        return false;
    if (m_pDA.IsNull()) {
        // Size 0 on a field without its own DA succeeds without creating one, since GetFontSize
        // already reports 0 there.
        if (dSize == 0)
            return true;
        // Starts from an empty text and not from the inherited one;
        // CDefaultAppearance::SetFontSize then supplies Helvetica if there is a document.
        m_pDA = new CDefaultAppearance(CString(), m_pDocument);
    }
    m_pDA->SetFontSize(dSize);
    m_bModified = true;
    OnAppearanceChange();
    return true;
}

std::u16string CFormField::GetFullName() const {
    std::vector<const CFormField*> chain;
    // Collected from the field upwards and read in reverse below. The size test stops the walk
    // should the parent links be longer than loading permits.
    for (const CFormField* p = this; p != nullptr && chain.size() <= kMaxFieldDepth + 1; p = p->m_pParent)
        chain.push_back(p);
    std::u16string name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The unnamed top of the tree adds neither a name nor a dot: root, "address", "city" gives
        // "address.city".
        if ((*it)->m_partialName.empty() && (*it)->m_pParent == nullptr)
            continue;
        if (!name.empty())
            name += u'.';
        name += (*it)->m_partialName;
    }
    return name;
}

void CFormField::SetAlternateName(const std::u16string& name) {
    if (name != m_alternateName)
        m_alternateName = name, m_bModified = true;
}

void CFormField::SetMappingName(const std::u16string& name) {
    if (name != m_mappingName)
        m_mappingName = name, m_bModified = true;
}

// For a linked field the walk ends at the root. A field still being loaded is not linked yet, so
// its creator is asked, and a field made outside the tree falls back to the document's form.
CFormFieldRoot* CFormField::GetRoot() const {
    const CFormField* p = this;
    for (int n = 0; p->m_pParent != nullptr && n <= kMaxFieldDepth + 1; ++n)
        p = p->m_pParent;
    if (auto* pRoot = dynamic_cast<CFormFieldRoot*>(const_cast<CFormField*>(p)))
        return pRoot;
    // The comparison with this prevents endless recursion.
    if (m_pCreator != nullptr && m_pCreator != this)
        return m_pCreator->GetRoot();
    return m_pDocument != nullptr ? m_pDocument->GetFormFields(true) : nullptr;
}

// Links the field upwards only; AddChild is the counterpart that also puts it into the parent's
// list. A null parent just sets the name.
bool CFormField::SetParent(const std::u16string& name, CFormField* pParent) {
    // A field cannot move directly from one parent to another: Detach has to clear the link first.
    // Repeating the same parent is accepted and changes the name.
    if (m_pParent != nullptr && m_pParent != pParent)
        return false;
    // The dot separates the parts of a full name, so a part such as "a.b" could not be found again
    // by FindField.
    if (name.empty() || name.find(u'.') != std::u16string::npos)
        return false;
    m_partialName = name;
    m_pParent = pParent;
    m_bModified = true;
    return true;
}

bool CSubForm::AddChild(const std::u16string& name, CFormField* pChild) {
    if (pChild == nullptr)
        return false;
    // Names must be unique among siblings, because FindField returns the first match.
    for (auto& c : m_children)
        if (c->m_partialName == name) {
            BSE_TRACE("E", kFormsComponent, "Duplicate form field identifier.");
            return false;
        }
    // Done before the list is touched, so a refused child leaves the sub-form as it was. An empty
    // or dotted name is refused here too.
    if (!pChild->SetParent(name, this)) {
        BSE_TRACE("E", kFormsComponent, "Form field already has a parent.");
        return false;
    }
    // The list keeps the child alive, while the child's link to its parent is cleared by Detach.
    m_children.emplace_back(pChild);
    m_bModified = true;
    return true;
}

// Erasing may release the last reference, so a caller that goes on using the child has to hold its
// own. The child's m_pParent is not changed here; Detach does that.
void CSubForm::RemoveChild(CFormField* pChild) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [pChild](const BSE::CObjectPtr<CFormField>& c) { return c.Get() == pChild; });
    if (it != m_children.end()) {
        m_children.erase(it);
        m_bModified = true;
    }
}

void CFormField::Detach() {
    CFormField* pParent = m_pParent;
    m_pParent = nullptr;
    if (pParent != nullptr) {
        // The root is looked up through the old parent because the field's own link is already
        // cleared.
        if (CFormFieldRoot* pRoot = pParent->GetRoot())
            if (!m_pObject.IsNull() && m_pObject->GetObjNumber() > 0 &&
                pRoot->FindFieldByObjectNumber(m_pObject->GetObjNumber()) == this)
                pRoot->UnregisterField(m_pObject->GetObjNumber());
        // Comes last, as the parent may hold the final reference and the field must not be used
        // afterwards. The cast relies on AddChild being what sets a non-null parent.
        static_cast<CSubForm*>(pParent)->RemoveChild(this);
    }
}

// Follows the linked field objects, not the Parent entries, so the field must have been added to
// its parent before ancestors are found.
CObjectPtr CFormField::FindInheritedEntry(const char* szKey) const {
    int n = 0;
    for (const CFormField* p = this; p != nullptr && n <= kMaxFieldDepth + 1; p = p->m_pParent, ++n) {
        if (p->m_pObject.IsNull())
            continue;
        CObjectPtr v = p->m_pObject[szKey];
        if (!v.IsNull())
            return v;
    }
    return CObjectPtr();
}

bool CFormField::LoadCommon(int nDepth) {
    (void)nDepth;
    if (m_pObject.IsNull())
        return false;
    const std::u16string name = FormText(m_pObject["T"]);
    // Linking comes first: the root lookup, the Parent check and the inherited Ff below all go
    // through m_pParent.
    if (m_pCreator != nullptr) {
        if (!m_pCreator->AddChild(name, this))
            return false;
        m_pDocument = m_pCreator->m_pDocument;
        if (CFormFieldRoot* pRoot = GetRoot())
            pRoot->RegisterField(m_pObject->GetObjNumber(), this);
    } else if (!SetParent(name, nullptr)) {
        return false;
    }
    // Top-level fields, whose parent is the root, get no Parent entry. Below a sub-form a missing
    // or differing Parent is replaced by the dictionary that really lists the field.
    if (m_pParent != nullptr && m_pParent->m_pParent != nullptr && !m_pParent->m_pObject.IsNull()) {
        CObjectPtr pP = m_pObject["Parent"];
        if (pP.IsNull() || !pP->IsDictionary() || FfKey(pP.Get()) != FfKey(m_pParent->m_pObject.Get()))
            m_pObject->AddEntry("Parent", m_pParent->m_pObject);
    }
    CObjectPtr pTU = m_pObject["TU"], pTM = m_pObject["TM"];
    if (!pTU.IsNull() && pTU->IsString())
        m_alternateName = FormText(pTU);
    if (!pTM.IsNull() && pTM->IsString())
        m_mappingName = FormText(pTM);
    // m_nFlags holds the effective value, inherited or own; WriteCommon compares again before
    // writing it.
    CObjectPtr pFf = FindInheritedEntry("Ff");
    m_nFlags = static_cast<uint32_t>(FlagsValue(pFf.Get()));
    // Only the field's own DA is read here. An inherited one is found through the parents when it
    // is asked for.
    CObjectPtr pDA = m_pObject["DA"];
    if (!pDA.IsNull() && pDA->IsString())
        m_pDA = new CDefaultAppearance(pDA->GetStringValue(), m_pDocument);
    return true;
}

// The base class cannot be loaded; a field class has to supply its own Load for CreateField to
// accept it.
bool CFormField::Load(int nDepth) {
    (void)nDepth;
    return false;
}

PDF::CObject* CFormField::WriteCommon() {
    if (m_pObject.IsNull())
        return nullptr;
    m_pObject->AddEntry("T", FormTextObject(m_partialName));
    if (!m_alternateName.empty())
        m_pObject->AddEntry("TU", FormTextObject(m_alternateName));
    if (!m_mappingName.empty())
        m_pObject->AddEntry("TM", FormTextObject(m_mappingName));
    CObjectPtr pFf = FindInheritedEntry("Ff");
    const bool bHas = !pFf.IsNull() && pFf->IsInteger();
    // Ff is written only where it differs from what a reader would inherit. With 4096 inherited
    // and 4096 set nothing is added, with 0 set an explicit 0 is written to override it, and with
    // no Ff at all and 0 set nothing is added.
    if ((bHas && static_cast<uint32_t>(FlagsValue(pFf.Get())) != m_nFlags) || (!bHas && m_nFlags != 0))
        m_pObject->AddEntry("Ff", CObjectPtr(new CIntegerObject(static_cast<int64_t>(m_nFlags))));
    if (!m_pDA.IsNull())
        m_pObject->AddEntry("DA", CObjectPtr(new CStringObject(m_pDA->GetText())));
    // The same rule as in LoadCommon: a field directly under the root has no Parent.
    if (m_pParent != nullptr && m_pParent->m_pParent != nullptr && !m_pParent->m_pObject.IsNull())
        m_pObject->AddEntry("Parent", m_pParent->m_pObject);
    return m_pObject.Get();
}

PDF::CObject* CFormField::WriteEntries() { return WriteCommon(); }

bool CFormField::FlushDictionary() {
    // A direct dictionary is written as part of the object that contains it, so there is nothing
    // to flush. m_pObject must not be null here.
    if (!m_pObject->IsIndirect())
        return true;
    // The lock is given up just for the flush and taken again whether or not it succeeds.
    m_pObject->Unlock();
    const bool bFlushed = m_pObject->Flush();
    m_pObject->Lock();
    return bFlushed;
}

PDF::CObject* CFormField::Save() {
    if (m_pObject.IsNull())
        return nullptr;
    // The entries have to be in the dictionary before it is flushed.
    if (WriteEntries() == nullptr)
        return nullptr;
    return FlushDictionary() ? m_pObject.Get() : nullptr;
}

// CSubForm --------------------------------------------------------------------------------

bool CSubForm::LoadKids(int nDepth) {
    CObjectPtr pKids = m_pObject["Kids"];
    // A sub-form without Kids is accepted and simply has no children.
    if (pKids.IsNull() || !pKids->IsArray())
        return true;
    const int n = pKids->GetSize();
    for (int i = 0; i < n; ++i) {
        BSE::CObjectPtr<CFormField> pKid;
        pKid.Attach(CreateField(this, pKids[i], nDepth + 1));
        // One child that cannot be loaded fails the whole sub-form, whereas the root skips such a
        // field and goes on.
        if (pKid.IsNull())
            return false;
    }
    return true;
}

bool CSubForm::Load(int nDepth) {
    // The sub-form must be linked before its kids are loaded, since they reach the root and
    // inherited entries through it.
    if (!LoadCommon(nDepth) || !LoadKids(nDepth))
        return false;
    // AddChild and SetParent set the flag while loading, so it is cleared once the tree matches
    // the dictionaries.
    m_bModified = false;
    return true;
}

PDF::CObject* CSubForm::WriteEntries() {
    // An unmodified sub-form does not visit its children here. Their changes are still written by
    // Save, which calls Save on each child.
    if (m_pObject.IsNull() || !m_bModified)
        return m_pObject.Get();
    if (WriteCommon() == nullptr)
        return nullptr;
    for (auto& c : m_children)
        c->WriteEntries();
    m_bModified = false;
    return m_pObject.Get();
}

PDF::CObject* CSubForm::Save() {
    if (m_pObject.IsNull())
        return nullptr;
    WriteEntries();
    CObjectPtr pKids(new CArrayObject());
    // Children are saved before Kids is replaced, as the array is built from the dictionaries they
    // return. A child returning null is left out.
    for (auto& c : m_children)
        if (PDF::CObject* p = c->Save())
            pKids->Add(CObjectPtr(p));
    m_pObject->AddEntry("Kids", pKids);
    return FlushDictionary() ? m_pObject.Get() : nullptr;
}

// Takes a name relative to this sub-form. From the root, "a.b.c" looks for "a" with "b.c" left,
// then "b" with "c" left, then "c" as the last part.
CFormField* CSubForm::FindField(const std::u16string& fullName) {
    if (!fullName.empty() && fullName[0] == u'.')
        return nullptr;
    const size_t dot = fullName.find(u'.');
    const std::u16string head = dot == std::u16string::npos ? fullName : fullName.substr(0, dot);
    const std::u16string rest = dot == std::u16string::npos ? fullName : fullName.substr(dot + 1);
    // A name without a dot may also be the sub-form's own name; that is tested before the
    // children.
    if (dot == std::u16string::npos && fullName == m_partialName && !m_partialName.empty())
        return this;
    CSubForm* p = this;
    std::u16string h = head, r = rest;
    bool bLast = dot == std::u16string::npos;
    for (int n = 0; n <= kMaxFieldDepth + 1; ++n) {
        CFormField* pMatch = nullptr;
        for (auto& c : p->m_children)
            if (c->m_partialName == h) {
                pMatch = c.Get();
                break;
            }
        if (pMatch == nullptr)
            return nullptr;
        // A field that is not a sub-form ends the search, even if parts of the name are left over.
        if (pMatch->GetKind() != eFieldSubForm || bLast)
            return pMatch;
        p = static_cast<CSubForm*>(pMatch);
        const size_t d = r.find(u'.');
        // For "a." the remaining part is empty, and no child matches because SetParent refuses
        // empty names.
        bLast = d == std::u16string::npos;
        h = bLast ? r : r.substr(0, d);
        r = bLast ? r : r.substr(d + 1);
    }
    return nullptr;
}

// CFormFieldRoot ------------------------------------------------------------------------------

CFormFieldRoot::CFormFieldRoot(CDocument* pDocument) : CSubForm(nullptr, CObjectPtr(), pDocument) {
    // The base class is constructed without a dictionary, and the AcroForm is filled in here if
    // the catalog has one.
    CObjectPtr pCatalog = pDocument != nullptr ? pDocument->GetCatalog() : CObjectPtr();
    m_pObject = pCatalog.IsNull() ? CObjectPtr() : FfResolveDict(pCatalog["AcroForm"]);
    if (!m_pObject.IsNull() && m_pObject->IsIndirect())
        m_pObject->Lock();
}

CFormFieldRoot::~CFormFieldRoot() {
    if (!m_pObject.IsNull() && m_pObject->IsIndirect() && m_pObject->IsLocked())
        m_pObject->Unlock();
}

// m_path is the stack of dictionaries now being loaded, from the top-level field down. On false
// nothing was pushed, so LeavePath must not follow.
bool CFormFieldRoot::EnterPath(PDF::CObject* pDictionary) {
    const uintptr_t key = FfKey(pDictionary);
    for (PDF::CObject* p : m_path)
        if (FfKey(p) == key)
            return false;
    m_path.push_back(pDictionary);
    return true;
}

void CFormFieldRoot::LeavePath(PDF::CObject* pDictionary) {
    if (!m_path.empty() && m_path.back() == pDictionary)
        m_path.pop_back();
}

bool CFormFieldRoot::Load(int nDepth) {
    (void)nDepth;
    if (m_pDocument == nullptr)
        return false;
    // The catalog is asked again, as an AcroForm may have been added since construction. A
    // document without one loads successfully as an empty form.
    if (m_pObject.IsNull()) {
        CObjectPtr pCatalog = m_pDocument->GetCatalog();
        m_pObject = pCatalog.IsNull() ? CObjectPtr() : FfResolveDict(pCatalog["AcroForm"]);
        if (m_pObject.IsNull())
            return true;
        if (m_pObject->IsIndirect())
            m_pObject->Lock();
    }
    CObjectPtr pDA = m_pObject["DA"];
    if (!pDA.IsNull() && pDA->IsString())
        m_pDA = new CDefaultAppearance(pDA->GetStringValue(), m_pDocument);
    CObjectPtr pFields = m_pObject["Fields"];
    if (pFields.IsNull() || !pFields->IsArray() || pFields->GetSize() == 0) {
        BSE_TRACE("I", kFormsComponent, "Document has AcroForm but no Fields.");
        m_bModified = true;
        return true;
    }
    const int n = pFields->GetSize();
    for (int i = 0; i < n; ++i) {
        BSE::CObjectPtr<CFormField> pField;
        pField.Attach(CreateField(this, pFields[i], 1));
        // The field is dropped and the others are still loaded.
        if (pField.IsNull())
            BSE_TRACE("E", kFormsComponent, "Failed to load form field %d.", i);
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CFormFieldRoot::WriteEntries() {
    if (m_pObject.IsNull() || !m_bModified)
        return m_pObject.Get();
    // The root has no T, flags or Parent to write, so WriteCommon is not used.
    for (auto& c : m_children)
        c->WriteEntries();
    m_bModified = false;
    return m_pObject.Get();
}

PDF::CObject* CFormFieldRoot::Save() {
    // A form without children is not written at all; null then means nothing to save as well as
    // failure.
    if (m_pObject.IsNull() || m_children.empty())
        return nullptr;
    WriteEntries();
    // Fields is replaced only when every field was saved: a field that cannot be written keeps
    // the form (and that field's dictionary) as it was.
    CObjectPtr pFields(new CArrayObject());
    for (auto& c : m_children) {
        PDF::CObject* p = c->Save();
        if (p == nullptr) {
            BSE_TRACE("E", kFormsComponent, "Form field could not be saved; the form is kept as it was.");
            return nullptr;
        }
        pFields->Add(CObjectPtr(p));
    }
    m_pObject->AddEntry("Fields", pFields);
    return FlushDictionary() ? m_pObject.Get() : nullptr;
}

CString CFormFieldRoot::GetDefaultAppearance() {
    if (!m_pDA.IsNull())
        return m_pDA->GetText();
    // m_pDA is set before its text is requested, so that FfDaResources recognises the root's own
    // appearance and does not come back here.
    m_pDA = new CDefaultAppearance(CString("/Helv 0 Tf 0 g"), m_pDocument);
    if (!m_pObject.IsNull()) {
        m_pObject->AddEntry("DA", CObjectPtr(new CStringObject(m_pDA->GetText())));
        CObjectPtr pDR = FfResolveDict(m_pObject["DR"]);
        if (pDR.IsNull()) {
            pDR = new CDictionaryObject();
            m_pObject->AddEntry("DR", pDR);
        }
        CObjectPtr pFont = FfResolveDict(pDR["Font"]);
        if (pFont.IsNull()) {
            pFont = new CDictionaryObject();
            pDR->AddEntry("Font", pFont);
        }
        // The DA names Helv, so the form's resources must hold a font of that name. An existing
        // entry is kept.
        if (pFont["Helv"].IsNull() && m_pDocument != nullptr)
            if (CFont* pHelv = m_pDocument->GetHelvetica())
                if (pHelv->GetDictionary() != nullptr)
                    pFont->AddEntry("Helv", CObjectPtr(pHelv->GetDictionary()));
    }
    return m_pDA->GetText();
}

// The map does not own the fields; entries are removed by Detach or by the destructor of a made
// field.
CFormField* CFormFieldRoot::FindFieldByObjectNumber(int n) const {
    auto it = m_fields.find(n);
    return it != m_fields.end() ? it->second : nullptr;
}

CTerminalFormField* CFormFieldRoot::GetFieldOfWidget(CWidgetAnnotation* pWidget) {
    // Store is called to get the widget's dictionary, so a lookup can also write the widget.
    PDF::CObject* d = pWidget != nullptr ? pWidget->Store(m_pDocument) : nullptr;
    if (d == nullptr)
        return nullptr;
    // A dictionary with T is field and widget in one; otherwise the field is the widget's Parent.
    CObjectPtr pField((*d)["T"].IsNull() ? (*d)["Parent"] : CObjectPtr(d));
    if (pField.IsNull() || pField->GetObjNumber() <= 0)
        return nullptr;
    return dynamic_cast<CTerminalFormField*>(FindFieldByObjectNumber(pField->GetObjNumber()));
}

// Goes from the source field's object number to its copy in this file, and from the copy's number
// to the registered field. Null when it was not copied or no field is registered for the copy.
CFormField* CFormFieldRoot::GetCopiedField(CFormField* pSource) {
    if (pSource == nullptr || pSource->m_pObject.IsNull() || pSource->m_pDocument == nullptr || m_pDocument == nullptr)
        return nullptr;
    CObjectPtr pCopy = m_pDocument->GetFile()->GetCopiedObject(pSource->m_pDocument->GetFile(),
                                                               pSource->m_pObject->GetObjNumber());
    return pCopy.IsNull() ? nullptr : FindFieldByObjectNumber(pCopy->GetObjNumber());
}

void CFormFieldRoot::RegisterField(int n, CFormField* pField) {
    // Fields with direct dictionaries have no number and cannot be found by one. Registering a
    // number again replaces the earlier field.
    if (n > 0)
        m_fields[n] = pField;
}

void CFormFieldRoot::UnregisterField(int n) { m_fields.erase(n); }

bool CFormFieldRoot::GetNeedAppearances() const {
    CObjectPtr p = m_pObject.IsNull() ? CObjectPtr() : m_pObject["NeedAppearances"];
    return !p.IsNull() && p->IsBoolean() && p->GetBooleanValue();
}

CObjectPtr CFormFieldRoot::GetDefaultResources() {
    // Called for its side effect: if the root has no DA yet, this creates DA and DR. With a DA
    // already present DR may still be missing, so callers test the result.
    GetDefaultAppearance();
    return m_pObject.IsNull() ? CObjectPtr() : m_pObject["DR"];
}

void CFormFieldRoot::FixPageReferences() {
    if (m_bPagesFixed || m_pDocument == nullptr)
        return;
    // Runs once per root, as it visits the annotations of all pages. Loading calls it only on
    // meeting a widget without P.
    m_bPagesFixed = true;
    CBTree* pTree = m_pDocument->GetPageTree();
    const int nPages = m_pDocument->GetPageCount();
    for (int i = 1; pTree != nullptr && i <= nPages; ++i) {
        CObjectPtr pPage = pTree->GetPage(i);
        CObjectPtr pAnnots = pPage.IsNull() ? CObjectPtr() : pPage["Annots"];
        if (pAnnots.IsNull() || !pAnnots->IsArray())
            continue;
        const int n = pAnnots->GetSize();
        for (int j = 0; j < n; ++j) {
            CObjectPtr pAnnot = pAnnots[j];
            // P is set to the page whose Annots lists the annotation, replacing an existing P. If
            // two pages list it, the later page stays.
            if (!pAnnot.IsNull() && pAnnot->IsDictionary())
                pAnnot->AddEntry("P", pPage);
        }
    }
}

// CTerminalFormField ----------------------------------------------------------------------------

CWidgetAnnotation* CTerminalFormField::GetWidget(int i) const {
    return i >= 0 && i < GetWidgetCount() ? m_widgets[i].Get() : nullptr;
}

CPage_new* CTerminalFormField::GetWidgetPage(int i) const {
    // Checked against m_pages and not the widget count, since CreateWidget adds a widget without a
    // page and the page list can be shorter.
    return i >= 0 && i < static_cast<int>(m_pages.size()) ? m_pages[i].Get() : nullptr;
}

void CTerminalFormField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) {
    // Both lists are indexed alike, so widget i belongs to page i.
    m_widgets.emplace_back(pWidget);
    m_pages.emplace_back(pPage);
}

void CTerminalFormField::AppendWidgetPage(CWidgetAnnotation* pWidget, CPage_new* pPage) {
    (void)pWidget;
    // Supplies the page for a widget that CreateWidget already added. The pairing is by position
    // alone, so pages have to be appended in the order of the widgets.
    m_pages.emplace_back(pPage);
}

CWidgetAnnotation* CTerminalFormField::CreateWidget(const BSE::CRect& rect) {
    // The field's entries are written first, because the widget is built from the field's
    // dictionary.
    if (m_pObject.IsNull() || WriteEntries() == nullptr)
        return nullptr;
    BSE::CObjectPtr<CWidgetAnnotation> pWidget(new CWidgetAnnotation(m_pObject));
    pWidget->SetRectValue(rect);
    // Stored before it joins the list, so a failure leaves the field's widgets unchanged.
    if (pWidget->Store(m_pDocument) == nullptr)
        return nullptr;
    m_widgets.push_back(pWidget);
    return pWidget.Get();
}

namespace {
// The registered page object of a widget's P, or null.
CPage_new* FfPageOf(CDocument* pDocument, const CObjectPtr& pP) {
    if (pDocument == nullptr || pP.IsNull() || !pP->IsDictionary() || pDocument->GetPageTree() == nullptr)
        return nullptr;
    const int n = pDocument->GetPageTree()->GetIndexOf(pP);
    // An index of 0 or less means that the dictionary is not a page of this document's tree.
    if (n <= 0)
        return nullptr;
    // The result is not used; the page handed back is the one FindPage then knows for this
    // dictionary.
    pDocument->GetPage(n);
    return pDocument->FindPage(pP);
}
} // namespace

bool CTerminalFormField::Load(int nDepth) {
    if (!LoadCommon(nDepth))
        return false;
    CFormFieldRoot* pRoot = GetRoot();
    // A dictionary that is field and widget in one has exactly this one widget, and a failure to
    // load it fails the field. In the Kids branch below a failing widget is just dropped.
    if (FfIsName(m_pObject["Subtype"], "Widget")) {
        m_bMerged = true;
        CObjectPtr pP = m_pObject["P"];
        if (pP.IsNull() && pRoot != nullptr) {
            // Tries to derive the missing P from the pages' Annots arrays, then reads the entry
            // again.
            pRoot->FixPageReferences();
            pP = m_pObject["P"];
        }
        if (pP.IsNull()) {
            BSE_TRACE("E", kFormsComponent, "Form field is merged with widget that does not belong to any page.");
            return false;
        }
        CPage_new* pPage = FfPageOf(m_pDocument, pP);
        if (pPage == nullptr) {
            BSE_TRACE("E", kFormsComponent, "Dropping form field widget that belongs to non-existing page.");
            return false;
        }
        BSE::CObjectPtr<CAnnotationModel> pAnnot;
        pAnnot.Attach(CAnnotationModel::CreateFromObject(m_pObject.Get(), pPage));
        auto* pWidget = dynamic_cast<CWidgetAnnotation*>(pAnnot.Get());
        if (pWidget == nullptr) {
            BSE_TRACE("E", kFormsComponent, "Failed to load widget from dict merged with form field.");
            return false;
        }
        // The qualified name calls this class's AddWidget, not one a derived class may define.
        CTerminalFormField::AddWidget(pWidget, pPage);
    } else {
        CObjectPtr pKids = m_pObject["Kids"];
        const int n = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
        for (int i = 0; i < n; ++i) {
            CObjectPtr pKid = FfResolveDict(pKids[i]);
            if (pKid.IsNull())
                continue;
            CObjectPtr pP = pKid["P"];
            if (pP.IsNull() && pRoot != nullptr) {
                pRoot->FixPageReferences();
                pP = pKid["P"];
            }
            if (pP.IsNull()) {
                BSE_TRACE("E", kFormsComponent, "Dropping form field widget that does not belong to any page.");
                continue;
            }
            CPage_new* pPage = FfPageOf(m_pDocument, pP);
            if (pPage == nullptr) {
                BSE_TRACE("E", kFormsComponent, "Dropping form field widget that belongs to non-existing page.");
                continue;
            }
            BSE::CObjectPtr<CAnnotationModel> pAnnot;
            pAnnot.Attach(CAnnotationModel::CreateFromObject(pKid.Get(), pPage));
            auto* pWidget = dynamic_cast<CWidgetAnnotation*>(pAnnot.Get());
            if (pWidget == nullptr) {
                BSE_TRACE("E", kFormsComponent, "Dropping form field widget because it cannot be loaded.");
                continue;
            }
            CTerminalFormField::AddWidget(pWidget, pPage);
        }
    }
    // Dropped kids are tolerated as long as one widget is left; a field without widgets is
    // refused.
    if (m_widgets.empty()) {
        BSE_TRACE("E", kFormsComponent, "Terminal form field has no widgets.");
        return false;
    }
    m_bStale = pRoot != nullptr && pRoot->GetNeedAppearances();
    return true;
}

PDF::CObject* CTerminalFormField::StoreWidget(CWidgetAnnotation* pWidget) {
    // Field and widget share one dictionary here, so field entries the widget remembers from
    // loading could overwrite newer ones. They are first brought in line with the field: a changed
    // V is copied, and a removed V is deleted from the widget's entries.
    if (m_bMerged && !m_pObject.IsNull()) {
        // The widget writes its field keys back: they must be the field's.
        CObjectPtr pEntries = pWidget->GetFieldEntries();
        if (!pEntries.IsNull())
            for (const char* szKey : {"FT", "Kids", "T", "TU", "TM", "Ff", "V", "DV", "AA", "DA", "Q", "DS", "RV",
                                      "Opt", "MaxLen", "TI", "I", "Lock", "SV"}) {
                CObjectPtr v = m_pObject[szKey];
                if (v.IsNull())
                    pEntries->DeleteEntry(szKey);
                else
                    pEntries->AddEntry(szKey, v);
            }
        // Marks the widget so that Store writes it although only the field's entries changed.
        pWidget->SetModified(true);
    }
    return pWidget->Store(m_pDocument);
}

PDF::CObject* CTerminalFormField::WriteEntries() {
    if (WriteCommon() == nullptr)
        return nullptr;
    // A merged field has no Kids to build; its widget is stored by Save.
    if (m_bMerged)
        return m_pObject.Get();
    CObjectPtr pKids(new CArrayObject());
    for (auto& w : m_widgets) {
        PDF::CObject* p = StoreWidget(w.Get());
        // Returns before Kids is replaced, so the old array stays when a widget cannot be stored.
        if (p == nullptr)
            return nullptr;
        pKids->Add(CObjectPtr(p));
    }
    m_pObject->AddEntry("Kids", pKids);
    return m_pObject.Get();
}

PDF::CObject* CTerminalFormField::Save() {
    if (m_pObject.IsNull())
        return nullptr;
    if (WriteEntries() == nullptr)
        return nullptr;
    // Must follow WriteEntries, because StoreWidget copies the field's values from the dictionary,
    // and must precede the flush that writes it out.
    if (m_bMerged && !m_widgets.empty()) {
        if (StoreWidget(m_widgets.front().Get()) == nullptr)
            return nullptr;
    }
    return FlushDictionary() ? m_pObject.Get() : nullptr;
}

} // namespace PDF
