// Creating a font program from font data: the class is chosen by the first bytes (for
// a collection, those of the member a name selects), then the program reads the data.
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "base/trace.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/collection.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "fonts/truetype/ttf.h"
#include "streams/bufferedstream.h"

namespace PDF {

namespace {

// Picks the font program class from the leading bytes of the data and lets the new object read the
// stream. For a collection, the member table is built first, and the name selects the member whose
// version tag decides the class. All steps share one buffered stream, and each probe moves its
// position and may change its byte order, so both are restored before the program reads.
constexpr std::uint32_t kTagCollection = TTF::MakeTag("ttcf");
constexpr std::uint32_t kTagName = TTF::MakeTag("name");


std::string TraceText(const unsigned short* text) {
    // The call without a buffer only measures; the second one fills the string, which is then cut
    // at its first zero. Null or unconvertible text gives an empty string.
    const std::size_t size = text == nullptr ? 0 : BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, nullptr, 0);
    std::string out(size, '\0');
    if (size == 0 || BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, out.data(), size) == 0)
        return std::string();
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A 32-bit value at a position in big-endian order; -1 when the data ends first.
std::int64_t ReadU32At(BSE::CBufferedInputStream& in, std::int64_t position) {
    if (!in.Seek(position))
        return -1;
    // The stream stays big-endian after this, so code that needs the other order has to set it
    // back.
    in.m_bBigEndian = true;
    return in.ReadUInt32();
}

} // namespace

CTrueTypeCollection::CTrueTypeCollection(BSE::CBufferedInputStream* stream) {
    if (stream == nullptr || !stream->Reset())
        return;
    stream->m_bBigEndian = true;
    if (stream->ReadUInt32() != kTagCollection)
        return;
    stream->ReadUInt32(); // version
    const std::int64_t count = stream->ReadUInt32();
    const std::int64_t length = stream->GetLength();
    // Refuse a member count the file cannot hold (four bytes per offset after the
    // 12-byte header).
    if (count < 0 || (length >= 0 && count > (length - 12) / 4)) {
        BSE_TRACE("E", "TTCF", "Collection claims more members than the file holds.");
        return;
    }
    // All offsets are collected before any member is visited, because visiting one seeks away from
    // the header.
    std::vector<std::uint64_t> offsets;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t v = stream->ReadUInt32();
        if (v < 0)
            return;
        offsets.push_back(static_cast<std::uint64_t>(v));
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!stream->Seek(static_cast<std::int64_t>(offsets[i])))
            continue;
        stream->ReadUInt32(); // sfnt version
        const int tables = stream->ReadUInt16();
        // The six skipped bytes are the search fields between the table count and the first table
        // record.
        if (tables < 0 || !stream->Skip(6))
            continue;
        for (int t = 0; t < tables; ++t) {
            const std::int64_t tag = stream->ReadUInt32();
            stream->ReadUInt32(); // checksum
            const std::int64_t offset = stream->ReadUInt32(), size = stream->ReadUInt32();
            // The size is the last field of a record, so a failed read here shows that the
            // directory was cut short.
            if (size < 0)
                break;
            if (tag != kTagName)
                continue;
            // Both values are 32-bit numbers held in 64 bits, so the sum cannot overflow.
            if (length >= 0 && offset + size > length)
                break;
            TTF::CTTF owner;
            TTF::CName& name = owner.m_name;
            name.SetSize(static_cast<std::uint32_t>(size));
            // Loading the table moves the stream out of the directory, so the loop cannot go on
            // afterwards; the break below ends it whether or not the names could be parsed.
            if (stream->Seek(offset) &&
                stream->Read(name.m_pData, static_cast<std::size_t>(size)) ==
                    static_cast<std::size_t>(size) &&
                name.Parse(owner)) {
                BSE::CBasicString<unsigned short> family, style, primary;
                BSE::CBasicArray<unsigned short*> others;
                if (name.GetFontNames(family, style, primary, others)) {
                    SEntry e;
                    e.m_nOffset = offsets[i];
                    // The header index is kept because skipped members leave gaps: if member 0 has
                    // no usable names, member 1 becomes entry 0 with index 1.
                    e.m_nIndex = static_cast<std::int64_t>(i);
                    e.m_name = primary;
                    for (int k = 0; k < others.GetCount(); ++k)
                        e.m_aOtherNames.emplace_back(others.GetAt(k));
                    m_aEntries.Add(std::move(e));
                }
            }
            break;
        }
    }
}

CTrueTypeCollection::~CTrueTypeCollection() {
    SetSize(0, true);
}

// The release flag matters only when the count does not grow.
void CTrueTypeCollection::SetSize(std::size_t count, bool release) {
    if (count > m_aEntries.GetCount())
        m_aEntries.SetCount(count);
    else
        m_aEntries.Truncate(count, release);
}

const CTrueTypeCollection::SEntry* CTrueTypeCollection::Find(const unsigned short* name) const {
    if (m_aEntries.IsEmpty())
        return nullptr;
    if (name == nullptr)
        return &m_aEntries[0];
    // Members are tried in order with all their names, so another name of entry 0 wins over the
    // main name of entry 1. The result points into the entry array and is valid only while that
    // array is unchanged.
    for (std::size_t i = 0; i < m_aEntries.GetCount(); ++i) {
        const SEntry& e = m_aEntries[i];
        if (TTF::EqualIgnoringSpaces(name, e.m_name.GetData()))
            return &e;
        for (const auto& other : e.m_aOtherNames)
            if (TTF::EqualIgnoringSpaces(name, other.GetData()))
                return &e;
    }
    BSE_TRACE("I", "TTCF", "Font \"%s\" not found in collection.", TraceText(name).c_str());
    return nullptr;
}

// The caller owns the returned program. Null means missing or unusable input, an unknown type or a
// failed read.
CFontProgram* CFontProgram::Create(BSE::IBasicStream<unsigned char>* stream, const unsigned short* name,
                                   bool tolerant, EGlyphReading glyphs) {
    if (stream == nullptr)
        return nullptr;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(stream, false, 8192));
    if (!in->IsValid())
        return nullptr;
    // The probe offset: that of the selected member of a collection.
    std::int64_t probe = 0;
    // The collection lives only in this block, so just the offset is carried out of it. If no
    // member matches, the probe stays 0.
    if (ReadU32At(*in, 0) == kTagCollection) {
        CTrueTypeCollection members(in.Get());
        if (const CTrueTypeCollection::SEntry* e = members.Find(name))
            probe = static_cast<std::int64_t>(e->m_nOffset);
    }
    std::unique_ptr<CFontProgram> program;
    const std::int64_t version = ReadU32At(*in, probe);
    // The collection tag turns up here only when no member was selected; the TrueType class then
    // gets the data.
    if (version == TTF::CTTF::kVersionTrueType || version == TTF::CTTF::kVersionTrue ||
        version == kTagCollection) {
        program = std::make_unique<CFontProgramTrueType>();
    } else if (version == TTF::CTTF::kVersionOpenType) {
        program = std::make_unique<CFontProgramOpenType>();
    } else {
        in->Reset();
        in->m_bBigEndian = false;
        const int b0 = in->ReadByte(), b1 = in->ReadByte();
        const int headerSize = in->ReadByte(), offsetSize = in->ReadByte();
        // Type 1 data starts with a PFB segment marker (80 01) or with "%!". This test must come
        // first: a PFB file starting 80 01 06 02, where the length bytes begin at 06, would also
        // pass the CFF header test below.
        if ((b0 == 0x80 && b1 == 0x01) || (b0 == 0x25 && b1 == 0x21))
            program = std::make_unique<CFontProgramType1>();
        else if (offsetSize >= 0 && headerSize >= 4 && headerSize <= 8 && offsetSize >= 1 && offsetSize <= 4)
            program = std::make_unique<CFontProgramType1C>();
    }
    if (program == nullptr) {
        BSE_TRACE("E", kFontProgramComponent, "Font program is of unknown type.");
        return nullptr;
    }
    // The program gets the whole file from its start along with the name, not the probed member
    // offset.
    in->Reset();
    in->m_bBigEndian = false;
    program->m_eGlyphReading = glyphs;
    try {
        // Ownership leaves the smart pointer only on success; every other path destroys the
        // half-read program.
        if (program->Read(in.Get(), name, tolerant))
            return program.release();
        BSE_TRACE("E", kFontProgramComponent, "Font program is invalid and could not be read.");
        return nullptr;
    } catch (const BSE::CError* error) {
        BSE_TRACE("E", kFontProgramComponent, "Exception 0x%08X thrown while reading font program.",
                  error->GetCode());
        // A strict caller receives the library's own error, a tolerant one gets null. Exceptions
        // of other types end as null in both modes.
        if (!tolerant)
            throw;
        return nullptr;
    } catch (...) {
        BSE_TRACE("E", kFontProgramComponent, "Exception thrown while reading font program.");
        return nullptr;
    }
}

} // namespace PDF
