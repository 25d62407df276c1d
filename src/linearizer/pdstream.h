// Stream data of the PD layer: decoding through the standard filters, Flate compression,
// collecting content text, and rewriting resource names in content.
#pragma once

#include <cstdint>

#include "linearizer/pdinput.h"
#include "linearizer/pdscan.h"
#include "linearizer/pdstring.h"
#include "linearizer/pdvalue.h"

class PDFile;
class PDObj;

class PDStream {
public:
    PDStream() = default;
    virtual ~PDStream() = default;
    PDStream(const PDStream&) = delete;
    PDStream& operator=(const PDStream&) = delete;

    // The data (deflated when m_compress) as bytes of the file's output; the count written.
    virtual std::int64_t Write(PDFile* file);
    // The data as a stream object of the output (a new number for 0); its number, 0 on
    // failure.
    virtual std::int64_t WriteObject(PDFile* file, std::int64_t number);
    virtual void WriteExtraEntries(PDFile*) {}
    // The new name of a resource while content is rewritten; null keeps the name.
    virtual const char* MapResourceName(const char*) { return nullptr; }

    // zlib format, default level, window 15, memory level 8; a line feed after the data.
    // False (out empty) when the data could not be compressed in one call.
    bool Deflate(PDString& out) const;

    void AppendOperator(const char* text);
    void AppendText(const PDString& text);
    void AppendBytes(const void* data, std::int64_t length);

    // Decodes the stream data of a dictionary value into m_data. Each filter of an array
    // decodes the previous stage's output; a stage that fails (unknown filter, damaged data,
    // the decoded size limit) answers false, with the bytes decoded so far in m_data.
    bool Decode(const PDValue* value, PDFile* file);
    bool Load(const PDObj* obj);

    // Each replaces m_data; false when the data are damaged (the bytes before stay).
    bool DecodeFlate(const unsigned char* data, std::int64_t length);
    bool DecodeLZW(const unsigned char* data, std::int64_t length);
    bool DecodeASCIIHex(const unsigned char* data, std::int64_t length);
    // Into out (4 bytes per input byte and one more), starting at out[1]; the count, -1 on
    // damaged data.
    static std::int64_t DecodeASCII85(const unsigned char* data, std::int64_t length, unsigned char* out);

    // Content rewriting through PDScan over a BufInput.
    void RenameFont(const char* oldName, const char* newName);
    void RenameResources();

    PDString m_data;
    bool m_compress = false;
};

// Content generated for a page, with text-object bookkeeping.
class PDPgStream : public PDStream {
public:
    std::int64_t Write(PDFile* file) override;
    void BeginText();
    void EndText();
    void AppendGraphics(const char* text);
    void ShowText(const PDString& text);
    void ShowTextLine(const PDString& text);

    float m_wordSpacing = 0;
    bool m_inText = false;
    bool m_textPending = false;

private:
    void ShowOperators(const PDString& text);
};

// The decoded /Contents of a page (streams of an array joined by one space), with a scanner
// without look-ahead over it.
class PDPageContentReader {
public:
    PDPageContentReader(PDFile* file, PDObj* page);
    PDScan& Scanner() { return m_scan; }
    const PDString& Text() const { return m_text; }

private:
    static PDString Gather(PDFile* file, PDObj* page);
    PDString m_text;
    PDBufferInput m_input;
    PDScan m_scan;
};
