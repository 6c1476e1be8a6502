#include "draw/FontFallback.h"

#include <algorithm>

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

bool createFontWithFallback(Font& font, std::wstring_view face, float emSize, int style, int unit) {
    if (font.create(face, emSize, style, unit)) return true;
    for (const std::wstring& other : fallbackFaces())
        if (other != face && font.create(other, emSize, style, unit)) return true;
    return false;
}

} // namespace draw
