// The PDF font objects: one object per font dictionary, /FontDescriptor dictionary and
// embedded font-file stream of a document, made and owned by the document (its font factory
// CDocument::GetFont and the two keyed caches GetFontDescriptor and GetFontFile, installed by
// InstallFontObjects). Every value is read lazily on first request and kept.
//
// Class tree: CFontBase (over a PDF object and its document) with CFontDescriptor, CFontFile
// and CFont; CFont with CSimpleFont (CType1Font, CType1CFont, CTrueTypeFont, CType3Font),
// CType0Font and CCIDFont (CCIDType0Font, CCIDType0CFont, CCIDType2Font). A Type 3 font adds its
// font matrix, glyph scale, glyph procedures and the measured box of its glyphs (type3.h).
//
// Codes are character codes; for CIDFonts they are CIDs (16-bit here: CIDs above 65535 in /W
// and /W2 are reduced modulo 65536, widths of larger CIDs are the default width, and a
// /CIDToGIDMap is read for at most 65,536 CIDs). Widths are in glyph units (1/1000 of text
// space, or the Type 3 font matrix's units).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/codeset.h"
#include "base/string.h"
#include "fonts/programs/fontview.h"
#include "pdf/objects/semanticobject.h"
#include "text/fonts/parkedprogram.h"

namespace BSE {
class CBufferedOutputStream;
template <class T> class IBasicStream;
}

namespace PDF {

class CDocument;
class CEncoding;
class IToUnicode;
class CToUnicode;
class CFontProgram;
class CType1ModelCache;
class CFontFile;
class CFontDescriptor;
class CCIDFont;
class CFont;
class CToUnicodeGuesser;
class CCompoundFont;

// The trace component of the font objects.
inline constexpr const char* kFontComponent = "PDF Font";

// Descriptor flags.
enum EFontFlags : int {
    eFontFixedPitch = 1,
    eFontSerif = 2,
    eFontSymbolic = 4,
    eFontNonsymbolic = 32,
    eFontItalic = 64,
};

// The wrapped object of an input font stays in memory only while it is in use: at a release
// point (UnpinFontObjects) a font, descriptor or font file lets go of an indirect object that
// is clean, unlocked and not loaded, so that the file's table may drop it; the next use fetches
// it again by its number. The accessors below do that, so the object is never seen missing; a
// raw pointer to it is good until the holder's next release point. An object fetched again
// carries no user data: the document's font cache finds its font by number.
class CFontBase : public CTypedObject {
public:
    CFontBase(CDocument* pDocument, CObject* pObject) : CTypedObject(pObject), m_pDocument(pDocument) {}
    ~CFontBase() override = default;
    CFontBase(const CFontBase&) = delete;
    CFontBase& operator=(const CFontBase&) = delete;

    CDocument* GetDocument() const { return m_pDocument; }
    // The wrapped dictionary (or stream).
    CObject* GetObject() const {
        Pin();
        return CTypedObject::GetObject();
    }
    const CObjectPtr& GetObjectPtr() const {
        Pin();
        return CTypedObject::GetObjectPtr();
    }
    bool IsNull() const { return m_nUnpinned == 0 && CTypedObject::IsNull(); }
    CObject* GetDictionary() const { return GetObject(); }
    bool IsType(const char* szName) const {
        Pin();
        return CTypedObject::IsType(szName);
    }
    bool IsSubtype(const char* szName) const {
        Pin();
        return CTypedObject::IsSubtype(szName);
    }
    const char* GetTypeName() const {
        Pin();
        return CTypedObject::GetTypeName();
    }
    const char* GetSubtypeName() const {
        Pin();
        return CTypedObject::GetSubtypeName();
    }
    // The object while it is held, without fetching one let go of (null then).
    CObject* GetHeldObject() const { return CTypedObject::GetObject(); }
    // The object number of an indirect object (also while let go of), else 0.
    int GetObjectNumber() const;
    // Lets go of the object when it is an indirect object (generation 0) of the file of a
    // document opened for reading, clean, unlocked and not loaded. True when let go of (or
    // already).
    bool Unpin();
    bool IsPinned() const { return m_nUnpinned == 0; }
    // Whether the object is indirect and nobody changed it (with bUnlocked: nor locks it), told
    // without fetching an object let go of: that one was clean and unlocked when let go of, and
    // the file's table keeps every object changed or locked since.
    bool IsUnchangedIndirect(bool bUnlocked) const;

protected:
    CDocument* m_pDocument;

private:
    void Pin() const {
        if (m_nUnpinned != 0)
            Repin();
    }
    void Repin() const;
    // The object number while the object is let go of, else 0.
    int m_nUnpinned = 0;
};

// The key under which the document's font cache holds a descriptor or a font file. The object:
// its number when indirect, else its hash text. With the font asked for: whether the font is
// composite, for a font file the symbolic flag of the font's descriptor (none, symbolic, not),
// and the font's encoding (no entry, a name, an indirect object by its number, a direct one by
// its hash text). The texts of a key (the hash text of a direct object, then, after a line
// feed, an encoding's name or hash text) are held once by the cache, which numbers them: the
// key keeps the number.
struct SFontCacheKey {
    enum EBits : unsigned char {
        eDirect = 1,
        eFont = 2,
        eComposite = 4,
        // The symbolic flag of a font file's key: 1 no descriptor, 2 symbolic, 3 not.
        eSymbolicShift = 3,
        // The encoding: 0 no entry, 1 name, 2 indirect, 3 direct.
        eEncodingShift = 5,
    };
    uint32_t m_nText = 0; // 0 for none
    int m_nObject = 0;
    int m_nEncoding = 0;
    unsigned char m_nBits = 0;

    bool operator==(const SFontCacheKey& other) const = default;
    // Whether the key has a text part: a direct object, an encoding by name or hash text.
    bool HasText() const {
        const int nEncoding = m_nBits >> eEncodingShift & 3;
        return (m_nBits & eDirect) != 0 || nEncoding == 1 || nEncoding == 3;
    }
};

// How many holders an object of the font cache has; at its top it stays there, and the object
// with it.
struct SHolderCount {
    uint16_t m_n = 0;
    void Add() {
        if (m_n != UINT16_MAX)
            ++m_n;
    }
    void Remove() {
        if (m_n != UINT16_MAX && m_n != 0)
            --m_n;
    }
    bool Is(uint16_t n) const { return m_n == n; }
};

// A rectangle of a descriptor (x1, y1, x2, y2; normalised).
struct SFontRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class CFontDescriptor : public CFontBase {
public:
    CFontDescriptor(CDocument* pDocument, CObject* pObject) : CFontBase(pDocument, pObject) {}
    // Clears the dictionary's user data when it still points to this descriptor.
    ~CFontDescriptor() override;

    // Entries; a null descriptor or an absent entry gives 0 (the box: unchanged for a null
    // descriptor, zeros for an absent entry).
    static int GetFlags(const CFontDescriptor* p);
    static void GetFontBBox(const CFontDescriptor* p, SFontRect& box);
    static double GetItalicAngle(const CFontDescriptor* p) { return Real(p, "ItalicAngle"); }
    static double GetAscent(const CFontDescriptor* p) { return Real(p, "Ascent"); }
    static double GetDescent(const CFontDescriptor* p) { return Real(p, "Descent"); }
    static double GetLeading(const CFontDescriptor* p) { return Real(p, "Leading"); }
    static double GetCapHeight(const CFontDescriptor* p) { return Real(p, "CapHeight"); }
    static double GetXHeight(const CFontDescriptor* p) { return Real(p, "XHeight"); }
    static double GetStemV(const CFontDescriptor* p) { return Real(p, "StemV"); }
    static double GetStemH(const CFontDescriptor* p) { return Real(p, "StemH"); }
    static double GetAvgWidth(const CFontDescriptor* p) { return Real(p, "AvgWidth"); }
    static double GetMaxWidth(const CFontDescriptor* p) { return Real(p, "MaxWidth"); }
    static double GetMissingWidth(const CFontDescriptor* p) { return Real(p, "MissingWidth"); }
    static double GetFontWeight(const CFontDescriptor* p) { return Real(p, "FontWeight"); }
    // The /CharSet string's bytes; the empty string for a null descriptor or no string entry.
    static CString GetCharSet(const CFontDescriptor* p);
    // 1, 2 or 3 for the first of /FontFile, /FontFile2, /FontFile3 present; 0 for none.
    static int GetFontFileKind(const CFontDescriptor* p);

    // The font file (cached): the first indirect one of /FontFile, /FontFile2, /FontFile3,
    // else a direct /FontFile3; null without any.
    CFontFile* GetFontFile(CFont* pFont);
    void SetFontFile(CFontFile* pFontFile);
    // The font file fetched or set so far (none is made by asking).
    CFontFile* GetCachedFontFile() const { return m_pFontFile; }
    // The program of the font file (kept by the font file); null (traced each time) when it
    // cannot be read. Null for a null descriptor.
    static CFontProgram* LoadFontProgram(CFontDescriptor* p, CFont* pFont);

    // The cache's bookkeeping: the fonts that cached the descriptor (CFont::GetFontDescriptor)
    // and the key the cache holds it under. Once the document lets idle descriptors go
    // (IDocumentFonts::ReleaseIdleDescriptors), a descriptor whose object was let go of and whose
    // only font stays at a release point is deleted there, and made again on the next request;
    // one that is kept (Keep) stays.
    SHolderCount m_holders;
    // Keeps the descriptor until the document closes: a holder outside the font objects keys
    // its records by it.
    void Keep() { m_bKept = true; }
    bool IsKept() const { return m_bKept; }

    // What the descriptor stands for across its deletion as an idle one and its making again:
    // the number of its dictionary in the upper half and a hash of the rest of its cache key
    // (the font's kind and encoding, which can give one dictionary several descriptors) in the
    // lower; a direct descriptor, which is never deleted so, stands for itself (its address,
    // the top bit set).
    using TIdentity = uint64_t;
    TIdentity GetIdentity() const;

private:
    bool m_bKept = false;

public:
    SFontCacheKey m_cacheKey;

private:
    static double Real(const CFontDescriptor* p, const char* szKey);
    CFontFile* m_pFontFile = nullptr;
};

class CFontFile : public CFontBase {
public:
    // The font files of one document whose program was read from the stream and may be
    // released again, most recently used first (made and owned by the document's font cache).
    // With a bound above zero, Release deletes the least recently used programs beyond it;
    // the next GetFontProgram of such a file reads the stream again. A bound of zero keeps
    // every program.
    struct SProgramList {
        CFontFile* m_pNewest = nullptr;
        CFontFile* m_pOldest = nullptr;
        int m_nCount = 0;
        int m_nBound = 0;
        // Programs released so far, and programs read again after a release.
        long m_nReleased = 0;
        long m_nReread = 0;
        // The Type 1 models read so far, for programs of byte-identical data (made on the first
        // read).
        std::shared_ptr<CType1ModelCache> m_pType1Models;
        // Deletes the least recently used programs beyond the bound. Call only where no caller
        // holds a program pointer, a table or a name of a releasable program.
        void Release();
        // Forgets every file (the list's owner deletes them).
        void Clear();
    };

    CFontFile(CDocument* pDocument, CObject* pObject) : CFontBase(pDocument, pObject) {}
    ~CFontFile() override;

    // The parsed program (read once; a failure is kept). With bGive the caller takes it and
    // the next request reads the stream again. Null for a null font file. Never releases a
    // program: a program read while the file is on a release list joins it as the most
    // recently used; a request moves it to the front.
    static CFontProgram* GetFontProgram(CFontFile* p, bool bGive = false);
    // Replaces the program (the font file owns the new one, which is never released).
    void SetFontProgram(CFontProgram* pProgram);
    // Keeps the character maps the flags select, then writes the program into the stream
    // (CID flag when the low three bits of the flags are 1). False when nothing was written.
    // The program stays with the file from then on.
    bool WriteFontProgram(unsigned int nFlags, const char* szFilter);
    // Puts the file on a release list (null: on none; its program is kept from then on).
    void SetProgramList(SProgramList* pList);
    // Deletes the parsed program now when the release list may release it (on the list of a
    // document with a bound, not kept); the next request reads the stream again. Call only where no caller
    // holds a pointer to the program, a table or a name of it. False when nothing was deleted.
    bool ReleaseProgram();
    // The program stays with the file until the document closes: it was changed in place, or a
    // holder outside the font objects keeps a pointer to it or into it. Null does nothing. With
    // bParkable the one who keeps it may park it (ParkProgram) where it holds no pointer.
    static void KeepProgram(CFontFile* p, bool bParkable = false);
    // KeepProgram for the font file of a font's descriptor (none: nothing).
    static void KeepFontProgram(CFont* pFont, bool bParkable = false);
    // Whether the reader of a TrueType, OpenType or CFF program had to repair damaged data.
    static bool WasRepaired(CFontProgram* pProgram);
    // Whether a TrueType or OpenType program was damaged: a table claimed more bytes than the
    // program holds, or glyphs that could not be read were emptied.
    static bool WasDamaged(CFontProgram* pProgram);
    // Whether the file was read and gave no TrueType program (CFontProgramTrueType): known
    // without reading it again. False for a null file.
    static bool IsKnownNonTrueType(const CFontFile* p) { return p != nullptr && p->m_nTrueType == 0; }
    static bool IsKnownTrueType(const CFontFile* p) { return p != nullptr && p->m_nTrueType == 1; }
    // Whether the program was released once (a later read counts as a repeated one); a file
    // made again takes it from the one it stands for (NoteReleased).
    bool WasReleased() const { return m_bReleased; }
    void NoteReleased() { m_bReleased = true; }
    // Whether a program is parsed now, and whether it can be released at all.
    bool HasParsedProgram() const { return m_pProgram != nullptr; }
    bool IsProgramKept() const { return m_bKept; }
    // Keeps a kept program compactly (CParkedFontProgram) instead of parsed: the next
    // GetFontProgram reads it from there (it stays kept; bDropTag as for
    // CParkedFontProgram::Park). False, nothing changed, for a file
    // without parsed program, one not kept, kept other than parkable (KeepProgram) or a program
    // that cannot be parked. Call only where no caller holds a pointer to the program, a table
    // or a name of it.
    bool ParkProgram(bool bDropTag = false);
    bool IsProgramParked() const { return m_pParked != nullptr && m_pParked->m_pProgram != nullptr; }
    // The data that the first read decoded from the stream, to its end and without an error,
    // are kept (not those of a Type 1 program, which is never parked) for the first font files
    // of a document that keep them (IDocumentFonts::kKeptDecodedFontFiles) while the font files
    // of this process keep at most kDecodedDataBound bytes so, and while a later read may need
    // them (until a park keeps the program in a form of its own, or the program is replaced):
    // later reads (the park's comparison with the stream, the program coming back from its
    // source form, a read after a release) parse them instead of decoding the stream again, as
    // they would parse the stream.
    static constexpr std::size_t kDecodedDataBound = std::size_t(4) << 20;
    // The length of the stream's decoded data while they are kept, else -1. The data decode to
    // that length with no error (a copy need not decode them to find out).
    std::int64_t GetDecodedLength() const;
    // The decoded data the font files of this process keep now, and how many times a read of a
    // program decoded a stream so far.
    static std::size_t GetDecodedDataBytes();
    static std::size_t GetStreamDecodes();
    // Writes a program into a font-file stream object through the filter and sets the
    // entries its format needs, only after a complete write. False otherwise (no entry set).
    static bool WriteFontProgram(CObject* pStream, CFontProgram* pProgram, bool bCID, const char* szFilter);

    // Whether nothing but the wrapper is left: the object let go of, no program parsed,
    // parked, kept or on a release list, and no failed read remembered. Such a file is made
    // again as it was.
    bool IsIdle() const;
    // Whether only its parsed program, on the release list, keeps the file from being idle:
    // it will be once the list releases the program.
    bool IsIdleOnceReleased() const;
    // Whether the cache lists the file as one that no descriptor holds, to delete once idle.
    bool IsAwaitingIdle() const { return m_bAwaitingIdle; }
    void SetAwaitingIdle(bool bOn) { m_bAwaitingIdle = bOn; }

private:
    void Unlink();
    void LinkFirst();
    // A new program read from the stream, or from its decoded data where they are kept (owned by
    // the caller), null when there is none.
    CFontProgram* ReadProgram();
    // A new program read from data of the stream (owned by the caller), through a cache over
    // them or from the cache given.
    CFontProgram* CreateProgram(IByteStream* pData);
    CFontProgram* CreateProgramFromCache(IByteStream* pCached);
    // The decoded data kept (ReadProgram), shared with the streams that read them.
    struct SDecodedData;

    // What a file keeps of parking, made when its program is first parked: the kept program in
    // its compact form while it is not parsed; the source-form digest of the program read from
    // the stream when it was parked so, or that it was not.
    struct SParked {
        std::unique_ptr<CParkedFontProgram> m_pProgram;
        std::string m_sourceDigest;
        // The program was parked other than in its source form after the stream was read again
        // to compare (it had changed, or the stream could not serve): a later park does not
        // read the stream again for that.
        bool m_bNotSource = false;
        // The stream's decoded data, where they are kept.
        std::shared_ptr<const SDecodedData> m_pDecoded;
        // Whether the part holds more than the decoded data (a file whose part holds only them
        // is idle: it goes with them).
        bool HoldsParking() const { return m_pProgram != nullptr || !m_sourceDigest.empty() || m_bNotSource; }
    };
    // The source-form digest; empty when there is none.
    const std::string& SourceDigest() const;

    // The flags first, where they fill the bytes after the base's object number.
    bool m_bRead : 1 = false;
    // Kept: the program is never released (changed, replaced or pinned).
    bool m_bKept : 1 = false;
    // Kept for a holder that may keep a pointer at any time: never parked.
    bool m_bHeld : 1 = false;
    // Released once: the next read counts as a repeated one.
    bool m_bReleased : 1 = false;
    bool m_bLinked : 1 = false;
    // Listed by the cache as a file that no descriptor holds, to delete once idle.
    bool m_bAwaitingIdle : 1 = false;
    // The kind of the last program read or set: -1 none yet, 1 TrueType, 0 another or none.
    signed char m_nTrueType = -1;

public:
    // The cache's bookkeeping: the descriptors that cached the file (CFontDescriptor::GetFontFile,
    // SetFontFile) and the key the cache holds it under.
    SHolderCount m_holders;
    SFontCacheKey m_cacheKey;

private:
    CFontProgram* m_pProgram = nullptr;
    std::unique_ptr<SParked> m_pParked;
    SProgramList* m_pList = nullptr;
    CFontFile* m_pNewer = nullptr;
    CFontFile* m_pOlder = nullptr;
};

// The vertical metrics of a CID: displacement w1y and position vector (vx, vy).
struct SVerticalMetrics {
    double m_dW1y;
    double m_dVx;
    double m_dVy;
};

// A style suffix of a font name as the installed-font search recognises it (",BoldItalic",
// ",Bold", ",Italic"), with the substitution flags it gives (1 + 4 bold, 1 + 8 italic).
struct SFontStyleSuffix {
    const char* m_szSuffix; // with its comma
    unsigned int m_nFlags;
};

// The first ",BoldItalic" in the UTF-16 name of nLength units, else the first ",Bold", else
// the first ",Italic", anywhere in it; nAt receives its position. Null when there is none.
const SFontStyleSuffix* FindFontStyleSuffix(const unsigned short* pName, std::size_t nLength, std::size_t& nAt);

class CFont : public IFontView, public CFontBase {
public:
    CFont(CDocument* pDocument, CObject* pObject) : CFontBase(pDocument, pObject) {}
    // Clears the dictionary's user data; frees the caches (never the descriptor, the font
    // file or a descendant, which the document owns).
    ~CFont() override;

    // The virtual operations, in slot order.
    bool IsComposite() override { return false; }
    virtual bool IsCIDFont() { return false; }
    virtual double GetGlyphScale() { return 0.001; }
    virtual double GetSpaceWidth() { return 0; }
    virtual double GetWidth(int nCode) { (void)nCode; return 0; }
    virtual double GetVerticalWidth(int nCID) { (void)nCID; return 0; }
    virtual const SVerticalMetrics* GetVerticalMetrics(int nCID) { (void)nCID; return nullptr; }
    virtual void GetFontMatrix(double m[6]);
    virtual bool ComputeFontBBox(SFontRect& box) { (void)box; return false; }
    // The decoded glyph procedure of a glyph name (Type 3 fonts); null otherwise.
    virtual BSE::CObjectPtr<IByteStream> GetCharProc(const char* szGlyphName) {
        (void)szGlyphName;
        return BSE::CObjectPtr<IByteStream>();
    }
    // 1 Type 1, 2 TrueType, 3 CFF, 0 CIDFontType0 without CFF, -1 Type 3.
    virtual int GetFontType() { return 1; }
    // Zero-terminated UTF-16, cached; empty when the name cannot be converted.
    virtual const unsigned short* GetName();
    virtual const char* GetBaseFontName();
    CEncoding* GetEncoding() override { return nullptr; }
    const IToUnicode* GetToUnicode() override = 0;
    CToUnicode* GetOrCreateToUnicode() override = 0;
    // Frees the mapping read from /ToUnicode, which the next GetToUnicode reads again; kept
    // once a caller may have changed it or built on it (GetOrCreateToUnicode, GuessToUnicode).
    // Call only at a release point: no caller holds the mapping across one.
    virtual void ReleaseToUnicode() {}
    virtual const double* GetWidths() { return nullptr; }
    // Gives a code of the width table (GetWidths) a new advance width; nothing for a code
    // outside the table or a font without one.
    virtual void SetCodeWidth(int nCode, double dWidth) { (void)nCode, (void)dWidth; }
    virtual CFontDescriptor* GetFontDescriptor() { return nullptr; }
    int GetCodeCount() override;
    // Glyph index by code, or null for the identity; owned by the font.
    const unsigned short* GetGlyphMap() override;
    // For the code-to-glyph map of a simple non-symbolic TrueType font's program (its
    // unicodes) by the glyph names of its encoding (n of them): the one unit of the basic plane
    // that /ToUnicode (or pToUnicode, the map of codes that replaced the font's) gives each
    // code, 0 where it gives none or more; empty for other fonts, without a map and when the
    // glyph list knows every name.
    // Gives the codes of a simple font whose glyph names (of pEncoding, else of the font's
    // encoding) the glyph list does not know the text the naming rules read from the name
    // (GetUnicodesFromGlyphName), and those of a simple non-symbolic TrueType font whose name
    // no rule reads and that the map gives no text their own code, as viewers read them (the
    // map made where the font has no ToUnicode).
    void AddCodesOfUnknownNames(CToUnicode& map, const CEncoding* pEncoding = nullptr);
    std::vector<unsigned short> GetGlyphLookupTexts(const char* const* names, int n,
                                                    const IToUnicode* pToUnicode = nullptr);
    // The codes the content showed with the font (set by the validator and the content
    // writers), recorded for the code count when first asked for and grown with ResizeCodes.
    virtual CCodeSet& GetUsedCodes();
    virtual void ResizeCodes(int nOld, int nNew);
    virtual double GetAverageWidth() = 0;

    // The rest of the view the font programs read.
    const CEncoding* GetBaseEncoding() override;
    int GetDescriptorFlags() override { return GetFlagsQuick(); }

    bool IsType3() { return GetFontType() == -1; }
    // The symbolic test, cached.
    bool IsSymbolic() override;
    bool ComputeIsSymbolic();
    // The program of the descriptor's font file, or null.
    CFontProgram* GetFontProgram() override;
    // The name as UTF-8 without a leading subset tag ("ABCDEF+"); empty when it does not fit.
    void GetNameWithoutSubsetTag(char* szBuffer, int nSize);
    // The standard-14 record (index into g_standardFonts) whose metrics stand in for this font.
    int FindStandardFont();
    // The style the name gives through its style suffix (FindFontStyleSuffix over the name as
    // the installed-font search takes it: no subset tag, no blanks, at most 255 units):
    // "BoldItalic", "Bold" or "Italic"; null when the name has none (substitution.cpp).
    const char* GetStyle();
    // After a subset: the program's subset tag before the name, in the program, the descriptor,
    // the descendant and the font dictionary.
    void UpdateFontName();
    // The name as UTF-8 (at most 255 bytes) after its last '+', bytes outside 0x21 to 0x7E as
    // "#XX"; always terminated.
    void GetEscapedName(char* szBuffer, int nSize);
    // Merges the other font's program into this one's (the program's Merge); afterwards the other
    // font's descriptor uses this font's font file. False when a program is missing or the
    // merge fails.
    bool MergeFontProgram(CFont* pOther, unsigned int nOptions);
    // The program as an installable font into the stream (the program's WriteInstallable).
    bool WriteInstallableProgram(BSE::IBasicStream<unsigned char>* pStream, bool bOption1, bool bOption2);
    // A new guessed Unicode mapping (owned by the caller) over the font's own one: from an
    // installed font of the same name, by outlines, from glyph names, with private-use values
    // (tounicodeguesser.h); null when nothing could be guessed.
    CToUnicodeGuesser* GuessToUnicode(bool bInstalled, bool bOutlines, bool bNames, bool bPrivateUse);
    // The guessed mapping (made once and kept) when one could be built, else GetToUnicode.
    const IToUnicode* GetUnicodeMap() override;

    // What the validator found wrong with the font and how the content used it (bits the
    // validator sets and the font repair reads); zero when the font object is made.
    uint32_t m_nProblems = 0;
    // The descriptor fetched so far (none is made by asking).
    CFontDescriptor* GetCachedFontDescriptor() const { return m_pSeldom != nullptr ? m_pSeldom->m_pDescriptor : nullptr; }
    // Lets go of the descriptor fetched (the next request fetches one again): for the cache,
    // which deletes it.
    void ForgetFontDescriptor();
    // 1 when the document's font cache may delete the font at a release point once it was not
    // requested since the one before (ReleaseUnusedFonts); the caller that sets it keeps no
    // pointer to the font across release points.
    unsigned char m_bReleasable : 1 = 0;
    // 1 when the font serves a form field's appearance or a resource dictionary of the form.
    unsigned char m_bFormFieldFont : 1 = 0;
    // Whether the document's font cache lists the font as one whose font file goes once the
    // file's program is released.
    bool IsAwaitingProgramRelease() const { return m_bAwaitingProgramRelease; }
    void SetAwaitingProgramRelease(bool bOn) { m_bAwaitingProgramRelease = bOn; }
    // Before the font's font file goes as an idle one (the cache): what reads of its program
    // found out stays with the font, and a file made again for the font starts from it.
    void NoteProgramKind(const CFontFile* pFile);
    // Whether a read of the program of the descriptor's font file found no TrueType program,
    // also after the file went as an idle one.
    bool IsKnownNonTrueTypeProgram() const { return m_nProgramKind == 2; }
    bool WasProgramReleased() const { return m_bProgramReleased; }

protected:
    // The flags come here, where they fill the two bytes before m_nLastRequest with the two
    // above.
    // 0 unknown, 1 not symbolic, 2 symbolic (IsSymbolic).
    unsigned char m_nSymbolic : 2 = 0;
    // With m_pGlyphMap: a map shared with the fonts whose maps are the same (font.cpp), which
    // nobody changes; else an array delete.
    bool m_bGlyphMapShared : 1 = false;
    bool m_bUsedCodesMade : 1 = false;
    bool m_bAverageWidthKnown : 1 = false;
    bool m_bGlyphMapKnown : 1 = false;
    bool m_bGuessed : 1 = false;
    // The /ToUnicode mapping stays (ReleaseToUnicode).
    bool m_bToUnicodeKept : 1 = false;
    // /ToUnicode was read (ReadToUnicode; simple and Type 0 fonts).
    bool m_bToUnicodeTried : 1 = false;
    // The widths were read (simple fonts and CIDFonts).
    bool m_bWidthsLoaded : 1 = false;
    // What reads of the program of the descriptor's font file found out, kept when the file
    // goes as an idle one (NoteProgramKind): 0 nothing, 1 a TrueType program, 2 another or none;
    // and whether the program was released once.
    unsigned char m_nProgramKind : 2 = 0;
    bool m_bProgramReleased : 1 = false;
    bool m_bAwaitingProgramRelease : 1 = false;

public:
    // The cache's stamp of the release interval of the last request for the font (0: none in
    // the cache's current cycle of stamps, see factory.cpp).
    uint16_t m_nLastRequest = 0;

protected:
    // The count GetCodeCount answers, -1 until it is known (here, where it fills the word of
    // the stamp).
    int m_nCodeCount = -1;

public:
    // The code-page family the font is a face of (compoundfont.h), or null, and the font's code
    // page in it.
    CCompoundFont* GetCompoundFont() const { return m_pSeldom != nullptr ? m_pSeldom->m_pCompoundFont : nullptr; }
    // Holds a reference on the family (the previous one is released).
    void SetCompoundFont(CCompoundFont* pCompound);
    int GetCodePage() const { return m_pSeldom != nullptr ? m_pSeldom->m_nCodePage : 0; }
    void SetCodePage(int nCodePage) {
        if (nCodePage != 0 || m_pSeldom != nullptr)
            Seldom().m_nCodePage = nCodePage;
        TrimSeldom();
    }

protected:
    // /Flags of the descriptor, read without creating one when none was fetched yet.
    int GetFlagsQuick();
    void ClearNameCache();
    // The cached name; an empty text when none is cached.
    const unsigned short* CachedName() const;
    // Caches the zero-terminated name (an empty one caches none), shared with the fonts of the
    // same name; the cached name.
    const unsigned short* SetName(const unsigned short* pName);
    // Caches the name decoded as UTF-8; false when it is not valid UTF-8.
    bool SetNameFromUtf8(const char* szName);
    // /ToUnicode read once (m_bToUnicodeTried) over the encoding into the read map (SSeldom),
    // else the encoding; and the same map made empty over the encoding when there is none.
    const IToUnicode* ReadToUnicode();
    CToUnicode* MakeToUnicode();
    // ReleaseToUnicode of the read map unless it is kept.
    void ReleaseReadToUnicode();
    // Deletes the read map (for the destructor of the kind, before its encoding goes).
    void DeleteReadMap();

    // Frees or gives back the glyph map (null afterwards).
    void FreeGlyphMap();
    // Caches the descriptor the document's cache gives for the dictionary (none for null).
    void CacheFontDescriptor(CObject* pDescriptor);

    unsigned short* m_pGlyphMap = nullptr;
    CCodeSet m_usedCodes;
    // The name (GetName; zero-terminated UTF-16), null while not known: held from the pool of
    // names (font.cpp), which nobody changes.
    const unsigned short* m_pName = nullptr;
    double m_dAverageWidth = 0;
    // What few fonts have, made when first set: the guess of GetUnicodeMap, the code-page
    // family (counted) and the code page in it; and what fonts hold only while in use, between
    // release points: the descriptor fetched (a holder of it) and the map read from /ToUnicode.
    // It goes again when nothing is left in it (TrimSeldom).
    struct SSeldom {
        CToUnicodeGuesser* m_pGuesser = nullptr;
        CCompoundFont* m_pCompoundFont = nullptr;
        int m_nCodePage = 0;
        CFontDescriptor* m_pDescriptor = nullptr;
        CToUnicode* m_pReadMap = nullptr;
    };
    std::unique_ptr<SSeldom> m_pSeldom;
    SSeldom& Seldom() {
        if (m_pSeldom == nullptr)
            m_pSeldom = std::make_unique<SSeldom>();
        return *m_pSeldom;
    }
    CToUnicode* ReadMap() const { return m_pSeldom != nullptr ? m_pSeldom->m_pReadMap : nullptr; }
    void TrimSeldom() {
        if (m_pSeldom != nullptr && m_pSeldom->m_pGuesser == nullptr && m_pSeldom->m_pCompoundFont == nullptr &&
            m_pSeldom->m_nCodePage == 0 && m_pSeldom->m_pDescriptor == nullptr && m_pSeldom->m_pReadMap == nullptr)
            m_pSeldom.reset();
    }

    friend class CType0Font;
};

class CSimpleFont : public CFont {
public:
    CSimpleFont(CDocument* pDocument, CObject* pObject) : CFont(pDocument, pObject) {}
    ~CSimpleFont() override;

    double GetSpaceWidth() override;
    double GetWidth(int nCode) override;
    CEncoding* GetEncoding() override;
    const IToUnicode* GetToUnicode() override;
    CToUnicode* GetOrCreateToUnicode() override;
    void ReleaseToUnicode() override;
    const double* GetWidths() override;
    void SetCodeWidth(int nCode, double dWidth) override;
    CFontDescriptor* GetFontDescriptor() override;
    double GetAverageWidth() override;

private:
    double SpaceGlyphWidth();
    double FixedFallback();

    // Made on the first request; a shared encoding (ShareEncoding), given back on destruction.
    CEncoding* m_pEncoding = nullptr;
    // The 256 widths of GetWidths, made on the first request and shared with every other
    // simple font whose widths are the same (font.cpp); a held reference.
    const double* m_pWidths = nullptr;
};

class CType1Font : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
};

class CType1CFont : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
    int GetFontType() override { return 3; }
};

class CTrueTypeFont : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
    int GetFontType() override { return 2; }
};

// A Type 3 font (type3.cpp): glyphs drawn by the content-stream procedures of /CharProcs in
// the glyph space of /FontMatrix.
class CType3Font : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
    ~CType3Font() override;
    int GetFontType() override { return -1; }
    // Element a of the font matrix (1 for the identity); a matrix whose a is 0 gives 0.001.
    double GetGlyphScale() override;
    // /FontMatrix; the identity unless it is an array of six finite numbers.
    void GetFontMatrix(double m[6]) override;
    // The box of all glyphs in glyph space, measured once by running every glyph procedure
    // through the content layer's measurer (SetCharProcMeasurer); the origin is always inside.
    // True when the box has a width and a height. While the font is being measured (a glyph
    // procedure showing text in this very font) it answers false.
    bool ComputeFontBBox(SFontRect& box) override;
    // The decoded stream of /CharProcs under the name, opened once and kept (a missing entry
    // is kept as null too).
    BSE::CObjectPtr<IByteStream> GetCharProc(const char* szGlyphName) override;

private:
    // 0 not measured, 1 being measured, 2 measured.
    unsigned char m_nBoxState = 0;
    SFontRect m_box;
    std::map<std::string, BSE::CObjectPtr<IByteStream>> m_charProcs;
};

class CType0Font : public CFont {
public:
    CType0Font(CDocument* pDocument, CObject* pObject) : CFont(pDocument, pObject) {}
    ~CType0Font() override;

    // The first element of /DescendantFonts when it is a CIDFont (cached then), else null.
    CCIDFont* GetDescendantFont();
    // The descendant fetched so far (none is made by asking).
    CCIDFont* GetCachedDescendantFont() const { return m_pDescendant; }

    bool IsComposite() override { return true; }
    double GetSpaceWidth() override { return GetAverageWidth(); }
    double GetWidth(int nCode) override;
    double GetVerticalWidth(int nCID) override;
    const SVerticalMetrics* GetVerticalMetrics(int nCID) override;
    int GetFontType() override;
    const unsigned short* GetName() override;
    const char* GetBaseFontName() override;
    CEncoding* GetEncoding() override;
    const IToUnicode* GetToUnicode() override;
    CToUnicode* GetOrCreateToUnicode() override;
    void ReleaseToUnicode() override;
    const double* GetWidths() override;
    void SetCodeWidth(int nCode, double dWidth) override;
    CFontDescriptor* GetFontDescriptor() override;
    int GetCodeCount() override;
    const unsigned short* GetGlyphMap() override;
    void ResizeCodes(int nOld, int nNew) override;
    double GetAverageWidth() override;

private:
    CEncoding* m_pEncoding = nullptr;
    CCIDFont* m_pDescendant = nullptr;
};

class CCIDFont : public CFont {
public:
    CCIDFont(CDocument* pDocument, CObject* pObject) : CFont(pDocument, pObject) {}
    ~CCIDFont() override;

    struct SWidthEntry {
        unsigned short m_nFirst;
        unsigned short m_nLast;
        double m_dWidth;
    };
    struct SVerticalEntry {
        unsigned short m_nFirst;
        unsigned short m_nLast;
        SVerticalMetrics m_metrics;
    };

    bool IsComposite() override { return true; }
    bool IsCIDFont() override { return true; }
    double GetSpaceWidth() override { return m_dDefaultWidth; }
    double GetWidth(int nCID) override;
    double GetVerticalWidth(int nCID) override;
    const SVerticalMetrics* GetVerticalMetrics(int nCID) override;
    const IToUnicode* GetToUnicode() override { return nullptr; }
    CToUnicode* GetOrCreateToUnicode() override { return nullptr; }
    const double* GetWidths() override;
    void SetCodeWidth(int nCode, double dWidth) override;
    CFontDescriptor* GetFontDescriptor() override;
    int GetCodeCount() override;
    const unsigned short* GetGlyphMap() override;
    void ResizeCodes(int nOld, int nNew) override;
    double GetAverageWidth() override;

    // The entries read from /W and /W2, sorted by first CID.
    const std::vector<SWidthEntry>& GetWidthEntries();
    const std::vector<SVerticalEntry>& GetVerticalEntries();

private:
    void LoadWidths();
    void LoadVertical();

    // What only vertical writing asks for (made by LoadVertical): the entries of /W2, the
    // metrics of /DW2 and the answer of GetVerticalMetrics for a CID without entry.
    struct SVertical {
        std::vector<SVerticalEntry> m_entries;
        SVerticalMetrics m_default = {-1000, 0, 880};
        SVerticalMetrics m_answer = {-1000, 0, 880};
    };

    int m_nWidthsCacheCount = 0; // the entries of m_pWidthsCache
    std::vector<SWidthEntry> m_widths;
    double m_dDefaultWidth = 1000;
    std::unique_ptr<SVertical> m_pVertical;
    double* m_pWidthsCache = nullptr; // malloc
};

class CCIDType0Font : public CCIDFont {
public:
    using CCIDFont::CCIDFont;
    int GetFontType() override { return 0; }
};

class CCIDType0CFont : public CCIDFont {
public:
    using CCIDFont::CCIDFont;
    int GetFontType() override { return 3; }
};

class CCIDType2Font : public CCIDFont {
public:
    using CCIDFont::CCIDFont;
    int GetFontType() override { return 2; }
};

// Installs the font objects into the document's font hook (idempotent; called through
// PDF::InstallServices).
void InstallFontObjects();

// Unloads the objects of a font that stays in the cache where they are loaded, clean and
// unlocked: its dictionary, its descendant's, their descriptors' and font files' (each with the
// indirect values of its entries), and its mapping read from /ToUnicode unless kept
// (ReleaseToUnicode); the next request reads them again. What a release point
// does to a font it keeps (IDocumentFonts::ReleaseUnusedFonts).
void UnloadFontObjects(CFont* pFont) noexcept;

// A release point of a font that stays: the font, its descendant, their descriptors and font
// files let go of their objects where these are not loaded (CFontBase::Unpin); the document's
// font cache finds the font again by its dictionary's number. UnloadFontObjects ends with it.
void UnpinFontObjects(CFont* pFont) noexcept;

// Unloads the font's objects (UnloadFontObjects) when the scope ends.
struct SFontObjectsUnload {
    CFont* m_pFont;
    explicit SFontObjectsUnload(CFont* pFont) : m_pFont(pFont) {}
    SFontObjectsUnload(const SFontObjectsUnload&) = delete;
    SFontObjectsUnload& operator=(const SFontObjectsUnload&) = delete;
    ~SFontObjectsUnload() { UnloadFontObjects(m_pFont); }
};

// The standard-14 record index of a font name by the alias table ("Arial,Bold" ->
// Helvetica-Bold), exact and case-sensitive; -1 when the name is not there.
int FindStandardFontAlias(const unsigned short* szName);

} // namespace PDF
