// pdfdoc fields FILE [-p PASSWORD]
//   One line per terminal form field, tab-separated:
//     field NAME<TAB>kind KIND<TAB>flags FF<TAB>value VALUE
//   (back-slash, line feed, carriage return and tab in NAME and VALUE written as \\, \n, \r, \t)
//   then one line per widget:
//     <TAB>widget page N rect X1 Y1 X2 Y2 AS NAME|-
// pdfdoc fields FILE --set NAME VALUE OUT [-p PASSWORD]
//   Copies FILE to OUT, sets the field's value ("Off" clears a button) and appends the change
//   as an update.
// pdfdoc fdf-merge FDF OUT [--pdf SOURCE] [-p PASSWORD]
//   The PDF the FDF file names (or SOURCE) with the FDF's annotations merged in, written to OUT.
// pdfdoc fdf-export PDF OUT.fdf [-p PASSWORD]
//   The markup annotations of PDF written into a new FDF file.
#include <cstdio>
#include <cstring>
#include <string>

#include "../common/commandtable.h"
#include "annotations/annotation.h"
#include "annotations/fdf.h"
#include "annotations/formfield.h"
#include "common.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"
#include "schema/formclassify.h"

namespace {

// The typed schema classifies the form fields (terminal, signature or sub-form).
const bool g_bFieldsClassifierInstalled = (CTX::InstallFormFieldClassification(), true);

// A kind without a case here prints as "other", so the output line keeps its four tab-separated
// fields for every field.
const char* FieldsKindName(int nKind) {
    switch (nKind) {
    case PDF::eFieldText: return "text";
    case PDF::eFieldCombText: return "comb";
    case PDF::eFieldPushButton: return "pushbutton";
    case PDF::eFieldCheckBox: return "checkbox";
    case PDF::eFieldRadioButton: return "radio";
    case PDF::eFieldListBox: return "listbox";
    case PDF::eFieldComboBox: return "combobox";
    default: return "other";
    }
}

// The callee gets a bare pointer and so relies on the terminating zero that c_str() supplies; a
// U+0000 inside the text would end it early.
std::string FieldsUtf8(const std::u16string& s) {
    return pdfdoc::Utf8(reinterpret_cast<const unsigned short*>(s.c_str()));
}

// Back-slash, line feed, carriage return and tab written as \\, \n, \r and \t.
std::string FieldsEscaped(const std::string& s) {
    // Working byte by byte is enough for UTF-8, because the four characters are ASCII and never
    // occur inside a multi-byte sequence. The back-slash is escaped too, so that a typed
    // back-slash followed by n (written as \\n) stays distinct from a real line feed (written as
    // \n).
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// Decodes UTF-8 by hand for field names and values given on the command line. The bytes C3 A9 give
// n = 1 and c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u16string FieldsUtf16(const char* sz) {
    std::u16string out;
    const std::string s(sz);
    for (size_t i = 0; i < s.size();) {
        uint32_t c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes that the lead byte announces; the next line strips
        // the length bits from the lead byte accordingly.
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        // The bound on i + k keeps a sequence cut off at the end of the string from reading past
        // it; the value is then built from the bytes present.
        for (int k = 1; k <= n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // The loop header has no increment, so this is the only place where i moves on. After a
        // cut-off sequence it passes the end, which stops the loop.
        i += n + 1;
        if (c >= 0x10000) {
            // Code points beyond 16 bits become a surrogate pair. U+1F600 leaves 0xF600: the upper
            // ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Name and value are escaped because either could hold a tab or line break that would split the
// record. The widget lines follow their field directly and begin with a tab, which tells them
// apart from field lines.
void FieldsPrint(PDF::CDocument& document, PDF::CTerminalFormField* pField) {
    std::printf("field %s\tkind %s\tflags %u\tvalue %s\n", FieldsEscaped(FieldsUtf8(pField->GetFullName())).c_str(),
                FieldsKindName(pField->GetKind()), pField->GetFlags(),
                FieldsEscaped(FieldsUtf8(pField->GetValueText())).c_str());
    for (int i = 0; i < pField->GetWidgetCount(); ++i) {
        PDF::CWidgetAnnotation* w = pField->GetWidget(i);
        PDF::CPage_new* pPage = pField->GetWidgetPage(i);
        // Page 0 stands for a widget without a page or whose page has no object to look up in the
        // page tree.
        const int nPage = pPage != nullptr && pPage->GetObject() != nullptr
                              ? document.GetPageTree()->GetIndexOf(PDF::CObjectPtr(pPage->GetObject()))
                              : 0;
        const BSE::CRect r = w->GetRect();
        const char* szAS = w->GetAppearanceState();
        // The %g format keeps six significant digits, so a coordinate of 612.1234 prints as
        // 612.123.
        std::printf("\twidget page %d rect %g %g %g %g AS %s\n", nPage, r.x1, r.y1, r.x2, r.y2,
                    szAS != nullptr ? szAS : "-");
    }
}

// Here argv[0] is already the first argument after the command name. szOut selects the mode from
// here on: null lists the fields, anything else edits a copy.
int Fields(int argc, char** argv) {
    if (argc < 1)
        return pdfdoc::Usage();
    const char* szFile = argv[0];
    const char* szPassword = "";
    const char* szName = nullptr;
    const char* szValue = nullptr;
    const char* szOut = nullptr;
    for (int i = 1; i < argc; ++i) {
        // The three values after --set are taken as they come, even if one starts with a dash. If
        // --set is repeated, the last one counts.
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--set") == 0 && i + 3 < argc)
            szName = argv[i + 1], szValue = argv[i + 2], szOut = argv[i + 3], i += 3;
        else
            return pdfdoc::Usage();
    }
    pdfdoc::SLog log;
    // The copy is made first and only the copy is opened for writing, so the input file keeps its
    // bytes whatever happens later.
    if (szOut != nullptr && !pdfdoc::CopyFile(szFile, szOut, log))
        return 1;
    bool bOK = true;
    {
        // The stream is declared before the document and therefore outlives it. Both are gone at
        // the end of this block, before a failed output is removed below.
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(
            szOut != nullptr ? szOut : szFile, szOut != nullptr ? BSE::CFileStream::eReadWrite : BSE::CFileStream::eRead,
            &log.m_handler));
        if (!pInput->IsValid())
            return 1;
        PDF::CDocument document(&log.m_handler);
        if (!document.Open(pInput, PDF::CTextString(PDF::CString(szPassword)), szOut != nullptr)) {
            if (szOut != nullptr)
                std::remove(szOut);
            return 1;
        }
        // A null root means there are no form fields to work on: listing then prints nothing and
        // succeeds, while --set reports the missing field and fails.
        PDF::CFormFieldRoot* pRoot = document.GetFormFields(false);
        if (szOut == nullptr) {
            if (pRoot != nullptr)
                pRoot->ForEachTerminal([&](PDF::CFormField* p) {
                    // The static cast relies on ForEachTerminal passing terminal fields only.
                    FieldsPrint(document, static_cast<PDF::CTerminalFormField*>(p));
                });
        } else {
            PDF::CFormField* pField = pRoot != nullptr ? pRoot->FindField(FieldsUtf16(szName)) : nullptr;
            // A name can also lead to a field that is not terminal and has no value to set here.
            // The dynamic cast turns that case, and a null pField, into the same "no terminal
            // field" error.
            auto* pTerminal = dynamic_cast<PDF::CTerminalFormField*>(pField);
            if (pTerminal == nullptr) {
                std::fprintf(stderr, "pdfdoc: no terminal field named %s\n", szName);
                bOK = false;
            } else if (!pTerminal->SetValueText(FieldsUtf16(szValue))) {
                std::fprintf(stderr, "pdfdoc: the value is refused by field %s\n", szName);
                bOK = false;
            }
            // Only a value that was accepted marks the document as changed, so Close has nothing
            // to append after an error.
            document.SetChanged(bOK);
            if (!document.Close())
                bOK = false;
        }
    }
    // Without this a failed --set would leave a plain copy of the input behind that looks like a
    // result.
    if (szOut != nullptr && !bOK)
        std::remove(szOut);
    std::fflush(stdout);
    return bOK ? 0 : 1;
}

// The merge itself happens while the document is opened; afterwards the merged file is available
// as the document's input stream and is copied byte for byte to OUT.
int FdfMerge(int argc, char** argv) {
    if (argc < 2)
        return pdfdoc::Usage();
    const char* szFdf = argv[0];
    const char* szOut = argv[1];
    const char* szPdf = nullptr;
    const char* szPassword = "";
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pdf") == 0 && i + 1 < argc)
            szPdf = argv[++i];
        else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else
            return pdfdoc::Usage();
    }
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pFdf(new BSE::CFileStream(szFdf, BSE::CFileStream::eRead, &log.m_handler));
    if (!pFdf->IsValid())
        return 1;
    BSE::CObjectPtr<BSE::CFileStream> pPdf;
    if (szPdf != nullptr) {
        pPdf = new BSE::CFileStream(szPdf, BSE::CFileStream::eRead, &log.m_handler);
        if (!pPdf->IsValid())
            return 1;
    }
    PDF::CDocument document(&log.m_handler);
    const PDF::CTextString password{PDF::CString(szPassword)};
    // With --pdf the PDF is the main file and the FDF comes second. Without it the FDF is the main
    // file and the PDF is found through it.
    const bool bOpen = szPdf != nullptr ? document.OpenFile(pPdf, pFdf, password, false)
                                        : document.OpenFile(pFdf, nullptr, password, false);
    if (!bOpen) {
        std::fprintf(stderr, "pdfdoc: the FDF file cannot be merged\n");
        return 1;
    }
    // The stream comes from the document's file, so it must be read out before document.Close().
    PDF::IByteStream* pMerged = document.GetFile()->GetInputStream();
    // The output is opened only after the merge has succeeded, so an FDF that cannot be merged
    // leaves an existing OUT as it was.
    BSE::CObjectPtr<BSE::CFileStream> pOut(new BSE::CFileStream(szOut, BSE::CFileStream::eWrite, &log.m_handler));
    if (pMerged == nullptr || !pOut->IsValid())
        return 1;
    // Opening the document may have moved the read position, and the copy has to start at the
    // first byte.
    pMerged->Seek(0);
    unsigned char buffer[65536];
    bool bOK = true;
    for (size_t n; (n = pMerged->Read(buffer, sizeof buffer)) > 0;)
        if (pOut->Write(buffer, n) != n)
            bOK = false;
    // The result is already in OUT, so the document is closed as unchanged.
    document.SetChanged(false);
    document.Close();
    if (!bOK)
        std::remove(szOut);
    return bOK ? 0 : 1;
}

int FdfExport(int argc, char** argv) {
    if (argc < 2)
        return pdfdoc::Usage();
    const char* szPassword = "";
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else
            return pdfdoc::Usage();
    }
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &log.m_handler));
    if (!pInput->IsValid())
        return 1;
    PDF::CDocument document(&log.m_handler);
    if (!document.Open(pInput, PDF::CTextString(PDF::CString(szPassword)), false))
        return 1;
    // Opened after the input, so a wrong password does not touch an existing output file.
    BSE::CObjectPtr<BSE::CFileStream> pOut(new BSE::CFileStream(argv[1], BSE::CFileStream::eWrite, &log.m_handler));
    if (!pOut->IsValid())
        return 1;
    bool bOK;
    {
        FDF::CFile fdf(&log.m_handler);
        // Only the part after the last slash is handed to the export: "in/form.pdf" becomes
        // "form.pdf", and a name without a slash is used whole.
        const char* szBase = std::strrchr(argv[0], '/');
        bOK = fdf.Create(pOut) && FDF::ExportAnnotations(&fdf, document.GetFile(), szBase != nullptr ? szBase + 1 : argv[0]);
        // Close stands on the left of && so that it also runs when creating or exporting failed.
        // The source document must still be open up to here, as the export reads from its file.
        bOK = fdf.Close() && bOK;
    }
    document.Close();
    if (!bOK)
        std::remove(argv[1]);
    return bOK ? 0 : 1;
}

// These objects are built during static initialisation, which makes the commands known without a
// call from elsewhere. The usage texts are written by hand and have to follow changes to the
// argument loops above.
const tooltable::CRegisteredCommand g_fields("fields", "FILE [--set NAME VALUE OUT] [-p PW]", &Fields);
const tooltable::CRegisteredCommand g_fdfMerge("fdf-merge", "FDF OUT [--pdf SOURCE] [-p PW]", &FdfMerge);
const tooltable::CRegisteredCommand g_fdfExport("fdf-export", "PDF OUT.fdf [-p PW]", &FdfExport);

} // namespace
