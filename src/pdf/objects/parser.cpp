// The PDF parser.
#include "pdf/objects/parser.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "pdf/objects/xreftable.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Turns the tokens of a scanner into PDF objects and reads the structure around them: header,
// startxref, cross-reference tables, trailers, indirect objects and members of object streams. The
// value methods start on the first token of a value and leave the scanner on the token after it;
// ParseObject hands arrays and dictionaries to methods that call it back, with a shared depth
// count that stops deep nesting. References are looked up in the file while a value is read.
// ReadIndirectObject and ReadObjectStreamMember seek first and give the finished value to the
// holder they were passed.
inline bool IsWhiteByte(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
inline bool IsDelimiterByte(int c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}';
}
inline bool IsDigitByte(int c) { return c >= '0' && c <= '9'; }

// Every byte below 0x80 alone; 110xxxxx, 1110xxxx, 11110xxx followed by 1, 2, 3 bytes 10xxxxxx.
bool IsWellFormedUtf8(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i++];
        int nFollow;
        if (b < 0x80)
            continue;
        // The byte pattern alone decides. C3 A9 passes as a lead byte with one follower; a lone 80
        // fails because it leads nothing.
        if ((b & 0xE0) == 0xC0)
            nFollow = 1;
        else if ((b & 0xF0) == 0xE0)
            nFollow = 2;
        else if ((b & 0xF8) == 0xF0)
            nFollow = 3;
        else
            return false;
        for (; nFollow > 0; --nFollow) {
            // A sequence cut off by the end of the text fails like one with a wrong following
            // byte.
            if (i >= n || (p[i] & 0xC0) != 0x80)
                return false;
            ++i;
        }
    }
    return true;
}

// Gate for the message about empty objects: it needs an error handler whose threshold is 0.
bool ReportsEverything(BSE::IErrorContext* pContext) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr && pHandler->GetThreshold() == 0;
}

} // namespace

// Reads the file's own input. The scanner gets the parser as its error context, so that errors it
// raises can pass through OnAddContextInfo as well. Without a file the input is null and the
// compliance code 0.
CParser::CParser(CFileImpl* pFile) : BSE::CBasicErrorContext(pFile), m_pFile(pFile) {
    BSE::CObjectPtr<BSE::CBufferedInputStream> input(
        new BSE::CBufferedInputStream(pFile != nullptr ? pFile->GetInputStream() : nullptr, false, 8192));
    m_pScanner = new CScanner(input, this, pFile != nullptr ? pFile->GetCompliance().GetCode() : 0);
}

CParser::CParser(CFileImpl* pFile, BSE::CBufferedInputStream* pInput)
    : BSE::CBasicErrorContext(pFile), m_pFile(pFile) {
    // Reads from the stream it is given, for example decoded object stream data, where positions
    // do not count from the file's header.
    m_pScanner = new CScanner(pInput, this, pFile != nullptr ? pFile->GetCompliance().GetCode() : 0);
}

CParser::~CParser() {
    // The scanner is owned by the parser alone and lives as long as it does.
    delete m_pScanner;
}

void CParser::OnAddContextInfo(BSE::IError* pError) {
    // 0 means that no object is being read; the error then goes out without a number.
    if (m_nCurrentObjNumber == 0)
        return;
    if (auto* p = dynamic_cast<BSE::CContextError*>(pError))
        p->Add("Object No.", m_nCurrentObjNumber);
}

void CParser::ReportCode(uint32_t nCode) {
    BSE::ReportError(this, new CError(nCode));
}

void CParser::ReportNamed(uint32_t nCode, const char* szName, int64_t nValue) {
    CError* pError = new CError(nCode);
    pError->Add(szName, static_cast<int>(nValue));
    BSE::ReportError(this, pError);
}

// Names are checked for UTF-8 only in files whose compliance part is 2 or higher; without a file
// the check is off.
bool CParser::NeedsUtf8Check() const {
    return m_pFile != nullptr && m_pFile->GetCompliance().GetPart() >= 2;
}

int64_t CParser::HeaderOffset() const {
    return m_pFile != nullptr ? m_pFile->GetHeaderOffset() : 0;
}

// Positions given to the parser count from the header, those of the scanner from the first byte of
// the input. With a header at byte 12, position 100 is scanner position 112, and Tell takes the 12
// off again.
bool CParser::Seek(int64_t nPosition) {
    // A position that the header offset would carry past the largest offset lies outside any
    // file: it is refused like one beyond the end.
    const int64_t nHeader = HeaderOffset();
    if (nPosition < 0 || (nHeader > 0 && nPosition > INT64_MAX - nHeader) || !m_pScanner->Seek(nPosition + nHeader)) {
        ReportCode(MSG::kFilesPositionCouldntBeSet);
        return false;
    }
    return true;
}

int64_t CParser::Tell() {
    return m_pScanner->Tell() - HeaderOffset();
}

// Reports once and leaves the flag set, so that the loops of all the nested levels stop instead of
// reading on at a wrong level. The flag is cleared again where a new outermost value begins.
bool CParser::DepthExceeded() {
    if (m_nDepth < kMaxNestingDepth)
        return false;
    if (!m_bDepthExceeded) {
        m_bDepthExceeded = true;
        ReportCode(MSG::kFileIsCorruptAndNeedsTo);
    }
    return true;
}

// Objects -------------------------------------------------------------------------------------

CObjectPtr CParser::ParseObject() {
    // Cleared at the outermost level only: a nested call must not hide that the limit was passed.
    if (m_nDepth == 0)
        m_bDepthExceeded = false;
    CScanner& s = *m_pScanner;
    CObjectPtr pResult;
    switch (s.m_nKind) {
    case eTokNull:
        // A null value is a null pointer, the same answer as for a token that starts no value. The
        // difference is that "null" is consumed here.
        s.NextToken();
        break;
    case eTokFalse:
    case eTokTrue:
        pResult = new CBooleanObject(s.m_nKind == eTokTrue);
        s.NextToken();
        break;
    case eTokInteger:
        // "12 0 R" begins like a plain integer, so the two tokens after it are looked at first.
        // Without a file there is nothing to refer to, and the number is read as an integer.
        if (m_pFile != nullptr && IsReference())
            return ParseReference();
        pResult = new CIntegerObject(s.m_nIntValue);
        s.NextToken();
        break;
    case eTokReal:
        pResult = new CRealObject(s.m_dRealValue);
        s.NextToken();
        break;
    case eTokString: {
        // The handler uses the object number last set by ReadIndirectObject. m_bDecrypt is false
        // for object stream members and for objects whose strings are not encrypted one by one.
        CSecurityHandler* pHandler = m_pFile != nullptr && m_bDecrypt ? m_pFile->GetReadyHandler() : nullptr;
        if (pHandler != nullptr) {
            // Built with its length, as a string's bytes may include zeros.
            const CString raw(s.GetText(), static_cast<int>(s.m_nTextLength));
            CString plain;
            pHandler->DecryptString(raw, plain);
            pResult = new CStringObject(plain);
        } else {
            pResult = new CStringObject(s.GetText(), static_cast<int>(s.m_nTextLength));
        }
        s.NextToken();
        break;
    }
    case eTokName:
        if (NeedsUtf8Check() &&
            !IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(s.GetText()), s.m_nTextLength))
            ReportCode(MSG::kNameObjectMustBeUTF8);
        pResult = new CNameObject(s.GetText());
        s.NextToken();
        break;
    case eTokArrayBegin:
        return ParseArray();
    case eTokDictBegin:
        return ParseDictionary();
    // The token is left where it is. A caller that loops has to step over it or stop, or it would
    // stay on it for good.
    default:
        break;
    }
    return pResult;
}

CObjectPtr CParser::ParseArray() {
    // Nothing is consumed when the limit is reached; the null result and the flag tell the caller
    // to give up.
    if (DepthExceeded())
        return CObjectPtr();
    CScanner& s = *m_pScanner;
    CObjectPtr pArray(new CArrayObject());
    s.NextToken();
    ++m_nDepth;
    int64_t nCount = 0;
    // Admits just the kinds that ParseObject consumes, so each round moves on. Another token, the
    // end of an object say, ends the array even without its ']', and stays for the caller.
    while (!m_bDepthExceeded && ((s.m_nKind >= eTokNull && s.m_nKind <= eTokArrayBegin) || s.m_nKind == eTokDictBegin)) {
        CObjectPtr pElement = ParseObject();
        if (m_bDepthExceeded)
            break;
        // Null elements are passed on and counted too, unlike in a dictionary: leaving one out
        // would shift the elements behind it.
        pArray->Add(pElement);
        ++nCount;
    }
    --m_nDepth;
    if (!m_bDepthExceeded && s.m_nKind == eTokArrayEnd) {
        const TPDFCompliance nCode = m_pFile != nullptr ? m_pFile->GetCompliance().GetCode() : 0;
        if (nCount > kMaxPdfA1ArrayElements && nCode != 0 && nCode < 0x1600)
            ReportCode(MSG::kArrayContainsMoreThan8191Elements);
        s.NextToken();
    }
    return pArray;
}

// The stray tokens a dictionary skips where keys belong before it ends.
constexpr int kMaxStrayTokens = 32;

CObjectPtr CParser::ParseDictionary() {
    CScanner& s = *m_pScanner;
    CObjectPtr pDict(new CDictionaryObject());
    // Without "<<" the answer is an empty dictionary, not null, and no token is consumed.
    if (s.m_nKind != eTokDictBegin)
        return pDict;
    if (DepthExceeded())
        return CObjectPtr();
    s.NextToken();
    ++m_nDepth;
    int64_t nCount = 0;
    const bool bCheck = NeedsUtf8Check();
    int nStray = 0;
    while (!m_bDepthExceeded) {
        if (s.m_nKind != eTokName) {
            // Where a key belongs, a bare word (the rest of a name written with a space), a
            // value or a stray ']' is skipped, as readers skip it, and the keys after it are
            // read; the end of the object or of the data ends the dictionary, and so do many
            // stray tokens (a dictionary never closed in an object stream must not read the
            // stream's other objects each time). A bare word that spells a content operator
            // ("G" for the "R" of a reference, say) is a bare word as any other.
            const bool bWord = s.m_nKind == eTokUnknown || s.m_nKind >= eTokQuote;
            const bool bStray = bWord || s.m_nKind == eTokArrayEnd || s.m_nKind == eTokR ||
                                (s.m_nKind >= eTokNull && s.m_nKind <= eTokArrayBegin) || s.m_nKind == eTokDictBegin;
            // The count is tested before it grows, so 32 stray tokens are skipped and the 33rd
            // ends the dictionary.
            if (!bStray || nStray == kMaxStrayTokens)
                break;
            // (Read before any error context hears, while the file is opened, the repair goes
            // to the file's listeners.)
            if (nStray++ == 0) {
                if (m_pFile != nullptr && OnGetErrorHandler() == nullptr)
                    m_pFile->NotifyStructureRepair(MSG::kUnexpectedTokenWasFound);
                else
                    ReportCode(MSG::kUnexpectedTokenWasFound);
            }
            // ParseObject does not consume these kinds, so they are stepped over singly. Other
            // strays are parsed whole and dropped, which takes a nested array or dictionary as
            // one. In "/A 1 2 /B 3" the 2 is dropped and both keys are kept.
            if (bWord || s.m_nKind == eTokArrayEnd || s.m_nKind == eTokR)
                s.NextToken();
            else
                ParseObject();
            continue;
        }
        if (bCheck && !IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(s.GetText()), s.m_nTextLength))
            ReportCode(MSG::kNameObjectMustBeUTF8);
        // Copied before the scanner moves on, since GetText gives the text of the current token.
        const BSE::CBasicString<char> key(s.GetText());
        s.NextToken();
        // A key without a value, as in "/A >>", gives null here without consuming ">>"; the key is
        // dropped and the loop then ends on that token.
        CObjectPtr pValue = ParseObject();
        if (m_bDepthExceeded)
            break;
        // An entry whose value is null counts as absent and is not stored.
        if (!pValue.IsNull()) {
            pDict->AddEntry(key.GetData(), pValue);
            ++nCount;
        }
    }
    --m_nDepth;
    // The dictionary is incomplete here. Callers have to look at the flag, not at the result, to
    // know that.
    if (m_bDepthExceeded)
        return pDict;
    const TPDFCompliance nCode = m_pFile != nullptr ? m_pFile->GetCompliance().GetCode() : 0;
    if (nCount > 4095 && nCode != 0 && nCode < 0x1600)
        ReportCode(MSG::kDictionaryContainsMoreThan4095Entries);
    // A missing ">>" is tolerated: the dictionary keeps what was read, and the token that ended it
    // is left for the caller.
    if (s.m_nKind == eTokDictEnd)
        s.NextToken();
    return pDict;
}

// Looks two tokens ahead and puts the scanner back, so the caller still stands on the first
// integer. "12 0 R" answers true, "12 0 /X" false.
bool CParser::IsReference() {
    CScanner& s = *m_pScanner;
    CScannerState state;
    s.SaveState(state);
    const double dReal = s.m_dRealValue;
    bool bResult = false;
    if (s.NextToken() && s.m_nKind == eTokInteger)
        bResult = s.NextToken() && s.m_nKind == eTokR;
    s.RestoreState(state);
    // Put back by hand beside the saved state, so that the current token has the same real value
    // as before the look ahead.
    s.m_dRealValue = dReal;
    return bResult;
}

// Expects that IsReference has just answered true: the kinds of the three tokens are not checked
// again.
CObjectPtr CParser::ParseReference() {
    CScanner& s = *m_pScanner;
    const int64_t nNumber = s.m_nIntValue;
    s.NextToken();
    const int64_t nGeneration = s.m_nIntValue;
    s.NextToken(); // onto "R"
    s.NextToken(); // past "R"
    // Tested after the three tokens were consumed, so that a reference with an impossible number
    // reads as null and parsing goes on behind its "R".
    if (nNumber <= 0 || nNumber > INT32_MAX || m_pFile == nullptr)
        return CObjectPtr();
    const int n = static_cast<int>(nNumber);
    // An impossible generation counts as 0 and does not make the reference null.
    const int g = nGeneration < 0 || nGeneration > INT32_MAX ? 0 : static_cast<int>(nGeneration);
    // A reference of the file's data to a number that no object of the file has (a damaged
    // file's dangling reference) names nothing, also once an object made in memory got that
    // number: the data of an object read again after that (objects are unloaded and read
    // again) must not name it.
    if (m_pFile->IsNumberMadeAfterOpening(n) && !m_pFile->IsNumberMadeAfterOpening(m_nCurrentObjNumber))
        return CObjectPtr();
    CObjectPtr pObject = m_pFile->GetObject(n, g);
    if (!pObject.IsNull())
        return pObject;
    // While the cross-reference data are still being read, an unknown number may yet get its
    // entry, so a holder is made for it now. The limit on the number keeps a damaged reference
    // from asking for a holder with a huge one.
    if (!m_pFile->IsTableComplete()) {
        if (n < kMaxPlaceholderObjectNumber)
            return m_pFile->CreateIndirectObject(n, g, 3);
        return CObjectPtr();
    }
    // A reference to an object that the cross-reference data deleted is null; only objects
    // the table does not know are looked for by the recovery scan. Once the data proved wrong
    // (an object was not where they said, and the scan ran), their free entries are no more
    // trusted than their offsets: an object that the scan found is taken.
    if (m_pFile->GetMainTable().IsMarkedFree(n) && !m_pFile->IsRecovered()) {
        m_pFile->NoteFreeEntryRead(n);
        return CObjectPtr();
    }
    // The scan gives the file a new chance to know the object, so the lookup is made once more.
    // The error is reported only when that helped; otherwise the reference reads as null.
    if (m_pFile->RecoverObject(n)) {
        pObject = m_pFile->GetObject(n, g);
        if (!pObject.IsNull()) {
            BSE::ReportError(m_pFile, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, n));
            return pObject;
        }
    }
    return CObjectPtr();
}

CObjectPtr CParser::ReadObjectStreamMember(CObject* pMember, int64_t nPosition, int64_t nPlaceEnd) {
    auto* pObject = dynamic_cast<CIndirectObject*>(pMember);
    if (pObject == nullptr)
        return CObjectPtr();
    // The three settings saved here are put back at the end of the method, not by a guard object
    // as in ReadIndirectObject, so a return added in between would leave them changed.
    const int nSaved = m_nCurrentObjNumber;
    m_nCurrentObjNumber = pObject->GetObjNumber();
    // The whole object stream was decrypted as a stream: its strings are not decrypted again.
    const bool bDecrypt = m_bDecrypt;
    m_bDecrypt = false;
    CScanner& s = *m_pScanner;
    const bool bRecord = s.m_bRecordPosition;
    // The check against nPlaceEnd needs the start of the token after the value, so recording is
    // turned on before the first token is read.
    s.m_bRecordPosition = bRecord || nPlaceEnd >= 0;
    CObjectPtr pResult;
    // The scanner's Seek is used, not the parser's: nPosition counts in the decoded data, and the
    // file's header offset must not be added to it.
    if (s.Seek(nPosition)) {
        s.NextToken();
        CObjectPtr pValue = ParseObject();
        // ParseObject has already read the token behind the value. With a place ending at 140, a
        // token starting at 137 means the place holds more than one value, and the member is not
        // loaded; one starting at 140 belongs to the next member.
        if (!pValue.IsNull() && nPlaceEnd >= 0 && s.m_nKind != eTokEnd && s.m_nTokenStart < nPlaceEnd) {
            BSE_TRACE("E", "libpdf", "Object %d: its place holds more than its value.", pObject->GetObjNumber());
        } else if (!pValue.IsNull()) {
            pObject->SetLoadedValue(pValue);
            pResult = pObject;
        } else if (ReportsEverything(this)) {
            ReportNamed(MSG::kObjectIsEmptyNull, "obj", pObject->GetObjNumber());
        }
    }
    s.m_bRecordPosition = bRecord;
    m_bDecrypt = bDecrypt;
    m_nCurrentObjNumber = nSaved;
    return pResult;
}

// File structure ------------------------------------------------------------------------------

bool CParser::ReadHeader(bool bFDF) {
    CScanner& s = *m_pScanner;
    if (!s.Rewind())
        return false;
    // Set to false first, so that the second line has to prove the comment again each time the
    // header is read.
    if (m_pFile != nullptr)
        m_pFile->SetBinaryComment(false);
    // The marker need not be the first thing in the file. With 20 bytes before "%PDF-1.7" the
    // header offset becomes 20, and Seek adds it to the positions read from the file.
    const int64_t nFound = s.FindForward(bFDF ? "%FDF-" : "%PDF-");
    if (nFound < 0) {
        ReportCode(MSG::kFileHeaderWasNotFound);
        // A PDF file without header is read from its first byte, in version unknown (0.0),
        // unless it is a file of the other kind (an FDF file opened as PDF, or the reverse).
        if (bFDF || !s.Rewind() || s.FindForward("%FDF-") >= 0 || !s.Rewind())
            return false;
        m_bHeaderMissing = true;
        if (m_pFile != nullptr) {
            m_pFile->SetHeaderOffset(0);
            m_pFile->SetVersion(0, 0);
        }
        return true;
    }
    if (m_pFile != nullptr)
        m_pFile->SetHeaderOffset(nFound);
    char line[256];
    s.ReadLine(line, sizeof line);
    // A version that does not read ("%PDF-a.4") leaves the version unknown (0.0), which the
    // file reports as a header version that does not conform; the rest of the file is read.
    int nMajor = 0, nMinor = 0;
    if (std::sscanf(line, bFDF ? "%%FDF-%d.%d" : "%%PDF-%d.%d", &nMajor, &nMinor) != 2)
        nMajor = nMinor = 0;
    if (m_pFile != nullptr)
        m_pFile->SetVersion(nMajor, nMinor);
    if (s.ReadLine(line, sizeof line) && line[0] == '%') {
        // The comment counts when the four bytes right after '%' all have their high bit set, E2
        // E3 CF D3 for example.
        bool bBinary = true;
        for (int i = 1; i <= 4; ++i)
            bBinary = bBinary && static_cast<unsigned char>(line[i]) >= 0x80;
        if (bBinary && m_pFile != nullptr)
            m_pFile->SetBinaryComment(true);
    }
    return true;
}

bool CParser::GetStartXRef(int64_t& nOffset) {
    CScanner& s = *m_pScanner;
    // Stays -1 on each path that returns false.
    nOffset = -1;
    if (!s.SeekToEnd())
        return false;
    const int64_t nEOF = s.FindBackward("%%EOF");
    // A missing marker is reported but does not stop the reading; startxref is then looked for
    // from the end of the file.
    if (nEOF < 0) {
        ReportCode(MSG::kEndOfFileMarkerWasNot);
        s.SeekToEnd();
    } else if (Strict()) {
        char line[20];
        s.ReadLine(line, sizeof line);
        // The rest of the marker's line has been read, so a position short of the input's length
        // means that more data follow. The scanner then goes back to the end for the search below.
        if (s.Tell() != s.GetInput()->GetLength())
            ReportCode(MSG::kThereIsDataAfterTheEOF);
        s.SeekToEnd();
    }
    if (s.FindBackward("startxref") < 0) {
        ReportCode(MSG::kStartxrefKeywordOrTheXrefPosition);
        return false;
    }
    // The first token is the keyword itself, the second its number.
    s.NextToken();
    s.NextToken();
    // A real number is accepted through its integer value; a negative one is refused.
    if ((s.m_nKind != eTokInteger && s.m_nKind != eTokReal) || s.m_nIntValue < 0) {
        ReportCode(MSG::kStartxrefKeywordOrTheXrefPosition);
        return false;
    }
    nOffset = s.m_nIntValue;
    return true;
}

bool CParser::ReadXRefSection(int64_t nPosition, CXRefTable& table, bool& bMultipleSubsections) {
    CScanner& s = *m_pScanner;
    bMultipleSubsections = false;
    // Position 0 means reading on from where the scanner stands.
    if (nPosition != 0 && !Seek(nPosition))
        return false;
    s.NextToken();
    // An integer is how an indirect object begins, a cross-reference stream for instance. This is
    // no table but no error either, so nothing is reported.
    if (s.m_nKind == eTokInteger)
        return false;
    if (s.m_nKind != eTokXRef) {
        ReportCode(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B);
        return false;
    }
    BSE::CBufferedInputStream* in = s.GetInput();
    int aRun[3];
    int nRun = 0;
    // Three bytes are enough to keep, as the accepted separators are at most two long; nRun still
    // counts the whole run, so a longer one is recognised as such.
    for (int c = in->PeekByte(); IsWhiteByte(c); c = in->PeekByte()) {
        if (nRun < 3)
            aRun[nRun] = c;
        ++nRun;
        in->ReadByte();
    }
    if (in->PeekByte() < 0) {
        ReportCode(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B);
        return false;
    }
    if (Strict()) {
        const bool bOne = (nRun == 1 && (aRun[0] == '\n' || aRun[0] == '\r')) ||
                          (nRun == 2 && aRun[0] == '\r' && aRun[1] == '\n');
        if (!bOne)
            ReportCode(MSG::kSeparatorBetweenXrefAndTheSubsection);
    }
    // The scanner's own position, header offset included. It must go back through the scanner's
    // Seek, as the parser's would add the offset a second time.
    const int64_t nRaw = s.Tell();
    // The strict layout is tried first, and a failure sends the tolerant reader over the same
    // bytes from the start. Entries the first pass had set stay in the table unless they are set
    // again, and bMultipleSubsections keeps what that pass found.
    if (ReadXRefTableFixed(table, bMultipleSubsections))
        return true;
    if (!s.Seek(nRaw))
        return false;
    return ReadXRefTableTolerant(table);
}

bool CParser::ReadXRefTableFixed(CXRefTable& table, bool& bMultipleSubsections) {
    BSE::CBufferedInputStream* in = m_pScanner->GetInput();
    const bool bStrict = Strict();
    bMultipleSubsections = false;
    auto fail = [this]() {
        ReportCode(MSG::kFileIsCorruptAndNeedsTo);
        return false;
    };
    // Decimal digits (at least one is there); at most 18 count, the rest are consumed.
    auto readNumber = [in]() {
        int64_t v = 0;
        int nDigits = 0;
        for (int c = in->PeekByte(); IsDigitByte(c); c = in->PeekByte()) {
            in->ReadByte();
            // 18 digits stay below the int64_t limit of about 9.2e18, so the sum cannot overflow.
            if (nDigits++ < 18)
                v = v * 10 + (c - '0');
        }
        return v;
    };
    auto readFixed = [in](int nDigits, int64_t& v) {
        v = 0;
        for (int i = 0; i < nDigits; ++i) {
            const int c = in->ReadByte();
            if (!IsDigitByte(c))
                return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    int nSubsections = 0;
    for (;;) {
        int c = in->PeekByte();
        if (c < 0)
            return fail();
        // A byte that is no digit ends the subsections; what follows has to be "trailer".
        if (!IsDigitByte(c))
            break;
        const int64_t nFirst = readNumber();
        c = in->PeekByte();
        if (c < 0)
            return fail();
        if (bStrict && c != ' ')
            ReportCode(MSG::kSeparatorInAXrefSubsectionHeader);
        // Exactly one byte is taken as the separator, whatever it is, and a digit must follow.
        in->ReadByte();
        if (!IsDigitByte(in->PeekByte()))
            return fail();
        const int64_t nCount = readNumber();
        for (;;) {
            c = in->PeekByte();
            if (c < 0)
                return fail();
            if (c == '\n') {
                in->ReadByte();
                break;
            }
            if (c == '\r') {
                in->ReadByte();
                if (in->PeekByte() == '\n')
                    in->ReadByte();
                break;
            }
            // An entry that begins on the same line as the subsection header, as in "0 3
            // 0000000000", ends the skipping here without being consumed.
            if (!IsWhiteByte(c)) {
                if (bStrict)
                    ReportCode(MSG::kXrefFieldsMustBeSeparatedBy);
                break;
            }
            in->ReadByte();
        }
        if (nSubsections++ > 0)
            bMultipleSubsections = true;
        for (int64_t i = 0; i < nCount; ++i) {
            int64_t nOffset = 0, nGeneration = 0;
            // An entry is read by width: 10 digits, one byte, 5 digits, one byte, the type.
            // "0000000015 00000 n" gives offset 15, generation 0. A count larger than the entries
            // present fails here, when the next bytes are not digits.
            if (!readFixed(10, nOffset))
                return fail();
            if (bStrict && in->PeekByte() != ' ')
                ReportCode(MSG::kXrefFieldsMustBeSeparatedBy);
            if (in->ReadByte() < 0)
                return fail();
            if (!readFixed(5, nGeneration))
                return fail();
            if (bStrict && in->PeekByte() != ' ')
                ReportCode(MSG::kXrefFieldsMustBeSeparatedBy);
            if (in->ReadByte() < 0)
                return fail();
            const int nType = in->ReadByte();
            if (nType < 0)
                return fail();
            const int64_t n = nFirst + i;
            if (nType == 'f') {
                // Numbers beyond the limit are read but not stored, which keeps the entries after
                // them in step. Ten digits reach 9999999999, more than an int holds, so the value
                // of a free entry is cut to 31 bits.
                if (n < kMaxObjectNumber)
                    table.SetFree(static_cast<int>(n), static_cast<int>(nGeneration), static_cast<int>(nOffset & 0x7FFFFFFF));
            } else if (nType == 'n') {
                // -1 and -1 stand for no object stream and no index: the object lies at an offset
                // of its own.
                if (n < kMaxObjectNumber)
                    table.SetEntry(static_cast<int>(n), static_cast<int>(nGeneration), nOffset, -1, -1);
            } else {
                ReportCode(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B);
                return false;
            }
            // The line end.
            int aEnd[2] = {-1, -1};
            int nEnd = 0;
            auto take = [&]() {
                const int b = in->ReadByte();
                if (nEnd < 2)
                    aEnd[nEnd] = b;
                ++nEnd;
            };
            c = in->PeekByte();
            if (c == '\n') {
                take();
            } else if (c == '\r') {
                take();
                if (in->PeekByte() == '\n')
                    take();
            } else if (IsWhiteByte(c)) {
                // Takes white space up to the first line end and no further, so that blank lines
                // behind it are not counted as part of this entry.
                for (c = in->PeekByte(); IsWhiteByte(c); c = in->PeekByte()) {
                    take();
                    if (c == '\n')
                        break;
                    if (c == '\r') {
                        if (in->PeekByte() == '\n')
                            take();
                        break;
                    }
                }
            }
            if (bStrict) {
                // Two bytes are expected: space and CR, space and LF, or CR and LF. A single LF
                // gives nEnd 1 and is reported in strict mode, but the entry is kept.
                const bool bValid = nEnd == 2 && ((aEnd[0] == ' ' && (aEnd[1] == '\r' || aEnd[1] == '\n')) ||
                                                  (aEnd[0] == '\r' && aEnd[1] == '\n'));
                if (!bValid)
                    ReportCode(MSG::kXrefFieldsMustBeSeparatedBy);
            }
        }
    }
    // "trailer" must follow, after white space and comments.
    for (;;) {
        int c = in->PeekByte();
        if (c < 0)
            return fail();
        if (IsWhiteByte(c)) {
            in->ReadByte();
            continue;
        }
        if (c == '%') {
            // Stops before the line end, which the next round skips as white space; at the end of
            // the data that round fails.
            while (c >= 0 && c != '\r' && c != '\n') {
                in->ReadByte();
                c = in->PeekByte();
            }
            continue;
        }
        break;
    }
    static const char kTrailer[] = "trailer";
    for (int i = 0; kTrailer[i] != 0; ++i)
        if (in->ReadByte() != kTrailer[i])
            return fail();
    const int c = in->PeekByte();
    // The keyword has to end here: "trailer<<" is accepted, "trailers" is not. The input is left
    // behind the keyword, where ReadTrailerDictionary goes on.
    if (c >= 0 && !IsWhiteByte(c) && !IsDelimiterByte(c))
        return fail();
    return true;
}

// Reads the table by tokens instead of widths, so spacing and digit counts do not matter. It ends
// with the "trailer" token consumed, the same place where the fixed reader ends.
bool CParser::ReadXRefTableTolerant(CXRefTable& table) {
    CScanner& s = *m_pScanner;
    for (;;) {
        if (!s.NextToken())
            return false;
        if (s.m_nKind == eTokTrailer)
            return true;
        if (s.m_nKind != eTokInteger)
            return false;
        const int64_t nFirst = s.m_nIntValue;
        if (!s.NextToken() || s.m_nKind != eTokInteger)
            return false;
        const int64_t nCount = s.m_nIntValue;
        for (int64_t i = 0; i < nCount; ++i) {
            if (!s.NextToken() || (s.m_nKind != eTokInteger && s.m_nKind != eTokReal))
                break;
            const int64_t nOffset = s.m_nIntValue;
            if (!s.NextToken() || s.m_nKind != eTokInteger)
                break;
            const int64_t nGeneration = s.m_nIntValue;
            s.NextToken();
            const int64_t n = nFirst + i;
            // Numbers outside the range are passed over and not stored, while the reading goes on
            // with the next entry.
            const bool bKnown = n >= 0 && n < kMaxObjectNumber;
            const int g = static_cast<int>(nGeneration & 0x7FFFFFFF);
            // The letters f and n reach the parser as the scanner's operator tokens, as no
            // separate kind is used for them here.
            if (s.m_nKind == eTokOpf) {
                if (bKnown)
                    table.SetFree(static_cast<int>(n), g, static_cast<int>(nOffset & 0x7FFFFFFF));
            } else if (s.m_nKind == eTokOpn) {
                if (bKnown)
                    table.SetEntry(static_cast<int>(n), g, nOffset, -1, -1);
            } else {
                ReportCode(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B);
                return false;
            }
        }
    }
}

CObjectPtr CParser::ReadTrailerDictionary() {
    CScanner& s = *m_pScanner;
    s.NextToken();
    // The keyword is already consumed after a table was read, but still ahead after the search in
    // ReadTrailer; both ways end on "<<".
    if (s.m_nKind == eTokTrailer)
        s.NextToken();
    // Refused while this parser is inside another value, as scanner, depth and flag are shared.
    if (m_nDepth != 0)
        return CObjectPtr();
    // ParseDictionary is called directly, and only ParseObject at depth 0 would clear the flag.
    m_bDepthExceeded = false;
    return ParseDictionary();
}

CObjectPtr CParser::ReadTrailer(int64_t nPosition) {
    CScanner& s = *m_pScanner;
    if (nPosition != 0 && !Seek(nPosition))
        return CObjectPtr();
    // Counted from the header, because ReadIndirectObject seeks to the holder's position with the
    // parser's Seek.
    const int64_t nStart = Tell();
    s.NextToken();
    CObjectPtr pResult;
    if (s.m_nKind == eTokInteger) {
        // A cross-reference stream object: a holder that knows only its position.
        if (m_pFile == nullptr || s.m_nIntValue <= 0 || s.m_nIntValue > INT32_MAX)
            return CObjectPtr();
        // The generation -1 makes ReadIndirectObject skip the identity check and leave strings as
        // they are.
        CObjectPtr pHolder(new CIndirectObject(static_cast<int>(s.m_nIntValue), -1, m_pFile, nStart, 3));
        pResult = ReadIndirectObject(pHolder);
        // ReadIndirectObject stops on "endobj"; one step more brings the token that may be
        // "startxref". In the other branch ParseDictionary has already moved past ">>".
        s.NextToken();
    } else if (s.m_nKind == eTokXRef) {
        // The table's entries are passed over, not read.
        if (s.FindForward("trailer") >= 0)
            pResult = ReadTrailerDictionary();
    } else {
        return CObjectPtr();
    }
    if (m_pFile != nullptr && !pResult.IsNull() && s.m_nKind == eTokStartXRef) {
        s.NextToken();
        if (s.m_nKind == eTokInteger || s.m_nKind == eTokReal) {
            char line[20];
            BSE::CBufferedInputStream* in = s.GetInput();
            // The first call finishes the line of the startxref number, the second reads the line
            // that should hold the marker.
            in->ReadLine(line, sizeof line);
            in->ReadLine(line, sizeof line);
            // The position after the marker's line is handed over as the end of a revision. When
            // the file does not accept it, the trailer is dropped as well.
            if (std::strstr(line, "%%EOF") != nullptr && !m_pFile->AddRevisionEnd(in->Tell()))
                return CObjectPtr();
        }
    }
    return pResult;
}

bool CParser::ReadXRefStreamSection(CObject* pObject, CXRefTable& table, bool& bDamaged) {
    if (m_pFile != nullptr && m_pFile->GetCompliance().GetPart() == 1)
        BSE::ReportError(m_pFile, new CError(MSG::kFileContainsCrossReferenceStreams));
    return ReadXRefStream(pObject, table, &bDamaged);
}

// Answers -1 for a length that is missing or cannot be followed, and 0 for a value that is no
// number. Neither is final: ReadIndirectObject checks for "endstream" at that distance and
// searches for it when it is not there.
int64_t CParser::ResolveLength(CObject* pValue) {
    if (BSE::IsNull(pValue) || !pValue->IsDictionary())
        return -1;
    CObjectPtr p = (*pValue)["Length"];
    for (int i = 0; !p.IsNull() && p->IsIndirect(); ++i) {
        // A Length that leads back to an object being loaded, or loops, counts as missing.
        if (i >= kMaxReferenceChain || m_pFile == nullptr || m_pFile->IsLoading(p))
            return -1;
        if (p->GetFile() != m_pFile)
            return -1;
        p = p->GetValueObject();
    }
    if (p.IsNull())
        return -1;
    if (p->IsInteger() || p->IsReal())
        return p->GetIntegerValue();
    return 0;
}

// Answers the holder it was given, or null. The holder receives its value in the last step, so a
// failure on the way leaves it without one.
CObjectPtr CParser::ReadIndirectObject(CObject* pObject) {
    CScanner& s = *m_pScanner;
    auto* pIndirect = dynamic_cast<CIndirectObject*>(pObject);
    const int nSaved = m_nCurrentObjNumber;
    m_nCurrentObjNumber = pIndirect != nullptr ? pIndirect->GetObjNumber() : 0;
    // Puts the number back on each of the many returns, also when reading this object was started
    // from within another.
    struct SRestore {
        int& m_nRef;
        int m_nValue;
        ~SRestore() { m_nRef = m_nValue; }
    } restore{m_nCurrentObjNumber, nSaved};
    if (pIndirect == nullptr)
        return CObjectPtr();
    const int64_t p = pIndirect->Tell();
    const bool bStrict = Strict();
    // Step 2: position, and in strict mode check the byte before the number.
    if (bStrict && p > 0) {
        if (!Seek(p - 1))
            return CObjectPtr();
        BSE::CBufferedInputStream* in = s.GetInput();
        const int b0 = in->ReadByte();
        const int b1 = in->PeekByte();
        // Strict mode starts one byte early, so that the scanner passes the byte before the number
        // and can tell whether a line end stood there. If the bytes do not fit, reading starts at
        // the position itself.
        if (!(IsWhiteByte(b0) && IsDigitByte(b1))) {
            BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309));
            if (!Seek(p))
                return CObjectPtr();
        } else if (!Seek(p - 1)) {
            return CObjectPtr();
        }
    } else if (!Seek(p)) {
        return CObjectPtr();
    }
    // Step 3: the object number.
    s.NextToken();
    if (s.m_nKind != eTokInteger && bStrict) {
        if (!Seek(p))
            return CObjectPtr();
        s.NextToken();
    }
    if (s.m_nKind != eTokInteger) {
        ReportCode(MSG::kObjectNumberIsMissing);
        return CObjectPtr();
    }
    // Tells about the white space before the number, which is why reading began at p - 1.
    if (bStrict && !s.m_bEndsWithEOL)
        ReportCode(MSG::kSeparatorBeforeTheObjectNumberMust);
    const int64_t nNumber = s.m_nIntValue;
    // Step 4: the generation.
    s.NextToken();
    if (s.m_nKind != eTokInteger) {
        ReportCode(MSG::kGenerationNumberIsMissing);
        return CObjectPtr();
    }
    if (bStrict && !s.m_bSingleSpace)
        ReportCode(MSG::kSeparatorBetweenTheObjectAndGeneration);
    const int64_t nGeneration = s.m_nIntValue;
    // Step 5: "obj".
    s.NextToken();
    if (s.m_nKind != eTokObj) {
        ReportCode(MSG::kObjKeywordIsMissing);
        return CObjectPtr();
    }
    // Step 6: identity.
    if (pIndirect->GetGenNumber() >= 0 &&
        (nNumber != pIndirect->GetObjNumber() || nGeneration != pIndirect->GetGenNumber())) {
        // A wrong offset may lead to another object, whose value must not be loaded under this
        // number.
        CError* pError = new CError(MSG::kObjectsIdentityDoesntMatchWithThe);
        pError->Add("n1", static_cast<int>(nNumber));
        pError->Add("n2", pIndirect->GetObjNumber());
        BSE::ReportError(this, pError);
        return CObjectPtr();
    }
    // A holder without a generation has not been checked against the file, so the number found
    // there is used in messages from now on.
    if (pIndirect->GetGenNumber() < 0 && nNumber > 0 && nNumber <= INT32_MAX)
        m_nCurrentObjNumber = static_cast<int>(nNumber);
    // Step 7: strings read next are decrypted with this object's key (not those of the
    // Encrypt dictionary, nor of holders such as cross-reference streams).
    const bool bDecrypt = m_bDecrypt;
    struct SDecryptRestore {
        bool& m_bRef;
        bool m_bValue;
        ~SDecryptRestore() { m_bRef = m_bValue; }
    } decryptRestore{m_bDecrypt, bDecrypt};
    CSecurityHandler* pHandler = m_pFile != nullptr ? m_pFile->GetReadyHandler() : nullptr;
    // Has to come before the value's first string is parsed, as ParseObject decrypts strings while
    // it reads them.
    if (pHandler != nullptr && pIndirect->GetGenNumber() >= 0 && !m_pFile->IsEncryptObject(pIndirect))
        pHandler->SetCurrentObject(pIndirect->GetObjNumber(), pIndirect->GetGenNumber());
    else
        m_bDecrypt = false;
    // Step 8: separators around "obj".
    if (bStrict) {
        if (!s.m_bSingleSpace)
            ReportCode(MSG::kSeparatorBetweenTheGenerationNumberAnd);
        const int c = s.GetInput()->PeekByte();
        if (c != '\r' && c != '\n')
            ReportCode(MSG::kSeparatorAfterAnObjMustBe);
    }
    // Step 9: the value.
    s.NextToken();
    m_bDepthExceeded = false;
    // At a nonzero depth this parser is still inside another value, and parsing here would mix the
    // two; the value is then null.
    CObjectPtr pValue = m_nDepth == 0 ? ParseObject() : CObjectPtr();
    // A value cut off by the depth limit is not given to the holder.
    if (m_bDepthExceeded)
        return CObjectPtr();
    if (pValue.IsNull() && ReportsEverything(this))
        ReportNamed(MSG::kObjectIsEmptyNull, "obj", m_nCurrentObjNumber);
    CObjectPtr pStreamObject;
    bool bCheckEnd = true;
    // Step 10: stream data.
    if (s.m_nKind == eTokStream) {
        // Finding the Length may load another object and move the scanner, so the position is kept
        // and set again afterwards.
        const int64_t nAfterKeyword = s.Tell();
        int64_t nLength = ResolveLength(pValue);
        if (!s.Seek(nAfterKeyword))
            return CObjectPtr();
        const int64_t nData = s.SkipStreamLineEnd();
        if (bStrict && !s.m_bStreamSeparatorValid)
            ReportCode(MSG::kSeparatorAfterStreamMustBeCR);
        const int64_t nInputLength = s.GetInput()->GetLength();
        // Tells whether "endstream" follows nLen bytes of data, and leaves the scanner on it if
        // so. The length is compared with what is left of the input before it is added to nData,
        // so a huge one cannot overflow; an unknown input length sets no bound.
        auto endstreamAt = [&](int64_t nLen) {
            if (nLen < 0 || (nInputLength >= 0 && nLen > nInputLength - nData) || !s.Seek(nData + nLen))
                return false;
            s.NextToken();
            return s.m_nKind == eTokEndStream;
        };
        // With Length 100 and 120 bytes of data, no "endstream" stands at 100; the search finds it
        // and the length becomes 120.
        if (!endstreamAt(nLength)) {
            ReportCode(MSG::kLengthKeyOfTheStreamObject);
            if (s.Seek(nData)) {
                const int64_t nFound = s.FindEndStream();
                if (s.m_bFoundEndStream && nFound >= nData) {
                    nLength = nFound - nData;
                    // The dictionary is corrected as well, so that it agrees with the data the
                    // stream object covers.
                    if (!pValue.IsNull() && pValue->IsDictionary())
                        pValue->AddEntry("Length", CObjectPtr(new CIntegerObject(nLength)));
                }
            }
        }
        // The stream object is given the place and length of the data, not their bytes. A length
        // of 0, or one that stayed negative, gives an empty stream in memory.
        if (nLength > 0)
            pStreamObject = new CEmbeddedStreamObject(pIndirect, nData, nLength);
        else
            pStreamObject = new CStreamObject(BSE::CObjectPtr<IByteStream>(new BSE::CMemoryStream()));
        // Checked again although the length may have been found by search, because the scanner has
        // to stand on "endstream" to go on. When the keyword is missing, "endobj" is not looked
        // for either, so one fault gives one message.
        if (!endstreamAt(nLength < 0 ? 0 : nLength)) {
            ReportCode(MSG::kEndstreamKeywordIsMissing);
            bCheckEnd = false;
        } else {
            if (bStrict && !s.m_bEndsWithEOL)
                ReportCode(MSG::kSeparatorBeforeEndstreamMustBeAn);
            s.NextToken();
            if (bStrict && !pValue.IsNull() && pValue->IsDictionary() &&
                (pValue->GetIndex("F") >= 0 || pValue->GetIndex("FFilter") >= 0 ||
                 pValue->GetIndex("FDecodeParms") >= 0))
                ReportCode(MSG::kContentOfTheStreamMustNot);
        }
    }
    // Step 11: "endobj".
    if (bCheckEnd) {
        if (s.m_nKind != eTokEndObj) {
            // Reported only: the object is kept even when its end is missing.
            ReportCode(MSG::kEndobjKeywordIsMissing);
        } else if (bStrict) {
            if (!s.m_bEndsWithEOL)
                ReportCode(MSG::kSeparatorBeforeAnEndobjMustBe);
            const int c = s.GetInput()->PeekByte();
            if (c != '\r' && c != '\n')
                ReportCode(MSG::kSeparatorAfterAnEndobjMustBe);
        }
    }
    // The single place where the holder gets its value, together with the stream data if there are
    // any. A null value is set too, so an empty object counts as read.
    pIndirect->SetLoadedValue(pValue, pStreamObject);
    return CObjectPtr(pIndirect);
}

} // namespace PDF
