// The finder of inputs that may be web addresses or local file patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "net/http.h"
#include "net_test_util.h"

namespace {

std::vector<std::string> All(BSE::CFileOrURLFinder& finder) {
    std::vector<std::string> paths;
    for (int i = 0; finder.HasMore() && i < 100; ++i) {
        const char* path = finder.GetPath();
        paths.push_back(path != nullptr ? path : "<null>");
        finder.Next();
    }
    return paths;
}

TEST(FileOrURLFinder, AWebAddressIsYieldedOnce) {
    for (const char* url : {"http://srv/a.pdf", "https://srv/a.pdf?x=*"}) {
        SCOPED_TRACE(url);
        BSE::CFileOrURLFinder finder(url);
        EXPECT_TRUE(finder.IsURL());
        ASSERT_TRUE(finder.HasMore());
        EXPECT_STREQ(finder.GetPath(), url);
        EXPECT_STREQ(finder.GetPath(), url) << "until Next is called";
        EXPECT_TRUE(finder.Next());
        EXPECT_FALSE(finder.HasMore());
        EXPECT_EQ(finder.GetPath(), nullptr);
        EXPECT_FALSE(finder.Next());
    }
}

TEST(FileOrURLFinder, OtherPatternsListLocalFiles) {
    pdfa_test::CTempFolder folder;
    for (const char* name : {"a.pdf", "b.pdf", "c.txt"})
        std::ofstream(folder.File(name)) << "x";
    BSE::CFileOrURLFinder finder((folder.Path() + "/*.pdf").c_str());
    EXPECT_FALSE(finder.IsURL());
    std::vector<std::string> paths = All(finder);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{folder.File("a.pdf"), folder.File("b.pdf")}));
    EXPECT_EQ(finder.GetPath(), nullptr);
    // One named file; a missing one gives nothing.
    BSE::CFileOrURLFinder single(folder.File("c.txt").c_str());
    EXPECT_EQ(All(single), (std::vector<std::string>{folder.File("c.txt")}));
    BSE::CFileOrURLFinder missing(folder.File("d.txt").c_str());
    EXPECT_FALSE(missing.HasMore());
    EXPECT_EQ(missing.GetPath(), nullptr);
    // The scheme test is case-sensitive and knows only http and https.
    for (const char* text : {"HTTP://srv/a.pdf", "ftp://srv/a.pdf", ""}) {
        BSE::CFileOrURLFinder other(text);
        EXPECT_FALSE(other.IsURL()) << text;
        EXPECT_FALSE(other.HasMore()) << text;
    }
    BSE::CFileOrURLFinder none(nullptr);
    EXPECT_FALSE(none.IsURL());
    EXPECT_FALSE(none.HasMore());
}

} // namespace
