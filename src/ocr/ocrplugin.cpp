/*
 * Finds OCR engine plug-ins in the folders of a search path, loads each one as a shared object,
 * checks it and hands out engines made by it. The manager loads lazily: its lookup, count, name
 * and list operations first run the search, which resolves each folder and file, builds a plug-in
 * object and registers it under its lower-cased engine name. The plug-in's constructor does all
 * the checking; a failure unloads the library but keeps the error text, which a later lookup
 * reports. Engines come from a valid plug-in and must go back to that same plug-in for
 * destruction.
 */
#include "ocr/ocrplugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "base/tokenizer.h"
#include "base/trace.h"
#include "ocr/ocrsdkversion.h"
#include "streams/file.h"

namespace TIFF {

namespace {

using U16String = BSE::CBasicString<unsigned short>;

// printf-style into a UTF-16 text ("%S" an 8-bit text, "%s" a UTF-16 text), grown until it fits.
U16String FormatU16(const char* szFormat, ...) {
    // The 8-bit format is widened once, because the formatter works on 16-bit units throughout.
    const U16String format(szFormat);
    std::vector<unsigned short> buffer(512);
    for (;;) {
        // The argument list is started afresh on each pass, because a formatting call uses it up.
        va_list args;
        va_start(args, szFormat);
        const int n = BSE::VSPrintfU16(buffer.data(), buffer.size(), format.GetData(), args);
        va_end(args);
        if (n < 0)
            return U16String();
        // A result of exactly buffer.size() units counts as not fitting, since the terminating
        // zero needs one more. The buffer grows from 512 to 2048, 8192 and so on; once it holds
        // 2^20 units or more (in practice 2097152) the text is taken as it is, which bounds the
        // loop.
        if (static_cast<size_t>(n) < buffer.size() || buffer.size() >= (size_t(1) << 20))
            return U16String(buffer.data());
        buffer.resize(buffer.size() * 4);
    }
}

// The text is narrowed only when tracing is on. It is passed as an argument to "%s", not as the
// format, so a percent sign in a plug-in's message is not interpreted.
void TraceU16(const char* severity, const char* component, const U16String& text) {
    if (BSE::CTracer::IsEnabled()) {
        const BSE::CBasicString<char> narrow(text.GetData());
        BSE::CTracer::Global().Trace(severity, component, "%s", narrow.GetData());
    }
}

// Takes the place of a null error text from a plug-in or engine, so that the last error is
// assigned a terminated text.
const unsigned short kEmpty16[1] = {0};

// The lower-cased key of an engine name; false for names of kMaxOcrEngineNameBytes or more.
bool FoldName(const char* name, BSE::CBasicString<char>& key) {
    const size_t length = std::strlen(name);
    // A name of 79 bytes still fits with its terminating zero; one of 80 is refused and the key
    // stays untouched.
    if (length >= static_cast<size_t>(kMaxOcrEngineNameBytes))
        return false;
    char buffer[kMaxOcrEngineNameBytes];
    std::memcpy(buffer, name, length + 1);
    BSE::StrLowerLatin1(buffer);
    key = buffer;
    return true;
}

// A folder or file the loader may trust: not writable by group or others, owned by root or the
// effective user.
bool IsTrusted(const struct stat& st) {
    // Mode 0755 passes this test, 0775 and 0777 do not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    return st.st_uid == 0 || st.st_uid == geteuid();
}

// The resolved absolute path of a trusted entry of the kind, else empty with a trace.
std::string ResolveTrusted(const char* path, bool bFolder) {
    // With a null second argument realpath allocates the result with malloc, hence the free below
    // once it is copied.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        BSE_TRACE("D", "OCR Plugin Manager", "Skipping \"%s\": it cannot be resolved.", path);
        return std::string();
    }
    std::string result(resolved);
    std::free(resolved);
    struct stat st;
    // The checks run on the resolved path, so a symbolic link is judged by its target.
    if (stat(result.c_str(), &st) != 0 || (bFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
        BSE_TRACE("D", "OCR Plugin Manager", "Skipping \"%s\": not a %s.", result.c_str(),
                  bFolder ? "folder" : "regular file");
        return std::string();
    }
    if (!bFolder) {
        // The folder the file really lies in must be trusted too.
        const std::string::size_type slash = result.rfind('/');
        struct stat parent;
        // For "/opt/x/a.ocr" the parent is "/opt/x"; for "/a.ocr" the slash is at 0 and the root
        // itself is examined, because the substring would be empty.
        if (slash == std::string::npos || stat(slash == 0 ? "/" : result.substr(0, slash).c_str(), &parent) != 0 ||
            !IsTrusted(parent)) {
            BSE_TRACE("E", "OCR Plugin Manager", "Skipping \"%s\": its folder is not trusted.", result.c_str());
            return std::string();
        }
    }
    if (!IsTrusted(st)) {
        BSE_TRACE("E", "OCR Plugin Manager",
                  "Skipping \"%s\": writable by group or others, or owned by neither root nor the current user.",
                  result.c_str());
        return std::string();
    }
    return result;
}

} // namespace

const char* GetOcrPluginVersion() { return PDFA_OCR_SDK_VERSION; }

// Plug-in ---------------------------------------------------------------------------------------

COCRPlugin::COCRPlugin(const char* path) : BSE::CDynamicLibrary(path) {
    if (!BSE::CDynamicLibrary::IsValid()) {
        const char* text = GetErrorText();
        m_sLastError = U16String(text != nullptr ? text : "");
        TraceU16("E", "OCR Plugin", m_sLastError);
        return;
    }
    // A plug-in carries its own copy of the libraries it links, with state that lives as long as
    // the process (the tracer, the thread's last error): its code stays mapped after it is
    // unloaded, so that this state is neither torn down under it nor leaked with each load.
    if (void* pinned = dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(pinned);
    // A missing symbol is no failure yet: the pointers are only collected here and the required
    // ones are tested together further down.
    m_pfnInitialize = reinterpret_cast<void (*)()>(GetSymbol("PdfOCRInitialize"));
    m_pfnGetEngineName = reinterpret_cast<const char* (*)()>(GetSymbol("PdfOCRGetEngineName"));
    m_pfnIsInstalled = reinterpret_cast<int (*)()>(GetSymbol("PdfOCRIsInstalled"));
    m_pfnGetVersion = reinterpret_cast<const char* (*)()>(GetSymbol("PdfOCRGetVersion"));
    m_pfnCreateEngine = reinterpret_cast<COCREngine* (*)()>(GetSymbol("PdfOCRCreateEngine"));
    m_pfnCreateEngineWithParams =
        reinterpret_cast<COCREngine* (*)(const unsigned short*)>(GetSymbol("PdfOCRCreateEngineWithParams"));
    m_pfnDestroyEngine = reinterpret_cast<void (*)(COCREngine*)>(GetSymbol("PdfOCRDestroyEngine"));
    m_pfnGetErrorMessage = reinterpret_cast<const unsigned short* (*)()>(GetSymbol("PdfOCRGetErrorMessage"));
    // The optional initialization comes before every other call into the plug-in.
    if (m_pfnInitialize != nullptr)
        m_pfnInitialize();
    // The name is read before the required entry points are tested, so that a plug-in rejected
    // below can still be registered under its name and its failure reported by FindOcrPlugin.
    if (m_pfnGetEngineName != nullptr) {
        const char* name = m_pfnGetEngineName();
        m_sEngineName = name != nullptr ? name : "";
    }
    // One creation function is enough; CreateEngine chooses between them. Once this test has
    // passed, the other methods call the error and destroy functions of a valid plug-in without
    // looking for them again.
    if (m_pfnGetEngineName == nullptr || m_pfnGetVersion == nullptr ||
        (m_pfnCreateEngine == nullptr && m_pfnCreateEngineWithParams == nullptr) || m_pfnDestroyEngine == nullptr ||
        m_pfnGetErrorMessage == nullptr) {
        m_sLastError = FormatU16("Entry points not found in plugin '%S'", GetPath());
        Fail();
        return;
    }
    // A plug-in without this entry point counts as installed. The error text has to be fetched
    // before Fail(), which clears the function pointer and unloads the code.
    if (m_pfnIsInstalled != nullptr && m_pfnIsInstalled() == 0) {
        const unsigned short* text = m_pfnGetErrorMessage();
        m_sLastError = text != nullptr ? text : kEmpty16;
        if (m_sLastError.IsEmpty())
            m_sLastError = FormatU16("OCR engine not installed for plugin '%S'", GetPath());
        Fail();
        return;
    }
    // The versions must match as whole texts: "1.2" and "1.2.0" would differ. A null version is a
    // mismatch too and appears as empty in the message.
    const char* version = m_pfnGetVersion();
    if (version != nullptr && std::strcmp(version, GetOcrPluginVersion()) == 0)
        return;
    m_sLastError = FormatU16("Version mismatch for plugin '%S'. Plugin version %S, Consumer version %s", GetPath(),
                             version != nullptr ? version : "", U16String(GetOcrPluginVersion()).GetData());
    Fail();
}

COCRPlugin::~COCRPlugin() = default;

// Callers set m_sLastError first, as it is traced here. The function pointers lead into the
// library, so they are cleared along with unloading it; none may be called afterwards.
void COCRPlugin::Fail() {
    TraceU16("E", "OCR Plugin", m_sLastError);
    m_pfnInitialize = nullptr;
    m_pfnGetEngineName = nullptr;
    m_pfnIsInstalled = nullptr;
    m_pfnGetVersion = nullptr;
    m_pfnCreateEngine = nullptr;
    m_pfnCreateEngineWithParams = nullptr;
    m_pfnDestroyEngine = nullptr;
    m_pfnGetErrorMessage = nullptr;
    Unload();
}

COCREngine* COCRPlugin::CreateEngine(const unsigned short* params) {
    if (!IsValid())
        return nullptr;
    COCREngine* engine = nullptr;
    bool bCalled = true;
    // The function with parameters is preferred even when params is null. The plain one serves
    // only a null params, so that given parameters are refused and not silently dropped.
    if (m_pfnCreateEngineWithParams != nullptr) {
        engine = m_pfnCreateEngineWithParams(params);
    } else if (params == nullptr) {
        engine = m_pfnCreateEngine();
    } else {
        bCalled = false;
        m_sLastError = U16String("Construction parameters are not supported by the OCR plugin");
    }
    // When no creation function was called, the message set above must stay, so the plug-in is not
    // asked for its own.
    if (bCalled && engine == nullptr) {
        const unsigned short* text = m_pfnGetErrorMessage();
        m_sLastError = text != nullptr ? text : kEmpty16;
    }
    if (engine != nullptr) {
        if (engine->IsOk())
            return engine;
        // The text belongs to the engine, so it is taken over before the engine is destroyed.
        const unsigned short* text = engine->GetErrorText();
        m_sLastError = text != nullptr ? text : kEmpty16;
        m_pfnDestroyEngine(engine);
    }
    if (BSE::CTracer::IsEnabled()) {
        TraceU16("E", "OCR Plugin", FormatU16("Failed to create OCR engine for plugin '%s'.",
                                              U16String(m_sEngineName.GetData()).GetData()));
        TraceU16("E", "OCR Plugin", FormatU16("  Error '%s'.", m_sLastError.GetData()));
    }
    return nullptr;
}

// A null engine is ignored, as is any call on a plug-in that failed its checks, whose pointer is
// null.
void COCRPlugin::DestroyEngine(COCREngine* engine) {
    if (m_pfnDestroyEngine != nullptr && engine != nullptr)
        m_pfnDestroyEngine(engine);
}

// Manager ---------------------------------------------------------------------------------------

bool COCRPluginManager::GetOcrPluginSearchPath(BSE::CBasicString<char>& path) {
    // A set variable replaces both default folders; it does not add to them.
    const char* env = std::getenv("PDFOCRPLUGINPATH");
    if (env != nullptr && *env != 0) {
        path = env;
        return true;
    }
    path = "";
    if (const char* home = std::getenv("HOME")) {
        if (home[0] == '/') {
            path = home;
            path += "/.corvane/ocr-plugins:";
        } else {
            BSE_TRACE("D", "OCR Plugin Manager", "Ignoring HOME \"%s\": not an absolute path.", home);
        }
    }
    // With HOME set to "/home/u" the path becomes
    // "/home/u/.corvane/ocr-plugins:/etc/opt/corvane/ocr-plugins"; without a usable HOME only the
    // second folder remains.
    path += "/etc/opt/corvane/ocr-plugins";
    return true;
}

bool COCRPluginManager::LoadOcrPlugins() {
    // Any registered plug-in, valid or not, ends the search for good, so true does not promise a
    // valid one. While nothing is registered, each call searches again.
    if (!m_plugins.IsEmpty())
        return true;
    BSE::CBasicString<char> path;
    GetOcrPluginSearchPath(path);
    int nValid = 0;
    for (BSE::CStringTokenizer<char> tokens(path.GetData(), ":", '"', true, false, true); tokens.HasToken();
         tokens.GetNextToken()) {
        const char* folder = tokens.GetToken();
        if (*folder == 0)
            continue;
        if (folder[0] != '/') {
            BSE_TRACE("D", "OCR Plugin Manager", "Skipping OCR plugin folder \"%s\": not an absolute path.", folder);
            continue;
        }
        const int n = LoadOcrPluginFolder(folder);
        BSE_TRACE("D", "OCR Plugin Manager", "Loaded %d OCR plugin(s) from %s", n, folder);
        nValid += n;
    }
    return nValid > 0;
}

int COCRPluginManager::LoadOcrPluginFolder(const char* folder) {
    if (folder == nullptr || folder[0] != '/')
        return 0;
    // The finder below gets the resolved folder, and each entry is then resolved and checked on
    // its own, since it may be a link to somewhere else.
    const std::string resolved = ResolveTrusted(folder, true);
    if (resolved.empty())
        return 0;
    int nValid = 0;
    for (BSE::CFileFinder finder(BSE::CFile(resolved.c_str()), true, "ocr"); finder.HasEntry();) {
        if (!finder.IsDirectory()) {
            const std::string file = ResolveTrusted(finder.GetFile().GetPath(), false);
            if (!file.empty()) {
                // The smart pointer holds the object while it is registered. A plug-in that failed
                // its checks is registered too but not counted.
                BSE::CObjectPtr<COCRPlugin> plugin(new COCRPlugin(file.c_str()));
                if (AddOcrPlugin(plugin))
                    ++nValid;
            }
        }
        if (!finder.Next())
            break;
    }
    return nValid;
}

bool COCRPluginManager::AddOcrPlugin(IOCRPlugin* plugin) {
    if (plugin == nullptr)
        return false;
    const char* name = plugin->GetName();
    if (name == nullptr)
        return false;
    BSE::CBasicString<char> key;
    if (!FoldName(name, key)) {
        BSE_TRACE("E", "OCR Plugin Manager", "Ignoring OCR plugin '%.100s...': its engine name is too long.", name);
        return false;
    }
    // Registration comes before the validity test, so that FindOcrPlugin can tell a plug-in that
    // failed to load from one that does not exist. Only valid ones go on to m_valid, which feeds
    // the count and the list.
    m_plugins.SetAt(key.GetData(), plugin);
    if (!plugin->IsValid())
        return false;
    m_valid.Add(plugin);
    return true;
}

// A null name returns null and leaves the last error as it was. Otherwise null comes with one of
// two messages: the plug-in's own failure, or "not found".
IOCRPlugin* COCRPluginManager::FindOcrPlugin(const char* name) {
    if (name == nullptr)
        return nullptr;
    LoadOcrPlugins();
    BSE::CBasicString<char> key;
    if (FoldName(name, key)) {
        // The interface derives virtually from IObject, and a static_cast cannot go down from a
        // virtual base.
        if (auto* plugin = dynamic_cast<IOCRPlugin*>(m_plugins.Lookup(key.GetData()))) {
            if (plugin->IsValid())
                return plugin;
            const unsigned short* text = plugin->GetLastError();
            m_sLastError = FormatU16("Error loading plugin '%S': %s", key.GetData(),
                                     text != nullptr && *text != 0 ? text : U16String("Unknown error").GetData());
            TraceU16("E", "OCR Plugin Manager", m_sLastError);
            return nullptr;
        }
    } else {
        // Too long to be an engine name: the whole name, lower-cased, is reported.
        std::vector<char> folded(name, name + std::strlen(name) + 1);
        BSE::StrLowerLatin1(folded.data());
        key = folded.data();
    }
    // Reached both by a name that fits but is not registered and by one that is too long.
    m_sLastError = FormatU16("Plugin '%S' not found", key.GetData());
    TraceU16("E", "OCR Plugin Manager", m_sLastError);
    return nullptr;
}

int COCRPluginManager::GetOcrPluginCount() {
    LoadOcrPlugins();
    return m_valid.GetCount();
}

// The index counts valid plug-ins from 0, in step with GetOcrPluginCount.
const char* COCRPluginManager::GetOcrEngineName(int index) {
    LoadOcrPlugins();
    auto* plugin = dynamic_cast<IOCRPlugin*>(m_valid.GetAt(index));
    return plugin != nullptr ? plugin->GetName() : nullptr;
}

// The list goes to standard output, not to the tracer, and is flushed so that it appears at once.
void COCRPluginManager::ListOcrEngines() {
    LoadOcrPlugins();
    std::fputs("List of available OCR engines:\n", stdout);
    for (int i = 0; i < m_valid.GetCount(); ++i)
        if (auto* plugin = dynamic_cast<IOCRPlugin*>(m_valid.GetAt(i)))
            std::printf(" - %s\n", plugin->GetName());
    std::fputs("End of list.\n", stdout);
    std::fflush(stdout);
}

} // namespace TIFF
