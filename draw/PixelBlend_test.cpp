#include "draw/PixelBlend.h"

#include <gtest/gtest.h>

#include <vector>

namespace draw {
namespace {

PixelRows rowsOf(std::vector<uint32_t>& pixels, int w, int h, int stridePixels) {
    return {reinterpret_cast<std::byte*>(pixels.data()), w, h, stridePixels * 4};
}

TEST(PixelBlend, APictureLaidOverKeepsWhatItLeavesUncovered) {
    // A 3 x 1 picture on a 4 x 2 surface whose rows are 5 pixels apart; the rest of the surface stays.
    std::vector<uint32_t> surface(10, 0xFF204060);
    const std::vector<uint32_t> picture = {0xFFFFFFFF, 0x00000000, 0x80800000};
    ASSERT_TRUE(layOver(rowsOf(surface, 4, 2, 5), picture, 3, 1));
    EXPECT_EQ(surface[0], 0xFFFFFFFFu);      // opaque: replaced
    EXPECT_EQ(surface[1], 0xFF204060u);      // transparent: kept
    EXPECT_EQ(surface[2], 0xFF902030u);      // half red over (32, 64, 96): half of each added to the red
    EXPECT_EQ(surface[3], 0xFF204060u);
    EXPECT_EQ(surface[5], 0xFF204060u);
}

TEST(PixelBlend, APictureThatIsNotWholeOrDoesNotFitChangesNothing) {
    std::vector<uint32_t> surface(4, 0xFF000000);
    const std::vector<uint32_t> picture(6, 0xFFFFFFFF);
    EXPECT_FALSE(layOver(rowsOf(surface, 2, 2, 2), picture, 3, 2)); // wider than the surface
    EXPECT_FALSE(layOver(rowsOf(surface, 2, 2, 2), picture, 2, 2)); // 4 pixels named, 6 given
    EXPECT_FALSE(layOver({}, picture, 3, 2));
    EXPECT_EQ(surface, std::vector<uint32_t>(4, 0xFF000000));
}

TEST(PixelBlend, ACoverIsATranslucentFill) {
    std::vector<uint32_t> surface = {0xFF000000, 0xFFFFFFFF};
    coverWith(rowsOf(surface, 2, 1, 2), 0xF0F0F0, 100); // the board's panel tint
    EXPECT_EQ(surface[0], 0xFF5E5E5Eu);                  // 240 * 100 / 255 = 94 over black
    EXPECT_EQ(surface[1], 0xFFF9F9F9u);                  // 94 + 255 * 155 / 255 = 249 over white
    coverWith(rowsOf(surface, 2, 1, 2), 0x102030, 255);
    EXPECT_EQ(surface[0], 0xFF102030u);
    coverWith(rowsOf(surface, 2, 1, 2), 0xFFFFFF, 0);
    EXPECT_EQ(surface[0], 0xFF102030u);
}

} // namespace
} // namespace draw
