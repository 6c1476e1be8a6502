// The skin engine's records, properties and pictures on real windows under Wine.
#include "skin/SkinEngine.h"
#include "skin/PageStrip.h"

#include "draw/Colour.h"
#include "draw/GdiplusRuntime.h"
#include "draw/NoLiveObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace skin {
namespace {

using draw::Bytes;

// Registers the test window class once, through a function-local static whose lambda runs on the
// first call only, so later calls do not register it a second time. Each call re-checks the stored
// result, so a failed registration is reported in every test that makes a window. The window is
// always a popup at (10,10) with DefWindowProcW as its procedure, so any skinned behaviour comes
// from the engine's subclassing. It is shown only when `style` carries WS_VISIBLE.
HWND makeWindow(DWORD style, int w = 300, int h = 200) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SkinEngineTest";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    // WS_POPUP is always added, so a caller's style adds boxes or visibility and never a frame of
    // its own.
    return CreateWindowExW(0, L"SkinEngineTest", L"测试窗口", WS_POPUP | style, 10, 10, w, h, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// A w x h picture, encoded as PNG, whose pixel colour is given by a function of x and y.
template <typename Fill>
Bytes picture(int w, int h, Fill fill) {
    // Draws one 1x1 rectangle per pixel with a new solid brush each time, so a 300 x 200 picture
    // takes 60,000 fills. It is meant for small or test-sized pictures whose colour varies with
    // position.
    draw::Image image;
    EXPECT_TRUE(image.createBitmap(w, h));
    draw::Graphics g;
    g.create(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            draw::Brush b;
            b.createSolid(fill(x, y));
            g.fillRectangle(b, {float(x), float(y), 1, 1});
        }
    // The graphics are removed before the image is encoded, the same order that solid follows.
    g.remove();
    return image.encode(draw::kFormatPng);
}

// Clears a new bitmap to one ARGB colour and encodes it as PNG. A uniform picture gives an exact
// average colour, which several tests below compare with ==.
Bytes solid(int w, int h, draw::Argb colour) {
    draw::Image image;
    EXPECT_TRUE(image.createBitmap(w, h));
    draw::Graphics g;
    g.create(image);
    g.clear(colour);
    g.remove();
    return image.encode(draw::kFormatPng);
}

// The fixture starts GDI+ once for the whole suite and keeps the token in a class static. Every
// engine, picture and brush a test makes therefore lives inside one GDI+ session.
class SkinEngineTest : public ::testing::Test {
  protected:
    draw::NoLiveObjects noLiveObjects; // first: checked after everything else of the test is gone
    // SetUpTestSuite runs before the suite's first test and TearDownTestSuite after its last, so
    // shutdown waits until every fixture, and with it every engine, is gone.
    static void SetUpTestSuite() { token = draw::startGdiplus(); }
    static void TearDownTestSuite() { draw::shutdownGdiplus(token); }
    static inline uintptr_t token = 0;
    // Declared after noLiveObjects, so members are destroyed in reverse order and the engine's
    // destructor runs before that check.
    SkinEngine engine;
};

// Window properties here hold small integers stored as handle values, read back through INT_PTR. A
// property that is absent reads as null and so as 0.
int prop(HWND h, const wchar_t* name) { return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(h, name))); }

// The strip grows by 27 pixels for each system box and for each custom button. With no box it is
// 41 wide, with the minimise box 41 + 27 = 68, and with both boxes 68 + 27 = 95. Its height stays
// 22.
TEST_F(SkinEngineTest, StripWidthFollowsTheWindowsBoxesAndCustomButtons) {
    struct Case {
        DWORD style;
        int width;
    };
    for (Case c : {Case{0, 41}, Case{WS_MINIMIZEBOX, 68}, Case{WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 95}}) {
        HWND w = makeWindow(c.style);
        engine.attachWindow(w);
        RECT strip = engine.getCaptionStripRect(w);
        EXPECT_EQ(strip.right - strip.left, c.width) << c.style;
        EXPECT_EQ(strip.bottom - strip.top, 22);
        // The empty lambda is the click callback. A button that does nothing is enough to change
        // the strip's width and order.
        engine.addCaptionButton(w, {}, L"换皮肤", [] {});
        strip = engine.getCaptionStripRect(w);
        EXPECT_EQ(strip.right - strip.left, c.width + 27);
        // The custom button stands leftmost; the close button's glyph ends at the client's right edge.
        const WindowRecord* r = engine.recordOf(w);
        EXPECT_EQ(r->captionButtons.front().kind, CaptionKind::Custom);
        EXPECT_EQ(r->captionButtons.back().kind, CaptionKind::Close);
        // Traced on the 300-wide window: if the close button's rect.x is 262, then 262 - 1 + 38 =
        // 299, the client's last column.
        EXPECT_EQ(int(r->captionButtons.back().rect.x) - 1 + 38, 300 - 1);
        // Each window is destroyed inside the loop. The count of 0 after the loop shows that
        // destruction, seen through the subclassing, removes the window's record.
        DestroyWindow(w);
    }
    EXPECT_EQ(engine.windowCount(), 0);
}

TEST_F(SkinEngineTest, AttachingTwiceKeepsOneRecordAndOneSubclassing) {
    HWND w = makeWindow(WS_MINIMIZEBOX);
    // A caption height of 10 is below the engine's floor, and the record shows 25.
    engine.attachWindow(w, {.captionHeight = 10});
    const LONG_PTR proc = GetWindowLongPtrW(w, GWLP_WNDPROC);
    engine.attachWindow(w, {.captionHeight = 40, .showTitle = false});
    EXPECT_EQ(engine.windowCount(), 1);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), proc);
    EXPECT_EQ(engine.recordOf(w)->captionHeight, 25); // raised from 10, and the second call changed nothing
    EXPECT_TRUE(engine.recordOf(w)->showTitle);
    // The property holds the window's 1-based number in the engine; this is the only attached
    // window, so it is 1.
    EXPECT_EQ(prop(w, L"Hw_lbID"), 1);
    // makeWindow never sets WS_SYSMENU, so attaching is what added it.
    EXPECT_TRUE(GetWindowLongPtrW(w, GWL_STYLE) & WS_SYSMENU);
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, DestroyingTheFirstWindowRenumbersTheSecond) {
    HWND first = makeWindow(0);
    HWND second = makeWindow(0);
    HWND panel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 30, 100, 50, second, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    engine.attachWindow(first);
    engine.attachWindow(second);
    // attachContainer answers with the container's 1-based number within its window. The second
    // call on the same panel answers 1 again and keeps the first call's fill.
    EXPECT_EQ(engine.attachContainer(panel, {.fillColour = 0xF0F0F0, .fillAlpha = 100}), 1);
    EXPECT_EQ(engine.attachContainer(panel, {.fillColour = 0x123456}), 1); // already a panel: unchanged
    EXPECT_EQ(prop(second, L"Hw_lbID"), 2);
    // The panel's property holds the number of the window that owns it. That is the second window,
    // so 2.
    EXPECT_EQ(prop(panel, L"Hw_FuID"), 2);
    DestroyWindow(first);
    EXPECT_EQ(engine.windowCount(), 1);
    // Removing window 1 moves window 2 down to 1. The window property and its panel's property are
    // both rewritten, or later lookups through them would miss.
    EXPECT_EQ(prop(second, L"Hw_lbID"), 1);
    EXPECT_EQ(prop(panel, L"Hw_FuID"), 1);
    // The container's alpha still reaches its record through the renumbered properties.
    engine.setContainerAlpha(panel, 0x1FF);
    // window() takes the 1-based number, while containers is indexed from 0. The alpha given was
    // 0x1FF = 511 and is stored as 255.
    EXPECT_EQ(engine.window(1)->containers[0].fillAlpha, 0xFF);
    DestroyWindow(second);
    EXPECT_EQ(engine.windowCount(), 0);
}

TEST_F(SkinEngineTest, SkinSettingsDefaults) {
    // Non-default values are set first, so the argument-less setSkin() below has something to
    // reset.
    engine.setSkin({.image = Bytes(), .backgroundColour = 0x112233, .accentColour = 0x445566, .mode = 0});
    engine.setSkin();
    EXPECT_FALSE(engine.skinPicture());
    // With no picture and no colour, the background falls back to the system's button-face colour
    // and the accent to 0xDDCA22.
    EXPECT_EQ(engine.backgroundColour, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(engine.accentColour, 0xDDCA22u);

    const Bytes green = solid(40, 30, 0xFF30A050);
    engine.setSkin({.image = green, .accentColour = -1});
    EXPECT_EQ(engine.backgroundColour, draw::rgb(0x30, 0xA0, 0x50)); // a uniform picture's average is exact
    EXPECT_EQ(engine.accentColour, engine.backgroundColour);
    // The source gives no mode here, and the engine reports mode 4.
    EXPECT_EQ(engine.imageMode, 4);
    ASSERT_TRUE(engine.skinPicture()); // mode 4 keeps the picture as it is
    EXPECT_EQ(engine.skinPicture()->pixel(3, 3), 0xFF30A050u);

    // Without an alpha argument the overlay alpha takes 160 and is marked as not given. An
    // explicit 0 counts as given, so "given" cannot be read off the value alone.
    engine.setControlTransparency(true);
    EXPECT_EQ(engine.overlayAlpha, 160);
    EXPECT_FALSE(engine.overlayAlphaGiven);
    engine.setControlTransparency(true, 0);
    EXPECT_EQ(engine.overlayAlpha, 0);
    EXPECT_TRUE(engine.overlayAlphaGiven);
}

TEST_F(SkinEngineTest, APictureDecodedAheadIsTheOneSetAndOneNotTakenIsLetGo) {
    // junk is 100 copies of one byte, which holds no picture.
    const Bytes green = solid(40, 30, 0xFF30A050), red = solid(20, 20, 0xFFC04020), junk(100, std::byte{7});
    engine.decodeAhead(green);
    // The same bytes that were decoded ahead are set here, so the engine may take the decoded
    // picture.
    engine.setSkin({.image = green, .mode = 4});
    ASSERT_TRUE(engine.skinPicture());
    EXPECT_EQ(engine.skinPicture()->pixel(3, 3), 0xFF30A050u);
    // Other bytes set than those decoded ahead: the bytes set show.
    engine.decodeAhead(green);
    engine.setSkin({.image = red, .mode = 4});
    ASSERT_TRUE(engine.skinPicture());
    EXPECT_EQ(engine.skinPicture()->pixel(3, 3), 0xFFC04020u);
    // Bytes that hold no picture, decoded ahead, leave the plain face as they do decoded when set.
    engine.decodeAhead(junk);
    engine.setSkin({.image = junk, .mode = 4});
    EXPECT_FALSE(engine.skinPicture());
    EXPECT_EQ(engine.backgroundColour, GetSysColor(COLOR_BTNFACE));
    // One never taken is waited for and let go before the engine shuts GDI+ down (checked as the test ends).
    engine.decodeAhead(red);
}

TEST_F(SkinEngineTest, APicturePreparedAheadIsDrawnOnlyForTheModeAndColourItWasPreparedFor) {
    // Two colours, so that the fades show which colour they went to.
    const Bytes halves = picture(300, 200, [](int x, int) { return x < 150 ? 0xFF2040C0u : 0xFFE0C020u; });
    const Picture decoded = decodePicture(halves);
    // sameAs treats a null picture or a size mismatch as different. Otherwise it samples every 7th
    // row and every 5th column; on 300 x 200 that is 29 rows by 60 columns, 1,740 pixels.
    auto sameAs = [](const Picture& a, const Picture& b) {
        if (!a || !b || a->width() != b->width() || a->height() != b->height()) return false;
        for (int y = 0; y < a->height(); y += 7)
            for (int x = 0; x < a->width(); x += 5)
                if (a->pixel(x, y) != b->pixel(x, y)) return false;
        return true;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The average colour is sampled at random places, so the engine's own is the one to prepare with.
    struct Case {
        const char* what;
        SkinSource source;
        int preparedMode; // -1: the picture as it is
        bool preparedAhead;
    } cases[] = {
        {"the mode and the picture's own colour: the prepared picture", {.image = halves, .mode = 0}, 0, true},
        {"a colour given", {.image = halves, .backgroundColour = face, .mode = 0}, 0, false},
        {"another mode", {.image = halves, .mode = 1}, 1, false},
        {"mode 4 keeps the picture itself", {.image = halves, .mode = 4}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // lastDecoded is cleared, so each case starts with no picture left over from the case
        // before.
        engine.lastDecoded = {};
        // The second argument asks for the picture to be prepared ahead for mode 0 with the
        // picture's own colour.
        engine.decodeAhead(halves, 0);
        engine.setSkin(c.source);
        const Picture shown = engine.skinPicture();
        // == compares the picture objects, not their pixels. It is true only when the engine
        // showed the very picture prepared ahead, which is expected only in the first case.
        EXPECT_EQ(shown == engine.lastDecoded.decoded.prepared, c.preparedAhead);
        // Every case is also checked by content, against a picture prepared now with the engine's
        // own background colour, or against the plain decode for mode 4.
        EXPECT_TRUE(sameAs(shown, c.preparedMode < 0 ? decoded
                                                     : preparePicture(decoded.get(), c.preparedMode,
                                                                      engine.backgroundColour)));
    }
    // Start-up's order: the default picture with the face colour, then the saved choice "0" with its own.
    engine.lastDecoded = {};
    engine.decodeAhead(halves, 0);
    // This set gives a colour, so the ahead picture does not match it. The next set, with mode 0
    // and the picture's own colour, must still find the prepared picture after this one.
    engine.setSkin({.image = halves, .backgroundColour = face, .mode = 0});
    engine.setSkin({.image = halves, .mode = 0});
    EXPECT_EQ(engine.skinPicture(), engine.lastDecoded.decoded.prepared);
    EXPECT_TRUE(sameAs(engine.skinPicture(), preparePicture(decoded.get(), 0, engine.backgroundColour)));
}

TEST_F(SkinEngineTest, ModeZeroFadesTheRightAndBottomBandsIntoTheBackground) {
    const COLORREF c = draw::rgb(200, 40, 40);
    // A uniform 472 x 600 picture, so any pixel that differs from the source colour comes from the
    // fade.
    const Picture source = decodePicture(solid(472, 600, 0xFF2040C0));
    const Picture prepared = preparePicture(source.get(), 0, c);
    ASSERT_TRUE(prepared);
    const draw::Image& image = *prepared;
    ASSERT_EQ(image.width(), 472);
    // Left of the 141-column band the picture is untouched; at its far edge it is the background colour.
    EXPECT_EQ(image.pixel(472 - 141 - 1, 100), 0xFF2040C0u);
    // Sixty columns in from the right edge lies inside the band, and the pixel has already moved
    // away from the source.
    EXPECT_NE(image.pixel(472 - 60, 100), 0xFF2040C0u);
    const auto edge = image.pixel(471, 100);
    // In ARGB, red sits in bits 16-23 and blue in bits 0-7. At the far edge both lie within 6 of
    // the background's 200 and 40.
    EXPECT_NEAR(int((edge >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(int(edge & 0xFF), 40, 6);
    // The bottom band is also 141 rows. Row 600 - 142 = 458 is still the source colour.
    EXPECT_EQ(image.pixel(100, 600 - 141 - 1), 0xFF2040C0u);
    const auto bottom = image.pixel(100, 599);
    EXPECT_NEAR(int((bottom >> 16) & 0xFF), 200, 6);
    // Bytes that decode to no picture give a null Picture, and preparing it gives null as well,
    // not a filled picture.
    EXPECT_FALSE(preparePicture(decodePicture(Bytes(10, std::byte{7})).get(), 0, c));
}

TEST_F(SkinEngineTest, ModeFourTilesPlainMirroredPlain) {
    // 300 wide: red on the left half, blue on the right.
    const Bytes halves = picture(300, 4, [](int x, int) { return x < 150 ? 0xFFFF0000u : 0xFF0000FFu; });
    HWND w = makeWindow(0, 700, 100);
    engine.setSkin({.image = halves, .mode = 4});
    engine.attachWindow(w);
    // layoutImage takes the window's 1-based number. The laid-out picture is as wide as the
    // 700-pixel client.
    const draw::Image* laid = engine.layoutImage(1);
    ASSERT_NE(laid, nullptr);
    EXPECT_EQ(laid->width(), 700);
    EXPECT_EQ(laid->pixel(10, 1), 0xFFFF0000u);  // plain at 0
    // The picture is 300 wide. Tiles are plain over [0,300), mirrored over [300,600) and plain
    // over [600,700). At x = 310 the mirrored source column is 299 - 10 = 289, which is blue.
    EXPECT_EQ(laid->pixel(310, 1), 0xFF0000FFu); // mirrored at 300: blue first
    // At x = 590 the mirrored column is 299 - 290 = 9, on the red half.
    EXPECT_EQ(laid->pixel(590, 1), 0xFFFF0000u);
    // At x = 610 the plain column is 10 and at 699 it is 99. Both are red, because the last tile
    // stops at the client's edge.
    EXPECT_EQ(laid->pixel(610, 1), 0xFFFF0000u); // plain again at 600, cut at the edge
    EXPECT_EQ(laid->pixel(699, 1), 0xFFFF0000u);
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, ControlsGetThePanelFillOverTheWindowBackground) {
    HWND w = makeWindow(WS_VISIBLE, 300, 200);
    HWND panel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 20, 40, 200, 120, w, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    HWND inside = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, panel, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HWND outside = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 230, 40, 50, 20, w, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    // A black background with no picture, so any colour a capture shows comes from the panel's
    // fill.
    engine.setSkin({.backgroundColour = draw::rgb(0, 0, 0), .mode = 4});
    engine.attachWindow(w);
    engine.attachContainer(panel, {.fillColour = draw::rgb(240, 240, 240), .fillAlpha = 100});
    // The window is rendered before any capture is taken.
    engine.renderWindow(1, false);
    auto centre = [](HDC dc) { return GetPixel(dc, 5, 5); };
    // captureBackground answers with a device context that the engine counts until it is released.
    // Two open captures give a count of 2.
    HDC a = engine.captureBackground(inside, RECT{0, 0, 50, 20});
    HDC b = engine.captureBackground(outside, RECT{0, 0, 50, 20});
    EXPECT_EQ(engine.captureCount(), 2u);
    const COLORREF tinted = centre(a);
    // Black blended with 240 at alpha 100 gives 240 * 100 / 255 = 94 in integer arithmetic. The
    // tolerance of 3 allows for rounding.
    EXPECT_NEAR(int(GetRValue(tinted)), 240 * 100 / 255, 3); // black under (240,240,240) at alpha 100
    // The outside label sits on the window itself, not on the panel, so it sees the untinted
    // black.
    EXPECT_EQ(centre(b), RGB(0, 0, 0));
    engine.releaseCaptureDC(a);
    engine.releaseCaptureDC(b);
    engine.releaseCaptureDC(b); // not in the cache any more: ignored
    EXPECT_EQ(engine.captureCount(), 0u);
    DestroyWindow(w);
}

// Wine reports no GDI or USER counts (GetGuiResources answers 0), so leaks are
// measured directly. GDI: handles are taken from a free list before any new
// slot, so after taking more probes than the free list can hold, the highest
// slot number rises by exactly the number of objects leaked since last time.
int gdiHighWater() {
    // Takes up to 5,000 brushes and stops early if creation fails. Each probe is deleted before
    // returning, so measuring adds no lasting objects of its own.
    std::vector<HBRUSH> probes;
    int highest = 0;
    for (int i = 0; i < 5000; ++i) {
        HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
        if (!b) break;
        highest = std::max(highest, int(reinterpret_cast<UINT_PTR>(b) & 0xFFFF));
        probes.push_back(b);
    }
    for (HBRUSH b : probes) DeleteObject(b);
    return highest;
}

// USER: the windows this thread owns, children included.
int threadWindows() {
    // The count is shared through LPARAM by both callbacks. EnumChildWindows visits all
    // descendants, not only direct children, so nested controls count as well.
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND top, LPARAM n) -> BOOL {
            ++*reinterpret_cast<int*>(n);
            EnumChildWindows(
                top, [](HWND, LPARAM m) -> BOOL { return ++*reinterpret_cast<int*>(m), TRUE; }, n);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(SkinEngineTest, HandleCountsStayFlatOverCapturesRendersAndNewWindows) {
    // A mode-0 picture and overlay transparency at alpha 0, so renders take both the fade path and
    // the transparent-control path.
    engine.setSkin({.image = solid(472, 600, 0xFF4080C0), .mode = 0});
    engine.setControlTransparency(true, 0);
    // Builds one full skinned window each call: a hidden 472 x 658 window with a label, attached
    // as not resizable, given a custom caption button, and rendered by its own number.
    auto skinnedWindow = [this] {
        // Hidden: under Wine without a window manager, destroying a shown window waits 2 s for the X server.
        HWND w = makeWindow(WS_MINIMIZEBOX, 472, 658);
        CreateWindowExW(0, L"STATIC", L"标签", WS_CHILD | WS_VISIBLE, 20, 40, 100, 20, w, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
        engine.attachWindow(w, {.resizable = false});
        engine.addCaptionButton(w, {}, L"换皮肤", [] {});
        engine.renderWindow(engine.indexOf(w), true);
        return w;
    };
    HWND w = skinnedWindow();
    // The first child is the label made inside skinnedWindow.
    HWND label = GetWindow(w, GW_CHILD);
    // The baseline is taken after the first window's render, so objects made once per engine are
    // not counted as leaks.
    const int gdiBefore = gdiHighWater();
    for (int i = 0; i < 1000; ++i) engine.releaseCaptureDC(engine.captureBackground(label, RECT{0, 0, 100, 20}));
    for (int i = 0; i < 100; ++i) {
        engine.renderWindow(1, true);
        engine.drawCaptionButton(1, 1, false, false, 120);
        // The caller deletes each bitmap this call hands out, so the bitmap's ownership passes to
        // the test.
        DeleteObject(engine.controlBackgroundBitmap(label));
    }
    // A leak of one object per capture or render would show as hundreds.
    EXPECT_LE(gdiHighWater(), gdiBefore + 5);
    EXPECT_EQ(engine.captureCount(), 0u);
    DestroyWindow(w);
    // New baselines are taken after the first window is gone, so the 20 cycles below are measured
    // against an empty engine.
    const int gdiAfterOne = gdiHighWater(), userAfterOne = threadWindows();
    for (int i = 0; i < 20; ++i) DestroyWindow(skinnedWindow());
    EXPECT_LE(gdiHighWater(), gdiAfterOne + 5);
    // An equal window count means that no helper window the engine made outlives the window it
    // served.
    EXPECT_EQ(threadWindows(), userAfterOne);
    EXPECT_EQ(engine.windowCount(), 0);
}

TEST_F(SkinEngineTest, TextColourOfAComboBoxGoesToItsEdit) {
    HWND w = makeWindow(0);
    HWND list = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, w, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // A CBS_DROPDOWN combo box has an Edit child, while the CBS_DROPDOWNLIST one above has none.
    HWND edit = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100, w, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    engine.setTextColour(list, 0x0000FF);
    EXPECT_EQ(GetPropW(list, L"Kj_Ztys"), nullptr); // no edit part: nothing changes
    engine.setTextColour(edit, 0x0000FF);
    HWND part = FindWindowExW(edit, nullptr, L"Edit", nullptr);
    ASSERT_NE(part, nullptr);
    // The colour is stored as a property on the Edit child, not on the combo box.
    EXPECT_EQ(prop(part, L"Kj_Ztys"), 0x0000FF);
    // A null window must be accepted. Nothing is checked here beyond the call returning.
    engine.setTextColour(nullptr, 1);
    DestroyWindow(w);
}

} // namespace
} // namespace skin

namespace skin {
namespace {

// Always visible and always a child; only the class, style, place and text vary.
HWND child(HWND parent, const wchar_t* cls, DWORD style, int x, int y, int w, int h, const wchar_t* text = L"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST_F(SkinEngineTest, ButtonStylesThatAreSkinnedAndThoseThatStaySystemDrawn) {
    HWND w = makeWindow(0, 400, 300);
    struct Case {
        DWORD style;
        bool skinned;
        ButtonKind kind;
    };
    // Push, default push and user buttons become Push; auto and plain check boxes become CheckBox;
    // only the auto radio button becomes Radio. The plain radio, both three-state styles and the
    // group box get no record, and their kind is never compared.
    const Case cases[] = {{BS_PUSHBUTTON, true, ButtonKind::Push},       {BS_DEFPUSHBUTTON, true, ButtonKind::Push},
                          {BS_USERBUTTON, true, ButtonKind::Push},       {BS_AUTOCHECKBOX, true, ButtonKind::CheckBox},
                          {BS_CHECKBOX, true, ButtonKind::CheckBox},     {BS_AUTORADIOBUTTON, true, ButtonKind::Radio},
                          {BS_RADIOBUTTON, false, ButtonKind::Push},     {BS_3STATE, false, ButtonKind::Push},
                          {BS_AUTO3STATE, false, ButtonKind::Push},      {BS_GROUPBOX, false, ButtonKind::Push}};
    std::vector<HWND> buttons;
    for (const Case& c : cases) buttons.push_back(child(w, L"BUTTON", c.style, 0, 0, 80, 20, L"按钮"));
    // Buttons are created and transparency set before attachWindow, and the records are read only
    // after it.
    engine.setControlTransparency(true, 0);
    engine.attachWindow(w);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The member pointer picks which record list of the window is searched.
        const ButtonRecord* r = engine.controlRecord(buttons[i], &WindowRecord::buttonRecords);
        EXPECT_EQ(r != nullptr, cases[i].skinned) << "style " << cases[i].style;
        if (r) {
            EXPECT_EQ(r->kind, cases[i].kind) << "style " << cases[i].style;
        }
    }
    // Push kinds become owner-drawn; check boxes and radio buttons keep their style.
    EXPECT_EQ(GetWindowLongPtrW(buttons[0], GWL_STYLE) & 0xF, BS_OWNERDRAW);
    EXPECT_EQ(GetWindowLongPtrW(buttons[3], GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, ADisabledButtonShowsTheGreyLook) {
    HWND w = makeWindow(WS_VISIBLE, 300, 200);
    HWND button = child(w, L"BUTTON", BS_PUSHBUTTON | WS_DISABLED, 40, 60, 100, 30, L"");
    // A dark blue background with no red. A centre near 195 in red and blue can only come from the
    // grey face, not from the background.
    engine.setSkin({.backgroundColour = draw::rgb(0, 0, 120), .mode = 4});
    engine.attachWindow(w);
    engine.renderWindow(1, false);
    // State 0 and not hot, so the look comes from WS_DISABLED alone.
    engine.repaintButton(button, 0, false);
    HDC dc = GetDC(button);
    const COLORREF centre = GetPixel(dc, 50, 15);
    ReleaseDC(button, dc);
    EXPECT_NEAR(int(GetRValue(centre)), 195, 12);
    EXPECT_NEAR(int(GetBValue(centre)), 195, 12);
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, ADisabledCheckBoxCheckedFromCodeKeepsItsDisabledLook) {
    HWND w = makeWindow(WS_VISIBLE, 300, 200);
    HWND box = child(w, L"BUTTON", BS_AUTOCHECKBOX | WS_DISABLED, 40, 60, 120, 24, L"选项");
    engine.setSkin({.backgroundColour = draw::rgb(0, 0, 120), .mode = 4});
    engine.attachWindow(w);
    engine.renderWindow(1, false);
    // Samples every second pixel of the 120 x 24 box, 60 x 12 = 720 values, enough to catch any
    // other look.
    auto pixels = [box] {
        std::vector<COLORREF> px;
        HDC dc = GetDC(box);
        for (int y = 0; y < 24; y += 2)
            for (int x = 0; x < 120; x += 2) px.push_back(GetPixel(dc, x, y));
        ReleaseDC(box, dc);
        return px;
    };
    // Checking from code makes the box paint at once. afterCheck keeps that painting to compare
    // with a full repaint.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    const auto afterCheck = pixels();
    // RDW_UPDATENOW paints before returning, so the second sample sees the box's own WM_PAINT
    // look.
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(afterCheck, pixels()) << "BM_SETCHECK painted another look than the disabled box's own paint";
    DestroyWindow(w);
}

// The centre of a button as the screen shows it.
COLORREF centreOf(HWND button) {
    // The client rectangle halved. For the 100 x 30 buttons in these tests the sample sits at (50,
    // 15).
    RECT r{};
    GetClientRect(button, &r);
    HDC dc = GetDC(button);
    const COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
    ReleaseDC(button, dc);
    return c;
}

// The parent of the click test: what its button showed when the click arrived.
COLORREF shownAtClick = CLR_INVALID;

LRESULT CALLBACK clickParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The sample is taken while WM_COMMAND is being handled, which happens inside the button's
    // handling of the button-up message. It shows what the screen held when the click was
    // reported.
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) shownAtClick = centreOf(reinterpret_cast<HWND>(lParam));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(SkinEngineTest, APushButtonReportsItsClickBeforeItPaintsTheReleasedLook) {
    // What a click starts (a clip) must not wait for the painting.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = clickParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SkinEngineClickTest";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND w = CreateWindowExW(0, L"SkinEngineClickTest", L"测试窗口", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND button = child(w, L"BUTTON", BS_PUSHBUTTON, 40, 60, 100, 30, L"");
    engine.setSkin({.backgroundColour = draw::rgb(0, 0, 120), .mode = 4});
    engine.attachWindow(w);
    engine.renderWindow(1, false);
    // Flushes any pending paint, so `before` is the painted normal face rather than whatever was
    // on screen.
    UpdateWindow(button);
    const COLORREF before = centreOf(button);
    // Sent straight to the button, synchronously, with no real mouse involved.
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 15));
    const COLORREF pressed = centreOf(button);
    ASSERT_NE(pressed, before);
    shownAtClick = CLR_INVALID;
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(50, 15));
    EXPECT_EQ(shownAtClick, pressed);
    // The released look follows with the next paint.
    UpdateWindow(button);
    EXPECT_NE(centreOf(button), pressed);
    DestroyWindow(w);
}

// A window's pixels as the screen shows them, top-down rows of 0x00RRGGBB.
std::vector<uint32_t> shownPixels(HWND hwnd) {
    // Copies the client area from the window's device context into a DIB made by draw::createDib,
    // then reads the DIB's bits into a vector. The old selection is put back before the context
    // and the DIB are deleted.
    RECT r{};
    GetClientRect(hwnd, &r);
    void* bits = nullptr;
    HBITMAP dib = draw::createDib(r.right, r.bottom, &bits);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, dib);
    HDC dc = GetDC(hwnd);
    BitBlt(memory, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    // GDI may batch drawing calls, so it is flushed before the DIB's bits are read directly.
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + size_t(r.right) * size_t(r.bottom));
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    // The top byte is cleared because BitBlt leaves it undefined, and only RGB is compared.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

int largestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Pictures of different sizes count as differing by 255 from the start. Only the common prefix
    // is then compared, over the bytes at shifts 0, 8 and 16.
    int largest = a.size() == b.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return largest;
}

TEST_F(SkinEngineTest, ButtonFacesDrawnOnceLookLikeThoseDrawnOnEachButtonUnderEverySkin) {
    HWND w = makeWindow(WS_VISIBLE, 472, 300);
    HWND panel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 16, 60, 440, 220, w, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // A board button on a panel, a wider one on the window and a disabled one, each over another part of the skin.
    const HWND buttons[] = {child(panel, L"BUTTON", BS_PUSHBUTTON, 8, 30, 64, 32, L"掌声雷动"),
                            child(w, L"BUTTON", BS_PUSHBUTTON, 300, 20, 120, 30, L"停止播放"),
                            child(panel, L"BUTTON", BS_PUSHBUTTON | WS_DISABLED, 200, 150, 64, 32, L"自定义")};
    struct Look {
        UINT state;
        bool hot;
    };
    // Normal, hot, focused, pressed, pressed and hot, and pressed with focus and hot: each look
    // whose face might be shared.
    const Look looks[] = {{0, false}, {0, true}, {ODS_FOCUS, false}, {ODS_SELECTED, false}, {ODS_SELECTED, true},
                          {ODS_SELECTED | ODS_FOCUS, true}};
    std::vector<Bytes> pictures;
    for (const wchar_t* name : {L"skin0.jpg", L"skin2.jpg", L"skin3.jpg", L"skin4.jpg", L"skin6.jpg"}) {
        // Under Wine, drive Z: maps the host's root directory, so the build's skins directory is
        // reachable this way.
        pictures.push_back(readImageFile(L"Z:" SB_SKINS_DIR L"/" + std::wstring(name)));
        ASSERT_FALSE(pictures.back().empty()) << "no skin picture " << name;
    }
    engine.attachWindow(w);
    engine.attachContainer(panel, {.fillColour = draw::rgb(240, 240, 240), .fillAlpha = 100});
    // k = 0 is a plain colour skin with no picture. k = 1..5 use the pictures, with the accent
    // alternating: 0x51AE51 for odd k, 0xDDCA22 for even k.
    for (size_t k = 0; k <= pictures.size(); ++k) {
        SkinSource source{.backgroundColour = draw::rgb(236, 233, 216), .mode = 0};
        if (k > 0) source = {.image = pictures[k - 1], .accentColour = k % 2 ? 0x51AE51 : 0xDDCA22, .mode = 0};
        engine.setSkin(source);
        engine.renderWindow(1, false);
        for (size_t b = 0; b < std::size(buttons); ++b)
            for (const Look& look : looks) {
                const HWND button = buttons[b];
                // With sharing off, each button draws its own face, which is the reference look.
                engine.shareButtonFaces = false;
                engine.repaintButton(button, look.state, look.hot);
                const auto ownFace = shownPixels(button);
                engine.shareButtonFaces = true;
                engine.repaintButton(button, look.state, look.hot); // draws the face
                engine.repaintButton(button, look.state, look.hot); // takes it as drawn
                // A tolerance of 4 per channel allows for rounding differences between a shared
                // face and one drawn in place.
                EXPECT_LE(largestChannelDifference(ownFace, shownPixels(button)), 4)
                    << "skin " << k << ", button " << b << ", state " << look.state
                    << (look.hot ? " hot" : "");
            }
    }
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, AWindowDrawsItsEdgesInBandsAsItWouldWhole) {
    std::vector<Bytes> pictures;
    for (const wchar_t* name : {L"skin0.jpg", L"skin2.jpg", L"skin3.jpg", L"skin4.jpg", L"skin6.jpg"}) {
        pictures.push_back(readImageFile(L"Z:" SB_SKINS_DIR L"/" + std::wstring(name)));
        ASSERT_FALSE(pictures.back().empty()) << "no skin picture " << name;
    }
    // The board's size (taller than the first picture: the fill shows below it) and one too small for bands
    // (drawn whole either way).
    for (auto [width, height] : {std::pair{472, 658}, {14, 12}}) {
        HWND w = makeWindow(WS_VISIBLE, width, height);
        engine.attachWindow(w);
        for (size_t k = 0; k <= pictures.size(); ++k) {
            SkinSource source{.backgroundColour = draw::rgb(236, 233, 216), .mode = 0};
            // Only k = 3 has k % 3 == 0 among 1..5, so the third picture uses mode 3 and the
            // others use mode 0.
            if (k > 0) source = {.image = pictures[k - 1], .mode = int(k % 3 == 0 ? 3 : 0)};
            engine.setSkin(source);
            engine.drawEdgesInBands = false;
            engine.renderWindow(1, true);
            const auto whole = shownPixels(w);
            engine.drawEdgesInBands = true;
            engine.renderWindow(1, true);
            // Banded drawing must match whole drawing exactly, with no tolerance.
            EXPECT_EQ(largestChannelDifference(whole, shownPixels(w)), 0) << width << "x" << height << ", skin " << k;
        }
        DestroyWindow(w);
    }
}

TEST_F(SkinEngineTest, PanelTintFollowsItsAlphaAndAGroupBoxKeepsItsTopRows) {
    HWND w = makeWindow(WS_VISIBLE, 300, 200);
    HWND panel = child(w, L"STATIC", 0, 10, 30, 120, 100);
    HWND group = child(w, L"BUTTON", BS_GROUPBOX, 150, 30, 120, 100, L"");
    engine.setSkin({.backgroundColour = draw::rgb(0, 0, 0), .mode = 4});
    engine.attachWindow(w);
    engine.attachContainer(panel, {.fillColour = draw::rgb(240, 240, 240), .fillAlpha = 100});
    // The group box gets a full-alpha fill. Its checks below show where that fill stops.
    engine.attachContainer(group, {.fillColour = draw::rgb(240, 240, 240), .fillAlpha = 255});
    engine.renderWindow(1, false);
    // Each capture is released straight after reading its red channel, so the capture cache does
    // not grow.
    auto red = [&](HWND h, int x, int y) {
        HDC capture = engine.captureBackground(h, RECT{0, 0, 120, 100});
        const int r = GetRValue(GetPixel(capture, x, y));
        engine.releaseCaptureDC(capture);
        return r;
    };
    // The expected red follows 240 * alpha / 255: 255 gives 240, 100 gives 94 and 0 gives 0.
    for (auto [alpha, expected] : {std::pair{255, 240}, {100, 94}, {0, 0}}) {
        engine.setContainerAlpha(panel, alpha);
        EXPECT_NEAR(red(panel, 60, 50), expected, 3) << "alpha " << alpha;
    }
    EXPECT_EQ(red(group, 60, 2), 0);    // above the rounded outline: the skin untinted
    EXPECT_EQ(red(group, 60, 50), 240); // inside it: the fill
    EXPECT_EQ(red(group, 0, 98), 0);    // outside a rounded corner
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, PageStripItemsSelectionAndGaps) {
    HWND w = makeWindow(WS_VISIBLE, 472, 200);
    HWND host = child(w, L"STATIC", SS_NOTIFY, 16, 72, 456, 42);
    engine.attachWindow(w);
    PageStrip strip(engine);
    // Items are 70 wide. The rectangles checked below show a 2-pixel margin and a 3-pixel gap.
    ASSERT_TRUE(strip.attach(host, {.itemWidth = 70, .itemStyle = 2, .frameStyle = 2, .colour = 0xF0F0F0, .alpha = 0}));
    for (const wchar_t* text : {L"主持人专用", L"MC喊麦专用", L"搞笑类音效", L"人物类音效", L"生活类音效", L"自定义音效"})
        strip.addItem(text);
    std::vector<int> calls;
    strip.setChangeHandler([&calls](int item) { calls.push_back(item); });
    EXPECT_EQ(strip.selectedItem(), 1); // the first item added is selected before any click
    for (int k = 1; k <= 6; ++k) {
        const RECT r = strip.itemRect(k);
        // Item k spans [2 + 73(k-1), 72 + 73(k-1)). Item 1 is [2,72) and item 3 is [148,218), so x
        // = 150 hits item 3 and x = 73 falls in the gap [72,75).
        EXPECT_EQ(r.left, 2 + 73 * (k - 1));
        EXPECT_EQ(r.right, 72 + 73 * (k - 1));
    }
    // Two margins, six items and five gaps: 4 + 420 + 15 = 439.
    EXPECT_EQ(strip.stripWidth(), 4 + 6 * 70 + 5 * 3);
    // Messages go straight to the host window at y = 20, inside the 42-pixel strip height.
    auto press = [host](int x) { SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 20)); };
    press(150); // item 3
    press(150); // the selected item again: reported, nothing changes
    press(73);  // the gap between items 1 and 2
    // A press on the selected item is reported again, and a press in a gap is reported as 0 while
    // the selection stays on item 3.
    EXPECT_EQ(calls, (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(strip.selectedItem(), 3);
    // An item number past the sixth gives an empty rectangle.
    EXPECT_EQ(strip.itemRect(9).right, 0);
    DestroyWindow(w);
}

TEST_F(SkinEngineTest, HandleCountsStayFlatOverHoversAndPageSwitches) {
    HWND w = makeWindow(0, 472, 658);
    HWND panel = child(w, L"STATIC", 0, 16, 88, 440, 360);
    std::vector<HWND> buttons;
    // A 6 x 6 grid: column i % 6 at x = 8 + 72 * column, row i / 6 at y = 30 + 40 * row, on the 64
    // x 32 buttons.
    for (int i = 0; i < 36; ++i)
        buttons.push_back(child(panel, L"BUTTON", BS_PUSHBUTTON, 8 + (i % 6) * 72, 30 + (i / 6) * 40, 64, 32, L"大家好"));
    HWND host = child(w, L"STATIC", SS_NOTIFY, 16, 72, 456, 42);
    engine.setSkin({.image = solid(472, 600, 0xFF4080C0), .mode = 0});
    engine.setControlTransparency(true, 0);
    engine.attachWindow(w, {.resizable = false});
    engine.attachContainer(panel, {.fillColour = 0xF0F0F0, .fillAlpha = 100});
    PageStrip strip(engine);
    strip.attach(host, {.itemWidth = 70, .itemStyle = 2, .frameStyle = 2, .colour = 0xF0F0F0, .alpha = 0});
    for (int k = 0; k < 6; ++k) strip.addItem(L"页");
    engine.renderWindow(1, true);
    auto hover = [&](int times) {
        // Walks the 36 buttons in turn, alternating hot and not hot, so each repaint changes the
        // look.
        for (int i = 0; i < times; ++i) engine.repaintButton(buttons[static_cast<size_t>(i % 36)], 0, i % 2 == 0);
    };
    auto switchPages = [&](int times) {
        for (int i = 0; i < times; ++i) {
            // Cycles through items 1..6, hides and shows the panel in turn, and forces the window
            // to paint before the next step.
            strip.selectItem(1 + i % 6);
            ShowWindow(panel, i % 2 ? SW_HIDE : SW_SHOWNA);
            UpdateWindow(w);
        }
    };
    // The system's drawing caches fill once (about a hundred objects); only growth after that is a leak.
    hover(200);
    switchPages(20);
    // Baselines are taken after the warm-up, so only growth over the 11,000 later steps counts.
    const int gdiBefore = gdiHighWater(), userBefore = threadWindows();
    hover(10000);
    switchPages(1000);
    EXPECT_LE(gdiHighWater(), gdiBefore + 5);
    EXPECT_EQ(threadWindows(), userBefore);
    EXPECT_LE(engine.captureCount(), 1u); // at most the strip's composed picture is kept
    DestroyWindow(w);
}

// ---- skin pictures from files, loaded off the window thread ----

// Runs the thread's message loop until no skin file is loading; false when that took too long.
bool settle(SkinEngine& engine) {
    // A 30-second deadline, so a stuck load fails the test rather than hanging it.
    const ULONGLONG end = GetTickCount64() + 30000;
    while (engine.skinLoading() && GetTickCount64() < end) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        // Waits up to 50 ms for new input, so the loop does not spin while the worker decodes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    // Answers false only when the deadline passed with a load still running.
    return !engine.skinLoading();
}

std::wstring writeTemp(const wchar_t* name, const Bytes& bytes) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    // A fixed prefix in the temp directory. CREATE_ALWAYS replaces any file left by an earlier
    // run.
    const std::wstring path = std::wstring(dir) + L"skin-engine-test-" + name;
    rt::UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    // Empty bytes still create an empty file. The missing-file case deletes it afterwards.
    EXPECT_TRUE(f && WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr));
    return path;
}

// An enhanced metafile whose frame is `side` pixels on a side, filled with one colour.
Bytes metafile(int side, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    // The screen's width in millimetres and in pixels gives the conversion from pixels to the
    // metafile frame's units.
    const int mmW = GetDeviceCaps(screen, HORZSIZE), pxW = GetDeviceCaps(screen, HORZRES);
    ReleaseDC(nullptr, screen);
    // frame = side * mm * 100 / pixels. For a 1,920-pixel screen 508 mm wide, a side of 100 gives
    // 2,645. The product goes through int64 because a side of 3,780,000 would overflow 32 bits.
    const LONG frame = LONG(int64_t(side) * mmW * 100 / pxW); // hundredths of a millimetre
    const RECT bounds{0, 0, frame, frame};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &bounds, nullptr);
    HBRUSH brush = CreateSolidBrush(colour);
    SelectObject(dc, brush);
    // The selected brush fills both shapes, so the whole square shows the one colour.
    Rectangle(dc, 0, 0, side, side);
    Ellipse(dc, 0, 0, side, side);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    DeleteObject(brush);
    // The first call asks for the size and the second copies that many bytes.
    Bytes bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
    DeleteEnhMetaFile(emf);
    return bytes;
}

TEST_F(SkinEngineTest, ASkinFileLoadsOnAWorkerAndIsAppliedByTheMessageLoop) {
    const std::wstring path = writeTemp(L"green.png", solid(40, 30, 0xFF30A050));
    int loaded = 0;
    engine.onSkinLoaded = [&] { ++loaded; };
    // Only a file name is given. The picture arrives later through the message loop, as settle
    // drives it.
    engine.setSkin({.fileName = path, .mode = 3});
    EXPECT_EQ(loaded, 0); // nothing changes until the loop delivers the picture
    ASSERT_TRUE(settle(engine));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(engine.backgroundColour, draw::rgb(0x30, 0xA0, 0x50));
    // No accent was given, so the default accent is kept even though the background came from the
    // picture.
    EXPECT_EQ(engine.accentColour, 0xDDCA22u);
    EXPECT_EQ(engine.imageMode, 3);
    ASSERT_TRUE(engine.skinPicture());
    EXPECT_EQ(engine.skinPicture()->width(), 40);
    DeleteFileW(path.c_str());
}

TEST_F(SkinEngineTest, AChoiceMadeWhileAFileLoadsIsTheOneThatStays) {
    const std::wstring path = writeTemp(L"green2.png", solid(40, 30, 0xFF30A050));
    int loaded = 0;
    engine.onSkinLoaded = [&] { ++loaded; };
    engine.setSkin({.fileName = path, .mode = 0});
    // The second choice comes before the file has been delivered. The file's result must then be
    // dropped, and onSkinLoaded must never fire for it.
    engine.setSkin({.image = solid(20, 20, 0xFFC04020), .mode = 0});
    ASSERT_TRUE(settle(engine));
    EXPECT_EQ(loaded, 0);
    // The red picture's colour, not the green file's, stays.
    EXPECT_EQ(engine.backgroundColour, draw::rgb(0xC0, 0x40, 0x20));
    DeleteFileW(path.c_str());
}

TEST_F(SkinEngineTest, FilesThatAreNoPictureOrTooLargeLeaveThePlainFace) {
    // Headers alone: a TIFF page of 8000 x 6000, a JPEG frame of 12000 x 10000 behind a stray byte, a JPEG
    // whose size cannot be read, and a file that is not there.
    const Bytes tiff{std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}, std::byte{8}, std::byte{0},
                     std::byte{0}, std::byte{0}, std::byte{2}, std::byte{0}, std::byte{0}, std::byte{1},
                     std::byte{4}, std::byte{0}, std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0},
                     std::byte{0x40}, std::byte{0x1F}, std::byte{0}, std::byte{0}, std::byte{1}, std::byte{1},
                     std::byte{4}, std::byte{0}, std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0},
                     std::byte{0x70}, std::byte{0x17}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                     std::byte{0}, std::byte{0}};
    // Builds Bytes from plain ints, so the headers can be written as numbers.
    auto fromInts = [](std::initializer_list<int> v) {
        Bytes b;
        for (int x : v) b.push_back(std::byte(x));
        return b;
    };
    const Bytes strayJpeg = fromInts({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0x3A, 0xFF, 0xC0, 0, 11, 8, 0x27, 0x10,
                                      0x2E, 0xE0, 1, 1, 0x11, 0, 0xFF, 0xD9});
    const Bytes cutJpeg = fromInts({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xDA, 0, 2});
    for (const auto& [name, bytes] : {std::pair{L"big.tif", tiff}, std::pair{L"stray.jpg", strayJpeg},
                                      std::pair{L"cut.jpg", cutJpeg}, std::pair{L"missing.png", Bytes()}}) {
        SCOPED_TRACE(testing::Message() << name);
        std::wstring path = writeTemp(name, bytes);
        // The empty entry stands for a file that does not exist, so its just-written file is
        // removed again.
        if (bytes.empty()) DeleteFileW(path.c_str());
        // A real picture is set first, so the checks show that the failed load reset the face
        // rather than kept the one before.
        engine.setSkin({.image = solid(20, 20, 0xFFC04020), .mode = 0});
        engine.setSkin({.fileName = path, .mode = 0});
        ASSERT_TRUE(settle(engine));
        EXPECT_FALSE(engine.skinPicture());
        EXPECT_EQ(engine.backgroundColour, GetSysColor(COLOR_BTNFACE));
        DeleteFileW(path.c_str());
    }
}

TEST_F(SkinEngineTest, AMetafileIsDrawnAtTheSizeItCanShowNotItsFrame) {
    // A side of 3,780,000 pixels is far beyond any screen, so the decode must pick a smaller size
    // than the frame asks for.
    const Picture p = decodePicture(metafile(3'780'000, RGB(0x30, 0xA0, 0x60)));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isMetafile());
    EXPECT_LE(p->width(), GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_LE(p->height(), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EXPECT_NEAR(p->width(), p->height(), 2); // its shape kept
    const draw::Argb middle = p->pixel(p->width() / 2, p->height() / 2);
    // draw::Argb keeps red in bits 16-23, so RGB(0x30, 0xA0, 0x60) reads back as 0x30A060 once the
    // alpha byte is masked off.
    EXPECT_EQ(middle & 0xFFFFFF, 0x30A060u);
}

TEST_F(SkinEngineTest, AnEngineGoneWhileAFileLoadsWaitsForItsWorker) {
    // A larger picture than in the other tests, so the worker is more likely to still be decoding
    // when its engine goes.
    const std::wstring path = writeTemp(L"green3.png", solid(400, 300, 0xFF30A050));
    for (int i = 0; i < 5; ++i) {
        SkinEngine other;
        other.setSkin({.fileName = path, .mode = 0});
    } // each goes with its worker still decoding, or just done: joined, its picture freed, nothing delivered
    DeleteFileW(path.c_str());
}

} // namespace
} // namespace skin
