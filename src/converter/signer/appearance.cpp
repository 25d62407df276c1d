// The appearance of a visible signature: a blank form and a content form (background, image,
// two text blocks) combined into a frame form, wrapped once more for the page rotation.
#include <cmath>
#include <cstring>

#include "base/messagecodes.h"
#include "converter/signer/signer.h"
#include "base/text.h"
#include "fonts/installed/fontcollection.h"
#include "images/object/image.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/document/page.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/library.h"
#include "pdf/objects/name.h"
#include "pdf/objects/error.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// The result points into the string's own buffer, so the string must outlive it and stay unchanged
// while it is in use.
const unsigned short* AppU16(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// Four bytes per UTF-16 unit is more than UTF-8 can need, so the conversion has room and the
// string is then cut to the returned length. "A€" gets a buffer of 12 bytes and uses 4.
std::string AppUtf8(const std::u16string& s) {
    std::string out(s.size() * 4 + 4, '\0');
    out.resize(BSE::Utf16ToUtf8(AppU16(s), BSE::kZeroTerminated, &out[0], out.size()));
    return out;
}

// A single space is the way to switch a text block off: PrepareTexts replaces an empty text with a
// default, but leaves " " alone and then finds it not shown.
bool IsShown(const std::u16string& s) { return !s.empty() && s != u" "; }

// Red sits in the lowest byte: 0xFF8000 gives 0, 128/255 and 1 for red, green and blue. A negative
// number means no colour, and callers recognise it by a component count that is not above zero.
DOC::CColorValue RgbValue(int32_t n) {
    DOC::CColorValue value;
    if (n < 0)
        return value;
    value.m_nCount = 3;
    value.m_aComponents[0] = (n & 0xFF) / 255.0;
    value.m_aComponents[1] = ((n >> 8) & 0xFF) / 255.0;
    value.m_aComponents[2] = ((n >> 16) & 0xFF) / 255.0;
    return value;
}

// A new form of the output with unfiltered content.
CObjectPtr NewForm(CFileImpl* pFile, const BSE::CRect& bbox, const char* szContent) {
    CObjectPtr pForm = pFile->CreateIndirectObject(0, 0, 3);
    if (pForm.IsNull())
        return pForm;
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("BBox", CreateRectArray(bbox));
    // With null content the form has no stream data yet, and the caller must call Encode itself
    // before flushing, as BuildAppearance does for the content form.
    if (szContent != nullptr) {
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
        pData->Write(reinterpret_cast<const unsigned char*>(szContent), std::strlen(szContent));
        pData->Reset();
        pForm->Encode(pData.Get(), nullptr, nullptr);
    }
    return pForm;
}

// The entry names must equal the operands of the Do operators in the content of the form that
// receives these resources.
CObjectPtr XObjectResources(std::initializer_list<std::pair<const char*, CObjectPtr>> entries) {
    CObjectPtr pXObjects(new CDictionaryObject());
    for (const auto& entry : entries)
        pXObjects->AddEntry(entry.first, entry.second);
    CObjectPtr pResources(new CDictionaryObject());
    pResources->AddEntry("XObject", pXObjects);
    return pResources;
}

} // namespace

// Tries the sources in a fixed order: font program, file, installed font. A non-empty program
// settles the matter, so the name is not consulted even if CreateFont fails on it. Null tells
// PrepareTexts that no font was found.
CFont* CSigner::LoadSignatureFont(const std::u16string& name, const std::vector<unsigned char>& program) {
    CCreator* pCreator = GetCreator();
    if (!program.empty()) {
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(0, 8192));
        pStream->Write(program.data(), program.size());
        pStream->Reset();
        return pCreator->CreateFont(pStream.Get(), nullptr, "Identity-H", true, true);
    }
    if (name.empty())
        return nullptr;
    // The name is first tried as a file path and only then as the name of an installed font.
    const std::string path = AppUtf8(name);
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (pFile->IsValid())
        return pCreator->CreateFont(pFile.Get(), AppU16(name), "Identity-H", true, true);
    // The lookup key has no spaces, so "Times New Roman" is searched as "TimesNewRoman", and it is
    // cut to 79 units.
    std::u16string key;
    for (char16_t c : name)
        if (c != u' ')
            key += c;
    if (key.size() > 79)
        key.resize(79);
    CInstalledFontCollection* pFonts = CLibrary::GetInstance()->GetInstalledFontCollection();
    CInstalledFont* pInstalled = pFonts != nullptr ? pFonts->FindFont(AppU16(key)) : nullptr;
    if (pInstalled == nullptr || !pInstalled->IsUsable())
        return nullptr;
    return pCreator->GetFontFromInstalled(pInstalled, "Identity-H", true, true);
}

// Fills the record that BuildAppearance later draws from, so it has to run first for a visible
// signature. Fonts are loaded just for the blocks that are shown, and a shown block without a font
// makes the call fail after reporting the error.
bool CSigner::PrepareTexts(CSignatureSettings& s, SAppearance& ap) {
    // The default is stored in the settings themselves because the last fallback for the second
    // font reads this name again.
    if (s.m_fontName1.empty())
        s.m_fontName1 = u"Arial";
    ap.text1 = s.m_text1.empty() ? s.m_name : s.m_text1;
    ap.text2 = s.m_text2;
    if (ap.text2.empty()) {
        char date[64] = "";
        s.m_signingTime.Format(date, sizeof date, BSE::CDate::eKindPdf);
        std::u16string dateText;
        // The cast through unsigned char keeps a byte above 0x7F from being sign-extended into a
        // wrong UTF-16 unit.
        for (const char* p = date; *p != 0; ++p)
            dateText += static_cast<char16_t>(static_cast<unsigned char>(*p));
        // The line feeds inside this default become line breaks in DrawTextLines, so it yields at
        // least three lines.
        ap.text2 = (s.m_nType == CSignatureSettings::eDocMDP ? u"Digitally certified by " : u"Digitally signed by ") +
                   s.m_name + u"\nReason: " + s.m_reason + u"\nTime: " + dateText;
    }
    ap.bShow1 = IsShown(ap.text1);
    ap.bShow2 = IsShown(ap.text2);
    if (ap.bShow1) {
        ap.pFont1 = LoadSignatureFont(s.m_fontName1, s.m_fontProgram1);
        if (ap.pFont1 == nullptr) {
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kNameOfAFontResourceIs, "name", "Font1"));
            return false;
        }
    }
    if (ap.bShow2) {
        // The second block prefers its own program, then its own name, then the font already
        // loaded for the first block. The last branch covers a hidden first block, for which no
        // font was loaded above.
        if (!s.m_fontProgram2.empty())
            ap.pFont2 = LoadSignatureFont(std::u16string(), s.m_fontProgram2);
        else if (!s.m_fontName2.empty())
            ap.pFont2 = LoadSignatureFont(s.m_fontName2, s.m_fontProgram2);
        else if (ap.pFont1 != nullptr)
            ap.pFont2 = ap.pFont1;
        else
            ap.pFont2 = LoadSignatureFont(s.m_fontName1, s.m_fontProgram2);
        if (ap.pFont2 == nullptr) {
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kNameOfAFontResourceIs, "name", "Font2"));
            return false;
        }
    }
    return true;
}

// Draws text that may carry layout codes: a line feed starts a new line, and a tab followed by two
// numbers jumps to an absolute position. It must be called between BeginText and EndText. The
// position moves down by the font size plus 2 before the first line too, so the caller sets the
// top edge, not a baseline.
void CSigner::DrawTextLines(CContentGeneratorEx& generator, CFont* pFont, const unsigned short* szText, double dSize) {
    if (szText == nullptr)
        return;
    generator.SetFont(pFont);
    generator.SetFontSize(dSize);
    generator.MoveTextPosition(0, -dSize - 2);
    // pRun marks the start of the text not yet shown and p the read position. Each code that
    // flushes must also move pRun past itself, or the code would be drawn as a character.
    const unsigned short* pRun = szText;
    const unsigned short* p = szText;
    // Empty runs are skipped, so two line feeds in a row only move the position twice.
    auto show = [&](const unsigned short* pEnd) {
        if (pEnd > pRun)
            generator.ShowText(pRun, nullptr, static_cast<int>(pEnd - pRun), true);
    };
    // Reads an unsigned whole number and swallows the one character after it. For a tab followed
    // by "120 40 Name" the calls give 120 and 40 and leave "Name" as the next run. Without any
    // digit the result is 0.
    auto number = [&]() {
        double d = 0;
        // Accumulation stops once the value reaches 1e9; the next loop drops the digits that are
        // left, so they are not drawn as text.
        while (*p >= '0' && *p <= '9' && d < 1e9)
            d = d * 10 + (*p++ - '0');
        while (*p >= '0' && *p <= '9')
            ++p;
        // The terminating zero is not consumed, since the main loop needs it to stop.
        if (*p != 0)
            ++p;
        return d;
    };
    for (;;) {
        const unsigned short c = *p;
        if (c == 0) {
            show(p);
            return;
        }
        if (c == 0x0A) {
            show(p);
            generator.MoveTextPosition(0, -dSize - 2);
            pRun = ++p;
        } else if (c == 0x09) {
            show(p);
            ++p;
            const double x = number();
            const double y = number();
            generator.SetTextPosition(x, y);
            pRun = p;
        } else if (c == 0x0D) {
            pRun = ++p;
        } else {
            ++p;
        }
    }
}

// Returns the appearance dictionary with its /N entry, or null when the blank form cannot be
// created or the image cannot be used. Each form is flushed after its entries are complete, and
// the inner forms come before those that refer to them.
CObjectPtr CSigner::BuildAppearance(CSignatureSettings& s, SAppearance& ap, const CObjectPtr& pPage, bool bVisible) {
    CCreator* pOut = GetCreator();
    CFileImpl* pFile = GetOutputFile();
    const double w = s.m_rect.x2 - s.m_rect.x1, h = s.m_rect.y2 - s.m_rect.y1;
    const CCompliance* pCompliance = pOut->GetCompliance();

    // The content is just a PDF comment and paints nothing. This form is the whole appearance of
    // an invisible signature and the /n0 layer of a visible one.
    CObjectPtr pBlank = NewForm(pFile, BSE::CRect(0, 0, 100, 100), "% DSBlank\n");
    if (pBlank.IsNull())
        return CObjectPtr();
    if (pCompliance->IsPDFA() && pCompliance->GetPart() >= 2)
        pBlank->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    pBlank->Flush();
    if (!bVisible) {
        CObjectPtr pAP(new CDictionaryObject());
        pAP->AddEntry("N", pBlank);
        return pAP;
    }

    // The content form.
    CObjectPtr pContent = NewForm(pFile, BSE::CRect(0, 0, w, h), nullptr);
    CObjectPtr pResources(new CDictionaryObject());
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    {
        // The generator writes operators to pData and collects the resources they use in
        // pResources. Its block ends before either is attached to the form, so both are complete
        // by then.
        CContentGeneratorEx g(pOut, pResources.Get(), pData.Get());
        g.SaveGraphicsState();
        g.SetLineWidth(s.m_dLineWidth);
        g.SetLineJoin(0);
        g.SetLineCap(0);
        g.SetMiterLimit(4);
        g.SetDashPattern(nullptr, 0, 0);
        CColorSpace* pRGB = pOut->GetColorSpace(1);
        if (!s.m_imagePath.empty()) {
            const std::string path = AppUtf8(s.m_imagePath);
            BSE::CObjectPtr<BSE::CFileStream> pFileStream(
                new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, m_pErrorContext));
            CImage image;
            if (pFileStream->IsValid())
                image = pOut->CreateSignatureImage(pFileStream.Get());
            if (image.IsNull() || image.GetWidth() <= 0 || image.GetHeight() <= 0) {
                g.Close();
                BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kUnableToOpenSignatureBackgroundImage, "path", path.c_str()));
                return CObjectPtr();
            }
            // An image with a soft mask brings transparency onto the page, which in PDF/A needs a
            // defined blending colour space when no output intent supplies one. This step
            // therefore changes the page dictionary itself. A transparency group that the page
            // already has is left as it is.
            if (pCompliance->IsPDFA() && !image.GetSMask().IsNull() && pOut->GetOutputIntentModel() == 0) {
                CObjectPtr pGroup = pPage["Group"];
                CObjectPtr pS = pGroup.IsNull() ? CObjectPtr() : pGroup["S"];
                if (pS.IsNull() || !pS->IsName() || std::strcmp(pS->GetName(), "Transparency") != 0) {
                    CObjectPtr pNew(new CDictionaryObject());
                    pNew->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
                    if (pRGB != nullptr && pRGB->GetObject() != nullptr)
                        pNew->AddEntry("CS", CObjectPtr(pRGB->GetObject()));
                    else
                        pNew->AddEntry("CS", CObjectPtr(new CNameObject("DeviceRGB")));
                    pPage->AddEntry("Group", pNew);
                }
            }
            // Fits the image inside the border while keeping its proportions. With a 200 by 100
            // rectangle, line width 2 and a 400 by 100 image, m is 4, sx is 0.49 and sy is 0.96,
            // so the image becomes 196 by 49 and is placed at (2, 25.5).
            const double m = 2 * s.m_dLineWidth;
            const double iw = image.GetWidth(), ih = image.GetHeight();
            const double sx = (w - m) / iw, sy = (h - m) / ih;
            const double dw = sx < sy ? w - m : iw * sy;
            const double dh = sx < sy ? ih * sx : h - m;
            g.SaveGraphicsState();
            // An image fills the unit square in PDF, so the matrix carries the full size as well
            // as the centring offset. The save and restore around it keep this scaling away from
            // the text.
            g.ConcatMatrix(dw, 0, 0, dh, (w - dw) / 2, (h - dh) / 2);
            g.PaintXObject(image.GetObject());
            g.RestoreGraphicsState();
        } else {
            const DOC::CColorValue background = RgbValue(s.m_nBackgroundColor);
            const DOC::CColorValue border = RgbValue(s.m_nBorderColor);
            if (background.m_nCount > 0) {
                g.SetFillColorSpace(pRGB);
                g.SetFillColor(background);
            }
            if (border.m_nCount > 0) {
                g.SetStrokeColorSpace(pRGB);
                g.SetStrokeColor(border);
            }
            if (background.m_nCount > 0 || border.m_nCount > 0) {
                g.Rectangle(0, 0, w, h);
                // Fill and border share one path, and a painting operator ends the path, so both
                // have to be painted by a single call.
                if (background.m_nCount > 0 && border.m_nCount > 0)
                    g.FillAndStroke();
                else if (background.m_nCount > 0)
                    g.Fill();
                else
                    g.Stroke();
            }
        }
        if (ap.bShow1 || ap.bShow2) {
            DOC::CColorValue black;
            black.m_nCount = 3;
            g.BeginText();
            g.SetFillColorSpace(pRGB);
            const DOC::CColorValue c1 = RgbValue(s.m_nTextColor1);
            g.SetFillColor(c1.m_nCount > 0 ? c1 : black);
            // The position is set once, at the top left, and the second block continues below the
            // first. With h = 60, one line of size 10 has its baseline at 48, and a second block
            // of size 8 then starts at 38.
            g.SetTextPosition(4, h);
            if (ap.bShow1)
                DrawTextLines(g, ap.pFont1, AppU16(ap.text1), s.m_dFontSize1);
            const DOC::CColorValue c2 = RgbValue(s.m_nTextColor2);
            g.SetFillColor(c2.m_nCount > 0 ? c2 : black);
            if (ap.bShow2)
                DrawTextLines(g, ap.pFont2, AppU16(ap.text2), s.m_dFontSize2);
            g.EndText();
        }
        g.RestoreGraphicsState();
        g.Close();
    }
    pData->Reset();
    pContent->Encode(pData.Get(), "FlateDecode", nullptr);
    pContent->AddEntry("Resources", pResources);
    pContent->Flush();

    // The layers are painted in the order of the operators, the blank one first. The names must
    // match the resource entries added next.
    CObjectPtr pFrame = NewForm(pFile, BSE::CRect(0, 0, w, h), "q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q\n");
    pFrame->AddEntry("Resources", XObjectResources({{"n0", pBlank}, {"n2", pContent}}));
    pFrame->Flush();
    CObjectPtr pTop = NewForm(pFile, BSE::CRect(0, 0, w, h), "q 1 0 0 1 0 0 cm /FRM Do Q\n");
    pTop->AddEntry("Resources", XObjectResources({{"FRM", pFrame}}));
    // The remainder keeps the sign in C++, so -90 stays -90 and becomes 270 by the addition.
    int nRotate = CPage(pPage).GetRotate() % 360;
    if (nRotate < 0)
        nRotate += 360;
    // A page is rotated clockwise for display, so the form is turned counterclockwise by the same
    // angle to read upright. For 90 a point (x, y) goes to (w - y, x): with w = 200 the origin
    // lands at (200, 0) and (200, 0) at (200, 200). The offsets bring the turned form back to
    // non-negative coordinates for 180 and 270.
    BSE::CTransformMatrix matrix;
    switch (nRotate) {
    case 90:
        matrix = BSE::CTransformMatrix(0, 1, -1, 0, w, 0);
        break;
    case 180:
        matrix = BSE::CTransformMatrix(-1, 0, 0, -1, w, h);
        break;
    case 270:
        matrix = BSE::CTransformMatrix(0, -1, 1, 0, 0, h);
        break;
    default:
        break;
    }
    pTop->AddEntry("Matrix", CreateMatrixArray(matrix));
    pTop->Flush();
    CObjectPtr pAP(new CDictionaryObject());
    pAP->AddEntry("N", pTop);
    return pAP;
}

} // namespace PDF
