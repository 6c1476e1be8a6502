/*
 * Computes the frame geometry of a skinned window: the caption strip's width, each caption
 * button's rectangle, hit tests against the strip and the buttons, the resize zone under a point
 * with its size command, and where alternately mirrored background tiles go. Every function is
 * independent arithmetic with no shared state.
 */
#include "skin/FrameGeometry.h"

namespace skin {

int stripWidthFor(const std::vector<int>& buttonWidths) {
    int sum = 0;
    for (int w : buttonWidths) sum += w;
    const int n = static_cast<int>(buttonWidths.size());
    // For widths {26, 26, 38}: 90 + 2 gaps + 3 = 95; an empty list gives 3.
    return sum + (n > 0 ? n - 1 : 0) + 3;
}

FloatRect captionButtonRect(int stripX, int stripY, int index, bool isClose, rt::Scale scale) {
    // Index 1 starts at x 2 and index 2 at x 29; the close button's rectangle is 40 wide.
    const rt::ScaledRect r =
        scale.rect(2 + kCaptionButtonPitch * (index - 1), 1, isClose ? 40 : kCaptionButtonWidth, kCaptionButtonHeight);
    return {static_cast<float>(stripX + r.left), static_cast<float>(stripY + r.top), static_cast<float>(r.width()),
            static_cast<float>(r.height())};
}

bool pointInCaptionStrip(int stripX, int stripWidth, int x, int y, int stripHeight) {
    return x >= stripX && x <= stripX + stripWidth && y >= 0 && y <= stripHeight;
}

bool insideButton(const FloatRect& r, int x, int y) {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Strict comparisons, so a point on the border counts as outside.
    return fx > r.x && fx < r.x + r.width && fy > r.y && fy < r.y + r.height;
}

ResizeZone resizeZoneAt(int x, int y, int right, int bottom, int m, rt::Scale scale) {
    const int c = scale.size(10), c1 = scale.size(11);
    // Edge bands skip the corner reach, so corner points fall through to the corner tests below.
    // At 96 DPI with m 3, the point (2, 5) fails Left (y < 11) and Top (x < 11), then matches
    // TopLeft.
    if (x <= m && y >= c1 && y < bottom - c) return ResizeZone::Left;
    if (x >= right - m && y >= c1 && y < bottom - c) return ResizeZone::Right;
    if (y <= m && x >= c1 && x < right - c) return ResizeZone::Top;
    if (y >= bottom - m && x >= c1 && x < right - c) return ResizeZone::Bottom;
    if (x <= c && y <= c) return ResizeZone::TopLeft;
    if (x >= right - c && y <= c) return ResizeZone::TopRight;
    if (x <= c && y >= bottom - c) return ResizeZone::BottomLeft;
    if (x >= right - c && y >= bottom - c) return ResizeZone::BottomRight;
    return ResizeZone::None;
}

unsigned sizeCommandFor(ResizeZone zone) {
    switch (zone) {
    // The codes follow the Windows WMSZ_ numbering rather than the enum's order, so Bottom is 6
    // and TopLeft is 4.
    case ResizeZone::Left: return 0xF001;
    case ResizeZone::Right: return 0xF002;
    case ResizeZone::Top: return 0xF003;
    case ResizeZone::Bottom: return 0xF006;
    case ResizeZone::TopLeft: return 0xF004;
    case ResizeZone::TopRight: return 0xF005;
    case ResizeZone::BottomLeft: return 0xF007;
    case ResizeZone::BottomRight: return 0xF008;
    case ResizeZone::None: break;
    }
    return 0;
}

std::vector<Tile> mirroredTiles(int imageWidth, int clientWidth) {
    std::vector<Tile> tiles;
    if (imageWidth <= 0) return tiles;
    bool mirrored = false;
    // The empty check yields one tile even when clientWidth is 0 or less. With an image 100 wide
    // and a client 250 wide, tiles go at x 0, 100 and 200, and only the middle one is mirrored.
    for (int x = 0; x < clientWidth || tiles.empty(); x += imageWidth) {
        tiles.push_back({x, mirrored});
        mirrored = !mirrored;
    }
    return tiles;
}

} // namespace skin
