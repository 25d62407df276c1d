// The appearances of widget annotations: the frame every field type shares (clip,
// background and border from MK, default appearance, the form stream with its rotation), the
// text of text fields, combo boxes and list boxes, and the button kinds (push buttons, check
// boxes, radio buttons).
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "annotations/annotation.h"
#include "annotations/apgenerator.h"
#include "annotations/daparser.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kWidgetComponent = "PDF Annotation";
// The numbers are single bits of the field flags, for example 4096 is 1 << 12. PDF gives some
// positions another meaning for another field type, so test the type together with the bit.
constexpr int kFfReadOnly = 1, kFfMultiline = 4096, kFfPassword = 8192, kFfRadio = 32768, kFfPushbutton = 65536,
              kFfCombo = 131072, kFfMultiSelect = 2097152, kFfComb = 16777216, kFfRichText = 33554432;
// Distance of the control points, as a share of the radius, at which one cubic Bézier curve
// approximates a quarter circle: 4/3 * (sqrt(2) - 1).
constexpr double kBezier = 0.5522847498307936;
// The longest first script line read for formatting.
constexpr size_t kMaxScriptLine = 4096;

bool IsNonEmptyString(const CObjectPtr& p) { return !p.IsNull() && p->IsString() && p->GetStringValue().GetLength() > 0; }

// Decodes a string object to UTF-16. Null, an object that is not a string and text that cannot be
// decoded give an empty string, so callers test only for empty. Copying stops at the first zero
// unit, which cuts text with an embedded zero.
std::u16string TextOf(const CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return std::u16string();
    CTextString text(p->GetStringValue());
    const unsigned short* sz = text.GetUnicode();
    std::u16string s;
    if (sz != nullptr)
        for (; *sz != 0; ++sz)
            s.push_back(static_cast<char16_t>(*sz));
    return s;
}

// The pointer belongs to s and is valid only until s is changed or destroyed. The cast relies on
// char16_t and unsigned short having the same width.
const unsigned short* U(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }
int N(const std::u16string& s) { return static_cast<int>(s.size()); }

// The first line of a JavaScript action's script, or false when it cannot be read.
bool ReadFirstScriptLine(const CObjectPtr& pAction, std::u16string& line) {
    // The script may be a string or a stream; both end up in bytes and share the decoding below. A
    // missing JS entry or another type gives false and leaves line untouched.
    CObjectPtr pJS = pAction.IsNull() ? CObjectPtr() : pAction["JS"];
    if (pJS.IsNull())
        return false;
    CString bytes;
    if (pJS->IsString()) {
        bytes = pJS->GetStringValue();
    } else if (pJS->IsStream()) {
        BSE::CObjectPtr<IByteStream> pStream(pJS->GetStream());
        if (pStream.IsNull())
            return false;
        std::string data;
        unsigned char buffer[512];
        // The size is tested before a read, so the last chunk can pass the limit: 4000 bytes plus
        // a chunk of 512 make 4512, which the std::min below cuts back to 4096.
        while (data.size() < kMaxScriptLine) {
            const size_t n = pStream->Read(buffer, sizeof buffer);
            if (n == 0)
                break;
            data.append(reinterpret_cast<const char*>(buffer), n);
        }
        bytes = CString(data.data(), static_cast<int>(std::min(data.size(), kMaxScriptLine)));
    } else {
        return false;
    }
    // Wrapping the bytes in a string object sends stream scripts through the same text decoding as
    // string scripts.
    line = TextOf(CObjectPtr(new CStringObject(bytes)));
    // A script that starts with a line break gives an empty line and still counts as read.
    const size_t nEnd = line.find_first_of(u"\r\n");
    if (nEnd != std::u16string::npos)
        line.resize(nEnd);
    return true;
}

// Adds a closed circle around the origin to the current path without painting it. The caller first
// moves the origin to the centre with ConcatMatrix and afterwards calls Fill or Stroke. It holds a
// reference, so the generator must outlive it.
struct SCircleDrawer {
    CAPGenerator& g;
    void Circle(double r) {
        // Four curves, one for each quadrant, run counter-clockwise from (r, 0). With r = 10 the
        // control points lie about 5.52 from the axis points.
        const double k = kBezier * r;
        g.MoveTo(r, 0);
        g.CurveTo(r, k, k, r, 0, r);
        g.CurveTo(-k, r, -r, k, -r, 0);
        g.CurveTo(-r, -k, -k, -r, 0, -r);
        g.CurveTo(k, -r, r, -k, r, 0);
        g.ClosePath();
    }
};

// One component from 0 (black) to 1 (white). The fill or stroke colour space must have been set to
// GetStandardColorSpace(0) before this value is used.
DOC::CColorValue Gray(double v) {
    DOC::CColorValue c;
    c.m_nCount = 1;
    c.m_aComponents[0] = v;
    return c;
}

// Three components from 0 to 1, to be used after GetStandardColorSpace(1) has been selected.
DOC::CColorValue Rgb(double r, double g, double b) {
    DOC::CColorValue c;
    c.m_nCount = 3;
    c.m_aComponents[0] = r, c.m_aComponents[1] = g, c.m_aComponents[2] = b;
    return c;
}

} // namespace

// Turns finished drawing operators into an indirect form XObject and returns it, or null when
// there is no file, no object can be created or the encoding fails. It does not attach the form to
// an annotation; CreateAppearance does that with SetAppearance.
CObjectPtr WriteAppearanceForm(CDocument* pDocument, BSE::CMemoryStream* pData, const CObjectPtr& pResources,
                               const BSE::CRect& bbox, const double* pMatrix) {
    CFileImpl* pFile = pDocument != nullptr ? pDocument->GetFile() : nullptr;
    if (pFile == nullptr)
        return CObjectPtr();
    CObjectPtr pForm = pFile->CreateIndirectObject(0, 0, 3);
    if (pForm.IsNull())
        return pForm;
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("Resources", pResources);
    pForm->AddEntry("BBox", CreateRectArray(bbox));
    // Without a Matrix entry PDF assumes the identity, so unrotated forms simply pass null.
    if (pMatrix != nullptr) {
        CObjectPtr pArray(new CArrayObject());
        for (int i = 0; i < 6; ++i)
            pArray->Add(CObjectPtr(new CRealObject(pMatrix[i])));
        pForm->AddEntry("Matrix", pArray);
    }
    // The stream has just been written to, so it is reset before Encode reads it.
    pData->Reset();
    if (!pForm->Encode(pData, "FlateDecode", nullptr))
        return CObjectPtr();
    return pForm;
}

// False has two meanings here. Either the work stopped and no new appearance was stored, or the
// form was stored but may not look right, which bResult records. A caller cannot take false as
// proof that the appearance is unchanged.
bool CWidgetAnnotation::CreateAppearance(int nKind, const char* szState, bool bStandardFonts) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown)
        return false;
    const int nType = GetFieldType();
    if (nType == 4)
        return false;
    // Widgets that are not shown, and fields of type 3, get a null appearance in place of a drawn
    // one, and that counts as success.
    if ((m_nFlags & (eAnnotFlagHidden | eAnnotFlagNoView)) != 0 || nType == 3) {
        SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    const int nObj = m_pObject.IsNull() ? 0 : m_pObject->GetObjNumber();
    const int ff = GetFieldFlags();
    CObjectPtr pCatalog = m_pDocument->GetCatalog();
    CObjectPtr pAcroForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
    // An AcroForm of the wrong type is treated as absent, so the code below can read and add
    // entries after a null test alone.
    if (!pAcroForm.IsNull() && !pAcroForm->IsDictionary())
        pAcroForm = CObjectPtr();
    CObjectPtr pV = GetInheritableFieldAttribute("V", pAcroForm.Get());
    CObjectPtr pFormat = GetAdditionalAction("F");
    bool bResult = true;
    // These combinations are refused only when there is text to lay out. With an empty value the
    // same field still gets its frame.
    if (nType == 1 && IsNonEmptyString(pV)) {
        if (((ff & kFfMultiline) != 0 && (ff & kFfComb) != 0) ||
            ((ff & kFfRichText) != 0 && IsNonEmptyString(GetFieldEntry("DS")))) {
            BSE_TRACE("E", kWidgetComponent, "Failed to create appearance stream for text field Widget annotation, flags=%d, obj=%d.", ff, nObj);
            return false;
        }
    }
    // The drawing goes on after this and the next check; only the result is lowered to false.
    if (nType == 2 && (ff & kFfMultiSelect) != 0) {
        BSE_TRACE("I", kWidgetComponent, "Appearance for Widget annotation of type Ch may be faulty because MultiSelect field-flag is set.");
        bResult = false;
    }
    if (nType != 1 && !pFormat.IsNull()) {
        BSE_TRACE("I", kWidgetComponent, "Appearance for Widget annotation of type %d may be faulty because AA contains F (JavaScript formatting action).", nType);
        bResult = false;
    }

    // The operators go to pData and the resources they name to pResources. WriteAppearanceForm
    // later joins the two in one form, so both must come from this same generator.
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    CObjectPtr pResources(new CDictionaryObject());
    CAPGenerator g(m_pDocument, pResources.Get(), pData.Get(), bStandardFonts);
    const bool bHasMK = !m_pObject.IsNull() && !m_pObject["MK"].IsNull() && m_pObject["MK"]->IsDictionary();
    // Brings the angle into 0 to 359, as % keeps the sign in C++: -90 becomes 270 and 450 becomes
    // 90. An angle that is no multiple of 90 matches no matrix below and is drawn upright.
    const int nRotation = bHasMK ? ((m_pCharacts->GetRotation() % 360) + 360) % 360 : 0;
    double w = m_rect.x2 - m_rect.x1, h = m_rect.y2 - m_rect.y1;
    // The content is laid out upright in a box with its sides exchanged and is turned by the
    // form's matrix at the end. A widget of 100 by 20 with rotation 90 is drawn in a box of 20 by
    // 100.
    if (nRotation == 90 || nRotation == 270)
        std::swap(w, h);
    const BSE::CRect box(0, 0, w, h);
    // A PDF clip takes effect only once the path has been ended, hence EndPath. What is drawn
    // later, including a list row that is only partly visible, is cut at the box.
    g.Rectangle(0, 0, w, h);
    g.Clip();
    g.EndPath();
    // Radio buttons are left out of the rectangle below, since DrawButton paints their background
    // and border as circles. The push button flag takes precedence over the radio flag, as it does
    // there.
    const bool bRadio = nType == 0 && (ff & kFfPushbutton) == 0 && (ff & kFfRadio) != 0;
    if (bHasMK && !bRadio) {
        const DOC::CColorValue* pBG = m_pCharacts->GetBackgroundColor();
        const DOC::CColorValue* pBC = m_pCharacts->GetBorderColor();
        // Both colours are set before the rectangle, because PDF allows no colour operators
        // between building a path and painting it. A colour that is missing or that the generator
        // rejects drops just its own part, fill or stroke.
        const bool bFill = pBG != nullptr && g.SetOutputFillColor(*pBG);
        const bool bStroke = pBC != nullptr && g.SetOutputStrokeColor(*pBC);
        if (bFill || bStroke) {
            g.Rectangle(0, 0, w, h);
            if (bFill && bStroke)
                g.FillAndStroke();
            else if (bStroke)
                g.Stroke();
            else
                g.Fill();
        }
    }
    CObjectPtr pDA = GetInheritableFieldAttribute("DA", pAcroForm.Get());
    CString da;
    // Without a usable DA a default is taken and also written to the AcroForm, together with the
    // Helv font it names, so this branch changes the document and not only the annotation. An
    // existing Helv entry is kept.
    if (pDA.IsNull() || !pDA->IsString()) {
        da = CString("/Helv 0 Tf 0 g");
        if (!pAcroForm.IsNull()) {
            pAcroForm->AddEntry("DA", CObjectPtr(new CStringObject(da)));
            CObjectPtr pDR = pAcroForm["DR"];
            if (pDR.IsNull() || !pDR->IsDictionary()) {
                pDR = new CDictionaryObject();
                pAcroForm->AddEntry("DR", pDR);
            }
            CObjectPtr pFonts = pDR["Font"];
            if (pFonts.IsNull() || !pFonts->IsDictionary()) {
                pFonts = new CDictionaryObject();
                pDR->AddEntry("Font", pFonts);
            }
            if (pFonts["Helv"].IsNull()) {
                CFont* pHelvetica = m_pDocument->GetHelvetica();
                if (pHelvetica != nullptr && pHelvetica->GetDictionary() != nullptr)
                    pFonts->AddEntry("Helv", CObjectPtr(pHelvetica->GetDictionary()));
            }
            pAcroForm->SetDirty(true);
            // The AcroForm can be a direct dictionary inside the catalog, so the catalog is marked
            // as well.
            pCatalog->SetDirty(true);
            m_pDocument->SetChanged();
        }
    } else {
        da = pDA->GetStringValue();
    }

    if (nType == 1) {
        std::u16string value = TextOf(pV);
        if (!value.empty()) {
            // Masking happens before formatting and measuring, so the text drawn below is built
            // from asterisks and not from the stored value.
            if ((ff & kFfPassword) != 0)
                value.assign(static_cast<size_t>(pV->GetStringValue().GetLength()), u'*');
            // Stays 0 without a script. A negative result keeps the unformatted value and lowers
            // the result; otherwise the formatted text replaces it, and 1 or 2 also choose the
            // colour below.
            int nFormat = 0;
            std::u16string line;
            if (!pFormat.IsNull() && IsName(pFormat["S"].Get(), "JavaScript") && ReadFirstScriptLine(pFormat, line)) {
                std::u16string formatted;
                nFormat = ApplyNumberFormatScript(formatted, U(value), U(line));
                if (nFormat < 0) {
                    BSE_TRACE("I", kWidgetComponent, "Unable to perform JavaScript formatting action for Widget annotation.");
                    bResult = false;
                } else {
                    value = formatted;
                }
            }
            // The Tx marks enclose the variable text, which viewers replace when the value is
            // edited. The frame drawn above stays outside them.
            g.BeginMarkedContent("Tx", nullptr, 0);
            if (!g.ApplyDefaultAppearance(da, U(value)))
                return false;
            // This must follow ApplyDefaultAppearance to override the colour from DA: 1 draws in
            // red, 2 in black.
            if (nFormat == 1 || nFormat == 2) {
                g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(1));
                g.SetFillColor(Rgb(nFormat == 1 ? 1 : 0, 0, 0));
            }
            CObjectPtr pMaxLen = GetInheritableFieldAttribute("MaxLen", pAcroForm.Get());
            CObjectPtr pQ = GetInheritableFieldAttribute("Q", pAcroForm.Get());
            const int nQ = !pQ.IsNull() && pQ->IsInteger() ? static_cast<int>(pQ->GetIntegerValue()) : 0;
            const int nMaxLen = !pMaxLen.IsNull() && pMaxLen->IsInteger() ? static_cast<int>(pMaxLen->GetIntegerValue()) : 0;
            // Comb layout needs a positive MaxLen to divide the box into cells. Without it the
            // text is drawn as an ordinary text box, where Q applies.
            if ((ff & kFfComb) != 0 && nMaxLen > 0)
                g.DrawCombText(box, U(value), N(value), nMaxLen);
            else if (!g.DrawTextBox(box, U(value), N(value), (ff & kFfMultiline) != 0, nQ))
                bResult = false;
            g.EndMarkedContent();
        }
    } else if (nType == 2 && (ff & kFfCombo) != 0) {
        // An array value is reduced to its first element, as a combo box shows a single text.
        CObjectPtr pValue = pV;
        if (!pValue.IsNull() && pValue->IsArray())
            pValue = pValue[0];
        std::u16string text = TextOf(pValue);
        if (!text.empty()) {
            CObjectPtr pOpt = GetFieldEntry("Opt");
            const int nOpt = !pOpt.IsNull() && pOpt->IsArray() ? pOpt->GetSize() : 0;
            // Opt can pair an export value with a display text. With V "DE" and the entry ["DE",
            // "Germany"] the box shows "Germany". If no pair matches, the value itself is shown,
            // which also covers plain string entries and typed text.
            for (int i = 0; i < nOpt; ++i) {
                CObjectPtr pEntry = pOpt[i];
                if (!pEntry.IsNull() && pEntry->IsArray() && pEntry->GetSize() == 2 && !pEntry[0].IsNull() &&
                    pEntry[0]->IsString() && !pEntry[1].IsNull() && pEntry[1]->IsString() &&
                    pEntry[0]->GetStringValue() == pValue->GetStringValue()) {
                    text = TextOf(pEntry[1]);
                    break;
                }
            }
        }
        if (!text.empty()) {
            g.BeginMarkedContent("Tx", nullptr, 0);
            if (!g.ApplyDefaultAppearance(da, U(text)))
                return false;
            CObjectPtr pQ = GetInheritableFieldAttribute("Q", pAcroForm.Get());
            const int nQ = !pQ.IsNull() && pQ->IsInteger() ? static_cast<int>(pQ->GetIntegerValue()) : 0;
            if (!g.DrawTextBox(box, U(text), N(text), (ff & kFfMultiline) != 0, nQ))
                bResult = false;
            g.EndMarkedContent();
        }
    } else if (nType == 2) {
        if (!DrawListBox(g, box, da, pV))
            return false;
    } else if (nType == 0) {
        const int nButton = DrawButton(g, box, da, nKind, szState, ff, nObj, bHasMK);
        if (nButton < 0)
            return false;
        // Code 2 returns before SetAppearance, so the appearance already present is kept and the
        // operators written so far are dropped.
        if (nButton == 2)
            return true;
        if (nButton == 0)
            bResult = false;
    }
    // The generator must be finished before WriteAppearanceForm reads its data.
    g.Close();
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    const double* pMatrix = nullptr;
    // Rotation 90 maps (x, y) to (-y, x), a counter-clockwise turn. A box of 20 by 100 then covers
    // x from -100 to 0 and y from 0 to 20. No translation is needed, because viewers fit the
    // transformed box into the annotation's rectangle.
    if (nRotation == 90)
        matrix[0] = 0, matrix[1] = 1, matrix[2] = -1, matrix[3] = 0, pMatrix = matrix;
    else if (nRotation == 180)
        matrix[0] = -1, matrix[3] = -1, pMatrix = matrix;
    else if (nRotation == 270)
        matrix[0] = 0, matrix[1] = -1, matrix[2] = 1, matrix[3] = 0, pMatrix = matrix;
    CObjectPtr pForm = WriteAppearanceForm(m_pDocument, pData.Get(), pResources, box, pMatrix);
    if (pForm.IsNull())
        return false;
    SetAppearance(nKind, szState, pForm);
    return bResult;
}

// Works out the visible rows and their selection first, then draws the highlights and the texts
// over them. It relies on the box starting at the origin, so x2 and y2 serve as width and height.
// False means that the default appearance could not be applied.
bool CWidgetAnnotation::DrawListBox(CAPGenerator& g, const BSE::CRect& box, const CString& da, const CObjectPtr& pV) {
    CObjectPtr pOpt = GetFieldEntry("Opt");
    if (pOpt.IsNull() || !pOpt->IsArray()) {
        BSE_TRACE("E", kWidgetComponent, "Failed to create appearance for list box field: missing Opt.");
        return true;
    }
    const double w = box.x2, h = box.y2;
    // The font size is needed for the row layout before the generator applies the default
    // appearance, so DA is parsed separately here.
    CDAParser parser(m_pDocument, reinterpret_cast<const char*>(da.GetData()), static_cast<int>(da.GetLength()));
    parser.Parse();
    // Size 0 asks for automatic sizing; the list uses 12 instead. The same value is set on the
    // generator below, so that row height and glyph size agree.
    const double s = parser.GetFontSize() > 0 ? parser.GetFontSize() : 12;
    const double lh = 1.156 * s;
    CObjectPtr pTI = GetFieldEntry("TI");
    const int nOpt = pOpt->GetSize();
    int t = !pTI.IsNull() && pTI->IsInteger() ? static_cast<int>(pTI->GetIntegerValue()) : 0;
    // A top index outside the list is clamped: with 10 options, 50 becomes 10 and no rows are left
    // to draw.
    t = std::max(0, std::min(t, nOpt));
    // Counts the full rows and adds one that may be cut at the lower edge. With h = 60 and size 12
    // the row height is 13.872, 59 / 13.872 gives 4, so up to 5 rows are drawn. The comparison is
    // made in double, so a huge quotient is not cast to int.
    const double dVisible = std::floor((h - 1) / lh);
    const int r = dVisible < static_cast<double>(nOpt - t) ? std::max(0, static_cast<int>(dVisible) + 1) : nOpt - t;
    std::vector<bool> selected(static_cast<size_t>(r), false);
    bool bByV = true;
    CObjectPtr pI = GetFieldEntry("I");
    if (!pI.IsNull() && pI->IsArray()) {
        bByV = false;
        for (int i = 0; i < pI->GetSize(); ++i) {
            CObjectPtr p = pI[i];
            if (p.IsNull() || !p->IsInteger() || p->GetIntegerValue() < 0 || p->GetIntegerValue() >= r) {
                std::fill(selected.begin(), selected.end(), false);
                bByV = true;
                break;
            }
            selected[static_cast<size_t>(p->GetIntegerValue())] = true;
        }
    }
    std::vector<std::u16string> texts(static_cast<size_t>(r));
    for (int i = 0; i < r; ++i) {
        CObjectPtr pEntry = pOpt[t + i];
        // A plain entry serves as both export value and display text. In an array the first
        // element is compared with V and the second, if there is one, is shown.
        CObjectPtr pExport = pEntry, pDisplay = pEntry;
        if (!pEntry.IsNull() && pEntry->IsArray()) {
            pExport = pEntry[0];
            pDisplay = pEntry->GetSize() > 1 ? pEntry[1] : pEntry[0];
        }
        texts[static_cast<size_t>(i)] = TextOf(pDisplay);
        if (!bByV || pExport.IsNull() || !pExport->IsString() || pV.IsNull())
            continue;
        if (pV->IsString()) {
            selected[static_cast<size_t>(i)] = pV->GetStringValue() == pExport->GetStringValue();
        } else if (pV->IsArray()) {
            for (int k = 0; k < pV->GetSize(); ++k) {
                CObjectPtr p = pV[k];
                if (!p.IsNull() && p->IsString() && p->GetStringValue() == pExport->GetStringValue())
                    selected[static_cast<size_t>(i)] = true;
            }
        }
    }
    g.BeginMarkedContent("Tx", nullptr, 0);
    if (std::find(selected.begin(), selected.end(), true) != selected.end()) {
        g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(1));
        g.SetFillColor(Rgb(153.0 / 255, 193.0 / 255, 218.0 / 255));
        // The highlights form one path with a single fill and come before the text, which would
        // otherwise be covered. With h = 60 and size 12 the first bar reaches from y = 45.128 to
        // 59.
        for (int i = 0; i < r; ++i)
            if (selected[static_cast<size_t>(i)])
                g.Rectangle(1, h - 1 - (i + 1) * lh, w - 2, lh);
        g.Fill();
    }
    if (!g.ApplyDefaultAppearance(da, nullptr))
        return false;
    if (g.GetRequestedState().m_dFontSize == 0)
        g.SetFontSize(12);
    g.BeginText();
    // First baseline, measured from the top edge less 1: with h = 60 and size 12 it is 60 - 1 -
    // 11.388 = 47.612.
    double y = h - 1 - 0.949 * s;
    const bool bNonSymbolic = g.IsFontNonSymbolic();
    for (int i = 0; i < r; ++i) {
        const std::u16string& text = texts[static_cast<size_t>(i)];
        if (!text.empty()) {
            g.SetTextPosition(2, y);
            g.ShowText(U(text), nullptr, N(text), bNonSymbolic);
        }
        // Moves down for empty texts too, so that the rows stay aligned with their highlights.
        y -= lh;
    }
    g.EndText();
    g.EndMarkedContent();
    return true;
}

// 1 drawn, 0 drawn but doubtful, -1 failed (nothing stored), 2 nothing to do (true, nothing
// stored).
int CWidgetAnnotation::DrawButton(CAPGenerator& g, const BSE::CRect& box, const CString& da, int nKind,
                                  const char* szState, int ff, int nObj, bool bHasMK) {
    const double w = box.x2, h = box.y2;
    // The cast gives null for a border of another class. nStyle is then -1, as it is without a BS
    // entry, and the tests below treat that like styles 0, 1 and 4.
    auto* pStyle = dynamic_cast<CAnnotBorderStyle*>(m_pBorder.Get());
    const bool bHasBS = pStyle != nullptr && !m_pObject.IsNull() && !m_pObject["BS"].IsNull();
    const int nStyle = bHasBS ? pStyle->m_nStyle : -1;
    const double dBorder = m_pBorder.IsNull() ? 0 : m_pBorder->m_dWidth;
    if ((ff & kFfPushbutton) != 0) {
        if (!bHasMK) {
            BSE_TRACE("D", kWidgetComponent, "Created empty appearance for push-button Widget annotation because of missing appearance characteristics dictionary.");
            return 1;
        }
        const CString& caption = m_pCharacts->GetCaption();
        // With neither caption nor icon the frame already drawn is the complete appearance. An
        // icon without a caption fails, while an icon beside a caption is ignored.
        if (caption.GetLength() == 0) {
            if (!m_pCharacts->GetIcon().IsNull()) {
                BSE_TRACE("E", kWidgetComponent, "Failed to create appearance stream for button Widget annotation because of icon, flags=%d, obj=%d.", ff, nObj);
                return -1;
            }
            return 1;
        }
        const std::u16string text = TextOf(CObjectPtr(new CStringObject(caption)));
        if (!g.ApplyDefaultAppearance(da, U(text)))
            return -1;
        // The last argument is the alignment that fields take from Q; 1 centres the caption.
        return g.DrawTextBox(box, U(text), N(text), false, 1) ? 1 : 0;
    }
    SCircleDrawer circle{g};
    if ((ff & kFfRadio) != 0) {
        if ((ff & kFfReadOnly) != 0)
            return 2;
        if (nKind == eAppearanceRollover) {
            BSE_TRACE("E", kWidgetComponent, "Creation of rollover appearance stream for radio button not supported, obj=%d.", nObj);
            return -1;
        }
        if (szState == nullptr) {
            BSE_TRACE("E", kWidgetComponent, "Appearance stream for radio button cannot be created without appearance state, obj=%d", nObj);
            return -1;
        }
        const double rw = std::fabs(m_rect.x2 - m_rect.x1) / 2, rh = std::fabs(m_rect.y2 - m_rect.y1) / 2;
        // The smaller half side keeps the circle inside the rectangle: 20 by 12 gives a radius of
        // 6.
        const double r = std::min(rw, rh);
        if (nKind == eAppearanceDown) {
            g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(1));
            g.SetFillColor(Rgb(0.749023, 0.250977, 0.250977));
        } else {
            // The normal circle is filled with the background colour of MK, as viewers fill
            // it; white without one.
            const DOC::CColorValue* pBG = bHasMK ? m_pCharacts->GetBackgroundColor() : nullptr;
            if (pBG == nullptr || !g.SetOutputFillColor(*pBG)) {
                g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(0));
                g.SetFillColor(Gray(1));
            }
        }
        // Styles 2 and 3 draw the circle whatever the border width. The others need a positive
        // width and, when MK exists, a border colour in it. Without the circle the selection dot
        // can still be drawn.
        bool bDraw;
        if (nStyle == 2 || nStyle == 3)
            bDraw = true;
        else if (nStyle == -1 || nStyle == 0 || nStyle == 1 || nStyle == 4)
            bDraw = dBorder > 0 && !(bHasMK && m_pCharacts->GetBorderColor() == nullptr);
        else
            bDraw = false;
        if (bHasMK && m_pCharacts->GetBorderColor() != nullptr)
            g.SetOutputStrokeColor(*m_pCharacts->GetBorderColor());
        if (bDraw) {
            // Restoring the state undoes the shift to the centre, so that the next matrix starts
            // again from the box's corner.
            g.SaveGraphicsState();
            g.ConcatMatrix(1, 0, 0, 1, rw, rh);
            circle.Circle(r);
            g.Fill();
            // A line is painted half its width to each side of its path. At PDF's default width of
            // 1, the reduced radius puts its outer edge exactly on the circle.
            circle.Circle(r - 0.5);
            g.Stroke();
            g.RestoreGraphicsState();
            if (nKind == eAppearanceNormal) {
                g.SetOutputStrokeColorSpace(m_pDocument->GetStandardColorSpace(0));
                g.SetStrokeColor(Gray(0.501953));
            }
            g.SaveGraphicsState();
            // Turns the axes by 45 degrees around the centre (0.7071 is the cosine and sine). The
            // arc through (0, u) becomes the upper left half of the ring and the second arc the
            // lower right half, which give the shading its two tones.
            g.ConcatMatrix(0.7071, 0.7071, -0.7071, 0.7071, rw, rh);
            const double u = r - 1.5, k = kBezier * u;
            g.MoveTo(u, 0);
            g.CurveTo(u, k, k, u, 0, u);
            g.CurveTo(-k, u, -u, k, -u, 0);
            g.Stroke();
            g.SetOutputStrokeColorSpace(m_pDocument->GetStandardColorSpace(0));
            g.SetStrokeColor(Gray(nKind == eAppearanceDown ? 1 : 0.75293));
            g.MoveTo(-u, 0);
            g.CurveTo(-u, -k, -k, -u, 0, -u);
            g.CurveTo(k, -u, u, -k, u, 0);
            g.Stroke();
            g.RestoreGraphicsState();
        }
        // A state name other than "Off" counts as selected. The dot's radius is r / 2 - 1, so 4
        // for r = 10. It is the last thing drawn, which is why its matrix is not enclosed in a
        // save and restore.
        if (std::string(szState) != "Off") {
            g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(0));
            g.SetFillColor(Gray(0));
            g.ConcatMatrix(1, 0, 0, 1, rw, rh);
            circle.Circle(r / 2 - 1);
            g.Fill();
        }
        return 1;
    }
    // Check box.
    if ((ff & kFfReadOnly) != 0)
        return 2;
    if (nKind == eAppearanceRollover) {
        BSE_TRACE("E", kWidgetComponent, "Creation of rollover appearance stream for check box not supported, obj=%d.", nObj);
        return -1;
    }
    const double dBackground = nKind == eAppearanceDown ? 0.75293 : 1;
    // With MK, CreateAppearance has already painted the frame, so a box is added only for styles 2
    // and 3. Without MK a positive border width is enough for the remaining styles.
    const bool bOwnBox = nStyle == 2 || nStyle == 3 ||
                         ((nStyle == -1 || nStyle == 0 || nStyle == 1 || nStyle == 4) && dBorder > 0 && !bHasMK);
    if (bOwnBox) {
        g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(0));
        g.SetFillColor(Gray(dBackground));
        g.Rectangle(0, 0, w, h);
        g.Fill();
        // The inset of half a unit keeps a line of width 1 whole inside the clip along the box.
        g.Rectangle(0.5, 0.5, w - 1, h - 1);
        g.Stroke();
    }
    if (szState == nullptr)
        return 1;
    // If another state besides "Off" already has an appearance of this kind, that one is taken as
    // the checked state, and the state asked for gets the box without a symbol.
    for (const auto& entry : m_states)
        if (entry.first != szState && entry.first != "Off" && !entry.second[static_cast<size_t>(nKind) % 3].IsNull())
            return 1;
    if (std::string(szState) == "Off")
        return 1;
    // Narrows the clip by 1 on each side so that the symbol cannot paint over the border.
    g.Rectangle(1, 1, w - 2, h - 2);
    g.Clip();
    g.EndPath();
    g.SetOutputFillColorSpace(m_pDocument->GetStandardColorSpace(0));
    // Black comes first as the fallback; a colour in DA replaces it. The font from DA is in turn
    // replaced by ZapfDingbats below, so this order matters.
    g.SetFillColor(Gray(0));
    g.ApplyDefaultAppearance(da, nullptr);
    const CString& caption = bHasMK ? m_pCharacts->GetCaption() : CString();
    // The first byte of the caption is a ZapfDingbats character code, and '4' is that font's check
    // mark. The cast to unsigned char keeps codes above 127 from turning into large values by sign
    // extension.
    const unsigned short nSymbol = caption.GetLength() > 0 ? static_cast<unsigned char>(caption.GetData()[0]) : '4';
    if (g.SelectFont(&g_standardFonts[eZapfDingbats], nullptr, 0) == nullptr)
        return -1;
    g.DrawCheckSymbol(box, nSymbol);
    return 1;
}

} // namespace PDF
