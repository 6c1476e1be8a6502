// Skinned push buttons, icon and image buttons, check boxes and radio buttons:
// translucent rounded shapes drawn on a copy of the skin behind the button,
// reaching the screen in one blit.
#include "skin/SkinEngine.h"

#include "draw/Colour.h"
#include "draw/PathShapes.h"
#include "skin/Paint.h"

#include <algorithm>
#include <map>

namespace skin {
namespace {

using namespace paint;

// Glows use this fixed colour whatever the skin's accent is.
constexpr COLORREF kGlow = draw::rgb(34, 202, 221);
constexpr UINT kPressed = ODS_SELECTED, kDisabled = ODS_DISABLED, kFocused = ODS_FOCUS, kHot = 0x40;
// An overlay's warning colour, the same under every skin: it has to read as "ending" at a glance.
constexpr COLORREF kWarning = draw::rgb(220, 30, 30);

// The corner mark of setButtonMark: a right triangle in the top right corner, its legs this long, inside
// the rounded body's outline.
constexpr float kMarkSize = 9;
void drawCornerMark(draw::Graphics& g, float x, float y, float w) {
    const float right = x + w - 3, top = y + 2;
    draw::GraphicsPath path;
    path.create();
    path.addLine(right - kMarkSize, top, right, top);
    path.addLine(right, top, right, top + kMarkSize);
    path.closeFigure();
    g.fillPath(solid(toArgb(kWarning)), path);
}

// Where an overlay's progress bar lies on a push button w x h: along the bottom, inside the rounded body and
// clear of its corners.
// The bar along a playing clip's button: 3 pixels tall, 4 in from its sides and 4 up from its bottom at 96 DPI.
draw::RectF progressTrack(int w, int h, rt::Scale s) {
    return {float(s.edge(4)), float(h - s.edge(7)), float(std::max(0, w - s.edge(9))), float(s.size(3))};
}

bool isPushStyle(unsigned t) { return !(t & 2) && !(t & 4) && !((t & 1) && (t & 8)); }
bool isCheckStyle(unsigned t) { return (t & 2) && !(t & 4) && !((t & 1) && (t & 2) && (t & 8)); }
bool isRadioStyle(unsigned t) { return !(t & 2) && !(t & 4) && (t & 1) && (t & 8); }

unsigned buttonType(HWND h) { return static_cast<unsigned>(GetWindowLongPtrW(h, GWL_STYLE)) & 0xF; }

std::wstring windowText(HWND h) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    return text;
}

Picture pictureOf(std::span<const std::byte> bytes) { return bytes.empty() ? nullptr : decodePicture(bytes); }

// A picture at its own pixel size, whatever resolution its file declares.
void drawNatural(draw::Graphics& g, const draw::Image& image, float x, float y) {
    g.drawImage(image, draw::RectF{x, y, float(image.width()), float(image.height())});
}

void drawCaption(draw::Graphics& g, const draw::Font& font, const ButtonRecord& b, draw::RectF box, int align,
                 int lineAlign, int trimming = 0) {
    if (b.text.empty()) return;
    const auto colour = static_cast<COLORREF>(reinterpret_cast<INT_PTR>(prop(b.hwnd, L"Kj_Ztys")));
    draw::Brush ink = solid(toArgb(colour));
    draw::StringFormat format;
    format.create();
    format.setAlignment(align);
    format.setLineAlignment(lineAlign);
    if (trimming) format.setTrimming(trimming);
    g.setTextHint(4); // anti-aliased: the caption blends with the translucent body
    g.drawString(b.text, font, box, format, ink);
}

// The grey rounded look of every disabled button kind.
void paintDisabledBody(draw::Graphics& g, float x, float y, float w, float h, const draw::GraphicsPath& body) {
    g.fillRectangle(solid(toArgb(draw::rgb(192, 192, 192))), {x, y, w, h});
    draw::Brush shade = gradient(x, y, x, y + h, toArgb(kWhite, 50), toArgb(kWhite, 50));
    const Argb colours[] = {toArgb(kWhite, 50), toArgb(kBlack, 10), toArgb(kWhite, 50)};
    const float positions[] = {0, 0.6f, 1};
    shade.setPresetBlend(colours, positions);
    g.fillPath(shade, body);
    outline(g, body, toArgb(kBlack, 80));
}

// A push button's face at x, y: everything of its look but the background behind it, its text and its
// progress bar.
void paintPushFace(draw::Graphics& g, int x, int y, int w, int h, UINT state, COLORREF accent) {
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    const draw::GraphicsPath body = draw::makePath(draw::addRoundedRect, x, y, w - 1, h - 1, 5);
    g.fillPath(solid(toArgb(kWhite, 120)), body);
    if (state & kDisabled) {
        paintDisabledBody(g, fx, fy, fw, fh, body);
        return;
    }
    g.fillPath(gradient(fx, fy, fx, fy + fh - 1, toArgb(kWhite, 0), toArgb(kGrey, 60)), body);
    g.fillPath(gradient(fx, fy, fx, fy + fh * 0.5f, toArgb(kWhite, 50), toArgb(kWhite, 10)),
               draw::makePath(draw::addTopRoundedShape, fx, fy, fw - 1, fh * 0.5f, 5));
    if (state & kHot) {
        g.fillPath(gradient(fx, fy, fx, fy + fh - 1, toArgb(accent, 60), toArgb(accent, 10)), body);
        outline(g, body, toArgb(accent, 255));
    } else if (state & kFocused) {
        draw::drawGlow(g, body, 3, kGlow, 120);
        outline(g, body, toArgb(kBlack, 70));
    } else {
        outline(g, body, toArgb(kBlack, 120));
    }
    if (state & kPressed)
        g.fillPath(gradient(2, 2, 2, fh - 2, toArgb(accent, 60), toArgb(kWhite, 100)),
                   draw::makePath(draw::addRoundedRect, x + 2, y + 2, w - 3, h - 3, 5));
}

// Faces kept at most: a handful of button sizes in a handful of states. Past this (a dialog with buttons of
// many sizes, say) all are forgotten and drawn again as they are needed.
constexpr size_t kMostFaces = 64;

LRESULT CALLBACK buttonWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Lengthens a progress bar on screen from `from` to `to` pixels: the new part is laid over the track the
// button already shows, exactly as a whole repaint would lay it, for a fraction of the cost of one (a clip
// playing moves its bar a pixel at a time, several times a second). False when nothing could be drawn.
bool extendProgressBar(HWND button, COLORREF colour, int from, int to) {
    RECT client{};
    GetClientRect(button, &client);
    const SkinEngine* engine = SkinEngine::instance();
    const draw::RectF track =
        progressTrack(client.right, client.bottom, engine ? engine->scaleOf(button) : rt::Scale());
    rt::WindowDc dc(button);
    if (!dc.get()) return false;
    draw::Graphics g;
    if (!g.create(dc.get())) return false;
    return g.fillRectangle(solid(toArgb(colour, 235)), {track.x + float(from), track.y, float(to - from), track.height});
}

} // namespace

// A drawing surface on a capture: straight into its pixels when the engine made the capture.
class CaptureCanvas {
  public:
    explicit CaptureCanvas(HDC capture) : rows_(draw::dibRows(capture)) {
        if (!rows_.bits || !pixels_.createBitmap(rows_.width, rows_.height, draw::kPixelFormat32bppPargb, rows_.bits,
                                                 rows_.stride) ||
            !g_.create(pixels_)) {
            rows_ = {};
            g_.create(capture);
        }
    }
    draw::Graphics& graphics() noexcept { return g_; }

    // True when the canvas reaches a w x h area of the capture's pixels directly.
    bool pixels(int w, int h) const noexcept { return rows_.bits && w <= rows_.width && h <= rows_.height; }

    // Lays a premultiplied w x h picture over the top left of the capture, as drawing it would. Before any
    // drawing through graphics(). False when the pixels cannot be reached or the picture is not whole.
    bool lay(const std::vector<uint32_t>& picture, int w, int h) noexcept { return draw::layOver(rows_, picture, w, h); }

  private:
    draw::PixelRows rows_;
    draw::Image pixels_; // declared before the graphics, so the graphics goes before the bitmap it draws on
    draw::Graphics g_;
};

const std::vector<uint32_t>& SkinEngine::pushButtonFace(int w, int h, UINT state) {
    const FaceKey key{w, h, state & (kPressed | kDisabled | kFocused | kHot), accentColour};
    if (auto it = pushFaces_.find(key); it != pushFaces_.end()) return it->second;
    if (pushFaces_.size() >= kMostFaces) pushFaces_.clear();
    std::vector<uint32_t> face(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
    bool drawn = false;
    if (!face.empty()) {
        draw::Image image;
        draw::Graphics g;
        if (image.createBitmap(w, h, draw::kPixelFormat32bppPargb, face.data(), w * 4) && g.create(image)) {
            paintPushFace(g, 0, 0, w, h, key.state, accentColour);
            drawn = true;
        }
    }
    if (!drawn) face.clear();
    return pushFaces_.emplace(key, std::move(face)).first->second;
}

void SkinEngine::attachPushButtons(const std::vector<HWND>& buttons, int windowIndex) {
    if (!controlsTransparent) return;
    WindowRecord* w = window(windowIndex);
    if (!w) return;
    std::map<LRESULT, FontInfo> fonts; // the board's buttons share a handful of fonts
    for (HWND child : buttons) {
        if (!isPushStyle(buttonType(child))) continue;
        bool known = false;
        for (const ButtonRecord& r : w->buttonRecords) known = known || r.hwnd == child;
        if (known) continue;
        ButtonRecord r;
        r.hwnd = child;
        r.kind = ButtonKind::Push;
        r.text = windowText(child);
        const LRESULT font = SendMessageW(child, WM_GETFONT, 0, 0);
        auto cached = fonts.find(font);
        r.font = cached != fonts.end() ? cached->second : (fonts[font] = captureFont(child));
        w->buttonRecords.push_back(std::move(r));
        ButtonRecord& rec = w->buttonRecords.back();
        rec.previousProc = subclass(child, windowIndex, static_cast<int>(w->buttonRecords.size()), buttonWindowProc);
        SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) | BS_OWNERDRAW);
    }
}

void SkinEngine::attachCheckAndRadio(const std::vector<HWND>& buttons, int windowIndex) {
    if (!controlsTransparent) return;
    WindowRecord* w = window(windowIndex);
    if (!w) return;
    for (HWND child : buttons) {
        const unsigned type = buttonType(child);
        if (!isRadioStyle(type) && !isCheckStyle(type)) continue;
        ButtonRecord r;
        r.hwnd = child;
        r.kind = isCheckStyle(type) ? ButtonKind::CheckBox : ButtonKind::Radio;
        r.text = windowText(child);
        r.checkedAtAttach = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        r.ownerWindow = w->hwnd;
        r.font = captureFont(child);
        w->buttonRecords.push_back(std::move(r));
        ButtonRecord& rec = w->buttonRecords.back();
        rec.previousProc = subclass(child, windowIndex, static_cast<int>(w->buttonRecords.size()), buttonWindowProc);
    }
}

void SkinEngine::paintButton(const ButtonRecord& b, HDC target, UINT state, const RECT& rect) {
    const int x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    HDC capture = captureBackground(b.hwnd, RECT{0, 0, w, h});
    if (!capture) return;
    {
        CaptureCanvas canvas(capture);
        draw::Graphics& g = canvas.graphics();
        const draw::Font& captionFont = font(b.font.face, b.font.size, b.font.style);
        const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
        const WindowRecord* owner = recordOf(b.ownerWindow);
        const float k = owner ? owner->scale.factor() : 1.f;
        switch (b.kind) {
        case ButtonKind::Push: {
            const std::vector<uint32_t>* face =
                shareButtonFaces && x == 0 && y == 0 && canvas.pixels(w, h) ? &pushButtonFace(w, h, state) : nullptr;
            if (!face || !canvas.lay(*face, w, h)) paintPushFace(g, x, y, w, h, state, accentColour);
            if (b.progressPixels >= 0 && !(state & kDisabled)) {
                const COLORREF colour = b.warning ? kWarning : accentColour;
                const draw::RectF track = progressTrack(w, h, owner ? owner->scale : rt::Scale());
                g.fillRectangle(solid(toArgb(colour, 50)), {fx + track.x, fy + track.y, track.width, track.height});
                g.fillRectangle(solid(toArgb(colour, 235)),
                                {fx + track.x, fy + track.y, float(b.progressPixels), track.height});
            }
            if (b.marked) drawCornerMark(g, fx, fy, fw);
            if (b.detail.empty()) {
                drawCaption(g, captionFont, b, {0, 2, fw, fh}, draw::kAlignCenter, draw::kAlignCenter);
            } else {
                // The caption moves up to make room for the second line.
                drawCaption(g, captionFont, b, {0, 2, fw, fh * 0.55f}, draw::kAlignCenter, draw::kAlignCenter);
                const auto ink = static_cast<COLORREF>(reinterpret_cast<INT_PTR>(prop(b.hwnd, L"Kj_Ztys")));
                draw::StringFormat format;
                format.create();
                format.setAlignment(draw::kAlignCenter);
                format.setLineAlignment(draw::kAlignCenter);
                g.setTextHint(4);
                g.drawString(b.detail, captionFont, {0, fh * 0.45f, fw, fh * 0.5f}, format,
                             solid(toArgb(b.warning ? kWarning : ink)));
            }
            break;
        }
        case ButtonKind::Icon: {
            if (state & kDisabled) {
                g.fillPath(gradient(1, 1, 1, fh, toArgb(kGrey, 50), toArgb(kWhite, 0)),
                           draw::makePath(draw::addRoundedRect, x + 2, y + 2, w - 6, h - 6, 5));
            } else {
                if (state & kHot) {
                    g.fillPath(gradient(fx + 1, fy + 1, fx + 1, fy + fh - 4, toArgb(kWhite, 50), toArgb(kWhite, 40)),
                               draw::makePath(draw::addRoundedRect, x + 2, y + 1, w - 5, h - 4, 2));
                    draw::Brush shine = gradient(fx + 1, fy + 1, fw - 1, fy + 1, toArgb(kWhite, 10), toArgb(kWhite, 255));
                    shine.setLinearBlend(0.5f, 0.8f);
                    draw::Pen pen;
                    pen.create(shine, 2);
                    g.drawLine(pen, fx + 1, fh - 4, fw - 1, fh - 4);
                }
                if (state & (kFocused | kHot)) {
                    g.fillPath(gradient(2, 3, 2, fh, toArgb(kWhite, 60), toArgb(kWhite, 50)),
                               draw::makePath(draw::addRoundedRect, x + 2, y + 2, w - 5, h - 5, 2));
                    outline(g, draw::makePath(draw::addRoundedRect, x, y, w - 2, h - 2, 5), toArgb(kBlack, 60));
                    outline(g, draw::makePath(draw::addRoundedRect, x + 1, y + 1, w - 4, h - 4, 5), toArgb(kWhite, 120));
                }
            }
            if (b.iconLayout != 0 && b.image) {
                const float s = float(int(0.8f * fh));
                const float ix = b.text.empty() ? (fw - s) / 2 : 3;
                g.drawImage(*b.image, draw::RectF{ix, (fh - s) / 2, s, s});
                drawCaption(g, captionFont, b, {s + 5, 2, fw - s - 7, fh}, draw::kAlignNear, draw::kAlignCenter);
            } else if (b.iconLayout != 0) {
                drawCaption(g, captionFont, b, {0, 0, fw, fh}, draw::kAlignCenter, draw::kAlignCenter);
            } else {
                const float s = float(int(0.8f * (fh - float(b.font.size) - 2)));
                if (b.image) g.drawImage(*b.image, draw::RectF{(fw - s) / 2, 0.05f * fh, s, s});
                drawCaption(g, captionFont, b, {0, 0.05f * fh + s + 2, fw, fh - s}, draw::kAlignCenter, draw::kAlignNear,
                            3 /* ellipsis character */);
            }
            break;
        }
        case ButtonKind::Image: {
            if (!b.image) break;
            const float iw = float(b.image->width()), ih = float(b.image->height());
            auto framed = [&](float extra, float radius, Argb edge, Argb top, Argb bottom) {
                const draw::GraphicsPath frame = draw::makePath(draw::addRoundedRect, 0, 0, iw + extra, ih + extra, radius);
                outline(g, frame, edge);
                g.fillPath(gradient(0, 0, 0, ih + extra, top, bottom), frame);
                g.drawImage(*b.image, draw::RectF{2, 2, iw, ih});
            };
            if (state & kDisabled) {
                if (b.disabledImage) drawNatural(g, *b.disabledImage, 2, 2);
                else framed(2, 5, toArgb(kBlack, 80), toArgb(kWhite, 60), toArgb(kBlack, 100));
            } else if (state & kHot) {
                if (b.hoverImage) g.drawImage(*b.hoverImage, draw::RectF{2, 2, iw, ih});
                else framed(3, 3, toArgb(accentColour, 250), toArgb(kWhite, 120), toArgb(accentColour, 100));
            } else if (state & kPressed) {
                if (b.pressedImage) drawNatural(g, *b.pressedImage, 2, 2);
                else framed(3, 3, toArgb(accentColour, 250), toArgb(kBlack, 60), toArgb(kWhite, 100));
            } else {
                g.drawImage(*b.image, draw::RectF{2, 2, iw, ih});
            }
            break;
        }
        case ButtonKind::CheckBox: {
            // k: the window's scale; the box and its glyphs are 13 pixels at 96 DPI.
            const float side = std::round(13 * k);
            const float t = k == 1 ? fy + (fh - 13) / 2 : std::floor(fy + (fh - side) / 2);
            auto glyph = [&](const Picture& picture) {
                if (k == 1) {
                    drawNatural(g, *picture, fx, t);
                } else {
                    g.setInterpolation(draw::kInterpolationHighQualityBicubic);
                    g.drawImage(*picture, draw::RectF{fx, t, side, side});
                }
            };
            if (state & kDisabled) {
                paintDisabledBody(g, fx, fy, fw, fh,
                                  draw::makePath(draw::addRoundedRect, x, y, w - 1, h - 1, 5 * k));
            } else {
                const rt::Scale scale = owner ? owner->scale : rt::Scale();
                if (const Picture box = glyphPicture(glyphAt(controlGlyphs.checkOff, scale))) glyph(box);
                if (SendMessageW(b.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    if (const Picture mark = glyphPicture(glyphAt(controlGlyphs.checkOn, scale))) glyph(mark);
                if (state & kHot) {
                    const float u = fy + (fh - 12 * k) / 2 + k;
                    g.fillRectangle(gradient(fx + 3 * k, u, fx + 11 * k, u + 11 * k, toArgb(accentColour, 100),
                                             toArgb(kBlack, 0)),
                                    {fx, t, side, side});
                    draw::GraphicsPath box;
                    box.create();
                    box.addRectangle(fx, t, side, side);
                    draw::drawGlow(g, box, std::max(2, int(std::lround(2 * k))), kGlow, 30);
                }
            }
            drawCaption(g, captionFont, b, {fx + 17 * k, 2 * k, fw - 19 * k, fh}, draw::kAlignNear, draw::kAlignCenter);
            break;
        }
        case ButtonKind::Radio: {
            g.setSmoothing(draw::kSmoothingAntiAlias);
            // Drawn as shapes, sharp at any scale k.
            const float u = fy + (fh - 12 * k) / 2;
            if (state & kDisabled) {
                paintDisabledBody(g, fx, fy, fw, fh,
                                  draw::makePath(draw::addRoundedRect, x, y, w - 1, h - 1, 5 * k));
            } else {
                draw::GraphicsPath ring;
                ring.create();
                ring.addEllipse(fx + 2 * k, u, 12 * k, 12 * k);
                outline(g, ring, toArgb(kBlack, 200));
                draw::GraphicsPath disc;
                disc.create();
                disc.addEllipse(fx + 3 * k, fy + (fh - 11 * k) / 2 + k, 9 * k, 9 * k);
                outline(g, disc, toArgb(kWhite, 255));
                g.fillPath(solid(toArgb(kWhite, 255)), disc);
                g.fillPath(gradient(fx + 3 * k, u + k, fx + 10 * k, u + 11 * k, toArgb(kBlack, 100), toArgb(kBlack, 0)),
                           disc);
                if (state & kHot) {
                    g.fillPath(gradient(fx + 3 * k, u + k, fx + 11 * k, u + 12 * k, toArgb(accentColour, 100),
                                        toArgb(kBlack, 0)),
                               disc);
                    draw::drawGlow(g, disc, std::max(2, int(std::lround(2 * k))), kGlow, 30);
                }
                if (SendMessageW(b.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                    draw::GraphicsPath dot;
                    dot.create();
                    dot.addEllipse(fx + 5 * k, u + 3 * k, 6 * k, 6 * k);
                    outline(g, dot, toArgb(kBlack, 200));
                    draw::Brush shine;
                    shine.createPathGradient(dot);
                    shine.setCentreColour(toArgb(kWhite, 100));
                    const Argb rim[] = {toArgb(draw::rgb(0, 128, 128), 255)};
                    shine.setSurroundColours(rim);
                    g.fillPath(shine, dot);
                }
            }
            drawCaption(g, captionFont, b, {fx + 18 * k, 2 * k, k == 1 ? fw : fw - 18 * k, fh}, draw::kAlignNear, draw::kAlignCenter);
            break;
        }
        }
    }
    BitBlt(target, 0, 0, w, h, capture, 0, 0, SRCCOPY);
    releaseCaptureDC(capture);
}

void SkinEngine::paintOwnButton(HWND hwnd, UINT state) {
    ButtonRecord* b = controlRecord(hwnd, &WindowRecord::buttonRecords);
    if (!b) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    rt::WindowDc dc(hwnd);
    if (dc.get()) paintButton(*b, dc.get(), state, client);
}

void SkinEngine::onDrawItem(int, const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return;
    const ButtonRecord* b = controlRecord(item.hwndItem, &WindowRecord::buttonRecords);
    if (!b || b->kind == ButtonKind::CheckBox || b->kind == ButtonKind::Radio) return;
    if (b->releasing && item.itemAction == ODA_SELECT && !(item.itemState & ODS_SELECTED)) {
        // The released look waits for the paint after the click is handled.
        InvalidateRect(item.hwndItem, nullptr, FALSE);
        return;
    }
    paintButton(*b, item.hDC, item.itemState, item.rcItem);
}

void SkinEngine::repaintButton(HWND button, UINT state, bool hot) {
    ButtonRecord* b = controlRecord(button, &WindowRecord::buttonRecords);
    if (!b) return;
    if (hot) state |= kHot;
    if (!IsWindowEnabled(button)) state |= kDisabled;
    RECT client{};
    GetClientRect(button, &client);
    rt::WindowDc dc(button);
    if (dc.get()) paintButton(*b, dc.get(), state, client);
}

void SkinEngine::setButtonOverlay(HWND button, const ButtonOverlay& overlay) {
    ButtonRecord* b = controlRecord(button, &WindowRecord::buttonRecords);
    if (!b || b->kind != ButtonKind::Push) return;
    // The size is asked of the system once per clip, not at every update: each question is a round trip
    // to the window server, and a hotkey pressed meanwhile waits for it.
    if (b->progressPixels < 0 && overlay.progress) {
        RECT client{};
        GetClientRect(button, &client);
        const WindowRecord* owner = recordOf(b->ownerWindow);
        b->progressTrackWidth = progressTrack(client.right, client.bottom, owner ? owner->scale : rt::Scale()).width;
    }
    const int pixels =
        overlay.progress ? int(std::clamp(*overlay.progress, 0.0f, 1.0f) * b->progressTrackWidth + 0.5f) : -1;
    // Ten updates a second must cost nothing while the look stays the same.
    if (pixels == b->progressPixels && overlay.detail == b->detail && overlay.warning == b->warning) return;
    const bool grows = b->progressPixels >= 0 && pixels > b->progressPixels && overlay.detail == b->detail &&
                       overlay.warning == b->warning;
    const int from = b->progressPixels;
    b->progressPixels = pixels;
    b->detail = overlay.detail;
    b->warning = overlay.warning;
    if (!IsWindowVisible(button)) return;
    if (grows && IsWindowEnabled(button) && extendProgressBar(button, b->warning ? kWarning : accentColour, from, pixels))
        return;
    InvalidateRect(button, nullptr, FALSE);
}

void SkinEngine::setButtonMark(HWND button, bool marked) {
    ButtonRecord* b = controlRecord(button, &WindowRecord::buttonRecords);
    if (!b || b->kind != ButtonKind::Push || b->marked == marked) return;
    b->marked = marked;
    if (IsWindowVisible(button)) InvalidateRect(button, nullptr, FALSE);
}

LRESULT SkinEngine::buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int windowIndex = 0, index = 0;
    ButtonRecord* b = controlRecord(hwnd, &WindowRecord::buttonRecords, &windowIndex, &index);
    if (!b) return passOn(hwnd, msg, wParam, lParam);
    WindowRecord& w = *window(windowIndex);
    const bool painted = b->kind == ButtonKind::CheckBox || b->kind == ButtonKind::Radio;
    switch (msg) {
    case WM_MOVE: InvalidateRect(hwnd, nullptr, TRUE); break;
    case WM_SETFOCUS: b->focused = true; break;
    case WM_KILLFOCUS: b->focused = false; break;
    case WM_SETTEXT: b->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L""; break;
    case WM_PAINT:
        if (!painted) break;
        {
            rt::PaintDc paint(hwnd);
            // A disabled check box or radio button shows the disabled look rather than a live one.
            paintOwnButton(hwnd, IsWindowEnabled(hwnd) ? 0 : kDisabled);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        return static_cast<LRESULT>(SetTextColor(dc, static_cast<COLORREF>(reinterpret_cast<INT_PTR>(prop(hwnd, L"Kj_Ztys")))));
    }
    case WM_NCPAINT: return 1;
    case BM_SETCHECK:
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
        if (!painted || (msg == WM_KEYDOWN && wParam != VK_SPACE)) break;
        passOn(hwnd, msg, wParam, lParam);
        // A disabled one keeps its disabled look when it is checked from code.
        paintOwnButton(hwnd, (b->kind == ButtonKind::Radio ? 1 : 0) | (IsWindowEnabled(hwnd) ? 0 : kDisabled));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_MOUSEMOVE: {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        w.controlUnderMouse = index;
        if (w.hotControl != index || w.hotList != kHotButtons) {
            repaintButton(hwnd, 0, true);
            w.hotControl = w.controlUnderMouse;
            w.hotList = kHotButtons;
        }
        break;
    }
    case WM_LBUTTONUP: {
        w.hotControl = 0;
        if (painted) break;
        // The system repaints a push button as released before it reports the
        // click; a clip button's sound must not wait for that painting, so it
        // is left to the WM_PAINT that follows.
        b->releasing = true;
        const LRESULT result = passOn(hwnd, msg, wParam, lParam);
        // The click's handler may have changed the records.
        if (ButtonRecord* again = controlRecord(hwnd, &WindowRecord::buttonRecords)) again->releasing = false;
        return result;
    }
    // One double click is one press: the second press of it is not a click of its own.
    case WM_LBUTTONDBLCLK: return 0;
    case WM_MOUSELEAVE:
        w.hotControl = 0;
        repaintButton(hwnd, b->focused ? kFocused : 0, false);
        break;
    default: break;
    }
    return passOn(hwnd, msg, wParam, lParam);
}

namespace {

LRESULT CALLBACK buttonWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (SkinEngine* engine = SkinEngine::instance()) return engine->buttonProc(hwnd, msg, wParam, lParam);
    } catch (...) {
    }
    return SkinEngine::passOn(hwnd, msg, wParam, lParam);
}

} // namespace

ButtonRecord* SkinEngine::adoptButton(HWND button) {
    if (!button) return nullptr;
    if (ButtonRecord* b = controlRecord(button, &WindowRecord::buttonRecords)) return b;
    int windowIndex = 0;
    for (HWND a = GetParent(button); a && !windowIndex; a = GetParent(a)) windowIndex = indexOf(a);
    WindowRecord* w = window(windowIndex);
    if (!w) return nullptr;
    ButtonRecord r;
    r.hwnd = button;
    r.text = windowText(button);
    r.font = captureFont(button);
    w->buttonRecords.push_back(std::move(r));
    ButtonRecord& rec = w->buttonRecords.back();
    rec.previousProc = subclass(button, windowIndex, static_cast<int>(w->buttonRecords.size()), buttonWindowProc);
    SetWindowLongPtrW(button, GWL_STYLE, (GetWindowLongPtrW(button, GWL_STYLE) & ~0xF) | BS_OWNERDRAW);
    return &rec;
}

void SkinEngine::setButtonTip(ButtonRecord& b, std::wstring_view tipText) {
    if (tipText.empty()) return;
    RECT client{};
    GetClientRect(b.hwnd, &client);
    if (!b.tooltip) {
        b.tooltip = std::make_unique<draw::Tooltip>();
        b.tooltip->create(b.hwnd);
        b.tooltip->addTool(client, tipText, 1);
    } else {
        b.tooltip->setText(1, tipText);
    }
}

void SkinEngine::makeIconButton(HWND button, std::span<const std::byte> image, int iconLayout,
                                std::wstring_view tipText) {
    ButtonRecord* b = adoptButton(button);
    if (!b) return;
    b->kind = ButtonKind::Icon;
    b->image = pictureOf(image);
    b->iconLayout = iconLayout;
    b->text = windowText(button);
    setButtonTip(*b, tipText);
    InvalidateRect(button, nullptr, TRUE);
}

void SkinEngine::makeImageButton(HWND button, std::span<const std::byte> image, std::span<const std::byte> hoverImage,
                                 std::span<const std::byte> pressedImage, std::span<const std::byte> disabledImage,
                                 std::wstring_view tipText) {
    ButtonRecord* b = adoptButton(button);
    if (!b) return;
    b->kind = ButtonKind::Image;
    b->image = pictureOf(image);
    b->hoverImage = pictureOf(hoverImage);
    b->pressedImage = pictureOf(pressedImage);
    b->disabledImage = pictureOf(disabledImage);
    setButtonTip(*b, tipText);
    InvalidateRect(button, nullptr, TRUE);
}

} // namespace skin
