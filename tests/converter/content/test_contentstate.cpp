// The state operators of the content-stream converter as tables of content snippets with the
// exact output.
#include <gtest/gtest.h>

#include "content_convert_util.h"

namespace contentstatetest {

using contentconvtest::SConverted;

TEST(ContentState, Smoke) {
    SConverted c("0 0 m 10 10 l S");
    EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text();
    EXPECT_EQ(c.Content(), "0 0 m 10 10 l S");
}

} // namespace contentstatetest
