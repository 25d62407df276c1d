// `cmake --install` of this build as a user runs it, into a temporary DESTDIR: the program lands
// in bin/ under the prefix, the Tesseract plug-in in the plug-in manager's system folder, nothing
// of the tests is installed, and the installed program lists the plug-in with -le without
// PDFOCRPLUGINPATH. The installed program runs in a private mount namespace in which the
// DESTDIR's /etc/opt is mounted over the machine's, so that it reads the system folder at its
// real path and the machine's own folder is neither read nor changed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"

namespace {

namespace fs = std::filesystem;

struct SInstallTemp {
    SInstallTemp() {
        char name[] = "/tmp/cli-install-XXXXXX";
        m_path = ::mkdtemp(name);
    }
    ~SInstallTemp() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path m_path;
};

// The unshare command that gives a private mount namespace here: as root "unshare -m", else with
// an unprivileged user namespace "unshare -rm"; empty when neither works.
std::string PrivateMountNamespace() {
    for (const char* command : {"unshare -m", "unshare -rm"})
        if (tooltest::Shell(std::string(command) + " true > /dev/null 2>&1").m_nExit == 0)
            return command;
    return std::string();
}

TEST(CliInstall, ProgramAndTesseractPluginLandWhereTheManagerLooks) {
    const fs::path systemFolder = PDFA_OCR_SYSTEM_PLUGIN_DIR;
    if (!fs::exists(PDFA_BUILD_DIR "/ocr-plugins/tesseract.ocr"))
        GTEST_SKIP() << "the Tesseract plug-in is not built (libtesseract, Leptonica or ZXing not found)";
    SInstallTemp dest;
    const std::string destdir = dest.m_path.string();
    const auto install = tooltest::Shell("DESTDIR=" + tooltest::Quoted(destdir) + " " +
                                         tooltest::Quoted(PDFA_CMAKE_COMMAND) + " --install " +
                                         tooltest::Quoted(PDFA_BUILD_DIR) + " 2>&1");
    ASSERT_EQ(install.m_nExit, 0) << install.m_out;

    // The program under the prefix, the plug-in in the system folder; nothing else in either.
    const fs::path bin = dest.m_path / fs::path(PDFA_INSTALL_PREFIX).relative_path() / PDFA_INSTALL_BINDIR;
    const fs::path plugins = dest.m_path / systemFolder.relative_path();
    ASSERT_EQ(::access((bin / "pdfa-converter").c_str(), X_OK), 0) << install.m_out;
    std::vector<std::string> installed;
    for (const fs::path& folder : {bin, plugins})
        for (const auto& entry : fs::directory_iterator(folder))
            installed.push_back(entry.path().filename().string());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, (std::vector<std::string>{"pdfa-converter", "tesseract.ocr"})) << install.m_out;
    // The loader trusts only files and folders that group and others cannot write.
    for (const fs::path& path : {plugins, plugins / "tesseract.ocr"}) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << path;
    }

    // The installed program finds it with no PDFOCRPLUGINPATH and a home without plug-ins.
    const std::string unshare = PrivateMountNamespace();
    if (unshare.empty())
        GTEST_SKIP() << "no private mount namespace (unshare -m needs root, unshare -rm unprivileged user "
                        "namespaces) to show the installed system folder at "
                     << systemFolder;
    const fs::path etc = systemFolder.parent_path().parent_path(); // /etc/opt
    if (!fs::is_directory(etc))
        GTEST_SKIP() << "the machine has no " << etc << " to mount the installed one over";
    SInstallTemp home;
    const std::string script = "mount --bind " + tooltest::Quoted((dest.m_path / etc.relative_path()).string()) + " " +
                               tooltest::Quoted(etc.string()) + " && exec env -u PDFOCRPLUGINPATH HOME=" +
                               tooltest::Quoted(home.m_path.string()) + " " +
                               tooltest::Quoted((bin / "pdfa-converter").string()) + " -le";
    const auto listed = tooltest::Shell(unshare + " sh -c " + tooltest::Quoted(script) + " 2>&1");
    EXPECT_EQ(listed.m_nExit, 0) << listed.m_out;
    EXPECT_EQ(listed.m_out, "List of available OCR engines:\n - Tesseract\nEnd of list.\n");
}

} // namespace
