#include "draw/FontFallback.h"

#include <algorithm>
#include <cmath>

namespace draw {
namespace {

int CALLBACK firstChineseFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM found) {
    // Vertical faces ("@...") lay text on its side; bitmap faces do not scale.
    if (font->lfFaceName[0] == L'@' || !(type & TRUETYPE_FONTTYPE)) return 1;
    *reinterpret_cast<std::wstring*>(found) = font->lfFaceName;
    return 0;
}

int CALLBACK anyFace(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM found) {
    if (type & TRUETYPE_FONTTYPE) *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool installed(HDC screen, const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(screen, &wanted, anyFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

std::vector<std::wstring> lookUpFallbackFaces() {
    std::vector<std::wstring> faces;
    if (HDC screen = GetDC(nullptr)) {
        // The Chinese faces every Windows since Vista carries come first: the first face an enumeration
        // returns may be any face a user installed, of any width.
        for (const wchar_t* face : {L"Microsoft YaHei", L"SimHei", L"NSimSun"})
            if (installed(screen, face)) faces.emplace_back(face);
        LOGFONTW wanted{};
        wanted.lfCharSet = GB2312_CHARSET;
        std::wstring chinese;
        EnumFontFamiliesExW(screen, &wanted, firstChineseFace, reinterpret_cast<LPARAM>(&chinese), 0);
        ReleaseDC(nullptr, screen);
        if (!chinese.empty() && std::find(faces.begin(), faces.end(), chinese) == faces.end())
            faces.push_back(chinese);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) && metrics.lfMessageFont.lfFaceName[0])
        faces.emplace_back(metrics.lfMessageFont.lfFaceName);
    // Faces every Windows and every Wine prefix carries, should the message font itself be missing.
    for (const wchar_t* face : {L"Tahoma", L"Arial", L"Microsoft Sans Serif"}) faces.emplace_back(face);
    return faces;
}

} // namespace

const std::vector<std::wstring>& fallbackFaces() {
    static const std::vector<std::wstring> faces = lookUpFallbackFaces();
    return faces;
}

float ideographAdvance(std::wstring_view face, float emSize, int style) {
    LOGFONTW lf{};
    lf.lfHeight = -std::max(1L, std::lround(emSize));
    lf.lfWeight = (style & kFontStyleBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & 2) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    const size_t n = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
    std::copy_n(face.data(), n, lf.lfFaceName);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HFONT font = CreateFontIndirectW(&lf);
    // The text is drawn with the font's width asked as its own average character width; a face standing in for
    // another can take that as a request to widen its glyphs, so the width is asked the same way here.
    if (font) {
        const HGDIOBJ was = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        const bool measured = GetTextMetricsW(dc, &metrics);
        SelectObject(dc, was);
        if (measured && metrics.tmAveCharWidth > 0) {
            lf.lfWidth = metrics.tmAveCharWidth;
            if (HFONT widthAsked = CreateFontIndirectW(&lf)) {
                DeleteObject(font);
                font = widthAsked;
            }
        }
    }
    float advance = 0;
    if (font) {
        const HGDIOBJ was = SelectObject(dc, font);
        // Several, so that a rounded advance does not hide a fraction of a pixel a character.
        constexpr std::wstring_view kIdeographs = L"国国国国国国国国";
        SIZE size{};
        if (GetTextExtentPoint32W(dc, kIdeographs.data(), static_cast<int>(kIdeographs.size()), &size))
            advance = float(size.cx) / float(kIdeographs.size()) * (emSize / float(-lf.lfHeight));
        SelectObject(dc, was);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return advance;
}

bool createFontWithFallback(Font& font, std::wstring_view face, float emSize, int style, int unit) {
    bool made = font.create(face, emSize, style, unit);
    std::wstring madeFace(face);
    for (const std::wstring& other : fallbackFaces()) {
        if (made) break;
        if (other != face && font.create(other, emSize, style, unit)) {
            made = true;
            madeFace = other;
        }
    }
    if (!made || (unit != kUnitPixel && unit != kUnitWorld) || emSize < 2) return made;
    // A Chinese face draws an ideograph one em wide, so the size asked is the width of a caption's character.
    // A face standing in for an absent one under another name (宋体 in a Wine prefix without a replacement for
    // it) can be drawn a quarter larger than asked; such a font is made again at the size whose ideographs
    // have the width asked. A face without ideographs, or one that draws them at their size, is left alone.
    const float advance = ideographAdvance(madeFace, emSize, style);
    if (advance <= 0 || std::abs(advance - emSize) <= std::max(1.0f, emSize * 0.08f)) return true;
    const float ratio = std::clamp(emSize / advance, 0.5f, 1.0f);
    Font corrected;
    if (corrected.create(madeFace, emSize * ratio, style, unit)) font = std::move(corrected);
    return true;
}

} // namespace draw
