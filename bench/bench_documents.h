// Synthetic PDF documents for the scaling benchmarks, written straight to a file object by object
// (never held in memory): many annotations tied to the structure tree, many form fields, many
// pages. Each is made at a scale; its work grows linearly with the scale, so the conversion's
// time must too.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace bench {

// Writes numbered objects in any order, then the cross-reference table and the trailer.
class CPdfWriter {
public:
    explicit CPdfWriter(const std::string& path) : m_pFile(std::fopen(path.c_str(), "wb")) {
        if (m_pFile != nullptr)
            std::fputs("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", m_pFile);
    }
    ~CPdfWriter() {
        if (m_pFile != nullptr)
            std::fclose(m_pFile);
    }
    CPdfWriter(const CPdfWriter&) = delete;
    CPdfWriter& operator=(const CPdfWriter&) = delete;

    bool IsOpen() const { return m_pFile != nullptr; }
    // The data Flate-encoded.
    static std::string Deflate(const std::string& data) {
        uLongf n = compressBound(data.size());
        std::string out(n, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size(),
                  6);
        out.resize(n);
        return out;
    }
    void Object(long nObject, const std::string& body) {
        if (m_offsets.size() <= static_cast<size_t>(nObject))
            m_offsets.resize(static_cast<size_t>(nObject) + 1, -1);
        m_offsets[static_cast<size_t>(nObject)] = std::ftell(m_pFile);
        std::fprintf(m_pFile, "%ld 0 obj\n", nObject);
        std::fwrite(body.data(), 1, body.size(), m_pFile); // a stream's data may hold zero bytes
        std::fputs("\nendobj\n", m_pFile);
    }
    void Stream(long nObject, const std::string& dictionary, const std::string& data) {
        Object(nObject, "<<" + dictionary + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
                            "\nendstream");
    }
    // From now on Member puts objects into object streams of nPerStream members each, numbered
    // from nFirstFree on (a number above every other object's), and Finish writes a
    // cross-reference stream; without it Member writes the object plainly.
    void UseObjectStreams(long nPerStream, long nFirstFree) {
        m_nPerStream = nPerStream;
        m_nNextStream = nFirstFree;
    }
    // An object that may go into an object stream (not a stream).
    void Member(long nObject, const std::string& body) {
        if (m_nPerStream <= 0) {
            Object(nObject, body);
            return;
        }
        m_members.emplace_back(nObject, body);
        if (static_cast<long>(m_members.size()) >= m_nPerStream)
            FlushMembers();
    }
    // Ends the file with the catalog as its root; false when it could not be written.
    bool Finish(long nCatalog) {
        if (m_nPerStream > 0)
            return FinishStream(nCatalog);
        const long nXref = std::ftell(m_pFile);
        std::fprintf(m_pFile, "xref\n0 %zu\n0000000000 65535 f \n", m_offsets.size());
        for (size_t i = 1; i < m_offsets.size(); ++i) {
            if (m_offsets[i] < 0)
                std::fputs("0000000000 65535 f \n", m_pFile);
            else
                std::fprintf(m_pFile, "%010ld 00000 n \n", m_offsets[i]);
        }
        std::fprintf(m_pFile, "trailer\n<</Size %zu/Root %ld 0 R>>\nstartxref\n%ld\n%%%%EOF\n", m_offsets.size(),
                     nCatalog, nXref);
        const bool bGood = std::ferror(m_pFile) == 0;
        return std::fclose(std::exchange(m_pFile, nullptr)) == 0 && bGood;
    }

private:
    struct SEntry {
        long m_nStream = -1; // the object stream holding it, or -1
        long m_nIndex = 0;
    };
    void Entry(long nObject, SEntry e) {
        if (m_entries.size() <= static_cast<size_t>(nObject))
            m_entries.resize(static_cast<size_t>(nObject) + 1);
        m_entries[static_cast<size_t>(nObject)] = e;
    }
    // Writes the members collected as one Flate-encoded object stream.
    void FlushMembers() {
        if (m_members.empty())
            return;
        const long nStream = m_nNextStream++;
        std::string header, body;
        for (size_t i = 0; i < m_members.size(); ++i) {
            header += std::to_string(m_members[i].first) + " " + std::to_string(body.size()) + " ";
            body += m_members[i].second + "\n";
            Entry(m_members[i].first, SEntry{nStream, static_cast<long>(i)});
        }
        const std::string data = Deflate(header + body);
        Stream(nStream, "/Type/ObjStm/Filter/FlateDecode/N " + std::to_string(m_members.size()) + "/First " +
                            std::to_string(header.size()),
               data);
        m_members.clear();
    }
    // The cross-reference stream (rows of 1, 4 and 2 bytes) and the end of the file.
    bool FinishStream(long nCatalog) {
        FlushMembers();
        const long nXref = m_nNextStream;
        const long nXrefOffset = std::ftell(m_pFile);
        m_offsets.resize(static_cast<size_t>(nXref) + 1, -1);
        m_offsets[static_cast<size_t>(nXref)] = nXrefOffset;
        m_entries.resize(m_offsets.size());
        std::string rows;
        auto row = [&](int nType, long n2, long n3) {
            rows += static_cast<char>(nType);
            for (int shift = 24; shift >= 0; shift -= 8)
                rows += static_cast<char>((n2 >> shift) & 0xFF);
            rows += static_cast<char>((n3 >> 8) & 0xFF);
            rows += static_cast<char>(n3 & 0xFF);
        };
        for (size_t i = 0; i < m_offsets.size(); ++i) {
            if (m_entries[i].m_nStream >= 0)
                row(2, m_entries[i].m_nStream, m_entries[i].m_nIndex);
            else if (m_offsets[i] >= 0)
                row(1, m_offsets[i], 0);
            else
                row(0, 0, i == 0 ? 65535 : 0);
        }
        const std::string data = Deflate(rows);
        std::fprintf(m_pFile, "%ld 0 obj\n<</Type/XRef/Size %zu/W[1 4 2]/Root %ld 0 R/Filter/FlateDecode/Length %zu>>\nstream\n",
                     nXref, m_offsets.size(), nCatalog, data.size());
        std::fwrite(data.data(), 1, data.size(), m_pFile);
        std::fprintf(m_pFile, "\nendstream\nendobj\nstartxref\n%ld\n%%%%EOF\n", nXrefOffset);
        const bool bGood = std::ferror(m_pFile) == 0;
        return std::fclose(std::exchange(m_pFile, nullptr)) == 0 && bGood;
    }

    std::FILE* m_pFile;
    std::vector<long> m_offsets;
    long m_nPerStream = 0;
    long m_nNextStream = 0;
    std::vector<std::pair<long, std::string>> m_members;
    std::vector<SEntry> m_entries;
};

inline std::string Ref(long n) { return std::to_string(n) + " 0 R"; }

// A tagged document of nAnnotations link annotations, 50 a page, each the object of a Link
// element of the structure tree (its StructParent key in the parent tree), each page's text a
// paragraph element per annotation reached through the page's StructParents (marked content).
// The parent tree is one flat Nums array, as many producers write it. With bOneParent the
// document element itself holds every object reference and marked-content reference, and is
// the structure parent of all (as producers write an untagged document's content tagged).
inline bool WriteAnnotationDocument(const std::string& path, long nAnnotations, bool bOneParent = false) {
    constexpr long kPerPage = 50;
    const long nPages = (nAnnotations + kPerPage - 1) / kPerPage;
    // Objects: 1 catalog, 2 pages, 3 font, 4 structure root, 5 document element, 6 parent tree,
    // then per page: page, content, and per annotation: annotation, Link element, P element.
    const long nFirstPage = 7;
    auto page = [&](long p) { return nFirstPage + p * (2 + 3 * kPerPage); };
    auto annotation = [&](long p, long j) { return page(p) + 2 + 3 * j; };
    CPdfWriter w(path);
    if (!w.IsOpen())
        return false;
    w.Object(1, "<</Type/Catalog/Pages 2 0 R/StructTreeRoot 4 0 R/MarkInfo<</Marked true>>"
                "/Lang(en-US)/ViewerPreferences<</DisplayDocTitle true>>>>");
    std::string kids, elements, nums;
    for (long p = 0; p < nPages; ++p)
        kids += Ref(page(p)) + " ";
    w.Object(2, "<</Type/Pages/Count " + std::to_string(nPages) + "/Kids[" + kids + "]>>");
    w.Object(3, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    w.Object(4, "<</Type/StructTreeRoot/K 5 0 R/ParentTree 6 0 R/ParentTreeNextKey " +
                    std::to_string(nPages + nAnnotations) + ">>");
    for (long p = 0; p < nPages; ++p) {
        const long n = std::min(kPerPage, nAnnotations - p * kPerPage);
        std::string annots, content, paragraphs;
        for (long j = 0; j < n; ++j) {
            const long a = annotation(p, j);
            const long y = 760 - 14 * j;
            annots += Ref(a) + " ";
            if (bOneParent) {
                elements += "<</Type/MCR/Pg " + Ref(page(p)) + "/MCID " + std::to_string(j) + ">> <</Type/OBJR/Pg " +
                            Ref(page(p)) + "/Obj " + Ref(a) + ">> ";
                paragraphs += "5 0 R ";
            } else {
                elements += Ref(a + 2) + " " + Ref(a + 1) + " ";
                paragraphs += Ref(a + 2) + " ";
            }
            content += "/P<</MCID " + std::to_string(j) + ">>BDC BT/F1 10 Tf 72 " + std::to_string(y) +
                       " Td(Link " + std::to_string(p * kPerPage + j) + ")Tj ET EMC\n";
            const long nKey = nPages + p * kPerPage + j;
            w.Object(a, "<</Type/Annot/Subtype/Link/Rect[70 " + std::to_string(y - 3) + " 200 " +
                            std::to_string(y + 11) + "]/Border[0 0 0]/F 4/P " + Ref(page(p)) + "/StructParent " +
                            std::to_string(nKey) + "/Contents(Link " + std::to_string(p * kPerPage + j) +
                            ")/A<</S/URI/URI(https://example.com/" + std::to_string(p * kPerPage + j) + ")>>>>");
            if (bOneParent)
                continue;
            w.Object(a + 1, "<</Type/StructElem/S/Link/P 5 0 R/Pg " + Ref(page(p)) + "/Alt(Link)/K<</Type/OBJR/Obj " +
                                Ref(a) + ">>>>");
            w.Object(a + 2, "<</Type/StructElem/S/P/P 5 0 R/Pg " + Ref(page(p)) + "/K " + std::to_string(j) + ">>");
        }
        w.Stream(page(p) + 1, "", content);
        w.Object(page(p), "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R>>>>"
                          "/Contents " + Ref(page(p) + 1) + "/Annots[" + annots + "]/StructParents " +
                              std::to_string(p) + "/Tabs/S>>");
        nums += std::to_string(p) + "[" + paragraphs + "]\n";
    }
    for (long p = 0; p < nPages; ++p) {
        const long n = std::min(kPerPage, nAnnotations - p * kPerPage);
        for (long j = 0; j < n; ++j)
            nums += std::to_string(nPages + p * kPerPage + j) + " " + (bOneParent ? "5 0 R" : Ref(annotation(p, j) + 1)) +
                    "\n";
    }
    w.Object(5, "<</Type/StructElem/S/Document/P 4 0 R/K[" + elements + "]>>");
    w.Object(6, "<</Nums[" + nums + "]>>");
    return w.Finish(1);
}

// A form of nFields text fields, 100 a page, each field its own widget with a value and an
// appearance (one form shared by all), all in the AcroForm's flat Fields array.
inline bool WriteFieldDocument(const std::string& path, long nFields) {
    constexpr long kPerPage = 100;
    const long nPages = (nFields + kPerPage - 1) / kPerPage;
    // Objects: 1 catalog, 2 pages, 3 font, 4 appearance, 5 AcroForm, then per page: page,
    // content, and a field per field.
    auto page = [&](long p) { return 6 + p * (2 + kPerPage); };
    CPdfWriter w(path);
    if (!w.IsOpen())
        return false;
    w.Object(1, "<</Type/Catalog/Pages 2 0 R/AcroForm 5 0 R>>");
    std::string kids, fields;
    for (long p = 0; p < nPages; ++p)
        kids += Ref(page(p)) + " ";
    w.Object(2, "<</Type/Pages/Count " + std::to_string(nPages) + "/Kids[" + kids + "]>>");
    w.Object(3, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    w.Stream(4, "/Type/XObject/Subtype/Form/BBox[0 0 100 10]/Resources<</Font<</Helv 3 0 R>>>>",
             "/Tx BMC BT/Helv 8 Tf 2 2 Td(value)Tj ET EMC");
    for (long p = 0; p < nPages; ++p) {
        const long n = std::min(kPerPage, nFields - p * kPerPage);
        std::string annots;
        for (long j = 0; j < n; ++j) {
            const long f = page(p) + 2 + j;
            const long x = 20 + 110 * (j % 5), y = 760 - 36 * (j / 5);
            annots += Ref(f) + " ";
            fields += Ref(f) + " ";
            w.Object(f, "<</Type/Annot/Subtype/Widget/FT/Tx/T(field" + std::to_string(p * kPerPage + j) +
                            ")/V(value)/DA(/Helv 8 Tf 0 g)/F 4/P " + Ref(page(p)) + "/Rect[" + std::to_string(x) +
                            " " + std::to_string(y) + " " + std::to_string(x + 100) + " " + std::to_string(y + 10) +
                            "]/AP<</N 4 0 R>>>>");
        }
        w.Stream(page(p) + 1, "", "BT/F1 10 Tf 20 780 Td(Form page " + std::to_string(p + 1) + ")Tj ET");
        w.Object(page(p), "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R>>>>"
                          "/Contents " + Ref(page(p) + 1) + "/Annots[" + annots + "]>>");
    }
    w.Object(5, "<</Fields[" + fields + "]/DA(/Helv 0 Tf 0 g)/DR<</Font<</Helv 3 0 R>>>>>>");
    return w.Finish(1);
}

// nPages pages, each with a content stream of its own, a label of its own, a named
// destination (in one flat Names array), an outline item that points at it (by the name for
// every other page) and a link to the next page's name, in one flat page tree.
inline bool WritePageDocument(const std::string& path, long nPages) {
    // Objects: 1 catalog, 2 pages, 3 font, 4 outlines, 5 destinations, 6 labels, then per page:
    // page, content, outline item, link.
    auto page = [&](long p) { return 7 + 4 * p; };
    auto name = [&](long p) {
        char sz[24];
        std::snprintf(sz, sizeof sz, "(p%08ld)", p);
        return std::string(sz);
    };
    CPdfWriter w(path);
    if (!w.IsOpen())
        return false;
    w.Object(1, "<</Type/Catalog/Pages 2 0 R/Outlines 4 0 R/PageMode/UseOutlines/Names<</Dests 5 0 R>>"
                "/PageLabels 6 0 R>>");
    std::string kids, names, labels;
    for (long p = 0; p < nPages; ++p) {
        kids += Ref(page(p)) + " ";
        names += name(p) + "[" + Ref(page(p)) + "/XYZ 0 792 0]\n";
        labels += std::to_string(p) + "<</P(A-)/S/D/St " + std::to_string(p + 1) + ">>\n";
    }
    w.Object(2, "<</Type/Pages/Count " + std::to_string(nPages) + "/Kids[" + kids + "]>>");
    w.Object(3, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    w.Object(4, "<</Type/Outlines/First " + Ref(page(0) + 2) + "/Last " + Ref(page(nPages - 1) + 2) +
                    "/Count " + std::to_string(nPages) + ">>");
    w.Object(5, "<</Names[" + names + "]>>");
    w.Object(6, "<</Nums[" + labels + "]>>");
    for (long p = 0; p < nPages; ++p) {
        const long next = (p + 1) % nPages;
        w.Stream(page(p) + 1, "", "BT/F1 24 Tf 72 700 Td(Page " + std::to_string(p + 1) + ")Tj ET");
        w.Object(page(p), "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R>>>>"
                          "/Contents " + Ref(page(p) + 1) + "/Annots[" + Ref(page(p) + 3) + "]>>");
        std::string item = "<</Title(Page " + std::to_string(p + 1) + ")/Parent 4 0 R";
        item += p % 2 == 0 ? "/Dest[" + Ref(page(p)) + "/XYZ 0 792 0]" : "/A<</S/GoTo/D" + name(p) + ">>";
        if (p > 0)
            item += "/Prev " + Ref(page(p - 1) + 2);
        if (p + 1 < nPages)
            item += "/Next " + Ref(page(p + 1) + 2);
        w.Object(page(p) + 2, item + ">>");
        w.Object(page(p) + 3, "<</Type/Annot/Subtype/Link/Rect[72 690 200 730]/Border[0 0 0]/F 4/Dest" + name(next) +
                                  ">>");
    }
    return w.Finish(1);
}

// nPages pages in a two-level page tree (25 pages a node), each with a link annotation whose
// action is by turns a GoTo to another page, a URI and a GoTo whose destination names no page
// (the page's resources), as damaged or careless producers write them.
inline bool WriteLinkDocument(const std::string& path, long nPages) {
    constexpr long kPerNode = 25;
    const long nNodes = (nPages + kPerNode - 1) / kPerNode;
    // Objects: 1 catalog, 2 pages, 3 font, then the nodes, then per page: page, content,
    // resources, link, action.
    auto node = [&](long k) { return 4 + k; };
    auto page = [&](long p) { return 4 + nNodes + 5 * p; };
    CPdfWriter w(path);
    if (!w.IsOpen())
        return false;
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    std::string nodes;
    for (long k = 0; k < nNodes; ++k)
        nodes += Ref(node(k)) + " ";
    w.Object(2, "<</Type/Pages/Count " + std::to_string(nPages) + "/Kids[" + nodes + "]>>");
    w.Object(3, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    for (long k = 0; k < nNodes; ++k) {
        const long n = std::min(kPerNode, nPages - k * kPerNode);
        std::string kids;
        for (long j = 0; j < n; ++j)
            kids += Ref(page(k * kPerNode + j)) + " ";
        w.Object(node(k), "<</Type/Pages/Parent 2 0 R/Count " + std::to_string(n) + "/Kids[" + kids + "]>>");
    }
    for (long p = 0; p < nPages; ++p) {
        const long o = page(p);
        w.Object(o, "<</Type/Page/Parent " + Ref(node(p / kPerNode)) + "/MediaBox[0 0 300 200]/Resources " +
                        Ref(o + 2) + "/Contents " + Ref(o + 1) + "/Annots[" + Ref(o + 3) + "]>>");
        w.Stream(o + 1, "", "BT/F1 14 Tf 20 150 Td(Page " + std::to_string(p + 1) + ")Tj ET 0 0 1 RG 20 40 120 30 re S");
        w.Object(o + 2, "<</Font<</F1 3 0 R>>>>");
        w.Object(o + 3, "<</Type/Annot/Subtype/Link/Rect[20 40 140 70]/Border[0 0 0]/F 4/A " + Ref(o + 4) + ">>");
        std::string action;
        if (p % 3 == 0)
            action = "/S/GoTo/D[" + Ref(page((p * 7 + 1) % nPages)) + "/Fit]";
        else if (p % 3 == 1)
            action = "/S/URI/URI(https://example.org/p" + std::to_string(p + 1) + ")";
        else
            action = "/S/GoTo/D[" + Ref(o + 2) + "/Fit]";
        w.Object(o + 4, "<</Type/Action" + action + ">>");
    }
    return w.Finish(1);
}

// One page whose content decodes to nMiB MiB of "0 0 m 1 1 l S" lines, Flate-encoded.
inline bool WriteLongContentDocument(const std::string& path, long nMiB) {
    CPdfWriter w(path);
    if (!w.IsOpen())
        return false;
    const std::string line = "0 0 m 1 1 l S\n";
    std::string content;
    content.reserve(static_cast<size_t>(nMiB) << 20);
    while (content.size() + line.size() <= (static_cast<size_t>(nMiB) << 20))
        content += line;
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    w.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<<>>>>");
    w.Stream(4, "/Filter/FlateDecode", CPdfWriter::Deflate(content));
    return w.Finish(1);
}

// nPages pages of a few letters each, every page with a Type 3 font of its own (256 widths, three
// glyphs): per page the page, its resources, the font, its encoding and its glyph list are small
// objects, its content and the three glyphs streams. With nPerStream the small objects go into
// object streams of nPerStream members each (the file's cross-reference data a stream), else all
// are plain objects under a cross-reference table.
inline bool WriteType3Document(const std::string& path, long nPages, long nPerStream) {
    // Objects: 1 catalog, 2 pages, then per page nine: page, resources, font, encoding, glyph
    // list, content, three glyphs.
    auto page = [&](long p) { return 3 + 9 * p; };
    CPdfWriter w(path);
    if (!w.IsOpen())
        return false;
    if (nPerStream > 0)
        w.UseObjectStreams(nPerStream, page(nPages));
    w.Member(1, "<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    for (long p = 0; p < nPages; ++p)
        kids += Ref(page(p)) + " ";
    w.Member(2, "<</Type/Pages/Count " + std::to_string(nPages) + "/Kids[" + kids + "]>>");
    const char* const glyphs[] = {"square", "triangle", "bar"};
    const char* const shapes[] = {"0 0 m 500 0 l 500 500 l 0 500 l f", "0 0 m 600 0 l 300 600 l f",
                                  "200 0 m 300 0 l 300 700 l 200 700 l f"};
    for (long p = 0; p < nPages; ++p) {
        const long n = page(p);
        const std::string suffix = std::to_string(p);
        std::string widths;
        for (long c = 0; c < 256; ++c)
            widths += std::to_string(500 + (c * 13 + p * 31) % 400) + " ";
        w.Member(n, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Resources " + Ref(n + 1) + "/Contents " +
                        Ref(n + 5) + ">>");
        w.Member(n + 1, "<</Font<</T" + suffix + " " + Ref(n + 2) + ">>>>");
        w.Member(n + 2, "<</Type/Font/Subtype/Type3/Name/T" + suffix + "/FontBBox[0 0 1000 1000]/FontMatrix[0.001 0 0 "
                        "0.001 0 0]/Resources<<>>/CharProcs " + Ref(n + 4) + "/Encoding " + Ref(n + 3) +
                        "/FirstChar 0/LastChar 255/Widths[" + widths + "]>>");
        std::string differences, procs;
        for (int g = 0; g < 3; ++g) {
            differences += "/" + std::string(glyphs[g]) + suffix;
            procs += "/" + std::string(glyphs[g]) + suffix + " " + Ref(n + 6 + g);
        }
        w.Member(n + 3, "<</Type/Encoding/Differences[97" + differences + "]>>");
        w.Member(n + 4, "<<" + procs + ">>");
        w.Stream(n + 5, "", "BT /T" + suffix + " 1 Tf 24 0 0 24 30 100 Tm (abcabc) Tj ET");
        for (int g = 0; g < 3; ++g)
            w.Stream(n + 6 + g, "", "700 0 0 0 700 700 d1 " + std::string(shapes[g]));
    }
    return w.Finish(1);
}

} // namespace bench
