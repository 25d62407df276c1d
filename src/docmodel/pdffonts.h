// The fonts, encodings, CMaps and ToUnicode maps of the PDF-backed document model: thin
// counted wrappers over the library's font and encoding objects (text/fonts, text/encodings,
// text/cmaps) that answer the document model's font interfaces (text/cmapdecoding/
// fontinterfaces.h) and are made by the document's lookups and factories (pdfdocument.h).
//
// The library font and the document are borrowed: the document keeps one library font per
// font dictionary for its whole life. Wrappers made by a lookup borrow the library encoding of
// their font; wrappers made by a factory own the library encoding they made.
#pragma once

#include <string>

#include "docmodel/interfaces/fontinterfaces.h"
#include "docmodel/interfaces/interfaces.h"
#include "pdf/objects/object.h"

namespace PDF {
class CEncoding;
class CFont;
} // namespace PDF

namespace PDFDOC {

class CDocument;

// The trace component of the document model.
inline constexpr const char* kDocComponent = "doc pdf";

// Encodings ------------------------------------------------------------------------------------

// The library encoding, the PDF object that stands for it in a font dictionary (a name, an
// encoding dictionary, a CMap stream; may be null) and whether the wrapper owns the encoding.
class CEncodingBase : public BSE::CObject, public virtual DOC::IResource {
public:
    CEncodingBase(PDF::CEncoding* pEncoding, PDF::CObject* pObject, bool bOwns)
        : m_pEncoding(pEncoding), m_pObject(pObject), m_bOwns(bOwns) {}
    bool IsValid() const override { return true; }
    // Writes the object out now; nothing without one.
    bool Flush() override;

    PDF::CEncoding* GetLibraryEncoding() const { return m_pEncoding; }
    PDF::CObject* GetPdfObject() const { return m_pObject.Get(); }

protected:
    ~CEncodingBase() override;

    PDF::CEncoding* m_pEncoding;
    PDF::CObjectPtr m_pObject;
    bool m_bOwns;
};

// MacRomanEncoding (0), MacExpertEncoding (1) or WinAnsiEncoding (2).
class CPredefinedSimpleEncoding : public CEncodingBase, public DOC::IPredefinedSimpleEncoding {
public:
    using CEncodingBase::CEncodingBase;
    // Another library encoding answers 0 after the trace "invalid predefined simple encoding".
    int GetKind() override;
    // The encoding name of a kind, or null outside 0 to 2.
    static const char* KindName(int nKind);
};

class CDifferenceEncoding : public CEncodingBase, public DOC::IDifferenceEncoding {
public:
    CDifferenceEncoding(DOC::IPredefinedSimpleEncoding* pBase, PDF::CEncoding* pEncoding, PDF::CObject* pObject,
                        bool bOwns)
        : CEncodingBase(pEncoding, pObject, bOwns), m_pBase(pBase) {}
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> GetBaseEncoding() override { return m_pBase; }
    // With a library base only the codes whose names differ from it; otherwise all 256.
    // Codes not written keep what the caller put there (the vector is sized to 256).
    void GetDifferences(std::vector<std::string>& names) override;

private:
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> m_pBase;
};

// A predefined CMap by name, with the compliance code of its document when it was made.
class CStandardCmapEncoding : public CEncodingBase, public DOC::IStandardCmapEncoding {
public:
    CStandardCmapEncoding(PDF::CEncoding* pEncoding, int nCompliance, bool bOwns)
        : CEncodingBase(pEncoding, nullptr, bOwns), m_nCompliance(nCompliance) {}
    // The CMap's name, "Unknown" without a library encoding.
    const char* GetName() override;
    // Adobe with the ordering and supplement of the name's table row; "Unknown" (traced)
    // for names outside the table.
    void GetCIDSystemInfo(DOC::CCidSystemInfo& info) override;
    // The same by name and compliance code.
    static void InfoOfName(const char* szName, int nCompliance, DOC::CCidSystemInfo& info);

private:
    int m_nCompliance;
};

// An embedded CMap stream.
class CCustomCmapEncoding : public CEncodingBase, public DOC::ICustomCmapEncoding {
public:
    CCustomCmapEncoding(DOC::ICmapEncoding* pUsed, PDF::CEncoding* pEncoding, PDF::CObject* pObject, bool bOwns)
        : CEncodingBase(pEncoding, pObject, bOwns), m_pUsed(pUsed) {}
    // The /CMapName of the program.
    const char* GetName();
    void GetCIDSystemInfo(DOC::CCidSystemInfo& info) override;
    BSE::CObjectPtr<DOC::ICmapEncoding> GetUseCMap() override { return m_pUsed; }
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() override;
    int GetWritingMode() override;
    bool IsVertical() { return GetWritingMode() == 1; }

private:
    BSE::CObjectPtr<DOC::ICmapEncoding> m_pUsed;
};

// A ToUnicode stream.
class CToUnicode : public BSE::CObject, public DOC::IToUnicode {
public:
    explicit CToUnicode(PDF::CObject* pStream) : m_pStream(pStream) {}
    bool IsValid() const override { return !m_pStream.IsNull(); }
    // A new wrapper over /UseCMap on every call; null without a stream there.
    BSE::CObjectPtr<DOC::IToUnicode> GetUseCMap() override;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() override;
    bool Flush() override { return m_pStream.IsNull() || m_pStream->Flush(true); }
    PDF::CObject* GetPdfObject() const { return m_pStream.Get(); }

private:
    PDF::CObjectPtr m_pStream;
};

// Fonts ----------------------------------------------------------------------------------------

class CFont : public BSE::CObject, public virtual DOC::IFont {
public:
    CFont(PDF::CFont* pFont, CDocument* pDocument) : m_pFont(pFont), m_pDocument(pDocument) {}
    bool IsValid() const override { return m_pFont != nullptr; }

    BSE::CBasicString<unsigned short> GetName() override;
    // From the descriptor, else from the standard font of the name; the Symbolic bit is the
    // font's computed classification. A font with neither throws 0x8030FFFF.
    void GetDescriptor(DOC::CFontDescriptorInfo& info) override;
    // Simple fonts: MissingWidth and one list range over the codes whose widths differ from it;
    // composite fonts: DW (1000) and the /W runs of the descendant.
    void GetWidths(DOC::CWidthTable& widths) override;
    // A /ToUnicode stream; a name answers null after the trace of predefined maps.
    BSE::CObjectPtr<DOC::IToUnicode> GetToUnicode() override;
    bool Flush() override;

    PDF::CFont* GetLibraryFont() const { return m_pFont; }
    PDF::CObject* GetPdfObject() const;

protected:
    ~CFont() override = default;

    PDF::CFont* m_pFont;
    CDocument* m_pDocument;
};

class CStreamFont : public CFont, public virtual DOC::IStreamFont {
public:
    using CFont::CFont;
    // The descriptor has a font file.
    bool HasFontFile() override;
    // The decoded font file, or null.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> GetFontFileStream() override;
    // The embedded program's kind (EFileType), else the library font's kind.
    int GetFontFileType() override;
};

class CSimpleFont : public CStreamFont, public DOC::ISimpleStreamFont {
public:
    CSimpleFont(PDF::CFont* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding)
        : CStreamFont(pFont, pDocument), m_pEncoding(pEncoding) {}
    bool IsSymbolic() override;
    BSE::CObjectPtr<DOC::ISimpleEncoding> GetEncoding() override { return m_pEncoding; }

private:
    BSE::CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
};

class CCidKeyedFont : public CStreamFont, public virtual DOC::ICidKeyedFont {
public:
    CCidKeyedFont(PDF::CFont* pFont, CDocument* pDocument, DOC::ICmapEncoding* pEncoding)
        : CStreamFont(pFont, pDocument), m_pEncoding(pEncoding) {}
    BSE::CObjectPtr<DOC::ICmapEncoding> GetEncoding() override { return m_pEncoding; }
    // DW2 and W2 of the descendant, whatever its subtype.
    void GetVerticalMetrics(DOC::CVerticalMetricsTable& metrics) override;
    void GetCIDSystemInfo(DOC::CCidSystemInfo& info) override;
    // The CIDFontType2 descendant's CID-to-glyph table: copies it when a buffer is given and
    // answers its count; -1 without such a table.
    int GetCidToGidMap(unsigned short* pTable);

private:
    BSE::CObjectPtr<DOC::ICmapEncoding> m_pEncoding;
};

} // namespace PDFDOC
