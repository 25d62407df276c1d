// The linearized writer.
#include "linearizer/pdloutput.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "base/random.h"
#include "base/limits.h"

namespace {

// Writes a document so that a viewer can show page one before the rest has arrived.
// WriteLinearized first gives all output numbers, then writes the front part with placeholders,
// measures the page sections, writes the hint stream from those measurements and writes the
// sections for real. Only then are the positions known that the placeholders wait for, so it seeks
// back and overwrites them. PDLSink hides whether bytes are counted, buffered for a stream or kept
// in memory, and PDTokenWriter puts out values. The first failure is kept in m_failure while list
// writing goes on, and is checked after the sections.
constexpr std::int64_t kMaxOffset = 9999999999LL;
constexpr std::size_t kBufferBytes = 65536;

bool IsName(const PDValue* v, const char* name) {
    return v != nullptr && v->Type() == PDValue::eToken && v->Text().Compare(name) == 0;
}

// Deflates into a buffer of zlib's worst-case size and then cuts it to the real one. The upper
// bound also keeps the length within a 32-bit uLong. Empty input counts as a failure; on false the
// contents of out mean nothing and the callers go on with the raw bytes.
bool Compress(const unsigned char* data, std::int64_t n, std::vector<unsigned char>& out) {
    if (n <= 0 || n > kPDMaxDecodedBytes)
        return false;
    uLongf size = compressBound(static_cast<uLong>(n));
    out.resize(size);
    if (compress2(out.data(), &size, data, static_cast<uLong>(n), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

// High byte first, as the hint tables need it: 300 becomes 01 2C.
void Put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

void Put32(std::vector<unsigned char>& b, std::uint64_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

// Appends whole bytes, so each bit-packed column starts on a byte boundary, whatever the width of
// the one before.
void PutBits(std::vector<unsigned char>& b, const PDBitStream& s) {
    b.insert(b.end(), s.GetData().begin(), s.GetData().end());
}

} // namespace

// Writes a value recursively. False means nesting beyond kPDMaxDepth or a failed token, and stops
// the enclosing arrays and dictionaries too. Null pointers, unknown types and empty texts come out
// as null, so that a key is never left without a value.
bool PDTokenWriter::WriteValue(const PDValue* v, int depth) {
    if (depth > kPDMaxDepth)
        return false;
    if (v == nullptr)
        return Token("null");
    switch (v->Type()) {
    case PDValue::eInteger:
        return Integer(v->Number());
    case PDValue::eReference:
        return Reference(v->Number());
    case PDValue::eArray: {
        bool ok = Token("[");
        for (const PDValue* e = v->First(); e != nullptr && ok; e = e->Next())
            ok = WriteValue(e, depth + 1);
        return ok && Token("]");
    }
    case PDValue::eDictionary: {
        // Read before the first token moves the column, so that the choice of one entry per line
        // holds for the whole dictionary.
        const bool lines = m_column == 0;
        bool ok = Token("<<");
        if (lines)
            ok = Eol() && ok;
        PDDict* d = v->Dict();
        for (int i = 0; i < d->Count() && ok; ++i) {
            PDValue* e = nullptr;
            const char* key = nullptr;
            int index = 0;
            if (!d->GetEntry(i, e, key, index) || key == nullptr)
                continue;
            ok = Token(key) && WriteValue(e, depth + 1);
            if (lines)
                ok = Eol() && ok;
        }
        return ok && Token(">>");
    }
    case PDValue::eString:
        if (v->Text().Length() > 0)
            return PutString(v);
        return Token("null");
    case PDValue::eToken:
        if (v->Text().Length() > 0)
            return Token(v->Text().Data(), v->Text().Length());
        return Token("null");
    default:
        return Token("null");
    }
}

// Packs the values into fields of equal width, high bit first. A width above 32 asks for the
// smallest that fits; relative stores differences from the least value. For 3, 5, 10 relative, the
// least is 3 and the range 7, so 3 bits suffice: 0, 2, 7 become 000 010 111, the bytes 0B 80. If
// all values are equal, the width is 0 and no data follow.
PDBitStream::PDBitStream(const std::vector<std::int64_t>& values, bool relative, unsigned width) {
    if (values.empty())
        return;
    std::int64_t least = values[0], greatest = values[0];
    for (const std::int64_t v : values) {
        least = std::min(least, v);
        greatest = std::max(greatest, v);
    }
    m_least = relative ? static_cast<std::uint32_t>(least) : 0;
    if (width > 32) {
        std::uint64_t range = static_cast<std::uint64_t>(greatest - static_cast<std::int64_t>(m_least));
        unsigned bits = 0;
        while (range != 0) {
            ++bits;
            range >>= 1;
        }
        m_bits = bits;
    } else {
        m_bits = width;
    }
    const std::uint64_t total = static_cast<std::uint64_t>(values.size()) * m_bits;
    // Rounded up to whole bytes and zeroed, because the loop below only sets bits and the tail
    // must stay 0.
    m_data.assign(static_cast<std::size_t>((total + 7) / 8), 0);
    std::uint64_t bit = 0;
    for (const std::int64_t v : values) {
        const std::uint64_t d = static_cast<std::uint64_t>(v - static_cast<std::int64_t>(m_least));
        for (int i = static_cast<int>(m_bits) - 1; i >= 0; --i, ++bit)
            if (((d >> i) & 1) != 0)
                m_data[static_cast<std::size_t>(bit / 8)] |= static_cast<unsigned char>(0x80 >> (bit % 8));
    }
}

// Takes one of three ways: count, buffer for the stream, or copy into memory. In memory it
// overwrites at the current position after a Seek and grows the vector only past its end. Nothing
// to write is a success.
bool PDLSink::Write(const void* data, std::int64_t n) {
    if (n <= 0)
        return true;
    if (m_measuring) {
        m_pos += n;
        return true;
    }
    if (m_stream != nullptr) {
        if (m_failed)
            return false;
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_buffer.insert(m_buffer.end(), p, p + n);
        if (m_buffer.size() >= kBufferBytes && !Flush())
            return false;
    } else {
        const std::size_t end = static_cast<std::size_t>(m_pos + n);
        if (end > m_memory.size()) {
            std::size_t cap = m_memory.capacity();
            // Grows by half plus a constant, so that many small writes do not each move the block:
            // a full capacity of 200000 becomes 400000.
            if (end > cap)
                m_memory.reserve(std::max(end, cap + cap / 2 + 100000));
            m_memory.resize(end);
        }
        std::memcpy(m_memory.data() + m_pos, data, static_cast<std::size_t>(n));
    }
    m_pos += n;
    // The length is the furthest point reached; going back to fill in a placeholder does not
    // shorten it.
    m_length = std::max(m_length, m_pos);
    return true;
}

// Hands the buffer to the stream. After a failure the sink stays failed and the first error number
// is kept, with EIO where the system gave none. The buffer is emptied even then, so lost bytes are
// not offered again.
bool PDLSink::Flush() {
    if (m_stream == nullptr || m_buffer.empty())
        return !m_failed;
    errno = 0;
    const bool ok = !m_failed && m_stream->Write(m_buffer.data(), m_buffer.size()) == m_buffer.size();
    m_buffer.clear();
    if (!ok) {
        if (!m_failed)
            m_errno = errno != 0 ? errno : EIO;
        m_failed = true;
    }
    return ok;
}

bool PDLSink::Seek(std::int64_t pos) {
    if (m_measuring)
        return false;
    // The buffered bytes belong at the old position and must leave before the stream moves.
    if (m_stream != nullptr && (!Flush() || !m_stream->Seek(pos))) {
        if (!m_failed)
            m_errno = errno != 0 ? errno : EIO;
        m_failed = true;
        return false;
    }
    m_pos = pos;
    return true;
}

// While on, writes just advance the position, starting at from; switching off restores the saved
// position and ignores from. There is one saved position, so measurements cannot be nested.
void PDLSink::SetMeasuring(bool on, std::int64_t from) {
    if (on) {
        m_savedPos = m_pos;
        m_pos = from;
    } else {
        m_pos = m_savedPos;
    }
    m_measuring = on;
}

// Keeps the first failure, since later ones tend to follow from it. A negative number is left out
// of the text.
void PDLOutput::Fail(const char* what, std::int64_t number) {
    if (!m_failure.empty())
        return;
    m_failure = what;
    if (number >= 0)
        m_failure += " " + std::to_string(number);
}

// Gives an input object its output number on the first request and the same one afterwards. The
// order of first calls is therefore the numbering. Numbers outside the input's range give 0, the
// null object.
std::int64_t PDLOutput::Map(std::int64_t input) {
    if (input < 1 || input >= static_cast<std::int64_t>(m_map.size()))
        return 0;
    std::int64_t& out = m_map[static_cast<std::size_t>(input)];
    if (out == 0)
        out = m_next++;
    return out;
}

// Opens an object and notes where it starts. The span is noted in both passes, but the offset for
// the cross-reference table only in the real one, because measured positions lack the hint stream.
void PDLOutput::BeginObject(std::int64_t out) {
    if (out >= static_cast<std::int64_t>(m_spans.size())) {
        m_spans.resize(static_cast<std::size_t>(out + 1));
        m_offsets.resize(static_cast<std::size_t>(out + 1), 0);
    }
    m_spans[static_cast<std::size_t>(out)].m_start = m_sink.Tell();
    if (!m_sink.Measuring())
        m_offsets[static_cast<std::size_t>(out)] = m_sink.Tell();
    m_column = 0;
    const std::string s = std::to_string(out) + " 0 obj";
    Raw(s.c_str());
    Eol();
}

// References to objects that are not written: a dictionary entry goes, an array element
// goes where the array holds only references around it, else it becomes object 0 (null).
void PDLOutput::DropMissingReferences(PDValue* value, int depth) {
    if (value == nullptr || depth > kPDMaxDepth)
        return;
    if (value->Type() == PDValue::eDictionary) {
        PDDict* d = value->Dict();
        for (int i = 0; i < d->Count();) {
            PDValue* e = nullptr;
            const char* key = nullptr;
            int index = 0;
            if (!d->GetEntry(i, e, key, index)) {
                ++i;
                continue;
            }
            if (e != nullptr && e->Type() == PDValue::eReference && m_input->IsMissing(e->Number())) {
                // The index i stays, since the entry after the removed one moves into its place.
                d->RemoveAt(index);
                continue;
            }
            DropMissingReferences(e, depth + 1);
            ++i;
        }
    } else if (value->Type() == PDValue::eArray) {
        bool allRefs = true;
        PDValue* prev = nullptr;
        for (PDValue* e = value->First(); e != nullptr;) {
            // Fetched first, because deleting e would take its link along.
            PDValue* next = e->Next();
            if (e->Type() == PDValue::eReference && m_input->IsMissing(e->Number())) {
                const bool nextIsRef = next == nullptr || next->Type() == PDValue::eReference;
                // In [7 0 R 8 0 R] a missing 8 is removed. In [8 0 R /Fit] the next element is no
                // reference, so null takes its place and /Fit keeps its position.
                if (allRefs && nextIsRef) {
                    DeleteRef(value, e->Number());
                    e = next;
                    continue;
                }
                e->SetType(PDValue::eToken);
                e->Text() = "null";
            } else if (e->Type() != PDValue::eReference) {
                allRefs = false;
                DropMissingReferences(e, depth + 1);
            }
            prev = e;
            e = next;
        }
        (void)prev;
    }
}

// A page that the node lists again is written as a copy of its own: that /Kids reference
// names the copy.
void PDLOutput::NameKidCopies(std::int64_t node, PDValue* v) {
    const std::vector<std::pair<int, std::int64_t>>* copies = m_input->KidCopies(node);
    PDValue* kids = copies != nullptr ? v->Dict()->Get("/Kids") : nullptr;
    if (kids == nullptr || kids->Type() != PDValue::eArray)
        return;
    // Counts references only: in [5 0 R null 5 0 R] the second page reference has position 1, not
    // 2.
    int position = 0;
    for (PDValue* e = kids->First(); e != nullptr; e = e->Next()) {
        if (e->Type() != PDValue::eReference)
            continue;
        for (const auto& [at, copy] : *copies)
            if (at == position)
                e->SetNumber(copy);
        ++position;
    }
}

void PDLOutput::RewriteValue(PDValue* v, int kind) {
    if (v->Type() != PDValue::eDictionary)
        return;
    PDDict* d = v->Dict();
    // Page tree nodes keep just the four keys that form the tree; all others are removed here,
    // while pages go through CompletePage instead.
    if (kind == 2) {
        for (int i = 0; i < d->Count();) {
            PDValue* e = nullptr;
            const char* key = nullptr;
            int index = 0;
            if (d->GetEntry(i, e, key, index) && key != nullptr && std::strcmp(key, "/Kids") != 0 &&
                std::strcmp(key, "/Parent") != 0 && std::strcmp(key, "/Type") != 0 &&
                std::strcmp(key, "/Count") != 0) {
                d->RemoveAt(index);
                continue;
            }
            ++i;
        }
    } else if (kind == 1) {
        m_input->CompletePage(v);
    }
    // Unfiltered streams are deflated if that makes them smaller. Metadata stay plain, so that
    // programs which do not parse PDF can still find them.
    if (v->HasStream() && d->Get("/Filter") == nullptr && !IsName(d->Get("/Type"), "/Metadata")) {
        std::vector<unsigned char> packed;
        if (Compress(v->StreamData(), v->StreamLength(), packed) && !packed.empty() &&
            static_cast<std::int64_t>(packed.size()) < v->StreamLength())
            v->AssignStream(packed.data(), static_cast<std::int64_t>(packed.size()), "/FlateDecode");
    }
    DropMissingReferences(v, 0);
}

// Loads, adapts, encrypts and writes one object. It runs twice for objects in the page sections,
// so both passes must produce the same number of bytes, or the hint tables and page lengths would
// not match the file.
bool PDLOutput::WriteInputObject(std::int64_t input) {
    std::unique_ptr<PDObj> obj(m_input->LoadObject(input));
    if (obj == nullptr || obj->Value() == nullptr) {
        Fail("object cannot be read:", input);
        return false;
    }
    PDValue* v = obj->Value();
    int kind = 0;
    if (v->Type() == PDValue::eDictionary && IsName(v->Dict()->Get("/Type"), "/Pages"))
        kind = 2;
    // Being listed as a page wins over a /Type of /Pages.
    if (m_input->IsPageObject(input))
        kind = 1;
    // Has to come before RewriteValue: removing missing references from /Kids would shift the
    // positions that name the copies.
    if (kind == 2)
        NameKidCopies(input, v);
    RewriteValue(v, kind);
    const std::int64_t out = Map(input);
    // Encryption uses the output number, as the key of an object may depend on it, and follows
    // compression, because encrypted data hardly shrink.
    if (m_security != nullptr && !m_security->EncryptObject(v, out, 0)) {
        Fail("object cannot be encrypted:", input);
        return false;
    }
    BeginObject(out);
    // Set after encryption, which can lengthen the data: with AES, 100 bytes are padded to 112 and
    // get a 16-byte initialization vector, 128 in all.
    if (v->HasStream())
        v->Dict()->SaveAttrVal(0, PDValue::NewInteger(v->StreamLength()));
    if (!WriteValue(v, 0)) {
        Fail("object nests too deep:", input);
        return false;
    }
    if (v->HasStream()) {
        Eol();
        Raw("stream\r\n");
        Raw(v->StreamData(), v->StreamLength());
        Raw("\r\nendstream");
    }
    Eol();
    Raw("endobj\r\n");
    m_column = 0;
    m_spans[static_cast<std::size_t>(out)].m_end = m_sink.Tell();
    return true;
}

// Results are dropped on purpose of the caller's flow: a failure stays in m_failure, and
// WriteLinearized looks there after the sections.
void PDLOutput::WriteList(const std::vector<std::int64_t>& list) {
    for (const std::int64_t n : list)
        WriteInputObject(n);
}

// Writes everything behind the front part in the order the numbering assumes, and notes the length
// of each page's section. It runs once measured and once for real; m_firstPageEnd keeps the value
// of the second run, which includes the hint stream.
void PDLOutput::PageSections() {
    std::int64_t pos = m_sink.Tell();
    WriteList(m_input->FirstPageObjects());
    if (m_input->OutlinesFirst())
        WriteList(m_input->OutlineObjects());
    m_pageLengths[1] = m_sink.Tell() - pos;
    m_firstPageEnd = m_sink.Tell();
    for (std::int64_t i = 2; i <= m_pageCount; ++i) {
        pos = m_sink.Tell();
        WriteList(m_input->PagePrivateObjects(i));
        m_pageLengths[static_cast<std::size_t>(i)] = m_sink.Tell() - pos;
    }
    WriteList(m_input->SharedObjects());
    WriteList(m_input->OtherObjects());
    if (!m_input->OutlinesFirst())
        WriteList(m_input->OutlineObjects());
}

// Builds the page, shared object and outline tables from the measured pass and writes them as one
// stream. It must run between the two calls of PageSections: the spans then still hold positions
// as if the hint stream were absent, which is how hint tables count, and the second pass
// overwrites them.
void PDLOutput::WriteHintStream() {
    auto span = [&](std::int64_t input) -> const SSpan& {
        static const SSpan none;
        const std::int64_t out = Map(input);
        // An object that was not written gets an empty span, so its start and length count as 0.
        return out > 0 && out < static_cast<std::int64_t>(m_spans.size())
                   ? m_spans[static_cast<std::size_t>(out)]
                   : none;
    };
    // Page offset hint table.
    std::vector<std::int64_t> a, b, c, ids;
    for (std::int64_t i = 1; i <= m_pageCount; ++i) {
        if (i == 1) {
            a.push_back(
                static_cast<std::int64_t>(m_input->FirstPageObjects().size() +
                                          (m_input->OutlinesFirst() ? m_input->OutlineObjects().size() : 0)));
            // The first page lists no shared objects, as its section holds all it needs. For later
            // pages the identifiers run on in one list, and the counts in b tell a reader where
            // each page's share ends.
            b.push_back(0);
        } else {
            a.push_back(static_cast<std::int64_t>(m_input->PagePrivateObjects(i).size()));
            const std::vector<std::int64_t>& shared = m_input->PageSharedIds(i);
            b.push_back(static_cast<std::int64_t>(shared.size()));
            ids.insert(ids.end(), shared.begin(), shared.end());
        }
        c.push_back(m_pageLengths[static_cast<std::size_t>(i)]);
    }
    // All numerators are 0 but still take 4 bits each; without shared identifiers the column
    // vanishes.
    const std::vector<std::int64_t> numerators(ids.size(), 0);
    const PDBitStream sa(a, true, 255), sb(b, false, 255), sc(c, true, 255), sd(ids, false, 255),
        se(numerators, false, ids.empty() ? 0 : 4);
    std::vector<unsigned char> page;
    Put32(page, sa.GetLeast());
    Put32(page, static_cast<std::uint64_t>(span(m_input->PageObject(1)).m_start));
    Put16(page, sa.GetBits());
    Put32(page, sc.GetLeast());
    Put16(page, sc.GetBits());
    // The content stream offset is given as 0 with a width of 0, so it needs no column. The
    // content length repeats the page length, which is why sc is written twice below.
    Put32(page, 0);
    Put16(page, 0);
    Put32(page, sc.GetLeast());
    Put16(page, sc.GetBits());
    Put16(page, sb.GetBits());
    Put16(page, sd.GetBits());
    Put16(page, se.GetBits());
    Put16(page, 8);
    PutBits(page, sa);
    PutBits(page, sc);
    PutBits(page, sb);
    PutBits(page, sd);
    PutBits(page, se);
    PutBits(page, sc);

    // Shared object hint table.
    std::vector<unsigned char> shared;
    const std::vector<std::int64_t>& order = m_input->SharedOrder();
    std::vector<std::int64_t> f;
    for (const std::int64_t n : order)
        f.push_back(span(n).m_end - span(n).m_start);
    const PDBitStream sf(f, true, 255);
    const std::vector<std::int64_t>& sharedList = m_input->SharedObjects();
    Put32(shared, sharedList.empty() ? 0 : static_cast<std::uint64_t>(Map(sharedList[0])));
    Put32(shared, sharedList.empty() ? 0 : static_cast<std::uint64_t>(span(sharedList[0]).m_start));
    // The entries ahead of the shared section, that is, those of the first page. SharedOrder must
    // hold at least as many objects as SharedObjects, or the unsigned difference would wrap.
    Put32(shared, static_cast<std::uint64_t>(order.size() - sharedList.size()));
    Put32(shared, static_cast<std::uint64_t>(order.size()));
    Put16(shared, 0);
    Put32(shared, sf.GetLeast());
    Put16(shared, sf.GetBits());
    PutBits(shared, sf);
    // One zero bit per entry says that no signature follows; 9 entries take 2 bytes.
    shared.insert(shared.end(), (order.size() + 7) / 8, 0);

    // Outlines.
    std::vector<unsigned char> outlines;
    const std::vector<std::int64_t>& ol = m_input->OutlineObjects();
    if (!ol.empty()) {
        Put32(outlines, static_cast<std::uint64_t>(Map(ol.front())));
        Put32(outlines, static_cast<std::uint64_t>(span(ol.front()).m_start));
        Put32(outlines, ol.size());
        // One length from the first outline object to the last, which works because WriteList puts
        // them side by side in this order.
        Put32(outlines, static_cast<std::uint64_t>(span(ol.back()).m_end - span(ol.front()).m_start));
    }
    std::vector<unsigned char> all(page);
    all.insert(all.end(), shared.begin(), shared.end());
    all.insert(all.end(), outlines.begin(), outlines.end());
    std::vector<unsigned char> packed;
    // Compressed first, encrypted second; a reader undoes the two in reverse. If compression
    // fails, the raw tables are used and /Filter is left out.
    const bool deflated = Compress(all.data(), static_cast<std::int64_t>(all.size()), packed);
    std::vector<unsigned char> encrypted;
    if (m_security != nullptr &&
        !m_security->EncryptData(deflated ? packed.data() : all.data(),
                                 static_cast<std::int64_t>(deflated ? packed.size() : all.size()),
                                 m_hintNumber, 0, encrypted))
        Fail("the hint stream cannot be encrypted");
    const std::vector<unsigned char>& data = m_security != nullptr ? encrypted : deflated ? packed : all;

    BeginObject(m_hintNumber);
    Token("<<");
    if (deflated)
        Token("/Filter /FlateDecode");
    Token("/Length");
    Integer(static_cast<std::int64_t>(data.size()));
    // /S and /O are offsets into the decoded tables, not into the packed data: the page table's
    // size, and that plus the shared table's size.
    Token("/S");
    Integer(static_cast<std::int64_t>(page.size()));
    if (!outlines.empty()) {
        Token("/O");
        Integer(static_cast<std::int64_t>(page.size() + shared.size()));
    }
    Token(">>");
    Eol();
    Raw("stream\r\n");
    Raw(data.data(), static_cast<std::int64_t>(data.size()));
    Raw("\r\nendstream\r\nendobj\r\n");
    m_column = 0;
}

namespace {

// Each entry is exactly 20 bytes, as readers compute its place from the number: offset 1234 gives
// "0000001234 00000 n" and the line end. Object 0 heads the free list with generation 65535.
std::string XrefEntry(std::int64_t offset, bool used, bool first) {
    char line[32];
    if (used)
        std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(offset));
    else
        std::snprintf(line, sizeof line, "0000000000 %s f\r\n", first ? "65535" : "00000");
    return line;
}

} // namespace

// Covers the numbers from m_linDictNumber up to m_firstXrefEnd. The first call reserves the room
// while offsets and /Prev are still unknown; the second, at the same position, writes the real
// values.
void PDLOutput::WriteFirstXref() {
    m_firstXrefPos = m_sink.Tell();
    m_column = 0;
    std::string s = "xref\r\n" + std::to_string(m_linDictNumber) + " " +
                    std::to_string(m_firstXrefEnd - m_linDictNumber) + "\r\n";
    for (std::int64_t n = m_linDictNumber; n < m_firstXrefEnd; ++n) {
        const std::int64_t off =
            n < static_cast<std::int64_t>(m_offsets.size()) ? m_offsets[static_cast<std::size_t>(n)] : 0;
        s += XrefEntry(off, true, false);
    }
    s += "trailer\r\n<< /Size " + std::to_string(m_firstXrefEnd) + " /Prev " + std::to_string(m_mainXrefPos);
    const std::int64_t info = m_input->Info();
    if (info > 0 && !m_input->IsMissing(info))
        s += " /Info " + std::to_string(Map(info)) + " 0 R";
    s += TrailerKeys();
    s += " /Root " + std::to_string(m_catalogNumber) + " 0 R\r\n/ID [<";
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < m_id.Length(); ++i) {
        id += hex[m_id[i] >> 4];
        id += hex[m_id[i] & 15];
    }
    s += id + "><" + id + ">] >>\r\nstartxref\r\n0\r\n%%EOF\r\n";
    Raw(s.data(), static_cast<std::int64_t>(s.size()));
}

void PDLOutput::WriteMainXref() {
    m_mainXrefPos = m_sink.Tell();
    std::string s = "xref\r\n0 " + std::to_string(m_linDictNumber) + "\r\n";
    // The position of the last line-end byte before the first entry, which /T must name. With "0
    // 12" the heading has 12 bytes, so a table at 5000 gives 5011 and its first entry stands at
    // 5012.
    m_mainXrefFirstEntryPos = m_mainXrefPos + static_cast<std::int64_t>(s.size()) - 1;
    Raw(s.data(), static_cast<std::int64_t>(s.size()));
    for (std::int64_t n = 0; n < m_linDictNumber; ++n) {
        const std::int64_t off =
            n < static_cast<std::int64_t>(m_offsets.size()) ? m_offsets[static_cast<std::size_t>(n)] : 0;
        // A number without an offset was not written and becomes a free entry.
        const std::string e = XrefEntry(off, n > 0 && off > 0, n == 0);
        Raw(e.data(), static_cast<std::int64_t>(e.size()));
    }
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < m_id.Length(); ++i) {
        id += hex[m_id[i] >> 4];
        id += hex[m_id[i] & 15];
    }
    // The end of the file points back to the first table, whose /Prev leads here; a reader that
    // starts at the end thus finds both.
    s = "trailer\r\n<< /Size " + std::to_string(m_linDictNumber) + TrailerKeys() + " /ID [<" + id + "><" +
        id + ">] >>\r\nstartxref\r\n" + std::to_string(m_firstXrefPos) + "\r\n%%EOF\r\n";
    Raw(s.data(), static_cast<std::int64_t>(s.size()));
    m_fileLength = m_sink.Tell();
}

std::string PDLOutput::TrailerKeys() const {
    return m_security != nullptr ? " /Encrypt " + std::to_string(m_encryptNumber) + " 0 R" : std::string();
}

// Written as it is: the strings of the encryption dictionary are never encrypted.
void PDLOutput::WriteEncryptionDictionary() {
    BeginObject(m_encryptNumber);
    const std::string text = m_security->DictionaryText();
    Raw(text.data(), static_cast<std::int64_t>(text.size()));
    Eol();
    Raw("endobj\r\n");
    m_column = 0;
    m_spans[static_cast<std::size_t>(m_encryptNumber)].m_end = m_sink.Tell();
}

// Fills the room left at the front. Its fixed text has 67 bytes, and eight numbers of ten digits
// at most make 147, which fits the 159 spaces. It also sets the dictionary's own offset, so it
// must come before the second WriteFirstXref.
void PDLOutput::WriteLinearizationDictionary() {
    m_sink.Seek(m_linDictPos);
    m_offsets[static_cast<std::size_t>(m_linDictNumber)] = m_linDictPos;
    const std::string s =
        std::to_string(m_linDictNumber) + " 0 obj\r\n<< /Linearized 1 /L " + std::to_string(m_fileLength) +
        " /H [ " + std::to_string(m_hintStart) + " " + std::to_string(m_hintEnd - m_hintStart) + " ]\r\n/O " +
        std::to_string(Map(m_input->PageObject(1))) + " /E " + std::to_string(m_firstPageEnd) + " /N " +
        std::to_string(m_pageCount) + " /T " + std::to_string(m_mainXrefFirstEntryPos) + " >>\r\nendobj\r\n";
    Raw(s.data(), static_cast<std::int64_t>(s.size()));
}

// Performs the whole rewrite; the order of its steps is binding, since each uses numbers or
// positions left by earlier ones. A false result leaves the reason in m_failure and an incomplete
// output that the caller has to discard.
bool PDLOutput::WriteLinearized(PDLInput& input) {
    m_input = &input;
    m_failure.clear();
    if (!input.Classify()) {
        Fail(input.Refusal().c_str());
        return false;
    }
    m_pageCount = input.PageCountFound();
    m_map.assign(static_cast<std::size_t>(input.GetIdCount() + 2), 0);
    m_pageLengths.assign(static_cast<std::size_t>(m_pageCount + 1), 0);
    if (!m_idSet) {
        unsigned char id[16] = {};
        if (!BSE::GetRandomBytes(id, sizeof id)) {
            Fail("no random bytes for the document identifier");
            return false;
        }
        m_id = PDString(id, 16);
    }

    // Numbering: everything after the first page below the first-page section.
    for (std::int64_t i = 2; i <= m_pageCount; ++i)
        for (const std::int64_t n : input.PagePrivateObjects(i))
            Map(n);
    for (const std::int64_t n : input.SharedObjects())
        Map(n);
    for (const std::int64_t n : input.OtherObjects())
        Map(n);
    if (!input.OutlinesFirst())
        for (const std::int64_t n : input.OutlineObjects())
            Map(n);
    // Splits the numbers between the two tables: those given so far go into the main one, this and
    // all later ones into the first. Map does not renumber, so an object already counted above
    // keeps its low number.
    m_linDictNumber = NewNumber();
    m_catalogNumber = Map(input.Root());
    for (const std::int64_t n : input.OpenDocumentObjects())
        Map(n);
    if (m_security != nullptr)
        m_encryptNumber = NewNumber();
    for (const std::int64_t n : input.FirstPageObjects())
        Map(n);
    if (input.OutlinesFirst())
        for (const std::int64_t n : input.OutlineObjects())
            Map(n);
    m_hintNumber = NewNumber();
    // Taken once all numbers are given; a number handed out later would be missing from both
    // tables.
    m_firstXrefEnd = m_next;
    m_spans.assign(static_cast<std::size_t>(m_next), SSpan());
    m_offsets.assign(static_cast<std::size_t>(m_next), 0);

    // Front part.
    std::string header =
        "%PDF-" + std::string(input.Version().Data(), static_cast<std::size_t>(input.Version().Length()));
    if (input.Version().Length() == 0)
        header = "%PDF-1.4";
    // Compares the text behind "%PDF-", so the version is raised where the encryption needs a
    // newer one: "1.4" against "1.6" becomes 1.6.
    if (m_security != nullptr && header.compare(5, std::string::npos, m_security->RequiredVersion()) < 0)
        header = std::string("%PDF-") + m_security->RequiredVersion();
    header += "\r\n%\xE2\xE3\xCF\xD3\r\n";
    Raw(header.data(), static_cast<std::int64_t>(header.size()));
    m_linDictPos = m_sink.Tell();
    Raw(std::string(159, ' ').c_str());
    Raw("\r\n");
    WriteFirstXref();
    // Slack for the second WriteFirstXref. Its /Prev can grow to ten digits, and the extra bytes
    // run into these spaces instead of the catalog.
    Raw(("\r\n" + std::string(127, ' ') + "\r\n").c_str());
    if (!WriteInputObject(input.Root()))
        return false;
    WriteList(input.OpenDocumentObjects());
    if (m_security != nullptr)
        WriteEncryptionDictionary();

    // Page sections measured, the hint stream, then written.
    m_sink.SetMeasuring(true, m_sink.Tell());
    PageSections();
    m_sink.SetMeasuring(false, 0);
    m_hintStart = m_sink.Tell();
    WriteHintStream();
    m_hintEnd = m_sink.Tell();
    PageSections();
    if (!m_failure.empty())
        return false;
    // A cross-reference entry has ten digits for an offset, so a larger file could not be
    // addressed.
    if (m_sink.Tell() > kMaxOffset) {
        Fail("the file grows beyond 9,999,999,999 bytes");
        return false;
    }
    // The main table comes first because it sets the file length and the /T and /Prev positions
    // that the next two calls write into the front part.
    WriteMainXref();
    WriteLinearizationDictionary();
    m_sink.Seek(m_firstXrefPos);
    WriteFirstXref();
    // Leaves the sink at the end of the file and pushes out the last bytes, so that a late write
    // error still shows in the test below.
    m_sink.Seek(m_fileLength);
    m_sink.Flush();
    if (m_sink.Failed()) {
        Fail(std::strerror(m_sink.ErrorNumber()));
        return false;
    }
    return m_failure.empty();
}
