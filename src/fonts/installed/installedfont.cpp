// Reading the names and characteristics of an installed font from its font file.
#include "fonts/installed/installedfont.h"
#include "fonts/installed/outlineindex.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "base/text.h"
#include "base/trace.h"
#include "fonts/programs/collection.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/truetype/tables.h"
#include "fonts/truetype/ttf.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Reads what the index needs to know of a font file and later reopens its data for use. The
// constructor looks at the first tag, picks a collection member if asked, and lets ReadSfnt or
// ReadOther fill in the names; an empty main name afterwards means failure. On success it keeps
// the file's path or, for an unnamed stream, the bytes, and OpenData and CreateProgram work from
// these. Fonts and their open files point at each other without owning, and a process-wide counter
// limits how many files stay open.
constexpr std::uint32_t kTagCollection = TTF::MakeTag("ttcf");
constexpr std::uint32_t kTagName = TTF::MakeTag("name");
constexpr std::uint32_t kTagOS2 = TTF::MakeTag("OS/2");
constexpr std::uint32_t kTagHead = TTF::MakeTag("head");
constexpr std::uint32_t kTagPost = TTF::MakeTag("post");

// Writes the lowest byte first on every machine and moves the caller's pointer on, so calls can
// follow each other. 0x01020304 becomes 04 03 02 01.
void PutU32(unsigned char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<unsigned char>(v >> (8 * i));
}
void PutDouble(unsigned char*& p, double d) {
    std::uint64_t v;
    // Copies the bit pattern, so the value comes back exactly, without rounding through text.
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        *p++ = static_cast<unsigned char>(v >> (8 * i));
}
// The reverse of PutU32. Each byte is widened to unsigned before the shift, so a top byte of 0x80
// or more does not overflow a signed int.
std::uint32_t GetU32(const unsigned char*& p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(*p++) << (8 * i);
    return v;
}
double GetDouble(const unsigned char*& p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(*p++) << (8 * i);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// value × 1000 / upm in 32-bit integers, truncated toward zero.
double Scale(int value, int upm) {
    // The product is formed in 64 bits so it cannot overflow. With 2048 units, 1491 gives 728 and
    // -431 gives -210. The caller must rule out upm 0, as ReadSfnt does.
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::int64_t>(value) * 1000 / upm));
}

// Reads a table's bytes at its record's place; false when they are not all there.
bool LoadTable(BSE::CBufferedInputStream& in, TTF::CTable& table, std::int64_t offset, std::int64_t length,
               std::int64_t fileLength) {
    // A negative file length means it is unknown; then only the byte count of the read below tells
    // whether the table is complete. The checks come before SetSize, so an impossible length does
    // not lead to an allocation when the file length is known.
    if (offset < 0 || length <= 0 || (fileLength >= 0 && offset + length > fileLength) || length > 0x7FFFFFFF)
        return false;
    table.SetSize(static_cast<std::uint32_t>(length));
    return in.Seek(offset) &&
           in.Read(table.m_pData, static_cast<std::size_t>(length)) == static_cast<std::size_t>(length);
}

// Lets a name stored without its spaces match the name in the font file: "LiberationSans" equals
// "Liberation Sans".
bool SameIgnoringSpaces(const unsigned short* a, const unsigned short* b) {
    return TTF::EqualIgnoringSpaces(a, b);
}

} // namespace

std::string InstalledFontText(const unsigned short* szText) {
    if (szText == nullptr || *szText == 0)
        return std::string();
    // The first call only measures; the second fills the buffer of that size.
    const std::size_t size = BSE::Utf16ToUtf8(szText, BSE::kZeroTerminated, nullptr, 0);
    std::string out(size, '\0');
    if (size == 0 || BSE::Utf16ToUtf8(szText, BSE::kZeroTerminated, out.data(), size) == 0)
        return std::string();
    // Cuts the text at the first zero byte, so a terminator counted in the size does not remain
    // part of the string.
    out.resize(std::strlen(out.c_str()));
    return out;
}

void RemoveSpaces(BSE::CBasicString<unsigned short>& text) {
    // Compacts in place: j never passes i, so no unit is overwritten before it is read. Only
    // U+0020 is dropped; other blanks stay.
    std::size_t j = 0;
    unsigned short* p = text.GetData();
    for (std::size_t i = 0; i < text.GetLength(); ++i)
        if (p[i] != 0x20)
            p[j++] = p[i];
    text.SetLength(j);
}

void CFontCharacteristics::Store(unsigned char aRecord[kRecordSize]) const {
    // The record takes 72 bytes: two 4-byte code-page words, seven doubles from offset 8 and eight
    // flag bytes from offset 64. Load reads the same order, so a field added or moved here must
    // change there too, along with kRecordSize.
    unsigned char* p = aRecord;
    PutU32(p, static_cast<std::uint32_t>(m_nCodePages1));
    PutU32(p, m_nCodePages2);
    for (double d : {m_dAscent, m_dDescent, m_dXHeight, m_dCapHeight, m_dAverageWidth, m_dWeight, m_dItalicAngle})
        PutDouble(p, d);
    for (bool b : {m_bBold, m_bItalic, m_bFixedPitch, m_bSerif, m_bScript, m_bSymbolic, m_bOldStyle, m_bUnclassified})
        *p++ = b ? 1 : 0;
}

void CFontCharacteristics::Load(const unsigned char aRecord[kRecordSize]) {
    // Must follow the order of Store exactly, since the record carries no field marks. Any nonzero
    // flag byte counts as true.
    const unsigned char* p = aRecord;
    m_nCodePages1 = static_cast<std::int32_t>(GetU32(p));
    m_nCodePages2 = GetU32(p);
    for (double* d : {&m_dAscent, &m_dDescent, &m_dXHeight, &m_dCapHeight, &m_dAverageWidth, &m_dWeight,
                      &m_dItalicAngle})
        *d = GetDouble(p);
    for (bool* b : {&m_bBold, &m_bItalic, &m_bFixedPitch, &m_bSerif, &m_bScript, &m_bSymbolic, &m_bOldStyle,
                    &m_bUnclassified})
        *b = *p++ != 0;
}

// Adds up penalties for using this font where w is wanted; lower is better and 0 is a perfect
// match. Some penalties are one-sided: a fixed-pitch font for a proportional request costs 350,
// the reverse 15000. Weight 400 against 700 costs 30 × 300 = 9000, as much as a serif mismatch.
double CFontCharacteristics::Score(const CFontCharacteristics& w) const {
    double score = 0;
    // 1. Code pages.
    if (w.m_nCodePages1 != 0) {
        // A font that states no code pages is treated like one that lacks a wanted page.
        if (m_nCodePages1 == 0) {
            score = 65000;
        } else {
            // Goes through the 32-bit unsigned type first; a negative first word would otherwise
            // spread its sign over the upper half, where the second word belongs.
            const std::uint64_t mine = std::uint64_t(static_cast<std::uint32_t>(m_nCodePages1)) |
                                       (std::uint64_t(m_nCodePages2) << 32);
            const std::uint64_t wanted = std::uint64_t(static_cast<std::uint32_t>(w.m_nCodePages1)) |
                                         (std::uint64_t(w.m_nCodePages2) << 32);
            // Any missing page costs the full amount: wanted 0x3 against 0x1 leaves 0x2, so 65000.
            if ((wanted & ~mine) != 0)
                score = 65000;
        }
    }
    // 2. Symbolic fonts stand in for nothing.
    if (m_bSymbolic)
        score = 65000;
    // 3. Classes the scoring does not know.
    if (m_bUnclassified)
        score += 9000;
    // Depends on this font alone, not on the request. It adds to the penalty above, so a font with
    // both flags starts 18000 behind.
    if (m_bOldStyle)
        score += 9000;
    // 4. Pitch.
    if (m_bFixedPitch && !w.m_bFixedPitch)
        score += 350;
    else if (!m_bFixedPitch && w.m_bFixedPitch)
        score += 15000;
    // 5. Serif and script.
    if (m_bSerif != w.m_bSerif)
        score += 9000;
    if (m_bScript != w.m_bScript)
        score += 9000;
    // 6. Italic.
    if (m_bItalic != w.m_bItalic)
        score += 350;
    else if (m_bItalic)
        score += std::fabs(m_dItalicAngle - w.m_dItalicAngle);
    // 7. Weight.
    if (m_dWeight != 0)
        score += 30 * std::fabs(m_dWeight - w.m_dWeight);
    // 8. Width.
    if (m_dAverageWidth != 0 && w.m_dAverageWidth != 0) {
        const double d = std::fabs(m_dAverageWidth - w.m_dAverageWidth);
        // Width matters far more between two fixed-pitch fonts: a difference of 20 costs 1000
        // there and 2 otherwise.
        score += (m_bFixedPitch && w.m_bFixedPitch) ? 50 * d : d / 10;
    }
    // 9. Vertical metrics.
    const double mine[4] = {m_dAscent, m_dDescent, m_dXHeight, m_dCapHeight};
    const double wanted[4] = {w.m_dAscent, w.m_dDescent, w.m_dXHeight, w.m_dCapHeight};
    // Zero stands for an unknown value on either side and is left out of the comparison. Ascents
    // of 728 and 718 add 1.
    for (int i = 0; i < 4; ++i)
        if (mine[i] != 0 && wanted[i] != 0)
            score += std::fabs(mine[i] - wanted[i]) / 10;
    return score;
}

CInstalledFont::CInstalledFont(BSE::IBasicStream<unsigned char>* pData, bool bMultipleMaster)
    : m_bMultipleMaster(bMultipleMaster) {
    // Rewinds first so that the copy holds the stream from its start. If the stream is null or
    // cannot be rewound, m_data stays empty and OpenData returns null.
    if (pData != nullptr && pData->Reset())
        pData->ReadToBuffer(m_data);
}

CInstalledFont::CInstalledFont(BSE::CBufferedInputStream* pStream, const unsigned short* szName) {
    if (pStream == nullptr)
        return;
    BSE::CBufferedInputStream& in = *pStream;
    const char* streamName = in.GetName();
    const char* fontName = streamName != nullptr ? streamName : "stream";
    // 1. The first tag.
    in.Reset();
    // sfnt and collection headers store their numbers with the high byte first.
    in.m_bBigEndian = true;
    const std::int64_t tag = in.ReadUInt32();
    bool positioned = false;
    // 2. A member of a collection.
    if (tag == kTagCollection && szName != nullptr) {
        CTrueTypeCollection members(&in);
        const CTrueTypeCollection::SEntry* chosen = nullptr;
        // Stops at the first member that matches. Within a member the main name is compared before
        // the other names.
        for (std::size_t i = 0; i < members.GetCount() && chosen == nullptr; ++i) {
            const CTrueTypeCollection::SEntry& e = members[i];
            if (SameIgnoringSpaces(szName, e.m_name.GetData()))
                chosen = &e;
            for (const auto& other : e.m_aOtherNames)
                if (chosen == nullptr && SameIgnoringSpaces(szName, other.GetData()))
                    chosen = &e;
        }
        // An unknown name is not an error: the first member is used instead.
        if (chosen == nullptr) {
            BSE_TRACE("I", kFontCollectionComponent, "Font \"%s\" not found in collection.",
                      InstalledFontText(szName).c_str());
            // The first member's offset, from the header.
            in.m_bBigEndian = true;
            std::int64_t first = -1;
            // A collection header holds the tag, the version and the member count, four bytes
            // each, so the first member's offset is at byte 12. A negative value is treated as a
            // failed read.
            if (in.Seek(12))
                first = in.ReadUInt32();
            positioned = first >= 0 && in.Seek(first);
        } else {
            positioned = in.Seek(static_cast<std::int64_t>(chosen->m_nOffset));
        }
    }
    if (!positioned)
        in.Reset();
    // 3. The sfnt version.
    in.m_bBigEndian = true;
    const std::int64_t start = in.Tell();
    // Read at the chosen member or at the start of the file. A collection opened without a name
    // shows its own tag here, matches none of the versions and goes to ReadOther.
    const std::int64_t version = in.ReadUInt32();
    if (version == TTF::CTTF::kVersionTrueType || version == TTF::CTTF::kVersionOpenType ||
        version == TTF::CTTF::kVersionTrue) {
        ReadSfnt(in, fontName);
    } else {
        (void)start;
        ReadOther(in, fontName);
    }
    // 6. Where the data is.
    if (m_mainName.IsEmpty())
        return;
    // A named stream is remembered only by its path, so the file must still be there when the font
    // is used. An unnamed one, such as a stream over memory, cannot be reopened and is copied.
    BSE::IBasicStream<unsigned char>* inner = in.GetInnerStream();
    const char* path = inner != nullptr ? inner->GetName() : nullptr;
    if (path != nullptr && *path != 0) {
        m_path = path;
    } else if (inner != nullptr && inner->Reset()) {
        inner->ReadToBuffer(m_data);
        // Without data the font could not be opened later, so the name is cleared to mark it as
        // failed.
        if (m_data.empty())
            m_mainName.Clear();
    } else {
        m_mainName.Clear();
    }
}

void CInstalledFont::ReadSfnt(BSE::CBufferedInputStream& in, const char* fontName) {
    const std::int64_t fileLength = in.GetLength();
    const int count = in.ReadUInt16();
    // Skips the three 16-bit search values that follow the table count; the table records begin
    // after them.
    in.Skip(6);
    // The slots match the tags below: name, OS/2, head, post. A length of 0 means the table has
    // not been found.
    std::int64_t offsets[4] = {0, 0, 0, 0}, lengths[4] = {0, 0, 0, 0};
    const std::uint32_t tags[4] = {kTagName, kTagOS2, kTagHead, kTagPost};
    for (int t = 0; t < count; ++t) {
        const std::int64_t tag = in.ReadUInt32();
        in.ReadUInt32(); // checksum
        const std::int64_t offset = in.ReadUInt32(), length = in.ReadUInt32();
        // The directory ended early. Tables found so far are kept, and the check after the loop
        // decides whether they suffice.
        if (length < 0)
            break;
        // The first record with a nonzero length wins, so a repeated tag does not replace it.
        // Offsets count from the start of the file, also for a member of a collection.
        for (int k = 0; k < 4; ++k)
            if (tag == tags[k] && lengths[k] == 0) {
                offsets[k] = offset;
                lengths[k] = length;
            }
    }
    TTF::CTTF font;
    // 4.1 The four tables must be there.
    if (lengths[0] == 0 || lengths[1] == 0 || lengths[2] == 0 || lengths[3] == 0 ||
        !LoadTable(in, font.m_name, offsets[0], lengths[0], fileLength) ||
        !LoadTable(in, font.m_os2, offsets[1], lengths[1], fileLength) ||
        !LoadTable(in, font.m_head, offsets[2], lengths[2], fileLength) ||
        !LoadTable(in, font.m_post, offsets[3], lengths[3], fileLength)) {
        BSE_TRACE("E", kFontCollectionComponent, "Font %s is missing required tables.", fontName);
        // Returning before the names are read leaves the main name empty, which the constructor
        // takes as failure.
        return;
    }
    // 4.2 head.
    font.m_head.Parse(font);
    const int upm = font.m_head.m_nUnitsPerEm;
    // Scale divides by this value, so zero has to stop the reading here.
    if (upm == 0) {
        BSE_TRACE("E", kFontCollectionComponent, "Font%s has invalid head table.", fontName);
        return;
    }
    // 4.3 The names.
    if (!font.m_name.Parse(font))
        return;
    BSE::CBasicArray<unsigned short*> others;
    if (font.m_name.GetFontNames(m_familyName, m_styleName, m_mainName, others)) {
        // Names are registered without spaces, the same form that the keys and values of the
        // replacement section are brought to.
        RemoveSpaces(m_mainName);
        for (int i = 0; i < others.GetCount(); ++i) {
            m_aOtherNames.emplace_back(others.GetAt(i));
            RemoveSpaces(m_aOtherNames.back());
        }
    }
    // 4.4 OS/2 and post.
    font.m_os2.Parse(font);
    font.m_post.Parse(font);
    const TTF::COS_2& os2 = font.m_os2;
    const std::uint32_t os2Size = font.m_os2.m_nSize;
    // 4.5 The characteristics.
    if (os2Size >= 86) {
        m_nCodePages1 = static_cast<std::int32_t>(os2.m_nUlCodePageRange1);
        m_nCodePages2 = os2.m_nUlCodePageRange2;
    }
    // A 78-byte table (version 0) ends with the typographic values, so they are read from 78
    // bytes on.
    if (os2Size >= 78) {
        m_dAscent = Scale(os2.m_nSTypoAscender, upm);
        m_dDescent = Scale(os2.m_nSTypoDescender, upm);
    }
    // The x-height and cap height belong to the longer layout, which has at least 96 bytes. Score
    // ignores heights that are zero.
    if (os2Size >= 96) {
        m_dXHeight = Scale(os2.m_nSxHeight, upm);
        m_dCapHeight = Scale(os2.m_nSCapHeight, upm);
    }
    m_dAverageWidth = Scale(os2.m_nXAvgCharWidth, upm);
    m_dWeight = os2.m_nUsWeightClass;
    m_bBold = os2.m_nUsWeightClass >= 600;
    // Either mark is enough: bit 0 of the OS/2 selection flags or bit 1 of the head table's style.
    m_bItalic = (os2.m_nFsSelection & 1) != 0 || (font.m_head.m_nMacStyle & 2) != 0;
    m_bFixedPitch = font.m_post.m_nIsFixedPitch != 0;
    // The high byte is the class, the low byte the subclass: 0x0802 gives class 8, subclass 2. The
    // class is signed, so 0xFF00 gives -1 and ends in the default case.
    const int familyClass = static_cast<signed char>(static_cast<std::uint16_t>(os2.m_nSFamilyClass) >> 8);
    const int subclass = static_cast<std::uint16_t>(os2.m_nSFamilyClass) & 0xFF;
    // Tests only the low three bits, so subclasses 0 and 8 both count as unclassified. The switch
    // below can set the flag but does not clear it.
    if ((subclass & 7) == 0)
        m_bUnclassified = true;
    switch (familyClass) {
    case 1:
        m_bSerif = true;
        // Score charges 9000 for this flag whatever is wanted, so these fonts rank behind other
        // serif fonts that are otherwise equal.
        m_bOldStyle = true;
        break;
    case 3:
        m_bSerif = true;
        // Holds for subclass 2 and also for 10, since 10 & 7 is 2.
        if ((subclass & 7) == 2)
            m_bScript = true;
        break;
    case 4:
    case 5:
        m_bSerif = true;
        break;
    case 7:
        m_bSerif = true;
        m_bUnclassified = true;
        break;
    case 8:
        m_bSerif = false;
        break;
    case 10:
        m_bScript = true;
        break;
    case 12:
        m_bSymbolic = true;
        break;
    // Takes in every class not listed, among them 0 and the negative ones. Such a font can still
    // be found by name; only its score suffers.
    default:
        m_bUnclassified = true;
        break;
    }
}

void CInstalledFont::ReadOther(BSE::CBufferedInputStream& in, const char* fontName) {
    BSE::IBasicStream<unsigned char>* inner = in.GetInnerStream();
    std::unique_ptr<CFontProgram> program;
    // The buffered reader has already moved the inner stream, so it is rewound before the program
    // is made from it.
    if (inner != nullptr && inner->Reset())
        program.reset(CFontProgram::Create(inner, nullptr, true));
    // The name is fetched from the program, which therefore has to live until the assignment at
    // the end. Only the main name is set on this path; the characteristics are not touched.
    const unsigned short* name = program != nullptr ? program->GetFontName() : nullptr;
    if (name == nullptr || *name == 0) {
        BSE_TRACE("E", kFontCollectionComponent, "Unable to extract font name of font %s.", fontName);
        return;
    }
    m_mainName = name;
}

// Returns a stream holding one reference that the caller must release, or null. Each call makes a
// new stream, so users do not disturb each other's position.
BSE::IBasicStream<unsigned char>* CInstalledFont::OpenData() const {
    if (!m_path.IsEmpty()) {
        auto* file = new BSE::CFileStream(m_path.GetData(), BSE::CFileStream::eRead, nullptr);
        file->AddRef();
        // The path was stored when the font was indexed, and the file may have gone since. Release
        // drops the reference just taken.
        if (!file->IsValid()) {
            file->Release();
            return nullptr;
        }
        return file;
    }
    if (m_data.empty())
        return nullptr;
    auto* memory = new BSE::CMemoryStream(m_data.data(), m_data.size());
    memory->AddRef();
    return memory;
}

namespace {

// The font files that programs made by CreateProgram keep open to read their glyphs as they are
// used (each a file descriptor until its program lets it go), at most kMaxHeldFontFiles at a time:
// beyond, a program is read whole and keeps none (a document of a thousand substitutes tailored
// each to its font would otherwise run out of descriptors).
constexpr int kMaxHeldFontFiles = 64;
// Counts the CHeldFontFile objects alive in all threads, hence atomic. The constructor and
// destructor change it, so a file that failed to open is counted until it is released.
std::atomic<int> g_nHeldFontFiles{0};

} // namespace

// A font file that programs made by CreateProgram hold open, shared by those that one thread made
// (the buffered streams over it position it before they read).
class CHeldFontFile : public BSE::CFileStream {
public:
    CHeldFontFile(const char* szPath, const CInstalledFont* pFont)
        : CFileStream(szPath, eRead, nullptr), m_pFont(pFont), m_thread(std::this_thread::get_id()) {
        ++g_nHeldFontFiles;
    }
    ~CHeldFontFile() override {
        --g_nHeldFontFiles;
        // A font may have several held files, made by different threads, but records only one. A
        // file clears the record only if it is the recorded one.
        if (m_pFont != nullptr && m_pFont->m_pHeldFile == this)
            m_pFont->m_pHeldFile = nullptr;
    }
    const CInstalledFont* m_pFont;
    // The programs sharing a file also share its read position, so CreateProgram reuses the file
    // only on the thread that opened it.
    const std::thread::id m_thread;
};

CInstalledFont::~CInstalledFont() {
    ForgetOutlineIndex(this);
    // Programs can keep the file alive longer than the font. Clearing the back pointer stops the
    // file's destructor from writing into a destroyed font.
    if (m_pHeldFile != nullptr)
        m_pHeldFile->m_pFont = nullptr;
}

int CInstalledFont::GetHeldFileCount() {
    return g_nHeldFontFiles.load();
}

CFontProgram* CInstalledFont::CreateProgram() const {
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data;
    // m_pHeldFile holds no reference itself; it is valid because the file's destructor resets it.
    // Storing it in data adds a reference for the new program.
    if (m_pHeldFile != nullptr && m_pHeldFile->m_thread == std::this_thread::get_id()) {
        data = m_pHeldFile;
    } else if (!m_path.IsEmpty()) {
        auto* pFile = new CHeldFontFile(m_path.GetData(), this);
        // Handed to the smart pointer before the check, so a file that did not open is released on
        // return and the counter goes back down.
        data = pFile;
        if (!data->IsValid())
            return nullptr;
        // Only the first file is recorded. A file opened by a second thread while that one lives
        // serves its own program and is not shared.
        if (m_pHeldFile == nullptr)
            m_pHeldFile = pFile;
    } else if (!m_data.empty()) {
        data = new BSE::CMemoryStream(m_data.data(), m_data.size());
    } else {
        return nullptr;
    }
    // The count already includes a file opened just above, so 64 may stay open and the 65th makes
    // its program read everything at once. Fonts kept in memory use no descriptor and are exempt.
    const bool held = m_path.IsEmpty() || g_nHeldFontFiles.load() <= kMaxHeldFontFiles;
    unsigned char head[4] = {};
    // Only a collection needs a name to pick the member; for other files null is passed. Fewer
    // than four readable bytes count as no collection.
    const bool collection = data->Read(head, 4) == 4 && std::memcmp(head, "ttcf", 4) == 0;
    // Undoes the four-byte read so that the program starts at the beginning of the data.
    data->Reset();
    return CFontProgram::Create(data.Get(), collection ? m_mainName.GetData() : nullptr, true,
                                held ? CFontProgram::EGlyphReading::eWhenUsed : CFontProgram::EGlyphReading::eRun);
}

BSE::IBasicStream<unsigned char>* OpenInstalledFontStream(const CInstalledFont* pFont) {
    // The reference taken in OpenData passes on to the caller.
    return pFont != nullptr ? pFont->OpenData() : nullptr;
}

} // namespace PDF
