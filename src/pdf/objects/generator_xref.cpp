// The end of a written revision: the cross-reference section (classic table or stream), the
// trailer, and the rewriting of the signature placeholders once the file is complete.
#include "pdf/objects/generator.h"

#include <cstring>

#include "base/trace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/format.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "pdf/objects/xreftable.h"

namespace PDF {

namespace {

// Writes the end of a revision in one of the two PDF forms and later patches two signature values
// in place. Both cross-reference writers read the table through CRows, which turns an entry into a
// free, in-use or compressed row and links the free numbers. Each writer first passes over all
// numbers to reject or measure, then emits rows in a second pass. A revision start of 0 asks for
// the complete table; a larger one limits in-use and compressed rows to objects at or after that
// offset. The signature updates rely on positions the placeholders recorded when written, so they
// come last.
const char kComponent[] = "PDF Generator";

// The largest offset a 10-digit field holds.
constexpr int64_t kMaxTableOffset = 9999999999LL;

// One number of the table as the section lists it.
struct SRow {
    enum EKind { eFree, eInUse, eCompressed };
    EKind m_nKind = eFree;
    int64_t m_nPosition = 0; // in use: the offset; compressed: the object-stream number
    int m_nSecond = 0;       // in use: the generation; compressed: the index
};

// The rows of a table, with the free chain found by a cursor that only moves forward (the
// queries come in increasing order, so a pass over the table stays linear).
class CRows {
public:
    // A table without entries still counts as size 1, because number 0, the head of the free
    // chain, has a row of its own.
    CRows(CXRefTable& table, int64_t nRevisionStart)
        : m_table(table), m_nRevisionStart(nRevisionStart), m_nSize(table.GetSize() > 0 ? table.GetSize() : 1) {}

    // The number nSelf is listed in use at nPosition whatever the table holds (the
    // cross-reference stream's own object, which is written after its data).
    void SetSelf(int nSelf, int64_t nPosition) {
        // This takes effect when nSelf is below the table size, since the writers visit the
        // numbers 1 to size - 1.
        m_nSelf = nSelf;
        m_nSelfPosition = nPosition;
    }

    int GetSize() const { return m_nSize; }
    bool IsFull() const { return m_nRevisionStart == 0; }

    SRow Get(int n) const {
        SRow row;
        if (n <= 0)
            return row;
        // Tested before the table is asked, because the table may not hold the final position of
        // an object that is still to be written.
        if (n == m_nSelf) {
            row.m_nKind = SRow::eInUse;
            row.m_nPosition = m_nSelfPosition;
            return row;
        }
        const CXRefEntry& e = m_table.GetEntry(n);
        if (e.m_nType == eXRefCompressed) {
            row.m_nKind = SRow::eCompressed;
            row.m_nPosition = static_cast<int64_t>(static_cast<uint32_t>(e.m_nPosition & 0xFFFFFFFF));
            row.m_nSecond = e.m_nSecond;
        } else if (e.m_nType == eXRefInUse) {
            // A written or read object has its position; a dirty one that was read before is
            // still in use at the entry's position, a new one never written (-1) is free.
            CIndirectObject* pObject = m_table.GetHeldObject(n);
            int64_t nPosition = pObject != nullptr ? pObject->Tell() : -1;
            if (nPosition < 0)
                nPosition = e.m_nPosition;
            if (nPosition >= 0) {
                row.m_nKind = SRow::eInUse;
                row.m_nPosition = nPosition;
                row.m_nSecond = e.m_nSecond;
            }
        }
        return row;
    }

    // Number 0 reads as a free row in Get but is no member of the chain: it is the head that names
    // the first free number, and the last free number points back to it.
    bool IsFree(int n) const { return n > 0 && Get(n).m_nKind == SRow::eFree; }

    // The position that decides whether a row belongs to this revision: an object's own, or
    // for a compressed object that of its object stream (-1 when that is not in use).
    int64_t GetListingPosition(int n, const SRow& row) const {
        if (row.m_nKind == SRow::eInUse)
            return row.m_nPosition;
        if (row.m_nKind == SRow::eCompressed) {
            const int nStream = static_cast<int>(row.m_nPosition);
            if (nStream == n || nStream <= 0 || nStream >= m_nSize)
                return -1;
            // One step is enough. The stream's own row is not followed further, so a stream that
            // is itself listed as compressed gives -1, and entries naming each other cannot cause
            // endless recursion.
            const SRow stream = Get(nStream);
            return stream.m_nKind == SRow::eInUse ? stream.m_nPosition : -1;
        }
        return -1;
    }

    // True when the row is written in a cross-reference stream (free rows always are).
    bool IsListed(int n, const SRow& row) const {
        // For a positive revision start, the -1 of a compressed object without a usable stream
        // fails the comparison, so the object is left out. In a full section IsFull decides first
        // and the row is listed regardless.
        return IsFull() || row.m_nKind == SRow::eFree || GetListingPosition(n, row) >= m_nRevisionStart;
    }

    // The lowest free number above n, 0 when there is none.
    int NextFree(int n) {
        // With size 10 and 3 and 7 free, NextFree(0) gives 3, NextFree(3) moves on to 7, and
        // NextFree(7) runs to 10 and gives 0, which closes the chain. The cursor does not go back,
        // so each CRows serves one increasing series of calls. Get and IsFree leave the cursor
        // alone and may be called in any order.
        if (m_nCursor <= n)
            m_nCursor = n + 1;
        while (m_nCursor < m_nSize && !IsFree(m_nCursor))
            ++m_nCursor;
        return m_nCursor < m_nSize ? m_nCursor : 0;
    }

private:
    CXRefTable& m_table;
    int64_t m_nRevisionStart;
    int m_nSize;
    // -1 matches no number, as Get answers for n <= 0 before it compares.
    int m_nSelf = -1;
    int64_t m_nSelfPosition = 0;
    int m_nCursor = 1;
};

// The bytes a field needs for the value.
int FieldWidth(uint64_t nValue) {
    // The result is at least 2, and sizes 5 to 7 are rounded up to 8, so it is a width WriteField
    // handles: 65535 gives 2, 65536 gives 3, 16777216 gives 4 and 4294967296 gives 8.
    if (nValue <= 0xFFFF)
        return 2;
    if (nValue <= 0xFFFFFF)
        return 3;
    if (nValue <= 0xFFFFFFFFULL)
        return 4;
    return 8;
}

// A field of 1, 2, 3, 4 or 8 bytes, most significant byte first (the output's byte order).
bool WriteField(BSE::CBufferedOutputStream* pOutput, uint64_t nValue, int nWidth) {
    switch (nWidth) {
    case 1:
        return pOutput->WriteByte(static_cast<unsigned char>(nValue));
    case 2:
        return WriteUInt16(pOutput, static_cast<uint16_t>(nValue));
    case 3:
        // The top byte goes first and the cast drops it from the rest: 0x012345 is written as 01,
        // then 2345.
        return pOutput->WriteByte(static_cast<unsigned char>(nValue >> 16)) &&
               WriteUInt16(pOutput, static_cast<uint16_t>(nValue));
    case 4:
        return pOutput->WriteUInt32(static_cast<uint32_t>(nValue));
    default:
        return WriteUInt64(pOutput, nValue);
    }
}

} // namespace

// Classic table --------------------------------------------------------------------------------

bool CGenerator::WriteXRefTable(int64_t nPosition, CXRefTable& table, int64_t nRevisionStart) {
    // Two passes over the same rows: the first can refuse the table, the second writes it. Since a
    // refusal comes before the Seek, the output is then untouched and the caller can still choose
    // another form.
    if (m_pOutput.IsNull())
        return false;
    CRows rows(table, nRevisionStart);
    const int nSize = rows.GetSize();

    // What cannot be listed in 10-digit offset fields is refused before anything is written.
    bool bAnyFree = false;
    for (int n = 1; n < nSize; ++n) {
        const SRow row = rows.Get(n);
        if (row.m_nKind == SRow::eFree) {
            bAnyFree = true;
        } else if (row.m_nKind == SRow::eInUse) {
            // An object from an earlier revision is not listed again, so its offset does not count
            // against the limit in an incremental section.
            if ((rows.IsFull() || row.m_nPosition >= nRevisionStart) && row.m_nPosition > kMaxTableOffset) {
                BSE_TRACE("E", kComponent, "WriteXRefTable: offset %lld of object %d does not fit a cross-reference table",
                          static_cast<long long>(row.m_nPosition), n);
                return false;
            }
        } else if (rows.IsFull() || rows.GetListingPosition(n, row) >= nRevisionStart) {
            BSE_TRACE("E", kComponent, "WriteXRefTable: compressed object %d cannot be listed in a cross-reference table", n);
            return false;
        }
    }

    char aLine[64];
    char aOffset[16];
    const int64_t nHeaderOffset = m_pFile != nullptr ? m_pFile->GetHeaderOffset() : 0;
    // Positions count from the PDF header, while Seek takes an offset in the output, so any bytes
    // in front of the header are added here. The offsets inside the rows stay relative to the
    // header.
    m_pOutput->Seek(nPosition + nHeaderOffset);
    WriteText("xref\n");

    auto writeInUse = [&](const SRow& row) {
        // A row is 20 bytes, as the format requires for direct access: 10 for the offset, a space,
        // 5 for the generation, a space, the letter, CR and LF.
        FormatString(aLine, sizeof aLine, "%10s %05d n\r\n", FormatDecimal(row.m_nPosition, aOffset, 11, true),
                     row.m_nSecond);
        WriteText(aLine);
    };
    auto writeFree = [&](int n) {
        // The first field of a free row is the next free number, not an offset: with 3 and 7 free,
        // row 3 reads "0000000007 00000 f" and row 7 names 0.
        FormatString(aLine, sizeof aLine, "%010d 00000 f\r\n", rows.NextFree(n));
        WriteText(aLine);
    };

    if (rows.IsFull()) {
        FormatString(aLine, sizeof aLine, "%d %d\n", 0, nSize);
        WriteText(aLine);
        FormatString(aLine, sizeof aLine, "%010d 65535 f\r\n", rows.NextFree(0));
        WriteText(aLine);
        for (int n = 1; n < nSize; ++n) {
            const SRow row = rows.Get(n);
            // The first pass has refused compressed rows for a full table, so whatever is not free
            // here is in use.
            if (row.m_nKind == SRow::eFree)
                writeFree(n);
            else
                writeInUse(row);
        }
        return true;
    }

    // Every free number is listed again in an incremental section, so the head of the chain has to
    // be written too, in a subsection of its own.
    if (bAnyFree) {
        WriteText("0 1\n");
        FormatString(aLine, sizeof aLine, "%010d 65535 f\r\n", rows.NextFree(0));
        WriteText(aLine);
    }
    // Compressed rows of earlier revisions are not new either and fall through to the last branch
    // of the loop.
    auto isNew = [&](const SRow& row) { return row.m_nKind == SRow::eInUse && row.m_nPosition >= nRevisionStart; };
    bool bOpen = false;
    for (int n = 1; n < nSize; ++n) {
        const SRow row = rows.Get(n);
        if (row.m_nKind == SRow::eFree) {
            // A free row gets its own subsection header, so a run of new objects cannot continue
            // across it and needs a new header afterwards.
            bOpen = false;
            FormatString(aLine, sizeof aLine, "%d 1\n", n);
            WriteText(aLine);
            writeFree(n);
        } else if (isNew(row)) {
            if (!bOpen) {
                // The header states the count before the rows follow, so the run is measured
                // ahead. If 4, 5 and 7 are new and 6 is old, the output has "4 2" with two rows,
                // then "7 1" with one.
                int nCount = 1;
                while (n + nCount < nSize && isNew(rows.Get(n + nCount)))
                    ++nCount;
                FormatString(aLine, sizeof aLine, "%d %d\n", n, nCount);
                WriteText(aLine);
                bOpen = true;
            }
            writeInUse(row);
        } else {
            bOpen = false; // unchanged since an earlier revision
        }
    }
    return true;
}

// Cross-reference stream ------------------------------------------------------------------------

bool WriteXRefStreamData(BSE::CBufferedOutputStream* pOutput, CXRefTable& table, int64_t nRevisionStart,
                         int nSelf, int64_t nSelfPosition, int aWidths[3], CObject* pIndex) {
    // Fills three results that belong together: the rows in pOutput, the field widths in aWidths
    // and the start and count pairs in pIndex. A reader needs all three to decode the data, so the
    // caller should use none of them when this returns false.
    if (pOutput == nullptr || BSE::IsNull(pIndex) || nSelfPosition < 0)
        return false;
    CRows rows(table, nRevisionStart);
    rows.SetSelf(nSelf, nSelfPosition);
    const int nSize = rows.GetSize();

    // The widths: wide enough for every value that is written.
    bool bAnyFree = false;
    // The stream's own position is the starting maximum, so the second field can hold it whatever
    // the other rows need.
    uint64_t nMax2 = static_cast<uint64_t>(nSelfPosition);
    uint64_t nMax3 = 0;
    for (int n = 1; n < nSize; ++n) {
        const SRow row = rows.Get(n);
        if (row.m_nKind == SRow::eFree) {
            bAnyFree = true;
            // Every free number is named by the entry before it in the chain.
            if (static_cast<uint64_t>(n) > nMax2)
                nMax2 = static_cast<uint64_t>(n);
        } else if (rows.IsListed(n, row)) {
            if (static_cast<uint64_t>(row.m_nPosition) > nMax2)
                nMax2 = static_cast<uint64_t>(row.m_nPosition);
            if (static_cast<uint32_t>(row.m_nSecond) > nMax3)
                nMax3 = static_cast<uint32_t>(row.m_nSecond);
        }
    }
    const int nW1 = 1;
    const int nW2 = FieldWidth(nMax2);
    // At least 2 bytes are needed because row 0 carries 65535 in this field. With a largest
    // position of 70000, 100 numbers and generations of 0, the widths become 1, 3 and 2.
    int nW3 = nSize > 65535 ? 3 : 2;
    if (FieldWidth(nMax3) > nW3)
        nW3 = FieldWidth(nMax3);
    aWidths[0] = nW1;
    aWidths[1] = nW2;
    aWidths[2] = nW3;

    int nRunStart = -1;
    int nRunLength = 0;
    bool bOk = true;
    // The index lists runs, not single numbers: rows for 0, 4, 5 and 7 give 0 1 4 2 7 1. Before
    // the first row nRunStart is -1 and nothing is added.
    auto closeRun = [&]() {
        if (nRunStart >= 0) {
            pIndex->Add(new CIntegerObject(nRunStart));
            pIndex->Add(new CIntegerObject(nRunLength));
        }
    };
    auto writeRow = [&](int n, int nType, uint64_t nField2, uint64_t nField3) {
        // The chain of && stops at the first failed write, and bOk keeps later rows from being
        // written.
        bOk = bOk && WriteField(pOutput, static_cast<uint64_t>(nType), nW1) && WriteField(pOutput, nField2, nW2) &&
              WriteField(pOutput, nField3, nW3);
        // The row extends the run when its number follows directly on the last one. Otherwise the
        // old run is closed and a new one starts here.
        if (nRunStart >= 0 && nRunStart + nRunLength == n) {
            ++nRunLength;
            return;
        }
        closeRun();
        nRunStart = n;
        nRunLength = 1;
    };

    // NextFree(0) must come before the calls in the loop, because the cursor moves forward.
    if (rows.IsFull() || bAnyFree)
        writeRow(0, 0, static_cast<uint64_t>(rows.NextFree(0)), 65535);
    for (int n = 1; n < nSize && bOk; ++n) {
        const SRow row = rows.Get(n);
        if (!rows.IsListed(n, row))
            continue;
        switch (row.m_nKind) {
        case SRow::eFree:
            writeRow(n, 0, static_cast<uint64_t>(rows.NextFree(n)), 0);
            break;
        case SRow::eCompressed:
            writeRow(n, 2, static_cast<uint64_t>(row.m_nPosition), static_cast<uint32_t>(row.m_nSecond));
            break;
        default:
            writeRow(n, 1, static_cast<uint64_t>(row.m_nPosition), static_cast<uint32_t>(row.m_nSecond));
            break;
        }
    }
    // A run is closed when the next one begins, so the last one has to be closed by hand.
    closeRun();
    return bOk && pOutput->IsValid();
}

// Writes the cross-reference data as a new stream object and returns the length of its encoded
// data, or -1 on failure. The caller must pass the position at which the object will really land,
// since the stream contains a row for itself that is encoded before the object is written.
int64_t CGenerator::WriteXRefStream(int64_t nPosition, CXRefTable& table, int64_t nRevisionStart, CObject* pTrailer) {
    if (m_pFile == nullptr || nPosition < 0)
        return -1;
    CObjectPtr pObject = m_pFile->CreateIndirectObject(0, 0, 3);
    CIndirectObject* pIndirect = dynamic_cast<CIndirectObject*>(pObject.Get());
    if (pIndirect == nullptr)
        return -1;
    pObject->Lock();
    // A stream that could not be written leaves no object behind that a later write would
    // take for an ordinary new object.
    auto fail = [&]() -> int64_t {
        // Gives back one lock, so it must be entered with the lock held. Stream and value are
        // detached before the number is removed from the main table.
        pObject->Unlock();
        pObject->SetStreamObject(CObjectPtr());
        pObject->SetValueObject(CObjectPtr());
        m_pFile->GetMainTable().Remove(pObject->GetObjNumber());
        return -1;
    };
    CObjectPtr pDictionary = pTrailer;
    if (pDictionary.IsNull())
        pDictionary = new CDictionaryObject();
    if (pDictionary->GetType() != eDictionary)
        return fail();
    // The caller's trailer becomes the stream's dictionary itself, not a copy, so Type, Size, W
    // and Index are added to that same object.
    pObject->SetValueObject(pDictionary);
    pObject->AddEntry("Type", new CNameObject("XRef"));
    // Read after the object was created, so that a number added to the table for it is counted.
    pObject->AddEntry("Size", new CIntegerObject(table.GetSize()));

    BSE::CObjectPtr<IByteStream> pFilter = pObject->OnGetEncodeFilter("FlateDecode", nullptr);
    if (pFilter.IsNull()) {
        BSE_TRACE("E", kComponent, "WriteXRefStream: no encoder for the cross-reference stream");
        return fail();
    }
    BSE::CObjectPtr<BSE::CBufferedOutputStream> pData = new BSE::CBufferedOutputStream(pFilter.Get(), true);
    int aWidths[3] = {1, 2, 2};
    CObjectPtr pIndex = new CArrayObject();
    bool bOk = WriteXRefStreamData(pData.Get(), table, nRevisionStart, pObject->GetObjNumber(), nPosition, aWidths,
                                   pIndex.Get());
    // Buffered bytes can still fail to reach the encoder, so the result is checked while the
    // buffer exists. The buffer is then released before the encoder it writes to.
    if (!pData->Flush() || !pData->IsValid())
        bOk = false;
    // Releasing the encoder completes the data.
    pData = nullptr;
    pFilter = nullptr;
    if (!bOk) {
        BSE_TRACE("E", kComponent, "WriteXRefStream: the cross-reference data could not be written");
        return fail();
    }
    // The lock covers the building of the data and ends before the object is written. W and Index
    // follow here because they are known only once all rows are encoded.
    pObject->Unlock();
    CObjectPtr pW = new CArrayObject();
    for (int nWidth : aWidths)
        pW->Add(new CIntegerObject(nWidth));
    pObject->AddEntry("W", pW);
    pObject->AddEntry("Index", pIndex);
    if (!m_pFile->FlushObject(pIndirect, false)) {
        // Taken again so that the Unlock in fail() has its match.
        pObject->Lock();
        return fail();
    }
    if (pObject->Tell() != nPosition) {
        // The stream lists itself at nPosition; written elsewhere its own entry would be wrong.
        BSE_TRACE("E", kComponent, "WriteXRefStream: the stream was written at %lld instead of %lld",
                  static_cast<long long>(pObject->Tell()), static_cast<long long>(nPosition));
        pObject->Lock();
        return fail();
    }
    // The length has to be read before Unload, which drops the stream object. It stays -1 if the
    // stream is not held as an embedded one.
    int64_t nLength = -1;
    CObjectPtr pStream = pObject->GetStreamObject();
    if (CEmbeddedStreamObject* pEmbedded = dynamic_cast<CEmbeddedStreamObject*>(pStream.Get()))
        nLength = pEmbedded->GetDataLength();
    pStream = nullptr;
    m_pFile->SetDirty(false);
    pObject->Unload();
    return nLength;
}

// Trailer -------------------------------------------------------------------------------------

void CGenerator::WriteTrailer(CObject* pTrailer, int64_t nStartXRef) {
    // A null trailer skips the dictionary, which suits a cross-reference stream, whose own
    // dictionary does that job.
    if (!BSE::IsNull(pTrailer)) {
        WriteText("trailer\n");
        WriteDictionary(pTrailer);
        WriteText("\n");
    }
    // An offset of 0 means there is no section to point to, and the end marker stands alone. With
    // 1234 the output is startxref, 1234 and the marker, each on its own line.
    if (nStartXRef == 0) {
        WriteText("%%EOF\n");
        return;
    }
    WriteText("startxref\n");
    WriteInteger(nStartXRef);
    WriteText("\n%%EOF\n");
}

// Signature placeholders ----------------------------------------------------------------------

bool CGenerator::UpdateSignatureContents(CObject* pContents) {
    // No object means nothing to update, which counts as success; an object that is no placeholder
    // is an error.
    if (BSE::IsNull(pContents))
        return true;
    CContentsObject* pPlaceholder = pContents->IsPlaceholder() ? dynamic_cast<CContentsObject*>(pContents) : nullptr;
    if (pPlaceholder == nullptr || m_pOutput.IsNull())
        return false;
    const CString& signature = pPlaceholder->GetStringValue();
    const int64_t nBytes = signature.GetLength();
    // The width includes the two angle brackets. A width of 10 leaves 8 digits, so 4 bytes fit and
    // 5 are refused.
    if (nBytes >= pPlaceholder->GetWidth() / 2) {
        BSE_TRACE("E", kComponent, "Failed to update signature, because the placeholder is too small.");
        return false;
    }
    if (pPlaceholder->GetPosition() < 0) {
        BSE_TRACE("E", kComponent, "UpdateSignatureContents: the placeholder was not written");
        return false;
    }
    if (nBytes == 0)
        return true;
    const int64_t nHeaderOffset = m_pFile != nullptr ? m_pFile->GetHeaderOffset() : 0;
    // The added 1 steps over the "<". Digits behind the signature keep what was written there
    // before, so the file length and all offsets stay valid.
    m_pOutput->Seek(pPlaceholder->GetPosition() + nHeaderOffset + 1);
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned char* p = signature.GetData();
    char aChunk[512];
    int64_t i = 0;
    while (i < nBytes) {
        size_t nChunk = 0;
        // Each byte takes two characters, so a chunk holds at most 256 bytes and a pair is not
        // split: 0x3F becomes "3F".
        for (; i < nBytes && nChunk + 2 <= sizeof aChunk; ++i) {
            aChunk[nChunk++] = kHex[p[i] >> 4];
            aChunk[nChunk++] = kHex[p[i] & 15];
        }
        WriteBytes(aChunk, nChunk);
    }
    // Back to the end, so that later output is appended and does not overwrite the file's middle.
    m_pOutput->Seek(m_pOutput->GetLength());
    return m_pOutput->IsValid();
}

bool CGenerator::UpdateByteRange(CObject* pByteRange) {
    // Must run after the last byte of the revision is written, as the second range reaches to the
    // current end. The array lies within the signed ranges, so it has to be final before the
    // digest is computed.
    if (BSE::IsNull(pByteRange))
        return true;
    CByteRangeObject* pPlaceholder = pByteRange->IsPlaceholder() ? dynamic_cast<CByteRangeObject*>(pByteRange) : nullptr;
    if (pPlaceholder == nullptr || m_pOutput.IsNull())
        return false;
    CContentsObject* pContents = pPlaceholder->GetContents();
    if (pContents == nullptr || pContents->GetPosition() < 0 || pPlaceholder->GetPosition() < 0) {
        BSE_TRACE("E", kComponent, "UpdateByteRange: the placeholder was not written");
        return false;
    }
    // The ranges are offsets in the output: everything before the "<" and after the ">".
    const int64_t nHeaderOffset = m_pFile != nullptr ? m_pFile->GetHeaderOffset() : 0;
    const int64_t a = pContents->GetPosition() + nHeaderOffset;
    const int64_t w = pContents->GetWidth();
    const int64_t n = m_pOutput->GetLength();
    // Two pairs of offset and length. With the contents at 1000, a width of 202 and a file of 5000
    // bytes they are 0 1000 1202 3798.
    const int64_t aValues[4] = {0, a, a + w, n - (a + w)};

    // Enough for the longest case: four 64-bit numbers of up to 20 characters, three spaces and
    // two brackets make 85.
    char aText[112];
    size_t nText = 0;
    aText[nText++] = '[';
    for (int i = 0; i < 4; ++i) {
        char aNumber[24];
        const char* szNumber = FormatDecimal(aValues[i], aNumber, sizeof aNumber, false);
        if (i > 0)
            aText[nText++] = ' ';
        const size_t nNumber = std::strlen(szNumber);
        std::memcpy(aText + nText, szNumber, nNumber);
        nText += nNumber;
    }
    aText[nText++] = ']';
    const int64_t nRoom = pPlaceholder->GetWrittenLength();
    if (static_cast<int64_t>(nText) > nRoom) {
        BSE_TRACE("E", kComponent, "Failed to update byte range, because the placeholder was too small.");
        return false;
    }
    // Done after the size check, so a refused update leaves the object in memory unchanged as
    // well.
    for (int i = 0; i < 4; ++i)
        pPlaceholder->SetAt(i, new CIntegerObject(aValues[i]));
    m_pOutput->Seek(pPlaceholder->GetPosition() + nHeaderOffset);
    WriteBytes(aText, nText);
    static const char kSpaces[] = "                                ";
    // The rest of the reserved room is blanked, or old characters would remain behind the "]". If
    // 18 characters go into a room of 60, 42 spaces follow, as 32 and then 10.
    for (int64_t nLeft = nRoom - static_cast<int64_t>(nText); nLeft > 0;) {
        const int64_t nChunk = nLeft < 32 ? nLeft : 32;
        WriteBytes(kSpaces, static_cast<size_t>(nChunk));
        nLeft -= nChunk;
    }
    m_pOutput->Seek(m_pOutput->GetLength());
    return m_pOutput->IsValid();
}

} // namespace PDF
