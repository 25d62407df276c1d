// Annotations of the document side: the stored annotation with its kind-specific data (links,
// text notes, widgets, go-to, launch and web links, file attachments, sound), the border and
// its colour-and-dash code, the WinAnsi text conversions, and the reader that turns the
// annotations of an input page back into data objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linearizer/pdaction.h"
#include "linearizer/pdobj.h"
#include "linearizer/pdinputdoc.h"
#include "linearizer/pdoutputdoc.h"

class PDFile;
class PDObj;
class PDPage;

// Radii and width of /Border; the low 24 bits of the style word are the colour-and-dash code
// (0 none; 1..6 red, green, blue dashed or solid; 7 and above decimal digits: units red,
// tens green, hundreds blue, thousands dash on, ten-thousands dash off), its high byte the
// width as read (never written). The style -1 means no colour and no dash.
class Border {
public:
    bool Write(PDFile* file) const;
    int m_radiusH = -1, m_radiusV = -1, m_width = -1;
    std::int32_t m_style = 0;
    PDString m_extra;
};

class PDAnnotData {
public:
    enum {
        eLink = 0,
        eText = 1,
        eAction = 2,
        eGoTo = 3,
        eLaunch = 4,
        eWeblink = 5,
        eWidget = 6,
        eOther = 7,
        eFileAttachment = 8
    };
    // Takes over the caller's reference of the action.
    PDAnnotData(int kind, const PDRect& rect, const Border& border, PDAction* action);
    virtual ~PDAnnotData();
    PDAnnotData(const PDAnnotData&) = delete;
    PDAnnotData& operator=(const PDAnnotData&) = delete;
    // The entries of the kind after /Type, /F and /P.
    virtual bool Write(PDFile* file);
    virtual PDString GetSubtype() const;
    virtual PDAction* GetAction() { return m_action; }

    int m_kind;
    PDRect m_rect;
    Border m_border;
    float m_color[3] = {0, 0, 0};
    PDAction* m_action = nullptr;
    PDString m_subtype;

protected:
    bool WriteShared(PDFile* file);
};

class PDLinkData : public PDAnnotData {
public:
    PDLinkData(const PDRect& rect, const Border& border, std::int64_t page, bool pageIsIndex)
        : PDAnnotData(eLink, rect, border, nullptr), m_page(page), m_pageIsIndex(pageIsIndex) {}
    bool Write(PDFile* file) override;
    std::int64_t m_page;
    int m_left = 0, m_top = 0;
    PDRect m_destRect;
    PDString m_name; // an unresolved or unsupported target; not written
    bool m_pageIsIndex;
};

class PDTextData : public PDAnnotData {
public:
    PDTextData(const PDRect& rect, const PDString& title, const PDString& contents)
        : PDAnnotData(eText, rect, Border(), nullptr), m_title(title), m_contents(contents) {}
    bool Write(PDFile* file) override;
    PDString m_title, m_contents;
};

class PDWidgetData : public PDAnnotData {
public:
    PDWidgetData(const PDRect& rect, const PDString& name, const PDString& value)
        : PDAnnotData(eWidget, rect, Border(), nullptr), m_name(name), m_value(value) {}
    // Writes nothing at all.
    bool Write(PDFile*) override { return true; }
    PDString m_name, m_value;
};

class PDGoToData : public PDAnnotData {
public:
    // A remote go-to for a file name, else a go-to within the document.
    PDGoToData(const PDRect& rect, const Border& border, const PDString& fileName, std::int64_t page,
               const PDDest& dest);
    bool Write(PDFile* file) override;
    PDString m_fileName;
    std::int64_t m_page;
};

class PDLaunchData : public PDAnnotData {
public:
    PDLaunchData(const PDRect& rect, const Border& border, const PDString& file)
        : PDAnnotData(eLaunch, rect, border, nullptr), m_file(file) {}
    bool Write(PDFile* file) override;
    PDAction* GetAction() override;
    PDString m_file;
};

class PDWeblinkData : public PDAnnotData {
public:
    PDWeblinkData(const PDRect& rect, const Border& border, const PDString& uri)
        : PDAnnotData(eWeblink, rect, border, nullptr), m_uri(uri) {}
    bool Write(PDFile* file) override;
    PDAction* GetAction() override;
    PDString m_uri;
};

// Reads up to n bytes; 0 or less at the end.
class PDByteSource {
public:
    virtual ~PDByteSource() = default;
    virtual std::int64_t Read(void* buffer, std::int64_t n) = 0;
};

// A regular file opened read-only (the layer's byte reader of a player or sound file).
class PDFileByteSource : public PDByteSource {
public:
    PDFileByteSource() = default;
    ~PDFileByteSource() override { Close(); }
    PDFileByteSource(const PDFileByteSource&) = delete;
    PDFileByteSource& operator=(const PDFileByteSource&) = delete;
    // False for a path that is no regular file or cannot be opened.
    bool Open(const char* path);
    void Close();
    std::int64_t Read(void* buffer, std::int64_t n) override;

private:
    std::FILE* m_file = nullptr;
};

class PDFileAttachmentData : public PDAnnotData {
public:
    PDFileAttachmentData(const PDRect& rect, const PDString& fileName, PDByteSource* source)
        : PDAnnotData(eFileAttachment, rect, Border(), nullptr), m_fileName(fileName), m_source(source) {
        m_iconBox[2] = rect.m_v[2] - rect.m_v[0];
        m_iconBox[3] = rect.m_v[3] - rect.m_v[1];
    }
    bool Write(PDFile* file) override;
    PDString GetSubtype() const override { return PDString("/FileAttachment"); }
    // The icon appearance of an opaque attachment with a known icon.
    bool WriteAppearance(PDFile* file);
    // The embedded file and its file specification (ended here); false when the file cannot
    // be written.
    bool WriteFileSpec(PDFile* file);

    PDString m_fileName;
    PDByteSource* m_source;
    PDString m_title, m_subject;
    std::uint32_t m_color = 0; // 0xBBGGRR
    std::int32_t m_opacity = 100;
    PDString m_iconName;
    float m_iconBox[4] = {0, 0, 0, 0};
    std::int64_t m_appearance = 0;
    std::int64_t m_fileSpec = 0;
};

class PDMp3AttachmentData : public PDAnnotData {
public:
    PDMp3AttachmentData(const PDRect& rect, const PDString& fileName, PDByteSource* source)
        : PDAnnotData(eOther, rect, Border(), nullptr), m_fileName(fileName), m_source(source) {}
    bool Write(PDFile* file) override;
    PDString GetSubtype() const override { return PDString("/RichMedia"); }
    // The file specification of an embedded file of the source; 0 on failure.
    static std::int64_t WriteEmbeddedFile(PDFile* file, PDByteSource* source, const PDString& name,
                                          const char* mimeType);
    // The sound, the player (once per output through the slot), the rich-media objects and the
    // poster appearance. False when the sound or the player cannot be embedded.
    bool WriteObjects(PDFile* file, std::int64_t& playerSlot);
    // The player path: AUDIOPLAYER, else "/AudioPlayer.swf"; false (empty) when longer than
    // kMaxPlayerPath.
    static bool PlayerPath(std::string& path);
    static constexpr std::size_t kMaxPlayerPath = 4096;

    PDString m_fileName;
    PDByteSource* m_source;
    float m_posterWidth = 0, m_posterHeight = 0;
    std::int64_t m_appearance = 0, m_soundSpec = 0, m_playerSpec = 0, m_content = 0, m_configuration = 0,
                 m_posterImage = 0;
};

class PDButtonLinkData : public PDAnnotData {
public:
    PDButtonLinkData(const PDRect& rect, const PDString& name)
        : PDAnnotData(eOther, rect, Border(), nullptr), m_name(name) {}
    PDString GetSubtype() const override { return PDString("/Widget"); }
    PDString m_name;
};

// One annotation to be written into an output document.
class PDAnnot : public PDStoredObj {
public:
    // Takes over the data.
    explicit PDAnnot(PDAnnotData* data) : m_data(data) {}
    PDAnnot(const PDRect& rect, const Border& border, PDAction* action);
    PDAnnot(const PDRect& rect, const Border& border, std::int64_t page, const float dest[4], bool pageIsIndex);
    PDAnnot(const PDRect& rect, const Border& border, std::int64_t page, int left, int top, bool pageIsIndex);
    PDAnnot(const PDRect& rect, const Border& border, const PDString& fileName, std::int64_t page,
            const float dest[4]);
    PDAnnot(const PDRect& rect, const Border& border, const PDString& fileName, std::int64_t page, int left,
            int top);
    PDAnnot(const PDRect& rect, const PDString& title, const PDString& contents);
    // A web link for "http://", "https://" and "file://", else a launch link.
    PDAnnot(const PDRect& rect, const Border& border, const PDString& urlOrFile);
    ~PDAnnot() override;

    bool Write(PDFile* file) override;
    bool SetPage(PDPage* page) override;
    PDAnnotData* Data() const { return m_data; }

    std::int32_t m_flags = 0;
    std::int64_t m_page = 0;

private:
    PDAnnotData* m_data = nullptr;
};

// WinAnsi conversions of UTF-16 text.
int UnicodeToWinAnsi(int code);
int WinAnsiToUnicode(int code);
bool PDIsUnicode(const PDString& s);
bool PDToWinAnsi(const PDString& s, PDString& out);
// The units as text: without fromWinAnsi, UTF-16 (no byte-order mark) when some unit has no
// WinAnsi byte (true), else one WinAnsi byte each (false); with it, each unit is first taken as
// a WinAnsi code, and text that does not fit bytes becomes UTF-16 with the mark (true).
bool UnicodeToPDString(const std::uint16_t* units, int count, PDString& out, bool fromWinAnsi);
// The 16-bit units of UTF-16 text (after its mark), or with force of any text taken as
// big-endian pairs; otherwise one unit per byte.
std::vector<std::uint16_t> PDToUnicode(const PDString& s, bool force);
// Writes UTF-16 text as WinAnsi bytes when every character has one, else unchanged.
bool PDWriteTextString(PDFile* file, const PDString& s);

// The annotations of one input page, read back into data objects.
class PDAnnotIterator {
public:
    PDAnnotIterator(PDPage* page, PDFile* file);
    ~PDAnnotIterator();
    PDAnnotIterator(const PDAnnotIterator&) = delete;
    PDAnnotIterator& operator=(const PDAnnotIterator&) = delete;
    // The next annotation dictionary, or null.
    PDAttr* NextDict();
    // A new data object of the next readable annotation (the caller owns it), or null.
    PDAnnotData* Next();
    // The object number of the annotation last handed out.
    std::int64_t CurrentNumber() const { return m_currentNumber; }
    // Removes the annotation last handed out from the page's /Annots.
    void RemoveCurrent();

private:
    PDAnnotData* ReadCurrent(PDAttr* d, std::int64_t number);
    PDAnnotData* ReadLink(PDAttr* d, const PDRect& rect, const Border& border, bool& skip);
    const PDValue* Resolve(const PDValue* v, PDObjHandle& holder);
    PDObj* m_ownedAnnot = nullptr;
    PDObj* m_ownedArray = nullptr;
    PDValue* m_next = nullptr;
    PDFile* m_file;
    PDValue* m_current = nullptr;
    PDValue* m_array = nullptr;
    PDAttr* m_page;
    std::int64_t m_currentNumber = 0;
};

// The border style of a link annotation: style name, width, colour 0xBBGGRR and dash text.
bool GetLinkBorderStyle(PDFile* file, std::int64_t number, std::string& style, std::int16_t& width,
                        std::int64_t& color, std::string& dash);

// Re-adds the annotations of an input page to its copy (see PDFInput::OnCopyPage): widgets
// stay for the field tree, every other annotation is read back, its pages mapped to the
// output's, its file specification copied, and added to the copy. The count re-added.
int PDReAddAnnots(PDFInput& input, PDPage* page, PDPage* copy);

// An input whose page copies carry their annotations re-added.
class PDAnnotCopyInput : public PDFInput {
public:
    void OnCopyPage(PDPage* page, PDPage* copy) override { PDReAddAnnots(*this, page, copy); }
};
