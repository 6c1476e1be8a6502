#include "skin/SkinEngine.h"

#include "draw/FontFallback.h"
#include "draw/GdiplusRuntime.h"
#include "draw/ImageHeader.h"
#include "runtime/Dpi.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

namespace skin {
namespace {

SkinEngine* theEngine = nullptr;

// A picture up to this size decodes in a fraction of a second: at start-up it is loaded before the window shows.
constexpr uint64_t kLoadAtOncePixels = 4'000'000;
constexpr wchar_t kWindowIndexProp[] = L"Hw_lbID";
constexpr wchar_t kOwnerIndexProp[] = L"Hw_FuID";
constexpr wchar_t kProcProp[] = L"Hw_hProc";
constexpr wchar_t kTransparentOwnerProp[] = L"Kj_FuID";
constexpr wchar_t kTextColourProp[] = L"Kj_Ztys";
constexpr wchar_t kMarkerProp[] = L"Wxk_Zpf";
constexpr wchar_t kContainerProviderProp[] = L"Mb_zpf";

std::wstring className(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 255);
    return name;
}

} // namespace

// ---- BufferDc ----

void BufferDc::select(HBITMAP bitmap) {
    if (!dc_) {
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) {
            if (bitmap) DeleteObject(bitmap);
            return;
        }
    }
    HGDIOBJ out = SelectObject(dc_, bitmap);
    if (!original_) original_ = out;
    else if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = bitmap;
}

void BufferDc::reset() {
    if (dc_) {
        if (original_) SelectObject(dc_, original_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    original_ = nullptr;
    bitmap_ = nullptr;
}

FontInfo captureFont(HWND control) {
    FontInfo info;
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    rt::WindowDc dc(control);
    draw::Font f;
    if (dc.get() && f.create(dc.get(), font)) {
        info.size = static_cast<int>(f.size());
        info.style = f.style();
        info.face = f.familyName();
    }
    // The size is the font's em height in pixels, which a negative LOGFONT height gives exactly. GDI+ reports
    // a rounded line height less its leading instead (13 for a -12 font a WenQuanYi face stands in for).
    LOGFONTW asked{};
    if (font && GetObjectW(font, sizeof asked, &asked) && asked.lfHeight < 0) info.size = -asked.lfHeight;
    if (info.face.empty()) info.face = L"宋体";
    if (info.size == 0) info.size = 12;
    return info;
}

// ---- the engine ----

SkinEngine::SkinEngine() : backgroundColour(GetSysColor(COLOR_BTNFACE)) { theEngine = this; }

SkinEngine::~SkinEngine() {
    loader_.stop(); // no worker may still decode, nor its picture live, once GDI+ is gone
    takeAheadDecode({});
    // Every drawing object goes before GDI+ does. The records of windows still
    // alive (a test's, say) keep their windows subclassed; only what they draw
    // with goes.
    fonts_.clear();
    skinImage_.reset();
    pendingSkin_ = {};
    lastDecoded = {};
    for (auto& w : windows_) w->releaseDrawing();
    releaseGlyphPictures();
    if (captionIcon) DestroyIcon(captionIcon);
    draw::shutdownGdiplus(gdiplusToken);
    if (theEngine == this) theEngine = nullptr;
}

WindowRecord* SkinEngine::window(int index) const {
    if (index < 1 || index > windowCount()) return nullptr;
    return windows_[static_cast<size_t>(index - 1)].get();
}

int SkinEngine::indexOf(HWND hwnd) const {
    for (size_t i = 0; i < windows_.size(); ++i)
        if (windows_[i]->hwnd == hwnd) return static_cast<int>(i) + 1;
    return 0;
}

WindowRecord* SkinEngine::recordOf(HWND hwnd, int* index) const {
    const int i = hwnd ? intProp(hwnd, kWindowIndexProp) : 0;
    WindowRecord* w = window(i);
    if (!w || w->hwnd != hwnd) return nullptr;
    if (index) *index = i;
    return w;
}

void SkinEngine::attachWindow(HWND hwnd, const AttachOptions& o) {
    if (!hwnd || indexOf(hwnd)) return;
    auto record = std::make_unique<WindowRecord>();
    WindowRecord& w = *record;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    RECT client{};
    GetClientRect(hwnd, &client);
    stripMargin = kStripMargin;
    w.hwnd = hwnd;
    w.scale = rt::windowScale(hwnd);
    w.captionUnits = std::max(o.captionHeight, kMinCaptionHeight);
    w.captionHeight = w.scale.size(w.captionUnits);
    w.showHelpButton = o.showHelpButton;
    w.showMenuButton = o.showMenuButton;
    w.hasMinimizeBox = (style & WS_MINIMIZEBOX) != 0;
    w.hasMaximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    w.showCloseButton = true;
    w.showTitle = o.showTitle;
    w.captionGloss = o.captionGloss;
    w.resizable = o.resizable;
    w.showCaptionButtons = o.showCaptionButtons;
    w.maxTrackWidth = GetSystemMetrics(SM_CXSCREEN);
    w.maxTrackHeight = GetSystemMetrics(SM_CYSCREEN);
    w.bottomBarHeight = o.bottomBarHeight;
    w.windowImageMode = o.mode.value_or(imageMode);
    if (!o.image.empty()) {
        const Picture source = decodePicture(o.image);
        w.windowImageColour = averageColour(source.get());
        w.windowImage = pictureForMode(source, w.windowImageMode, w.windowImageColour);
    }

    auto add = [&w](CaptionKind kind, std::span<const std::byte> image, const wchar_t* tip) {
        CaptionButton b;
        b.kind = kind;
        b.width = kind == CaptionKind::Close ? kCloseButtonWidth : kCaptionButtonWidth;
        b.image.assign(image.begin(), image.end());
        b.tipText = tip;
        w.captionButtons.push_back(std::move(b));
    };
    if (w.showHelpButton) add(CaptionKind::Help, glyphs.help, L"帮助");
    if (w.showMenuButton) add(CaptionKind::Menu, glyphs.menu, L"主菜单");
    if (w.hasMinimizeBox) add(CaptionKind::Minimize, glyphs.minimize, L"最小化");
    if (w.hasMaximizeBox) {
        add(CaptionKind::Maximize, glyphs.maximize, L"最大化");
        w.captionButtons.back().altImage.assign(glyphs.restore.begin(), glyphs.restore.end());
    }
    add(CaptionKind::Close, glyphs.close, L"关闭");
    std::vector<int> widths;
    for (const CaptionButton& b : w.captionButtons) widths.push_back(b.width);
    w.stripUnits = stripWidthFor(widths);
    w.stripWidth = w.scale.size(w.stripUnits);
    w.stripHeight = w.scale.size(kStripHeight);
    w.stripY = 0;
    w.stripX = client.right - stripMargin - w.stripWidth - 2;

    // The system menu stays reachable (Alt+Space, the taskbar) without a system caption.
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style | WS_SYSMENU));

    windows_.push_back(std::move(record));
    const int index = windowCount();

    w.tooltip.create(hwnd);
    for (size_t i = 0; i < w.captionButtons.size(); ++i)
        w.tooltip.addTool(RECT{}, w.captionButtons[i].tipText, i + 1);
    layoutCaptionButtons(index);
    if (w.bottomBarHeight > 0) {
        setBottomBar(index, w.bottomBarHeight, o.bottomBarItems);
        w.bottomBarOption2 = 0;
        w.bottomBarTextColour = 0xFFFFFF;
        w.bottomBarFontFace = L"宋体";
        w.bottomBarFontSize = 12;
    }
    layoutBottomBar(index);
    attachControls(hwnd, index);
    w.attached = true;
    w.needsFullRender = true;

    w.previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinEngine::windowProcEntry)));
    setProp(hwnd, kProcProp, reinterpret_cast<HANDLE>(w.previousProc));
    setIntProp(hwnd, kWindowIndexProp, index);
}

std::span<const std::byte> SkinEngine::glyphAt(std::span<const std::byte> glyph, rt::Scale scale) const {
    if (scale.dpi() <= rt::kBaseDpi || glyph.empty()) return glyph;
    // Caption buttons keep a copy of their glyph's bytes: known by content, not by address.
    for (const LargeGlyph& g : largeGlyphs)
        if (g.glyph.size() == glyph.size() && !g.large.empty() &&
            (g.glyph.data() == glyph.data() || std::equal(g.glyph.begin(), g.glyph.end(), glyph.begin())))
            return g.large;
    return glyph;
}

rt::Scale SkinEngine::scaleOf(HWND control) const {
    // A control the engine took names its window's record (a kept property, read without asking the window
    // server, as a playing clip's button asks ten times a second); others are looked up by their root window.
    if (const WindowRecord* owner = control ? window(intProp(control, L"Hw_FuID")) : nullptr) return owner->scale;
    HWND top = control ? GetAncestor(control, GA_ROOT) : nullptr;
    if (const WindowRecord* w = recordOf(top ? top : control)) return w->scale;
    return control ? rt::windowScale(control) : rt::Scale();
}

void SkinEngine::applyDpi(HWND hwnd, int dpi) {
    int index = 0;
    WindowRecord* w = recordOf(hwnd, &index);
    if (!w) return;
    w->scale = rt::Scale(dpi);
    w->captionHeight = w->scale.size(w->captionUnits);
    layoutCaptionButtons(index);
    // The controls' fonts were made again for the new DPI: what the painters draw captions with follows.
    for (ButtonRecord& b : w->buttonRecords) b.font = captureFont(b.hwnd);
    for (ContainerRecord& c : w->containers) {
        if (c.isGroupBox) c.font = captureFont(c.hwnd);
        c.needsRender = true;
    }
    // Faces drawn for the old sizes are of no more use.
    pushFaces_.clear();
    w->needsFullRender = true;
}

void SkinEngine::addCaptionButton(HWND hwnd, std::span<const std::byte> image, std::wstring_view tipText,
                                  Handler handler) {
    int index = 0;
    WindowRecord* w = recordOf(hwnd, &index);
    if (!w) return;
    w->stripUnits += kCaptionButtonPitch;
    CaptionButton b;
    b.kind = CaptionKind::Custom;
    b.image.assign(image.begin(), image.end());
    b.tipText = tipText;
    b.handler = std::move(handler);
    w->captionButtons.insert(w->captionButtons.begin(), std::move(b));
    w->tooltip.addTool(RECT{}, tipText, w->captionButtons.size());
    layoutCaptionButtons(index);
}

bool SkinEngine::setWindowImage(HWND hwnd, std::span<const std::byte> image, std::optional<int> mode) {
    WindowRecord* w = recordOf(hwnd);
    if (!w || image.empty()) return false;
    if (mode) w->windowImageMode = *mode;
    const Picture source = decodePicture(image);
    w->windowImageColour = averageColour(source.get());
    w->windowImage = pictureForMode(source, w->windowImageMode, w->windowImageColour);
    w->needsFullRender = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

const Picture& SkinEngine::skinPicture() {
    if (pendingSkin_.source) {
        const Decoded& d = lastDecoded.decoded;
        const bool preparedAhead = d.prepared && pendingSkin_.source == d.picture &&
                                   pendingSkin_.mode == d.preparedMode && d.average == pendingSkin_.colour;
        skinImage_ = preparedAhead ? d.prepared
                                   : pictureForMode(pendingSkin_.source, pendingSkin_.mode, pendingSkin_.colour);
        pendingSkin_ = {};
    }
    return skinImage_;
}

void SkinEngine::setSkin(const SkinSource& source) {
    loader_.cancel(); // a picture still loading is superseded by this choice
    if (!source.fileName.empty()) return loadSkinFile(source);
    if (!source.accentColour || *source.accentColour != -1)
        accentColour = source.accentColour ? static_cast<COLORREF>(*source.accentColour) : 0xDDCA22;
    if (source.image.empty() && !source.backgroundColour) {
        skinImage_.reset();
        pendingSkin_ = {};
        backgroundColour = GetSysColor(COLOR_BTNFACE);
    } else {
        // Decoded once: the average colour, the preparation and every later render use the same picture.
        if (!lastDecoded.decoded.picture || !std::ranges::equal(source.image, lastDecoded.bytes)) {
            Decoded decoded = takeAheadDecode(source.image);
            if (!decoded.picture) decoded = {decodePicture(source.image)};
            lastDecoded = {{source.image.begin(), source.image.end()}, std::move(decoded)};
        }
        Decoded& decoded = lastDecoded.decoded;
        const Picture picture = decoded.picture;
        if (picture && !source.backgroundColour && !decoded.average) decoded.average = averageColour(picture.get());
        // A picture that does not decode (broken, too large, no picture at all) leaves the plain button face
        // rather than black, so the board stays readable.
        backgroundColour = source.backgroundColour ? *source.backgroundColour
                           : picture                ? *decoded.average
                                                    : GetSysColor(COLOR_BTNFACE);
        if (source.accentColour && *source.accentColour == -1) accentColour = backgroundColour;
        imageMode = source.mode.value_or(4);
        skinImage_.reset();
        pendingSkin_ = {picture, imageMode, backgroundColour};
    }
    repaintForSkin();
}

void SkinEngine::decodeAhead(std::span<const std::byte> bytes, std::optional<int> prepareForMode) {
    takeAheadDecode({});
    if (bytes.empty()) return;
    ahead_.bytes = bytes;
    ahead_.mode = prepareForMode;
    try {
        ahead_.thread = std::thread([this] {
            // Nothing may leave the thread: a picture that could not be decoded is decoded again when asked for,
            // and one not prepared is prepared when first drawn.
            try {
                Decoded d{decodePicture(ahead_.bytes)};
                if (d.picture) {
                    d.average = averageColour(d.picture.get());
                    if (ahead_.mode) {
                        d.prepared = pictureForMode(d.picture, *ahead_.mode, *d.average);
                        d.preparedMode = *ahead_.mode;
                    }
                }
                ahead_.decoded = std::move(d);
            } catch (...) {
                ahead_.decoded = {};
            }
        });
    } catch (const std::system_error&) {
        ahead_ = {}; // no thread to be had: setSkin decodes it itself
    }
}

SkinEngine::Decoded SkinEngine::takeAheadDecode(std::span<const std::byte> bytes) {
    if (ahead_.thread.joinable()) ahead_.thread.join();
    const bool same = !bytes.empty() && bytes.data() == ahead_.bytes.data() && bytes.size() == ahead_.bytes.size();
    Decoded decoded = same ? std::move(ahead_.decoded) : Decoded{};
    ahead_ = {};
    return decoded;
}

void SkinEngine::loadSkinFile(const SkinSource& source) {
    // Read, decoded, averaged and prepared on a worker: a camera photo takes seconds to decode, and the board
    // must go on playing clips meanwhile. The current skin stays until the new one is ready; a file that is
    // missing, no picture or too large to hold then gives the plain button face, as a broken picture does.
    const int mode = source.mode.value_or(4);
    const std::optional<COLORREF> given = source.backgroundColour;
    const std::optional<int64_t> accent = source.accentColour;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    auto load = [mode, given, face](const Bytes& bytes, const std::atomic<bool>& cancelled) {
        LoadedPicture loaded;
        const Picture picture = decodePicture(bytes);
        if (cancelled) return loaded;
        loaded.colour = given ? *given : picture ? averageColour(picture.get()) : face;
        if (picture && !cancelled) loaded.picture = pictureForMode(picture, mode, loaded.colour);
        return loaded;
    };
    auto work = [path = source.fileName, load](const std::atomic<bool>& cancelled) {
        const Bytes bytes = readImageFile(path);
        return cancelled ? LoadedPicture{} : load(bytes, cancelled);
    };
    auto done = [this, mode, accent](LoadedPicture loaded) {
        accentColour = !accent ? COLORREF{0xDDCA22} : *accent == -1 ? loaded.colour : static_cast<COLORREF>(*accent);
        backgroundColour = loaded.colour;
        imageMode = mode;
        skinImage_ = std::move(loaded.picture);
        pendingSkin_ = {};
        repaintForSkin();
        if (onSkinLoaded) onSkinLoaded();
    };
    // While the skinned windows are made but none shows yet (start-up with a stored picture), a picture of an ordinary size, and one
    // that is refused without decoding, is loaded here at once: the window then shows with it (or the plain
    // face), not with the default skin first. A large photo or a metafile goes to the worker, so that it
    // cannot hold up the window.
    const bool startingUp = !windows_.empty() && std::ranges::none_of(windows_, [](const auto& w) {
        return IsWindowVisible(w->hwnd) != FALSE;
    });
    if (startingUp) {
        const Bytes bytes = readImageFile(source.fileName);
        const draw::ImageHeader header = draw::readImageHeader(bytes);
        const bool metafile = header.format == draw::ImageFormat::Emf || header.format == draw::ImageFormat::Wmf;
        const bool slow = metafile || (header.readable && header.pixels > kLoadAtOncePixels &&
                                       header.pixels <= draw::kMaxImagePixels);
        if (!slow) return done(load(bytes, std::atomic<bool>{false}));
    }
    if (!loader_.start(work, done)) done(work(std::atomic<bool>{false})); // no thread to be had: load it here
}

void SkinEngine::repaintForSkin() {
    for (int i = 1; i <= windowCount(); ++i) {
        WindowRecord& w = *window(i);
        if (!IsWindowVisible(w.hwnd)) continue;
        renderWindow(i, false);
        InvalidateRect(w.hwnd, nullptr, FALSE);
        for (HWND child : childrenOf(w.hwnd))
            if (IsWindowVisible(child)) InvalidateRect(child, nullptr, TRUE);
        for (const HeaderRecord& header : w.headerRecords) InvalidateRect(header.hwnd, nullptr, FALSE);
    }
}

void SkinEngine::setControlTransparency(bool enabled, std::optional<int> alpha, bool sliderFrame) {
    controlsTransparent = enabled;
    overlayAlpha = alpha.value_or(160);
    overlayAlphaGiven = alpha.has_value();
    drawSliderFrame = sliderFrame;
}

void SkinEngine::setHelpHandler(HWND hwnd, Handler handler) {
    if (WindowRecord* w = recordOf(hwnd)) w->helpHandler = std::move(handler);
}

void SkinEngine::setMenuHandler(HWND hwnd, Handler handler) {
    if (WindowRecord* w = recordOf(hwnd)) w->menuHandler = std::move(handler);
}

void SkinEngine::onCaptionButton(int windowIndex, int buttonIndex) {
    WindowRecord* w = window(windowIndex);
    if (!w || buttonIndex < 1 || buttonIndex > static_cast<int>(w->captionButtons.size())) return;
    const HWND hwnd = w->hwnd;
    // The button's tip goes before what the button opens, and stays away while it is open: it would stand
    // over a menu's entries.
    const HWND tip = w->tooltip.window();
    auto withoutTip = [tip](const Handler& h) {
        if (!h) return;
        if (tip) {
            SendMessageW(tip, TTM_POP, 0, 0);
            SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
        }
        h();
        if (tip && IsWindow(tip)) SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    };
    if (tip) SendMessageW(tip, TTM_POP, 0, 0);
    switch (w->captionButtons[static_cast<size_t>(buttonIndex - 1)].kind) {
    case CaptionKind::Close: SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case CaptionKind::Maximize:
        w->needsFullRender = true;
        if (w->maximized) {
            w->minimized = false;
            w->maximized = false;
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        } else {
            w->maximized = true;
            w->minimized = false;
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
        break;
    case CaptionKind::Minimize:
        w->minimized = true;
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    // Copies: a handler may change the strip or the records.
    case CaptionKind::Menu: withoutTip(Handler(w->menuHandler)); break;
    case CaptionKind::Help: withoutTip(Handler(w->helpHandler)); break;
    case CaptionKind::Custom: withoutTip(Handler(w->captionButtons[static_cast<size_t>(buttonIndex - 1)].handler)); break;
    }
}

RECT SkinEngine::getCaptionStripRect(HWND hwnd) const {
    const WindowRecord* w = recordOf(hwnd);
    if (!w) return RECT{};
    return RECT{w->stripX, w->stripY, w->stripX + w->stripWidth, w->stripY + w->stripHeight};
}

void SkinEngine::setTextColour(HWND control, COLORREF colour) {
    if (!control) return;
    if (className(control) == L"ComboBox") {
        control = FindWindowExW(control, nullptr, L"Edit", nullptr);
        if (!control) return;
    }
    setIntProp(control, kTextColourProp, static_cast<INT_PTR>(colour));
}

void SkinEngine::setCaptionButtonImages(HWND hwnd, const CaptionImages& images) {
    int index = 0;
    WindowRecord* w = recordOf(hwnd, &index);
    if (!w || w->captionButtons.empty()) return;
    auto& buttons = w->captionButtons;
    auto put = [](Bytes& into, const std::optional<std::span<const std::byte>>& image) {
        if (image) into.assign(image->begin(), image->end());
    };
    const size_t n = buttons.size();
    put(buttons[n - 1].image, images.close);
    if (w->hasMinimizeBox && w->hasMaximizeBox) {
        if (n >= 2) {
            put(buttons[n - 2].image, images.maximize);
            put(buttons[n - 2].altImage, images.restore);
        }
        if (n >= 3) put(buttons[n - 3].image, images.minimize);
    } else if (w->hasMinimizeBox && n >= 2) {
        put(buttons[n - 2].image, images.minimize);
    } else if (w->hasMaximizeBox && n >= 2) {
        put(buttons[n - 2].image, images.maximize);
        put(buttons[n - 2].altImage, images.restore);
    }
    for (size_t i = 1; i <= n; ++i) drawCaptionButton(index, static_cast<int>(i), false, false, 0);
}

int SkinEngine::attachContainer(HWND container, const ContainerOptions& o) {
    if (!container) return 0;
    int windowIndex = 0;
    for (HWND a = GetParent(container); a && !windowIndex; a = GetParent(a)) windowIndex = indexOf(a);
    // A panel outside every skinned window has nothing to be drawn against.
    WindowRecord* w = window(windowIndex);
    if (!w) return 0;
    for (size_t i = 0; i < w->containers.size(); ++i)
        if (w->containers[i].hwnd == container) return static_cast<int>(i) + 1;

    ContainerRecord c;
    c.hwnd = container;
    c.fillColour = o.fillColour;
    c.fillAlpha = o.fillAlpha ? (*o.fillAlpha & 0xFF) : 255;
    c.option = o.option;
    c.fillEnabled = o.fillEnabled;
    const auto style = GetWindowLongPtrW(container, GWL_STYLE);
    c.isGroupBox = className(container) == L"Button" && (style & 0x4);
    if (c.isGroupBox) c.font = captureFont(container);
    w->containers.push_back(std::move(c));
    const int index = static_cast<int>(w->containers.size());
    attachControls(container, windowIndex);

    HWND marked = nullptr;
    for (HWND a = GetParent(container); a; a = GetParent(a))
        if (intProp(a, kMarkerProp) == 1) {
            marked = a;
            break;
        }
    ContainerRecord& rec = w->containers.back();
    rec.needsRender = true;
    rec.previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinEngine::containerProcEntry)));
    setProp(container, kProcProp, reinterpret_cast<HANDLE>(rec.previousProc));
    setIntProp(container, kWindowIndexProp, index);
    setIntProp(container, kOwnerIndexProp, windowIndex);
    setIntProp(container, kContainerProviderProp, reinterpret_cast<INT_PTR>(marked));
    return index;
}

void SkinEngine::setContainerAlpha(HWND container, int alpha) {
    if (!container) return;
    WindowRecord* w = window(intProp(container, kOwnerIndexProp));
    const int index = intProp(container, kWindowIndexProp);
    if (!w || index < 1 || index > static_cast<int>(w->containers.size())) return;
    ContainerRecord& c = w->containers[static_cast<size_t>(index - 1)];
    if (c.hwnd != container || c.fillColour == 0) return;
    c.fillAlpha = alpha & 0xFF;
    InvalidateRect(container, nullptr, FALSE);
}

const ContainerRecord* SkinEngine::containerOf(HWND hwnd) const {
    const WindowRecord* w = window(intProp(hwnd, kOwnerIndexProp));
    const int index = intProp(hwnd, kWindowIndexProp);
    if (!w || index < 1 || index > static_cast<int>(w->containers.size())) return nullptr;
    const ContainerRecord& c = w->containers[static_cast<size_t>(index - 1)];
    return c.hwnd == hwnd ? &c : nullptr;
}

void SkinEngine::attachControls(HWND parent, int windowIndex) {
    if (!controlsTransparent) return;
    // Both kinds are "BUTTON" children: one walk over the children serves them
    // (each step of it is a request to the window server).
    const std::vector<HWND> buttons = directChildren(parent, L"BUTTON");
    attachPushButtons(buttons, windowIndex);
    attachCheckAndRadio(buttons, windowIndex);
    attachEditsAndCombos(parent, windowIndex);
    attachTrackbars(parent, windowIndex);
    attachProgressBars(parent, windowIndex);
    attachLists(parent, windowIndex);
    attachUpDowns(parent, windowIndex);
    attachHeaders(parent, windowIndex);
}

SkinEngine* SkinEngine::instance() { return theEngine; }

const draw::Font& SkinEngine::font(std::wstring_view face, int size, int style) {
    auto& slot = fonts_[{std::wstring(face), size, style}];
    if (!slot) {
        slot = std::make_unique<draw::Font>();
        // A face that is not installed gives way to one that is: text must never go missing.
        draw::createFontWithFallback(*slot, face, float(size), style, draw::kUnitPixel);
    }
    return *slot;
}

std::vector<HWND> childrenOf(HWND parent, bool fresh) {
    struct Listed {
        HWND first = nullptr, last = nullptr;
        std::vector<HWND> children;
    };
    // Windows belong to their thread, and so does what was listed of them.
    thread_local std::unordered_map<HWND, Listed> listed;
    const HWND first = GetWindow(parent, GW_CHILD);
    if (!first) {
        listed.erase(parent);
        return {};
    }
    const HWND last = GetWindow(first, GW_HWNDLAST);
    Listed& l = listed[parent];
    if (fresh || first != l.first || last != l.last) {
        l.children.clear();
        for (HWND child = first; child; child = GetWindow(child, GW_HWNDNEXT)) l.children.push_back(child);
        l.first = first;
        l.last = last;
    }
    return l.children;
}

std::vector<HWND> directChildren(HWND parent, std::wstring_view className) {
    std::vector<HWND> found;
    for (HWND child : childrenOf(parent, true)) {
        wchar_t name[256] = {};
        GetClassNameW(child, name, 255);
        if (CompareStringOrdinal(name, -1, std::wstring(className).c_str(), -1, TRUE) == CSTR_EQUAL)
            found.push_back(child);
    }
    return found;
}

WNDPROC SkinEngine::subclass(HWND control, int windowIndex, int index, WNDPROC proc) {
    setIntProp(control, kWindowIndexProp, index);
    setIntProp(control, kOwnerIndexProp, windowIndex);
    auto previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    setProp(control, kProcProp, reinterpret_cast<HANDLE>(previous));
    return previous;
}

void SkinEngine::destroyWindowRecord(HWND hwnd) {
    const int index = indexOf(hwnd);
    if (index) {
        WindowRecord& w = *window(index);
        for (const EditRecord& edit : w.editRecords) {
            if (HANDLE brush = GetPropW(edit.hwnd, L"Kj_wtjb")) DeleteObject(brush);
            if (HANDLE bitmap = GetPropW(edit.hwnd, L"Kj_dxjb")) DeleteObject(bitmap);
        }
        windows_.erase(windows_.begin() + (index - 1));
    }
    for (int k = 1; k <= windowCount(); ++k) {
        WindowRecord& w = *window(k);
        setIntProp(w.hwnd, kWindowIndexProp, k);
        w.forEachControlList([k](const auto& list) {
            for (const auto& r : list) setIntProp(r.hwnd, kOwnerIndexProp, k);
        });
        for (const ContainerRecord& c : w.containers) setIntProp(c.hwnd, kOwnerIndexProp, k);
        for (const auto& r : w.transparentControls) setIntProp(r.hwnd, kTransparentOwnerProp, k);
    }
}

LRESULT SkinEngine::passOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return callPreviousProc(hwnd, kProcProp, msg, wParam, lParam);
}

LRESULT CALLBACK SkinEngine::windowProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // No exception may cross into the system's dispatch.
    try {
        if (theEngine) return theEngine->windowProc(hwnd, msg, wParam, lParam);
    } catch (...) {
    }
    return passOn(hwnd, msg, wParam, lParam);
}

} // namespace skin
