#include "runtime/Scale.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

TEST(Scale, At96DpiEverySizeStaysAsItIs) {
    const Scale s;
    EXPECT_TRUE(s.identity());
    for (int v : {-24, -1, 0, 1, 7, 12, 472, 658}) {
        EXPECT_EQ(s.edge(v), v);
        EXPECT_EQ(s.size(v), v);
    }
    EXPECT_EQ(s.rect(16, 88, 440, 360), (ScaledRect{16, 88, 456, 448}));
}

TEST(Scale, EdgesAreRoundedSoNeighboursStayFlush) {
    // Two buttons side by side at 96 DPI, 71 wide, the second starting where the first ends.
    for (int dpi : {120, 144, 168, 192}) {
        const Scale s(dpi);
        const ScaledRect a = s.rect(5, 10, 71, 33), b = s.rect(76, 10, 71, 33);
        EXPECT_EQ(a.right, b.left) << dpi;
        EXPECT_EQ(a.bottom, b.bottom) << dpi;
    }
    // At 125 % a 5-wide step scales to 6.25: widths alternate while the edges stay on the grid.
    const Scale s(120);
    EXPECT_EQ(s.rect(0, 0, 5, 5).width(), 6);
    EXPECT_EQ(s.rect(5, 0, 5, 5).width(), 7); // 6.25 -> 6, 12.5 -> 13
}

TEST(Scale, MainWindowAtCommonScales) {
    struct Case {
        int dpi, width, height;
    };
    for (const Case c : {Case{120, 590, 823}, Case{144, 708, 987}, Case{192, 944, 1316}}) {
        const ScaledRect r = Scale(c.dpi).rect(0, 0, 472, 658);
        EXPECT_EQ(r.width(), c.width) << c.dpi;
        EXPECT_EQ(r.height(), c.height) << c.dpi;
    }
    // 宋体 -12 at 144 DPI.
    EXPECT_EQ(Scale(144).size(-12), -18);
}

TEST(Scale, UnusualDpiGivesAUsableLayout) {
    for (int dpi : {-5, 0, 1, 47, 72, 100, 300, 480, 5000}) {
        const Scale s(dpi);
        EXPECT_GE(s.dpi(), 48) << dpi;
        EXPECT_LE(s.dpi(), 960) << dpi;
        // No control of no size, no font of height 0.
        EXPECT_GE(s.rect(16, 460, 1, 1).width(), 1) << dpi;
        EXPECT_GE(s.rect(16, 460, 1, 1).height(), 1) << dpi;
        EXPECT_LE(s.size(-12), -1) << dpi;
        EXPECT_GE(s.size(1), 1) << dpi;
    }
    EXPECT_EQ(Scale(0).dpi(), 96);
    EXPECT_EQ(Scale(72).rect(0, 0, 472, 658), (ScaledRect{0, 0, 354, 494}));
}

TEST(Scale, UnscaleTurnsAPixelBackInto96DpiUnits) {
    const Scale s(144);
    EXPECT_EQ(s.unscale(s.edge(100)), 100);
    EXPECT_EQ(s.unscale(-3), -2);
}

} // namespace
} // namespace rt
