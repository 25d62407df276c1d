/*
 * Opens a PDF from a path or a buffer, builds its table of object offsets, and loads objects and
 * the page tree on demand. Every open runs the same chain: close the old state, find the header,
 * find "startxref", follow the cross-reference sections from newest to oldest, set up decryption,
 * then load the catalog. Low-level reads go to the memory copy when there is one and otherwise to
 * the stdio stream, with offsets counted from the header. The offset table and the cross-reference
 * stream table are filled first, and object loading, page walking and decryption depend on them.
 * Loaded objects are either owned by the caller or kept in a cache that authentication and closing
 * empty.
 */
#include "linearizer/pdfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "linearizer/pdinput.h"
#include "base/limits.h"
#include "linearizer/pdscan.h"
#include "linearizer/pdsecurity.h"

namespace {

// Source of m_serial: each open that gets past its trailer checks takes the next number, so two
// successful opens in one run carry different serials.
int g_serial = 0;

// Reads an integer from a value that may be absent. A token is accepted as well as an integer;
// everything else gives the fallback. A trailer without "/Prev" therefore yields 0, which ends the
// cross-reference chain.
std::int64_t IntOf(const PDValue* v, std::int64_t fallback) {
    return v != nullptr && (v->Type() == PDValue::eInteger || v->Type() == PDValue::eToken) ? v->GetInt64()
                                                                                            : fallback;
}

// Gives the object number of a reference, or 0 for a missing or direct value. 0 can mean "none"
// because object numbers start at 1 and LoadObject refuses anything lower.
std::int64_t RefOf(const PDValue* v) {
    return v != nullptr && v->Type() == PDValue::eReference ? v->Number() : 0;
}

} // namespace

// m_error mixes two kinds of code: the errno values that the stdio calls return and the kPDErr
// constants. Codes without a case of their own are taken for errno when they lie between 1 and
// 999; 0, negative and larger ones give "unknown error".
const char* PDErrorText(int code) {
    switch (code) {
    case kPDErrNoHeader:
        return "no \"%PDF-\" header";
    case kPDErrTrailer:
        return "trailer or cross-reference entries unreadable";
    case kPDErrStartXref:
        return "no usable \"startxref\"";
    case kPDErrLoadForWrite:
        return "an object to be written cannot be loaded";
    case kPDErrArgument:
        return "missing path or index outside a list";
    case kPDErrObject:
        return "catalog, object or pages object unreadable";
    case kPDErrWrittenTwice:
        return "object written twice";
    case kPDErrOutlinesTwice:
        return "outlines created twice";
    case kPDErrMissing:
        return "missing argument or page-node numbering out of step";
    case kPDErrPageTree:
        return "page count or page tree malformed";
    case kPDErrFileSize:
        return "the file size cannot be determined";
    case kPDErrVersion2:
        return "PDF version 2 or later is not allowed";
    default:
        return code > 0 && code < 1000 ? std::strerror(code) : "unknown error";
    }
}

// ---------------------------------------------------------------------------------------------

int PDF_STDIO::OpenWrite(const char* path) {
    // A stream still open is closed first, since replacing m_file would leak it; the result of
    // that close is dropped. The mode "w+b" empties an existing file and also allows what was
    // written to be read back.
    Close();
    m_file = std::fopen(path, "w+b");
    return m_file != nullptr ? 0 : errno;
}

int PDF_STDIO::OpenRead(const char* path) {
    Close();
    m_file = std::fopen(path, "rb");
    return m_file != nullptr ? 0 : errno;
}

// Returns 0 or errno. stdout is let go without being closed, because the process still uses it.
// m_file becomes null even when fclose fails, so a second call does nothing and returns 0;
// PDFile::Close does call it twice.
int PDF_STDIO::Close() {
    int rc = 0;
    if (m_file != nullptr && m_file != stdout)
        rc = std::fclose(m_file) == 0 ? 0 : errno;
    m_file = nullptr;
    return rc;
}

// A result below count means end of file or a read error; the two are not told apart here. Without
// an open file, or with a count of 0 or less, nothing is touched and 0 comes back.
std::int64_t PDF_STDIO::Read(void* buffer, std::int64_t count) {
    if (m_file == nullptr || count <= 0)
        return 0;
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_file));
}

std::int64_t PDF_STDIO::Write(const void* buffer, std::int64_t count) {
    if (m_file == nullptr || count <= 0)
        return 0;
    return static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(count), m_file));
}

// Uses ftello, whose off_t result can go beyond what a long holds on some platforms. The -1 for
// "no file" is what PDFile::Open reports as an undeterminable size.
std::int64_t PDF_STDIO::Tell() {
    return m_file != nullptr ? static_cast<std::int64_t>(ftello(m_file)) : -1;
}

// A whence of 0 means from the start; other values, such as SEEK_END, go to fseeko unchanged. The
// result is 0 or -1, never an errno value.
int PDF_STDIO::Seek(std::int64_t offset, int whence) {
    if (m_file == nullptr)
        return -1;
    return fseeko(m_file, static_cast<off_t>(offset), whence == 0 ? SEEK_SET : whence) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------

void PDFile::ResetState() {
    // Both opening methods call this after Close and before OpenSteps. It leaves m_io, the memory
    // buffer, m_name and m_error alone, because the caller has already set up the new source by
    // then.
    m_objectCount = 0;
    m_root = m_info = m_encrypt = 0;
    m_outlines = m_threads = m_namesDests = m_dests = m_pagesRoot = 0;
    m_acroForm = nullptr;
    m_index.clear();
    m_xs.reset();
    m_pages.SetCount(0);
    m_pageCounter = 0;
    m_mode = eInput;
    m_version.Clear();
    m_id[0].Clear();
    m_id[1].Clear();
    m_security.reset();
    m_authenticated = false;
    PDValue::Free(m_encryptValue);
    m_encryptValue = nullptr;
    m_pageSet.clear();
    m_copies.clear();
    m_kidCopies.clear();
}

// The order matters: output is finished while the stream and the caches still exist, the stream is
// closed next so that a late write error is noticed, OnClose runs, and only then is the state
// freed. Closing twice is harmless, as OnClose is skipped once the mode is eClosed.
bool PDFile::Close() {
    const int earlier = m_error;
    m_error = 0;
    bool ok = true;
    if (m_mode == eOutput && m_out != nullptr)
        ok = FinishOutput();
    // A failing close counts only for output, where buffered data may not have reached the disk.
    // An error that FinishOutput has already recorded is kept, as it came first; EIO stands in
    // when errno holds nothing.
    if (m_io != nullptr && m_io->Close() != 0 && m_mode == eOutput) {
        ok = false;
        if (m_error == 0)
            m_error = errno != 0 ? errno : EIO;
    }
    // Taken before OnClose, so an error the hook leaves in m_error does not change the result of
    // this call.
    const int now = m_error;
    if (m_mode != eClosed)
        OnClose();
    m_cache.clear();
    m_objectStreams.clear();
    m_objectStreamBytes = 0;
    m_badObjectStreams.clear();
    m_integers.clear();
    m_walked.clear();
    m_path.clear();
    m_reading.clear();
    m_xrefOffsets.clear();
    m_index.clear();
    m_xs.reset();
    // m_acroForm points into the catalog rather than to a copy, so it must be cleared together
    // with it.
    PDValue::Free(m_catalog);
    m_catalog = nullptr;
    m_acroForm = nullptr;
    m_security.reset();
    m_authenticated = false;
    PDValue::Free(m_encryptValue);
    m_encryptValue = nullptr;
    if (m_io != nullptr)
        m_io->Close();
    m_io.reset();
    // Owned memory is released with std::free, so it must come from malloc, as the buffer made in
    // Open does.
    if (m_ownsMem)
        std::free(const_cast<unsigned char*>(m_mem));
    m_mem = nullptr;
    m_memLength = m_memPos = 0;
    m_ownsMem = false;
    m_mode = eClosed;
    // An earlier error stays unless a new one arose.
    ok = ok && now == 0;
    m_error = now != 0 ? now : earlier;
    return ok;
}

// Ends a failed open with the given error. The stream goes at once, while the index, the catalog
// and an owned buffer stay until the next Close, which both opening methods run first. That Close
// skips OnClose because the mode is already eClosed.
void PDFile::FailOpen(int error) {
    m_error = error;
    if (m_io != nullptr)
        m_io->Close();
    m_io.reset();
    m_mode = eClosed;
}

// Bit 1 of flags asks for the whole file to be read into memory, bit 2 sets m_headerOnly. On
// failure the reason is in m_error, either an errno value or a kPDErr code.
bool PDFile::Open(const char* path, int flags, const char* password) {
    Close();
    if (path == nullptr || *path == 0) {
        m_error = kPDErrArgument;
        return false;
    }
    m_io.reset(CreateIO());
    m_error = m_io->OpenRead(path);
    if (m_error != 0) {
        m_io.reset();
        return false;
    }
    m_name = path;
    ResetState();
    m_headerOnly = (flags & 2) != 0;
    m_io->Seek(0, SEEK_END);
    m_fileSize = m_io->Tell();
    m_io->Seek(0, 0);
    if (m_fileSize < 0) {
        FailOpen(kPDErrFileSize);
        return false;
    }
    // Loading into memory is only an attempt: when the allocation fails or the read comes up
    // short, the buffer is freed and reading goes on through m_io. The extra byte keeps the
    // allocation from being of size 0 for an empty file.
    if ((flags & 1) != 0) {
        unsigned char* data =
            static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(m_fileSize) + 1));
        if (data != nullptr && m_io->Read(data, m_fileSize) == m_fileSize) {
            m_mem = data;
            m_memLength = m_fileSize;
            m_memPos = 0;
            m_ownsMem = true;
        } else {
            std::free(data);
        }
    }
    return OpenSteps(password);
}

// The data is not copied, so it must stay valid until Close. With owns set, Close frees it with
// std::free, and a failed open keeps it until then too. A null pointer or a length of 0 or less is
// handled as an empty file, which fails for want of a header.
bool PDFile::OpenBuffer(const void* data, std::int64_t length, bool owns, const char* password) {
    Close();
    m_mem = static_cast<const unsigned char*>(data);
    m_memLength = data != nullptr && length > 0 ? length : 0;
    m_memPos = 0;
    m_ownsMem = owns;
    m_headerOnly = false;
    char label[16];
    std::snprintf(label, sizeof label, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFFFFu));
    m_name = label;
    ResetState();
    m_fileSize = m_memLength;
    return OpenSteps(password);
}

// Reads from the current position, from memory if there is a copy, even when m_io is open as well.
// With 100 bytes, position 95 and a count of 10, it copies 5 bytes and returns 5; the next call
// returns 0. With neither source the length is 0, so nothing is read.
std::int64_t PDFile::ReadLow(void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    if (m_mem != nullptr || m_io == nullptr) {
        std::int64_t k = m_memLength - m_memPos;
        if (k > count)
            k = count;
        if (k <= 0)
            return 0;
        std::memcpy(buffer, m_mem + m_memPos, static_cast<std::size_t>(k));
        m_memPos += k;
        return k;
    }
    return m_io->Read(buffer, count);
}

// Offsets in a PDF count from its header, not from the first byte of the file. With 12 bytes of
// junk before "%PDF-", offset 100 is byte 112. TellLow subtracts the same amount, so the two are
// inverse. In memory the position just past the last byte is allowed; anything further is refused.
bool PDFile::SeekLow(std::int64_t offset) {
    const std::int64_t at = offset + m_headerOffset;
    if (at < 0)
        return false;
    if (m_mem != nullptr || m_io == nullptr) {
        if (at > m_memLength)
            return false;
        m_memPos = at;
        return true;
    }
    return m_io->Seek(at, 0) == 0;
}

std::int64_t PDFile::TellLow() const {
    if (m_mem != nullptr || m_io == nullptr)
        return m_memPos - m_headerOffset;
    return m_io->Tell() - m_headerOffset;
}

bool PDFile::AtEndLow() const {
    if (m_mem != nullptr || m_io == nullptr)
        return m_memPos >= m_memLength;
    return m_io->AtEnd();
}

bool PDFile::Authenticate(const char* password) {
    return Authenticate(password, password != nullptr ? static_cast<std::int64_t>(std::strlen(password)) : 0);
}

// Returns true at once for an unencrypted file. A positive m_encrypt is the number of the
// encryption dictionary's object, and -1 means it stood directly in the trailer and was copied to
// m_encryptValue. The handler is made once and kept, so another password can be tried after a
// wrong one.
bool PDFile::Authenticate(const char* password, std::int64_t length) {
    if (m_encrypt == 0)
        return true;
    if (m_security == nullptr) {
        // The dictionary itself is never decrypted: the handler is made before any key.
        m_authenticated = false;
        if (m_encrypt > 0) {
            std::unique_ptr<PDObj> obj(LoadObject(m_encrypt));
            if (obj != nullptr)
                m_security = PDSecurity::Read(obj->Value(), m_id[0], this);
        } else {
            m_security = PDSecurity::Read(m_encryptValue, m_id[0], this);
        }
        if (m_security == nullptr) {
            PDReport("PDFile::Authenticate: no standard security handler (%s)\n", m_name);
            return false;
        }
    }
    // The clamp to 1,048,576 keeps the conversion to int in range; a negative length counts as an
    // empty password.
    const int n = static_cast<int>(std::clamp<std::int64_t>(length, 0, 1 << 20));
    m_authenticated = m_security->Authenticate(PDF::CString(password != nullptr ? password : "", n));
    // Emptying the cache destroys its objects, so pointers obtained from GetObject before a
    // successful call must not be used after it.
    if (m_authenticated) {
        // Objects read before (the catalog) were read without the key.
        m_cache.clear();
        m_objectStreams.clear();
        m_objectStreamBytes = 0;
    }
    return m_authenticated;
}

// Does nothing until a password has been accepted. The encryption dictionary is left out because
// it is stored in the clear; when m_encrypt is -1, no object number matches and nothing is left
// out.
void PDFile::DecryptLoaded(PDValue* value, std::int64_t number, int generation) {
    if (!m_authenticated || m_security == nullptr || value == nullptr || number == m_encrypt)
        return;
    m_security->DecryptObject(value, number, generation);
}

// Takes a zero-based index into the pages found so far and does not start the walk itself, so
// GetPageCount has to run first. An index outside the list gives 0, which is not a valid object
// number.
std::int64_t PDFile::GetPageId(int i) {
    if (i < 0 || i >= m_pages.Count()) {
        m_error = kPDErrArgument;
        return 0;
    }
    return m_pages[i];
}

// A prototype, if set, lets its MakeNew decide which class of object is made. MakeNew receives
// only the value, so kind, number, generation and file are filled in here for both paths. The
// caller owns the result.
PDObj* PDFile::CreateObject(int kind, PDValue* value, std::int64_t number, int generation) {
    PDObj* o = m_prototype != nullptr ? m_prototype->MakeNew(value) : new PDObj(kind, value, this);
    o->m_kind = static_cast<unsigned char>(kind);
    o->m_number = number;
    o->m_generation = generation;
    o->m_file = this;
    return o;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool PDFile::FindStartXref(std::int64_t& offset) {
    // Searches backwards because an updated file holds several "startxref" words and the last one
    // belongs to the newest section. The search uses absolute positions, while the number it reads
    // is an offset from the header, meant for SeekLow.
    const char* const word = "startxref";
    std::int64_t found = -1;
    if (m_mem != nullptr) {
        for (std::int64_t i = m_memLength - 9; i >= 0 && found < 0; --i)
            if (m_mem[i] == 's' && std::memcmp(m_mem + i, word, 9) == 0)
                found = i;
    } else {
        unsigned char window[2048];
        std::int64_t end = m_fileSize;
        for (;;) {
            // Windows of 2048 bytes move back by 2032, so neighbours share 16 bytes and a 9-byte
            // word cut by one window lies whole in the next. A file of 5000 bytes is read as 2952
            // to 5000, 920 to 2968 and 0 to 936; an end below 2049 means the window already began
            // at 0.
            const std::int64_t start = end > 2048 ? end - 2048 : 0;
            if (m_io->Seek(start, 0) != 0 || m_io->Read(window, end - start) != end - start) {
                PDReport("error reading trailer (%s)\n", m_name);
                m_error = kPDErrTrailer;
                return false;
            }
            for (std::int64_t i = end - start - 9; i >= 0; --i)
                if (window[i] == 's' && std::memcmp(window + i, word, 9) == 0) {
                    found = start + i;
                    break;
                }
            if (found >= 0 || end < 2049)
                break;
            end -= 2032;
        }
    }
    offset = 0;
    if (found >= 0) {
        unsigned char text[64];
        std::int64_t n;
        if (m_mem != nullptr) {
            n = std::min<std::int64_t>(64, m_memLength - found - 9);
            std::memcpy(text, m_mem + found + 9, static_cast<std::size_t>(n > 0 ? n : 0));
        } else {
            m_io->Seek(found + 9, 0);
            n = m_io->Read(text, 64);
        }
        std::int64_t i = 0;
        while (i < n && text[i] <= 32)
            ++i;
        // The limit stops a long run of digits before the multiplication can overflow. Text such
        // as CR LF "1234" gives 1234. An offset of 0 cannot be a section, as the header stands
        // there, so it also serves as "not found" below.
        while (i < n && text[i] >= '0' && text[i] <= '9' && offset < kPDMaxDecodedBytes * 64)
            offset = offset * 10 + (text[i++] - '0');
    }
    if (offset == 0) {
        PDReport("error scanning xref position (%s)\n", m_name);
        m_error = kPDErrStartXref;
        return false;
    }
    return true;
}

// Hands out part of an allowance that OpenSteps sets from the file size, which bounds the total
// recovery work for one open. With 100 left, two requests for 60 get 60 and then 40, and later
// ones get 0.
std::int64_t PDFile::TakeRecoveryBudget(std::int64_t n) {
    const std::int64_t granted = n < m_recoveryBudget ? n : m_recoveryBudget;
    m_recoveryBudget -= granted;
    return granted > 0 ? granted : 0;
}

// Runs the stages that opening from a path and from a buffer share. Failures after the header
// search go through FailOpen, and each stage relies on the one before: offsets need the header
// position, decryption needs the trailer's ID, and the catalog needs decryption.
bool PDFile::OpenSteps(const char* password) {
    m_error = 0;
    m_recoveryBudget = kPDRecoveryFactor * m_fileSize + kPDRecoverySlack;
    m_index.clear();
    m_xs.reset();
    // Must be 0 while the header is searched, so that SeekLow(0) reaches the real start of the
    // file.
    m_headerOffset = 0;
    m_xrefOffsets.clear();
    // The header may begin as late as byte 1000. Its 5 bytes and the 3 of the version then end at
    // byte 1007, still inside the buffer.
    unsigned char head[1012];
    SeekLow(0);
    const std::int64_t n = ReadLow(head, sizeof head);
    std::int64_t header = -1;
    for (std::int64_t i = 0; i <= 1000 && i + 5 <= n; ++i)
        if (head[i] == '%' && std::memcmp(head + i, "%PDF-", 5) == 0) {
            header = i;
            break;
        }
    if (header < 0) {
        FailOpen(kPDErrNoHeader);
        return false;
    }
    m_headerOffset = header;
    m_version = PDString(head + header + 5, std::min<std::int64_t>(3, n - header - 5));
    std::int64_t xref = 0;
    if (!FindStartXref(xref)) {
        FailOpen(m_error);
        return false;
    }
    if (!m_index.empty()) {
        PDReport("m_index not NULL\n");
        m_index.clear();
    }
    PDValue* trailer = ReadXrefSections(xref);
    if (trailer == nullptr) {
        FailOpen(kPDErrTrailer);
        return false;
    }
    const PDDict* d = trailer->Dict();
    // The size only raises m_objectCount, which the sections may already have set from their
    // highest entry, and it is capped, so a huge value in a damaged trailer has no further effect.
    const std::int64_t size = IntOf(d->Get("/Size"), 0);
    if (size > m_objectCount)
        m_objectCount = std::min(size, kPDMaxObjectNumber);
    m_root = RefOf(d->Get("/Root"));
    m_info = RefOf(d->Get("/Info"));
    const PDValue* encrypt = d->Get("/Encrypt");
    m_encrypt = encrypt == nullptr ? 0 : encrypt->Type() == PDValue::eReference ? encrypt->Number() : -1;
    if (m_encrypt < 0)
        m_encryptValue = PDValue::Copy(encrypt);
    // Both parts of the ID are decoded before Authenticate runs, because the security handler is
    // created from the first one.
    const PDValue* id = d->Get("/ID");
    if (id != nullptr && id->Type() == PDValue::eArray) {
        const PDValue* e = id->First();
        for (int i = 0; i < 2 && e != nullptr; ++i, e = e->Next())
            PDDecodeString(e->Text().Data(), e->Text().Length(), true, m_id[i]);
    }
    // The trailer is freed right after the hook, so an override that wants to keep something from
    // it must copy it.
    OnTrailer(trailer);
    PDValue::Free(trailer);
    if (m_objectCount == 0 || m_root <= 0 || m_root >= kPDMaxObjectNumber) {
        PDReport("could not scan trailer information (%s)\n", m_name);
        FailOpen(kPDErrTrailer);
        return false;
    }
    m_mode = eInput;
    m_serial = ++g_serial;
    // The result is not checked: a wrong password does not stop the open, and m_authenticated
    // records the outcome. The call has to come before the catalog is loaded, since strings are
    // decrypted as objects are read.
    Authenticate(password);
    PDObj* root = LoadObject(m_root);
    if (root == nullptr || root->Value() == nullptr || root->Value()->Type() != PDValue::eDictionary) {
        delete root;
        PDReport("cannot read catalog (%s)\n", m_name);
        FailOpen(kPDErrObject);
        return false;
    }
    m_catalog = PDValue::Copy(root->Value());
    delete root;
    if (m_catalog == nullptr) {
        FailOpen(kPDErrObject);
        return false;
    }
    PDDict* c = m_catalog->Dict();
    const PDValue* version = c->Get("Version");
    if (version != nullptr && version->Type() == PDValue::eToken)
        PDNameDecode(version->Text().Data(), version->Text().Length(), m_version);
    // Comparing the first character is enough: "1.7" passes and "2.0" is refused unless
    // m_allowVersion2 is set.
    if (!m_allowVersion2 && m_version.Length() > 0 && m_version[0] > '1') {
        FailOpen(kPDErrVersion2);
        return false;
    }
    // Dictionaries keep well-known keys under fixed indexes; index 1 is the page tree root here. A
    // file without one still opens, but ReadPageTree then returns false and the page list stays
    // empty.
    m_pagesRoot = RefOf(c->GetAt(1));
    if (m_pagesRoot == 0)
        PDReport("pages root not found\n");
    m_outlines = RefOf(c->GetAt(2));
    m_acroForm = c->Get("/AcroForm");
    m_threads = RefOf(c->Get("/Threads"));
    const PDValue* dests = c->Get("/Dests");
    // A direct "/Dests" dictionary has no number of its own, so the catalog that contains it
    // stands in. For the one under "/Names" below, -1 says "direct" instead.
    m_dests = dests == nullptr ? 0 : dests->Type() == PDValue::eReference ? dests->Number() : m_root;
    const PDValue* names = c->Get("/Names");
    // Declared outside the block because names points into the object this handle holds and is
    // still used after it.
    std::unique_ptr<PDObjHandle> namesObject;
    if (names != nullptr && names->Type() == PDValue::eReference) {
        namesObject = std::make_unique<PDObjHandle>(this, names->Number());
        names = namesObject->Get() != nullptr ? namesObject->Get()->Value() : nullptr;
    }
    if (names != nullptr && names->Type() == PDValue::eDictionary) {
        const PDValue* nd = names->Dict()->Get("/Dests");
        m_namesDests = nd == nullptr ? 0 : nd->Type() == PDValue::eReference ? nd->Number() : -1;
    }
    OnCatalog(m_catalog);
    m_mode = eInput;
    return true;
}

// Reads one cross-reference stream and adds it to m_xs. prev is zeroed first, so a failure also
// ends the caller's chain. The trailer is filled only when the caller passes a pointer that is
// still null, which leaves the newest section's dictionary in place.
bool PDFile::ReadXrefStreamAt(std::int64_t offset, PDValue** trailer, std::int64_t& prev) {
    prev = 0;
    if (!SeekLow(offset) || offset >= SizeLow())
        return false;
    PDFileInput input(this);
    PDParser parser(&input);
    parser.m_file = this;
    const std::int64_t number = parser.ReadObject(false);
    if (parser.m_value == nullptr || parser.m_value->Type() != PDValue::eDictionary ||
        !parser.m_value->HasStream())
        return false;
    auto xs = std::make_unique<PDXSObj>();
    xs->m_number = number;
    xs->m_file = this;
    xs->SetValue(parser.TakeValue());
    if (!xs->Build(this))
        return false;
    prev = xs->Prev();
    // The entries are copied because the originals belong to xs, which may be destroyed on return
    // once it has been merged. The copy carries the dictionary without the stream data.
    if (trailer != nullptr && *trailer == nullptr) {
        PDValue* copy = new PDValue(PDValue::eDictionary);
        copy->MakeDictionary();
        PDValue* v;
        const char* key;
        int index;
        for (int i = 0; xs->Value()->Dict()->GetEntry(i, v, key, index); ++i) {
            PDValue* c = PDValue::Copy(v);
            if (c != nullptr)
                copy->Dict()->SaveAttrVal(copy->Dict()->AddKey(key), c);
        }
        *trailer = copy;
    }
    // The stream object itself stands where it was found.
    if (number > 0 && number < kPDMaxObjectNumber)
        m_index.emplace(number, offset);
    if (m_xs == nullptr)
        m_xs = std::move(xs);
    else
        m_xs->Merge(*xs);
    if (m_xs->Size() > m_objectCount)
        m_objectCount = m_xs->Size();
    return true;
}

namespace {

// Words and lines of a classic cross-reference section.
class CXrefReader {
public:
    explicit CXrefReader(PDInput& input) : m_input(input) {}
    static bool IsSpace(int c) {
        return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == 0 || c == '\f';
    }
    // -2 in m_peek means that no byte is waiting, so repeated calls look at the same byte and only
    // Get moves on.
    int Peek() {
        if (m_peek == -2)
            m_peek = m_input.GetByte();
        return m_peek;
    }
    int Get() {
        const int c = Peek();
        m_peek = -2;
        return c;
    }
    // The next whitespace-delimited word (at most 64 bytes kept); empty at the end.
    std::string Word() {
        while (Peek() >= 0 && IsSpace(Peek()))
            Get();
        std::string w;
        while (Peek() >= 0 && !IsSpace(Peek())) {
            const int c = Get();
            if (w.size() < 64)
                w += static_cast<char>(c);
            // Stopping right after the word leaves the dictionary unread even when no space
            // separates them, as in "trailer<<".
            if (w == "trailer")
                break;
        }
        return w;
    }
    void SkipLine() {
        while (Peek() >= 0 && Peek() != '\r' && Peek() != '\n')
            Get();
    }
    // An entry line: up to a zero byte, CR, LF, "<" or a byte above 127, at most 4,095 bytes.
    std::string Line() {
        while (Peek() == '\r' || Peek() == '\n')
            Get();
        std::string line;
        while (Peek() > 0 && Peek() != '\r' && Peek() != '\n' && Peek() != '<' && Peek() <= 127 &&
               line.size() < 4095)
            line += static_cast<char>(Get());
        while (Peek() == '\r' || Peek() == '\n')
            Get();
        return line;
    }
    // Hands the look-ahead byte back: the parser starts with it.
    char Pending() const { return m_peek >= 0 ? static_cast<char>(m_peek) : ' '; }

private:
    PDInput& m_input;
    int m_peek = -2;
};

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Follows the "/Prev" chain from the newest section to the oldest. Since emplace does not replace
// an existing entry, the newest offset of an object wins. A broken older section ends the walk but
// keeps what was read. The result is the newest trailer, owned by the caller, or null when none
// could be read.
PDValue* PDFile::ReadXrefSections(std::int64_t offset) {
    PDValue* newest = nullptr;
    int sections = 0;
    for (std::int64_t at = offset; at > 0;) {
        // A damaged file can link its sections in a circle; an offset met a second time ends the
        // walk.
        if (!m_xrefOffsets.insert(at).second) {
            PDReport("cross-reference chain returns to %ld\n", at);
            break;
        }
        if (++sections > kPDMaxXrefSections) {
            PDReport("more than %d cross-reference sections\n", kPDMaxXrefSections);
            break;
        }
        unsigned char probe[16];
        std::int64_t x = -1;
        // Allows for an offset that is slightly wrong: ten bytes starting one before it are
        // searched, so the "x" of "xref" may lie from at - 1 to at + 8. A cross-reference stream
        // begins with something like "12 0 obj", without an "x", and is recognised by that.
        if (SeekLow(at - 1)) {
            const std::int64_t n = ReadLow(probe, 10);
            for (std::int64_t i = 0; i < n; ++i)
                if (probe[i] == 'x') {
                    x = at - 1 + i;
                    break;
                }
        }
        if (x < 0) {
            if (m_version.Compare("1.") < 0) {
                PDReport("expect 'xref'\n");
                PDReport("found %s\n", "");
                break;
            }
            std::int64_t prev = 0;
            if (!ReadXrefStreamAt(at, &newest, prev))
                break;
            at = prev;
            continue;
        }
        char word[5] = {0};
        SeekLow(x);
        if (ReadLow(word, 4) != 4 || std::memcmp(word, "xref", 4) != 0) {
            PDReport("expect 'xref'\n");
            PDReport("found %s\n", word);
            break;
        }
        PDFileInput input(this);
        CXrefReader reader(input);
        bool ok = true;
        for (;;) {
            const std::string w1 = reader.Word();
            if (w1.empty()) {
                ok = false;
                break;
            }
            if (w1[0] == '%') {
                reader.SkipLine();
                continue;
            }
            if (w1 == "trailer")
                break;
            const std::string w2 = reader.Word();
            if (w2 == "trailer") {
                break;
            }
            const std::int64_t first = AllDigits(w1) ? PDParseInt(w1.c_str()) : -1;
            // Tells a header such as "0 6" from an entry such as "0000000016 00000 n", whose first
            // two words are 10 and 5 characters long. The upper bound also rejects start numbers
            // too large to be plausible.
            if ((w1.size() == 10 && w2.size() == 5) || first > 99000000 || first < 0 || !AllDigits(w2)) {
                // An entry line without a subsection header: it contributes nothing.
                reader.SkipLine();
                continue;
            }
            const std::int64_t count = PDParseInt(w2.c_str());
            reader.SkipLine(); // white space after the header
            // A count larger than the real number of lines cannot keep the loop going: at the end
            // of the data Line returns an empty string, which has no "n" or "f" and ends the
            // section as unreadable.
            for (std::int64_t k = 0; k < count; ++k) {
                const std::string line = reader.Line();
                // Steps through offset, generation and type letter. For "0000000016 00000 n",
                // entry becomes 16, the generation is passed over and i stops at "n". The bound on
                // entry keeps the multiplication by ten from overflowing.
                std::size_t i = 0;
                while (i < line.size() && line[i] < '0')
                    ++i;
                std::int64_t entry = 0;
                while (i < line.size() && line[i] >= '0' && line[i] <= '9' && entry < (INT64_MAX - 9) / 10)
                    entry = entry * 10 + (line[i++] - '0');
                while (i < line.size() && line[i] < '0')
                    ++i;
                while (i < line.size() && line[i] >= '0' && line[i] <= '9')
                    ++i;
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                    ++i;
                if (i >= line.size() || (line[i] != 'n' && line[i] != 'f')) {
                    m_error = kPDErrTrailer;
                    ok = false;
                    break;
                }
                const std::int64_t number = first + k;
                if (line[i] == 'n' && number < kPDMaxObjectNumber && entry > 0) {
                    m_index.emplace(number, entry);
                    if (number + 1 > m_objectCount)
                        m_objectCount = number + 1;
                }
            }
            if (!ok)
                break;
        }
        if (!ok)
            break;
        // The reader has usually fetched one byte too many, often the first "<" of the dictionary;
        // without handing it on, the parser would miss it.
        PDParser parser(&input, reader.Pending());
        parser.m_file = this;
        PDValue* trailer = parser.ReadValue();
        if (trailer == nullptr || trailer->Type() != PDValue::eDictionary) {
            PDValue::Free(trailer);
            break;
        }
        // Both numbers are taken now because the trailer may be freed a few lines below.
        const std::int64_t prev = IntOf(trailer->Dict()->Get("/Prev"), 0);
        const std::int64_t stream = IntOf(trailer->Dict()->Get("/XRefStm"), 0);
        if (newest == nullptr)
            newest = trailer;
        else
            PDValue::Free(trailer);
        // A section can name an additional cross-reference stream. Its entries go to m_xs, which
        // PositionAt asks only after m_index, so the classic table keeps precedence. The stream's
        // own previous offset is ignored, as the chain follows the classic trailer.
        if (stream > 0 && m_xrefOffsets.insert(stream).second) {
            std::int64_t ignored = 0;
            ReadXrefStreamAt(stream, nullptr, ignored);
        }
        at = prev;
    }
    return newest;
}

// ---------------------------------------------------------------------------------------------
// Objects

bool PDFile::EnterRead(std::int64_t number) {
    // Keeps a stack of the objects being read, so an object that needs itself, such as a stream
    // whose length refers back to the stream, fails instead of recursing forever. LeaveRead pops
    // the latest entry and must be called only after a true result, in reverse order.
    if (std::find(m_reading.begin(), m_reading.end(), number) != m_reading.end()) {
        PDReport("object %ld is read while it is being read\n", number);
        return false;
    }
    if (static_cast<int>(m_reading.size()) >= kPDMaxNestedReads) {
        PDReport("object reads nest deeper than %d\n", kPDMaxNestedReads);
        return false;
    }
    m_reading.push_back(number);
    return true;
}

void PDFile::LeaveRead() {
    if (!m_reading.empty())
        m_reading.pop_back();
}

// Moves to where an object starts. The offset table is asked first, and the stream table only for
// numbers missing there. An offset of 0 or one at or past the end counts as not found.
bool PDFile::PositionAt(std::int64_t number) {
    if (number <= 0 || number >= kPDMaxObjectNumber)
        return false;
    std::int64_t offset = 0;
    const auto it = m_index.find(number);
    if (it != m_index.end())
        offset = it->second;
    else if (m_xs != nullptr)
        offset = m_xs->Lookup(number);
    if (offset <= 0 || offset >= SizeLow())
        return false;
    return SeekLow(offset);
}

// Says whether a table mentions the number, without checking that its offset is usable. It can be
// true where PositionAt fails, for instance for an object stored inside an object stream.
bool PDFile::HasEntry(std::int64_t number) const {
    if (number <= 0 || number >= kPDMaxObjectNumber)
        return false;
    return m_index.count(number) != 0 || (m_xs != nullptr && m_xs->Find(number) != nullptr);
}

// A number can be in both tables, and std::unique removes only neighbours, so the sort has to come
// first. The result is ascending, without duplicates and without 0.
std::vector<std::int64_t> PDFile::EntryNumbers() const {
    std::vector<std::int64_t> numbers;
    numbers.reserve(m_index.size());
    for (const auto& [number, offset] : m_index)
        numbers.push_back(number);
    if (m_xs != nullptr)
        m_xs->AppendNumbers(numbers);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [](std::int64_t n) { return n <= 0; }),
                  numbers.end());
    return numbers;
}

// Deals with tables whose numbering is one too high. Without shift it only moves to the entry of
// number + 1, as a trial. With shift it renumbers the whole table: offsets a, b, c, d for 0 to 3
// become a, c, d, d, because 0 and the highest number also keep their own entries.
bool PDFile::RepairShiftedTable(std::int64_t number, bool shift) {
    if (!shift) {
        const auto it = m_index.find(number + 1);
        return it != m_index.end() && SeekLow(it->second);
    }
    std::unordered_map<std::int64_t, std::int64_t> shifted;
    std::int64_t highest = 0;
    for (const auto& [n, offset] : m_index)
        highest = std::max(highest, n);
    for (const auto& [n, offset] : m_index) {
        if (n == 0 || n == highest)
            shifted.emplace(n, offset);
        if (n >= 2)
            shifted[n - 1] = offset;
    }
    m_index.swap(shifted);
    return true;
}

// Handles objects packed inside another stream: m_field is then the number of that stream and
// m_index the position in it. An object cannot be its own container, and containers that failed
// once are remembered and not tried again.
bool PDFile::LoadFromObjectStream(std::int64_t number, PDObj* obj) {
    if (m_xs == nullptr)
        return false;
    const PDXSObj::SEntry* e = m_xs->Find(number);
    if (e == nullptr || e->m_index < 0)
        return false;
    const std::int64_t stream = e->m_field;
    int index = e->m_index;
    if (stream <= 0 || stream >= kPDMaxObjectNumber || stream == number ||
        m_badObjectStreams.count(stream) != 0)
        return false;
    // Holding a shared pointer here keeps the container alive even if the map is emptied while the
    // object is being taken out.
    std::shared_ptr<PDOSObj> os;
    const auto it = m_objectStreams.find(stream);
    if (it != m_objectStreams.end()) {
        os = it->second;
    } else {
        auto fresh = std::make_shared<PDOSObj>();
        if (fresh->Read(this, stream) == 0) {
            m_badObjectStreams.insert(stream);
            return false;
        }
        // Decoded object streams are kept within a budget, so that objects spread over many
        // streams are not decoded again and again.
        const std::int64_t bytes = fresh->Value() != nullptr ? fresh->Value()->StreamLength() : 0;
        // When the budget would be exceeded, all containers are dropped at once rather than the
        // oldest. One that is larger than the whole budget is still stored, after the rest has
        // gone.
        if (m_objectStreamBytes + bytes > kPDMaxDecodedBytes / 4) {
            m_objectStreams.clear();
            m_objectStreamBytes = 0;
        }
        m_objectStreams.emplace(stream, fresh);
        m_objectStreamBytes += bytes;
        os = fresh;
    }
    if (os->NumberAt(index) != number) {
        // The index is off: the stream's own list of numbers places the object.
        index = os->IndexOf(number);
        if (index < 0) {
            PDReport("object stream %ld does not hold object %ld\n", stream, number);
            return false;
        }
    }
    return os->ObjectAt(this, index, obj);
}

// Reads a fresh object that the caller owns; nothing goes into the cache. The number of a copied
// page has no entry in the file, so the original is read and then relabelled. A failed read sets
// m_error, while a number out of range just returns null.
PDObj* PDFile::LoadObject(std::int64_t number) {
    if (number <= 0 || number >= kPDMaxObjectNumber)
        return nullptr;
    if (const std::int64_t original = CopiedPage(number); original != 0) {
        PDObj* obj = LoadObject(original);
        if (obj != nullptr)
            obj->m_number = number;
        return obj;
    }
    PDObj* obj = CreateObject(PDObj::eOther, nullptr, number, 0);
    if (obj->Read(this, number) == 0 || obj->Value() == nullptr) {
        delete obj;
        m_error = kPDErrObject;
        return nullptr;
    }
    return obj;
}

// The cache owns the result, so callers must not delete it. A failed load is cached as null and
// not repeated until the cache is emptied. m_uses stops at 255 instead of wrapping round to 0.
PDObj* PDFile::GetObject(std::int64_t number) {
    if (number <= 0 || number >= kPDMaxObjectNumber)
        return nullptr;
    auto it = m_cache.find(number);
    if (it == m_cache.end())
        it = m_cache.emplace(number, std::unique_ptr<PDObj>(LoadObject(number))).first;
    PDObj* obj = it->second.get();
    if (obj != nullptr && obj->m_uses < 255)
        ++obj->m_uses;
    return obj;
}

// Looks without loading or counting a use. Null can mean that the object was not requested yet or
// that loading it failed.
PDObj* PDFile::CachedObject(std::int64_t number) const {
    const auto it = m_cache.find(number);
    return it != m_cache.end() ? it->second.get() : nullptr;
}

// Looks up a number stored as an object of its own. m_error and m_headerOnly are put back
// afterwards, so a failed lookup leaves no trace with the caller, and out is 0 then.
bool PDFile::ResolveInteger(std::int64_t number, std::int64_t& out) {
    const auto it = m_integers.find(number);
    if (it != m_integers.end()) {
        out = it->second.second;
        return it->second.first;
    }
    const int error = m_error;
    const bool headerOnly = m_headerOnly;
    m_headerOnly = true;
    std::unique_ptr<PDObj> obj(LoadObject(number));
    m_headerOnly = headerOnly;
    m_error = error;
    const bool ok = obj != nullptr && obj->Value() != nullptr && obj->Value()->Type() == PDValue::eInteger;
    out = ok ? obj->Value()->Number() : 0;
    // A failure inside a nested read may be the nesting itself: only final answers are kept.
    if (ok || m_reading.empty())
        m_integers.emplace(number, std::make_pair(ok, out));
    return ok;
}

// Resources can be inherited: index 7 is looked up on the object and then on each parent, through
// index 4. The result belongs to obj or to a cached object and must not be freed. With create set,
// a new empty dictionary is attached to obj itself, not to an ancestor.
PDDict* PDFile::GetResources(PDObj* obj, bool create) {
    if (obj == nullptr || obj->Value() == nullptr || obj->Value()->Type() != PDValue::eDictionary) {
        PDReport("no dictionary found on page object\n");
        return nullptr;
    }
    const PDValue* node = obj->Value();
    std::unordered_set<std::int64_t> seen;
    for (int depth = 0; node != nullptr && depth <= kPDMaxDepth; ++depth) {
        const PDValue* r = node->Dict()->GetAt(7);
        if (r != nullptr && r->Type() == PDValue::eDictionary)
            return r->Dict();
        if (r != nullptr && r->Type() == PDValue::eReference) {
            PDObj* ro = GetObject(r->Number());
            if (ro != nullptr && ro->Value() != nullptr && ro->Value()->Type() == PDValue::eDictionary)
                return ro->Value()->Dict();
        }
        const std::int64_t parent = RefOf(node->Dict()->GetAt(4));
        // Parents that form a loop would otherwise be followed until the depth limit.
        if (parent == 0 || !seen.insert(parent).second)
            break;
        PDObj* po = GetObject(parent);
        node = po != nullptr && po->Value() != nullptr && po->Value()->Type() == PDValue::eDictionary
                   ? po->Value()
                   : nullptr;
    }
    PDReport("no /Resources and no /Parent");
    if (!create)
        return nullptr;
    PDValue* d = PDValue::NewDictionary();
    obj->Value()->Dict()->SaveAttrVal(7, d);
    return d->Dict();
}

// ---------------------------------------------------------------------------------------------
// Page tree

bool PDFile::ReadPageTree() {
    // m_pages is deliberately not emptied: on a second walk CountPage checks each page against the
    // list from the first. The root is marked as visited up front, so a kid that points back to it
    // is refused.
    m_pageCounter = 0;
    m_pageSet.clear();
    m_walked.clear();
    m_path.clear();
    if (m_pagesRoot <= 0)
        return false;
    m_walked.insert(m_pagesRoot);
    return ReadPagesNode(m_pagesRoot, 0);
}

// Visits one node and descends into its kids. Nodes are loaded with LoadObject and freed on
// return, so walking a long document does not fill the object cache; the objects along the current
// branch stay in memory.
bool PDFile::ReadPagesNode(std::int64_t number, int depth) {
    if (depth > kPDMaxDepth) {
        PDReport("page tree deeper than %d levels\n", kPDMaxDepth);
        m_error = kPDErrPageTree;
        return false;
    }
    std::unique_ptr<PDObj> obj(LoadObject(number));
    if (obj == nullptr) {
        PDReport("cannot read pages object %ld\n", number);
        m_error = kPDErrObject;
        return false;
    }
    const PDValue* v = obj->Value();
    // Reached when "/Kids" is a reference: ReadKids passes on the number of the array object as if
    // it were a kid, and its elements are visited here.
    if (v->Type() == PDValue::eArray) {
        bool ok = true;
        for (const PDValue* e = v->First(); e != nullptr; e = e->Next()) {
            if (e->Type() != PDValue::eReference) {
                PDReport("Reference expected for Kid entry\n");
                ok = false;
                continue;
            }
            const std::int64_t kid = e->Number();
            if (kid == number || std::find(m_path.begin(), m_path.end(), kid) != m_path.end() ||
                !m_walked.insert(kid).second) {
                PDReport("object id recursion in /Pages object %ld\n", number);
                continue;
            }
            ok = ReadPagesNode(kid, depth + 1);
        }
        return ok;
    }
    if (v->Type() != PDValue::eDictionary) {
        PDReport("page or pages expected\n");
        m_error = kPDErrPageTree;
        return false;
    }
    if (number == m_pagesRoot) {
        m_pageCounter = 0;
        // The count must be an integer, but it only sizes the list. A count of 1,000,000 in a file
        // of 50 objects reserves 50 places, and the real number of pages comes from the walk.
        const PDValue* count = v->Dict()->GetAt(6);
        std::unique_ptr<PDObjHandle> h;
        if (count != nullptr && count->Type() == PDValue::eReference) {
            h = std::make_unique<PDObjHandle>(this, count->Number());
            count = h->Get() != nullptr ? h->Get()->Value() : nullptr;
        }
        if (count == nullptr || count->Type() != PDValue::eInteger) {
            PDReport("number expected for page count\n");
            m_error = kPDErrPageTree;
            return false;
        }
        // Sized by the count, but never beyond the objects the file can hold.
        m_pages.Reserve(std::min<std::int64_t>(std::max<std::int64_t>(count->Number(), 0),
                                               std::min(m_objectCount, kPDMaxObjectNumber)));
    }
    if (obj->m_kind == PDObj::ePages) {
        // m_path holds the ancestors of the node being read, so the push and the pop have to stay
        // paired around ReadKids.
        m_path.push_back(number);
        const bool ok = ReadKids(obj.get(), depth);
        m_path.pop_back();
        return ok;
    }
    // An object of no recognised kind still passes as a page when it has a parent entry.
    if (obj->m_kind == PDObj::eOther && v->Dict()->GetAt(4) == nullptr) {
        PDReport("page or pages expected\n");
        m_error = kPDErrPageTree;
        return false;
    }
    CountPage(number);
    OnPage(number);
    return true;
}

// Collects the kid numbers first and then visits them. Only references get a position: in an array
// of a reference, a null and another reference, the second reference is at position 1.
// RepeatedPage stores copies under these positions, so whoever matches them up must count the same
// way.
bool PDFile::ReadKids(PDObj* pages, int depth) {
    const PDValue* kids = pages->Value()->Dict()->GetAt(3);
    if (kids == nullptr) {
        PDReport("pages object without kids\n");
        return true;
    }
    std::vector<std::int64_t> list;
    if (kids->Type() == PDValue::eReference) {
        list.push_back(kids->Number());
    } else if (kids->Type() == PDValue::eArray) {
        for (const PDValue* e = kids->First(); e != nullptr; e = e->Next()) {
            if (e->Type() == PDValue::eReference)
                list.push_back(e->Number());
            else
                PDReport("Reference expected for Kid entry\n");
        }
    }
    bool result = true;
    for (std::size_t position = 0; position < list.size(); ++position) {
        const std::int64_t kid = list[position];
        std::int64_t copy = 0;
        // This has to precede the check against m_walked, since a page listed a second time is
        // already in that set and would be dropped as recursion.
        if (RepeatedPage(pages->m_number, static_cast<int>(position), kid, copy)) {
            CountPage(copy);
            OnPage(copy);
            continue;
        }
        if (kid == pages->m_number || std::find(m_path.begin(), m_path.end(), kid) != m_path.end() ||
            !m_walked.insert(kid).second) {
            PDReport("object id recursion in /Pages object %ld\n", pages->m_number);
            continue;
        }
        result = ReadPagesNode(kid, depth + 1);
        if (!result)
            PDReport("cannot read kid of %ld\n", pages->m_number);
    }
    return result;
}

// Gives a page that appears again in the tree an object number of its own. With m_objectCount at
// 50, the first repeat becomes 51 and m_copies maps 51 to the original. A later walk finds the
// same node and position and returns 51 again. Only counted pages qualify, not intermediate nodes.
bool PDFile::RepeatedPage(std::int64_t node, int position, std::int64_t kid, std::int64_t& copy) {
    if (!m_copyRepeatedPages || m_pageSet.count(kid) == 0)
        return false;
    std::vector<std::pair<int, std::int64_t>>& copies = m_kidCopies[node];
    for (const auto& [at, number] : copies)
        if (at == position) {
            copy = number; // the page tree read again
            return true;
        }
    if (m_objectCount + 1 >= kPDMaxObjectNumber)
        return false;
    copy = ++m_objectCount;
    m_copies.emplace(copy, kid);
    copies.emplace_back(position, copy);
    return true;
}

std::int64_t PDFile::CopiedPage(std::int64_t number) const {
    const auto it = m_copies.find(number);
    return it != m_copies.end() ? it->second : 0;
}

// RepeatedPage can leave an empty list behind when no number is free, so an empty list is reported
// as null as well.
const std::vector<std::pair<int, std::int64_t>>* PDFile::KidCopies(std::int64_t node) const {
    const auto it = m_kidCopies.find(node);
    return it != m_kidCopies.end() && !it->second.empty() ? &it->second : nullptr;
}

// On the first walk the page is appended; on later walks the counter runs over the existing list
// and a different number is only reported, while the stored one stays.
void PDFile::CountPage(std::int64_t number) {
    m_pageSet.insert(number);
    if (m_pageCounter < m_pages.Count()) {
        if (m_pages[m_pageCounter] != number)
            PDReport("PDFile::CountPage - assertion failed\n");
    } else {
        m_pages.Add(number);
    }
    ++m_pageCounter;
}

// The tree is read on the first call, in input mode only. If that walk fails partway, the pages
// found until then are still counted.
int PDFile::GetPageCount() {
    if (m_pages.Count() == 0 && m_mode == eInput)
        ReadPageTree();
    return m_pages.Count();
}

// Returns a zero-based index or -1. When the page is not in the list, it climbs to the root and
// adds up what lies to the left at each level. If the root holds A with 3 pages and then B with
// pages p and q, q gets 1 for p plus 3 for A, so 4.
std::int64_t PDFile::PageIndex(std::int64_t number) {
    for (int i = 0; i < m_pages.Count(); ++i)
        if (m_pages[i] == number)
            return i;
    if (m_mode == eOutput)
        return -1;
    std::int64_t sum = 0;
    std::int64_t current = number;
    std::unordered_set<std::int64_t> seen;
    for (int depth = 0; depth <= kPDMaxDepth; ++depth) {
        PDObj* obj = GetObject(current);
        if (obj == nullptr || obj->Value() == nullptr || obj->Value()->Type() != PDValue::eDictionary) {
            PDReport("cannot read obj %ld\n", current);
            return -1;
        }
        const std::int64_t parent = RefOf(obj->Value()->Dict()->GetAt(4));
        // The climb counts only if it ends at this file's page root; a branch that is not attached
        // to it has no index.
        if (parent == 0)
            return current == m_pagesRoot ? sum : -1;
        if (!seen.insert(parent).second)
            return -1;
        PDObj* po = GetObject(parent);
        if (po == nullptr || po->Value() == nullptr || po->Value()->Type() != PDValue::eDictionary) {
            PDReport("cannot read obj %ld\n", parent);
            return -1;
        }
        // Lives until the loop below is done, because kids may point into the object it holds.
        PDObjHandle kidsHandle(this, 0);
        const PDValue* kids = po->Value()->Dict()->GetAt(3);
        if (kids != nullptr && kids->Type() == PDValue::eReference) {
            kidsHandle.Set(kids->Number());
            kids = kidsHandle.Get() != nullptr ? kidsHandle.Get()->Value() : nullptr;
        }
        for (const PDValue* k = kids != nullptr ? kids->First() : nullptr; k != nullptr; k = k->Next()) {
            if (k->Type() == PDValue::eReference && k->Number() == current)
                break;
            PDObj* ko = k->Type() == PDValue::eReference ? GetObject(k->Number()) : nullptr;
            const PDValue* c =
                ko != nullptr && ko->Value() != nullptr && ko->Value()->Type() == PDValue::eDictionary
                    ? ko->Value()->Dict()->GetAt(6)
                    : nullptr;
            // A subtree adds its stored count, and a kid without an integer count adds 1, as a
            // single page does.
            sum += c != nullptr && c->Type() == PDValue::eInteger ? c->Number() : 1;
        }
        current = parent;
    }
    return -1;
}
