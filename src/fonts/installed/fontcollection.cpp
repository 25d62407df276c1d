// The installed-font collection: loading, font folders, lookups and the searches that need no
// PDF font.
#include "fonts/installed/fontcollection.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "base/lock.h"
#include "base/text.h"
#include "base/trace.h"
#include "fonts/installed/fontcache.h"
#include "fonts/programs/collection.h"
#include "pdf/objects/library.h"
#include "streams/bufferedstream.h"
#include "streams/file.h"
#include "streams/inifile.h"
#include "streams/memorystream.h"
#include "text/encodings/standard14.h"

namespace PDF {

namespace {

// Keeps the index of installed fonts and answers name, script and score searches on it. Font files
// pass through AddFontFile to AddFont, which puts the font into m_aFonts as its owner and points
// each of its names at it in m_names. LoadDirectory supplies a folder's fonts from a cache or from
// the files found by CollectFontFiles, then applies the configured replacements again. Searches
// call Load first and then take the shared lock for reading, so the pointers they return belong to
// the collection and not to the caller.
constexpr const char* kComponent = kFontCollectionComponent;

// Rows follow the index order of g_standardFonts, and names within a row are in order of
// preference. FindStandardFont walks a row up to its null entry, so a row of three slots can hold
// at most two names. The last row has no alternatives and starts with the terminator.
const char16_t* const kAlternatives[kStandardFontCount][3] = {
    {u"LiberationMono", u"NimbusMonL-Regu", nullptr},
    {u"LiberationMono-Bold", u"NimbusMonL-Bold", nullptr},
    {u"LiberationMono-BoldItalic", u"NimbusMonL-BoldObli", nullptr},
    {u"LiberationMono-Italic", u"NimbusMonL-ReguObli", nullptr},
    {u"LiberationSans", u"NimbusSanL-Regu", nullptr},
    {u"LiberationSans-Bold", u"NimbusSanL-Bold", nullptr},
    {u"LiberationSans-BoldItalic", u"NimbusSanL-BoldItal", nullptr},
    {u"LiberationSans-Italic", u"NimbusSanL-ReguItal", nullptr},
    {u"OpenSymbol", nullptr, nullptr},
    {u"LiberationSerif-Bold", u"NimbusRomNo9L-Medi", nullptr},
    {u"LiberationSerif-BoldItalic", u"NimbusRomNo9L-MediItal", nullptr},
    {u"LiberationSerif-Italic", u"NimbusRomNo9L-ReguItal", nullptr},
    {u"LiberationSerif", u"NimbusRomNo9L-Regu", nullptr},
    {nullptr, nullptr, nullptr},
};

// The string classes here take unsigned short, a type distinct from char16_t though equally wide.
// The cast converts nothing and the result points into the same literal.
const unsigned short* U16(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

bool HasFontExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // Only the text after the last dot counts: "a.b.TTF" is accepted, while "a.ttf.gz" and a name
    // without a dot are not.
    if (dot == nullptr)
        return false;
    for (const char* ext : {"ttf", "ttc", "otf", "otc", "pfb", "pfa"})
        if (::strcasecmp(dot + 1, ext) == 0)
            return true;
    return false;
}

// Collects the font files under a folder, depth first in the order of the enumeration. A
// folder reached twice (through a link, also in a loop) is walked once.
void CollectFontFiles(const std::string& folder, std::vector<std::string>& files,
                      std::set<std::pair<dev_t, ino_t>>& seen) {
    struct stat st;
    // stat follows links, so device and inode identify the folder itself whatever path led to it.
    // The insert fails for a folder already visited, which ends link loops before the folder is
    // opened.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !seen.insert({st.st_dev, st.st_ino}).second)
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The root folder already ends in a slash, so joining it like other folders would give
        // "//name".
        std::string path = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
        struct stat es;
        // This stat also follows links: a link to a font file counts as a regular file, and a
        // dangling link fails here and is skipped.
        if (::stat(path.c_str(), &es) != 0)
            continue;
        if (S_ISDIR(es.st_mode))
            CollectFontFiles(path, files, seen);
        else if (S_ISREG(es.st_mode) && HasFontExtension(name))
            files.push_back(std::move(path));
    }
    ::closedir(dir);
}

std::string AbsolutePath(const char* szPath) {
    std::string path = szPath;
    // An empty path becomes the working directory. With the working directory "/home/u", "fonts/"
    // becomes "/home/u/fonts" after the loop below. When getcwd fails, the path stays relative.
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            path = std::string(cwd) + (path.empty() ? "" : "/" + path);
    }
    // The result names the cache file and starts each collected path, so "/x/fonts" and
    // "/x/fonts/" must come out alike. The size test keeps "/" itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string OtherNamesText(const CInstalledFont& font) {
    // An empty result lets AddFont append this text without a test; two names give the form ("A",
    // "B") after a space.
    if (font.m_aOtherNames.empty())
        return std::string();
    std::string text = " (";
    for (std::size_t i = 0; i < font.m_aOtherNames.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += "\"" + InstalledFontText(font.m_aOtherNames[i].GetData()) + "\"";
    }
    return text + ")";
}

// Key or value of the Replace section: spaces removed, at most 79 units.
BSE::CBasicString<unsigned short> ReplacementName(const unsigned short* s) {
    BSE::CBasicString<unsigned short> text(s != nullptr ? s : U16(u""));
    // Spaces go first, so the limit of 79 applies to the units that remain. ReadSfnt strips spaces
    // from the names it registers too, which lets "Liberation Sans" in the configuration find
    // "LiberationSans".
    RemoveSpaces(text);
    if (text.GetLength() > 79)
        text.SetLength(79);
    return text;
}

CInstalledFontCollection* CreateCollection() {
    return new CInstalledFontCollection(true);
}
void DeleteCollection(CInstalledFontCollection* p) {
    delete p;
}

} // namespace

void InstallInstalledFonts() {
    // Static because the library is given its address, which has to stay valid after this function
    // returns.
    static const SFontServices services = {&CreateCollection, &DeleteCollection};
    SetFontServices(&services);
}

const char16_t* const* GetStandardFontAlternatives(int nIndex) {
    // An index out of range gives a null pointer, whereas the last record gives a valid pointer to
    // an empty list. Callers have to tell the two apart.
    return nIndex >= 0 && nIndex < kStandardFontCount ? kAlternatives[nIndex] : nullptr;
}

BSE::CReadWriteLock& CInstalledFontCollection::GetLock() {
    // Built on the first call, which the language makes safe between threads.
    static BSE::CReadWriteLock lock;
    return lock;
}

CInstalledFontCollection::CInstalledFontCollection(bool bDefaultDirectories)
    : m_bDefaultDirectories(bDefaultDirectories) {
    // Forces the lock into existence before this object is complete. Statics are destroyed in
    // reverse order of completion, so a collection with static lifetime goes before the lock does.
    GetLock();
}

CInstalledFontCollection::~CInstalledFontCollection() {
    // The map holds plain pointers to fonts that m_aFonts owns, so it is emptied while they still
    // exist.
    m_names.RemoveAll();
}

void CInstalledFontCollection::Load() {
    // Pairs with the release store at the end: a thread that reads true here also sees the fonts
    // and names written before it.
    if (m_bLoaded.load(std::memory_order_acquire))
        return;
    BSE::CWriteLock lock(GetLock());
    // Another thread may have finished loading while this one waited for the lock. The lock
    // already orders the memory, so a relaxed read is enough.
    if (m_bLoaded.load(std::memory_order_relaxed))
        return;
    std::size_t size = 0;
    const unsigned char* data = GetBuiltInFontData(size);
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data, size));
    // Added before any folder, so it comes first in m_aFonts and wins ties in searches that keep
    // the first match. Without a cache writer it enters no folder's cache.
    AddFontFile(memory.Get(), nullptr);
    if (m_bDefaultDirectories)
        AddDefaultDirectories();
    std::vector<std::string> pending;
    // Takes the waiting folders out of the member, which is left empty. They load after the
    // default folders, in the order they were added.
    pending.swap(m_aPendingDirectories);
    for (const std::string& path : pending)
        LoadDirectory(path.c_str());
    // Set last, so a thread that passes the unlocked test at the top finds a complete index.
    m_bLoaded.store(true, std::memory_order_release);
}

// Takes no lock, so the caller must hold it. FindFont and FindCJKFont hold it for reading;
// ApplyReplacements relies on the write lock taken by Load or AddDirectory.
CInstalledFont* CInstalledFontCollection::FindUnlocked(const unsigned short* szName) const {
    return static_cast<CInstalledFont*>(m_names.Find(szName));
}

CInstalledFont* CInstalledFontCollection::FindFont(const unsigned short* szName) {
    if (szName == nullptr)
        return nullptr;
    // Load may take the same lock for writing, so it has to return before the read lock is taken.
    Load();
    BSE::CReadLock lock(GetLock());
    return FindUnlocked(szName);
}

void CInstalledFontCollection::AddDirectory(const char* szPath) {
    if (szPath == nullptr)
        return;
    // The lock covers both the test and the append. Otherwise a folder could be queued after Load
    // had emptied the list and would never be loaded.
    BSE::CWriteLock lock(GetLock());
    if (m_bLoaded.load(std::memory_order_acquire))
        LoadDirectory(szPath);
    else
        m_aPendingDirectories.emplace_back(szPath);
}

bool CInstalledFontCollection::AddDefaultDirectories() {
    // clock measures processor time, so time spent waiting for the disk is not in the traced
    // figure.
    const std::clock_t start = std::clock();
    LoadDirectory("/usr/share/fonts");
    LoadDirectory("/usr/local/share/fonts");
    BSE::CFile home;
    if (home.SetToHomeDirectory() && home.GetPath() != nullptr) {
        home.Append(".fonts");
        LoadDirectory(home.GetPath());
    }
    // The variable replaces the Type1 folder and does not add to it.
    const char* fontDir = std::getenv("PDFFONTDIR");
    LoadDirectory(fontDir != nullptr ? fontDir : "/usr/lib/X11/fonts/Type1");
    BSE_TRACE("D", kComponent, "AddDefaultDirectories: %f sec\n",
              static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    return true;
}

int CInstalledFontCollection::LoadDirectory(const char* szPath) {
    if (szPath == nullptr)
        return 0;
    // Compares the path text as passed in, before it is made absolute.
    for (const std::string& loaded : m_aLoadedDirectories)
        if (loaded == szPath) {
            BSE_TRACE("D", kComponent, "Font directory is already loaded, skipping %s", szPath);
            return 0;
        }
    // Recorded before the work starts, so a folder is tried once even if it is missing or its
    // cache cannot be written.
    m_aLoadedDirectories.emplace_back(szPath);
    const std::string directory = AbsolutePath(szPath);
    std::vector<std::string> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    CollectFontFiles(directory, files, seen);
    const std::string folder = FontCache::GetCacheFolder(true);
    // Without a cache folder the path stays empty and is passed on like that. The name comes from
    // the absolute path, so it does not depend on the working directory at the time of the call.
    const std::string cachePath = folder.empty() ? std::string() : folder + "/" + FontCache::GetCacheFileName(directory);
    int result = FontCache::ReadCache(*this, files, cachePath);
    // A negative result means the cache gave no usable answer, so the files themselves are read.
    // Zero is a valid answer and does not lead here.
    if (result < 0)
        result = FontCache::CreateCache(*this, files, cachePath, directory);
    // New fonts can supply replacement targets that were missing before, so the whole section is
    // applied again after each folder that added some.
    if (result > 0)
        ApplyReplacements();
    return result;
}

int CInstalledFontCollection::AddFontFile(BSE::IBasicStream<unsigned char>* pStream,
                                          BSE::CBufferedOutputStream* pCacheWriter) {
    // Fetched before the checks so that the error traces can name the file.
    const char* streamName = pStream != nullptr ? pStream->GetName() : nullptr;
    if (pStream == nullptr || !pStream->IsValid()) {
        if (streamName == nullptr)
            BSE_TRACE("E", kComponent, "Font file stream could not be read.");
        else
            BSE_TRACE("E", kComponent, "Font file could not be opened: %s", streamName);
        return -1;
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pStream, false, 8192));
    if (!in->IsValid()) {
        BSE_TRACE("E", kComponent, "Font file could not be opened: %s", streamName != nullptr ? streamName : "stream");
        return -1;
    }
    const char* name = streamName != nullptr ? streamName : "stream";
    // A file that is not a collection gives no members here and falls through to the single-font
    // case below.
    CTrueTypeCollection members(in.Get());
    if (members.GetCount() > 0) {
        int count = 0;
        for (std::size_t i = 0; i < members.GetCount(); ++i) {
            // The member's name makes the constructor find that member again in the shared stream,
            // so the stream's position between rounds does not matter.
            std::unique_ptr<CInstalledFont> font(new CInstalledFont(in.Get(), members[i].m_name.GetData()));
            if (!font->IsUsable()) {
                BSE_TRACE("E", kComponent, "Error reading font family '%s' from font file %s",
                          InstalledFontText(members[i].m_name.GetData()).c_str(), name);
                // One bad member does not stop the others, so the result can be lower than the
                // member count, even 0.
                continue;
            }
            // AddFont becomes the owner, so the unique_ptr has to let go first. The plain pointer
            // stays valid for the cache record because the collection keeps the font.
            CInstalledFont* added = font.release();
            AddFont(added);
            ++count;
            if (pCacheWriter != nullptr)
                FontCache::WriteFontRecord(*added, *pCacheWriter);
        }
        return count;
    }
    std::unique_ptr<CInstalledFont> font(new CInstalledFont(in.Get(), nullptr));
    if (!font->IsUsable()) {
        BSE_TRACE("E", kComponent, "Error reading font file %s", name);
        // Returns 0 and not -1, since the stream could be read and merely held no usable font.
        return 0;
    }
    CInstalledFont* added = font.release();
    AddFont(added);
    if (pCacheWriter != nullptr)
        FontCache::WriteFontRecord(*added, *pCacheWriter);
    return 1;
}

void CInstalledFontCollection::AddFont(CInstalledFont* pFont) {
    if (pFont == nullptr)
        return;
    // Ownership is taken before the name check, so a nameless font is not leaked. It is counted in
    // m_aFonts but cannot be found by name.
    m_aFonts.emplace_back(pFont);
    if (pFont->m_mainName.IsEmpty()) {
        BSE_TRACE("E", kComponent, "Nameless font cannot not be added.");
        return;
    }
    m_names.SetAt(pFont->m_mainName.GetData(), pFont);
    for (const auto& other : pFont->m_aOtherNames)
        m_names.SetAt(other.GetData(), pFont);
    // Tested here to avoid building the UTF-8 texts for every font when tracing is off.
    if (BSE::CTracer::IsEnabled())
        BSE_TRACE("D", kComponent, "Add font \"%s\"%s.", InstalledFontText(pFont->m_mainName.GetData()).c_str(),
                  OtherNamesText(*pFont).c_str());
}

void CInstalledFontCollection::ApplyReplacements() {
    BSE::CIniFile* ini = CLibrary::GetInstance()->GetFontConfiguration();
    BSE::CIniSection* section = BSE::CIniFile::GetSection(ini, U16(u"Replace"));
    if (section == nullptr)
        return;
    for (int pos = section->GetStartPosition(); pos < section->GetEndPosition();
         pos = section->GetNextPosition(pos)) {
        const BSE::CBasicString<unsigned short> key = ReplacementName(section->GetKeyAt(pos));
        const BSE::CBasicString<unsigned short> value = ReplacementName(section->GetValueAt(pos));
        // An entry whose target is not installed changes nothing. Each hit is registered at once,
        // so a later entry may use an earlier key as its value.
        if (CInstalledFont* font = FindUnlocked(value.GetData())) {
            BSE_TRACE("D", kComponent, "Replace pdf font %s with installed font %s.",
                      InstalledFontText(key.GetData()).c_str(), InstalledFontText(value.GetData()).c_str());
            m_names.SetAt(key.GetData(), font);
        }
    }
}

CInstalledFont* CInstalledFontCollection::FindStandardFont(int nIndex) {
    if (nIndex < 0 || nIndex >= kStandardFontCount)
        return nullptr;
    // FindFont loads the collection and locks for each name by itself, so this method must not
    // hold the lock. For index 0 the substitute name comes first, then LiberationMono, then
    // NimbusMonL-Regu.
    if (CInstalledFont* font = FindFont(U16(g_standardFonts[nIndex].m_szSubstituteName)))
        return font;
    for (const char16_t* const* p = kAlternatives[nIndex]; *p != nullptr; ++p)
        if (CInstalledFont* font = FindFont(U16(*p)))
            return font;
    return nullptr;
}

CInstalledFont* CInstalledFontCollection::FindCJKFont(const CFontCharacteristics& wanted) {
    Load();
    BSE::CReadLock lock(GetLock());
    const std::uint32_t c1 = static_cast<std::uint32_t>(wanted.m_nCodePages1), c2 = wanted.m_nCodePages2;
    struct SGroup {
        std::uint32_t mask;
        bool all; // every bit of the mask (else any)
        std::vector<const char16_t*> names;
    };
    // Order is priority: the first applying group with an installed name wins, and a group with
    // none installed passes on to the next. Masks overlap on purpose of that order: a request for
    // 0x04 tries Sylfaen, then LucidaSansUnicode, then the two Noto fonts.
    static const SGroup groups[] = {
        {0x400000, true, {u"Symbol"}},
        {0x800000, true, {u"ZapfDingbats"}},
        {0x20000, true,
         {u"MSMincho", u"MSPMincho", u"MSGothic", u"MSPGothic", u"NotoSansCJKjp-Regular", u"NotoSerifCJKjp-Regular"}},
        {0x280000, false,
         {u"Batang", u"BatangChe", u"ArialUnicodeMS", u"MalgunGothic", u"NotoSansCJKkr-Regular",
          u"NotoSerifCJKkr-Regular"}},
        {0x40000, true, {u"SimSun", u"NSimsun", u"NotoSansCJKsc-Regular", u"NotoSerifCJKsc-Regular"}},
        {0x100000, true,
         {u"MingLiU", u"PMingLiU", u"ArialUnicodeMS", u"MicrosoftJhengHei", u"NotoSansCJKtc-Regular",
          u"NotoSerifCJKtc-Regular"}},
        {0x10000, true, {u"AngsanaNew", u"AngsanaUPC", u"NotoSansThai-Regular", u"NotoSerifThai-Regular"}},
        {0x9C, false, {u"Sylfaen"}},
        {0x2C, false, {u"LucidaSansUnicode"}},
        {0x0C, false, {u"NotoSans-Regular", u"NotoSerif-Regular"}},
        {0, true, {u"ArialUnicodeMS"}},
    };
    for (const SGroup& g : groups) {
        // With mask 0 and "all", the test is 0 == 0, so the last group applies to every request.
        // With "any", a zero mask would never apply.
        const bool applies = g.all ? (c1 & g.mask) == g.mask : (c1 & g.mask) != 0;
        if (!applies)
            continue;
        for (const char16_t* name : g.names)
            if (CInstalledFont* font = FindUnlocked(U16(name)))
                return font;
    }
    // Every wanted bit of both words must be present; extra bits in the font do no harm.
    auto holds = [c1, c2](const CInstalledFont* f) {
        return (static_cast<std::uint32_t>(f->m_nCodePages1) & c1) == c1 && (f->m_nCodePages2 & c2) == c2;
    };
    if (CInstalledFont* arial = FindUnlocked(U16(u"Arial")); arial != nullptr && holds(arial))
        return arial;
    // With no code page wanted, every font would pass the test, and the scan below would return
    // whichever was added first.
    if (c1 == 0 && c2 == 0)
        return nullptr;
    for (const auto& font : m_aFonts)
        if (holds(font.get()))
            return font.get();
    return nullptr;
}

CInstalledFont* CInstalledFontCollection::FindBestMatch(const CFontCharacteristics& wanted) {
    Load();
    BSE::CReadLock lock(GetLock());
    CInstalledFont* best = nullptr;
    // The starting value is also the limit a score must stay under. Every font is scored, so the
    // cost grows with the number installed.
    double bestScore = 1000000;
    for (const auto& font : m_aFonts) {
        const double score = font->Score(wanted);
        if (score < bestScore) {
            bestScore = score;
            best = font.get();
        }
    }
    return best;
}

} // namespace PDF
