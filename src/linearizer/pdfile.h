// The PD layer's file: its byte input (PDFIO over stdio, or a memory block), opening an input
// (header, "startxref", cross-reference sections, trailer, catalog), reading objects and
// walking the page tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linearizer/pdobj.h"
#include "linearizer/pdstring.h"
#include "linearizer/pdvalue.h"

// Error codes of the layer (the file's error field).
enum {
    kPDErrNoHeader = 1001,
    kPDErrTrailer = 1002,
    kPDErrStartXref = 1003,
    kPDErrLoadForWrite = 1004,
    kPDErrArgument = 1005,
    kPDErrObject = 1006,
    kPDErrWrittenTwice = 1007,
    kPDErrOutlinesTwice = 1008,
    kPDErrMissing = 1009,
    kPDErrPageTree = 1010,
    kPDErrFileSize = 1011,
    kPDErrVersion2 = 1020,
};

// The text of an error code of the layer (system error numbers are described by strerror).
const char* PDErrorText(int code);

class PDFIO {
public:
    virtual ~PDFIO() = default;
    virtual int OpenWrite(const char* path) = 0;
    virtual int OpenRead(const char* path) = 0;
    virtual int Close() = 0;
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual bool AtEnd() = 0;
    virtual std::int64_t Tell() = 0;
    virtual int ReadByte() = 0;
    virtual int Seek(std::int64_t offset, int whence) = 0;
    virtual void AttachStdout() = 0;
    virtual void Flush() {}
};

class PDF_STDIO : public PDFIO {
public:
    ~PDF_STDIO() override { Close(); }
    int OpenWrite(const char* path) override;
    int OpenRead(const char* path) override;
    int Close() override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    bool AtEnd() override { return m_file == nullptr || std::feof(m_file) != 0; }
    std::int64_t Tell() override;
    int ReadByte() override { return m_file != nullptr ? std::fgetc(m_file) : -1; }
    int Seek(std::int64_t offset, int whence) override;
    void AttachStdout() override { m_file = stdout; }
    void Flush() override {
        if (m_file != nullptr)
            std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
};

class PDSecurity;
namespace PDF {
class CString;
}

class PDFBase {
public:
    virtual ~PDFBase() = default;
};

class PDFile : public PDFBase {
public:
    enum { eClosed = 0, eInput = 1, eOutput = 2 };

    PDFile();
    ~PDFile() override;
    PDFile(const PDFile&) = delete;
    PDFile& operator=(const PDFile&) = delete;

    // Flag 1 loads the whole file into memory, flag 2 reads objects without stream data.
    bool Open(const char* path, int flags = 0, const char* password = nullptr);
    // The caller keeps the data alive until the file is closed unless owns is set (then the
    // buffer, malloc'ed, is freed by the file).
    bool OpenBuffer(const void* data, std::int64_t length, bool owns = false, const char* password = nullptr);
    // Closes the file (an output is finished first). False when closing failed; an error of
    // before stays the file's error unless a new one arose.
    bool Close();

    // Tries the password as the user, then as the owner password (the standard security
    // handler); true for a file without /Encrypt. Once it succeeded, objects read are
    // decrypted. False for a wrong password and for an encryption this layer cannot read.
    virtual bool Authenticate(const char* password);
    bool Authenticate(const char* password, std::int64_t length);
    // The input's security handler once a password opened it (else null).
    PDSecurity* Security() const { return m_authenticated ? m_security.get() : nullptr; }
    // Whether the encryption is the standard handler's (false before a password was tried).
    bool HasKnownEncryption() const { return m_security != nullptr; }
    // Decrypts an object read directly from the file (not from an object stream).
    void DecryptLoaded(PDValue* value, std::int64_t number, int generation);
    // Output (mode 2): the bytes go to the output file or memory block (the count while
    // measuring); the count written, 0 on failure (error 1009 for no data, else the system's
    // error number).
    virtual std::int64_t WriteBytes(const void* data, std::int64_t length);
    virtual std::int64_t GetPageId(int i);
    virtual int GetIdCount() const { return static_cast<int>(m_objectCount); }
    // 1 a plain file, 2 and above a document of the document side.
    virtual int GetFileKind() const { return 1; }
    virtual PDFIO* CreateIO() { return new PDF_STDIO(); }
    virtual bool ReadKids(PDObj* pages, int depth);
    virtual void OnPage(std::int64_t) {}
    virtual bool ReadPagesNode(std::int64_t number, int depth);
    virtual PDObj* CreateObject(int kind, PDValue* value, std::int64_t number, int generation);
    virtual void OnTrailer(PDValue*) {}
    virtual void OnCatalog(PDValue*) {}
    virtual void OnClose() {}

    // Output. OpenOutput writes to a new file at the path, OpenOutputBuffer into memory; both
    // prepare a fresh random document identifier (both elements equal) and an empty catalog
    // value whose entries the catalog gets. Output numbers carry the flag kOutputNumber; a
    // number below it is a number of a source (source 0 is the one the file starts with) and
    // is mapped to an output number on first use. Close writes the encryption object, the page
    // tree and catalog, the cross-reference table and the trailer.
    static constexpr std::int64_t kOutputNumber = 10000000;
    bool OpenOutput(const char* path);
    int OpenOutputBuffer();
    // Encrypts the output with the standard security handler (new keys from the passwords,
    // see PDSecurity::Create); false when the keys cannot be made.
    bool SetOutputEncryption(const PDF::CString& user, const PDF::CString& owner, int permissions,
                             int keyBits, const char* method);
    bool WriteEol();
    bool WriteToken(const char* text);
    bool WriteInteger(std::int64_t v);
    bool WriteReference(std::int64_t number, int source = 0);
    // A value with its references mapped through the source; strings encrypted while the
    // output is encrypted.
    bool WriteValue(const PDValue* value, int source = 0);
    // Stream bytes, encrypted for the object being written while the output is encrypted.
    bool WriteStreamBytes(const unsigned char* data, std::int64_t n);
    std::int64_t OutputTell() const;
    // While measuring nothing is written and only the count grows.
    void SetMeasuring(bool on);
    std::int64_t NewObjectNumber();
    void ReleaseNumber(std::int64_t number);
    std::int64_t MapNumber(std::int64_t number, int source = 0);
    // Drops the output number given to an input number, so that the next MapNumber gives a new one.
    void ForgetMapping(std::int64_t number, int source = 0);
    void RenumberValue(PDValue* value, int source = 0);
    bool IsWritten(std::int64_t number, int source = 0);
    int AddSource();
    void FreeSource(int source);
    std::int64_t NextObjectNumber() const;
    // "N 0 obj" (the header before the first object); error 1007 for an object written before.
    bool BeginObject(std::int64_t number, int source = 0);
    bool EndObject();
    // The plain page tree: a page (or a node with count pages) under a bottom-level /Pages
    // node of at most 6 kids; the answer is that node's output number, the page's /Parent.
    std::int64_t AddPage(std::int64_t number);
    std::int64_t RegisterPageNode(std::int64_t number, std::int64_t count);
    // Writes the /Pages nodes, the threads and the catalog.
    bool WriteContents();
    // The /Outlines number (once; error 1008 on a second call), stored in the catalog.
    std::int64_t CreateOutlines(bool setPageMode);
    void AddThread(std::int64_t number);
    void SetOutputInfo(std::int64_t number) { m_info = number; }
    // A memory output's bytes, readable after Close until the file is destroyed.
    const unsigned char* OutputData() const;
    std::int64_t OutputLength() const;
    // The encryption of the output (null when plain).
    PDSecurity* OutputSecurity() const;

    // Objects.
    // A new object read from the file (the caller owns it), or none (error 1006).
    PDObj* LoadObject(std::int64_t number);
    // The object cache: the object the table holds for the number, read on first use.
    PDObj* GetObject(std::int64_t number);
    // The object the cache holds for the number (never reads), or none.
    PDObj* CachedObject(std::int64_t number) const;
    // Drops every cached object (pointers to them become invalid); the count cached.
    void DropCache() { m_cache.clear(); }
    void DropCachedObject(std::int64_t number) { m_cache.erase(number); }
    std::size_t CachedCount() const { return m_cache.size(); }
    // The integer that object number holds (an indirect /Length); cached per file.
    bool ResolveInteger(std::int64_t number, std::int64_t& out);
    // Positions the input at the object; false when the tables do not place it.
    bool PositionAt(std::int64_t number);
    // Whether the cross-reference tables list the number (also in an object stream).
    bool HasEntry(std::int64_t number) const;
    // Every number the tables list, in ascending order.
    std::vector<std::int64_t> EntryNumbers() const;
    bool LoadFromObjectStream(std::int64_t number, PDObj* obj);
    // The classic table is off by one (found while reading the root).
    // Without shift it positions at the next number's offset; with shift the table moves
    // down by one entry.
    bool RepairShiftedTable(std::int64_t number, bool shift);
    PDXSObj* XrefStream() const { return m_xs.get(); }
    // The /Resources of a page, form or pages node, inherited through /Parent; with create an
    // empty one is stored when there is none.
    PDDict* GetResources(PDObj* obj, bool create);

    // Takes up to n bytes of the budget for searching stream data; the bytes granted.
    std::int64_t TakeRecoveryBudget(std::int64_t n);
    // Gives back what a search did not use.
    void ReturnRecoveryBudget(std::int64_t n) { m_recoveryBudget += n; }

    // Guards of nested reads: false when the number is being read already or reads nest
    // too deep.
    bool EnterRead(std::int64_t number);
    void LeaveRead();

    // Page tree.
    bool ReadPageTree();
    int GetPageCount();
    std::int64_t PageIndex(std::int64_t number);
    void CountPage(std::int64_t number);
    const PDArr<std::int64_t>& PageList() const { return m_pages; }
    // With copies, a page that the page tree lists again is a page of its own: a copy under a
    // new number (above the file's numbers) that LoadObject reads as the original.
    void SetCopyRepeatedPages(bool b) { m_copyRepeatedPages = b; }
    // The original of a page copy, or 0.
    std::int64_t CopiedPage(std::int64_t number) const;
    // The copies that stand in a pages node's /Kids: the position among its references and the
    // copy's number.
    const std::vector<std::pair<int, std::int64_t>>* KidCopies(std::int64_t node) const;

    // Low-level input (offsets are relative to the "%PDF-" header).
    std::int64_t ReadLow(void* buffer, std::int64_t count);
    bool SeekLow(std::int64_t offset);
    std::int64_t TellLow() const;
    bool AtEndLow() const;
    std::int64_t SizeLow() const { return m_fileSize - m_headerOffset; }

    int Error() const { return m_error; }
    void SetError(int e) { m_error = e; }
    int Mode() const { return m_mode; }
    const PDString& Name() const { return m_name; }
    const PDString& Version() const { return m_version; }
    const PDString& DocumentId(int i) const { return m_id[i != 0 ? 1 : 0]; }
    std::int64_t Root() const { return m_root; }
    std::int64_t Info() const { return m_info; }
    std::int64_t EncryptNumber() const { return m_encrypt; }
    bool IsEncrypted() const { return m_encrypt != 0; }
    std::int64_t PagesRoot() const { return m_pagesRoot; }
    std::int64_t OutlinesNumber() const { return m_outlines; }
    std::int64_t ThreadsNumber() const { return m_threads; }
    std::int64_t DestsNumber() const { return m_dests; }
    std::int64_t NamesDests() const { return m_namesDests; }
    PDValue* Catalog() const { return m_catalog; }
    PDValue* AcroForm() const { return m_acroForm; }
    std::int64_t HeaderOffset() const { return m_headerOffset; }
    int Serial() const { return m_serial; }
    bool HeaderOnly() const { return m_headerOnly; }
    void SetHeaderOnly(bool b) { m_headerOnly = b; }
    // Keep objects read through GetObject.
    void SetKeepObjects(bool b) { m_keepObjects = b; }
    bool KeepObjects() const { return m_keepObjects; }

    bool m_allowVersion2 = false;
    PDObj* m_prototype = nullptr;

protected:
    bool OpenSteps(const char* password);
    bool FindStartXref(std::int64_t& offset);
    PDValue* ReadXrefSections(std::int64_t offset);
    // One classic section at the current position (after "xref"); false when unreadable.
    bool ReadClassicEntries();
    // Reads the cross-reference stream object at the offset and merges it; its /Prev or 0.
    // The dictionary is handed out in trailer when asked.
    bool ReadXrefStreamAt(std::int64_t offset, PDValue** trailer, std::int64_t& prev);
    void ResetState();
    void FailOpen(int error);

    PDString m_name;
    PDString m_version;
    PDString m_id[2];
    int m_mode = eClosed;
    std::int64_t m_root = 0, m_info = 0, m_encrypt = 0;
    std::unique_ptr<PDFIO> m_io;
    std::int64_t m_headerOffset = 0;
    std::int64_t m_fileSize = 0;
    std::unordered_map<std::int64_t, std::int64_t> m_index; // classic table: number to offset
    std::int64_t m_objectCount = 0;
    std::unique_ptr<PDXSObj> m_xs;
    PDArr<std::int64_t> m_pages{2000};
    int m_pageCounter = 0;
    PDValue* m_catalog = nullptr;
    std::int64_t m_pagesRoot = 0, m_outlines = 0, m_threads = 0, m_namesDests = 0, m_dests = 0;
    PDValue* m_acroForm = nullptr;
    const unsigned char* m_mem = nullptr;
    std::int64_t m_memLength = 0;
    std::int64_t m_memPos = 0;
    bool m_ownsMem = false;
    int m_serial = 0;
    int m_error = 0;
    std::int64_t m_recoveryBudget = 0;
    bool m_headerOnly = false;
    bool m_keepObjects = true;
    std::unique_ptr<PDSecurity> m_security;
    struct SOutput;
    std::unique_ptr<SOutput> m_out;
    bool PrepareOutput();
    bool FinishOutput();
    bool m_authenticated = false;
    PDValue* m_encryptValue = nullptr; // a direct /Encrypt dictionary of the trailer

private:
    std::vector<std::int64_t> m_reading; // numbers being read, innermost last
    std::unordered_map<std::int64_t, std::pair<bool, std::int64_t>> m_integers;
    std::unordered_map<std::int64_t, std::shared_ptr<PDOSObj>> m_objectStreams;
    std::int64_t m_objectStreamBytes = 0;
    std::unordered_set<std::int64_t> m_badObjectStreams;
    std::unordered_set<std::int64_t> m_xrefOffsets;
    std::unordered_map<std::int64_t, std::unique_ptr<PDObj>> m_cache;
    std::unordered_set<std::int64_t> m_walked;
    std::vector<std::int64_t> m_path;
    // Whether a kid is a repeated page; the copy for the kid at the position of the node.
    bool RepeatedPage(std::int64_t node, int position, std::int64_t kid, std::int64_t& copy);
    bool m_copyRepeatedPages = false;
    std::unordered_set<std::int64_t> m_pageSet;
    std::unordered_map<std::int64_t, std::int64_t> m_copies; // copy to original
    std::unordered_map<std::int64_t, std::vector<std::pair<int, std::int64_t>>> m_kidCopies;
};

// Where the linearized layout puts an object (see PDLInput::Classify).
enum PDLClass : unsigned char {
    kPDLNone = 0,     // not reached from the catalog: not written
    kPDLCatalog,      // the document catalog
    kPDLOutline,      // reached from /Outlines
    kPDLOpenDocument, // reached from the catalog's open-document entries: written with the catalog
    kPDLFirstPage,    // used by the first page
    kPDLPagePrivate,  // used by one later page alone
    kPDLShared,       // used by several later pages
    kPDLOther,        // everything else: written at the end
};

// The classification record of one input object.
struct PDLObjInfo {
    std::int32_t m_page = 0;       // the last later page (2..N) that used it
    std::int32_t m_otherPages = 0; // distinct later pages that used it
    std::int32_t m_thumbs = 0;     // distinct thumbnails that used it
    std::int32_t m_lastThumb = 0;
    std::uint32_t m_stamp = 0;    // the walk that reached it last
    std::int64_t m_sharedId = -1; // index in the shared-object order
    unsigned char m_flags = 0;
    unsigned char m_class = kPDLNone;
};

// The input of a linearized rewrite: a PDFile with the analysis state of the linearization.
//
// The classification follows the model of a linearized file that the common checkers apply:
// every object is tagged by its users (each page, each thumbnail, each catalog entry, the
// trailer's /Info), walking what the rewritten file will hold (pages with their inherited
// attributes, page-tree nodes reduced to their structure), never into other pages and never
// up a page's /Parent. The walk has an explicit stack; records and lists are sized by the
// objects and pages found.
class PDLInput : public PDFile {
public:
    enum {
        kFlagFirstPage = 1,
        kFlagOutline = 2,
        kFlagOpenDocument = 4,
        kFlagOther = 8,
        kFlagReached = 16,
        kFlagMissing = 32,
    };

    // A page listed twice in the page tree becomes two pages, as the checkers read it.
    PDLInput() { SetCopyRepeatedPages(true); }
    ~PDLInput() override = default;

    // Reads the page tree and classifies every object reachable from the catalog. False when
    // the catalog cannot be read or the document has no pages.
    bool Classify();
    // True for numbers out of range and for objects the classification did not place.
    bool IsMissing(std::int64_t number) const;
    const PDLObjInfo* Record(std::int64_t number) const;
    int ClassOf(std::int64_t number) const;

    std::int64_t PageCountFound() const { return static_cast<std::int64_t>(m_pageObjects.size()); }
    std::int64_t PageObject(std::int64_t page) const {
        return m_pageObjects[static_cast<std::size_t>(page - 1)];
    }
    bool OutlinesFirst() const { return m_outlinesFirst; }
    // Why Classify answered false.
    const std::string& Refusal() const { return m_refusal; }
    bool IsPageObject(std::int64_t number) const { return m_pageIndex.count(number) != 0; }

    // The objects of the layout's sections, in writing order.
    const std::vector<std::int64_t>& FirstPageObjects() const { return m_firstPage; } // page object first
    const std::vector<std::int64_t>& PagePrivateObjects(std::int64_t page) const {
        return m_private[static_cast<std::size_t>(page - 1)];
    } // page object first
    const std::vector<std::int64_t>& SharedObjects() const { return m_shared; }
    const std::vector<std::int64_t>& OutlineObjects() const { return m_outlineList; } // /Outlines first
    const std::vector<std::int64_t>& OpenDocumentObjects() const { return m_openDocument; }
    const std::vector<std::int64_t>& OtherObjects() const { return m_other; }
    // The shared-object order: first page (with the outlines when they belong to it), then the
    // shared objects; and the shared objects a later page uses (indices into that order).
    const std::vector<std::int64_t>& SharedOrder() const { return m_sharedOrder; }
    const std::vector<std::int64_t>& PageSharedIds(std::int64_t page) const {
        return m_pageShared[static_cast<std::size_t>(page - 1)];
    }

    // Makes a page object what the rewritten file holds: the inheritable attributes of its
    // ancestors copied in (the nearest wins, a repeated ancestor ends the climb), /Type /Page,
    // /Rotate 0 and a /CropBox from the /MediaBox where missing.
    void CompletePage(PDValue* page);

    // Walk depth limit of the explicit stack (objects reached through chains of references).
    static constexpr std::size_t kMaxWalkStack = 4000000;

private:
    struct SUser {
        int m_kind; // 0 page, 1 thumbnail, 2 catalog entry or trailer key
        std::int32_t m_page;
        unsigned char m_flag; // for kind 2
    };
    void Walk(const SUser& user, std::int64_t top, const PDValue* directValue,
              std::vector<std::int64_t>* visits);
    void Visit(const SUser& user, std::int64_t number);
    void CollectReferences(const PDValue* value, bool topPage, std::vector<std::int64_t>& refs,
                           std::vector<std::int64_t>& thumbs);

    struct SValueFree {
        void operator()(PDValue* v) const { PDValue::Free(v); }
    };
    struct SNode {
        std::unique_ptr<PDValue, SValueFree> m_values[4]; // /Resources, /MediaBox, /CropBox, /Rotate
        std::int64_t m_parent = 0;
    };
    const SNode* Node(std::int64_t number);
    std::unordered_map<std::int64_t, std::unique_ptr<SNode>> m_nodes;
    std::vector<PDLObjInfo> m_records;
    std::vector<std::int64_t> m_pageObjects;
    std::unordered_map<std::int64_t, std::int64_t> m_pageIndex;
    std::vector<std::int64_t> m_reachOrder;
    std::vector<std::vector<std::int64_t>> m_pageVisits;
    std::vector<std::int64_t> m_firstPage, m_shared, m_outlineList, m_openDocument, m_other, m_sharedOrder;
    std::vector<std::vector<std::int64_t>> m_private, m_pageShared;
    std::uint32_t m_stamp = 0;
    bool m_outlinesFirst = false;
    std::string m_refusal;
};
