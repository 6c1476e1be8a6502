/*
 * Draws a row of equal-width items onto a host window that it subclasses, and handles that
 * window's mouse and paint messages. attach() stores the strip on the host as a window property
 * and replaces the host's procedure. Each message then goes through procEntry to proc and on to
 * the previous procedure; WM_PAINT and WM_ERASEBKGND are answered here instead. A full render
 * copies the skin behind the host into captureDC_, draws the frame, separators and items on that
 * copy, and blits it to the screen. A state change made through mark() redraws only that item's
 * rectangle on the same copy. Items are numbered from 1 in vector order, 0 meaning none, and their
 * rectangles and stripWidth_ come only from layoutItems.
 */
#include "skin/PageStrip.h"

#include "draw/Colour.h"
#include "draw/PathShapes.h"
#include "skin/Paint.h"
#include "skin/SkinEngine.h"

#include <windowsx.h>

namespace skin {
namespace {

using namespace paint;

// The one strip whose host a message is for; the program has a single strip.
PageStrip* stripOf(HWND host) { return reinterpret_cast<PageStrip*>(GetPropW(host, L"SB_PageStrip")); }


} // namespace

PageStrip::~PageStrip() {
    // After WM_NCDESTROY host_ is null and the property is already gone, so the property is only
    // removed here while the host still exists.
    releaseCapture();
    if (host_ && IsWindow(host_)) RemovePropW(host_, L"SB_PageStrip");
}

bool PageStrip::attach(HWND host, const Style& style) {
    if (!host) return false;
    host_ = host;
    style_ = style;
    originX_ = originY_ = 0;
    margin_ = 2;
    scale_ = engine_.scaleOf(host);
    RECT client{};
    GetClientRect(host, &client);
    // The height is the host's client height, already in pixels, so layoutItems uses it unscaled
    // while it scales widths and margins.
    stripHeight_ = client.bottom;
    // The property goes on before the procedure is replaced, so the first message that reaches
    // procEntry already finds the strip.
    SetPropW(host, L"SB_PageStrip", this);
    previousProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageStrip::procEntry)));
    return true;
}

int PageStrip::addItem(std::wstring_view text, COLORREF textColour) {
    Item item;
    item.text = text;
    item.textColour = textColour;
    items_.push_back(std::move(item));
    // Only the first item added is selected automatically; later items leave the selection alone.
    if (style_.radioMode && items_.size() == 1) {
        items_[0].selected = true;
        selectedItem_ = 1;
    }
    layoutItems();
    return stripWidth_;
}

bool PageStrip::removeItem(int number) {
    if (number < 1 || number > static_cast<int>(items_.size())) return false;
    items_.erase(items_.begin() + (number - 1));
    // layoutItems renumbers the remaining items, so items after the removed one move down by one
    // number.
    if (selectedItem_ == number) selectedItem_ = 0;
    if (hotItem_ == number) hotItem_ = 0;
    layoutItems();
    return true;
}

void PageStrip::layoutItems() {
    const int n = static_cast<int>(items_.size());
    const rt::Scale s = scale_;
    for (int k = 1; k <= n; ++k) {
        Item& item = items_[static_cast<size_t>(k - 1)];
        // In 96-DPI units, with itemWidth 60 and margin 2, item 1 spans 2..62 and item 2 spans
        // 65..125, leaving a 3-unit gap for the separator.
        const int left = margin_ + (k - 1) * style_.itemWidth + (k - 1) * 3;
        item.rect = RECT{originX_ + s.edge(left), originY_ + s.edge(margin_), originX_ + s.edge(left + style_.itemWidth),
                         originY_ + stripHeight_ - s.size(3)};
        item.number = k;
    }
    // Three items of width 60 give 2*2 + 3*60 + 2*3 = 190 units before scaling; no items give just
    // the two margins, 4 units.
    stripWidth_ = s.edge(2 * margin_ + n * style_.itemWidth + (n > 0 ? n - 1 : 0) * 3);
}

void PageStrip::setChangeHandler(std::function<void(int)> handler) { changeHandler_ = std::move(handler); }

int PageStrip::selectedItem() const {
    // The answer is read from the items' selected flags, not from selectedItem_, and is 0 outside
    // radio mode.
    if (!style_.radioMode) return 0;
    for (const Item& item : items_)
        if (item.selected) return item.number;
    return 0;
}

int PageStrip::hitTest(int x, int y) const {
    for (const Item& item : items_)
        if (x >= item.rect.left && x <= item.rect.right && y <= item.rect.bottom) return item.number;
    return 0;
}

RECT PageStrip::itemRect(int number) const {
    if (number < 1 || number > static_cast<int>(items_.size())) return RECT{};
    return items_[static_cast<size_t>(number - 1)].rect;
}

void PageStrip::mark(int number, bool Item::*flag, bool on) {
    if (number < 1 || number > static_cast<int>(items_.size())) return;
    // Sets one state flag through the member pointer and redraws just that item; drawItem decides
    // whether it also reaches the screen.
    items_[static_cast<size_t>(number - 1)].*flag = on;
    drawItem(number, true);
}

void PageStrip::selectItem(int number) {
    // Unlike a click, this calls the handler only when the selection actually changes.
    if (!style_.radioMode || number < 1 || number > static_cast<int>(items_.size()) || number == selectedItem_) return;
    if (selectedItem_) mark(selectedItem_, &Item::selected, false);
    mark(number, &Item::selected, true);
    selectedItem_ = number;
    if (changeHandler_) changeHandler_(number);
}

void PageStrip::setMarker(int number, bool on) {
    if (number < 1 || number > static_cast<int>(items_.size()) || items_[static_cast<size_t>(number - 1)].marked == on)
        return;
    items_[static_cast<size_t>(number - 1)].marked = on;
    // The whole strip is composed again (as at its first paint), so that an item without its marker looks
    // exactly as it did before it had one.
    needsRender_ = true;
    if (host_) InvalidateRect(host_, nullptr, FALSE);
}

void PageStrip::refresh() {
    if (!host_) return;
    needsRender_ = true;
    hotItem_ = 0;
    // Hover state is cleared because the full render draws every item from its flags, and the
    // pointer may no longer be over the lit item.
    for (Item& item : items_) item.hot = false;
    InvalidateRect(host_, nullptr, FALSE);
}

void PageStrip::releaseCapture() {
    // The member is cleared before the DC goes back to the engine, so a second call finds nothing
    // to release.
    if (captureDC_) engine_.releaseCaptureDC(std::exchange(captureDC_, nullptr));
}

void PageStrip::render(HDC dc, bool present) {
    releaseCapture();
    RECT client{};
    GetClientRect(host_, &client);
    captureDC_ = engine_.captureBackground(host_, client);
    if (!captureDC_) return;
    {
        draw::Graphics g;
        g.create(captureDC_);
        if (style_.backgroundFill) g.clear(toArgb(style_.backgroundFill));
        // Style 3 draws a fully rounded rectangle, style 2 one with only the top corners rounded,
        // and any other value draws no frame.
        if (style_.frameStyle == 2 || style_.frameStyle == 3) {
            const float x = float(originX_), y = float(originY_), w = float(stripWidth_), h = float(stripHeight_);
            const bool rounded = style_.frameStyle == 3;
            auto shape = [rounded](float sx, float sy, float sw, float sh, float r) {
                return rounded ? draw::makePath(draw::addRoundedRect, sx, sy, sw, sh, r)
                               : draw::makePath(draw::addTopRoundedShape, sx, sy, sw, sh, r);
            };
            draw::Pen dark, light;
            dark.create(toArgb(0x000000, 40), 1);
            light.create(toArgb(0xFFFFFF, 130), 1);
            const float one = scale_.size(1.f);
            g.drawPath(dark, shape(x, y, w - one, h - one, scale_.size(5.f)));
            // The inner outline sits one scaled pixel inside the dark one, and the gloss gradient
            // fills it from white at alpha 120 down to fully transparent.
            const draw::GraphicsPath inner = shape(x + one, y + one, w - 3 * one, h - 3 * one, scale_.size(3.f));
            g.drawPath(light, inner);
            g.fillPath(gradient(x + 2, y + 1, x + 2, y + h - 3, toArgb(0xFFFFFF, 120), toArgb(0xFFFFFF, 0)), inner);
        }
        // The separator for item k sits one unit past item k-1's right edge; for k = 2 with width
        // 60 that is 63 units, with its light twin one pixel to the right.
        for (int k = 2; k <= static_cast<int>(items_.size()); ++k) {
            const float sx = float(originX_ + scale_.edge((k - 1) * (style_.itemWidth + 3)));
            const float y0 = float(originY_ + scale_.edge(margin_ + 5)),
                        y1 = float(originY_ + scale_.edge(margin_) + stripHeight_ - scale_.size(8));
            draw::Pen dark, light;
            dark.create(toArgb(0x000000, 60), 1);
            light.create(toArgb(0xFFFFFF, 100), 1);
            g.drawLine(dark, sx, y0, sx, y1);
            g.drawLine(light, sx + 1, y0, sx + 1, y1);
        }
        // Items share the render's Graphics, so none of them recaptures the background or presents
        // on its own.
        for (const Item& item : items_) drawItem(item.number, false, &g);
    }
    // needsRender_ is cleared only when the result is shown; a render without presenting, as on
    // WM_MOVE, leaves the flag as it was.
    if (present) {
        if (dc) {
            BitBlt(dc, 0, 0, client.right, client.bottom, captureDC_, 0, 0, SRCCOPY);
        } else {
            rt::WindowDc own(host_);
            BitBlt(own.get(), 0, 0, client.right, client.bottom, captureDC_, 0, 0, SRCCOPY);
        }
        needsRender_ = false;
    }
}

void PageStrip::drawItem(int number, bool present, void* graphics) {
    // Before the first render there is no capture to draw on, so marking an item then changes only
    // its flags.
    if (number < 1 || number > static_cast<int>(items_.size()) || !captureDC_) return;
    const Item& item = items_[static_cast<size_t>(number - 1)];
    const RECT r = item.rect;
    const float left = float(r.left), top = float(r.top), w = float(r.right - r.left), h = float(r.bottom - r.top);
    draw::Graphics own;
    if (!graphics) {
        // Outside a render the item first gets the skin behind it back.
        RECT client{};
        GetClientRect(host_, &client);
        HDC fresh = engine_.captureBackground(host_, client);
        // The item's rectangle is restored from a fresh copy of the skin, so its previous lit
        // state or marker does not show through the new drawing.
        BitBlt(captureDC_, r.left, r.top, r.right - r.left, r.bottom - r.top, fresh, r.left, r.top, SRCCOPY);
        engine_.releaseCaptureDC(fresh);
        own.create(captureDC_);
        graphics = &own;
    }
    draw::Graphics& g = *static_cast<draw::Graphics*>(graphics);
    // In radio mode hovering or selection lights an item; otherwise only a press does.
    const bool lit = style_.radioMode ? (item.hot || item.selected) : item.pressed;
    if (lit) {
        const COLORREF colour = style_.colour;
        switch (style_.itemStyle) {
        case 1: {
            g.fillPath(gradient(left, top + 2, left, top + 2 + (h - 4) * 0.95f, toArgb(0xFFFFFF, style_.alpha),
                                toArgb(colour, style_.alpha)),
                       draw::makePath(draw::addRoundedRect, left + 2, top + 2, w - 4, h - 4, 2));
            draw::Pen pen;
            pen.create(toArgb(0x000000, 50), 1);
            g.drawPath(pen, draw::makePath(draw::addRoundedRect, left + 1, top + 1, w - 3, h - 3, 5));
            break;
        }
        case 2: {
            g.setClip(draw::RectF{left, top, w, h});
            auto glow = [&](float ey, float eh, float cy) {
                draw::GraphicsPath ellipse;
                ellipse.create();
                ellipse.addEllipse(left, ey, w, eh);
                draw::Brush b;
                b.createPathGradient(ellipse);
                b.setCentrePoint({left + w / 2, cy});
                b.setCentreColour(toArgb(colour));
                const Argb rim[] = {toArgb(0xFFFFFF, 0)};
                b.setSurroundColours(rim);
                g.fillPath(b, ellipse);
            };
            auto edge = [&](float y, int fromAlpha, int toAlpha) {
                draw::Brush b = gradient(left, y, left + w, y, toArgb(colour, fromAlpha), toArgb(0xFFFFFF, toAlpha));
                b.setLinearBlend(0.5f, 0.6f);
                draw::Pen pen;
                pen.create(b, 2);
                g.drawLine(pen, left, y, left + w, y);
            };
            // The upper ellipse has its centre point on the item's top edge and the lower one on
            // its bottom edge; the clip keeps both glows inside the item.
            glow(top - h / 2, 1.6f * h, top);
            edge(top, 20, 250);
            glow(top + h / 2, h, top + h);
            edge(top + h, 0, 200);
            g.resetClip();
            break;
        }
        case 3: {
            const draw::GraphicsPath tab = draw::makePath(draw::addTopRoundedShape, left + 1, top + 1, w - 2,
                                                          float(stripHeight_ - scale_.size(8)), scale_.size(5.f));
            draw::Brush fill;
            fill.createSolid(toArgb(colour, style_.alpha));
            g.fillPath(fill, tab);
            draw::Pen pen;
            pen.create(toArgb(0x000000, 80), 1);
            g.drawPath(pen, tab);
            break;
        }
        default: break;
        }
    }
    // With option_ set the text takes the inverse of the skin's background colour, e.g. 0x202020
    // gives 0xDFDFDF; otherwise it uses the item's own colour.
    const COLORREF ink = option_ ? (~engine_.backgroundColour & 0xFFFFFF) : item.textColour;
    draw::Brush brush;
    brush.createSolid(toArgb(ink));
    const int fontSize = scale_.size(12);
    const draw::Font& font = engine_.font(L"宋体", fontSize, draw::kFontStyleRegular);
    draw::StringFormat format;
    format.create(draw::kStringNoWrap);
    format.setAlignment(draw::kAlignCenter);
    g.setTextHint(4);
    // The text box is moved down by half the space left over after one font height, which centres
    // a single line vertically.
    g.drawString(item.text, font, {left, top + (h - float(fontSize)) / 2, w, h}, format, brush);
    if (item.marked) {
        // A small dot in the item's top right corner, in the skin's accent colour with a white rim.
        g.setSmoothing(draw::kSmoothingAntiAlias);
        draw::GraphicsPath dot;
        dot.create();
        dot.addEllipse(left + w - scale_.size(11.f), top + scale_.size(3.f), scale_.size(7.f), scale_.size(7.f));
        g.fillPath(solid(toArgb(engine_.accentColour, 255)), dot);
        draw::Pen rim;
        rim.create(toArgb(0xFFFFFF, 220), 1);
        g.drawPath(rim, dot);
        g.setSmoothing(0); // the items drawn after this one keep their usual look
    }
    // Only a standalone redraw in radio mode copies its rectangle to the window; own is detached
    // from captureDC_ first so its drawing is complete before the copy.
    if (present && style_.radioMode && &g == &own) {
        own.remove();
        rt::WindowDc dc(host_);
        BitBlt(dc.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, captureDC_, r.left, r.top, SRCCOPY);
    }
}

LRESULT CALLBACK PageStrip::procEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PageStrip* strip = stripOf(hwnd);
    try {
        // An exception from proc is swallowed, and the message then goes to the previous procedure
        // as an unhandled one would.
        if (strip) return strip->proc(hwnd, msg, wParam, lParam);
    } catch (...) {
    }
    return strip && strip->previousProc_ ? CallWindowProcW(strip->previousProc_, hwnd, msg, wParam, lParam)
                                         : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT PageStrip::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The procedure is read before the message is handled, and the message is passed on to it
    // afterwards.
    const WNDPROC previous = previousProc_;
    switch (msg) {
    // The window's new position shows another part of the skin, so the background copy is taken
    // again; the next paint blits it.
    case WM_MOVE: render(nullptr, false); break;
    case WM_SIZE: {
        // Its window laid out again (at another DPI, say): the items follow the host's size and scale.
        needsRender_ = true;
        hotItem_ = 0;
        scale_ = engine_.scaleOf(hwnd);
        RECT client{};
        GetClientRect(hwnd, &client);
        stripHeight_ = client.bottom;
        layoutItems();
        break;
    }
    case WM_PAINT: {
        {
            rt::PaintDc paint(hwnd);
            RECT client{};
            GetClientRect(hwnd, &client);
            // The capture is reused as it is unless something asked for a full render.
            if (needsRender_ || !captureDC_) render(paint.get(), true);
            else BitBlt(paint.get(), 0, 0, client.right, client.bottom, captureDC_, 0, 0, SRCCOPY);
        }
        // The previous procedure never sees WM_PAINT, so the host's own drawing cannot cover the
        // strip.
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // Claiming the background is erased prevents a flash before the blit, and the message is not
    // passed on.
    case WM_ERASEBKGND: SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT); return 1;
    case WM_NCDESTROY:
        releaseCapture();
        // Once the property is gone, procEntry finds no strip and sends later messages to
        // DefWindowProcW.
        RemovePropW(hwnd, L"SB_PageStrip");
        host_ = nullptr;
        items_.clear();
        break;
    case WM_MOUSEMOVE: {
        // Hover tracking is renewed on every move, so WM_MOUSELEAVE arrives when the pointer
        // leaves the host.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        hitItem_ = hitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Items are redrawn only when the hovered item changes, so moves within one item draw
        // nothing.
        if (hitItem_ >= 1 && hitItem_ != hotItem_) {
            if (hotItem_) mark(hotItem_, &Item::hot, false);
            mark(hitItem_, &Item::hot, true);
            hotItem_ = hitItem_;
        } else if (hitItem_ == 0 && hotItem_ >= 1) {
            mark(hotItem_, &Item::hot, false);
            hotItem_ = 0;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        hitItem_ = hitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (style_.radioMode) {
            if (hitItem_ >= 1 && hitItem_ != selectedItem_) {
                if (selectedItem_) mark(selectedItem_, &Item::selected, false);
                mark(hitItem_, &Item::selected, true);
                selectedItem_ = hitItem_;
            }
        } else if (hitItem_ >= 1) {
            mark(hitItem_, &Item::pressed, true);
        }
        // The handler runs on every press, including presses on the selected item and between
        // items, which pass 0.
        if (changeHandler_) changeHandler_(hitItem_);
        break;
    case WM_LBUTTONUP:
        // hitItem_ is also updated by mouse moves, so the release clears the item under the last
        // move or press.
        if (hitItem_ >= 1) mark(hitItem_, &Item::pressed, false);
        break;
    case WM_MOUSELEAVE:
        ReleaseCapture();
        if (hotItem_ >= 1) mark(hotItem_, &Item::hot, false);
        hotItem_ = 0;
        break;
    default: break;
    }
    return previous ? CallWindowProcW(previous, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace skin
