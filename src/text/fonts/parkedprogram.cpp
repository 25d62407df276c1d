// Font programs kept as their written bytes between uses (see parkedprogram.h).
#include "text/fonts/parkedprogram.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <typeinfo>

#include "base/error.h"
#include "base/hash.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/type1program.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// The bytes that parked programs keep uncompressed, together.
std::atomic<std::size_t> g_nUncompressed{0};

// Counts n bytes more against the bound; false (nothing counted) beyond it.
bool TakeUncompressed(std::size_t n) {
    return TakeWithinBound(g_nUncompressed, n, CParkedFontProgram::kUncompressedBound);
}

// Writes the program into the stream; false when the write fails or throws.
bool WriteTo(CFontProgram* pProgram, BSE::IBasicStream<unsigned char>* pStream) {
    try {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pStream, false));
        return pProgram->Write(pOut.Get()) && pOut->Flush() && pOut->IsValid();
    } catch (BSE::IError* pError) {
        BSE::DeleteError(pError);
        return false;
    }
}

// The program's written bytes, written into the string itself (a large program is not held
// twice); false when the write fails.
bool WriteBytes(CFontProgram* pProgram, std::string& out) {
    out.clear();
    BSE::CObjectPtr<BSE::CStringStream> pString(new BSE::CStringStream(out));
    return WriteTo(pProgram, pString.Get());
}

// Whether the program writes the bytes given (written in blocks and compared, so that no
// second string of the program's length is made).
bool WritesBytes(CFontProgram* pProgram, const std::string& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(std::size_t(0), 1 << 16));
    if (!WriteTo(pProgram, pMemory.Get()) || pMemory->GetLength() != static_cast<std::int64_t>(bytes.size()))
        return false;
    unsigned char chunk[8192];
    for (std::size_t at = 0; at < bytes.size(); at += sizeof chunk) {
        const std::size_t n = std::min(sizeof chunk, bytes.size() - at);
        if (pMemory->ReadAt(at, chunk, n) != n || std::memcmp(chunk, bytes.data() + at, n) != 0)
            return false;
    }
    return true;
}

// A program read from the bytes, which are read where they are (the caller owns it); null
// when they cannot be read.
std::unique_ptr<CFontProgram> ReadBytes(const std::string& bytes) {
    BSE::CObjectPtr<BSE::CSpanStream> pSpan(
        new BSE::CSpanStream(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size())));
    try {
        return std::unique_ptr<CFontProgram>(CFontProgram::Create(pSpan.Get(), nullptr, true));
    } catch (BSE::IError* pError) {
        BSE::DeleteError(pError);
        return nullptr;
    }
}

// What the writers of fonts read from a program besides its written bytes, taken into a
// digest as it is gathered (a font of tens of thousands of glyph names is not written out as
// text, once for each program compared).
class CDescription {
public:
    explicit CDescription(CFontProgram* pProgram) {
        m_hash.Init();
        const char* szType = typeid(*pProgram).name();
        Add(szType, std::strlen(szType));
        Add('\n');
        if (const unsigned short* pName = pProgram->GetFontName())
            for (; *pName != 0; ++pName)
                Add(pName, sizeof *pName);
        Add('\n');
        for (double d : {static_cast<double>(pProgram->GetFlags()), static_cast<double>(pProgram->GetFontWeight()),
                         static_cast<double>(pProgram->GetGlyphCount()), static_cast<double>(pProgram->GetLength1()),
                         static_cast<double>(pProgram->GetOutlineFormat()),
                         static_cast<double>(pProgram->GetFontFileFormat()), static_cast<double>(pProgram->IsCIDFont()),
                         pProgram->GetItalicAngle(), pProgram->GetAscent(), pProgram->GetDescent(),
                         pProgram->GetLeading(), pProgram->GetCapHeight(), pProgram->GetXHeight(), pProgram->GetStemV(),
                         pProgram->GetStemH()})
            AddNumber(d);
        double box[4] = {0, 0, 0, 0};
        AddNumber(pProgram->GetFontBBox(box) ? 1 : 0);
        for (double d : box)
            AddNumber(d);
        double matrix[6] = {0, 0, 0, 0, 0, 0};
        AddNumber(pProgram->GetFontMatrix(matrix) ? 1 : 0);
        for (double d : matrix)
            AddNumber(d);
        AddText(pProgram->GetFontStretch());
        if (const char* const* pNames = pProgram->GetGlyphNames())
            for (int g = 0; g < pProgram->GetGlyphCount(); ++g)
                AddText(pNames[g]);
        Add('\n');
        if (const char* const* pEncoding = pProgram->GetEncoding())
            for (int c = 0; c < 256; ++c)
                AddText(pEncoding[c]);
        Flush();
        m_digest.assign(BSE::CHashSHA256::eDigestSize, '\0');
        m_hash.Final(reinterpret_cast<unsigned char*>(m_digest.data()));
    }
    const std::string& GetDigest() const { return m_digest; }
    bool operator==(const CDescription& other) const { return m_digest == other.m_digest; }

private:
    void Add(const void* p, std::size_t n) {
        if (m_nUsed + n > sizeof m_aBuffer)
            Flush();
        if (n > sizeof m_aBuffer) {
            m_hash.Update(p, n);
            return;
        }
        std::memcpy(m_aBuffer + m_nUsed, p, n);
        m_nUsed += n;
    }
    void Add(char c) { Add(&c, 1); }
    void AddNumber(double d) { Add(&d, sizeof d); }
    void AddText(const char* sz) {
        if (sz != nullptr)
            Add(sz, std::strlen(sz));
        Add('\n');
    }
    void Flush() {
        if (m_nUsed != 0)
            m_hash.Update(m_aBuffer, m_nUsed);
        m_nUsed = 0;
    }

    BSE::CHashSHA256 m_hash;
    unsigned char m_aBuffer[4096];
    std::size_t m_nUsed = 0;
    std::string m_digest;
};

// The digest of a program's written bytes and description.
std::string Digest(const std::string& bytes, const CDescription& description) {
    BSE::CHashSHA256 hash;
    hash.Init();
    const uint64_t nLength = bytes.size();
    hash.Update(&nLength, sizeof nLength);
    hash.Update(bytes.data(), bytes.size());
    hash.Update(description.GetDigest().data(), description.GetDigest().size());
    std::string digest(BSE::CHashSHA256::eDigestSize, '\0');
    hash.Final(reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace

bool TakeWithinBound(std::atomic<std::size_t>& nCounter, std::size_t n, std::size_t nBound) {
    std::size_t nNow = nCounter.load();
    while (n <= nBound && nNow <= nBound - n)
        if (nCounter.compare_exchange_weak(nNow, nNow + n))
            return true;
    return false;
}

std::unique_ptr<CParkedFontProgram> CParkedFontProgram::Park(CFontProgram* pProgram, bool bDropTag,
                                                             CFontProgram* pSource, const std::string& sourceDigest) {
    if (pProgram == nullptr || dynamic_cast<CFontProgramType1*>(pProgram) != nullptr ||
        (pProgram->GetSubsetTag() != nullptr && !bDropTag))
        return nullptr;
    std::string bytes;
    if (!WriteBytes(pProgram, bytes) || bytes.empty())
        return nullptr;
    // The string grew by doubling: what it holds is kept from now on, or compared.
    bytes.shrink_to_fit();
    auto pParked = std::make_unique<CParkedFontProgram>();
    if (pProgram->GetBufferLength() > 0) {
        const unsigned char* pUsage = pProgram->GetBuffer();
        pParked->m_usage.assign(pUsage, pUsage + pProgram->GetBufferLength());
    }
    const CDescription description(pProgram);
    // Unchanged since it was read: its source gives it again.
    if (!sourceDigest.empty()) {
        if (Digest(bytes, description) == sourceDigest) {
            pParked->m_bSource = true;
            pParked->m_sourceDigest = sourceDigest;
            return pParked;
        }
    } else if (pSource != nullptr && typeid(*pSource) == typeid(*pProgram) && WritesBytes(pSource, bytes) &&
               CDescription(pSource) == description && pParked->SetUsage(pSource)) {
        pParked->m_bSource = true;
        pParked->m_sourceDigest = Digest(bytes, description);
        return pParked;
    }
    // The written form must read back as the same program (the copy read back goes before the
    // bytes are compressed).
    {
        std::unique_ptr<CFontProgram> pRead = ReadBytes(bytes);
        if (!pRead || !WritesBytes(pRead.get(), bytes) || !(CDescription(pRead.get()) == description) ||
            !pParked->SetUsage(pRead.get()))
            return nullptr;
    }
    // Kept as written within the bound; beyond, compressed when that pays (the fast level: the
    // bytes are read again once).
    if (TakeUncompressed(bytes.size())) {
        pParked->m_nUncompressed = bytes.size();
        pParked->m_data = std::move(bytes);
        return pParked;
    }
    uLongf nCompressed = compressBound(static_cast<uLong>(bytes.size()));
    std::string compressed(nCompressed, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &nCompressed,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 1) == Z_OK &&
        nCompressed < bytes.size() - bytes.size() / 8) {
        compressed.resize(nCompressed);
        compressed.shrink_to_fit();
        pParked->m_data = std::move(compressed);
        pParked->m_nLength = bytes.size();
    } else {
        pParked->m_data = std::move(bytes);
    }
    return pParked;
}

CParkedFontProgram::~CParkedFontProgram() {
    g_nUncompressed -= m_nUncompressed;
}

std::size_t CParkedFontProgram::GetUncompressedBytes() {
    return g_nUncompressed.load();
}

bool CParkedFontProgram::SetUsage(CFontProgram* pProgram) const {
    if (m_usage.empty())
        return true;
    unsigned char* pUsage = pProgram->GetBuffer();
    if (pUsage == nullptr || pProgram->GetBufferLength() != static_cast<int>(m_usage.size()))
        return false;
    std::memcpy(pUsage, m_usage.data(), m_usage.size());
    return true;
}

std::unique_ptr<CFontProgram> CParkedFontProgram::Restore() const {
    if (m_bSource)
        return nullptr;
    std::string expanded;
    if (m_nLength != 0) {
        expanded.resize(m_nLength);
        uLongf nLength = static_cast<uLongf>(m_nLength);
        if (uncompress(reinterpret_cast<Bytef*>(expanded.data()), &nLength,
                       reinterpret_cast<const Bytef*>(m_data.data()), static_cast<uLong>(m_data.size())) != Z_OK ||
            nLength != m_nLength)
            return nullptr;
    }
    std::unique_ptr<CFontProgram> pProgram = ReadBytes(m_nLength != 0 ? expanded : m_data);
    if (pProgram && !SetUsage(pProgram.get()))
        return nullptr;
    return pProgram;
}

} // namespace PDF
