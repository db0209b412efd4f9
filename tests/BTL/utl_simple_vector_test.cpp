#include <gtest/gtest.h>

#include "BTL/UTL_Assert.h"
#include "BTL/UTL_SV_GSimpleVector.h"
#include "tests/BTL/AssertAnswer.h"

namespace {

TEST(UtlSimpleVector, GrowsByStepAndKeepsOrder) {
    UTL::GSimpleVector<int> v;
    EXPECT_EQ(v.Capacity(), 0u);
    v.Add(0);
    EXPECT_EQ(v.Capacity(), 16u);
    // The first element allocates room for 16, so the 17th is the one that forces the second step,
    // to 32.
    for (int i = 1; i < 17; ++i) v.Add(i);
    EXPECT_EQ(v.Size(), 17u);
    EXPECT_EQ(v.Capacity(), 32u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(v[std::uint32_t(i)], i);
}

TEST(UtlSimpleVector, AddOwnElementWhileGrowing) {
    // A capacity of 1 makes the second Add grow.
    UTL::GSimpleVector<UnicodeString> v(1, 1);
    v.Add(u"a");
    v.Add(v[0]);  // the reference points into the array that Add replaces
    EXPECT_EQ(v[1], UnicodeString(u"a"));
}

TEST(UtlSimpleVector, ReserveNeverShrinks) {
    UTL::GSimpleVector<double> v(8, 4);
    v.Add(1.5);
    v.Reserve(4);
    EXPECT_EQ(v.Capacity(), 8u);
    v.Reserve(20);
    EXPECT_EQ(v.Capacity(), 20u);
    EXPECT_EQ(v[0], 1.5);
}

TEST(UtlSimpleVector, CopyIsDeep) {
    AW::CIntVector a(4);
    a.Add(1);
    a.Add(2);
    AW::CIntVector b = a;
    b[0] = 9;
    AW::CIntVector c;
    c = a;
    a[1] = 7;
    EXPECT_EQ(a[0], 1);
    // The copy takes over the capacity of 4, not just the two elements in use.
    EXPECT_EQ(b.Capacity(), 4u);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c.Size(), 2u);
}

TEST(UtlSimpleVector, IndexCheckAssertsWithSignedText) {
    struct Case {
        std::uint32_t index;
        const char16_t* shown;
    };
    // The unsigned index 4294967295 is shown as -1, so a caller's negative index stays
    // recognisable in the message.
    const Case cases[] = {{2, u"Index = 2, Size = 2"}, {std::uint32_t(-1), u"Index = -1, Size = 2"}};
    for (const auto& c : cases) {
        UTL::GSimpleVector<int> v;
        v.Add(10);
        v.Add(20);
        AssertAnswer yes(IDYES);
        try {
            (void)v[c.index];
            ADD_FAILURE() << "no assertion for " << c.index;
        } catch (UTL::XAssert& e) {
            EXPECT_GT(e.Message.Pos(UnicodeString(u"SimpleVector out of range. ") + c.shown), 0) << e.Message;
            EXPECT_EQ(e.File(), AnsiString("..\\BTL\\UTL_SV_GSimpleVector"));
        }
    }
}

TEST(UtlSimpleVector, IndexAnsweredNoStaysInBounds) {
    UTL::GSimpleVector<int> v;
    v.Add(5);
    AssertAnswer no(IDNO);
    EXPECT_EQ(v[3], 0);
    v[3] = 77;  // lands in the scratch element, not behind the array
    // The 77 written before must not show up: the scratch element is reset for each bad access.
    EXPECT_EQ(v[7], 0);
    EXPECT_EQ(v.Size(), 1u);
    EXPECT_EQ(no.boxes.size(), 3u);
}

}  // namespace
