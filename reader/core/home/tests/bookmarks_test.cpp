/*
 * Checks that whitespace runs, line breaks included, collapse to single spaces.
 */
#include "reader/core/home/bookmarks.h"

#include <gtest/gtest.h>

TEST(Bookmarks, CollapseWhitespace) { EXPECT_EQ(CollapseWhitespace(u"a  b\r\nc\t\td", 100), u"a b c d"); }
