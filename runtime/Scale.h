// Display scale. Every size the layout tables and the painters state is a size at 96 DPI; a window shown at
// another DPI multiplies it here, and nowhere else. Plain C++: the same arithmetic is checked natively.
#pragma once

namespace rt {

inline constexpr int kBaseDpi = 96;

// A DPI the program can lay a window out at: a missing or absurd answer from the system (0, negative, a
// value no monitor has) gives way to 96 or to the nearest bound, so that no control ends up with no size.
constexpr int usableDpi(int dpi) {
    if (dpi <= 0) return kBaseDpi;
    if (dpi < 48) return 48;
    if (dpi > 960) return 960;
    return dpi;
}

struct ScaledRect {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool operator==(const ScaledRect&) const = default;
};

// One window's scale: its DPI against 96.
class Scale {
  public:
    constexpr Scale() = default;
    constexpr explicit Scale(int dpi) : dpi_(usableDpi(dpi)) {}

    [[nodiscard]] constexpr int dpi() const { return dpi_; }
    [[nodiscard]] constexpr bool identity() const { return dpi_ == kBaseDpi; }
    [[nodiscard]] constexpr float factor() const { return float(dpi_) / float(kBaseDpi); }

    // A coordinate, rounded half away from zero: neighbours that meet at 96 DPI meet at every scale, since
    // both take their shared edge from here.
    [[nodiscard]] constexpr int edge(int v) const {
        const long long p = static_cast<long long>(v) * dpi_;
        return static_cast<int>(p >= 0 ? (p + kBaseDpi / 2) / kBaseDpi : -((-p + kBaseDpi / 2) / kBaseDpi));
    }
    // A length (a width, a radius, a pen, a font's pixel height): at least one pixel when it was one.
    [[nodiscard]] constexpr int size(int v) const {
        const int s = edge(v);
        if (v > 0 && s < 1) return 1;
        if (v < 0 && s > -1) return -1;
        return s;
    }
    [[nodiscard]] constexpr float size(float v) const { return v * factor(); }
    // A rectangle given by its 96-DPI corner and size: each edge is scaled, not the width, so that at 125 % or
    // 175 % a control still ends where its neighbour begins. Never empty when it was not.
    [[nodiscard]] constexpr ScaledRect rect(int x, int y, int w, int h) const {
        ScaledRect r{edge(x), edge(y), edge(x + w), edge(y + h)};
        if (w > 0 && r.right <= r.left) r.right = r.left + 1;
        if (h > 0 && r.bottom <= r.top) r.bottom = r.top + 1;
        return r;
    }
    // A pixel position back in 96-DPI units (hit tests of geometry kept at 96 DPI).
    [[nodiscard]] constexpr int unscale(int v) const {
        const long long p = static_cast<long long>(v) * kBaseDpi;
        return static_cast<int>(p >= 0 ? (p + dpi_ / 2) / dpi_ : -((-p + dpi_ / 2) / dpi_));
    }

    constexpr bool operator==(const Scale&) const = default;

  private:
    int dpi_ = kBaseDpi;
};

} // namespace rt
