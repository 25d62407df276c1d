// The PD layer's file output: bytes and tokens, output numbers and the renumbering of source
// objects, objects and streams (encrypted when the output is), the plain page tree and
// catalog, the cross-reference table, the trailer and close.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/random.h"
#include "linearizer/pdfile.h"
#include "base/limits.h"
#include "linearizer/pdsecurity.h"
#include "linearizer/pdstream.h"
#include "linearizer/pdtokens.h"

namespace {

// Fan-out of the page tree, shared by RegisterPageNode, which hands out parents as pages arrive,
// and WriteContents, which rebuilds the same grouping. The two agree only while both use this
// constant.
constexpr int kKidsPerNode = 6;

} // namespace

// State of one open output, together with the token writer that feeds it. Tokens reach WriteBytes
// through Put, references are renumbered through MapReference, and m_source tells which numbering
// the references being written belong to. Object numbers come in two forms: plain ones, as printed
// in the file, and ones raised by kOutputNumber, which marks them as already belonging to the
// output.
struct PDFile::SOutput : public PDTokenWriter {
    // Column -1 means that nothing has been written yet. BeginObject looks for it to put the file
    // header in front of the first object.
    explicit SOutput(PDFile* file) : m_file(file) { m_column = -1; }

    bool Put(const void* data, std::int64_t n) override { return m_file->WriteBytes(data, n) == n; }
    std::int64_t MapReference(std::int64_t number) override {
        return m_file->MapNumber(number, m_source) % kOutputNumber;
    }
    // Strings of an encrypted output are written encrypted, in hexadecimal.
    bool PutString(const PDValue* v) override {
        if (m_security == nullptr)
            return PDTokenWriter::PutString(v);
        // Works on a copy, so the caller's value keeps its plain text. The key depends on
        // m_current, so a string can be written only between BeginObject and EndObject of its own
        // object.
        PDValue copy(v->Text());
        copy.SetType(PDValue::eString);
        if (!m_security->EncryptObject(&copy, m_current, 0))
            return false;
        return Token(copy.Text().Data(), copy.Text().Length());
    }

    PDFile* m_file;
    int m_source = 0;
    std::vector<unsigned char> m_memory;
    bool m_toMemory = false;
    // m_pos is where the next byte of a memory output goes, m_length the furthest position
    // reached.
    std::int64_t m_pos = 0, m_length = 0;
    // While set, WriteBytes only adds to m_count and no sink receives anything.
    bool m_measuring = false;
    std::int64_t m_count = 0;
    // Next plain number to hand out. It starts at 1 because entry 0 of the cross-reference table
    // is the head of the free list.
    std::int64_t m_next = 1;
    // Plain numbers given back by ReleaseNumber; NewObjectNumber uses them up before it raises
    // m_next.
    std::vector<std::int64_t> m_released;
    // One map per source, from source number to raised output number. Index 0 is the numbering
    // used when no other source is involved, and FreeSource refuses to free it.
    std::vector<std::unordered_map<std::int64_t, std::int64_t>> m_sources;
    std::vector<bool> m_sourceUsed;
    std::vector<std::int64_t> m_offsets; // by output number; 0: not written
    // Numbers of the lowest level of page nodes, one for each started group of six leaves. They
    // are reserved early so that pages can name their parent before the node itself is written.
    std::vector<std::int64_t> m_pageNodes;
    // Raised output number of each page or subtree and the pages it adds to /Count, in document
    // order.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_leaves;
    std::int64_t m_registered = 0;
    std::vector<std::int64_t> m_threads;
    std::int64_t m_outlines = 0;
    std::int64_t m_rootNumber = 0;
    // Kept as a plain number, unlike m_rootNumber, which holds the raised form.
    std::int64_t m_encryptNumber = 0;
    std::unique_ptr<PDSecurity> m_security;
    // Plain number of the object last begun; strings and stream data are encrypted under it.
    std::int64_t m_current = 0;
    bool m_finished = false;
};

// Here, where the output state is complete.
PDFile::PDFile() = default;

PDFile::~PDFile() {
    Close();
}

bool PDFile::OpenOutput(const char* path) {
    Close();
    ResetState();
    m_io.reset(CreateIO());
    // OpenWrite gives 0 or an error code. The code is stored after the reset of m_io, and the mode
    // goes back to closed so that later calls do not take this for an open output.
    const int e = m_io->OpenWrite(path);
    if (e != 0) {
        m_io.reset();
        m_error = e;
        m_mode = eClosed;
        return false;
    }
    m_name = path;
    return PrepareOutput();
}

int PDFile::OpenOutputBuffer() {
    Close();
    ResetState();
    m_io.reset();
    // With the name empty, the file identifier made in PrepareOutput rests on the random bytes
    // alone.
    m_name.Clear();
    if (!PrepareOutput())
        return 0;
    m_out->m_toMemory = true;
    m_out->m_memory.reserve(100000);
    // The serial number is at least 1, which leaves 0 free to report failure.
    return m_serial;
}

// Sets up the state common to file and memory outputs. m_name must be set or cleared first, as it
// is mixed into the identifier.
bool PDFile::PrepareOutput() {
    m_out = std::make_unique<SOutput>(this);
    // Creates source 0 as used, so MapNumber accepts it from the start.
    m_out->m_sources.emplace_back();
    m_out->m_sourceUsed.push_back(true);
    m_out->m_offsets.assign(1000, 0);
    PDValue::Free(m_catalog);
    m_catalog = PDValue::NewDictionary();
    unsigned char id[16];
    if (!BSE::GetRandomBytes(id, sizeof id)) {
        m_error = kPDErrArgument;
        return false;
    }
    // Folds the name into the 16 random bytes, wrapping round: character 16 is combined with byte
    // 0 again.
    for (int i = 0; i < m_name.Length(); ++i)
        id[i % 16] ^= m_name[i];
    // Both halves of /ID start out equal. The first half also goes into PDSecurity::Create, so
    // changing it after SetOutputEncryption would leave keys that do not match the written /ID.
    m_id[0] = PDString(id, 16);
    m_id[1] = m_id[0];
    m_mode = eOutput;
    m_error = 0;
    // The counter is a single static shared by all PDFile objects, so two outputs opened one after
    // the other get different serial numbers.
    m_serial = ++*[]() {
        static int s = 0;
        return &s;
    }();
    return true;
}

// Call this after the output is opened and before the first object. BeginObject picks the header's
// version from the security object, and anything written earlier stays unencrypted. When creation
// fails, no security object is left in place.
bool PDFile::SetOutputEncryption(const PDF::CString& user, const PDF::CString& owner, int permissions,
                                 int keyBits, const char* method) {
    if (m_out == nullptr)
        return false;
    m_out->m_security = PDSecurity::Create(m_id[0], user, owner, permissions, keyBits, method);
    return m_out->m_security != nullptr;
}

PDSecurity* PDFile::OutputSecurity() const {
    return m_out != nullptr ? m_out->m_security.get() : nullptr;
}

// All output ends here and goes to one of three sinks: the measuring counter, the memory buffer or
// m_io. It returns the full length or 0, never a partial count. A length of 0 also returns 0
// without an error, so callers with possibly empty data must test for that themselves.
std::int64_t PDFile::WriteBytes(const void* data, std::int64_t length) {
    if (data == nullptr || length < 0 || m_out == nullptr) {
        m_error = kPDErrMissing;
        return 0;
    }
    if (length == 0)
        return 0;
    SOutput& o = *m_out;
    if (o.m_measuring) {
        o.m_count += length;
        return length;
    }
    if (o.m_toMemory) {
        // Writing starts at m_pos, which may lie inside existing data; the buffer grows only when
        // the end passes its size, and m_length never shrinks.
        const std::size_t end = static_cast<std::size_t>(o.m_pos + length);
        if (end > o.m_memory.size())
            o.m_memory.resize(end); // grows geometrically
        std::memcpy(o.m_memory.data() + o.m_pos, data, static_cast<std::size_t>(length));
        o.m_pos += length;
        o.m_length = std::max(o.m_length, o.m_pos);
        return length;
    }
    if (m_io == nullptr) {
        m_error = kPDErrMissing;
        return 0;
    }
    // Cleared first so that an old errno is not reported for this write. A short write that sets
    // no errno is reported as EIO.
    errno = 0;
    if (m_io->Write(data, length) != length) {
        m_error = errno != 0 ? errno : EIO;
        return 0;
    }
    return length;
}

std::int64_t PDFile::OutputTell() const {
    if (m_out == nullptr)
        return 0;
    // Tested before the sinks, so positions taken while measuring include the bytes that were only
    // counted.
    if (m_out->m_measuring)
        return m_out->m_count;
    return m_out->m_toMemory ? m_out->m_pos : m_io != nullptr ? m_io->Tell() : 0;
}

void PDFile::SetMeasuring(bool on) {
    if (m_out == nullptr)
        return;
    // Counting starts from the current position. With 5000 bytes written and 120 measured,
    // OutputTell gives 5120, and 5000 again once measuring is off. Switching on twice keeps the
    // count, because OutputTell then returns m_count itself.
    if (on)
        m_out->m_count = OutputTell();
    m_out->m_measuring = on;
}

bool PDFile::WriteEol() {
    return m_out != nullptr && m_out->Eol();
}

bool PDFile::WriteToken(const char* text) {
    if (text == nullptr || m_out == nullptr) {
        m_error = kPDErrMissing;
        return false;
    }
    return m_out->Token(text);
}

bool PDFile::WriteInteger(std::int64_t v) {
    return m_out != nullptr && m_out->Integer(v);
}

bool PDFile::WriteReference(std::int64_t number, int source) {
    if (m_out == nullptr)
        return false;
    // MapReference reads m_source while the token is being written, so it has to be set first. It
    // stays set until the next call that changes it.
    m_out->m_source = source;
    return m_out->Reference(number);
}

bool PDFile::WriteValue(const PDValue* value, int source) {
    if (m_out == nullptr)
        return false;
    m_out->m_source = source;
    return m_out->WriteValue(value, 0);
}

// Writes stream data for the object last begun. Each call passes through EncryptData separately,
// and the encrypted size may differ from n, which is why success is judged against the encrypted
// size.
bool PDFile::WriteStreamBytes(const unsigned char* data, std::int64_t n) {
    if (m_out == nullptr)
        return false;
    if (m_out->m_security == nullptr)
        return n == 0 || WriteBytes(data, n) == n;
    std::vector<unsigned char> encrypted;
    if (!m_out->m_security->EncryptData(data, n, m_out->m_current, 0, encrypted))
        return false;
    return encrypted.empty() || WriteBytes(encrypted.data(), static_cast<std::int64_t>(encrypted.size())) ==
                                    static_cast<std::int64_t>(encrypted.size());
}

// Returns a raised number, reusing the one released last before taking a new one. With 7 and 9
// released in that order, the next three calls give 9, 7 and then m_next, each plus kOutputNumber.
std::int64_t PDFile::NewObjectNumber() {
    if (m_out == nullptr)
        return 0;
    std::int64_t n;
    if (!m_out->m_released.empty()) {
        n = m_out->m_released.back();
        m_out->m_released.pop_back();
    } else {
        n = m_out->m_next++;
    }
    return n + kOutputNumber;
}

// Accepts the plain and the raised form and ignores 0. Release only numbers that were never
// written: BeginObject refuses a number that already has an offset, so a reused one would fail
// there.
void PDFile::ReleaseNumber(std::int64_t number) {
    if (m_out != nullptr && number % kOutputNumber > 0)
        m_out->m_released.push_back(number % kOutputNumber);
}

// Plain number, one above the highest handed out so far. Released numbers do not lower it.
std::int64_t PDFile::NextObjectNumber() const {
    return m_out != nullptr ? m_out->m_next : 0;
}

// Gives the raised output number for a source's object number and reserves one at first sight. If
// object 12 of source 1 is met while m_next is 5 and nothing is released, it becomes 5 and stays 5
// on later calls. A reference may therefore be written long before its object.
std::int64_t PDFile::MapNumber(std::int64_t number, int source) {
    if (m_mode == eInput)
        return number;
    if (m_out == nullptr || m_mode != eOutput)
        return number + kOutputNumber;
    if (number <= 0)
        return 0;
    // Already an output number. This makes mapping twice harmless, which RenumberValue and
    // BeginObject rely on.
    if (number >= kOutputNumber)
        return number;
    if (source < 0 || source >= static_cast<int>(m_out->m_sources.size()) || !m_out->m_sourceUsed[source])
        return 0;
    // Indexing inserts 0 for an unknown number, and 0 stands for not yet assigned. The reference
    // stays valid across NewObjectNumber because that call does not touch m_sources.
    std::int64_t& out = m_out->m_sources[static_cast<std::size_t>(source)][number];
    if (out == 0)
        out = NewObjectNumber();
    return out;
}

// The next mention of the number gets a new output number. The old one is not released, so
// references already written still point at it.
void PDFile::ForgetMapping(std::int64_t number, int source) {
    if (m_out == nullptr || m_mode != eOutput || source < 0 || source >= static_cast<int>(m_out->m_sources.size()))
        return;
    m_out->m_sources[static_cast<std::size_t>(source)].erase(number);
}

// Replaces the references inside a value by raised output numbers, in place. An explicit stack
// takes the place of recursion, and containers at depth kPDMaxDepth or beyond are not entered, so
// references inside them keep their source numbers.
void PDFile::RenumberValue(PDValue* value, int source) {
    if (value == nullptr)
        return;
    std::vector<std::pair<PDValue*, int>> stack{{value, 0}};
    while (!stack.empty()) {
        auto [v, depth] = stack.back();
        stack.pop_back();
        if (v->Type() == PDValue::eReference) {
            v->SetNumber(MapNumber(v->Number(), source));
        } else if (depth < kPDMaxDepth && v->Type() == PDValue::eArray) {
            for (PDValue* e = v->First(); e != nullptr; e = e->Next())
                stack.emplace_back(e, depth + 1);
        } else if (depth < kPDMaxDepth && v->Type() == PDValue::eDictionary) {
            PDDict* d = v->Dict();
            for (int i = 0; i < d->Count(); ++i) {
                PDValue* e = nullptr;
                const char* key = nullptr;
                int index = 0;
                if (d->GetEntry(i, e, key, index) && e != nullptr)
                    stack.emplace_back(e, depth + 1);
            }
        }
    }
}

// Asking about an unknown number reserves an output number for it, since the question goes through
// MapNumber. An offset of 0 means not written.
bool PDFile::IsWritten(std::int64_t number, int source) {
    const std::int64_t n = MapNumber(number, source) % kOutputNumber;
    return m_out != nullptr && n > 0 && n < static_cast<std::int64_t>(m_out->m_offsets.size()) &&
           m_out->m_offsets[static_cast<std::size_t>(n)] != 0;
}

int PDFile::AddSource() {
    if (m_out == nullptr)
        return -1;
    // Freed slots are reused from 1 upwards; slot 0 is never given out.
    for (std::size_t i = 1; i < m_out->m_sourceUsed.size(); ++i)
        if (!m_out->m_sourceUsed[i]) {
            m_out->m_sourceUsed[i] = true;
            return static_cast<int>(i);
        }
    m_out->m_sources.emplace_back();
    m_out->m_sourceUsed.push_back(true);
    return static_cast<int>(m_out->m_sources.size() - 1);
}

void PDFile::FreeSource(int source) {
    if (m_out == nullptr || source <= 0 || source >= static_cast<int>(m_out->m_sources.size()))
        return;
    // Emptied here so that the next user of the slot does not inherit these mappings. Output
    // numbers already assigned remain taken.
    m_out->m_sources[static_cast<std::size_t>(source)].clear();
    m_out->m_sourceUsed[static_cast<std::size_t>(source)] = false;
}

// Starts an object: maps the number, records the offset for the cross-reference table and makes
// the number current for encryption. Each number can be begun for writing once.
bool PDFile::BeginObject(std::int64_t number, int source) {
    if (m_out == nullptr)
        return false;
    SOutput& o = *m_out;
    if (o.Column() == -1) {
        const char* version = "1.4";
        // The version strings are compared as text, which orders forms such as 1.4 and 1.7
        // correctly. Encryption can raise the version but never lower it.
        if (o.m_security != nullptr && std::strcmp(o.m_security->RequiredVersion(), version) > 0)
            version = o.m_security->RequiredVersion();
        const std::string header = std::string("%PDF-") + version + "\r\n%\xE2\xE3\xCF\xD3\r\n";
        if (WriteBytes(header.data(), static_cast<std::int64_t>(header.size())) == 0)
            return false;
    }
    // Leaves the -1 state, so the header is not repeated for the next object.
    o.SetColumn(0);
    const std::int64_t n = MapNumber(number, source) % kOutputNumber;
    if (n <= 0) {
        m_error = kPDErrArgument;
        return false;
    }
    // The extra 1024 entries keep a run of rising numbers from resizing the table each time.
    if (n >= static_cast<std::int64_t>(o.m_offsets.size()))
        o.m_offsets.resize(static_cast<std::size_t>(n + 1024), 0);
    std::int64_t& offset = o.m_offsets[static_cast<std::size_t>(n)];
    if (offset != 0) {
        m_error = kPDErrWrittenTwice;
        return false;
    }
    // Left at 0 while measuring, so the same object can be begun again for real. A real offset
    // cannot be 0 because the header comes first: with version 1.4 it is 17 bytes long and the
    // first object starts at 17.
    if (!o.m_measuring)
        offset = OutputTell();
    o.m_current = n;
    return o.Integer(n) && o.Token("0 obj") && o.Eol();
}

bool PDFile::EndObject() {
    if (m_out == nullptr)
        return false;
    bool ok = true;
    if (m_out->Column() > 0)
        ok = m_out->Eol();
    return m_out->Raw("endobj") && m_out->Eol() && ok;
}

// Assigns a page or subtree to the next place in the tree and returns the number of its parent
// node for use as /Parent. Leaves 1 to 6 share the first node, and the seventh finds m_registered
// at 6, which opens group 1. The nodes themselves are written later by WriteContents.
std::int64_t PDFile::RegisterPageNode(std::int64_t number, std::int64_t count) {
    if (m_out == nullptr)
        return 0;
    SOutput& o = *m_out;
    const std::int64_t mapped = MapNumber(number, 0);
    const std::size_t group = static_cast<std::size_t>(o.m_registered / kKidsPerNode);
    if (o.m_registered % kKidsPerNode == 0 && group == o.m_pageNodes.size())
        o.m_pageNodes.push_back(NewObjectNumber());
    if (group >= o.m_pageNodes.size()) {
        PDReport("parent id allocation error\n");
        m_error = kPDErrMissing;
        return 0;
    }
    ++o.m_registered;
    o.m_leaves.emplace_back(mapped, count);
    return o.m_pageNodes[group];
}

std::int64_t PDFile::AddPage(std::int64_t number) {
    CountPage(number);
    return RegisterPageNode(number, 1);
}

void PDFile::AddThread(std::int64_t number) {
    // A thread already listed is ignored. Numbers are kept as given and mapped for source 0 when
    // the array is written.
    if (m_out != nullptr &&
        std::find(m_out->m_threads.begin(), m_out->m_threads.end(), number) == m_out->m_threads.end())
        m_out->m_threads.push_back(number);
}

// Reserves the outline root and links it from the catalog. The caller has to write the object
// under the returned number. An existing /PageMode is kept.
std::int64_t PDFile::CreateOutlines(bool setPageMode) {
    if (m_out == nullptr || m_catalog == nullptr)
        return 0;
    if (m_out->m_outlines != 0) {
        PDReport("CreateOutlines called more than once\n");
        m_error = kPDErrOutlinesTwice;
        return 0;
    }
    m_out->m_outlines = NewObjectNumber();
    m_catalog->Dict()->SaveAttrVal(2, PDValue::NewReference(m_out->m_outlines));
    if (setPageMode && m_catalog->Dict()->Get("/PageMode") == nullptr)
        m_catalog->Dict()->SaveAttrVal(m_catalog->Dict()->AddKey("/PageMode"), new PDValue("/UseOutlines"));
    return m_out->m_outlines;
}

// Writes the page tree, the thread array and the catalog, in that order, because each step needs
// numbers or entries left by the one before.
bool PDFile::WriteContents() {
    if (m_out == nullptr)
        return false;
    SOutput& o = *m_out;
    // There must be one node per started group of six: 13 leaves need (13 + 5) / 6 = 3 nodes.
    // Otherwise some page would have been given a parent that does not list it.
    if (o.m_pageNodes.size() != (o.m_leaves.size() + kKidsPerNode - 1) / kKidsPerNode) {
        PDReport("assertion failed in PDFile::WriteContents\n");
        m_error = kPDErrPageTree;
        return false;
    }
    struct SNode {
        std::int64_t m_number;
        std::vector<std::pair<std::int64_t, std::int64_t>> m_kids; // number, pages
        std::int64_t m_parent = 0;
    };
    // Writes one node and hands back its page total, which the level above needs for its own
    // /Count. A node without m_parent is the root and gets no /Parent.
    auto writeNode = [&](const SNode& node, std::int64_t& count) {
        count = 0;
        for (const auto& kid : node.m_kids)
            count += kid.second;
        bool ok = BeginObject(node.m_number) && o.Token("<<") && o.Eol() && o.Token("/Type /Pages") &&
                  o.Eol() && o.Token("/Kids [");
        for (const auto& kid : node.m_kids)
            ok = ok && o.Reference(kid.first);
        ok = ok && o.Token("]") && o.Eol() && o.Token("/Count") && o.Integer(count) && o.Eol();
        if (node.m_parent != 0)
            ok = ok && o.Token("/Parent") && o.Reference(node.m_parent) && o.Eol();
        return ok && o.Token(">>") && o.Eol() && EndObject();
    };
    // An earlier write may have left another source selected. The thread and catalog references
    // below belong to source 0.
    o.m_source = 0;
    std::int64_t root = 0;
    bool ok = true;
    // A single group needs no level above it, so its node is the root. An output without pages
    // still gets an empty node, as the catalog must refer to one.
    if (o.m_pageNodes.size() <= 1) {
        SNode node{o.m_pageNodes.empty() ? NewObjectNumber() : o.m_pageNodes[0], o.m_leaves};
        std::int64_t count = 0;
        ok = writeNode(node, count);
        root = node.m_number;
    } else {
        // Level by level: each node lists up to 6 of the level below.
        std::vector<SNode> level;
        for (std::size_t i = 0; i < o.m_pageNodes.size(); ++i) {
            SNode node{o.m_pageNodes[i], {}};
            for (std::size_t k = i * kKidsPerNode; k < std::min(o.m_leaves.size(), (i + 1) * kKidsPerNode);
                 ++k)
                node.m_kids.push_back(o.m_leaves[k]);
            level.push_back(std::move(node));
        }
        // With 40 pages there are 7 lowest nodes. The first round writes them under 2 new nodes;
        // the second finds 2, which fit under one, writes them and then that one as the root.
        while (ok) {
            const bool last = level.size() <= kKidsPerNode;
            std::vector<SNode> up;
            for (std::size_t i = 0; i < level.size(); ++i) {
                if (i % kKidsPerNode == 0 && !(last && !up.empty()))
                    up.push_back(SNode{NewObjectNumber(), {}});
                // The parent's number is reserved before the child is written, because the child
                // names it. The parent follows a round later, once its children's totals are
                // known.
                level[i].m_parent = up.back().m_number;
                std::int64_t count = 0;
                ok = ok && writeNode(level[i], count);
                up.back().m_kids.emplace_back(level[i].m_number, count);
            }
            if (last) {
                std::int64_t count = 0;
                ok = ok && writeNode(up.back(), count);
                root = up.back().m_number;
                break;
            }
            level.swap(up);
        }
    }
    if (ok && !o.m_threads.empty()) {
        const std::int64_t threads = NewObjectNumber();
        m_catalog->Dict()->SaveAttrVal(m_catalog->Dict()->AddKey("/Threads"), PDValue::NewReference(threads));
        ok = BeginObject(threads) && o.Token("[");
        // The array lists the threads in the reverse of the order in which they were added.
        for (auto it = o.m_threads.rbegin(); it != o.m_threads.rend() && ok; ++it)
            ok = o.Reference(*it);
        ok = ok && o.Token("]") && EndObject();
    }
    if (!ok)
        return false;
    o.m_rootNumber = NewObjectNumber();
    // /Type and /Pages are written directly; the loop then adds what m_catalog holds.
    ok = BeginObject(o.m_rootNumber) && o.Token("<<") && o.Eol() && o.Token("/Type /Catalog") && o.Eol() &&
         o.Token("/Pages") && o.Reference(root) && o.Eol();
    PDDict* d = m_catalog->Dict();
    for (int i = 0; i < d->Count() && ok; ++i) {
        PDValue* e = nullptr;
        const char* key = nullptr;
        int index = 0;
        if (!d->GetEntry(i, e, key, index) || key == nullptr || e == nullptr)
            continue;
        // Empty dictionaries and null values are left out of the catalog.
        if ((e->Type() == PDValue::eDictionary && e->Dict()->Count() == 0) || e->Text().Compare("null") == 0)
            continue;
        ok = o.Token(key) && o.WriteValue(e, 0) && o.Eol();
    }
    return ok && o.Token(">>") && EndObject();
}

// Writes the end of the file: encryption dictionary, page tree and catalog, cross-reference table
// and trailer. m_out must exist.
bool PDFile::FinishOutput() {
    SOutput& o = *m_out;
    if (o.m_finished)
        return true;
    // Set before the work begins, so the ending is attempted only once.
    o.m_finished = true;
    o.m_measuring = false;
    bool ok = true;
    if (o.m_security != nullptr && o.m_encryptNumber == 0) {
        o.m_encryptNumber = NewObjectNumber() % kOutputNumber;
        // Written as text: the dictionary's strings stay plain.
        const std::string text = o.m_security->DictionaryText();
        // The number is raised again so that BeginObject takes it as an output number instead of
        // mapping it as an object of source 0.
        ok = BeginObject(o.m_encryptNumber + kOutputNumber) &&
             o.Raw(text.data(), static_cast<std::int64_t>(text.size())) && o.Eol() && EndObject();
    }
    ok = ok && WriteContents();
    if (!ok)
        return false;
    const std::int64_t start = OutputTell();
    // Read after WriteContents, which still takes numbers for tree nodes, the thread array and the
    // catalog.
    const std::int64_t size = o.m_next;
    std::string s = "xref\r\n0 " + std::to_string(size);
    // Each free entry points at the next free number, the last at 0.
    std::vector<std::int64_t> nextFree(static_cast<std::size_t>(size), 0);
    std::int64_t following = 0;
    // Runs downwards so that following holds the nearest free number above n. With size 6 and
    // objects 1, 2 and 4 written, the chain is 0 to 3, 3 to 5 and 5 back to 0.
    for (std::int64_t n = size - 1; n >= 0; --n) {
        nextFree[static_cast<std::size_t>(n)] = following;
        const bool written = n > 0 && n < static_cast<std::int64_t>(o.m_offsets.size()) &&
                             o.m_offsets[static_cast<std::size_t>(n)] != 0;
        if (!written)
            following = n;
    }
    // Each entry begins with the line break that ends the line before it: 2 + 10 + 1 + 5 + 1 + 1
    // makes 20 bytes, the fixed entry size that readers use to find an entry by its number.
    char line[40];
    for (std::int64_t n = 0; n < size; ++n) {
        const std::int64_t offset =
            n < static_cast<std::int64_t>(o.m_offsets.size()) ? o.m_offsets[static_cast<std::size_t>(n)] : 0;
        if (n > 0 && offset != 0)
            std::snprintf(line, sizeof line, "\r\n%010lld 00000 n", static_cast<long long>(offset));
        else
            std::snprintf(line, sizeof line, "\r\n%010lld %s f",
                          static_cast<long long>(nextFree[static_cast<std::size_t>(n)]),
                          n == 0 ? "65535" : "00000");
        s += line;
    }
    s += "\r\ntrailer\r\n<<\r\n/Size " + std::to_string(size) + "\r\n";
    if (m_info > 0)
        s += "/Info " + std::to_string(MapNumber(m_info, 0) % kOutputNumber) + " 0 R\r\n";
    if (o.m_encryptNumber > 0)
        s += "/Encrypt " + std::to_string(o.m_encryptNumber) + " 0 R\r\n";
    s += "/Root " + std::to_string(o.m_rootNumber % kOutputNumber) + " 0 R\r\n";
    if (m_id[0].Length() > 0) {
        static const char hex[] = "0123456789abcdef";
        std::string id[2];
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < m_id[k].Length(); ++i) {
                // High half of the byte first: 0x4F gives 4f.
                id[k] += hex[m_id[k][i] >> 4];
                id[k] += hex[m_id[k][i] & 15];
            }
        s += "/ID [<" + id[0] + "><" + id[1] + ">]\r\n";
    }
    s += ">>\r\nstartxref\r\n" + std::to_string(start) + "\r\n%%EOF\r\n";
    return WriteBytes(s.data(), static_cast<std::int64_t>(s.size())) == static_cast<std::int64_t>(s.size());
}

// Null for an output that goes to a file. The pointer holds only until the next write, which may
// move the buffer.
const unsigned char* PDFile::OutputData() const {
    return m_out != nullptr && m_out->m_toMemory ? m_out->m_memory.data() : nullptr;
}

std::int64_t PDFile::OutputLength() const {
    return m_out != nullptr && m_out->m_toMemory ? m_out->m_length : 0;
}

// ---------------------------------------------------------------------------------------------
// Objects and streams

bool PDObj::Write(PDFile* file, int source) {
    if (file == nullptr || m_value == nullptr)
        return false;
    // The new number stays in m_number, so the caller can refer to the object afterwards.
    if (m_number == 0)
        m_number = file->NewObjectNumber();
    if (!file->BeginObject(m_number, source))
        return false;
    PDSecurity* security = file->OutputSecurity();
    const bool stream = m_value->HasStream() && m_value->Type() == PDValue::eDictionary;
    bool ok = true;
    if (security != nullptr && stream && security->CoversStream(m_value) &&
        security->Handler().GetStreamCipher() != nullptr) {
        std::vector<unsigned char> encrypted;
        // The key must be built from the number the object has in the output, not from its source
        // number.
        const std::int64_t number = file->MapNumber(m_number, source) % PDFile::kOutputNumber;
        ok = security->EncryptData(m_value->StreamData(), m_value->StreamLength(), number, 0, encrypted);
        // Entry 0 is the stream's length. It is updated before the dictionary is written, since
        // encryption may change the size.
        m_value->Dict()->SaveAttrVal(0, PDValue::NewInteger(static_cast<std::int64_t>(encrypted.size())));
        ok = ok && file->WriteValue(m_value, source) && file->WriteEol() &&
             file->WriteBytes("stream\r\n", 8) == 8 &&
             (encrypted.empty() ||
              file->WriteBytes(encrypted.data(), static_cast<std::int64_t>(encrypted.size())) ==
                  static_cast<std::int64_t>(encrypted.size())) &&
             file->WriteEol() && file->WriteBytes("endstream", 9) == 9 && file->WriteEol();
    } else {
        ok = file->WriteValue(m_value, source);
        if (ok && stream) {
            const std::int64_t n = m_value->StreamLength();
            const unsigned char* data = m_value->StreamData();
            const PDValue* length = m_value->Dict()->GetAt(0);
            const bool endsWithBreak = n > 0 && (data[n - 1] == '\n' || data[n - 1] == '\r');
            const bool lengthDiffers =
                length == nullptr || length->Type() != PDValue::eInteger || length->Number() != n;
            ok = file->WriteEol() && file->WriteBytes("stream\r\n", 8) == 8 &&
                 (n == 0 || file->WriteBytes(data, n) == n);
            // A line break normally separates the data from endstream. It is left out when the
            // data ends with a break that the length does not account for: four bytes ending in a
            // newline with length 3 already carry the separator, but with length 4 they need
            // another. A length given by reference also counts as differing.
            if (ok && !(endsWithBreak && lengthDiffers))
                ok = file->WriteEol();
            ok = ok && file->WriteBytes("endstream", 9) == 9 && file->WriteEol();
        }
    }
    // Called even after a failed write, so the object is closed in any case.
    return file->EndObject() && ok;
}

// Builds a temporary object around the data and writes it at once. Pass 0 to have a number
// assigned; the result is the number used, or 0 on failure.
std::int64_t PDStream::WriteObject(PDFile* file, std::int64_t number) {
    if (file == nullptr)
        return 0;
    PDValue* value = PDValue::NewDictionary();
    PDString packed;
    // If Deflate fails, the data is written as it is and without a filter.
    const bool deflated = m_compress && Deflate(packed);
    const PDString& data = deflated ? packed : m_data;
    value->AssignStream(data.Data(), data.Length(), deflated ? "/FlateDecode" : nullptr);
    PDObj obj(PDObj::eOther, value, nullptr);
    obj.m_number = number != 0 ? number : file->NewObjectNumber();
    // Runs before obj.Write begins the object, since an object written in between would land
    // inside it.
    WriteExtraEntries(file);
    if (!obj.Write(file, 0))
        return 0;
    return obj.m_number;
}
