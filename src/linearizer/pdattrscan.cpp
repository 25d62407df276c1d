#include "linearizer/pdattrscan.h"

#include <memory>
#include <vector>

#include "base/limits.h"

bool PDAttrScan::Scan(PDValue* value, int key) { return value != nullptr && ScanValue(key, value); }

bool PDAttrScan::OnReference(int, PDValue*) { return true; }

bool PDAttrScan::ScanValue(int key, PDValue* value) {
    if (value == nullptr)
        return true;
    if (value->Type() != PDValue::eArray && value->Type() != PDValue::eDictionary)
        return value->Type() == PDValue::eReference ? OnReference(key, value) : true;
    if (m_depth >= kPDMaxDepth) {
        PDReport("PDAttrScan: nesting deeper than %d levels\n", kPDMaxDepth);
        return true;
    }
    ++m_depth;
    bool keep = true;
    if (value->Type() == PDValue::eDictionary) {
        keep = ScanDictionary(value->Dict(), value);
    } else {
        bool removed = false;
        PDValue* previous = nullptr;
        for (PDValue* e = value->m_first; e != nullptr;) {
            PDValue* next = e->m_next;
            if (ScanValue(key, e)) {
                previous = e;
            } else {
                if (previous == nullptr)
                    value->m_first = next;
                else
                    previous->m_next = next;
                e->m_next = nullptr;
                PDValue::Free(e);
                --value->m_number;
                removed = true;
            }
            e = next;
        }
        value->m_last = previous;
        keep = !removed || value->m_first != nullptr;
    }
    --m_depth;
    return keep;
}

bool PDAttrScan::ScanDictionary(PDDict* dict, PDValue*) {
    if (dict == nullptr)
        return true;
    bool removed = false;
    PDValue* v;
    const char* key;
    int index;
    for (int i = 0; dict->GetEntry(i, v, key, index);) {
        if (ScanValue(index, v)) {
            ++i;
        } else {
            dict->RemoveAt(index);
            removed = true;
        }
    }
    return !removed || dict->Count() > 0;
}

// ---------------------------------------------------------------------------------------------

int PDElementArray::s_instances = 0;
int PDStreamToken::s_instances = 0;

PDElementArray::~PDElementArray() {
    for (std::int32_t i = Count() - 1; i >= 0; --i)
        delete (*this)[i];
    --s_instances;
}

PDStreamToken::PDStreamToken() { ++s_instances; }

PDStreamToken::PDStreamToken(int kind, const PDString& text) : m_kind(kind), m_text(text) { ++s_instances; }

PDStreamToken::~PDStreamToken() { --s_instances; }

PDStreamTokenReader::PDStreamTokenReader(const PDString& content)
    : m_content(content), m_input(m_content.Data(), m_content.Length()), m_scan(&m_input, false) {}

std::int64_t PDStreamTokenReader::SkipWhite(std::int64_t offset) const {
    const std::int64_t n = m_content.Length();
    if (offset < 0)
        offset = 0;
    while (offset < n) {
        const unsigned char c = m_content[static_cast<std::int32_t>(offset)];
        if (c == '%') {
            while (offset < n && m_content[static_cast<std::int32_t>(offset)] != '\r' && m_content[static_cast<std::int32_t>(offset)] != '\n')
                ++offset;
        } else if (c < 0x21) {
            ++offset;
        } else {
            break;
        }
    }
    return offset;
}

PDStreamToken* PDStreamTokenReader::ReadToken() { return ReadTokenAt(0); }

PDStreamToken* PDStreamTokenReader::ReadTokenAt(int depth) {
    m_scan.GetToken();
    const int kind = m_scan.m_kind;
    const PDString& text = m_scan.m_text;
    switch (kind) {
    case PDScan::eWord: {
        const bool number = text.Length() > 0 &&
                            ((text[0] >= '0' && text[0] <= '9') || text[0] == '.' ||
                             (text[0] == '-' && text.Length() > 1 && text[1] >= '0' && text[1] <= '9'));
        if (number)
            return new PDStreamToken(PDScan::eInteger, text);
        if (text.Compare("ID") != 0)
            return new PDStreamToken(PDScan::eWord, text);
        // Inline image data: the raw bytes up to "EI" and a CR, LF or space.
        PDString data;
        int c = m_scan.AtInputEnd() ? -1 : m_input.GetByte();
        bool atEnd = c < 0;
        unsigned char after = ' ';
        while (c >= 0) {
            if (c == 'E') {
                const int i = m_input.GetByte();
                if (i == 'I') {
                    const int w = m_input.GetByte();
                    if (w == '\r' || w == '\n' || w == ' ') {
                        after = static_cast<unsigned char>(w);
                        break;
                    }
                    if (w < 0) {
                        atEnd = true;
                        break;
                    }
                    data.AppendChar('E');
                    data.AppendChar('I');
                    c = w;
                    continue;
                }
                data.AppendChar('E');
                if (i < 0) {
                    atEnd = true;
                    break;
                }
                c = i;
                continue;
            }
            data.AppendChar(static_cast<char>(c));
            c = m_input.GetByte();
            atEnd = c < 0;
        }
        m_scan.SetLookahead(after, atEnd);
        return new PDStreamToken(PDScan::eInlineData, data);
    }
    case PDScan::eInteger:
    case PDScan::eName:
    case PDScan::eString:
    case PDScan::eOpenDict:
    case PDScan::eCloseDict:
        return new PDStreamToken(kind, text);
    case PDScan::eOpenArray: {
        auto array = std::make_unique<PDStreamToken>(PDScan::eOpenArray, text);
        if (depth >= kPDMaxDepth) {
            PDReport("content arrays nest deeper than %d levels\n", kPDMaxDepth);
            return nullptr;
        }
        while (PDStreamToken* e = ReadTokenAt(depth + 1))
            array->m_children.Add(e);
        return array.release();
    }
    case PDScan::eCloseArray:
        return nullptr;
    case PDScan::eEnd:
        if (m_scan.AtInputEnd())
            return nullptr;
        [[fallthrough]];
    default:
        PDReport("unexpected token %d %s\n", kind, text);
        return nullptr;
    }
}

PDStreamToken* PDStreamTokenReader::ReadOperation() {
    if (m_pendingEI) {
        m_pendingEI = false;
        auto op = std::make_unique<PDStreamToken>(PDScan::eWord, PDString("EI"));
        op->m_source = "EI";
        return op.release();
    }
    std::vector<std::unique_ptr<PDStreamToken>> operands;
    std::int64_t start = -1;
    PDStreamToken* op = nullptr;
    for (;;) {
        const std::int64_t before = SkipWhite(m_scan.AtInputEnd() ? m_content.Length() : m_scan.LookaheadOffset());
        PDStreamToken* t = ReadToken();
        if (t == nullptr)
            return nullptr;
        if (start < 0)
            start = before;
        if (t->m_kind == PDScan::eWord) {
            t->m_source = t->m_text;
            op = t;
            break;
        }
        if (t->m_kind == PDScan::eInlineData) {
            t->m_source = "ID";
            operands.emplace_back(t);
            op = new PDStreamToken(PDScan::eInlineData, PDString());
            op->m_source = "ID";
            m_pendingEI = true;
            break;
        }
        operands.emplace_back(t);
    }
    std::int64_t end = m_scan.AtInputEnd() ? m_content.Length() : m_scan.LookaheadOffset();
    if (end > m_content.Length())
        end = m_content.Length();
    while (end > start && m_content[static_cast<std::int32_t>(end - 1)] < 0x21)
        --end;
    op->m_text = m_content.Mid(static_cast<std::int32_t>(start), static_cast<std::int32_t>(end - start));
    op->m_offset = static_cast<std::int32_t>(start);
    for (auto& o : operands)
        op->m_children.Add(o.release());
    return op;
}
