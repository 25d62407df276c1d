// The fonts of the document model, with their encodings, CMaps and ToUnicode maps, as the CMap
// decoders (text/cmapdecoding) and the editing model read them. The document model implements
// these interfaces over PDF font dictionaries; here they are only declared, as resources of the
// document model (docmodel/interfaces/interfaces.h).
// Every interface pointer handed out is a counted reference (held by the answered
// CObjectPtr); null means "none".
#pragma once

#include <string>
#include <vector>

#include "base/object.h"
#include "base/string.h"
#include "docmodel/interfaces/fontmetrics.h"
#include "docmodel/interfaces/interfaces.h"
#include "streams/stream.h"

namespace DOC {

// Registry, ordering and supplement of a character collection.
struct CCidSystemInfo {
    std::string m_registry;
    std::string m_ordering;
    int m_nSupplement = 0;
};

// A ToUnicode CMap of a font.
class IToUnicode : public virtual IResource {
public:
    ~IToUnicode() override = default;
    // The ToUnicode of the stream's UseCMap entry, or null.
    virtual BSE::CObjectPtr<IToUnicode> GetUseCMap() = 0;
    // The decoded bytes of the CMap program.
    virtual BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() = 0;
};

// The CMap encoding of a CID-keyed font.
class ICmapEncoding : public virtual IResource {
public:
    ~ICmapEncoding() override = default;
    // The CMap's registry, ordering and supplement.
    virtual void GetCIDSystemInfo(CCidSystemInfo& info) = 0;
};

// A predefined CMap, by name.
class IStandardCmapEncoding : public virtual ICmapEncoding {
public:
    virtual const char* GetName() = 0;
};

// An embedded CMap.
class ICustomCmapEncoding : public virtual ICmapEncoding {
public:
    // The encoding of the CMap this one uses, or null.
    virtual BSE::CObjectPtr<ICmapEncoding> GetUseCMap() = 0;
    // The decoded bytes of the CMap program.
    virtual BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() = 0;
    // The CMap's writing mode (1 vertical); the document model answers from WMode.
    virtual int GetWritingMode() { return 0; }
};

// The encoding of a simple font.
class ISimpleEncoding : public virtual IResource {
public:
    ~ISimpleEncoding() override = default;
};

class IPredefinedSimpleEncoding : public virtual ISimpleEncoding {
public:
    enum EKind { eMacRoman = 0, eMacExpert = 1, eWinAnsi = 2 };
    virtual int GetKind() = 0;
};

class IDifferenceEncoding : public virtual ISimpleEncoding {
public:
    // The base encoding, or null.
    virtual BSE::CObjectPtr<IPredefinedSimpleEncoding> GetBaseEncoding() = 0;
    // Fills 256 glyph names by code (an empty name where nothing differs); with a base
    // encoding only the names that differ from it.
    virtual void GetDifferences(std::vector<std::string>& names) = 0;
};

class IFont : public virtual IResource {
public:
    ~IFont() override = default;
    // The base font name.
    virtual BSE::CBasicString<unsigned short> GetName() = 0;
    virtual void GetDescriptor(CFontDescriptorInfo& info) = 0;
    // A CID-keyed font: DW as the default and W as runs; a simple font: its default
    // width and its Widths as runs.
    virtual void GetWidths(CWidthTable& widths) = 0;
    // The font's ToUnicode, or null when it has none or names a predefined one.
    virtual BSE::CObjectPtr<IToUnicode> GetToUnicode() = 0;
};

class ISimpleFont : public virtual IFont {
public:
    virtual bool IsSymbolic() = 0;
    // The font's encoding, or null without an Encoding entry.
    virtual BSE::CObjectPtr<ISimpleEncoding> GetEncoding() = 0;
};

class IStreamFont : public virtual IFont {
public:
    // The kinds of embedded programs.
    enum EFileType {
        eNone = 0,
        eType1 = 1,
        eTrueType = 2,
        eCFF = 3,
        eOpenTypeTrueType = 4,
        eOpenTypeCFF = 5
    };

    virtual bool HasFontFile() = 0;
    virtual BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> GetFontFileStream() = 0;
    virtual int GetFontFileType() = 0;
};

class ISimpleStreamFont : public virtual IStreamFont, public virtual ISimpleFont {};

// A font whose glyphs are content streams of its own (its glyph procedures). Until a model
// implements them: no box, the identity matrix, no glyph procedures.
class IType3Font : public virtual ISimpleFont {
public:
    // False without /FontBBox or for a box without width or height.
    virtual bool GetFontBBox(BSE::CRect& box) {
        box = BSE::CRect();
        return false;
    }
    // /FontMatrix; the identity when absent.
    virtual BSE::CTransformMatrix GetFontMatrix() { return BSE::CTransformMatrix(); }
    // Enters the glyph procedure in the font's /CharProcs under its name; false when it cannot.
    virtual bool AddCharProc(ICharProc*) { return false; }
    // The font's glyph procedures in the order of /CharProcs (null when not available).
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<ICharProc>>> CreateCharProcExtractor(BSE::IErrorContext*) {
        return nullptr;
    }
};

class ICidKeyedFont : public virtual IFont {
public:
    virtual BSE::CObjectPtr<ICmapEncoding> GetEncoding() = 0;
    // W2 runs over the defaults (w1y -1000, vy 880, or DW2).
    virtual void GetVerticalMetrics(CVerticalMetricsTable& metrics) = 0;
    // The descendant font's registry, ordering and supplement.
    virtual void GetCIDSystemInfo(CCidSystemInfo& info) = 0;
};

} // namespace DOC
