// Stream decoding through filter arrays, compression, page content, value visitors and the
// content token tree.
#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "linearizer/pdattrscan.h"
#include "linearizer/pdfile.h"
#include "linearizer/pdstream.h"
#include "pd_test_util.h"
#include "base/limits.h"

namespace {

using pdtest::Deflated;

// Takes the length from the PDString, so data with zero bytes compare whole.
std::string Str(const PDString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }


// Encodes for /ASCIIHexDecode, with ">" as the end mark. The loop variable is unsigned: a negative
// char from 0x80 up would index before the digits. 'T', 0x54, gives "54".
std::string Hex(const std::string& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

// Encodes for /ASCII85Decode: four bytes form a big-endian number that is written as five digits
// to base 85. A last group of n bytes is filled up with zeros and written with n + 1 digits, so a
// lone "A" becomes "5l" before the end mark. Four zero bytes are written as "!!!!!", without the
// short form "z".
std::string A85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t v = 0;
        const size_t n = std::min<size_t>(4, data.size() - i);
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0);
        char group[5];
        // The remainders give the lowest digit first, so the group is filled from its end.
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

// A stream value with the dictionary text and the data.
PDValue* StreamValue(const std::string& dict, const std::string& data) {
    PDBufferInput in(dict.data(), static_cast<std::int64_t>(dict.size()));
    PDParser p(&in);
    PDValue* v = p.ReadValue();
    // The data are attached as they are, already encoded, and the caller owns the returned value.
    v->AssignStream(data.data(), static_cast<std::int64_t>(data.size()), nullptr);
    // AssignStream removed /Filter: put it back from the text.
    PDBufferInput in2(dict.data(), static_cast<std::int64_t>(dict.size()));
    PDParser p2(&in2);
    std::unique_ptr<PDValue> again(p2.ReadValue());
    // 14 has to be the key index of /Filter in both calls. Detach takes the value out of the
    // second dictionary, so it can pass to v while the rest is freed with again. /DecodeParms is
    // not put back here; the predictor case relies on it still being in v.
    PDValue* f = again->Dict()->Detach(14);
    if (f != nullptr)
        v->Dict()->SaveAttrVal(14, f);
    return v;
}

struct SDecodeCase {
    const char* what;
    std::string dict;
    std::string data;
    bool ok;
    // Also checked for a failing case when it is not empty: it is then what the stages before the
    // failure produced.
    std::string decoded;
};

TEST(PDStreamDecode, FilterArraysDecodeStageByStage) {
    const std::string text = "The quick brown fox jumps over the lazy dog. 0123456789";
    // Filters are listed in the order of decoding, so the encoders nest the other way round:
    // [/ASCII85Decode /FlateDecode] takes A85(Deflated(text)). The predictor data are two rows,
    // each led by its type. Type 0 leaves 41 42 as "AB"; type 2 adds the row above, so 01 01
    // becomes 42 43, "BC". The length 6 is given because the data begin with a zero byte.
    const SDecodeCase cases[] = {
        {"no filter", "<< >>", text, true, text},
        {"/Filter null", "<< /Filter null >>", text, true, text},
        {"Flate", "<< /Filter /FlateDecode >>", Deflated(text), true, text},
        {"abbreviated /Fl", "<< /Filter /Fl >>", Deflated(text), true, text},
        {"ASCIIHex", "<< /Filter /ASCIIHexDecode >>", Hex(text), true, text},
        {"ASCII85 then Flate", "<< /Filter [/ASCII85Decode /FlateDecode] >>", A85(Deflated(text)), true, text},
        {"Flate then ASCII85", "<< /Filter [/FlateDecode /ASCII85Decode] >>", Deflated(A85(text)), true, text},
        {"Flate then ASCIIHex", "<< /Filter [/FlateDecode /ASCIIHexDecode] >>", Deflated(Hex(text)), true, text},
        {"ASCIIHex then Flate", "<< /Filter [/AHx /Fl] >>", Hex(Deflated(text)), true, text},
        {"a failing first stage", "<< /Filter [/FlateDecode /ASCIIHexDecode] >>", "not flate at all", false, ""},
        {"unknown filter", "<< /Filter /JBIG2Decode >>", text, false, ""},
        {"unknown second filter", "<< /Filter [/FlateDecode /Crypt2] >>", Deflated(text), false, text},
        {"Flate with PNG predictor", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >> >>",
         Deflated(std::string("\x00\x41\x42\x02\x01\x01", 6)), true, "ABBC"},
    };
    for (const SDecodeCase& c : cases) {
        // Created for each case, so that a message found below comes from this case and not from
        // an earlier one.
        pdtest::CDiagnostics diag;
        std::unique_ptr<PDValue> v(StreamValue(c.dict, c.data));
        PDStream s;
        EXPECT_EQ(s.Decode(v.get(), nullptr), c.ok) << c.what;
        if (c.ok || !c.decoded.empty()) {
            EXPECT_EQ(Str(s.m_data), c.decoded) << c.what;
        }
        if (!c.ok) {
            EXPECT_FALSE(diag.Text().empty()) << c.what;
        }
    }
}

TEST(PDStreamDecode, NotAStream) {
    PDStream s;
    // Neither a null value nor a dictionary without stream data counts as a stream, and both are
    // answered with false.
    EXPECT_FALSE(s.Decode(nullptr, nullptr));
    std::unique_ptr<PDValue> d(PDValue::NewDictionary());
    EXPECT_FALSE(s.Decode(d.get(), nullptr));
}

TEST(PDStreamDecode, DecompressionBombStopsAtTheLimit) {
    const std::string zeros(4 << 20, '\0');
    const std::string packed = Deflated(zeros);
    std::unique_ptr<PDValue> v(StreamValue("<< /Filter /FlateDecode >>", packed));
    PDStream s;
    // The same data pass under the normal limit first, which shows that the later failure comes
    // from the limit and not from the data.
    EXPECT_TRUE(s.Decode(v.get(), nullptr));
    EXPECT_EQ(s.m_data.Length(), static_cast<std::int32_t>(zeros.size()));
    // The decoders' shared limit stops the same data: the stage fails, the bytes before stay.
    BSE::CLimitGuard guard(BSE::ELimit::DecodedBytes, 1 << 20);
    pdtest::CDiagnostics diag;
    // s still holds 4 MiB from the first call, so the length check also shows that a new Decode
    // replaces the old data. The guard stays in force until the test ends.
    EXPECT_FALSE(s.Decode(v.get(), nullptr));
    EXPECT_LE(s.m_data.Length(), 1 << 20);
    EXPECT_NE(diag.Text().find("damaged data in filter"), std::string::npos);
}

TEST(PDStream, DeflateAndAppend) {
    PDStream empty;
    PDString out;
    ASSERT_TRUE(empty.Deflate(out));
    EXPECT_GT(out.Length(), 1);
    // Deflate ends its output with a newline that is not part of the compressed data. That is why
    // DecodeFlate below gets the length less one.
    EXPECT_EQ(out[out.Length() - 1], '\n');
    PDStream s;
    s.AppendOperator("q");
    s.AppendOperator("1 0 0 1 0 0 cm");
    s.AppendBytes("\n", 1);
    s.AppendOperator("Q");
    // Operators are parted by a space, except after a newline, which already separates them.
    EXPECT_EQ(Str(s.m_data), "q 1 0 0 1 0 0 cm\nQ");
    ASSERT_TRUE(s.Deflate(out));
    PDStream back;
    ASSERT_TRUE(back.DecodeFlate(out.Bytes(), out.Length() - 1));
    EXPECT_EQ(Str(back.m_data), Str(s.m_data));
}

TEST(PDPgStream, TextObjectsAndMissingET) {
    PDPgStream p;
    p.ShowText(PDString("a(b"));
    p.ShowTextLine(PDString(""));
    p.AppendGraphics("0 0 m\n");
    // The first text opens BT and graphics close it with ET. The empty line yields a bare T* with
    // no Tj, and the lone parenthesis is escaped.
    EXPECT_EQ(Str(p.m_data), "BT\n(a\\(b) Tj\nT*\nET\n0 0 m\n");
    // The control byte makes the string come out in hexadecimal, 78 for "x" and then 01. This call
    // also leaves a text object open, which the Write below needs for its message.
    p.ShowText(PDString("x\x01"));
    EXPECT_NE(Str(p.m_data).find("<7801> Tj\n"), std::string::npos);
    pdtest::CDiagnostics diag;
    PDFile file;
    p.Write(&file);
    EXPECT_NE(diag.Text().find("PDPgStream::Write - \"ET\" probably missing\n"), std::string::npos);
    EXPECT_NE(Str(p.m_data).find("0 0 m"), std::string::npos);

    PDPgStream spaced;
    // Two blanks at a word spacing of 2 become a move of 4, and the final move of -4 returns to
    // the start of the line.
    spaced.m_wordSpacing = 2;
    spaced.ShowText(PDString("a  b"));
    EXPECT_EQ(Str(spaced.m_data), "BT\n(a)Tj\n4 0 Td\n(b)Tj\n-4 0 Td\n");
}

TEST(PDStream, RenameFontAndResources) {
    PDStream s;
    s.m_data = "BT /F1 12 Tf (x) Tj ET /F1 gs /Im1 Do";
    pdtest::CDiagnostics diag;
    s.RenameFont("/F1", "/F9");
    // The name is replaced wherever it stands as an operand, so /F1 before gs changes too, and
    // that use draws the message checked next.
    EXPECT_EQ(Str(s.m_data), "BT /F9 12 Tf (x) Tj ET /F9 gs /Im1 Do");
    EXPECT_NE(diag.Text().find("possibly changed non-font name (/F1)\n"), std::string::npos);

    class CMapper : public PDStream {
    public:
        // A null result leaves a name as it is. The comparison goes through std::string because ==
        // on two char pointers would compare addresses.
        const char* MapResourceName(const char* name) override { return std::string(name) == "/Im1" ? "/X0" : nullptr; }
    } m;
    m.m_data = "q /Im1 Do /F9 9 Tf Q";
    m.RenameResources();
    EXPECT_EQ(Str(m.m_data), "q /X0 Do /F9 9 Tf Q");
}

// Drops every string.
class CDropStrings : public PDAttrScan {
public:
    // Returning false asks for the value to be dropped. Other values go to the base method, which
    // walks into arrays and dictionaries and so reaches the nested strings.
    bool ScanValue(int key, PDValue* value) override {
        if (value != nullptr && value->Type() == PDValue::eString)
            return false;
        return PDAttrScan::ScanValue(key, value);
    }
};

TEST(PDAttrScan, DroppedValuesLeaveTheirContainers) {
    const std::string text = "<< /A (x) /B 1 /C [(y) (z)] /D [(w) 2] /E (v) /F /N >>";
    PDBufferInput in(text.data(), static_cast<std::int64_t>(text.size()));
    PDParser p(&in);
    std::unique_ptr<PDValue> v(p.ReadValue());
    CDropStrings scan;
    EXPECT_TRUE(scan.Scan(v.get(), -1));
    std::vector<std::string> keys;
    PDValue* e;
    const char* key;
    int index;
    for (int i = 0; v->Dict()->GetEntry(i, e, key, index); ++i)
        keys.push_back(key);
    // /A and /E are strings themselves. /C held nothing but strings and disappears once it is
    // empty, while /D keeps its 2 and stays.
    EXPECT_EQ(keys, (std::vector<std::string>{"/B", "/D", "/F"}));
    EXPECT_EQ(v->Dict()->Get("/D")->Number(), 1);
    // Appending after a removal shows that the array's links and its count, read through Number(),
    // are still in order.
    AppendEl(v->Dict()->Get("/D"), PDValue::NewInteger(3));
    EXPECT_EQ(v->Dict()->Get("/D")->Number(), 2);
    EXPECT_FALSE(scan.Scan(nullptr, 0));
}

TEST(PDAttrScan, DeepTreesAreWalkedToTheCap) {
    PDValue* root = PDValue::NewArray();
    PDValue* at = root;
    // Built with a loop, since the point is a depth that recursion might not survive. Every array
    // belongs to the one around it, so freeing root at the end releases the whole chain.
    for (int i = 0; i < 100000; ++i) {
        PDValue* inner = PDValue::NewArray();
        AppendEl(at, inner);
        at = inner;
    }
    pdtest::CDiagnostics diag;
    PDAttrScan scan;
    EXPECT_TRUE(scan.Scan(root, 0));
    EXPECT_NE(diag.Text().find("nesting deeper than"), std::string::npos);
    PDValue::Free(root);
}

TEST(PDStreamTokenReader, OperationsWithInlineImage) {
    const PDString content("q 1 0 0 1 0 0 cm BI /W 1 /H 1 ID \x07 EI Q");
    // Compared with the count after the inner block, by which time the reader and the operations
    // are destroyed, so a leaked token would show as a difference.
    const int before = PDStreamToken::Instances();
    {
        PDStreamTokenReader reader(content);
        std::vector<std::unique_ptr<PDStreamToken>> ops;
        while (PDStreamToken* op = reader.ReadOperation())
            ops.emplace_back(op);
        ASSERT_EQ(ops.size(), 6u);
        EXPECT_EQ(Str(ops[0]->m_source), "q");
        EXPECT_EQ(Str(ops[1]->m_source), "cm");
        EXPECT_EQ(ops[1]->m_children.Count(), 6);
        EXPECT_EQ(Str(ops[1]->m_text), "1 0 0 1 0 0 cm");
        // The operation starts at its first operand, after "q ", and not at the operator cm.
        EXPECT_EQ(ops[1]->m_offset, 2);
        EXPECT_EQ(Str(ops[2]->m_source), "BI");
        EXPECT_EQ(ops[2]->m_children.Count(), 0);
        EXPECT_EQ(ops[3]->m_kind, PDScan::eInlineData);
        EXPECT_EQ(Str(ops[3]->m_source), "ID");
        // The four keys and values of the image dictionary count as operands of ID, not of BI, and
        // the image data follow as the fifth child.
        ASSERT_EQ(ops[3]->m_children.Count(), 5);
        // The blank before EI is kept as part of the data.
        EXPECT_EQ(Str(ops[3]->m_children[4]->m_text), "\x07 ");
        EXPECT_EQ(Str(ops[4]->m_source), "EI");
        EXPECT_EQ(Str(ops[5]->m_source), "Q");
    }
    EXPECT_EQ(PDStreamToken::Instances(), before);
}

TEST(PDStreamTokenReader, ArraysAndDeepNesting) {
    PDStreamTokenReader reader(PDString("[(a) -5 [1]] TJ"));
    std::unique_ptr<PDStreamToken> op(reader.ReadOperation());
    ASSERT_NE(op, nullptr);
    // The array is a single operand of TJ; its three elements are children one level down, with
    // the nested [1] counting as one.
    ASSERT_EQ(op->m_children.Count(), 1);
    EXPECT_EQ(op->m_children[0]->m_children.Count(), 3);
    pdtest::CDiagnostics diag;
    // None of the brackets is closed, so no operation can be completed. The reader has to come
    // back with null from this depth instead of exhausting the stack.
    PDStreamTokenReader deep{PDString(std::string(100000, '[').c_str())};
    std::unique_ptr<PDStreamToken> none(deep.ReadOperation());
    EXPECT_EQ(none, nullptr);
}

} // namespace
