// The installed-font collection: the process's index of installed fonts. On first use it
// loads the built-in ZapfDingbats font and every font file of the default font folders and of
// the folders added before, each folder from its font cache when that is current (fontcache.h)
// and otherwise from the files (writing the cache anew). It answers lookups by name (without
// regard to case) and the CJK, best-match and substitution searches.
//
// All collections share one process-wide read/write lock: loading and adding folders take it
// for writing, lookups and searches for reading; the loaded flag is tested before the lock and
// again under it, so loading runs once.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/codeset.h"
#include "base/map.h"
#include "fonts/installed/installedfont.h"

namespace BSE {
class CBufferedOutputStream;
class CReadWriteLock;
} // namespace BSE

namespace PDF {

class CFont;

// How GetNearestFont found its font.
enum ESubstitutionFlags : unsigned int {
    eSubstitutedByScore = 1,   // by script (CJK list) or by score, not by name
    eSubstitutedInstance = 2,  // a multiple-master instance made for the PDF font
    eSubstitutedBold = 4,      // a bold suffix was removed from the name (with 1)
    eSubstitutedItalic = 8,    // an italic suffix was removed from the name (with 1)
};

class CInstalledFontCollection {
public:
    // The default folders are "/usr/share/fonts", "/usr/local/share/fonts", "$HOME/.fonts" and
    // PDFFONTDIR (else "/usr/lib/X11/fonts/Type1"). A collection made without them loads only
    // the built-in font and the folders added to it.
    explicit CInstalledFontCollection(bool bDefaultDirectories = true);
    virtual ~CInstalledFontCollection();
    CInstalledFontCollection(const CInstalledFontCollection&) = delete;
    CInstalledFontCollection& operator=(const CInstalledFontCollection&) = delete;

    // The font registered under the name (case-insensitive, as given); null for a null name
    // (without loading) or an unknown one.
    CInstalledFont* FindFont(const unsigned short* szName);
    // Loads the folder now when the collection is loaded, else when it is.
    void AddDirectory(const char* szPath);
    // Loads the default folders; true.
    bool AddDefaultDirectories();
    // The installed font of a standard-14 record: its substitute name, then its alternative
    // names; null when none is installed.
    CInstalledFont* FindStandardFont(int nIndex);
    // The installed font that a standard font stands in for a simple PDF font by its serif,
    // fixed-pitch, bold and italic characteristics; null for a null or composite font.
    // (Defined with the PDF font objects.)
    CInstalledFont* FindStandardSubstitute(CFont* pFont);
    // The first installed font of the script lists of the code pages (only the two code-page
    // words are read), else the first font holding every wanted code page; null when none.
    CInstalledFont* FindCJKFont(const CFontCharacteristics& wanted);
    // The font with the lowest score (the first of equal ones); null when none scores below
    // 1,000,000.
    CInstalledFont* FindBestMatch(const CFontCharacteristics& wanted);
    // The installed font that stands in for a PDF font by its name alone (a configured
    // replacement, a standard alias, a configured font name, the name without its style suffix,
    // the standard font's alternatives), with the substitution flags; null when none. The
    // font's encoding is not read. (Defined with the PDF font objects.)
    CInstalledFont* FindFontByName(CFont* pFont, unsigned int& nFlags);
    // The installed font that stands in for a PDF font, with the substitution flags. A
    // multiple-master instance made by the call is appended to pCreated (owned by the caller);
    // pUsed holds the used codes (null: every code counts as used). Null when nothing stands
    // in (traced).
    // (Defined with the PDF font objects.)
    CInstalledFont* GetNearestFont(CFont* pFont, std::vector<std::unique_ptr<CInstalledFont>>* pCreated,
                                   unsigned int& nFlags, const CCodeSet* pUsed);

    // Adds the fonts of a font file (every member of a collection); each is written to the
    // cache writer when one is given. The number added, -1 when the stream cannot be read.
    int AddFontFile(BSE::IBasicStream<unsigned char>* pStream, BSE::CBufferedOutputStream* pCacheWriter);
    // Loads a folder (from its cache, else from its files): the number of fonts added, 0 when
    // it was loaded before, -1 when writing its cache failed.
    int LoadDirectory(const char* szPath);
    // Takes the font over and registers its names.
    void AddFont(CInstalledFont* pFont);

    // The fonts in order of addition (read them only once the collection is loaded).
    int GetFontCount() const { return static_cast<int>(m_aFonts.size()); }
    CInstalledFont* GetFontAt(int i) const {
        return i >= 0 && i < GetFontCount() ? m_aFonts[static_cast<std::size_t>(i)].get() : nullptr;
    }
    // Loads the collection if that did not happen yet.
    void Load();

    // The process-wide lock of the collections.
    static BSE::CReadWriteLock& GetLock();

    // The built-in ZapfDingbats font file.
    static const unsigned char* GetBuiltInFontData(std::size_t& nSize);

private:
    void ApplyReplacements();
    CInstalledFont* FindUnlocked(const unsigned short* szName) const;

    std::atomic<bool> m_bLoaded{false};
    bool m_bDefaultDirectories;
    std::vector<std::unique_ptr<CInstalledFont>> m_aFonts;
    BSE::CNoCaseStringMap m_names;
    std::vector<std::string> m_aLoadedDirectories;
    std::vector<std::string> m_aPendingDirectories;
};

// Installs the collection into the PDF library (CLibrary::GetInstalledFontCollection). The
// start-up (PDF::InstallServices) calls it.
void InstallInstalledFonts();

// The names of the standard-14 records' alternatives, null-terminated lists (record order).
const char16_t* const* GetStandardFontAlternatives(int nIndex);

} // namespace PDF
