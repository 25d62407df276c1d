/*
 * Interprets the content of a page, or a plain block of bytes, and cuts the text it shows into
 * fragments with position, size and direction. GetNextFragment drives the work: it hands out
 * queued fragments first, else runs ProcessNextOperation until text has been shown. That method
 * collects operands, finds the operator and passes it to a handler, which reads the operands from
 * m_operands and the operator from m_operator. Form XObjects are read by setting the current input
 * aside on m_interrupted until the form ends. The pen m_x, m_y stays at the start of an open
 * fragment, while m_dx, m_dy gather the distance shown since.
 */
#include "linearizer/pdtextscan.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "linearizer/pddiag.h"
#include "linearizer/pdfile.h"
#include "linearizer/pdfontutil.h"
#include "linearizer/pdobj.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool IsWhiteByte(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }

// Looks at the first byte only. The scanner delivers numbers as words, and ReadToken uses this
// test to turn them into eInteger tokens, so that kind also covers reals such as .5 or -3.2.
bool IsNumberWord(const PDString& t) {
    if (t.Length() == 0)
        return false;
    const unsigned char c = t[0];
    return c == '-' || c == '.' || c == '+' || (c >= '0' && c <= '9');
}

// The text operators after which operands do not end an inline image.
bool KeepsImageOpen(const PDString& w) {
    static const char* const kWords[] = {"\"", "'", "ET", "T*", "TL", "Tf", "Tj", "Tm", "Tr", "Ts", "Tw", "Tz"};
    for (const char* k : kWords)
        if (w.Compare(k) == 0)
            return true;
    return false;
}

// The decoded /Contents of a page, each stream followed by one space.
PDString GatherContents(PDFile* file, PDObj* page) {
    PDString text;
    const PDDict* dict = page != nullptr ? PDDictOf(page->Value()) : nullptr;
    if (file == nullptr || dict == nullptr)
        return text;
    // A stream that cannot be loaded is left out. The space keeps the last word of one stream
    // apart from the first word of the next.
    auto add = [&](std::int64_t number) {
        PDObjHandle h(file, number);
        PDStream s;
        if (h.Get() != nullptr && s.Load(h.Get())) {
            text.Append(s.m_data);
            text.AppendChar(' ');
        }
    };
    const PDValue* contents = dict->GetAt(9);
    // When the reference leads to an array, contents points into the value of the object set in h,
    // so h has to outlive the loop over the elements.
    PDObjHandle h(file, 0);
    if (contents != nullptr && contents->Type() == PDValue::eReference) {
        h.Set(contents->Number());
        const PDValue* v = h.Get() != nullptr ? h->Value() : nullptr;
        if (v != nullptr && v->Type() == PDValue::eArray)
            contents = v;
        else if (v != nullptr) {
            add(contents->Number());
            return text;
        }
    }
    if (contents != nullptr && contents->Type() == PDValue::eArray)
        for (const PDValue* e = contents->First(); e != nullptr; e = e->Next())
            if (e->Type() == PDValue::eReference)
                add(e->Number());
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void PDText_BufInput::Reset(const void* data, std::int64_t length) {
    m_base = static_cast<const unsigned char*>(data);
    m_length = m_base != nullptr && length > 0 ? length : 0;
    m_saved = 0;
    Seek(0);
}

// Moves the window to an offset, cut to the range 0 to m_length. The current position is m_offset
// + m_pos throughout, which is why m_pos starts again at 0.
void PDText_BufInput::Seek(std::int64_t offset) {
    if (offset < 0)
        offset = 0;
    if (offset > m_length)
        offset = m_length;
    m_offset = offset;
    m_data = m_base != nullptr ? m_base + offset : nullptr;
    m_pos = 0;
    const std::int64_t left = m_length - offset;
    m_limit = static_cast<std::int32_t>(left < kWindow ? left : kWindow);
}

void PDText_BufInput::RestorePosition() { Seek(m_saved); }

// Bytes left in the window are used up first. Otherwise the window moves on to the current
// position, and an empty window there means the end of the data.
bool PDText_BufInput::FillBuffer() {
    if (m_pos < m_limit)
        return true;
    Seek(m_offset + m_pos);
    return m_limit > 0;
}

PDText_PageInput::PDText_PageInput(std::unique_ptr<PDStream> stream, PDObj* owner, std::int64_t number)
    : m_stream(std::move(stream)), m_owner(owner), m_number(number) {
    // The input reads directly from the buffer of the stream it owns, so m_data of that stream
    // must not be changed or grown while the input is in use.
    if (m_stream != nullptr)
        Reset(m_stream->m_data.Data(), m_stream->m_data.Length());
}

// GetNextFragment hands out queued fragments through this copy, so a field added to PDTextFragment
// has to be copied here too, or it is lost on that path.
void PDTextFragment::CopyFrom(const PDTextFragment& other) {
    Assign(other);
    std::memcpy(m_matrix, other.m_matrix, sizeof m_matrix);
    m_fontName = other.m_fontName;
    m_height = other.m_height;
    m_width = other.m_width;
    m_direction = other.m_direction;
    m_bold = other.m_bold;
    m_italic = other.m_italic;
    m_spaceWidth = other.m_spaceWidth;
}

bool TokenFIFO::Push(PDTextFragment* fragment) {
    // Ownership is taken before the check, so a fragment refused by a full queue is deleted and
    // the caller must not touch it after the call.
    std::unique_ptr<PDTextFragment> f(fragment);
    if (Count() >= kPDMaxQueuedFragments) {
        PDReport("TokenFIFO: capacity exceeded\n");
        return false;
    }
    m_items.push_back(std::move(f));
    return true;
}

std::unique_ptr<PDTextFragment> TokenFIFO::Pop() {
    if (m_items.empty())
        return nullptr;
    std::unique_ptr<PDTextFragment> f = std::move(m_items.front());
    m_items.pop_front();
    return f;
}

// ---------------------------------------------------------------------------------------------

const char* const PDTextScanner::kOperators[kOperatorCount] = {
    "\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI", "EMC", "ET", "EX", "F",  "G",
    "GS", "ID", "J",  "K",  "M",   "MP", "Q",   "RG", "S",  "SC", "SCN", "T*", "TD", "TJ", "TL", "Tc", "Td", "Tf",
    "Tj", "Tm", "Tr", "Ts", "Tw",  "Tz", "W",   "W*", "b",  "b*", "c",  "cm", "cs",  "d",  "d0", "d1", "f",  "f*",
    "g",  "gs", "h",  "i",  "j",   "k",  "l",   "m",  "n",  "q",  "re", "rg", "ri",  "s",  "sc", "scn", "sh", "v",
    "w",  "y"};

// A binary search over the range from lower up to but excluding upper. It relies on kOperators
// being in strcmp order, where capitals come before small letters: "DP" stands before "Do". An
// unknown word gives kOperatorCount, which is not a valid index into the table.
int PDTextScanner::OperatorIndex(const char* word) {
    int lower = 0, upper = kOperatorCount;
    while (lower < upper) {
        const int middle = (lower + upper) / 2;
        const int c = std::strcmp(kOperators[middle], word);
        if (c == 0)
            return middle;
        if (c < 0)
            lower = middle + 1;
        else
            upper = middle;
    }
    return kOperatorCount;
}

// The bytes are copied into a stream of the scanner's own. Without a page there are no resources,
// and GetFont answers the Helvetica metrics for any name.
PDTextScanner::PDTextScanner(const void* bytes, std::int64_t length) {
    auto stream = std::make_unique<PDStream>();
    stream->m_data.Append(bytes, length > 0 ? length : 0);
    m_input = std::make_unique<PDText_PageInput>(std::move(stream), nullptr, 0);
}

PDTextScanner::PDTextScanner(PDObj* page) : m_page(page) {
    PDFile* file = page != nullptr ? page->m_file : nullptr;
    const PDDict* dict = page != nullptr ? PDDictOf(page->Value()) : nullptr;
    // m_input then stays null, and GetNextFragment answers false from the first call on.
    if (file == nullptr || dict == nullptr || dict->GetAt(9) == nullptr)
        return;
    auto stream = std::make_unique<PDStream>();
    stream->m_data = GatherContents(file, page);
    // The page's own input carries number 0, which OnXObject leaves out of its test for forms
    // drawn inside themselves.
    m_input = std::make_unique<PDText_PageInput>(std::move(stream), page, 0);
}

PDTextScanner::~PDTextScanner() = default;

PDFile* PDTextScanner::File() const { return m_page != nullptr ? m_page->m_file : nullptr; }

bool PDTextScanner::GetNextFragment(PDTextFragment& out) {
    if (m_input == nullptr)
        return false;
    if (m_queue.Count() == 0) {
        if (!m_inFragment) {
            // Stops right after the operation that showed text, so FillFragment below still sees
            // the font, size and matrices in force for it.
            while (!m_inFragment && m_queue.Count() == 0 && ProcessNextOperation()) {
            }
        }
        if (m_queue.Count() == 0) {
            if (!m_inFragment)
                return false;
            FillFragment(out);
            m_inFragment = false;
            m_open.ClearRun();
            return true;
        }
    }
    // A TJ array can leave several fragments in the queue and one more open. The queue is emptied
    // first, which keeps the order of the content; the open one follows on a later call.
    std::unique_ptr<PDTextFragment> f = m_queue.Pop();
    out.CopyFrom(*f);
    return true;
}

// Goes back from a finished form to the content around it. The caller has to make sure that
// m_interrupted is not empty.
void PDTextScanner::EndInput() {
    std::unique_ptr<PDText_PageInput> outer = std::move(m_interrupted.back());
    m_interrupted.pop_back();
    m_input = std::move(outer);
    m_state.m_charSpacing = m_input->m_charSpacing;
    m_state.m_wordSpacing = m_input->m_wordSpacing;
    m_state.m_scale = m_input->m_scale;
    m_leading = m_input->m_leading;
    if (m_input->m_pushedMatrix) {
        m_input->m_pushedMatrix = false;
        // OnXObject saved the graphics state before entering the form. OnStateStack picks its
        // action from m_operator, so the matching Q is run by setting that first.
        m_operator = OperatorIndex("Q");
        ClearOperands();
        OnStateStack();
    }
}

bool PDTextScanner::ProcessNextOperation() {
    std::unique_ptr<PDStreamToken> token;
    for (;;) {
        token.reset(ReadToken());
        if (token != nullptr)
            break;
        // The end of a form only leads back to the input around it, and reading goes on there. The
        // scan is over when the outermost input ends.
        if (m_interrupted.empty())
            return false;
        EndInput();
    }
    if (token->m_kind != PDScan::eWord) {
        m_operands.push_back(std::move(token));
        // Operands are counted from the last one, so the oldest is the one to drop when content
        // piles up more than the limit.
        if (static_cast<int>(m_operands.size()) > kPDMaxOperands)
            m_operands.pop_front();
        return true;
    }
    m_operator = OperatorIndex(token->m_text.Data());
    bool result = true;
    const char* op = m_operator < kOperatorCount ? kOperators[m_operator] : "";
    // A name in these lists has an effect only if kOperators holds it too, because op is taken
    // from that table. Entries of the table that are in no list, such as ET and BX, go to
    // OnOtherOperator.
    static const char* const kText[] = {"\"", "'", "T*", "TD", "TJ", "TL", "Tc", "Td", "Tf", "Tj", "Tm", "Tr", "Ts", "Tw", "Tz"};
    static const char* const kStack[] = {"Q", "cm", "q"};
    static const char* const kObject[] = {"BI", "BT", "EI", "EMC", "sh"};
    static const char* const kColor[] = {"CS", "G", "K", "RG", "SC", "SCN", "cs", "g", "k", "rg", "sc", "scn"};
    static const char* const kState[] = {"J", "M", "d", "gs", "i", "j", "ri", "w"};
    static const char* const kPath[] = {"c", "h", "l", "m", "re", "v", "y"};
    static const char* const kPaint[] = {"B", "B*", "F", "S", "b", "b*", "f", "f*", "n", "s"};
    static const char* const kClip[] = {"W", "W*"};
    static const char* const kMarked[] = {"BDC", "BMC", "DP", "EX", "MP"};
    auto in = [&](const char* const* list, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (std::strcmp(list[i], op) == 0)
                return true;
        return false;
    };
#define PD_IN(list) in(list, sizeof(list) / sizeof(list[0]))
    if (m_operator == kOperatorCount)
        result = OnOtherOperator();
    else if (PD_IN(kText))
        result = OnTextOperator();
    else if (PD_IN(kStack))
        result = OnStateStack();
    else if (std::strcmp(op, "Do") == 0) {
        // Do without a name before it, or with a name that is not found, is passed over and the
        // scan continues.
        PDObj* xobject = nullptr;
        if (!m_operands.empty() && m_operands.back()->m_kind == PDScan::eName)
            xobject = GetResource(13, m_operands.back()->m_text.Data());
        result = xobject != nullptr ? OnXObject(xobject) : true;
    } else if (PD_IN(kObject))
        result = OnTextObject();
    else if (PD_IN(kColor))
        result = OnColorOperator();
    else if (PD_IN(kState))
        result = OnStateOperator();
    else if (PD_IN(kPath))
        result = OnPathOperator();
    else if (PD_IN(kPaint))
        result = OnPaintOperator();
    else if (PD_IN(kClip))
        result = OnClipOperator();
    else if (PD_IN(kMarked))
        result = OnMarkedContent();
    else
        result = OnOtherOperator();
#undef PD_IN
    // Operands belong to one operator, so they are dropped after unknown operators as well;
    // otherwise they would shift what the next handler reads.
    ClearOperands();
    return result;
}

void PDTextScanner::ClearOperands() { m_operands.clear(); }

// Index 0 is the operand nearest to the operator: in "1 0 0 1 72 700 Tm" Operand(0) is 700 and
// Operand(5) is 1. A missing operand or one that is no number counts as 0.
double PDTextScanner::Operand(int fromTop) const {
    const int n = static_cast<int>(m_operands.size());
    if (fromTop < 0 || fromTop >= n)
        return 0;
    const PDStreamToken* t = m_operands[static_cast<std::size_t>(n - 1 - fromTop)].get();
    if (t->m_kind != PDScan::eInteger)
        return 0;
    return PDParseReal(t->m_text.Data(), t->m_text.Length());
}

// Returns a new token that the caller owns. Null means the end of the input or, with a depth above
// 0, the bracket that closes the array being read.
PDStreamToken* PDTextScanner::ReadToken(int depth) {
    // ReadInlineImage has already consumed the EI together with the data, so the word is supplied
    // here on the next call.
    if (m_pendingEI) {
        m_pendingEI = false;
        return new PDStreamToken(PDScan::eWord, PDString("EI"));
    }
    PDScan& scan = m_input->m_scan;
    for (;;) {
        scan.GetToken();
        switch (scan.m_kind) {
        case PDScan::eEnd:
            if (scan.AtInputEnd())
                return nullptr;
            continue; // a stray byte
        case PDScan::eCloseArray:
            if (depth > 0)
                return nullptr;
            PDReport("unexpected token %d %s\n", scan.m_kind, scan.m_text);
            continue;
        case PDScan::eReference:
        case PDScan::eObjHeader:
        case 8:
        case PDScan::eBackslash:
            PDReport("unexpected token %d %s\n", scan.m_kind, scan.m_text);
            continue;
        case PDScan::eOpenArray: {
            auto* array = new PDStreamToken(PDScan::eOpenArray, scan.m_text);
            // Each nested array is a recursive call, so this limit bounds the use of the stack.
            if (depth >= kPDMaxContentArrayDepth) {
                PDReport("content arrays nest too deep\n");
                return array;
            }
            while (PDStreamToken* e = ReadToken(depth + 1))
                array->m_children.Add(e);
            return array;
        }
        case PDScan::eWord:
            if (IsNumberWord(scan.m_text))
                return new PDStreamToken(PDScan::eInteger, scan.m_text);
            // Image data are not tokens, so BI has to be caught here, before the scanner runs into
            // them.
            if (depth == 0 && scan.m_text.Compare("BI") == 0)
                return ReadInlineImage();
            return new PDStreamToken(PDScan::eWord, scan.m_text);
        default:
            return new PDStreamToken(scan.m_kind, scan.m_text);
        }
    }
}

// Skips a whole inline image and returns BI, with EI to follow from m_pendingEI. How the end is
// found depends on whether the outermost filter is ASCII85, because those data have an end mark of
// their own.
PDStreamToken* PDTextScanner::ReadInlineImage() {
    PDScan& scan = m_input->m_scan;
    PDText_PageInput& input = *m_input;
    bool ascii85 = false;
    bool filterKey = false;
    bool inFilterArray = false;
    bool firstInArray = false;
    // The dictionary up to ID.
    for (;;) {
        scan.GetToken();
        if (scan.m_kind == PDScan::eEnd && scan.AtInputEnd())
            return new PDStreamToken(PDScan::eWord, PDString("BI"));
        if (scan.m_kind == PDScan::eWord && scan.m_text.Compare("ID") == 0)
            break;
        const bool a85 = scan.m_kind == PDScan::eName &&
                         (scan.m_text.Compare("/A85") == 0 || scan.m_text.Compare("/ASCII85Decode") == 0);
        // Only the first filter describes the bytes as they stand in the content. "/F [/A85 /Fl]"
        // sets ascii85 and "/F [/Fl /A85]" does not; filterKey is true just for the token right
        // after the key.
        if (filterKey && scan.m_kind == PDScan::eOpenArray) {
            inFilterArray = true;
            firstInArray = true;
            filterKey = false;
            continue;
        }
        if ((filterKey || (inFilterArray && firstInArray)) && a85)
            ascii85 = true;
        firstInArray = false;
        if (scan.m_kind == PDScan::eCloseArray)
            inFilterArray = false;
        filterKey = scan.m_kind == PDScan::eName && (scan.m_text.Compare("/F") == 0 || scan.m_text.Compare("/Filter") == 0);
    }
    // The data: the byte after ID (one white-space byte) is the scanner's look-ahead.
    std::int64_t kept = 0;
    auto keep = [&](int c) {
        if (c != '\r' && c != '\n' && c != ' ')
            ++kept;
    };
    if (!scan.AtInputEnd() && !IsWhiteByte(scan.m_ch))
        keep(scan.m_ch);
    if (ascii85) {
        int c;
        while ((c = input.GetByte()) >= 0) {
            if (c != '~') {
                keep(c);
                continue;
            }
            int d;
            while ((d = input.GetByte()) >= 0 && IsWhiteByte(d)) {
            }
            if (d == '>' || d < 0)
                break;
        }
        // White space, then the E of EI.
        int e;
        while ((e = input.GetByte()) >= 0 && IsWhiteByte(e)) {
        }
        if (e == 'E' && input.GetByte() != 'I')
            input.Seek(input.Tell() - 1);
    } else {
        int prev2 = -1, prev1 = -1, c;
        while ((c = input.GetByte()) >= 0) {
            if (prev2 == 'E' && prev1 == 'I' && IsWhiteByte(c) && InlineImageEndsHere())
                break;
            prev2 = prev1;
            prev1 = c;
            keep(c);
        }
    }
    // The data were read past the scanner, so the character it holds ahead is out of date. A space
    // takes its place, and the next token starts at the input's current position.
    scan.SetLookahead(' ', input.AtEnd());
    m_pendingEI = true;
    return new PDStreamToken(PDScan::eWord, PDString("BI"));
}

// Answers whether plausible content follows the EI just read. The first operator decides: "Q"
// right after it ends the image, and so does "1 0 0 1 5 5 cm", while an unknown word or "12 Tr"
// means that the data go on. The position of the input itself does not move.
bool PDTextScanner::InlineImageEndsHere() {
    // The tokens after a candidate EI are looked at in a bounded window of their own, so that
    // binary data cannot make the search run far.
    PDText_PageInput& input = *m_input;
    const std::int64_t pos = input.Tell();
    const PDString& block = input.m_stream->m_data;
    const std::int64_t left = block.Length() - pos;
    if (left <= 0)
        return true;
    PDText_BufInput window(block.Data() + pos, left < 4096 ? left : 4096);
    PDScan look(&window, false);
    int operands = 0;
    for (int i = 0; i < 64; ++i) {
        look.GetToken();
        // Running out of tokens counts as the end of the image only when the window reached the
        // end of the content. In a window cut off at 4096 bytes, or at a stray byte, it does not.
        if (look.m_kind == PDScan::eEnd)
            return look.AtInputEnd() && window.Remaining() <= 0 && left <= 4096;
        if (look.m_kind == PDScan::eWord && !IsNumberWord(look.m_text)) {
            if (OperatorIndex(look.m_text.Data()) == kOperatorCount)
                return false;
            // With no operands before it, only an operator that can sensibly stand alone after an
            // image is accepted, since short words turn up easily in binary data.
            if (operands == 0) {
                static const char* const kAfter[] = {"BT", "Q", "q", "EMC", "BI"};
                for (const char* w : kAfter)
                    if (look.m_text.Compare(w) == 0)
                        return true;
                return false;
            }
            return !KeepsImageOpen(look.m_text);
        }
        ++operands;
    }
    return false;
}

// Updates the text state or shows text. Missing operands read as 0, a missing string shows
// nothing, and operators without a branch here, such as Tr and Ts, change nothing.
bool PDTextScanner::OnTextOperator() {
    const char* op = kOperators[m_operator];
    auto stringAt = [&](int fromTop) -> const PDStreamToken* {
        const int n = static_cast<int>(m_operands.size());
        if (fromTop >= n)
            return nullptr;
        const PDStreamToken* t = m_operands[static_cast<std::size_t>(n - 1 - fromTop)].get();
        return t->m_kind == PDScan::eString ? t : nullptr;
    };
    if (std::strcmp(op, "Tc") == 0) {
        m_state.m_charSpacing = Operand(0);
    } else if (std::strcmp(op, "Tw") == 0) {
        m_state.m_wordSpacing = Operand(0);
    } else if (std::strcmp(op, "Tz") == 0) {
        m_state.m_scale = Operand(0);
    } else if (std::strcmp(op, "TL") == 0) {
        m_leading = Operand(0);
    } else if (std::strcmp(op, "Tf") == 0) {
        // Size and font name are only noted; the font itself is looked up when text is shown.
        m_state.m_size = Operand(0);
        const int n = static_cast<int>(m_operands.size());
        if (n >= 2 && m_operands[static_cast<std::size_t>(n - 2)]->m_kind == PDScan::eName)
            SetFontName(m_operands[static_cast<std::size_t>(n - 2)]->m_text.Data());
    } else if (std::strcmp(op, "Td") == 0) {
        MoveText(Operand(1), Operand(0));
    } else if (std::strcmp(op, "TD") == 0) {
        // "0 -14 TD" sets the leading to 14, so a following T* moves down by the same 14.
        m_leading = -Operand(0);
        MoveText(Operand(1), Operand(0));
    } else if (std::strcmp(op, "T*") == 0) {
        MoveText(0, -m_leading);
    } else if (std::strcmp(op, "Tm") == 0) {
        for (int i = 0; i < 6; ++i)
            m_tm[i] = Operand(5 - i);
        m_x = m_tm[4];
        m_y = m_tm[5];
    } else if (std::strcmp(op, "Tj") == 0) {
        if (const PDStreamToken* s = stringAt(0))
            ShowText(*s);
    } else if (std::strcmp(op, "'") == 0) {
        MoveText(0, -m_leading);
        if (const PDStreamToken* s = stringAt(0))
            ShowText(*s);
    } else if (std::strcmp(op, "\"") == 0) {
        // The operands are word spacing, character spacing and string, in that order. Both
        // spacings stay in force for later text.
        m_state.m_wordSpacing = Operand(2);
        m_state.m_charSpacing = Operand(1);
        MoveText(0, -m_leading);
        if (const PDStreamToken* s = stringAt(0))
            ShowText(*s);
    } else if (std::strcmp(op, "TJ") == 0) {
        const PDStreamToken* array = m_operands.empty() ? nullptr : m_operands.back().get();
        if (array == nullptr || array->m_kind != PDScan::eOpenArray)
            return true;
        if (array->m_children.Count() == 0)
            PDReport("operator TJ has empty list\n");
        // Strings in the array extend the same open fragment, unless a number between them makes
        // AdjustTJ close it. A number n moves by -n / 1000 of the font size, so -250 moves forward
        // by a quarter.
        for (int i = 0; i < array->m_children.Count(); ++i) {
            const PDStreamToken* e = array->m_children[i];
            if (e->m_kind == PDScan::eString)
                ShowText(*e);
            else if (e->m_kind == PDScan::eInteger)
                AdjustTJ(-PDParseReal(e->m_text.Data(), e->m_text.Length()) / 1000);
            else
                PDReport("unexpected token in TJ list encountered: %s\n", e->m_text);
        }
    }
    return true;
}

// Moves the start of the line in the units of the text matrix and puts the pen there. With the
// matrix 2 0 0 2 100 700, a move by 10 and -5 leads to 120, 690. Both sums are formed before m_tm
// is changed.
void PDTextScanner::MoveText(double tx, double ty) {
    const double x = m_tm[0] * tx + m_tm[2] * ty + m_tm[4];
    const double y = m_tm[1] * tx + m_tm[3] * ty + m_tm[5];
    m_tm[4] = x;
    m_tm[5] = y;
    m_x = x;
    m_y = y;
}

// BT resets the text matrix and the pen, while font, size and spacings carry over from earlier
// text.
bool PDTextScanner::OnTextObject() {
    if (std::strcmp(kOperators[m_operator], "BT") == 0) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        std::memcpy(m_tm, identity, sizeof m_tm);
        m_x = m_y = 0;
        m_fontNumber = 0;
    }
    return true;
}

// Also called by OnXObject and EndInput, which set m_operator and the operands by hand to get the
// effect of q, cm and Q.
bool PDTextScanner::OnStateStack() {
    const char* op = kOperators[m_operator];
    if (std::strcmp(op, "cm") == 0) {
        double m[6];
        for (int i = 0; i < 6; ++i)
            m[i] = Operand(5 - i);
        const double* c = m_ctm;
        // The new matrix is applied before the old one. A scaling by 2 inside a shift by 10, 20
        // gives 2 0 0 2 10 20, so the point 1, 1 lands on 12, 22.
        const double r[6] = {m[0] * c[0] + m[1] * c[2],        m[0] * c[1] + m[1] * c[3],
                             m[2] * c[0] + m[3] * c[2],        m[2] * c[1] + m[3] * c[3],
                             m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
        std::memcpy(m_ctm, r, sizeof m_ctm);
    } else if (std::strcmp(op, "q") == 0) {
        if (static_cast<int>(m_ctmStack.size()) >= kPDMaxSavedStates) {
            // Saves beyond the limit are only counted. The same number of Q operators is then
            // skipped, so that the remaining ones still meet the states they belong to.
            ++m_ignoredSaves;
            return true;
        }
        std::array<double, 6> saved;
        std::memcpy(saved.data(), m_ctm, sizeof m_ctm);
        m_ctmStack.push_back(saved);
        SSavedText t{m_state, m_leading, {}, m_font, m_fontResource, m_fontNumber};
        std::memcpy(t.m_tm, m_tm, sizeof m_tm);
        m_textStack.push_back(t);
    } else if (std::strcmp(op, "Q") == 0) {
        if (m_ignoredSaves > 0) {
            --m_ignoredSaves;
            return true;
        }
        // The two stacks are pushed and popped together, so both have the same depth. A Q without
        // its q is reported and leaves the state alone.
        if (m_ctmStack.empty() || m_textStack.empty()) {
            PDReport("PDArr::Take - m_count is 0\n");
            return true;
        }
        std::memcpy(m_ctm, m_ctmStack.back().data(), sizeof m_ctm);
        m_ctmStack.pop_back();
        // A reference into the stack, so everything has to be copied out before pop_back.
        const SSavedText& t = m_textStack.back();
        m_state = t.m_state;
        m_leading = t.m_leading;
        std::memcpy(m_tm, t.m_tm, sizeof m_tm);
        m_font = t.m_font;
        m_fontResource = t.m_fontResource;
        m_fontNumber = t.m_fontNumber;
        m_textStack.pop_back();
    }
    return true;
}

// Prepares a form for reading and makes it the current input; its operators are run by later calls
// of ProcessNextOperation. Images and forms that cannot be entered return true, so the scan simply
// goes on behind them.
bool PDTextScanner::OnXObject(PDObj* object) {
    const PDDict* dict = object != nullptr ? PDDictOf(object->Value()) : nullptr;
    if (dict == nullptr || PDIsName(dict->Get("/Subtype"), "/Image"))
        return true;
    // A form drawn inside itself, or nested too deep, is not entered.
    const std::int64_t number = object->m_number;
    // Compares object numbers with the current input and with those set aside, which also catches
    // two forms that draw each other.
    bool active = m_input->m_number == number && number != 0;
    for (const auto& i : m_interrupted)
        active = active || (i->m_number == number && number != 0);
    if (active || static_cast<int>(m_interrupted.size()) >= kPDMaxFormDepth) {
        PDReport("form XObject %d not entered: %s\n", number, active ? "drawn inside itself" : "nested too deep");
        return true;
    }
    auto stream = std::make_unique<PDStream>();
    // Loaded before the state is saved, so a failure leaves nothing to undo.
    if (!stream->Load(object))
        return true;
    // A form is drawn inside a saved graphics state (q before it, Q after it), so that what it
    // changes of the CTM or the font does not leak into the content after it.
    const int op = m_operator;
    m_operator = OperatorIndex("q");
    OnStateStack();
    PDObjHandle h(File(), 0);
    const PDValue* matrix = PDResolveValue(dict->Get("/Matrix"), h);
    if (matrix != nullptr && matrix->Type() == PDValue::eArray) {
        // Starts from the identity, so a matrix array with fewer than six entries keeps the
        // identity's values for the rest.
        double m[6] = {1, 0, 0, 1, 0, 0};
        int i = 0;
        for (const PDValue* e = matrix->First(); e != nullptr && i < 6; e = e->Next())
            m[i++] = e->GetReal();
        ClearOperands();
        for (double v : m) {
            char buffer[64];
            // 17 significant digits bring a double back unchanged when Operand parses the text
            // again.
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            m_operands.push_back(std::make_unique<PDStreamToken>(PDScan::eInteger, PDString(buffer)));
        }
        m_operator = OperatorIndex("cm");
        OnStateStack();
        ClearOperands();
    }
    m_operator = op;
    const bool pushed = true;
    // EndInput reads these values back from the outer input once the form has ended.
    m_input->m_charSpacing = m_state.m_charSpacing;
    m_input->m_wordSpacing = m_state.m_wordSpacing;
    m_input->m_scale = m_state.m_scale;
    m_input->m_leading = m_leading;
    m_input->m_pushedMatrix = pushed;
    // The current input has to be set aside before m_input gets the form, since the assignment
    // would otherwise destroy it.
    m_interrupted.push_back(std::move(m_input));
    m_input = std::make_unique<PDText_PageInput>(std::move(stream), object, number);
    return true;
}

// Searches from the innermost input outwards; the back of m_interrupted is the nearest one around
// the current form.
PDObj* PDTextScanner::FindResourceOwner() {
    auto has = [](const PDText_PageInput* i) {
        const PDDict* d = i != nullptr && i->m_owner != nullptr ? PDDictOf(i->m_owner->Value()) : nullptr;
        return d != nullptr && d->GetAt(7) != nullptr;
    };
    if (has(m_input.get()))
        return m_input->m_owner;
    for (auto it = m_interrupted.rbegin(); it != m_interrupted.rend(); ++it)
        if (has(it->get()))
            return (*it)->m_owner;
    // A page may inherit its resources from the page tree.
    return m_page;
}

namespace {

// The named entry of a resource category of one owner, or none.
PDObj* NamedResource(PDFile* file, PDObj* owner, int category, const char* name) {
    const PDDict* resources = file->GetResources(owner, false);
    if (resources == nullptr)
        return nullptr;
    const PDValue* group = resources->GetAt(category);
    if (group != nullptr && group->Type() == PDValue::eReference) {
        PDObj* g = file->GetObject(group->Number());
        group = g != nullptr ? g->Value() : nullptr;
    }
    const PDDict* groupDict = PDDictOf(group);
    const PDValue* entry = groupDict != nullptr ? groupDict->Get(name) : nullptr;
    // Only entries that are references count; a resource written directly into the dictionary is
    // not found.
    if (entry == nullptr || entry->Type() != PDValue::eReference)
        return nullptr;
    return file->GetObject(entry->Number());
}

} // namespace

PDObj* PDTextScanner::GetResource(int category, const char* name) {
    PDFile* file = File();
    if (file == nullptr || name == nullptr)
        return nullptr;
    if (PDObj* owner = FindResourceOwner())
        if (PDObj* found = NamedResource(file, owner, category, name))
            return found;
    // A name the nearest resources lack is looked up in the enclosing ones, as viewers do.
    std::unordered_set<PDObj*> tried;
    // Each owner is searched once. The nearest one has just failed, so it is entered in the set
    // beforehand.
    tried.insert(FindResourceOwner());
    auto look = [&](PDObj* owner) -> PDObj* {
        if (owner == nullptr || !tried.insert(owner).second)
            return nullptr;
        const PDDict* d = PDDictOf(owner->Value());
        // Only the page is searched without an entry of its own, because it can inherit its
        // resources.
        if (owner != m_page && (d == nullptr || d->GetAt(7) == nullptr))
            return nullptr;
        return NamedResource(file, owner, category, name);
    };
    if (PDObj* found = look(m_input->m_owner))
        return found;
    for (auto it = m_interrupted.rbegin(); it != m_interrupted.rend(); ++it)
        if (PDObj* found = look((*it)->m_owner))
            return found;
    return look(m_page);
}

// Follows a reference for the category and one for the entry. A colour space that is not an array,
// such as a plain name, gives null.
const PDValue* PDTextScanner::GetColorSpace(const char* name) {
    PDFile* file = File();
    PDObj* owner = FindResourceOwner();
    const PDDict* resources = file != nullptr && owner != nullptr ? file->GetResources(owner, false) : nullptr;
    if (resources == nullptr || name == nullptr)
        return nullptr;
    const PDValue* group = resources->Get("/ColorSpace");
    if (group != nullptr && group->Type() == PDValue::eReference) {
        PDObj* g = file->GetObject(group->Number());
        group = g != nullptr ? g->Value() : nullptr;
    }
    const PDDict* groupDict = PDDictOf(group);
    const PDValue* space = groupDict != nullptr ? groupDict->Get(name) : nullptr;
    if (space != nullptr && space->Type() == PDValue::eReference) {
        PDObj* o = file->GetObject(space->Number());
        space = o != nullptr ? o->Value() : nullptr;
    }
    return space != nullptr && space->Type() == PDValue::eArray ? space : nullptr;
}

// Looks at the resources of the given page alone and not at those of forms. 0 means not found.
std::int64_t PDTextScanner::GetFontNumber(PDObj* page, const char* name) {
    PDFile* file = page != nullptr ? page->m_file : nullptr;
    if (file == nullptr || name == nullptr)
        return 0;
    PDObj* font = NamedResource(file, page, 11, name);
    return font != nullptr ? font->m_number : 0;
}

PDFontData* PDTextScanner::GetFont(const char* name) {
    if (m_page == nullptr)
        return PDStandardFonts::s_metrics[PDStandardFonts::eHelvetica];
    PDObj* font = GetResource(11, name);
    if (font == nullptr)
        return nullptr;
    // Set even if the font cannot be loaded afterwards, so the number tells which object was asked
    // for.
    m_fontNumber = font->m_number;
    if (m_fonts == nullptr)
        m_fonts = std::make_unique<PDFontDict>();
    return m_fonts->GetFont(File(), font->m_number);
}

// Dropping m_font makes the next ShowText look the name up again, in the resources that apply at
// that point.
void PDTextScanner::SetFontName(const char* name) {
    m_fontResource = name;
    m_font = nullptr;
    m_fontNumber = 0;
}

void PDTextScanner::ShowText(const PDStreamToken& string) {
    // A new fragment starts at the pen. m_x and m_y stay there until it is filled, and only m_dx
    // and m_dy grow.
    if (!m_inFragment) {
        m_open.ClearRun();
        m_inFragment = true;
        m_dx = m_dy = 0;
    }
    PDString bytes;
    PDDecodeString(string.m_text.Data(), string.m_text.Length(), true, bytes);
    if (m_font == nullptr && (m_fontResource.Length() > 0 || m_page == nullptr))
        m_font = GetFont(m_fontResource.Data());
    PDText run;
    if (m_font == nullptr) {
        // Without a font the text is kept but has no widths, so the pen does not move.
        run.SetFromString(bytes);
    } else {
        m_fontName = m_font->Name();
        m_font->MeasureText(bytes, run, &m_state, nullptr);
        const double w = run.GetTotalWidth();
        // The width runs along the text's x axis, so the first two matrix entries turn it into a
        // movement of the pen.
        m_dx += m_tm[0] * w;
        m_dy += m_tm[1] * w;
    }
    m_open.Append(run);
}

void PDTextScanner::AdjustTJ(double t) {
    const double o = m_state.m_size * t;
    if (m_inFragment) {
        // t is a share of the font size. With no character spacing, -600 in the array gives 0.6
        // and starts a new fragment, while -250 gives 0.25 and only widens the space after the
        // last character, by 3 at size 12.
        if (std::fabs(t + m_state.m_charSpacing) > 0.5) {
            // Has to come before the pen moves, as the fragment takes its position from m_x and
            // m_y.
            Flush();
            m_x += m_tm[0] * o;
            m_y += m_tm[1] * o;
        } else {
            m_dx += m_tm[0] * o;
            m_dy += m_tm[1] * o;
            m_open.SetSpacing(-1, m_open.GetSpacing(-1) + o);
        }
        return;
    }
    m_x += m_tm[0] * o;
    m_y += m_tm[1] * o;
}

void PDTextScanner::Flush() {
    if (m_inFragment) {
        auto* f = new PDTextFragment();
        FillFragment(*f);
        m_queue.Push(f);
    }
    m_inFragment = false;
    // After a fill these add nothing, because FillFragment has already moved the pen and set both
    // distances to 0.
    m_x += m_dx;
    m_y += m_dy;
    m_dx = m_dy = 0;
    m_open.ClearRun();
}

// Describes the open text in page coordinates, then moves the pen to its end. Because of that last
// step it may run only once for a fragment.
void PDTextScanner::FillFragment(PDTextFragment& out) {
    const double A = m_ctm[0], B = m_ctm[1], C = m_ctm[2], D = m_ctm[3], E = m_ctm[4], F = m_ctm[5];
    const double* tm = m_tm;
    const double a = A * tm[0] + B * tm[2], b = A * tm[1] + B * tm[3];
    const double c = C * tm[0] + D * tm[2], d = C * tm[1] + D * tm[3];
    const double sv = std::sqrt(c * c + d * d);
    const double sh = std::sqrt(a * a + b * b);
    double h = m_state.m_size;
    if (m_font != nullptr) {
        double H = m_font->m_fontBBox[3];
        // When the box reaches further below the baseline than above it, its full height is used:
        // -900 and 100 give 1000. A height that is not positive counts as 1.
        if (m_font->m_fontBBox[1] + m_font->m_fontBBox[3] < 0)
            H = m_font->m_fontBBox[3] - m_font->m_fontBBox[1];
        h = (H > 0 ? H : 1) * m_font->m_fontMatrix[3] * m_state.m_size;
    }
    // m_x and m_y are still the start of the fragment here, since m_dx and m_dy are added at the
    // end.
    const double X = A * m_x + C * m_y + E;
    const double Y = B * m_x + D * m_y + F;
    out.Assign(m_open);
    out.Scale(sh);
    out.m_matrix[0] = a;
    out.m_matrix[1] = b;
    out.m_matrix[2] = c;
    out.m_matrix[3] = d;
    out.m_matrix[4] = X;
    out.m_matrix[5] = Y;
    out.m_spaceWidth = m_font != nullptr ? h * m_state.m_scale * m_font->GetWidth(32) / 100000 : 300;
    out.m_height = h * sv;
    // Taken after Scale, so the width has the scale of the page. The spacing behind the last
    // character is not part of it.
    out.m_width = out.GetTotalWidth() - out.GetSpacing(-1);
    // Direction of the baseline.
    const double u = A * tm[0] + C * tm[1], v = B * tm[0] + D * tm[1];
    int direction;
    // Handled apart, because v / u needs a u other than 0; if both are 0 the direction is 90.
    if (u == 0)
        direction = v < 0 ? 270 : 90;
    else if (v == 0)
        direction = u >= 0 ? 0 : 180;
    else {
        // atan covers only the right half of the circle, so a negative u adds 180. With u = -1 and
        // v = 1, -45 becomes 135; with u = 1 and v = -1, it becomes 315. Fractions of a degree are
        // cut off.
        double deg = std::atan(v / u) * 180 / kPi;
        int di = static_cast<int>(deg);
        if (u < 0)
            di += 180;
        if (di < 0)
            di += 360;
        direction = di;
    }
    out.m_direction = direction;
    out.m_fontName = m_fontName;
    out.m_bold = m_font != nullptr && m_font->m_bold;
    out.m_italic = m_font != nullptr && m_font->m_italic;
    m_x += m_dx;
    m_y += m_dy;
    m_dx = m_dy = 0;
}
