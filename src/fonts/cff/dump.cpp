// The text dump of a CFF font.
#include "fonts/cff/dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "fonts/cff/cff.h"

namespace CFF {

// ---------------------------------------------------------------------------
// CType2Dumper

void CType2Dumper::Width(double w) {
    // The line prints the member width, not the argument w, so the base handler has to run first.
    CType2Parser::Width(w);
    std::fprintf(m_pFile, "width     %8.3lf\n", width);
}

void CType2Dumper::VStem(double x0, double dx) {
    std::fprintf(m_pFile, "vstem     %8.3lf %8.3lf\n", x0, dx);
}

void CType2Dumper::HStem(double y0, double dy) {
    std::fprintf(m_pFile, "hstem     %8.3lf %8.3lf\n", y0, dy);
}

namespace {

// Writes each byte as two hex digits and a space, so the bytes A0 and 08 after "hintmask " give
// "hintmask A0 08 ". With bytes at 0 only the label and the line end appear.
void PrintMask(std::FILE* file, const char* label, const unsigned char* mask, int bytes) {
    std::fputs(label, file);
    for (int i = 0; i < bytes; ++i)
        std::fprintf(file, "%02X ", mask[i]);
    std::fputc('\n', file);
}

// The deltas choose the operator name, while the numbers printed are the absolute end point. From
// x = 100, y = 50 with dx = 20, dy = 0 and kind "line" the output is "hlineto" and 120.000. dy is
// tested first, so a segment of zero length is written in the "h" form. A caller must pass x and y
// as they were before the segment.
void PrintSegment(std::FILE* file, const char* kind, double x, double y, double dx, double dy) {
    if (dy == 0)
        std::fprintf(file, "h%sto   %8.3lf\n", kind, x + dx);
    else if (dx == 0)
        std::fprintf(file, "v%sto   %8.3lf\n", kind, y + dy);
    else
        std::fprintf(file, "r%sto   %8.3lf %8.3lf\n", kind, x + dx, y + dy);
}

} // namespace

void CType2Dumper::HintMask(const unsigned char* mask, int bytes) {
    PrintMask(m_pFile, "hintmask ", mask, bytes);
}

void CType2Dumper::CntrMask(const unsigned char* mask, int bytes) {
    PrintMask(m_pFile, "cntrmask ", mask, bytes);
}

// Only prints and does not advance x and y: they must still hold the start of the segment when
// this runs, or the absolute coordinates come out shifted by one step.
void CType2Dumper::LineTo(double dx, double dy) {
    PrintSegment(m_pFile, "line", x, y, dx, dy);
}

void CType2Dumper::MoveTo(double dx, double dy) {
    PrintSegment(m_pFile, "move", x, y, dx, dy);
}

// The label depends on which tangents lie along an axis: a vertical start with a horizontal end
// gives "vhcurveto", the opposite pair "hvcurveto", anything else "rrcurveto". All six coordinates
// are printed in each case, including those that the short operator forms would leave out.
void CType2Dumper::CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    const char* label = "rrcurveto ";
    if (dx1 == 0 && dy3 == 0)
        label = "vhcurveto ";
    else if (dy1 == 0 && dx3 == 0)
        label = "hvcurveto ";
    // Each delta counts from the point before it, so the sums have to be built in this order. From
    // (10, 20) the deltas (0, 30), (15, 10), (25, 0) give (10, 50), (25, 60), (50, 60), labelled
    // "vhcurveto".
    const double x1 = x + dx1, y1 = y + dy1, x2 = x1 + dx2, y2 = y1 + dy2, x3 = x2 + dx3, y3 = y2 + dy3;
    std::fprintf(m_pFile, "%s%8.3lf %8.3lf %8.3lf %8.3lf %8.3lf %8.3lf\n", label, x1, y1, x2, y2, x3, y3);
}

void CType2Dumper::ClosePath() {
    std::fputs("closepath\n", m_pFile);
}

void CType2Dumper::EndChar() {
    std::fputs("endchar\n", m_pFile);
}

// The printed order differs from the parameter order: the three offsets come first, then the two
// character codes.
void CType2Dumper::Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) {
    std::fprintf(m_pFile, "seac      %8.3lf %8.3lf %8.3lf %d %d\n", asb, adx, ady, bchar, achar);
}

// ---------------------------------------------------------------------------
// CDictionary::Dump

std::string DumpFileName(const char* fontName, std::size_t length) {
    // A null name yields an empty string whatever length says. Otherwise exactly length bytes are
    // taken, so the name needs no terminator and may contain zero bytes.
    std::string name(fontName != nullptr ? fontName : "", fontName != nullptr ? length : 0);
    for (char& c : name) {
        // The unsigned value keeps bytes from 0x80 up out of the control test; as a signed char
        // they would be negative and turn into spaces. A zero byte is caught by the first test,
        // before strchr could match it against the end of its list.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::strchr("\"#'()*,/:;\\^", c) != nullptr)
            c = ' ';
    }
    // Runs after the loop, so separators are already gone: "../a" first becomes ".. a" and then "
    // . a".
    if (!name.empty() && name[0] == '.')
        name[0] = ' ';
    // The result has at least the four characters of the suffix, which DumpToFile relies on when
    // it subtracts 4 from the size.
    return name + ".txt";
}

namespace {

// Formats the labelled values for Dump. It borrows both the dictionary and the stream, so neither
// may go away before it does, and it leaves closing the stream to others.
class CDumpWriter {
public:
    CDumpWriter(const CDictionary& dict, std::FILE* file) : m_dict(dict), m_pFile(file) {}

    void Heading(const char* title) {
        std::fprintf(m_pFile, "\n%s\n", title);
        for (std::size_t i = 0; i < std::strlen(title); ++i)
            std::fputc('-', m_pFile);
        std::fputc('\n', m_pFile);
    }
    // Leaves the line open: the caller has to add the value and the line end. Labels are padded to
    // 20 columns, and longer ones are not cut.
    void Label(const char* label) { std::fprintf(m_pFile, "%-20s", label); }
    void Int(const char* label, long long v) {
        Label(label);
        std::fprintf(m_pFile, "%8lld\n", v);
    }
    void Real(const char* label, double v) {
        Label(label);
        std::fprintf(m_pFile, "%8.3lf\n", v);
    }
    // Resolves the SID through the owning font set. SID 0, an undefined SID and a dictionary
    // without an owner all print the label with an empty value.
    void String(const char* label, int sid) {
        const char* s = m_dict.owner != nullptr ? m_dict.owner->GetString(sid) : nullptr;
        Label(label);
        std::fprintf(m_pFile, "%s\n", s != nullptr ? s : "");
    }
    void List(const char* label, const double* values, int n) {
        Label(label);
        std::fputc('\n', m_pFile);
        for (int i = 0; i < n; ++i)
            std::fprintf(m_pFile, " - %8.3lf\n", values[i]);
    }

private:
    const CDictionary& m_dict;
    std::FILE* m_pFile;
};

} // namespace

// Returns true even if writing failed; the stream's error flag holds that result, and DumpToFile
// reads it afterwards. A CID-keyed font calls this again for each of its font DICTs, writing to
// the same stream.
bool CDictionary::Dump(std::FILE* file) const {
    CDumpWriter w(*this, file);
    std::fputs("\nTop Dictionary:\n---------------\n", file);
    w.String("Version", version);
    w.String("Notice", Notice);
    w.String("Copyright", Copyright);
    w.String("FullName", FullName);
    w.String("FamilyName", FamilyName);
    w.String("Weight", Weight);
    w.Int("IsFixedPitch", isFixedPitch);
    w.Real("ItalicAngle", ItalicAngle);
    w.Real("UnderlinePosition", UnderlinePosition);
    w.Real("UnderlineThickness", UnderlineThickness);
    w.Int("PaintType", PaintType);
    w.Int("CharstringType", CharstringType);
    if (bFontMatrix) {
        w.Label("FontMatrix");
        for (double v : FontMatrix)
            std::fprintf(file, " %8.5lf", v);
        std::fputc('\n', file);
    }
    w.Int("UniqueID", UniqueID);
    bool bbox = false;
    // The box is printed only when some value differs from zero by more than 1e-7, so the all-zero
    // default from Reset leaves no line.
    for (double v : FontBBox)
        bbox = bbox || v > 1e-7 || v < -1e-7;
    if (bbox) {
        w.Label("FontBBox");
        for (double v : FontBBox)
            std::fprintf(file, " %8.3lf", v);
        std::fputc('\n', file);
    }
    w.Real("StrokeWidth", StrokeWidth);
    w.Int("SyntheticBase", SyntheticBase);
    w.String("PostScript", PostScript);
    if (BaseFontName != 0) {
        std::fputs("\nMultiple Master Extensions:\n", file);
        w.String("BaseFontName", BaseFontName);
        w.Label("BaseFontBlend");
        std::fputc('\n', file);
        for (int i = 0; i < nBaseFontBlend; ++i)
            std::fprintf(file, "- %8d\n", BaseFontBlend[i]);
    }
    // The number of charstrings, not the size of the charset or of FDSelect, sets how many glyphs
    // are listed below.
    const int n = charStrings.count;
    if (IsCIDFont()) {
        std::fputs("\nCID Font Extensions:\n", file);
        w.String("Registry", Registry);
        w.String("Ordering", Ordering);
        w.Int("Supplement", Supplement);
        w.Real("CIDFontVersion", CIDFontVersion);
        w.Int("CIDFontRevision", CIDFontRevision);
        w.Int("CIDFontType", CIDFontType);
        w.Int("CIDCount", CIDCount);
        w.Int("UIDBase", UIDBase);
        std::fputs("\nFD Select:\n", file);
        // fdSelect can be shorter than the glyph count, so both bounds are checked.
        for (int g = 0; g < n && static_cast<std::size_t>(g) < fdSelect.size(); ++g)
            std::fprintf(file, " - %3d: %8d\n", g, fdSelect[static_cast<std::size_t>(g)]);
        std::fputs("\nFD Array:\n", file);
        for (int k = 0; k < GetFDCount(); ++k) {
            const CDictionary& fd = *fdArray[static_cast<std::size_t>(k)];
            const char* name = owner != nullptr ? owner->GetString(fd.FontName) : nullptr;
            std::fprintf(file, "  Begin FD %s (%8d):\n", name != nullptr ? name : "", k);
            fd.Dump(file);
            std::fprintf(file, "  End FD %8d:\n", k);
        }
    } else {
        std::fputs("\nPrivate Dictionary:\n", file);
        w.List("BlueValues", BlueValues, nBlueValues);
        w.List("OtherBlues", OtherBlues, nOtherBlues);
        w.List("FamilyBlues", FamilyBlues, nFamilyBlues);
        w.List("FamilyOtherBlues", FamilyOtherBlues, nFamilyOtherBlues);
        w.Real("BlueScale", BlueScale);
        w.Int("BlueShift", BlueShift);
        w.Int("BlueFuzz", BlueFuzz);
        w.Real("StdHW", StdHW);
        w.Real("StdVW", StdVW);
        w.List("StemSnapH", StemSnapH, nStemSnapH);
        w.List("StemSnapV", StemSnapV, nStemSnapV);
        w.Int("ForceBold", ForceBold);
        w.Int("LanguageGroup", LanguageGroup);
        w.Int("LenIV", lenIV);
        w.Real("ExpansionFactor", ExpansionFactor);
        w.Int("InitialRandomSeed", initialRandomSeed);
        w.Real("DefaultWidthX", defaultWidthX);
        w.Real("NominalWidthX", nominalWidthX);
    }
    std::fprintf(file, "\nCharSet:\nCount: %8d\n", n);
    for (int g = 0; g < n; ++g) {
        // Glyphs past the end of the charset get SID 0, which prints as ".notdef", or as CID 0 in
        // a CID-keyed font.
        const int sid =
            static_cast<std::size_t>(g) < charset.size() ? charset[static_cast<std::size_t>(g)] : 0;
        if (IsCIDFont()) {
            std::fprintf(file, " - %3d: %8d\n", g, sid);
        } else {
            // SID 0 needs its own case because GetString answers null for it.
            const char* name = sid == 0 ? ".notdef" : (owner != nullptr ? owner->GetString(sid) : nullptr);
            std::fprintf(file, " - %3d: %s\n", g, name != nullptr ? name : "");
        }
    }
    if (!IsCIDFont()) {
        std::fputs("Encoding:\n", file);
        // Codes mapped to 0 are skipped. The rest show the code in hex, so code 65 is listed as
        // "41".
        for (int code = 0; code < 256; ++code) {
            if (encoding[code] == 0)
                continue;
            const char* name = owner != nullptr ? owner->GetString(encoding[code]) : nullptr;
            std::fprintf(file, " - %02X: %s\n", code, name != nullptr ? name : "");
        }
    }
    std::fputs("\nCharStrings:\n", file);
    // The dumper's constructor takes a non-const dictionary, while Dump is const; hence the cast.
    CType2Dumper dumper(const_cast<CDictionary*>(this), file);
    std::int64_t total = 0; // the glyph check's bound keeps a hostile font's dump finite
    for (int g = 0; g < n; ++g) {
        // The test comes before a glyph starts, so the glyph that crosses the limit is still
        // dumped in full and the next one ends the list.
        if (total > kMaxCheckOperators) {
            std::fprintf(file, "\nGlyphs %d to %d left out: too many operators.\n", g, n - 1);
            break;
        }
        std::fprintf(file, "\nGlyph %3d:\n----------\n", g);
        dumper.Parse(g);
        total += dumper.operators;
    }
    return true;
}

bool CDictionary::DumpToFile(const char* path) const {
    // The first entry of the name INDEX supplies the file name. Without an owner or any names the
    // text "font" and its length 4 are used, giving "font.txt".
    const CData* first = owner != nullptr && owner->names.count > 0 ? &owner->names[0] : nullptr;
    const std::string fontName =
        DumpFileName(first != nullptr ? reinterpret_cast<const char*>(first->data) : "font",
                     first != nullptr ? static_cast<std::size_t>(first->len) : 4);
    // Cuts the ".txt" off again for the message: "font.txt" has 8 characters, of which 4 are
    // printed.
    std::printf("Dumping font %.*s ...\n", static_cast<int>(fontName.size() - 4), fontName.c_str());
    std::FILE* file = nullptr;
    if (path == nullptr || *path == 0) {
        // A name taken from the font: a new file in the current folder, never an
        // existing file and never through a link.
        const int fd = ::open(fontName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        // On success the stream owns the descriptor and fclose closes both. On failure the
        // descriptor is still ours and must be closed here.
        file = ::fdopen(fd, "w");
        if (file == nullptr) {
            ::close(fd);
            return false;
        }
    } else {
        // Unlike the branch above, a path given by the caller replaces the contents of an existing
        // file.
        file = std::fopen(path, "w");
        if (file == nullptr)
            return false;
    }
    Dump(file);
    // The error flag has to be read while the stream is still open. fclose can fail as well, when
    // it flushes the last buffered bytes, so success needs both results.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

} // namespace CFF
