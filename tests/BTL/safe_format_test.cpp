#include <gtest/gtest.h>

#include "BTL/UTL_SafeFormat.h"

namespace {

TEST(SafeFormat, FillsPlaceholdersInOrder) {
    using UTL::SafeFormat;
    struct Case {
        UnicodeString got;
        const char16_t* want;
    };
    const Case cases[] = {
        {SafeFormat(u"IDS-Key '%s' is missing in File \n'%s'.", {u"100000900", u"BTL_German.ids"}),
         u"IDS-Key '100000900' is missing in File \n'BTL_German.ids'."},
        {SafeFormat(u"%d of %i, %u%%", {3, -4, 5}), u"3 of -4, 5%"},
        {SafeFormat(u"[%5s|%-4d|%03d|%x|%X|%.2s|%ld]", {u"ab", 7, -5, 255, 255, u"xyz", 9}),
         u"[   ab|7   |-05|ff|FF|xy|9]"},
        // Texts from files: missing arguments and unknown conversions stay as written.
        {SafeFormat(u"%s and %s and %n %p %", {u"one"}), u"one and %s and %n %p %"},
        {SafeFormat(u"no placeholder", {u"extra"}), u"no placeholder"},
        // A text for %d and a number for %s are inserted as they are.
        {SafeFormat(u"%d/%s", {u"x", 12}), u"x/12"},
        {SafeFormat(u"%s", {u"%s%d"}), u"%s%d"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, UnicodeString(c.want));
}

}  // namespace
