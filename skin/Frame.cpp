// The window procedure of skinned windows and the painting of their frame:
// background, border, title, the caption strip with its fading buttons, the
// bottom bar, moving and sizing, and the colour answers given to children.
#include "skin/SkinEngine.h"

#include "draw/Colour.h"
#include "draw/PathShapes.h"
#include "skin/Paint.h"

#include <windowsx.h>

#include <algorithm>

namespace skin {
namespace {

using namespace paint;

// Client coordinates start at (0, 0), so callers here read right and bottom as the width and
// height; if GetClientRect fails the rectangle stays all zero.
RECT clientRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}



// Copies one rectangle of the back buffer onto the window at the same coordinates, so a partial
// update lines up with the full one. Visible children that are not WS_EX_TRANSPARENT are clipped
// out first, so the blit never paints over a control's own pixels. Nothing is drawn when no window
// DC can be had.
void blitToWindow(HWND hwnd, HDC source, int x, int y, int w, int h) {
    rt::WindowDc dc(hwnd);
    if (!dc.get()) return;
    excludeChildren(hwnd, dc.get());
    BitBlt(dc.get(), x, y, w, h, source, x, y, SRCCOPY);
}

// The close button is the one that gets the rounded top-right shape and the red layers when drawn;
// every other kind is drawn as a plain rectangle.
bool isCloseButton(const CaptionButton& b) { return b.kind == CaptionKind::Close; }

// A drawing-layer surface on the window's back buffer; whatever GDI drew there before is flushed first.
bool backGraphics(WindowRecord& w, draw::Graphics& g) {
    GdiFlush();
    return g.create(w.backPixels);
}

// How deep the bands along a window's edges are that hold its rounded corners and its outline.
constexpr int kEdgeBand = 8;

// Runs `paint(graphics, dx, dy)` on each of four bands along the edges of the back buffer (top and bottom whole,
// left and right between them), each a surface of its own over the same pixels, whose origin is (dx, dy) in
// the window. Under Wine a drawing operation on a bitmap costs as much as the box around its shape: an outline
// or a rounded fill drawn over the whole window cost about as much as filling it, several milliseconds each,
// where the bands hold every pixel they change. False, drawing nothing, when the buffer is not there or too
// small to have an inside.
template <typename Paint>
bool paintEdgeBands(WindowRecord& w, Paint&& paint) {
    // GDI batches its calls, so pending BitBlt or DrawIconEx output is written to the pixels
    // before the band bitmaps start reading and blending over those same bytes.
    GdiFlush();
    // The rows of the DIB section selected into the back buffer's DC: its pixel pointer, width,
    // height and stride.
    const draw::PixelRows rows = draw::dibRows(w.backBuffer.dc());
    const int cw = rows.width, ch = rows.height, e = kEdgeBand;
    // Each band is kEdgeBand deep, so both dimensions must exceed twice that. A 16-pixel-wide
    // buffer fails because its left and right bands would meet, while a 17-pixel one leaves an
    // inside one pixel wide.
    if (!rows.bits || cw <= 2 * e || ch <= 2 * e) return false;
    // For a 200x100 buffer: top (0,0)-(200,8), bottom (0,92)-(200,100), left (0,8)-(8,92), right
    // (192,8)-(200,92). The bands do not overlap, so each edge pixel is painted by exactly one
    // surface.
    const RECT bands[] = {{0, 0, cw, e}, {0, ch - e, cw, ch}, {0, e, e, ch - e}, {cw - e, e, cw, ch - e}};
    // All four surfaces first: a band that could not be had leaves the whole drawing to the caller.
    draw::Image images[4];
    draw::Graphics graphics[4];
    for (size_t i = 0; i < 4; ++i) {
        const RECT& b = bands[i];
        // Each band's first pixel is top rows of stride bytes down and left pixels of 4 bytes
        // across. For the right band of a 200-wide buffer that is 8 rows down and 768 bytes in.
        std::byte* origin = rows.bits + std::ptrdiff_t(b.top) * rows.stride + std::ptrdiff_t(b.left) * 4;
        // The band bitmap keeps the whole buffer's stride, so each of its rows steps over the full
        // width. It views a sub-rectangle of the same pixels with no copy, and returning here
        // before painting leaves the buffer untouched.
        if (!images[i].createBitmap(b.right - b.left, b.bottom - b.top, draw::kPixelFormat32bppPargb, origin,
                                    rows.stride) ||
            !graphics[i].create(images[i]))
            return false;
    }
    // The callback gets (-left, -top), so it can place shapes in window coordinates. The bottom
    // band of a 100-high buffer gets dy = -92, which puts a shape at window row 95 on its row 3.
    // Callers must add dx and dy to every coordinate they draw.
    for (size_t i = 0; i < 4; ++i) paint(graphics[i], float(-bands[i].left), float(-bands[i].top));
    return true;
}

// Fills the window's rounded shape on its new (empty) back buffer with an opaque colour: the bands along the
// edges through the drawing layer, the inside, beyond the corners' reach, straight into the pixels.
bool fillRoundedWindow(WindowRecord& w, draw::Argb colour, float radius) {
    // Only an opaque colour is taken: its premultiplied pixels equal its plain ones, so the inside
    // can be written straight. A translucent colour returns false, and the caller fills the whole
    // rounded path instead.
    if ((colour >> 24) != 0xFF) return false;
    const draw::PixelRows rows = draw::dibRows(w.backBuffer.dc());
    const int cw = rows.width, ch = rows.height, e = kEdgeBand;
    if (!rows.bits || cw <= 2 * e || ch <= 2 * e) return false;
    // Each band fills the whole window's rounded rectangle, but only the band's own pixels can
    // change, so the corners and the edge strips come out with anti-aliased curves.
    const bool banded = paintEdgeBands(w, [&](draw::Graphics& g, float dx, float dy) {
        draw::GraphicsPath shape = draw::makePath(draw::addRoundedRect, dx, dy, float(cw), float(ch), radius);
        g.setClip(shape);
        draw::Brush fill;
        fill.createSolid(colour);
        g.fillPath(fill, shape);
    });
    if (!banded) return false;
    // The inside starts kEdgeBand pixels in on both axes and keeps the buffer's stride. For
    // 200x100 that is a 184x84 block at (8, 8), which corners of radius kEdgeBand or less never
    // reach (the caller checks the radius).
    const draw::PixelRows inside{rows.bits + std::ptrdiff_t(e) * rows.stride + std::ptrdiff_t(e) * 4, cw - 2 * e,
                                 ch - 2 * e, rows.stride};
    // The colour's RGB part with 255, matching the opaque colour checked above, written directly
    // into the inside rows without the drawing layer.
    draw::coverWith(inside, colour & 0xFFFFFF, 255);
    return true;
}

} // namespace

// Clips each visible child out of dc, leaving WS_EX_TRANSPARENT ones in because they show the
// parent through them. The DC is returned so a call can wrap it.
HDC excludeChildren(HWND hwnd, HDC dc) {
    for (HWND child : childrenOf(hwnd)) {
        if (!IsWindowVisible(child) || (GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        // With no source window, the screen-coordinate rectangle is mapped into hwnd's client
        // coordinates, handled as its two corner POINTs.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    return dc;
}

// ---- rendering ----

void SkinEngine::renderWindow(int windowIndex, bool present) {
    // Rebuilds the whole back buffer in a fixed order: region, new DIB, background, border,
    // caption and bottom-bar snapshots, then title, caption buttons and bar items, and finally the
    // optional present. The snapshots must be taken after the background and border but before the
    // title and buttons, because the partial redraws restore cells from them. Taken later, old
    // text would come back with the cell.
    WindowRecord* wp = window(windowIndex);
    if (!wp) return;
    WindowRecord& w = *wp;
    const HWND hwnd = w.hwnd;
    RECT client = clientRect(hwnd);

    SetWindowRgn(hwnd, nullptr, TRUE);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    // The client rectangle is read again after the region and position calls, and the buffer and
    // region are sized from this second reading.
    client = clientRect(hwnd);
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    // The system owns the region from here on.
    const int corner = w.scale.size(5);
    // CreateRoundRectRgn excludes its right and bottom edges, hence the +1. A 400x300 client at 96
    // DPI gets the region (0,0)-(401,301) with corners scaled from 5.
    SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, cw + 1, ch + 1, corner, corner), TRUE);

    // The buffer is a DIB section that the drawing layer paints into directly, through a bitmap over
    // the same pixels (premultiplied, which is what a blit shows), with no copy between the two.
    w.backPixels = draw::Image();
    void* bits = nullptr;
    // A new DIB of the client's size goes into the back buffer's DC, and bits receives its pixel
    // pointer. backPixels was emptied just before, so no bitmap still views the old pixels.
    w.backBuffer.select(draw::createDib(cw, ch, &bits));
    // Without a DC or pixels the render stops here, drawing nothing, and leaves needsFullRender as
    // it was.
    if (!w.backBuffer.dc() || !bits) return;
    // 32-bit rows need no padding, so the stride is width*4. max(…, 1) keeps a zero-sized client
    // from asking for a zero-sized bitmap.
    w.backPixels.createBitmap(std::max(cw, 1), std::max(ch, 1), draw::kPixelFormat32bppPargb, bits, std::max(cw, 1) * 4);
    // Ck_Ycjdx is set only while absent, so it keeps the first original() seen. Ck_wtjbdx follows
    // the current bitmap at every render. WM_NCDESTROY removes both.
    if (!GetPropW(hwnd, L"Ck_Ycjdx")) SetPropW(hwnd, L"Ck_Ycjdx", w.backBuffer.original());
    SetPropW(hwnd, L"Ck_wtjbdx", w.backBuffer.bitmap());

    {
        // One surface over backPixels serves the whole render. It is destroyed at the closing
        // brace, before the buffer is presented.
        draw::Graphics g;
        backGraphics(w, g);
        drawWindowBackground(g, windowIndex);
        // The border and the caption snapshot exist only when caption buttons are shown. Without
        // them captionSnapshot has no DC, and restoreCaptionArea does nothing.
        if (w.showCaptionButtons) {
            drawWindowBorder(windowIndex, g);
            w.captionSnapshot.reset();
            // The snapshot is the full client width by captionHeight, copied from the buffer's
            // origin, so it shares coordinates with the back buffer.
            w.captionSnapshot.select(draw::createDib(cw, w.captionHeight, nullptr));
            BitBlt(w.captionSnapshot.dc(), 0, 0, cw, w.captionHeight, w.backBuffer.dc(), 0, 0, SRCCOPY);
        }
        const RECT& bar = w.bottomBarRect;
        w.bottomSnapshot.reset();
        // The bottom snapshot is copied from the bar's rectangle into a bitmap of the bar's size,
        // so its origin is the bar's top-left corner.
        w.bottomSnapshot.select(draw::createDib(bar.right - bar.left, bar.bottom - bar.top, nullptr));
        BitBlt(w.bottomSnapshot.dc(), 0, 0, bar.right - bar.left, bar.bottom - bar.top, w.backBuffer.dc(), bar.left,
               bar.top, SRCCOPY);
        if (w.showCaptionButtons) {
            // inRender with the render's surface: the title is drawn straight into the buffer,
            // with no restore and no blit of its own.
            if (w.showTitle) drawTitle(windowIndex, &g, true);
            // Buttons are numbered from 1. Alpha 0 with pressed false gives the plain look with no
            // hover layers.
            for (int i = 1; i <= static_cast<int>(w.captionButtons.size()); ++i)
                drawCaptionButton(windowIndex, i, true, false, 0, &g);
        }
        // Items are drawn from bottomBarItemRects, which layoutBottomBar fills on
        // WM_WINDOWPOSCHANGED.
        if (w.bottomBarHeight > 0)
            for (int i = 1; i <= static_cast<int>(w.bottomBarItems.size()); ++i) drawBottomBarItem(windowIndex, g, i);
    }

    // Presenting copies the whole buffer and then invalidates the skinned controls so they repaint
    // over it, except while the first WM_SIZE is still pending. Either way the buffer now stands
    // for the current size.
    if (present) {
        blitToWindow(hwnd, w.backBuffer.dc(), 0, 0, cw, ch);
        w.needsFullRender = false;
        if (!firstSizePending) invalidateControls(w);
    } else {
        w.needsFullRender = false;
    }
}

void SkinEngine::invalidateControls(WindowRecord& w) {
    // Only records whose direct parent is this window are invalidated. For list records the
    // visible child windows of the control are invalidated too.
    auto ownChildren = [&w](const auto& list, bool withChildren) {
        for (const auto& r : list) {
            if (GetParent(r.hwnd) != w.hwnd) continue;
            InvalidateRect(r.hwnd, nullptr, TRUE);
            if (!withChildren) continue;
            // GW_CHILD followed by GW_HWNDNEXT walks the control's direct children only.
            for (HWND c = GetWindow(r.hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (IsWindowVisible(c)) InvalidateRect(c, nullptr, TRUE);
        }
    };
    ownChildren(w.listRecords, true);
    ownChildren(w.comboRecords, false);
    ownChildren(w.editRecords, false);
    ownChildren(w.buttonRecords, false);
    ownChildren(w.trackbarRecords, false);
    ownChildren(w.progressRecords, false);
    ownChildren(w.updownRecords, false);
}

// Repaints from the buffer without rendering. The blit starts at the buffer's origin, with the
// visible opaque children excluded so controls keep their own pixels. Nothing happens before a
// buffer exists.
void SkinEngine::paintFromBuffer(int windowIndex, HDC dc) {
    WindowRecord* w = window(windowIndex);
    if (!w || !w->backBuffer.dc()) return;
    excludeChildren(w->hwnd, dc);
    RECT r{};
    GetWindowRect(w->hwnd, &r);
    BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, w->backBuffer.dc(), 0, 0, SRCCOPY);
}

void SkinEngine::drawWindowBackground(draw::Graphics& g, int windowIndex) {
    // Dereferenced without a check: renderWindow has already confirmed the index.
    WindowRecord& w = *window(windowIndex);
    const RECT client = clientRect(w.hwnd);
    const int cw = client.right, ch = client.bottom;
    // The buffer was made for this render: a new DIB section's pixels are all zero, which is what clearing
    // them to a transparent colour writes into premultiplied pixels (and cost a tenth of the render).
    const float radius = w.scale.size(4.f);
    // The clip keeps the fill, the picture and the gloss inside the rounded shape that the window
    // region cuts, so nothing is drawn in the cut-off corners.
    draw::GraphicsPath clip = draw::makePath(draw::addRoundedRect, 0, 0, cw, ch, radius);
    g.setClip(clip);
    // A window with its own image uses that image's colour; every other window uses the engine's
    // backgroundColour.
    const draw::Argb fillColour = toArgb(w.windowImage ? w.windowImageColour : backgroundColour);
    // The banded fill is tried only when enabled and when the corner fits inside a band; otherwise
    // the straight inside write would cover curved pixels. The && chain calls fillRoundedWindow
    // only when both hold. Any false result, such as a translucent colour or a tiny buffer, falls
    // back to one path fill.
    if (!drawEdgesInBands || radius > kEdgeBand || !fillRoundedWindow(w, fillColour, radius)) {
        draw::Brush fill;
        fill.createSolid(fillColour);
        g.fillPath(fill, clip);
    }
    // Mode 1 puts the picture top-right, 2 centres it, 3 stretches it over the client, and any
    // other value puts it top-left at its own size. With cw 400 and iw 100, mode 1 draws at x 300.
    // Centring uses integer halves, so a 301-pixel difference gives 150.
    const int mode = w.windowImage ? w.windowImageMode : imageMode;
    // With no picture for this window only the fill remains.
    if (const draw::Image* image = layoutImage(windowIndex)) {
        const int iw = image->width(), ih = image->height();
        switch (mode) {
        case 1: g.drawImage(*image, draw::RectF{float(cw - iw), 0, float(iw), float(ih)}); break;
        case 2:
            g.drawImage(*image, draw::RectF{float((cw - iw) / 2), float((ch - ih) / 2), float(iw), float(ih)});
            break;
        case 3: g.drawImage(*image, draw::RectF{0, 0, float(cw), float(ch)}); break;
        default: g.drawImage(*image, draw::RectF{0, 0, float(iw), float(ih)}); break;
        }
    }
    if (w.captionGloss) {
        // A vertical wash from white at alpha 150 at the top to clear at captionHeight, still
        // clipped to the rounded shape.
        draw::Brush gloss = gradient(0, 0, 0, float(w.captionHeight), toArgb(kWhite, 150), toArgb(kWhite, 0));
        g.fillRectangle(gloss, {0, 0, float(cw), float(w.captionHeight)});
    }
}

void SkinEngine::drawWindowBorder(int windowIndex, draw::Graphics& g) {
    // Two outlines: a dark outer one with radius 7 and a light inner one, one scaled pixel in,
    // with radius 6.
    WindowRecord& w = *window(windowIndex);
    const RECT client = clientRect(w.hwnd);
    // The background left the clip on the rounded shape. It is cleared so the outline's outer
    // half-pixel is not cut.
    g.resetClip();
    // Both outlines lie within the bands along the edges (the outer corners' radius is 7) at 96 DPI; at
    // another scale the radii, insets and pens scale with the window.
    const rt::Scale s = w.scale;
    // one is a scaled pixel. pen1 is exactly 1 at 96 DPI, otherwise the scaled pixel but never
    // thinner than 1. At 96 DPI, (pen1-1)/2 is 0 and all the offsets below vanish.
    const float one = s.size(1.f), pen1 = s.identity() ? 1.f : std::max(1.f, s.size(1.f));
    auto outline = [&client, s, one, pen1](draw::Graphics& on, float dx, float dy) {
        {
            // The extra pen width is split over both sides, and the width is one less so the right
            // and bottom strokes land on the last column and row. A 400x300 client at 96 DPI gives
            // the outer (0,0,399,299) and the inner (1,1,397,297).
            draw::GraphicsPath outer = draw::makePath(draw::addRoundedRect, dx + (pen1 - 1) / 2, dy + (pen1 - 1) / 2,
                                                      float(client.right) - one - (pen1 - 1),
                                                      float(client.bottom) - one - (pen1 - 1), s.size(7.f));
            draw::Pen pen;
            pen.create(toArgb(kBlack, 180), pen1);
            on.drawPath(pen, outer);
        }
        draw::GraphicsPath inner =
            draw::makePath(draw::addRoundedRect, dx + one + (pen1 - 1) / 2, dy + one + (pen1 - 1) / 2,
                           float(client.right) - 3 * one - (pen1 - 1), float(client.bottom) - 3 * one - (pen1 - 1),
                           s.size(6.f));
        draw::Pen pen;
        pen.create(toArgb(kWhite, 180), pen1);
        on.drawPath(pen, inner);
    };
    // Bands are used only when enabled and when a scaled 8 still fits in kEdgeBand. If either test
    // fails, or paintEdgeBands refuses (small buffer), the outline is drawn once on the full
    // surface with no offset.
    if (!drawEdgesInBands || s.size(8) > kEdgeBand || !paintEdgeBands(w, outline)) outline(g, 0, 0);
}

void SkinEngine::drawTitle(int windowIndex, draw::Graphics* graphics, bool inRender, const std::wstring* text) {
    // Two ways in. Inside a render with its surface, it draws straight into it. Otherwise, as for
    // WM_SETTEXT, it restores the title box from the caption snapshot, draws on its own surface
    // and blits the box. text, when given, replaces the window's text, because WM_SETTEXT arrives
    // before the window's text has changed.
    WindowRecord* wp = window(windowIndex);
    if (!wp || !wp->backBuffer.dc()) return;
    WindowRecord& w = *wp;
    const RECT client = clientRect(w.hwnd);
    const rt::Scale s = w.scale;
    const int x0 = s.edge(stripMargin + 6), y0 = s.edge(stripMargin + 5);
    // The title box ends before the caption strip: the client width minus the strip's width and
    // the scaled margins on both sides.
    const int width = client.right - w.stripWidth - s.edge(10 + 2 * stripMargin);
    const int boxHeight = s.size(32), iconSize = s.size(17), textLeft = s.size(20);
    draw::Graphics own;
    if (!inRender || !graphics) {
        restoreCaptionArea(windowIndex, RECT{x0, y0, x0 + width, y0 + boxHeight});
        backGraphics(w, own);
        graphics = &own;
    }
    draw::Graphics& g = *graphics;
    if (captionIcon)
        DrawIconEx(w.backBuffer.dc(), x0, y0 - s.size(3), captionIcon, iconSize, iconSize, 0, nullptr, DI_NORMAL);
    GdiFlush(); // the icon is in the pixels before the text is drawn over them

    std::wstring title;
    if (text) {
        title = *text;
    } else {
        // Room for the terminator first, then cut to the count copied, so the string holds no
        // trailing NUL; a window without text gives an empty title.
        title.resize(static_cast<size_t>(GetWindowTextLengthW(w.hwnd)) + 1);
        title.resize(static_cast<size_t>(GetWindowTextW(w.hwnd, title.data(), static_cast<int>(title.size()))));
    }
    // The face "宋体" applies when none is set, size 13 when the size is not positive; the size is
    // scaled, and any nonzero style means bold.
    const draw::Font& titleFont =
        font(w.titleFontFace.empty() ? L"宋体" : w.titleFontFace, s.size(w.titleFontSize > 0 ? w.titleFontSize : 13),
             w.titleFontStyle ? draw::kFontStyleBold : draw::kFontStyleRegular);
    // One line, cut at the box: a title never runs under the caption strip or into a second line.
    draw::StringFormat format;
    format.create(draw::kStringNoWrap);
    format.setAlignment(draw::kAlignNear);
    format.setLineAlignment(draw::kAlignNear);
    // The box below is the full width wide but starts at textLeft, so it is this clip, textLeft
    // short of the box, that stops the text before the strip.
    g.setClip(draw::RectF{float(x0 + textLeft), float(y0), float(width - textLeft), float(boxHeight)});
    g.setTextHint(4); // anti-aliased, so the halo blends on any picture
    const draw::RectF box{float(x0 + textLeft), float(y0), float(width), float(boxHeight)};
    {
        draw::Brush shadow;
        shadow.createSolid(toArgb(w.titleShadowColour, 150));
        // The halo: the title drawn four times, shifted one pixel left, right, up and down, in the
        // shadow colour at alpha 150, before the ink goes on top.
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            g.drawString(title, titleFont, {box.x + float(dx), box.y + float(dy), box.width, box.height}, format, shadow);
    }
    draw::Brush ink;
    ink.createSolid(toArgb(w.titleColour));
    g.drawString(title, titleFont, box, format, ink);
    // A render's surface goes on to draw the caption buttons, so it must be left unclipped.
    g.resetClip();
    // The blit reaches three scaled pixels above the box, so the icon's upper part is shown too.
    if (!inRender || graphics == &own)
        blitToWindow(w.hwnd, w.backBuffer.dc(), x0, y0 - s.size(3), width, boxHeight + s.size(3));
}

// ---- the caption strip ----

void SkinEngine::layoutCaptionButtons(int windowIndex) {
    // Runs on every WM_WINDOWPOSCHANGED, so the strip follows the right edge. Button rectangles
    // are numbered from 1, and tooltip tool ids i+1 match the numbers that hitTestCaptionButtons
    // returns.
    WindowRecord* w = window(windowIndex);
    if (!w) return;
    const RECT client = clientRect(w->hwnd);
    w->stripWidth = w->scale.size(w->stripUnits);
    w->stripX = stripXFor(client.right, w->stripWidth);
    w->stripHeight = w->scale.size(kStripHeight);
    for (size_t i = 0; i < w->captionButtons.size(); ++i) {
        CaptionButton& b = w->captionButtons[i];
        b.rect = captionButtonRect(w->stripX, w->stripY, static_cast<int>(i) + 1, isCloseButton(b), w->scale);
        const RECT tool{LONG(b.rect.x), LONG(b.rect.y), LONG(b.rect.x + b.rect.width), LONG(b.rect.y + b.rect.height)};
        w->tooltip.setToolRect(i + 1, tool);
        w->tooltip.setText(i + 1, b.tipText);
    }
}

int SkinEngine::hitTestCaptionButtons(int windowIndex, int x, int y) const {
    const WindowRecord* w = window(windowIndex);
    // A quick reject left of the strip or outside its rows, bottom row included. After that the
    // first button containing the point wins, as a 1-based number; 0 means none.
    if (!w || x < w->stripX || y < w->stripY || y > w->stripY + w->stripHeight) return 0;
    for (size_t i = 0; i < w->captionButtons.size(); ++i)
        if (insideButton(w->captionButtons[i].rect, x, y)) return static_cast<int>(i) + 1;
    return 0;
}

int SkinEngine::maximizeButtonIndex(int windowIndex) const {
    const WindowRecord* w = window(windowIndex);
    if (!w) return 0;
    for (size_t i = 0; i < w->captionButtons.size(); ++i)
        if (w->captionButtons[i].kind == CaptionKind::Maximize) return static_cast<int>(i) + 1;
    return 0;
}

void SkinEngine::restoreCaptionArea(int windowIndex, const RECT& r) {
    WindowRecord* w = window(windowIndex);
    // The snapshot was copied from the buffer's origin, so source and destination share
    // coordinates.
    if (!w || !w->backBuffer.dc() || !w->captionSnapshot.dc()) return;
    BitBlt(w->backBuffer.dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, w->captionSnapshot.dc(), r.left,
           r.top, SRCCOPY);
}

void SkinEngine::restoreBottomBarArea(int windowIndex, const RECT& r) {
    WindowRecord* w = window(windowIndex);
    if (!w || !w->backBuffer.dc() || !w->bottomSnapshot.dc()) return;
    // The bottom snapshot starts at the bar's corner, so the bar's origin is subtracted. With the
    // bar at (4, 275), restoring from (10, 280) reads the snapshot at (6, 5).
    BitBlt(w->backBuffer.dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, w->bottomSnapshot.dc(),
           r.left - w->bottomBarRect.left, r.top - w->bottomBarRect.top, SRCCOPY);
}

void SkinEngine::drawCaptionButton(int windowIndex, int i, bool inRender, bool pressed, int alpha,
                                   draw::Graphics* graphics) {
    WindowRecord* wp = window(windowIndex);
    // i counts from 1; anything out of range, including a fade slot holding 0, returns without
    // drawing.
    if (!wp || i < 1 || i > static_cast<int>(wp->captionButtons.size()) || !wp->backBuffer.dc()) return;
    WindowRecord& w = *wp;
    const CaptionButton& b = w.captionButtons[static_cast<size_t>(i - 1)];
    const float x = b.rect.x - 1, y = b.rect.y;
    const float bw = float(w.scale.size(b.width)), bh = float(w.scale.size(b.height));
    const int ix = int(x), iy = int(y);
    // A maximized window shows the maximize button's other glyph when it has one.
    const Bytes& glyph = b.kind == CaptionKind::Maximize && w.maximized && !b.altImage.empty() ? b.altImage : b.image;

    draw::Graphics own;
    // Pressed looks and every redraw outside a render first restore the cell from the snapshot, so
    // repeated fade steps never stack translucent layers. The cell is then drawn on a surface of
    // its own and blitted.
    if (pressed || !inRender || !graphics) {
        restoreCaptionArea(windowIndex, RECT{ix, iy, ix + int(bw), iy + int(bh)});
        backGraphics(w, own);
        graphics = &own;
        if (!pressed) graphics->setSmoothing(draw::kSmoothingAntiAlias);
    }
    draw::Graphics& g = *graphics;
    const Picture image = glyphPicture(glyphAt(glyph, w.scale));
    // A glyph drawn at another size than its pixels: smoothly, not in blocks.
    if (!w.scale.identity()) g.setInterpolation(draw::kInterpolationHighQualityBicubic);
    // Pressed: the close button gets a red-to-white wash in its top-right-rounded shape (radius
    // 5), any other button a dark rectangle wash. The glyph goes over it one pixel narrower.
    if (pressed) {
        draw::GraphicsPath shape;
        shape.create();
        if (isCloseButton(b)) {
            draw::PathSink sink(shape);
            draw::addTopRightRoundedRect(sink, x, y, bw, bh, 5);
        } else {
            shape.addRectangle(x, y, bw, bh);
        }
        const draw::Brush fill =
            isCloseButton(b) ? gradient(x, y, x, y + bh, toArgb(kRed, 255), toArgb(kWhite, 30))
                             : gradient(x, y, x, y + bh, toArgb(kBlack, 80), toArgb(kWhite, 5));
        g.fillPath(fill, shape);
        if (image) g.drawImage(*image, draw::RectF{x, y, bw - 1, bh});
    } else {
        // Not pressed: the hover layers at alpha (none at 0), a white glass wash, the glyph, then
        // the separator lines.
        drawCaptionButtonHover(g, windowIndex, i, alpha);
        const draw::Brush glass = gradient(x, y, x, y + bh, toArgb(kWhite, 50), toArgb(kBlack, 0));
        g.fillRectangle(glass, {x - 1, y, bw + 1, bh - 1});
        if (image) g.drawImage(*image, draw::RectF{x, y, bw, bh});
        drawButtonSeparators(windowIndex, i, g);
    }
    // Only the button's own cell is shown. Inside a render, presenting is left to renderWindow.
    if (pressed || !inRender || graphics == &own) blitToWindow(w.hwnd, w.backBuffer.dc(), ix, iy, int(bw), int(bh));
}

void SkinEngine::drawCaptionButtonHover(draw::Graphics& g, int windowIndex, int i, int alpha) {
    WindowRecord& w = *window(windowIndex);
    const CaptionButton& b = w.captionButtons[static_cast<size_t>(i - 1)];
    const float x = b.rect.x - 1, y = b.rect.y;
    const float bw = float(w.scale.size(b.width)), bh = float(w.scale.size(b.height));
    // The restore reaches one pixel past the button on each side and one below, so the
    // anti-aliased glow of the last step goes as well. It also wipes the separator lines there,
    // which drawButtonSeparators draws again.
    restoreCaptionArea(windowIndex, RECT{int(x) - 1, int(y), int(x + bw) + 1, int(y + bh) + 1});
    GdiFlush(); // the restored cell is in the pixels before the layers are drawn over it
    // Alpha 0 ends here, with the cell as plain as the snapshot.
    if (alpha <= 0) return; // a plain button: every hover layer would be invisible
    {
        draw::GraphicsPath shape = draw::makePath(draw::addTopRoundedShape, x, y, bw, bh, 1);
        // The layers follow one alpha: black at alpha/5, then red (close) or accent at alpha, then
        // a white glow at 0.8*alpha. Alpha 200 gives 40, 200 and 160.
        draw::Brush shade = gradient(x, y, x, y + bh, toArgb(kBlack, alpha / 5), toArgb(kWhite, 0));
        g.fillPath(shade, shape);
        if (isCloseButton(b)) {
            draw::GraphicsPath closeShape = draw::makePath(draw::addTopRightRoundedRect, x, y, bw, bh, 5);
            draw::Brush red = gradient(x, y, x, y + bh, toArgb(kRed, alpha), toArgb(kWhite, 0));
            g.fillPath(red, closeShape);
        } else {
            draw::Brush accent = gradient(x, y, x, y + bh, toArgb(accentColour, alpha), toArgb(kWhite, 0));
            g.fillPath(accent, shape);
        }
    }
    // The glow outline covers the top 80% of the button: a 30-high button gets a 24-high glow.
    const float gh = 0.8f * bh;
    draw::GraphicsPath glow = isCloseButton(b) ? draw::makePath(draw::addTopRightRoundedRect, x, y, bw - 1, gh, 5)
                                               : draw::makePath(draw::addTopRoundedShape, x, y, bw - 1, gh, 1);
    draw::Brush glowBrush =
        gradient(x, y, x, y + bh, toArgb(kWhite, static_cast<int>(0.8 * alpha)), toArgb(kWhite, 0));
    draw::Pen pen;
    pen.create(glowBrush, 1);
    g.drawPath(pen, glow);
}

void SkinEngine::drawButtonSeparators(int windowIndex, int i, draw::Graphics& g) {
    WindowRecord& w = *window(windowIndex);
    auto line = [&](float x, int alpha) {
        draw::Brush brush = gradient(x, float(w.stripY), x, float(w.stripY + w.stripHeight - 3),
                                             toArgb(kBlack, alpha), toArgb(kBlack, 0));
        draw::Pen pen;
        pen.create(brush, 1);
        g.drawLine(pen, x, float(w.stripY + 1), x, float(w.stripY + w.stripHeight - 4));
    };
    const CaptionButton& b = w.captionButtons[static_cast<size_t>(i - 1)];
    // The line two pixels left of button i is darker (alpha 100) only for the first button. Each
    // line fades downward between the strip's top+1 and bottom-4.
    line(b.rect.x - 2, i == 1 ? 100 : 60);
    // The cell restored for button i can take in the next button's separator, so that one is drawn
    // again when a next button exists.
    if (i < static_cast<int>(w.captionButtons.size()))
        line(w.captionButtons[static_cast<size_t>(i)].rect.x - 2, 60);
}

// ---- the bottom bar (never shown by the program; laid out for completeness) ----

void SkinEngine::setBottomBar(int windowIndex, int height, std::vector<BottomBarItem> items) {
    WindowRecord* w = window(windowIndex);
    if (!w) return;
    const RECT client = clientRect(w->hwnd);
    w->bottomBarHeight = height;
    w->bottomBarItems = std::move(items);
    // The bar is inset stripMargin from the left, right and bottom, plus one pixel, and is height
    // pixels tall (unscaled). A 400x300 client with margin 4 and height 20 gives
    // (4,275)-(396,295). It is computed from the client size at this call.
    w->bottomBarRect = RECT{stripMargin, client.bottom - stripMargin - height - 1,
                            stripMargin + client.right - 2 * stripMargin, client.bottom - stripMargin - 1};
}

void SkinEngine::layoutBottomBar(int windowIndex) {
    WindowRecord* w = window(windowIndex);
    if (!w) return;
    w->bottomBarItemRects.clear();
    const RECT& bar = w->bottomBarRect;
    // Items with width >= 0 keep their width. Each negative-width item takes the whole remainder.
    // A 392-wide bar with 100, -1 and 50 gives 4-104, 104-346 and 346-396, and the remainder never
    // drops below 0.
    int fixed = 0;
    for (const BottomBarItem& item : w->bottomBarItems)
        if (item.width >= 0) fixed += item.width;
    const int rest = std::max(0, int(bar.right - bar.left) - fixed);
    int x = bar.left;
    for (const BottomBarItem& item : w->bottomBarItems) {
        const int width = item.width >= 0 ? item.width : rest;
        w->bottomBarItemRects.push_back(RECT{x, bar.top, x + width, bar.bottom});
        x += width;
    }
}

void SkinEngine::drawBottomBarItem(int windowIndex, draw::Graphics& g, int item) {
    WindowRecord& w = *window(windowIndex);
    // item counts from 1 and is checked against the laid-out rectangles.
    if (item < 1 || item > static_cast<int>(w.bottomBarItemRects.size())) return;
    const RECT r = w.bottomBarItemRects[static_cast<size_t>(item - 1)];
    const BottomBarItem& it = w.bottomBarItems[static_cast<size_t>(item - 1)];
    const draw::Font& barFont = font(w.bottomBarFontFace, w.bottomBarFontSize, draw::kFontStyleRegular);
    draw::StringFormat format;
    format.create(draw::kStringNoWrap);
    format.setLineAlignment(draw::kAlignCenter);
    draw::Brush ink;
    ink.createSolid(toArgb(w.bottomBarTextColour));
    // The text is inset two pixels on each side, centred vertically, and kept on one line.
    g.drawString(it.text, barFont, {float(r.left + 2), float(r.top), float(r.right - r.left - 4), float(r.bottom - r.top)},
                 format, ink);
}

// ---- moving and sizing ----

void SkinEngine::beginFrameDrag(int windowIndex, POINT p, const RECT& client) {
    WindowRecord& w = *window(windowIndex);
    // A press on the caption strip, below its top three scaled pixels, neither moves nor sizes the
    // window, so the caption buttons get their clicks.
    if (p.x >= w.stripX && p.x <= w.stripX + w.stripWidth && p.y <= w.stripHeight && p.y >= w.scale.size(3)) return;
    if (w.resizable) {
        const ResizeZone zone =
            resizeZoneAt(p.x, p.y, client.right, client.bottom, w.scale.size(stripMargin), w.scale);
        if (zone != ResizeZone::None) {
            // The size command runs the system's sizing loop inside SendMessageW. The flag is set
            // first, so the next WM_PAINT renders at the new size.
            w.needsFullRender = true;
            updateFrameCursor(windowIndex, p, client);
            SendMessageW(w.hwnd, WM_SYSCOMMAND, sizeCommandFor(zone), 0);
            return;
        }
    }
    // Within the caption band, a non-client caption press starts the system's move loop. A press
    // below the caption does nothing here.
    if (p.y <= w.captionHeight) SendMessageW(w.hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void SkinEngine::updateFrameCursor(int windowIndex, POINT p, const RECT& client) {
    WindowRecord& w = *window(windowIndex);
    if (!w.resizable) return;
    const wchar_t* cursor = nullptr;
    // The cursor follows the zone's axis: sides give the left-right or up-down arrows, and corners
    // the diagonal that matches them.
    switch (resizeZoneAt(p.x, p.y, client.right, client.bottom, w.scale.size(stripMargin), w.scale)) {
    case ResizeZone::Left:
    case ResizeZone::Right: cursor = IDC_SIZEWE; break;
    case ResizeZone::Top:
    case ResizeZone::Bottom: cursor = IDC_SIZENS; break;
    case ResizeZone::TopLeft:
    case ResizeZone::BottomRight: cursor = IDC_SIZENWSE; break;
    case ResizeZone::TopRight:
    case ResizeZone::BottomLeft: cursor = IDC_SIZENESW; break;
    case ResizeZone::None: return;
    }
    SetCursor(LoadCursorW(nullptr, cursor));
}

// ---- the fade ----

void SkinEngine::fadeTick(int windowIndex) {
    // Called on each timer tick. The fade-in and fade-out buttons each advance one step and are
    // redrawn with that step's alpha; the guard lets the last drawn step be kFadeSteps. Once the
    // fade-out is done or absent, and either hover tracking has lapsed or the pointer has left the
    // strip, the timer is killed and all fade state goes back to 0.
    WindowRecord& w = *window(windowIndex);
    if (w.fadeInButton >= 1 && w.fadeInStep <= kFadeSteps - 1) {
        ++w.fadeInStep;
        drawCaptionButton(windowIndex, w.fadeInButton, false, false, fadeInAlpha(w.fadeInStep));
    }
    if (w.fadeOutButton >= 1 && w.fadeOutStep <= kFadeSteps - 1) {
        ++w.fadeOutStep;
        drawCaptionButton(windowIndex, w.fadeOutButton, false, false, fadeOutAlpha(w.fadeOutStep));
    }
    const bool fadeOutDone = w.fadeOutStep > kFadeSteps - 1 || w.fadeOutButton == 0;
    if ((!w.mouseTracking || !w.fadeTimerRunning) && fadeOutDone) {
        w.fadeTimerRunning = false;
        KillTimer(w.hwnd, reinterpret_cast<UINT_PTR>(w.hwnd));
        w.hotCaptionButtonShown = 0;
        w.fadeInButton = w.fadeInStep = 0;
        w.fadeOutButton = w.fadeOutStep = 0;
    }
}

// ---- colour answers to the children ----

LRESULT SkinEngine::colourAnswer(HWND control, HDC dc, bool pattern) {
    // Text takes the colour stored in Kj_Ztys and draws with no background fill.
    SetTextColor(dc, static_cast<COLORREF>(reinterpret_cast<INT_PTR>(prop(control, L"Kj_Ztys"))));
    SetBkMode(dc, TRANSPARENT);
    if (!pattern) {
        // A control asks at each paint, and the answer is nearly always the hollow brush it was given last:
        // the property is left as it is then (changing it is two round trips to the window server).
        HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
        // The comparison skips the remove-and-set when the hollow brush is already stored.
        if (prop(control, L"Kj_dxjb") != hollow) {
            if (HANDLE old = removeProp(control, L"Kj_dxjb")) DeleteObject(old);
            setProp(control, L"Kj_dxjb", hollow);
        }
        return reinterpret_cast<LRESULT>(hollow);
    }
    // A pattern answer always makes a new bitmap and brush. The previous brush and bitmap are
    // deleted first, and the new ones are kept in the properties so they live until the next
    // answer replaces them.
    if (HANDLE old = removeProp(control, L"Kj_dxjb")) DeleteObject(old);
    if (HANDLE old = RemovePropW(control, L"Kj_wtjb")) DeleteObject(old);
    HBITMAP bitmap = controlBackgroundBitmap(control);
    HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
    if (bitmap) SetPropW(control, L"Kj_wtjb", bitmap);
    if (brush) setProp(control, L"Kj_dxjb", brush);
    // Without a bitmap the hollow brush is returned and no pattern brush is stored.
    return reinterpret_cast<LRESULT>(brush ? brush : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

void SkinEngine::invalidateOnNotification(HWND control, WORD code) {
    wchar_t cls[32] = {};
    // At most 31 characters of the class name are read, and the names below are compared exactly.
    GetClassNameW(control, cls, 31);
    const std::wstring_view name(cls);
    // Scrolling or changed edits, list-box selection changes and combo focus loss or selection
    // change repaint the whole control with erase, so a see-through background is drawn again over
    // the parent.
    if ((name == L"Edit" && (code == EN_VSCROLL || code == EN_HSCROLL || code == EN_CHANGE || code == EN_UPDATE)) ||
        (name == L"ListBox" && (code == LBN_SELCHANGE || code == LBN_SELCANCEL)) ||
        (name == L"ComboBox" && (code == CBN_KILLFOCUS || code == CBN_SELCHANGE)))
        InvalidateRect(control, nullptr, TRUE);
}

LRESULT SkinEngine::answerControlColour(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Answers only when both transparency settings are on and a control is named. Zero means no
    // answer, and childMessage then passes the message on.
    if (!controlsTransparent || !overlayAlphaGiven || !lParam) return 0;
    const auto control = reinterpret_cast<HWND>(lParam);
    const auto dc = reinterpret_cast<HDC>(wParam);
    wchar_t cls[32] = {};
    switch (msg) {
    case WM_CTLCOLOREDIT:
        // The edit of a combo box is answered by the combo box itself.
        GetClassNameW(GetParent(control), cls, 31);
        return std::wstring_view(cls) == L"ComboBox" ? 0 : colourAnswer(control, dc, true);
    case WM_CTLCOLORLISTBOX: {
        GetClassNameW(control, cls, 31);
        const auto style = GetWindowLongPtrW(control, GWL_STYLE);
        // Only plain list boxes are answered: other classes and owner-drawn lists get 0.
        if (std::wstring_view(cls) != L"ListBox" || (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) return 0;
        return colourAnswer(control, dc, false);
    }
    // Buttons get the hollow brush; statics, and edits outside a combo box, get the pattern brush.
    case WM_CTLCOLORBTN: return colourAnswer(control, dc, false);
    case WM_CTLCOLORSTATIC: return colourAnswer(control, dc, true);
    default: return 0;
    }
}

// ---- the window procedure ----

LRESULT SkinEngine::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int index = 0;
    // Windows with no record pass straight through; a window without one still has its record
    // cleanup run at WM_NCDESTROY. Every case below either returns early or breaks to passOn at
    // the end.
    WindowRecord* wp = recordOf(hwnd, &index);
    if (!wp) {
        if (msg == WM_NCDESTROY) destroyWindowRecord(hwnd);
        return passOn(hwnd, msg, wParam, lParam);
    }
    WindowRecord& w = *wp;
    switch (msg) {
    case WM_SIZE:
        // A size change forgets the shown hot button, so hover starts over. The first WM_SIZE
        // after start-up does not force a full render, and later ones do.
        w.hotCaptionButtonShown = 0;
        if (firstSizePending) {
            firstSizePending = false;
            w.needsFullRender = false;
        } else {
            w.needsFullRender = true;
        }
        break;
    case WM_SETTEXT:
        // lParam carries the new text, which is drawn before passOn sets it, so the title is given
        // explicitly.
        if (w.showTitle && w.showCaptionButtons && lParam) {
            const std::wstring text(reinterpret_cast<const wchar_t*>(lParam));
            drawTitle(index, nullptr, false, &text);
        }
        break;
    case WM_PAINT: {
        {
            rt::PaintDc paint(hwnd);
            if (!w.minimized) {
                // A full render draws and presents through its own window DC. Otherwise the stored
                // buffer is copied into the paint DC. Neither happens while minimized.
                if (w.needsFullRender || !w.backBuffer.dc()) {
                    renderWindow(index, true);
                    // Cleared here as well, so a render that stopped on a failed buffer is not
                    // retried until the buffer's DC is missing.
                    w.needsFullRender = false;
                } else {
                    paintFromBuffer(index, paint.get());
                }
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_DPICHANGED: {
        // The frame takes the new scale before the window and its controls are laid out at it (their
        // moves already see it), and the caches and fonts follow once they have been.
        w.scale = rt::Scale(LOWORD(wParam));
        w.captionHeight = w.scale.size(w.captionUnits);
        const LRESULT result = passOn(hwnd, msg, wParam, lParam);
        // Caches and fonts follow after the default handling has moved and laid out the window at
        // the new scale.
        applyDpi(hwnd, LOWORD(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    // WM_QUERYOPEN comes when a minimized window is about to be restored.
    case WM_QUERYOPEN: w.minimized = false; break;
    // Returning 1 claims the background as erased, so the system never fills over the buffer's
    // pixels.
    case WM_ERASEBKGND: SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT); return 1;
    case WM_SHOWWINDOW:
        // Being shown after a minimize only clears the flag; any other show renders and presents
        // at once.
        if (wParam) {
            if (w.minimized) {
                w.minimized = false;
            } else {
                rt::PaintDc paint(hwnd);
                renderWindow(index, true);
            }
        }
        break;
    case WM_ACTIVATEAPP:
        // wParam FALSE: the application is losing activation.
        if (!wParam && onDeactivated) onDeactivated();
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // When maximized, the largest track size is the screen minus the taskbar window's height,
        // wherever that window lies. A 1920x1080 screen with a 40-high taskbar gives 1920x1040.
        // Without a taskbar window the full screen is used.
        info->ptMinTrackSize = POINT{w.minTrackWidth, w.minTrackHeight};
        if (w.maximized) {
            RECT tray{};
            if (HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) GetWindowRect(taskbar, &tray);
            info->ptMaxTrackSize =
                POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - (tray.bottom - tray.top)};
        } else {
            info->ptMaxTrackSize = POINT{w.maxTrackWidth, w.maxTrackHeight};
        }
        break;
    }
    case WM_WINDOWPOSCHANGED:
        if (w.hasMaximizeBox) {
            const RECT client = clientRect(hwnd);
            const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
            // A client exactly the screen's size is taken as a maximize: the window is marked
            // maximized and cut to the screen height minus the taskbar's.
            if (client.right == sw && client.bottom == sh) {
                // Fill the work area, not the whole screen: the taskbar stays visible.
                RECT tray{};
                if (HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) GetWindowRect(taskbar, &tray);
                w.maximized = true;
                SetWindowPos(hwnd, nullptr, 0, 0, sw, sh - (tray.bottom - tray.top),
                             SWP_NOZORDER | SWP_NOOWNERZORDER);
            }
        }
        // Each position change lays out the caption buttons again, and the bottom bar when it has
        // height, at the current client size.
        layoutCaptionButtons(index);
        if (w.bottomBarHeight > 0) layoutBottomBar(index);
        break;
    case WM_NCDESTROY: {
        // The record goes and the fade timer is killed before the default handling; the properties
        // are removed after it.
        destroyWindowRecord(hwnd);
        KillTimer(hwnd, reinterpret_cast<UINT_PTR>(hwnd));
        const LRESULT result = passOn(hwnd, msg, wParam, lParam);
        // The window is gone: its properties go with it, so a new window never finds stale ones.
        for (const wchar_t* name : {L"Hw_lbID", L"Hw_hProc", L"Ck_Ycjdx", L"Ck_wtjbdx"}) removeProp(hwnd, name);
        forgetProps(hwnd);
        return result;
    }
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command internally, so they are masked off.
        // Each case only sets flags for the next WM_PAINT.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
            w.maximized = true;
            w.needsFullRender = true;
            break;
        case SC_RESTORE:
            w.needsFullRender = true;
            w.minimized = false;
            break;
        case SC_MINIMIZE:
            w.needsFullRender = true;
            w.minimized = true;
            break;
        default: break;
        }
        break;
    case WM_TIMER:
        // The fade timer's id is the window handle itself, as SetTimer and KillTimer use it.
        if (wParam == reinterpret_cast<WPARAM>(hwnd)) fadeTick(index);
        break;
    case WM_DRAWITEM:
        // Owner-drawn children get their drawing from onDrawItem.
        if (lParam) onDrawItem(index, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MOUSEMOVE: {
        const RECT client = clientRect(hwnd);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool inStrip =
            w.showCaptionButtons && pointInCaptionStrip(w.stripX, w.stripWidth, p.x, p.y, w.stripHeight);
        // Hover matters only to the caption buttons' fade. Tracking it polls
        // the pointer at the hover time (1 ms here) for as long as the pointer
        // stays in the window, which would keep a board at rest busy while the
        // host's pointer lies on it; below the caption strip the window tracks
        // only leaving, at the system's hover time. Asking at all still matters
        // there: it tells the control the pointer came from that it was left.
        if (inStrip && !w.mouseTracking) {
            // Hover at a 1 ms hover time inside the strip: WM_MOUSEHOVER then sets mouseTracking,
            // which keeps the fade timer alive.
            TRACKMOUSEEVENT track{sizeof track, TME_HOVER | TME_LEAVE, hwnd, 1};
            TrackMouseEvent(&track);
            w.leaveTracking = false;
        } else if (!inStrip && (w.mouseTracking || !w.leaveTracking)) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, HOVER_DEFAULT};
            TrackMouseEvent(&track);
            w.mouseTracking = false;
            w.leaveTracking = true;
        }
        if (w.showCaptionButtons) {
            if (inStrip) {
                if (!w.fadeTimerRunning) {
                    // One timer per window, started only once.
                    SetTimer(hwnd, reinterpret_cast<UINT_PTR>(hwnd), kFadeIntervalMs, nullptr);
                    w.fadeTimerRunning = true;
                }
            } else {
                w.fadeTimerRunning = false; // the timer stops itself once the fade-out is done
            }
            // hotCaptionButton belongs to the engine, not the window, and WM_LBUTTONUP reads it.
            hotCaptionButton = hitTestCaptionButtons(index, p.x, p.y);
            // Leaving the shown button: a button still fading out snaps to plain (alpha 0), and
            // the one just left starts its own fade-out from step 0. A fadeOutButton of 0 draws
            // nothing.
            if (w.hotCaptionButtonShown >= 1 && w.hotCaptionButtonShown != hotCaptionButton) {
                if (w.fadeOutStep < kFadeSteps) drawCaptionButton(index, w.fadeOutButton, false, false, 0);
                w.fadeOutButton = w.hotCaptionButtonShown;
                w.fadeOutStep = 0;
            }
            // A newly hot button starts fading in from step 0, and fadeTick draws its steps.
            if (hotCaptionButton >= 1 && hotCaptionButton != w.hotCaptionButtonShown) {
                w.fadeInButton = hotCaptionButton;
                w.fadeInStep = 0;
            }
            w.hotCaptionButtonShown = hotCaptionButton;
            if (!w.maximized) updateFrameCursor(index, p, client);
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        const RECT client = clientRect(hwnd);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Cancelling the fade-in keeps fadeTick from drawing the hover look over the pressed one.
        w.fadeInButton = 0;
        if (w.showCaptionButtons) {
            // beginFrameDrag can run the system's modal move or size loop inside SendMessageW,
            // during which any message, including destruction, can arrive.
            if (!w.maximized && !w.minimized) beginFrameDrag(index, p, client);
            // The move loop may have run and ended; the record is looked up again.
            WindowRecord* again = recordOf(hwnd, &index);
            if (!again) return 0;
            hotCaptionButton = hitTestCaptionButtons(index, p.x, p.y);
            // The pressed look is drawn at once, on the cell's own surface.
            if (hotCaptionButton >= 1) drawCaptionButton(index, hotCaptionButton, false, true, 0);
        }
        break;
    }
    case WM_LBUTTONUP:
        // The button last found under the pointer by a move or a press. It is copied before
        // passOn, since the action runs after the default handling.
        if (hotCaptionButton >= 1 && hotCaptionButton <= static_cast<int>(w.captionButtons.size()) &&
            w.showCaptionButtons) {
            const int button = hotCaptionButton;
            // The action may close the window; nothing of it is touched afterwards.
            const LRESULT result = passOn(hwnd, msg, wParam, lParam);
            onCaptionButton(index, button);
            return result;
        }
        break;
    case WM_LBUTTONDBLCLK:
        // A double-click within the caption of a resizable window acts as the maximize button,
        // when the strip has one.
        if (GET_Y_LPARAM(lParam) <= w.captionHeight && w.resizable) {
            if (const int max = maximizeButtonIndex(index); max > 0) onCaptionButton(index, max);
        }
        break;
    case WM_MOUSEHOVER: w.mouseTracking = true; break;
    case WM_MOUSELEAVE:
        w.mouseTracking = false;
        w.leaveTracking = false;
        if (w.hotCaptionButtonShown >= 1 && w.showCaptionButtons) {
            // While both fades are still running, the fading-out button snaps to plain and the
            // fade-in is cancelled. The hot button then fades out from step 0.
            if (w.fadeInStep <= kFadeSteps - 1 && w.fadeOutStep <= kFadeSteps - 1) {
                drawCaptionButton(index, w.fadeOutButton, false, false, 0);
                w.fadeInButton = w.fadeInStep = 0;
            }
            w.fadeOutButton = w.hotCaptionButtonShown;
            w.fadeOutStep = 0;
            w.hotCaptionButtonShown = 0;
        }
        break;
    default:
        // Any other message may be a child's notification or colour request; with no answer it
        // goes to passOn.
        if (const std::optional<LRESULT> answer = childMessage(msg, wParam, lParam)) return *answer;
        break;
    }
    return passOn(hwnd, msg, wParam, lParam);
}

std::optional<LRESULT> SkinEngine::childMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only a non-zero colour answer is returned. Notifications just invalidate and fall through to
    // passOn.
    switch (msg) {
    case WM_NOTIFY: {
        // A tree view that expands or collapses repaints its washed background.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // For either of the two notification codes tested, the sending control is invalidated with
        // erase.
        if (header && (static_cast<int>(header->code) == -405 || static_cast<int>(header->code) == -406))
            InvalidateRect(header->hwndFrom, nullptr, TRUE);
        break;
    }
    case WM_COMMAND:
        if (controlsTransparent && overlayAlphaGiven && lParam)
            invalidateOnNotification(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // A zero answer means no brush was given, so the message goes on to passOn.
        if (const LRESULT answer = answerControlColour(msg, wParam, lParam)) return answer;
        break;
    default: break;
    }
    return std::nullopt;
}

} // namespace skin
