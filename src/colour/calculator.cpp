/*
 * Compiles the text of a calculator function into a flat array of items and runs it on a stack of
 * tagged values. The constructor drives the first half: NextToken turns bytes into the current
 * token, and Compile turns tokens into items until the outermost procedure closes. Run drives the
 * second half: it pushes the inputs, Interpret walks the items, and ApplyOperator works on the
 * stack, calling Interpret again for the procedures of if and ifelse. Stack, depth and step count
 * live in the object, so it can serve only one run at a time.
 */
#include "colour/calculator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/object.h"
#include "base/trace.h"
#include "streams/bufferedstream.h"

namespace PDF {

namespace {

const char kComponent[] = "PS Calculator";

// The values double as token kinds and as indexes into the two tables below, so a new operator
// needs an entry in both and in the name list, and the other token kinds must start after the last
// code.
enum EOperator {
    opAbs, opCvi, opFloor, opMod, opSin, opAdd, opCvr, opIdiv, opMul, opSqrt, opAtan,
    opDiv, opLn, opNeg, opSub, opCeiling, opExp, opLog, opRound, opTruncate, opCos,
    opAnd, opFalse, opLe, opNot, opTrue, opBitshift, opGe, opLt, opOr, opXor, opEq,
    opGt, opNe, opIf, opIfelse, opCopy, opExch, opPop, opDup, opIndex, opRoll,
    kOperatorCount
};

// Operand count needed and result count left, by operator code.
const signed char kNeeds[kOperatorCount] = {1, 1, 1, 2, 1, 2, 1, 2, 2, 1, 2, 2, 1, 1,
                                            2, 1, 2, 1, 1, 1, 1, 2, 0, 2, 1, 0, 2, 2,
                                            2, 2, 2, 2, 2, 2, 2, 3, 1, 2, 1, 1, 1, 2};
// Compared with the needs to test for overflow before an operator runs: dup needs 1 and leaves 2,
// so it wants one free slot. The growth of copy depends on its operand and is checked where it
// runs.
const signed char kLeaves[kOperatorCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                             1, 1, 1, 1, 1, 1, 0, 0, 0, 2, 0, 2, 1, 0};

struct SName {
    const char* m_szName;
    int m_nCode;
};

// Sorted by name in byte order, for the binary search.
const SName kNames[kOperatorCount] = {
    {"abs", opAbs},         {"add", opAdd},     {"and", opAnd},       {"atan", opAtan},
    {"bitshift", opBitshift}, {"ceiling", opCeiling}, {"copy", opCopy}, {"cos", opCos},
    {"cvi", opCvi},         {"cvr", opCvr},     {"div", opDiv},       {"dup", opDup},
    {"eq", opEq},           {"exch", opExch},   {"exp", opExp},       {"false", opFalse},
    {"floor", opFloor},     {"ge", opGe},       {"gt", opGt},         {"idiv", opIdiv},
    {"if", opIf},           {"ifelse", opIfelse}, {"index", opIndex}, {"le", opLe},
    {"ln", opLn},           {"log", opLog},     {"lt", opLt},         {"mod", opMod},
    {"mul", opMul},         {"ne", opNe},       {"neg", opNeg},       {"not", opNot},
    {"or", opOr},           {"pop", opPop},     {"roll", opRoll},     {"round", opRound},
    {"sin", opSin},         {"sqrt", opSqrt},   {"sub", opSub},       {"true", opTrue},
    {"truncate", opTruncate}, {"xor", opXor},
};

bool IsWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsDelimiter(int c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '{' || c == '}';
}

// End of input arrives as -1 and is not regular, so the loops that peek for another regular
// character stop there too.
bool IsRegular(int c) { return c >= 0 && !IsWhite(c) && !IsDelimiter(c); }

// A double truncated toward zero into 32 bits; out-of-range values saturate, NaN gives 0.
int32_t TruncateToInt(double d) {
    // NaN is the one value unequal to itself. It has to be caught first, since both range tests
    // below are false for it and the cast would be undefined.
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// The integer value of an item: a boolean 0 or 1, an integer itself, a real truncated.
int32_t IntValue(const CCalculator::SItem& item) {
    switch (item.m_nKind) {
    case CCalculator::eBoolean:
        return item.m_bValue ? 1 : 0;
    case CCalculator::eInteger:
        return item.m_nValue;
    case CCalculator::eReal:
        return TruncateToInt(item.m_dValue);
    default:
        return 0;
    }
}

double RealValue(const CCalculator::SItem& item) {
    switch (item.m_nKind) {
    case CCalculator::eBoolean:
        return item.m_bValue ? 1.0 : 0.0;
    case CCalculator::eInteger:
        return item.m_nValue;
    case CCalculator::eReal:
        return item.m_dValue;
    default:
        return 0.0;
    }
}

// The kind tells which union member is live, so the setters write both together; changing the kind
// alone would make later reads take the wrong member.
void SetReal(CCalculator::SItem& item, double d) {
    item.m_nKind = CCalculator::eReal;
    item.m_dValue = d;
}

void SetInteger(CCalculator::SItem& item, int32_t n) {
    item.m_nKind = CCalculator::eInteger;
    item.m_nValue = n;
}

void SetBoolean(CCalculator::SItem& item, bool b) {
    item.m_nKind = CCalculator::eBoolean;
    item.m_bValue = b ? 1 : 0;
}

void ToReal(CCalculator::SItem& item) { SetReal(item, RealValue(item)); }

// Integer arithmetic is done unsigned, where overflow wraps modulo 2^32 instead of being
// undefined, and returns to signed here: 2147483647 + 1 gives -2147483648.
int32_t Wrap(uint32_t n) { return static_cast<int32_t>(n); }

} // namespace

CCalculator::CCalculator(BSE::IBasicStream<unsigned char>* pStream) {
    std::memset(m_stack, 0, sizeof m_stack);
    if (pStream == nullptr || !pStream->IsValid())
        return;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput =
        new BSE::CBufferedInputStream(pStream, false, BSE::kDefaultBlockSize);
    // A plain pointer for the reading methods. The local smart pointer holds the stream, so the
    // member is cleared again before that goes out of scope.
    m_pInput = pInput.Get();
    m_program.reserve(1024);
    NextToken();
    Compile();
    m_pInput = nullptr;
}

CCalculator::~CCalculator() = default;

// Reaching the byte cap looks the same as the end of the stream, so a longer program is cut there
// and its open procedures are closed in the usual way.
int CCalculator::ReadByte() {
    if (m_pInput == nullptr || m_nBytesRead >= kMaxProgramBytes)
        return -1;
    int c = m_pInput->ReadByte();
    if (c >= 0)
        ++m_nBytesRead;
    return c;
}

int CCalculator::PeekByte() {
    if (m_pInput == nullptr || m_nBytesRead >= kMaxProgramBytes)
        return -1;
    return m_pInput->PeekByte();
}

// Leaves the next token in m_nToken and the value of a number in its own fields. The readers peek
// before they take a further character, so whatever ends a name or number stays for the next call:
// in "2{" the brace is not lost.
void CCalculator::NextToken() {
    m_nToken = eTokStart;
    int c;
    for (;;) {
        c = ReadByte();
        if (c < 0) {
            m_nToken = eTokEnd;
            return;
        }
        if (IsWhite(c))
            continue;
        if (c == '%') {
            do
                c = ReadByte();
            while (c >= 0 && c != 10 && c != 13);
            if (c < 0) {
                m_nToken = eTokEnd;
                return;
            }
            continue;
        }
        break;
    }
    if (c == '{') {
        m_nToken = eTokOpenBrace;
        return;
    }
    if (c == '}') {
        m_nToken = eTokCloseBrace;
        return;
    }
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
        m_nTokenInteger = 0;
        m_dTokenReal = 0;
        // The first character is handed to the number reader through the keyword buffer.
        m_szKeyword[0] = static_cast<char>(c);
        ReadNumber();
        return;
    }
    m_szKeyword[0] = static_cast<char>(c);
    ReadName();
}

// Builds the integer and the real value side by side and decides at the end which one counts. For
// "-1.5e2" the whole part gives 1, the fraction makes it 1.5, the exponent scales it to 150, and
// the sign comes last, giving -150.
void CCalculator::ReadNumber() {
    bool bNegative = false, bExpNegative = false, bReal = false, bFraction = false;
    bool bExponent = false, bError = false;
    double dInteger = 0, dReal = 0;
    int64_t nInteger = 0;
    int nFractionDigits = 0;
    int nExponent = 0;
    int c = static_cast<unsigned char>(m_szKeyword[0]);
    for (;;) {
        if (c >= '0' && c <= '9') {
            const int d = c - '0';
            if (bExponent) {
                // Capped so that a long run of exponent digits cannot overflow the int; a power of
                // ten that large is already infinity or zero as a double.
                nExponent = std::min(nExponent * 10 + d, 100000);
            } else if (bFraction) {
                ++nFractionDigits;
                dReal += d * std::pow(10.0, -nFractionDigits);
            } else {
                dInteger = dInteger * 10 + d;
                // Growth stops past 2^40. That keeps the 64-bit value from overflowing, yet leaves
                // it far outside the 32-bit range, so the literal ends up as a real.
                if (nInteger <= (int64_t(1) << 40))
                    nInteger = nInteger * 10 + d;
                if (bReal)
                    dReal = dInteger;
            }
        } else if (c == '.') {
            if (bFraction || bExponent)
                bError = true;
            bFraction = true;
            bReal = true;
            dReal = dInteger;
        } else if (c == 'E' || c == 'e') {
            if (bExponent)
                bError = true;
            bExponent = true;
            if (!bReal)
                dReal = dInteger;
            bReal = true;
        } else if (c == '-') {
            if (bExponent)
                bExpNegative = true;
            else
                bNegative = true;
        } else if (c != '+') {
            bError = true;
        }
        // Only white space, a delimiter or the end of input finishes a number, so a stray letter
        // as in "12x" spoils the whole token instead of starting a new one.
        if (!IsRegular(PeekByte()))
            break;
        c = ReadByte();
    }
    if (bError) {
        m_nToken = eTokError;
        return;
    }
    if (!bReal) {
        const int64_t nSigned = bNegative ? -nInteger : nInteger;
        if (nSigned >= std::numeric_limits<int32_t>::min() && nSigned <= std::numeric_limits<int32_t>::max()) {
            m_nToken = eTokInteger;
            m_nTokenInteger = static_cast<int32_t>(nSigned);
            m_dTokenReal = static_cast<double>(nSigned);
            return;
        }
        // Too large for an integer item: kept as a real.
        dReal = dInteger;
    }
    if (nExponent != 0)
        dReal *= std::pow(10.0, bExpNegative ? -nExponent : nExponent);
    m_nToken = eTokReal;
    m_dTokenReal = bNegative ? -dReal : dReal;
    m_nTokenInteger = TruncateToInt(m_dTokenReal);
}

void CCalculator::ReadName() {
    int nLength = 0;
    if (IsRegular(static_cast<unsigned char>(m_szKeyword[0]))) {
        nLength = 1;
        while (IsRegular(PeekByte())) {
            const int c = ReadByte();
            // The buffer keeps nine characters and the terminator. The longest operator names have
            // eight, so a longer word that is cut here still cannot match one.
            if (nLength < 9)
                m_szKeyword[nLength++] = static_cast<char>(c);
        }
    }
    m_szKeyword[nLength] = 0;
    m_nToken = eTokError;
    if (nLength == 0)
        return;
    const SName* pEnd = kNames + kOperatorCount;
    const SName* p = std::lower_bound(kNames, pEnd, m_szKeyword, [](const SName& name, const char* sz) {
        return std::strcmp(name.m_szName, sz) < 0;
    });
    // The search gives the first name not below the word, so equality still has to be checked:
    // "ad" lands on "add".
    if (p != pEnd && std::strcmp(p->m_szName, m_szKeyword) == 0)
        m_nToken = p->m_nCode;
}

bool CCalculator::Append(const SItem& item) {
    if (static_cast<int>(m_program.size()) >= kMaxItems) {
        BSE_TRACE("E", kComponent, "PostScript: Program too large");
        return false;
    }
    if (m_program.size() == m_program.capacity())
        m_program.reserve(m_program.size() + 1024);
    m_program.push_back(item);
    return true;
}

// Stores each procedure as an item followed directly by its body. "{ add }" becomes item 0 with
// first 1 and count 2, item 1 for the braces with first 2 and count 1, and item 2 for add. A count
// is known only once its procedure closes and is 0 until then. The loop ends when no procedure is
// open.
void CCalculator::Compile() {
    // The procedures being compiled, outermost first, by the index of their procedure item.
    std::vector<int> open;
    SItem proc{};
    proc.m_nKind = eProcedure;
    proc.m_proc.m_nFirst = 1;
    proc.m_proc.m_nCount = 0;
    Append(proc);
    open.push_back(0);

    auto close = [&]() {
        const int nIndex = open.back();
        m_program[nIndex].m_proc.m_nCount = static_cast<int32_t>(m_program.size()) - nIndex - 1;
        open.pop_back();
    };
    // Used at a limit or at the end of input: the missing counts are filled in, so what was
    // compiled so far can still run.
    auto closeAll = [&]() {
        while (!open.empty())
            close();
    };

    while (!open.empty()) {
        switch (m_nToken) {
        case eTokOpenBrace: {
            // The top level is one of the open procedures, so 99 levels of braces fit.
            if (static_cast<int>(open.size()) >= kMaxNesting) {
                BSE_TRACE("E", kComponent, "PostScript: Procedures nested too deeply");
                closeAll();
                break;
            }
            proc.m_proc.m_nFirst = static_cast<int32_t>(m_program.size()) + 1;
            if (!Append(proc)) {
                closeAll();
                break;
            }
            open.push_back(static_cast<int>(m_program.size()) - 1);
            NextToken();
            break;
        }
        case eTokCloseBrace:
            close();
            // A nested procedure consumes its closing brace; the top level ends at it.
            if (!open.empty())
                NextToken();
            break;
        case eTokEnd:
            closeAll();
            break;
        case eTokInteger:
        case eTokReal: {
            SItem item{};
            if (m_nToken == eTokInteger)
                SetInteger(item, m_nTokenInteger);
            else
                SetReal(item, m_dTokenReal);
            if (!Append(item)) {
                closeAll();
                break;
            }
            NextToken();
            break;
        }
        default:
            if (m_nToken >= 0 && m_nToken < kOperatorCount) {
                SItem item{};
                item.m_nKind = eOperator;
                item.m_nOperator = m_nToken;
                if (!Append(item)) {
                    closeAll();
                    break;
                }
                NextToken();
                break;
            }
            // An error token ends every open procedure, each tracing it.
            while (!open.empty()) {
                BSE_TRACE("I", kComponent, "Error token");
                close();
            }
            break;
        }
    }
}

bool CCalculator::Push(const SItem& item) {
    if (m_nDepth >= kStackSize - 1) {
        BSE_TRACE("E", kComponent, "PostScript: Stack overflow");
        return false;
    }
    m_stack[m_nDepth++] = item;
    return true;
}

bool CCalculator::Interpret(int nFirst, int nCount, int nLevel) {
    if (nLevel > kMaxNesting) {
        BSE_TRACE("E", kComponent, "PostScript: Procedures nested too deeply");
        return false;
    }
    const int nSize = static_cast<int>(m_program.size());
    if (nFirst < 0 || nCount < 0 || nFirst > nSize)
        return false;
    // Clamping the count before the addition keeps the sum within an int and the walk within the
    // program.
    const int nEnd = std::min(nSize, nFirst + std::min(nCount, nSize));
    for (int i = nFirst; i < nEnd; ++i) {
        if (++m_nSteps > kMaxSteps) {
            // Traced once only. The count stays above the limit, so an enclosing procedure, which
            // goes on after a failed if or ifelse, stops at its next item without a second
            // message.
            if (m_nSteps == kMaxSteps + 1)
                BSE_TRACE("E", kComponent, "PostScript: Program runs too long");
            return false;
        }
        const SItem& item = m_program[i];
        if (item.m_nKind == eOperator) {
            if (!ApplyOperator(item.m_nOperator, nLevel))
                return false;
            continue;
        }
        if (!Push(item))
            return false;
        // A procedure met in the walk is pushed, not run, and its body is skipped; if, ifelse or
        // Run starts it later. For an item at 1 with a count of 1, i becomes 2 and the loop step
        // makes it 3.
        if (item.m_nKind == eProcedure)
            i += std::max(0, item.m_proc.m_nCount);
    }
    return true;
}

// Works in place: a result of two operands is written over the deeper one, and lowering the depth
// drops the other. The table checks come first, so the cases can use their operand slots without
// testing the depth again.
bool CCalculator::ApplyOperator(int nCode, int nLevel) {
    if (nCode < 0 || nCode >= kOperatorCount)
        return false;
    if (m_nDepth < kNeeds[nCode]) {
        BSE_TRACE("E", kComponent, "PostScript: Stack underflow");
        return false;
    }
    if (kLeaves[nCode] - kNeeds[nCode] > kStackSize - m_nDepth) {
        BSE_TRACE("E", kComponent, "PostScript: Stack overflow");
        return false;
    }
    SItem* s = m_stack;
    const int d = m_nDepth;
    // a is the deeper of two operands, b the top.
    SItem& b = s[d > 0 ? d - 1 : 0];
    SItem& a = s[d > 1 ? d - 2 : 0];
    switch (nCode) {
    case opAdd:
    case opSub:
    case opMul:
        // Two integers give an integer that wraps on overflow; with any other pairing the result
        // is a real.
        if (a.m_nKind == eInteger && b.m_nKind == eInteger) {
            const uint32_t x = static_cast<uint32_t>(a.m_nValue), y = static_cast<uint32_t>(b.m_nValue);
            SetInteger(a, Wrap(nCode == opAdd ? x + y : nCode == opSub ? x - y : x * y));
        } else {
            const double x = RealValue(a), y = RealValue(b);
            SetReal(a, nCode == opAdd ? x + y : nCode == opSub ? x - y : x * y);
        }
        --m_nDepth;
        break;
    case opDiv: {
        ToReal(a);
        const double y = RealValue(b);
        // A zero divisor is traced and dropped and the dividend stays as the result, so 5 0 div
        // leaves 5.0.
        if (y == 0)
            BSE_TRACE("E", kComponent, "PostScript: Argument of 'div' is zero");
        else
            a.m_dValue = a.m_dValue / y;
        --m_nDepth;
        break;
    }
    case opIdiv:
    case opMod: {
        const int32_t x = IntValue(a), y = IntValue(b);
        if (y == 0) {
            if (nCode == opIdiv)
                BSE_TRACE("E", kComponent, "PostScript: Argument of 'idiv' is zero");
            else
                BSE_TRACE("E", kComponent, "PostScript: Argument of 'mod' is zero");
        } else if (y == -1) {
            // The quotient of -2147483648 and -1 does not fit 32 bits and would be undefined as a
            // division, so it is formed by unsigned negation. The remainder by -1 is 0 for every
            // x.
            SetInteger(a, nCode == opIdiv ? Wrap(0u - static_cast<uint32_t>(x)) : 0);
        } else {
            SetInteger(a, nCode == opIdiv ? x / y : x % y);
        }
        --m_nDepth;
        break;
    }
    case opNeg:
        if (b.m_nKind == eInteger)
            b.m_nValue = Wrap(0u - static_cast<uint32_t>(b.m_nValue));
        else if (b.m_nKind == eReal)
            b.m_dValue = -b.m_dValue;
        break;
    case opAbs:
        if (b.m_nKind == eInteger && b.m_nValue < 0)
            b.m_nValue = Wrap(0u - static_cast<uint32_t>(b.m_nValue));
        else if (b.m_nKind == eReal)
            b.m_dValue = std::fabs(b.m_dValue);
        break;
    // Like floor and truncate, this keeps a real a real; integers are whole already and stay as
    // they are.
    case opCeiling:
        if (b.m_nKind == eReal)
            b.m_dValue = std::ceil(b.m_dValue);
        break;
    case opFloor:
        if (b.m_nKind == eReal)
            b.m_dValue = std::floor(b.m_dValue);
        break;
    case opRound:
        if (b.m_nKind == eReal) {
            const double r = b.m_dValue;
            SetInteger(b, TruncateToInt(r >= 0 ? r + 0.5 : r - 0.5));
        }
        break;
    case opTruncate:
        if (b.m_nKind == eReal)
            b.m_dValue = std::trunc(b.m_dValue);
        break;
    case opCvi:
        if (b.m_nKind != eInteger)
            SetInteger(b, IntValue(b));
        break;
    case opCvr:
        ToReal(b);
        break;
    case opSqrt:
        ToReal(b);
        if (b.m_dValue < 0)
            BSE_TRACE("E", kComponent, "PostScript: argument of sqrt is negative");
        else
            b.m_dValue = std::sqrt(b.m_dValue);
        break;
    case opSin:
        // The operand is in degrees and the factor is pi/180, so 90 sin gives 1.
        SetReal(b, std::sin(RealValue(b) * 0.017453292519943295));
        break;
    case opCos:
        SetReal(b, std::cos(RealValue(b) * 0.017453292519943295));
        break;
    case opAtan: {
        ToReal(a);
        const double num = a.m_dValue, den = RealValue(b);
        if (num == 0 && den == 0) {
            BSE_TRACE("E", kComponent, "PostScript: atan(0/0)");
        } else {
            // The result lies from 0 up to but not including 360 degrees: -1 0 atan gives -90 and
            // so 270.
            double angle = std::atan2(num, den) / 0.017453292519943295;
            if (angle < 0)
                angle += 360;
            // A tiny negative angle plus 360 can round to exactly 360, which has to come out as 0.
            if (angle >= 360)
                angle = 0;
            a.m_dValue = angle;
        }
        --m_nDepth;
        break;
    }
    case opExp:
        SetReal(a, std::pow(RealValue(a), RealValue(b)));
        --m_nDepth;
        break;
    // The logarithm of 0 is minus infinity and that of a negative number NaN; a later conversion
    // to an integer saturates the one and turns the other into 0.
    case opLn:
        SetReal(b, std::log(RealValue(b)));
        break;
    case opLog:
        SetReal(b, std::log(RealValue(b)) / 2.302585092994046);
        break;
    case opEq:
    case opNe:
    case opGt:
    case opGe:
    case opLt:
    case opLe: {
        bool r;
        // One real operand is enough to compare as doubles. Otherwise both are compared as
        // integers with booleans as 0 and 1, so true 1 eq is true.
        if (a.m_nKind == eReal || b.m_nKind == eReal) {
            const double x = RealValue(a), y = RealValue(b);
            r = nCode == opEq ? x == y : nCode == opNe ? x != y : nCode == opGt ? x > y
              : nCode == opGe ? x >= y : nCode == opLt ? x < y : x <= y;
        } else {
            const int32_t x = IntValue(a), y = IntValue(b);
            r = nCode == opEq ? x == y : nCode == opNe ? x != y : nCode == opGt ? x > y
              : nCode == opGe ? x >= y : nCode == opLt ? x < y : x <= y;
        }
        SetBoolean(a, r);
        --m_nDepth;
        break;
    }
    case opAnd:
    case opOr:
    case opXor:
        // Logical only for two booleans. A mix works bitwise and leaves an integer, which if does
        // not accept as a condition: true 6 and gives 1 & 6 = 0.
        if (a.m_nKind == eBoolean && b.m_nKind == eBoolean) {
            const bool x = a.m_bValue != 0, y = b.m_bValue != 0;
            SetBoolean(a, nCode == opAnd ? (x && y) : nCode == opOr ? (x || y) : (x != y));
        } else {
            const int32_t x = IntValue(a), y = IntValue(b);
            SetInteger(a, nCode == opAnd ? (x & y) : nCode == opOr ? (x | y) : (x ^ y));
        }
        --m_nDepth;
        break;
    case opNot:
        if (b.m_nKind == eBoolean)
            b.m_bValue = b.m_bValue ? 0 : 1;
        else if (b.m_nKind == eInteger)
            b.m_nValue = ~b.m_nValue;
        break;
    case opBitshift: {
        const uint32_t x = static_cast<uint32_t>(IntValue(a));
        // Held in 64 bits so that negating the smallest 32-bit value is defined. The remainders
        // below keep the shift from 0 to 31, as C++ leaves wider ones undefined.
        const int64_t y = IntValue(b);
        if (y > 0)
            SetInteger(a, Wrap(x << (y % 32)));
        else
            SetInteger(a, static_cast<int32_t>(x) >> ((-y) % 32));
        --m_nDepth;
        break;
    }
    case opTrue:
    case opFalse: {
        SItem item{};
        SetBoolean(item, nCode == opTrue);
        s[m_nDepth++] = item;
        break;
    }
    case opIf: {
        if (a.m_nKind != eBoolean || b.m_nKind != eProcedure) {
            BSE_TRACE("E", kComponent, "PostScript: Wrong operands of 'if'");
            return false;
        }
        const bool bRun = a.m_bValue != 0;
        // A copy, because the procedure about to run can overwrite this slot once the depth is
        // lowered.
        const SItem proc = b;
        m_nDepth -= 2;
        // A failure inside the procedure ends only that procedure.
        if (bRun)
            Interpret(proc.m_proc.m_nFirst, proc.m_proc.m_nCount, nLevel + 1);
        break;
    }
    case opIfelse: {
        // The condition lies below both procedures; the deeper procedure runs when it is true, the
        // top one when it is false.
        const SItem& c = s[d - 3];
        if (c.m_nKind != eBoolean || a.m_nKind != eProcedure || b.m_nKind != eProcedure) {
            BSE_TRACE("E", kComponent, "PostScript: Wrong operands of 'ifelse'");
            return false;
        }
        const SItem proc = c.m_bValue ? a : b;
        m_nDepth -= 3;
        Interpret(proc.m_proc.m_nFirst, proc.m_proc.m_nCount, nLevel + 1);
        break;
    }
    case opCopy: {
        // For 1 2 3 2 copy, n is 2 and nRest 3: slots 1 and 2 go to slots 3 and 4, giving 1 2 3 2
        // 3. The first value lands on the count itself, so n has to be read beforehand.
        const int32_t n = IntValue(b);
        const int nRest = d - 1;
        if (b.m_nKind == eProcedure || n < 0 || n > nRest) {
            BSE_TRACE("E", kComponent, "PostScript: Stack underflow");
            return false;
        }
        if (n + d > kStackSize - 1) {
            BSE_TRACE("E", kComponent, "PostScript: Stack overflow");
            return false;
        }
        m_nDepth = nRest;
        for (int i = 0; i < n; ++i)
            s[m_nDepth + i] = s[nRest - n + i];
        m_nDepth += n;
        break;
    }
    case opExch:
        std::swap(a, b);
        break;
    case opPop:
        --m_nDepth;
        break;
    case opDup:
        s[m_nDepth] = s[m_nDepth - 1];
        ++m_nDepth;
        break;
    case opIndex: {
        // Counts down from the value just below the operand: 10 20 30 1 index has nRest 3 and puts
        // slot 1, the 20, in place of the count.
        const int32_t n = IntValue(b);
        const int nRest = d - 1;
        if (b.m_nKind == eProcedure || n < 0 || n >= nRest) {
            BSE_TRACE("E", kComponent, "PostScript: Stack underflow");
            return false;
        }
        b = s[nRest - 1 - n];
        break;
    }
    case opRoll: {
        const int32_t n = IntValue(a);
        const int64_t j = IntValue(b);
        const int nRest = d - 2;
        if (a.m_nKind == eProcedure || b.m_nKind == eProcedure || n > nRest) {
            BSE_TRACE("E", kComponent, "PostScript: Stack underflow");
            return false;
        }
        m_nDepth = nRest;
        // A count of zero or less just drops the two operands.
        if (n >= 1) {
            // Brings j into 0 to n-1, since a remainder can be negative in C++. With x y z and n
            // 3, j 1 gives k 1 and the order z x y; j -1 gives k 2 and y z x.
            const int64_t k = ((j % n) + n) % n;
            SItem* pEnd = s + nRest;
            std::rotate(pEnd - n, pEnd - k, pEnd);
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

bool CCalculator::Run(const double* pInputs, int nInputs, double* pOutputs, int nOutputs) {
    if (m_program.empty())
        return false;
    // Resetting these two is enough to run the object again, as slots from the depth upwards are
    // written before they are read.
    m_nDepth = 0;
    m_nSteps = 0;
    for (int i = 0; i < nInputs; ++i) {
        SItem item{};
        SetReal(item, pInputs[i]);
        if (!Push(item))
            return false;
    }
    const SItem& top = m_program[0];
    if (!Interpret(top.m_proc.m_nFirst, top.m_proc.m_nCount, 1))
        return false;
    // A program in braces compiles to a procedure inside the top level, so the walk above has only
    // pushed it and it is started here. Items outside braces have run by then.
    if (m_nDepth > 0 && m_stack[m_nDepth - 1].m_nKind == eProcedure) {
        const SItem proc = m_stack[--m_nDepth];
        if (!Interpret(proc.m_proc.m_nFirst, proc.m_proc.m_nCount, 2))
            return false;
    }
    // Taken from the top down: with 3 outputs and 2 values left, outputs 2 and 1 are set and
    // output 0 keeps what the caller had there. Values left over below are ignored.
    for (int i = nOutputs - 1; i >= 0 && m_nDepth > 0; --i)
        pOutputs[i] = RealValue(m_stack[--m_nDepth]);
    return true;
}

} // namespace PDF
