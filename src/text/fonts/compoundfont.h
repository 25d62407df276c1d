// Compound fonts: one font program shown through a family of PDF fonts ("faces"), one per
// Windows code page. The base face is the font the program was made into; single-byte faces
// (code pages 1250, 1251, 1253 to 1257, 874 and the symbol block) are simple fonts with a
// /Differences encoding over WinAnsiEncoding that share the base face's descriptor; the CJK
// code pages (932, 936, 949, 950) and every other one get composite faces made by the
// document's creator from the program stream ("Identity-H" faces are stored under code page
// 0). Text showing asks GetFont for the face of each code-page run.
//
// The font objects sit below the creator, so the creator's services reach the faces through a
// hook (SetCompoundFontServices) that the creator layer installs; until then, and for a
// document that is not a creator's, no face is made.
#pragma once

#include <map>

#include "base/object.h"
#include "base/string.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/object.h"
#include "text/cmaps/tounicode.h"

namespace PDF {

class CDocument;
class CFont;
class CFontProgram;

// What the faces need of the document's creator.
class ICompoundFontServices {
public:
    // True when the document is a creator's (faces can be made in it).
    virtual bool IsCreator(CDocument* pDocument) = 0;
    // A font made from the program stream under the encoding (a CMap name), as a subset, with
    // the embed flag; null when none can be made.
    virtual CFont* CreateFont(CDocument* pDocument, IByteStream* pProgram, const unsigned short* szName,
                              const char* szEncoding, bool bSubset, bool bEmbed) = 0;
    // Completes a simple face at the end of the document (used codes, widths, encoding).
    virtual bool CompleteFont(CDocument* pDocument, CFont* pFont) = 0;

protected:
    ~ICompoundFontServices() = default;
};

// Null removes the services (no faces are made).
void SetCompoundFontServices(ICompoundFontServices* pServices);
ICompoundFontServices* GetCompoundFontServices();

class CCompoundFont : public BSE::CObject {
public:
    // Over the base face with its code page; the program stream (for the composite faces), the
    // font name (may be null) and the program (deleted with this object when owned). The base
    // face becomes a face of this family.
    CCompoundFont(CFont* pBase, int nCodePage, IByteStream* pProgramStream, const unsigned short* szFontName,
                  CFontProgram* pProgram, bool bOwnsProgram);
    ~CCompoundFont() override;
    CCompoundFont(const CCompoundFont&) = delete;
    CCompoundFont& operator=(const CCompoundFont&) = delete;

    // The face of a code page, made on first use; null when none can be made (a later request
    // tries again).
    CFont* GetFont(int nCodePage);
    // Lets the creator complete the locked simple faces, then flushes them; false when a face's
    // object is gone or a flush fails.
    bool CompleteFonts();

    CFont* GetBaseFont() const { return m_pBase; }
    CFontProgram* GetProgram() const { return m_pProgram; }
    // The program's OS/2 code-page bits (first word all ones when the program gives none).
    unsigned int GetCodePageRange1() const { return m_aCodePageRange[0]; }
    unsigned int GetCodePageRange2() const { return m_aCodePageRange[1]; }
    const CCompliance& GetCompliance() const { return m_compliance; }
    // The faces made so far, by code page.
    const std::map<int, CFont*>& GetFaces() const { return m_faces; }

    // The 256 glyph-list indexes of a single-byte code page's table, or null for a code page
    // that has none.
    static const unsigned short* GetCodePageTable(int nCodePage);
    // The predefined CMap of a CJK code page ("UniJIS-UCS2-H", ...), else "Identity-H".
    static const char* GetCodePageCMap(int nCodePage);

private:
    CFont* MakeSimpleFace(const unsigned short* pTable);
    void AttachFace(CFont* pFace, int nCodePage);

    std::map<int, CFont*> m_faces; // document-owned
    BSE::CObjectPtr<IByteStream> m_pProgramStream;
    BSE::CBasicString<unsigned short> m_fontName;
    bool m_bHasName = false;
    CFont* m_pBase;
    CFontProgram* m_pProgram;
    bool m_bOwnsProgram;
    CToUnicode::CRangeList m_unicodeToGlyph;
    CToUnicode::CRangeList m_glyphToUnicode;
    CCompliance m_compliance;
    unsigned int m_aCodePageRange[2] = {0xFFFFFFFFu, 0};
};

} // namespace PDF
