/*
 * Runs a small PostScript interpreter over a font's tokens and gathers its definitions into PDF
 * objects. Parse is the driver: it turns data tokens into objects on a fixed operand stack, sends
 * operators to Execute and hands OnOperator what Execute does not know. The read functions share
 * the scanner with Parse and leave it on the token after the object, while Execute normally leaves
 * it on its operator and Parse moves on. Definitions go into m_pCurrentDict, whose outer
 * dictionaries wait on the dictionary stack. Budgets for elements, cycle searches and nesting
 * bound the work on any input.
 */
#include "fonts/postscript/parser.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/trace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/string.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"

namespace PS {

namespace {

constexpr const char* kComponent = "PS Parser";

// The name text of a key object, or null when it is no name.
const char* KeyName(const PDF::CObjectPtr& key) {
    return key ? key->GetName() : nullptr;
}

// Only arrays and dictionaries can hold other objects, so only they can close a cycle; null counts
// as not composite.
bool IsComposite(PDF::CObject* object) {
    return object && (object->IsArray() || object->IsDictionary());
}

// An executable name or an operator that stands for no value.
bool IsCode(int kind) {
    // true, false and null are operator tokens too, but ReadObject makes plain values of them, so
    // a procedure that holds them can still be data.
    return kind == eTokName || (kind >= eTokFirstOperator && kind != eOpTrue && kind != eOpFalse && kind != eOpNull);
}

} // namespace

CParser::CParser(BSE::IBasicStream<unsigned char>* input) : m_scanner(input) {}

CParser::~CParser() = default;

// Empties both stacks entry by entry so that they give up their references. m_pFontDict and
// m_pPrivateDict stay set, so the dictionaries found outlive the run.
void CParser::Reset() {
    m_pCurrentDict = nullptr;
    while (m_nOperandCount > 0)
        Pop();
    while (m_nDictCount > 0)
        PopDict();
}

// Null is a legal entry (a mark, or a failed lookup). On a full stack the object is dropped
// without a trace.
void CParser::Push(PDF::CObject* object) {
    if (m_nOperandCount < kOperandStackSize)
        m_aOperands[m_nOperandCount++] = object;
}

// An empty stack gives null, just as a stored null does, so operators need no underflow check but
// must test what they pop.
PDF::CObjectPtr CParser::Pop() {
    if (m_nOperandCount == 0)
        return {};
    PDF::CObjectPtr top = static_cast<PDF::CObjectPtr&&>(m_aOperands[--m_nOperandCount]);
    // Clears the slot so that no entry at or above the count keeps an object alive, whatever the
    // move left there.
    m_aOperands[m_nOperandCount] = nullptr;
    return top;
}

// The object may be null: a begin with no current dictionary saves that state for its end to
// restore.
void CParser::PushDict(PDF::CObject* object) {
    if (m_nDictCount < kDictStackSize)
        m_aDictStack[m_nDictCount++] = object;
}

PDF::CObjectPtr CParser::PopDict() {
    if (m_nDictCount == 0)
        return {};
    PDF::CObjectPtr top = static_cast<PDF::CObjectPtr&&>(m_aDictStack[--m_nDictCount]);
    m_aDictStack[m_nDictCount] = nullptr;
    return top;
}

// Moves the input only; the scanner's current token stays what it was until the next GetToken.
bool CParser::Seek(std::int64_t position) {
    return m_scanner.m_pInput && m_scanner.m_pInput->Seek(position);
}

bool CParser::AtEnd() {
    return !m_scanner.m_pInput || m_scanner.m_pInput->IsEndOfData();
}

// Takes one element from the budget that all arrays and dictionaries of one Parse share, nested
// ones included: a dictionary with /A 1 and /B [2 3] takes four. The trace comes once per run,
// however many elements are dropped.
bool CParser::TakeElement() {
    if (m_nElementsLeft > 0) {
        --m_nElementsLeft;
        return true;
    }
    if (!m_bElementsTraced) {
        m_bElementsTraced = true;
        BSE_TRACE("E", kComponent, "Too many elements; further elements are dropped.");
    }
    return false;
}

// Keeps the object graph free of cycles, so that a walk over it ends. If d already holds e,
// putting d into e is refused: the search starts at d and reaches e. Putting d into itself is
// refused at the first node. Scalars and null pass at once.
bool CParser::MayStore(PDF::CObject* container, PDF::CObject* value) {
    if (!IsComposite(value) || !container)
        return true;
    // Depth-first search of the value's graph for the container; the visited
    // set keeps shared parts from being searched twice.
    std::vector<PDF::CObject*> pending{value};
    std::unordered_set<PDF::CObject*> visited{value};
    bool found = false;
    while (!pending.empty() && !found) {
        PDF::CObject* node = pending.back();
        pending.pop_back();
        if (node == container) {
            found = true;
            break;
        }
        const auto visit = [&](const PDF::CObjectPtr& child) {
            // Once the search budget of the whole Parse is spent, the answer is "found": a value
            // that could not be checked is refused rather than stored. Each child looked at costs
            // one, scalars included.
            if (m_nSearchLeft <= 0) {
                found = true;
                return;
            }
            --m_nSearchLeft;
            PDF::CObject* c = child.Get();
            if (IsComposite(c) && visited.insert(c).second)
                pending.push_back(c);
        };
        if (node->IsArray()) {
            const int n = node->GetSize();
            for (int i = 0; i < n && !found; ++i)
                visit((*node)[i]);
        } else {
            for (int pos = node->GetBegin(); pos < node->GetEnd() && !found; pos = node->GetNext(pos))
                visit(node->GetValue(pos));
        }
    }
    if (found)
        BSE_TRACE("E", kComponent, "A value that holds its own container is not stored.");
    return !found;
}

// Stores a def in the current dictionary. A key that is no name, or no current dictionary, loses
// the definition with a trace but does not stop the run.
void CParser::Define(const PDF::CObjectPtr& key, const PDF::CObjectPtr& value) {
    const char* name = KeyName(key);
    if (!name) {
        BSE_TRACE("E", kComponent, "edef: szKey == NULL");
        if (!m_pCurrentDict)
            BSE_TRACE("E", kComponent, "edef: m_pCurrentDict == NULL");
        return;
    }
    if (!m_pCurrentDict) {
        BSE_TRACE("E", kComponent, "edef: m_pCurrentDict == NULL");
        return;
    }
    if (MayStore(m_pCurrentDict, value))
        m_pCurrentDict->AddEntry(name, value);
}

// Makes an object of the current token and steps past it. Null means either the null operator or
// the end of the input. Tokens without a case of their own, executable names among them, become
// name objects, which is how the body of a procedure is kept as data.
PDF::CObjectPtr CParser::ReadObject() {
    CScanner& s = m_scanner;
    PDF::CObjectPtr result;
    switch (s.m_iKind) {
    case eTokInteger:
        result = new PDF::CIntegerObject(s.m_iInteger);
        break;
    case eTokReal:
        result = new PDF::CRealObject(s.m_dReal);
        break;
    case eTokString:
        result = new PDF::CStringObject(s.m_aString, s.m_iStringLength);
        break;
    case eTokLiteralName:
        result = new PDF::CNameObject(s.m_szName);
        break;
    case eOpTrue:
        result = new PDF::CBooleanObject(true);
        break;
    case eOpFalse:
        result = new PDF::CBooleanObject(false);
        break;
    case eOpNull:
        break;
    case eTokArrayBegin:
        // The composite readers have already moved past their closing token; the GetToken below
        // would lose the token after it.
        return ReadArray();
    case eTokProcBegin:
        return ReadProcedure();
    case eTokDictBegin:
        return ReadDictionary();
    case eTokEOF:
        return {};
    default:
        result = new PDF::CNameObject(s.m_szName);
        break;
    }
    s.GetToken();
    return result;
}

PDF::CObjectPtr CParser::ReadArray() {
    return ReadComposite(eTokArrayEnd, false);
}

// A procedure becomes an array of its tokens and is not run.
PDF::CObjectPtr CParser::ReadProcedure() {
    return ReadComposite(eTokProcEnd, false);
}

PDF::CObjectPtr CParser::ReadDictionary() {
    return ReadComposite(eTokDictEnd, true);
}

// Skips the rest of a composite whose opening token has been read, hence the starting depth of 1.
// The current token is not counted. Brackets of all kinds share one counter: after the first brace
// of { a { b } c } the depth goes 1, 2, 1, 0.
void CParser::SkipBody() {
    CScanner& s = m_scanner;
    int depth = 1;
    while (depth > 0 && s.GetToken()) {
        const int kind = s.m_iKind;
        if (kind == eTokArrayBegin || kind == eTokProcBegin || kind == eTokDictBegin)
            ++depth;
        else if (kind == eTokArrayEnd || kind == eTokProcEnd || kind == eTokDictEnd)
            --depth;
    }
    // Ends on the token after the closing one, as the read functions do; when the input ran out
    // first there is none to fetch.
    if (depth == 0)
        s.GetToken();
}

// Returns an empty object of the same sort, so the operand stack keeps the number of entries the
// program expects.
PDF::CObjectPtr CParser::SkipComposite(int openKind) {
    BSE_TRACE("E", kComponent, "Nesting too deep; a composite object is skipped.");
    SkipBody();
    if (openKind == eTokDictBegin)
        return PDF::CObjectPtr(new PDF::CDictionaryObject());
    return PDF::CObjectPtr(new PDF::CArrayObject());
}

PDF::CObjectPtr CParser::ReadComposite(int closeKind, bool isDictionary) {
    CScanner& s = m_scanner;
    // Each nested level is a recursion through ReadObject, so this limit also bounds the call
    // stack. SkipBody counts levels in a loop instead.
    if (m_nDepth >= kMaxNestingDepth)
        return SkipComposite(isDictionary ? eTokDictBegin : eTokArrayBegin);
    ++m_nDepth;
    PDF::CObjectPtr composite;
    if (isDictionary)
        composite = new PDF::CDictionaryObject();
    else
        composite = new PDF::CArrayObject();
    s.GetToken();
    bool ended = false; // an element gave no object: the closing token stays
    if (!isDictionary) {
        // With m_bDropCode, a procedure holding any code becomes an empty array, and elements read
        // before the code go too: {10 20 add} gives an empty array, {10 20} stays an array of two.
        const bool dropCode = m_bDropCode && closeKind == eTokProcEnd;
        while (s.m_iKind != closeKind) {
            if (dropCode && IsCode(s.m_iKind)) {
                SkipBody();
                // This return bypasses the decrement at the end, so the level is given back here.
                --m_nDepth;
                return PDF::CObjectPtr(new PDF::CArrayObject());
            }
            PDF::CObjectPtr element = ReadObject();
            // The end of the input also arrives here as null, which keeps the loop from waiting
            // for a closing token that never comes.
            if (!element) {
                ended = true;
                break;
            }
            // The element is read even when the budget is spent, so the scanner stays in step; it
            // is just not added.
            if (TakeElement())
                composite->Add(element);
        }
    } else {
        char key[CScanner::kNameBufferSize];
        while (s.m_iKind == eTokLiteralName) {
            // Reading the value overwrites the scanner's name buffer, so the key is copied first.
            std::memcpy(key, s.m_szName, sizeof key);
            s.GetToken();
            PDF::CObjectPtr value = ReadObject();
            if (!value) {
                ended = true;
                break;
            }
            if (TakeElement())
                composite->AddEntry(key, value);
        }
    }
    if (!ended && s.m_iKind == closeKind)
        s.GetToken();
    --m_nDepth;
    return composite;
}

// Finds the font and private dictionaries by names that occur in them: the dictionary current at
// the first FontName or BlueValues is kept. Parse calls this before the name itself is pushed.
void CParser::OnLiteralName() {
    const char* text = m_scanner.m_szName;
    if (std::strcmp(text, "FontName") == 0 && !m_pFontDict) {
        m_pFontDict = m_pCurrentDict;
    } else if (std::strcmp(text, "BlueValues") == 0 && !m_pPrivateDict) {
        m_pPrivateDict = m_pCurrentDict;
    } else if (std::strcmp(text, "CharStrings") == 0 && m_pCurrentDict &&
               m_pCurrentDict.Get() == m_pPrivateDict.Get()) {
        // The character strings belong to the font dictionary: make it current
        // again, with the private dictionary stored in it.
        if (m_nOperandCount > 0 && m_aOperands[m_nOperandCount - 1].Get() != m_pFontDict.Get()) {
            // For operands F, /Private, P with F the font dictionary, keep goes from 2 to 1 and
            // stops, since entry 0 is F; P and /Private are popped and F remains.
            int keep = m_nOperandCount - 1;
            while (keep > 0 && m_aOperands[keep - 1].Get() != m_pFontDict.Get())
                --keep;
            // keep: the count up to and including the entry that holds the font
            // dictionary (0 when none does).
            while (m_nOperandCount > keep)
                Pop();
        }
        // The name CharStrings is pushed next, so it lands right above the font dictionary, in the
        // order a later put needs.
        Push(m_pFontDict);
        m_pCurrentDict = m_pFontDict;
        if (m_pFontDict && MayStore(m_pFontDict, m_pPrivateDict))
            m_pFontDict->AddEntry("Private", m_pPrivateDict);
    }
}

// Carries out one operator; false means it is not known here. Missing operands read as null.
// indexDone lives as long as one Parse, and stop asks Parse to end.
bool CParser::Execute(int code, bool& indexDone, bool& stop) {
    switch (code) {
    case eOpArray: {
        const PDF::CObjectPtr n = Pop();
        std::int64_t count = n ? n->GetIntegerValue() : 0;
        if (count < 0)
            count = 0;
        // The size comes from the file, so it is cut to the budget before anything is allocated:
        // with 300 elements left, 1000 array makes 300 and leaves none. This also keeps the cast
        // to int in range.
        if (count > m_nElementsLeft) {
            BSE_TRACE("E", kComponent, "Array of %lld elements cut to %lld.", static_cast<long long>(count),
                      static_cast<long long>(m_nElementsLeft));
            count = m_nElementsLeft;
        }
        m_nElementsLeft -= count;
        PDF::CObjectPtr array(new PDF::CArrayObject());
        array->SetSize(static_cast<int>(count));
        Push(array);
        break;
    }
    case eOpBegin:
        PushDict(m_pCurrentDict);
        m_pCurrentDict = Pop();
        break;
    case eOpEnd:
        m_pCurrentDict = PopDict();
        break;
    case eOpCurrentDict:
        Push(m_pCurrentDict);
        break;
    case eOpDef: {
        const PDF::CObjectPtr value = Pop();
        const PDF::CObjectPtr key = Pop();
        Define(key, value);
        break;
    }
    case eOpDict:
        // The operand is only a capacity, which the new dictionary does not need.
        Pop();
        Push(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        break;
    case eOpUserDict:
        Push(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        break;
    // Both entries refer to one object, so a put through one shows in the other.
    case eOpDup: {
        const PDF::CObjectPtr x = Pop();
        Push(x);
        Push(x);
        break;
    }
    case eOpExch: {
        const PDF::CObjectPtr a = Pop();
        const PDF::CObjectPtr b = Pop();
        Push(a);
        Push(b);
        break;
    }
    case eOpPop:
        Pop();
        break;
    case eOpMark:
        // A mark is a plain null entry and takes up one slot.
        Push(nullptr);
        break;
    case eOpIndex: {
        const PDF::CObjectPtr n = Pop();
        const std::int64_t i = n ? n->GetIntegerValue() : 0;
        // Only the first "2 index" of a run pushes an entry; later ones just lose their operand.
        if (i == 2) {
            if (indexDone)
                break;
            indexDone = true;
        }
        // With a, b, c on the stack, 2 index reads slot 3 - 1 - 2 = 0 and pushes a. An index out
        // of range pushes null, so the count still grows by one.
        if (i >= 0 && i < m_nOperandCount)
            Push(PDF::CObjectPtr(m_aOperands[m_nOperandCount - 1 - i]));
        else
            Push(nullptr);
        break;
    }
    case eOpGet: {
        const PDF::CObjectPtr key = Pop();
        const PDF::CObjectPtr container = Pop();
        const char* name = KeyName(key);
        PDF::CObjectPtr value;
        if (container && container->IsDictionary() && name)
            value = (*container)[name];
        // A failed lookup pushes null, so one result replaces the two operands either way.
        Push(value);
        break;
    }
    case eOpPut: {
        const PDF::CObjectPtr value = Pop();
        const PDF::CObjectPtr key = Pop();
        const PDF::CObjectPtr container = Pop();
        if (!container)
            break;
        if (container->IsDictionary()) {
            const char* name = KeyName(key);
            if (name && MayStore(container, value))
                container->AddEntry(name, value);
        } else if (container->IsArray() && key && key->IsInteger()) {
            const std::int64_t i = key->GetIntegerValue();
            // An array does not grow by put: after 3 array, only the indices 0 to 2 are stored and
            // others are ignored.
            if (i >= 0 && i < container->GetSize() && MayStore(container, value))
                container->SetAt(static_cast<int>(i), value);
        }
        break;
    }
    case eOpKnown: {
        const PDF::CObjectPtr key = Pop();
        const PDF::CObjectPtr dict = Pop();
        const char* name = KeyName(key);
        const bool known = dict && dict->IsDictionary() && name && (*dict)[name];
        Push(PDF::CObjectPtr(new PDF::CBooleanObject(known)));
        break;
    }
    case eOpWhere: {
        const PDF::CObjectPtr key = Pop();
        const char* name = KeyName(key);
        // Searches from the innermost saved dictionary outwards, so the nearest definition wins.
        for (int i = m_nDictCount - 1; name && i >= 0; --i) {
            PDF::CObject* dict = m_aDictStack[i].Get();
            if (dict && dict->IsDictionary() && (*dict)[name]) {
                Push(dict);
                Push(PDF::CObjectPtr(new PDF::CBooleanObject(true)));
                // Returns from inside the loop so that the false below is not pushed on top of the
                // result.
                return true;
            }
        }
        Push(PDF::CObjectPtr(new PDF::CBooleanObject(false)));
        break;
    }
    case eOpCvn: {
        const PDF::CObjectPtr x = Pop();
        PDF::CString text;
        if (x) {
            PDF::CTextString string(x->GetStringValue());
            string.ToPDFDocEncoding(text);
        }
        char name[CScanner::kNameBufferSize];
        // Cuts the text to leave room for the terminating zero; a missing operand gives an empty
        // name.
        const int n = text.GetLength() < static_cast<int>(sizeof name) - 1
                          ? text.GetLength()
                          : static_cast<int>(sizeof name) - 1;
        if (n > 0)
            std::memcpy(name, text.GetData(), static_cast<std::size_t>(n));
        name[n] = 0;
        Push(PDF::CObjectPtr(new PDF::CNameObject(name)));
        break;
    }
    // Control operators are not run: the operands are dropped (start, step, limit and procedure
    // here), so definitions inside their procedures have no effect.
    case eOpFor:
        for (int i = 0; i < 4; ++i)
            Pop();
        break;
    case eOpIf:
        Pop();
        Pop();
        break;
    case eOpIfElse:
        for (int i = 0; i < 3; ++i)
            Pop();
        break;
    case eOpSystemDict: {
        CScanner& s = m_scanner;
        // The tokens passed over are not pushed, so the value and key popped next are the operands
        // that stood before systemdict.
        while (s.GetToken() && s.m_iKind != eOpDef && s.m_iKind != eTokName &&
               std::strcmp(s.m_szName, "|-") != 0) {
        }
        const PDF::CObjectPtr value = Pop();
        const PDF::CObjectPtr key = Pop();
        const char* name = KeyName(key);
        if (m_pCurrentDict && name && MayStore(m_pCurrentDict, value))
            m_pCurrentDict->AddEntry(name, value);
        break;
    }
    // These change nothing, since procedures are not run and access is not tracked. currentfile
    // pushes no file object, and closefile accordingly pops none.
    case eOpBind:
    case eOpCurrentFile:
    case eOpCvx:
    case eOpExec:
    case eOpExecuteOnly:
    case eOpNoAccess:
    case eOpReadOnly:
        break;
    case eOpCloseFile:
        stop = true;
        break;
    default:
        return false;
    }
    return true;
}

// Starts from the beginning of the input with fresh budgets. An executable name that OnOperator
// refuses makes the run fail, while a refused operator token ends it with true and keeps what was
// gathered. The stacks are emptied on every way out.
bool CParser::Parse() {
    CScanner& s = m_scanner;
    m_nElementsLeft = kMaxElements;
    m_bElementsTraced = false;
    m_nSearchLeft = kMaxSearch;
    if (s.m_pInput)
        s.m_pInput->Reset();
    s.GetToken();
    bool indexDone = false;
    for (;;) {
        const int kind = s.m_iKind;
        if (kind == eTokName) {
            if (!OnOperator(kind, s.m_szName)) {
                BSE_TRACE("E", kComponent, "Unimplemented PS operator %s", s.m_szName);
                Reset();
                return false;
            }
            s.GetToken();
        } else if ((kind >= eTokInteger && kind <= eTokError) || kind == eOpTrue || kind == eOpFalse ||
                   kind == eOpNull) {
            // Must come before ReadObject, which moves the scanner on and replaces the name text.
            if (kind == eTokLiteralName)
                OnLiteralName();
            PDF::CObjectPtr object = ReadObject();
            if (PDF::IsName(object, "shareddict")) {
                // Skips to currentfile, then acts like "currentdict end": the current dictionary
                // goes onto the operand stack and the outer one becomes current. The name itself
                // is not pushed, and the loop then meets currentfile, which does nothing.
                while (s.m_iKind != eOpCurrentFile && s.m_iKind != eTokEOF)
                    s.GetToken();
                if (s.m_iKind == eOpCurrentFile) {
                    Push(m_pCurrentDict);
                    m_pCurrentDict = PopDict();
                }
            } else {
                Push(object);
            }
            if (AtEnd())
                break;
            continue; // ReadObject already stands on the next token
        } else {
            bool stop = false;
            // OnOperator is asked only when Execute does not know the operator, so it cannot
            // replace one handled there.
            if (!Execute(kind, indexDone, stop) && !OnOperator(kind, s.m_szName)) {
                BSE_TRACE("E", kComponent, "Unimplemented PS operator %s", s.m_szName);
                Reset();
                return true;
            }
            if (stop) {
                Reset();
                return true;
            }
            s.GetToken();
        }
        if (AtEnd())
            break;
    }
    Reset();
    return true;
}

} // namespace PS
