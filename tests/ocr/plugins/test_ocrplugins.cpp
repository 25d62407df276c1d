// The plug-in manager: search path, loading and its checks, lookups, listing, and the safety
// rules for folders and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "base/trace.h"
#include "ocr/ocrplugin.h"
#include "ocr/ocrsdkversion.h"
#include "ocr_plugin_test_util.h"
#include "../../base/trace_capture.h"

namespace {

using namespace ocrplugintest;
using TIFF::COCRPluginManager;

// Gives the path with links resolved, as the loading messages print it. realpath allocates the
// result, which free takes back; if it fails, p is null, free ignores it and the path is returned
// as given.
std::string Resolved(const std::string& path) {
    char* p = realpath(path.c_str(), nullptr);
    std::string s(p != nullptr ? p : path);
    std::free(p);
    return s;
}

// Looks a name up with a new manager under the given search path and returns "found" or the
// manager's error text. The variable is restored on return, and no plug-in registered by one call
// is known to the next.
std::string FindError(const std::string& path, const char* name) {
    CEnvGuard env("PDFOCRPLUGINPATH", path.c_str());
    COCRPluginManager manager;
    if (manager.FindOcrPlugin(name) != nullptr)
        return "found";
    return Narrow16(manager.GetLastError());
}

TEST(OcrPluginManager, SearchPathFromVariableHomeAndDefault) {
    BSE::CBasicString<char> path;
    {
        // A variable with a value is used as it stands and replaces the default folders
        // completely.
        CEnvGuard env("PDFOCRPLUGINPATH", "/a:/b");
        ASSERT_TRUE(COCRPluginManager::GetOcrPluginSearchPath(path));
        EXPECT_STREQ(path.GetData(), "/a:/b");
    }
    // Stays in force to the end of the test. An empty value counts as unset, so the cases below
    // see the default: the folder under HOME, then the system folder.
    CEnvGuard env("PDFOCRPLUGINPATH", "");
    {
        CEnvGuard home("HOME", "/home/u");
        COCRPluginManager::GetOcrPluginSearchPath(path);
        EXPECT_STREQ(path.GetData(), "/home/u/.corvane/ocr-plugins:/etc/opt/corvane/ocr-plugins");
    }
    {
        CEnvGuard home("HOME", nullptr);
        COCRPluginManager::GetOcrPluginSearchPath(path);
        EXPECT_STREQ(path.GetData(), "/etc/opt/corvane/ocr-plugins");
    }
    {
        // A relative HOME is left out with a trace message instead of being resolved against the
        // working directory.
        pdfa_test::CTraceCapture trace;
        CEnvGuard home("HOME", "relative/home");
        COCRPluginManager::GetOcrPluginSearchPath(path);
        EXPECT_STREQ(path.GetData(), "/etc/opt/corvane/ocr-plugins");
        EXPECT_TRUE(trace.Contains("not an absolute path"));
    }
}

// Lookups ignore case while the registered spelling is kept. Differently spelled names lead to the
// same object, and an index outside 0 to count - 1 or a null name gives null.
TEST(OcrPluginManager, FindsCountsAndNamesValidPlugins) {
    CEnvGuard env("PDFOCRPLUGINPATH", PluginFolder("abi").c_str());
    COCRPluginManager manager;
    EXPECT_EQ(manager.GetOcrPluginCount(), 1);
    EXPECT_STREQ(manager.GetOcrEngineName(0), "ABI Test");
    EXPECT_EQ(manager.GetOcrEngineName(1), nullptr);
    EXPECT_EQ(manager.GetOcrEngineName(-1), nullptr);
    TIFF::IOCRPlugin* plugin = manager.FindOcrPlugin("ABI TEST");
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->GetName(), "ABI Test");
    EXPECT_EQ(manager.FindOcrPlugin("abi test"), plugin);
    EXPECT_EQ(manager.FindOcrPlugin(nullptr), nullptr);
}

TEST(OcrPluginManager, LoadingFailuresKeepTheirMessages) {
    // The expected texts are built from the SDK version. Dropping its last character or adding
    // ".1" gives versions that share a beginning with it, so a comparison by prefix alone would
    // wrongly accept one of them.
    const std::string version = PDFA_OCR_SDK_VERSION;
    struct SCase {
        const char* kind;
        const char* name;
        std::string message;
    } cases[] = {
        {"noentry", "noentry", "Entry points not found in plugin '" + Resolved(PluginFile("noentry")) + "'"},
        {"shortversion", "short",
         "Version mismatch for plugin '" + Resolved(PluginFile("shortversion")) + "'. Plugin version " +
             version.substr(0, version.size() - 1) + ", Consumer version " + version},
        {"longversion", "long",
         "Version mismatch for plugin '" + Resolved(PluginFile("longversion")) + "'. Plugin version " + version +
             ".1, Consumer version " + version},
        {"notinstalled", "missing", "engine missing"},
        {"quiet", "quiet", "OCR engine not installed for plugin '" + Resolved(PluginFile("quiet")) + "'"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The lookup itself fails, but the plug-in stays known under its name, so the error tells
        // why loading failed.
        EXPECT_EQ(FindError(PluginFolder(c.kind), c.name),
                  std::string("Error loading plugin '") + c.name + "': " + c.message);
    }
    // A name that no plug-in has gives the plain message, even though the folder holds a plug-in
    // that loads.
    EXPECT_EQ(FindError(PluginFolder("abi"), "xyz"), "Plugin 'xyz' not found");
}

TEST(OcrPluginManager, UnloadableFileIsRegisteredByNoName) {
    CTempFolder tmp;
    const std::string folder = tmp.Folder("bad");
    // Plain text with the plug-in ending: the manager tries it, but the system's loader can't open
    // it.
    FILE* f = std::fopen((folder + "/bad.ocr").c_str(), "w");
    std::fputs("not a shared object", f);
    std::fclose(f);
    CEnvGuard env("PDFOCRPLUGINPATH", folder.c_str());
    COCRPluginManager manager;
    // The engine name comes from inside the plug-in, not from its file name. This one never
    // loaded, so "bad" is simply unknown.
    EXPECT_EQ(manager.FindOcrPlugin("bad"), nullptr);
    EXPECT_EQ(Narrow16(manager.GetLastError()), "Plugin 'bad' not found");
    // A plug-in object that failed to load keeps the loader's text.
    BSE::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin((folder + "/bad.ocr").c_str()));
    EXPECT_FALSE(plugin->IsValid());
    EXPECT_NE(Narrow16(plugin->GetLastError()).find("Error loading"), std::string::npos);
    // Registered under an empty name, it is reported with the loader's text.
    EXPECT_FALSE(manager.AddOcrPlugin(plugin));
    // The empty name does reach the entry: the result is still null, but the error is now the
    // loader's and not "not found".
    EXPECT_EQ(manager.FindOcrPlugin(""), nullptr);
    EXPECT_EQ(Narrow16(manager.GetLastError()), "Error loading plugin '': " + Narrow16(plugin->GetLastError()));
}

// These plug-ins load and are found; they fail only when an engine is created. The reason is then
// kept by the plug-in, not by the manager.
TEST(OcrPluginManager, EngineCreationFailures) {
    struct SCase {
        const char* kind;
        const char* name;
        bool bParams;
        const char* message;
    } cases[] = {
        {"noparams", "plain", true, "Construction parameters are not supported by the OCR plugin"},
        {"nullengine", "null", false, "cannot create"},
        {"notok", "notok", true, "engine not ready"},
    };
    const BSE::CBasicString<unsigned short> params("x");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CEnvGuard env("PDFOCRPLUGINPATH", PluginFolder(c.kind).c_str());
        COCRPluginManager manager;
        TIFF::IOCRPlugin* plugin = manager.FindOcrPlugin(c.name);
        ASSERT_NE(plugin, nullptr);
        // Null means no construction parameters, which is different from passing a string.
        EXPECT_EQ(plugin->CreateEngine(c.bParams ? params.GetData() : nullptr), nullptr);
        EXPECT_EQ(Narrow16(plugin->GetLastError()), c.message);
    }
    CEnvGuard env("PDFOCRPLUGINPATH", PluginFolder("noparams").c_str());
    COCRPluginManager manager;
    TIFF::IOCRPlugin* plugin = manager.FindOcrPlugin("PLAIN");
    ASSERT_NE(plugin, nullptr);
    // The plug-in that refused the parameter "x" above does create an engine without one.
    TIFF::COCREngine* engine = plugin->CreateEngine(nullptr);
    ASSERT_NE(engine, nullptr);
    plugin->DestroyEngine(engine);
}

TEST(OcrPluginManager, TwoFoldersFindTheFirstAndListBoth) {
    const std::string path = PluginFolder("dup_a") + ":" + PluginFolder("dup_b");
    CEnvGuard env("PDFOCRPLUGINPATH", path.c_str());
    COCRPluginManager manager;
    TIFF::IOCRPlugin* plugin = manager.FindOcrPlugin("dup");
    ASSERT_NE(plugin, nullptr);
    TIFF::COCREngine* engine = plugin->CreateEngine(nullptr);
    ASSERT_NE(engine, nullptr);
    // Each engine's error text names its origin; "a" shows that the folder listed first wins.
    EXPECT_EQ(Narrow16(engine->GetErrorText()), "a");
    plugin->DestroyEngine(engine);
    testing::internal::CaptureStdout();
    manager.ListOcrEngines();
    // Listing doesn't merge equal names, so the hidden second engine is shown as well.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "List of available OCR engines:\n - Dup\n - Dup\nEnd of list.\n");
}

TEST(OcrPluginManager, QuotedColonUmlautAndLongNames) {
    CTempFolder tmp;
    const std::string colon = tmp.Folder("x:y");
    CopyPlugin("abi", colon + "/abi.ocr");
    // A colon separates folders unless it stands in quotes. Without them the path falls into two
    // parts, the text before and after the colon, and neither holds the plug-in.
    EXPECT_EQ(FindError("\"" + colon + "\"", "abi test"), "found");
    EXPECT_EQ(FindError(colon, "abi test"), "Plugin 'abi test' not found");
    // A capital A with diaeresis (Windows-1252) finds the engine registered with the small one.
    EXPECT_EQ(FindError(PluginFolder("umlaut"), "\xC4RGER"), "found");
    // Case folding thus goes beyond ASCII: bytes C4 and E4 count as the same letter.
    EXPECT_EQ(FindError(PluginFolder("umlaut"), "\xE4rger"), "found");
    // 79 bytes are a name; 80 bytes are refused whole, never cut to a registered name.
    const std::string name79 = "l123456789012345678901234567890123456789012345678901234567890123456789012345678";
    ASSERT_EQ(name79.size(), 79u);
    EXPECT_EQ(FindError(PluginFolder("longname"), name79.c_str()), "found");
    const std::string name80 = name79 + "9";
    // The name asked for has 81 bytes. Cut to 79 it would match the engine found above; instead
    // the message repeats it in full, folded to lower case, which turns "Z" into "z".
    EXPECT_EQ(FindError(PluginFolder("longname"), (name80 + "Z").c_str()), "Plugin '" + name80 + "z' not found");
}

TEST(OcrPluginManager, EmptyVariableIsUnsetAndEmptySearchRescans) {
    CTempFolder tmp;
    const std::string home = tmp.Folder("home");
    const std::string plugins = tmp.Folder("home/.corvane/ocr-plugins");
    CopyPlugin("abi", plugins + "/abi.ocr");
    {
        // With the variable empty the search goes by HOME, where the plug-in was just copied to.
        CEnvGuard env("PDFOCRPLUGINPATH", "");
        CEnvGuard h("HOME", home.c_str());
        COCRPluginManager manager;
        EXPECT_NE(manager.FindOcrPlugin("abi test"), nullptr);
    }
    const std::string empty = tmp.Folder("empty");
    CEnvGuard env("PDFOCRPLUGINPATH", empty.c_str());
    COCRPluginManager manager;
    EXPECT_FALSE(manager.LoadOcrPlugins());
    EXPECT_EQ(manager.FindOcrPlugin("abi test"), nullptr);
    EXPECT_EQ(Narrow16(manager.GetLastError()), "Plugin 'abi test' not found");
    // The folder gets its plug-in after the manager has already searched it. The next lookup
    // succeeds because a manager without plug-ins searches again.
    CopyPlugin("abi", empty + "/abi.ocr");
    EXPECT_NE(manager.FindOcrPlugin("abi test"), nullptr);
}

// Relative folders, a relative HOME, and folders or files others may write or own are never
// loaded: the plug-in's initialisation is not run.
TEST(OcrPluginManager, UnsafeFoldersAndFilesAreSkipped) {
    CTempFolder tmp;
    // Copies are placed wherever the relative paths below would lead from this folder, so a lookup
    // can fail only because the path is relative.
    const std::string work = tmp.Folder("work");
    CopyPlugin("abi", work + "/replay.ocr");
    const std::string sub = tmp.Folder("work/plugins");
    CopyPlugin("abi", sub + "/replay.ocr");
    tmp.Folder("work/home/.corvane/ocr-plugins");
    CopyPlugin("abi", work + "/home/.corvane/ocr-plugins/replay.ocr");
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the next part; later tests would otherwise run in a folder that gets deleted.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // Earlier tests may have initialised plug-ins already, so only the difference from this count
    // means something.
    const int before = InitCount();
    pdfa_test::CTraceCapture trace;
    // Covers the current folder, a named one, a dot between empty entries, and a quoted name.
    for (const char* path : {".", "plugins", ":.:", "\"plugins\""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FindError(path, "abi test"), "Plugin 'abi test' not found");
    }
    {
        CEnvGuard env("PDFOCRPLUGINPATH", nullptr);
        CEnvGuard home("HOME", "home");
        COCRPluginManager manager;
        EXPECT_EQ(manager.FindOcrPlugin("abi test"), nullptr);
    }
    EXPECT_TRUE(trace.Contains("not an absolute path"));
    ASSERT_EQ(chdir(cwd), 0);
    // Group- or world-writable folders and files.
    const std::string open = tmp.Folder("open");
    CopyPlugin("abi", open + "/abi.ocr");
    // Here the folder is writable by the group while the file is not; the next step reverses this
    // with a file writable by others in an accepted folder.
    chmod(open.c_str(), 0775);
    EXPECT_EQ(FindError(open, "abi test"), "Plugin 'abi test' not found");
    chmod(open.c_str(), 0755);
    chmod((open + "/abi.ocr").c_str(), 0757);
    EXPECT_EQ(FindError(open, "abi test"), "Plugin 'abi test' not found");
    // A link in a safe folder to a file in a writable one.
    const std::string linked = tmp.Folder("linked");
    fs::create_symlink(open + "/abi.ocr", linked + "/abi.ocr");
    // File and link folder are now acceptable, so the refusal can come only from the folder the
    // link leads to. The checks must follow the link to its target.
    chmod((open + "/abi.ocr").c_str(), 0755);
    chmod(open.c_str(), 0777);
    EXPECT_EQ(FindError(linked, "abi test"), "Plugin 'abi test' not found");
    chmod(open.c_str(), 0755);
    // Only root can give a file to another user, so this part is left out for ordinary users.
    if (geteuid() == 0) {
        // Owned by neither root nor the effective user.
        ASSERT_EQ(chown((open + "/abi.ocr").c_str(), 12345, 12345), 0);
        EXPECT_EQ(FindError(open, "abi test"), "Plugin 'abi test' not found");
        ASSERT_EQ(chown((open + "/abi.ocr").c_str(), 0, 0), 0);
    }
    // Refusing after loading would be too late, since initialisation would have run the plug-in's
    // code. The unchanged count shows that the checks come first.
    EXPECT_EQ(InitCount(), before);
    EXPECT_TRUE(trace.Contains("writable by group or others"));
    // The same file in a safe state loads.
    EXPECT_EQ(FindError(open, "abi test"), "found");
    EXPECT_EQ(FindError(linked, "abi test"), "found");
    // Each of the two successful lookups uses its own manager and initialises the plug-in once.
    // The rise also proves that the counter works, without which the unchanged count above would
    // mean nothing.
    EXPECT_EQ(InitCount(), before + 2);
}

} // namespace
