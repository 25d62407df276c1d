// The writing commands of pdfobj: a whole copy of a document into a new file, and an
// incremental update that sets one entry of the document information dictionary.
#pragma once

namespace BSE {
class CErrorHandler;
}

namespace pdfobj {

struct SCopyOptions {
    const char* m_szInput = nullptr;
    const char* m_szOutput = nullptr;
    // The password that opens an encrypted input (null: the empty one).
    const char* m_szPassword = nullptr;
    // Object streams and a cross-reference stream (the version is raised to 1.5 when lower).
    bool m_bCompress = false;
    // Rewritten linearized when the file is closed.
    bool m_bLinearize = false;
    // Encryption of the output: 0 none, else the revision 2 (RC4 40 bits), 3 (RC4 128 bits),
    // 4 (AES 128 bits) or 6 (AES 256 bits).
    int m_nRevision = 0;
    const char* m_szUserPassword = "";
    const char* m_szOwnerPassword = "";
};

// True for the revisions CopyDocument can write.
bool IsWritableRevision(int nRevision);

// Copies everything reachable from the input's Root and Info into a new file (the first
// part of the input's identifier is kept). The output appears only when the whole copy was
// written: it is made in a temporary file next to it and renamed at the end. Answers the exit
// code: 0 success, 1 failure (errors go to the handler).
int CopyDocument(const SCopyOptions& options, BSE::CErrorHandler* pHandler);

// Copies the input's bytes to the output and appends an incremental update that sets the
// information dictionary's entry szKey to the text (valid UTF-8). Same output and exit-code
// rules as CopyDocument.
int UpdateInfo(const char* szInput, const char* szOutput, const char* szKey, const char* szValue,
               BSE::CErrorHandler* pHandler);

} // namespace pdfobj
