// Helpers of the image tests: a document made in memory (for its colour spaces and objects),
// memory sources and reading a stream to its end.
#pragma once

#include <string>
#include <vector>

#include "colour/pdfcolorspace.h"
#include "images/filters/imageformat.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace imagetest {

using Bytes = std::vector<unsigned char>;

// Wraps plain byte vectors as the memory streams that image filters read from, and collects what a
// filter delivers into a byte vector again. CTestDocument owns a document that is created into
// memory. The colour spaces come from that document, so the tests keep it alive for as long as
// their filters. The small object builders feed its Make, Indexed and Image methods, and Format
// fills the record that a filter is constructed from.
inline BSE::CObjectPtr<BSE::CMemoryStream> Source(const Bytes& bytes) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(bytes.data(), bytes.size()));
}

// Reads in chunks of the given size (the block size when 0) to the end.
inline Bytes ReadAll(BSE::IBasicStream<unsigned char>* p, size_t nChunk = 0) {
    Bytes out;
    if (nChunk == 0)
        nChunk = p->GetBlockSize();
    std::vector<unsigned char> buffer(nChunk);
    // A read of 0 bytes ends the loop, and the count bounds it for a stream that never returns 0.
    // A line filter also returns 0 when the chunk cannot hold one line, so too small an nChunk
    // gives an empty result.
    for (int guard = 0; guard < 1000000; ++guard) {
        const size_t n = p->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

inline PDF::CObjectPtr Name(const char* sz) { return PDF::CObjectPtr(new PDF::CNameObject(sz)); }
inline PDF::CObjectPtr Int(int n) { return PDF::CObjectPtr(new PDF::CIntegerObject(n)); }
inline PDF::CObjectPtr Real(double d) { return PDF::CObjectPtr(new PDF::CRealObject(d)); }
inline PDF::CObjectPtr Array(std::initializer_list<PDF::CObjectPtr> items) {
    PDF::CObjectPtr p(new PDF::CArrayObject());
    for (const auto& i : items)
        p->Add(i);
    return p;
}
inline PDF::CObjectPtr Str(const Bytes& b) {
    return PDF::CObjectPtr(new PDF::CStringObject(b.data(), static_cast<int>(b.size())));
}

// A document being created into memory.
class CTestDocument {
public:
    CTestDocument() : m_pOutput(new BSE::CMemoryStream(0, 8192)), m_document(static_cast<BSE::IErrorContext*>(nullptr)) {
        m_document.Create(m_pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr, PDF::CString(), false,
                          false);
    }
    PDF::CDocument& Document() { return m_document; }
    PDF::CColorSpace* Standard(int nKind) { return m_document.GetStandardColorSpace(nKind); }
    PDF::CColorSpace* Make(const PDF::CObjectPtr& p) { return PDF::CreateColorSpace(&m_document, p.Get()); }
    // [/Indexed base hival table].
    PDF::CColorSpace* Indexed(const char* szBase, const Bytes& table, int nBaseComponents) {
        // hival is the last valid index, not the entry count: 48 table bytes with 3 base
        // components are 16 entries, so hival is 15.
        return Make(Array({Name("Indexed"), Name(szBase), Int(static_cast<int>(table.size()) / nBaseComponents - 1), Str(table)}));
    }
    // A new image XObject with unencoded samples.
    PDF::CObjectPtr Image(int w, int h, int bits, const PDF::CObjectPtr& pColorSpace, const Bytes& samples) {
        PDF::CObjectPtr p = m_document.GetFile()->CreateIndirectObject(0, 0, 3);
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(samples.data(), samples.size()));
        p->Encode(pData, nullptr, nullptr);
        p->AddEntry("Type", Name("XObject"));
        p->AddEntry("Subtype", Name("Image"));
        p->AddEntry("Width", Int(w));
        p->AddEntry("Height", Int(h));
        p->AddEntry("BitsPerComponent", Int(bits));
        // A null colour space leaves the key out of the dictionary.
        if (!pColorSpace.IsNull())
            p->AddEntry("ColorSpace", pColorSpace);
        return p;
    }

private:
    // Declared before m_document, so it is constructed first, ready to be passed to Create, and
    // destroyed last.
    BSE::CObjectPtr<BSE::CMemoryStream> m_pOutput;
    PDF::CDocument m_document;
};

// Sets just these four fields; the others keep what SImageFormat gives them. The tests pass h as 0
// where the source alone decides how many lines there are.
inline PDF::SImageFormat Format(PDF::CColorSpace* pCS, int bits, int w, int h) {
    PDF::SImageFormat f;
    f.m_pColorSpace = pCS;
    f.m_iBitsPerComponent = bits;
    f.m_iWidth = w;
    f.m_iHeight = h;
    return f;
}

} // namespace imagetest
