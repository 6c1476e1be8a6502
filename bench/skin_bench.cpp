// Skinned window painting: a full render of a window of the main window's
// size with the default skin, and the repaint of one caption button's hover
// step, each against a plain BitBlt of the same area in the same run.
// Usage: skin_bench <skin picture> [<another skin picture> <a large custom picture>]
#include "draw/GdiplusRuntime.h"
#include "draw/PathShapes.h"
#include "skin/PageStrip.h"
#include "skin/SkinEngine.h"

#include <windows.h>

#include "bench/BenchClock.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::now;
using bench::percentile;

// Median and 99th percentile, in milliseconds, of one set of timed runs.
struct Figures {
    double median, p99;
};

// Runs the work `runs` times and times each run on its own. The clock difference is scaled by
// 1000, so each sample is in milliseconds. With 20 runs, the median and 99th percentile come from
// those 20 samples.
Figures time(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t = now();
        work();
        // GDI batches drawing calls on the calling thread. Flushing before reading the clock
        // charges the queued drawing to the run that issued it, not to the next one.
        GdiFlush();
        ms.push_back((now() - t) * 1000.0);
    }
    return {percentile(ms, 0.5), percentile(ms, 0.99)};
}

// Prints both figures of `f` and each one divided by the same figure of `reference`. For example,
// a 0.9 ms median against a 0.3 ms reference median prints 3.0x.
void print(const char* what, Figures f, Figures reference) {
    std::printf("%-44s median %7.3f ms (%5.1fx), 99th percentile %7.3f ms (%5.1fx)\n", what, f.median,
                f.median / reference.median, f.p99, f.p99 / reference.p99);
}

} // namespace

// Only the first skin picture is required. The second picture and the large custom picture are
// read only when both are given (argc of at least 4).
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skin_bench <skin picture>\n");
        return 2;
    }
    // GDI+ is started before the engine exists and shut down after the inner block ends, so the
    // engine is destroyed while GDI+ is still running.
    const uintptr_t token = draw::startGdiplus();
    {
        skin::SkinEngine engine;
        // The engine is given the same token that is shut down at the end. It is cleared again
        // just before the engine goes out of scope.
        engine.gdiplusToken = token;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SkinBench";
        // The class uses DefWindowProcW, so the window has no message handling of its own beyond
        // what the engine adds when it attaches.
        RegisterClassW(&wc);
        // A visible popup of 472 x 658 at (100, 50). Every blit area below is measured in this
        // window's client coordinates.
        HWND hwnd = CreateWindowExW(0, L"SkinBench", L"鸣川声板,支持多通道选择播放，支持音量大小调节！",
                                    WS_POPUP | WS_MINIMIZEBOX | WS_VISIBLE, 100, 50, 472, 658, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        // The raw picture bytes are read once and reused by setSkin, the decode timing and the
        // skin switching below.
        const skin::Bytes picture = skin::readImageFile(argv[1]);
        const skin::SkinSource source{.image = picture, .backgroundColour = GetSysColor(COLOR_BTNFACE),
                                      .accentColour = 0x51AE51, .mode = 0};
        // Timed before any window is attached, so the printed figure is labelled as having no
        // window shown.
        const Figures setSkin = time(20, [&] { engine.setSkin(source); });
        // One decoded copy is kept for the average-colour timing. The timed decodes on the next
        // line throw their results away.
        const skin::Picture decoded = skin::decodePicture(picture);
        const Figures decode = time(20, [&] { skin::decodePicture(picture); });
        const Figures average = time(20, [&] { skin::averageColour(decoded.get()); });
        engine.setControlTransparency(true, 0);
        // The board: a panel with two pages of 36 buttons, the second hidden.
        HWND panel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 16, 88, 440, 360, hwnd, nullptr,
                                     wc.hInstance, nullptr);
        // Two pages of 36 board buttons each. Only page 0 is created visible; page 1 starts
        // hidden.
        std::vector<HWND> pages[2];
        HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        // A 6 x 6 grid with a 72 px column pitch and a 40 px row pitch, starting at (8, 32) in the
        // panel. For example, i = 7 lands in column 1, row 1, at (80, 72).
        for (int page = 0; page < 2; ++page)
            for (int i = 0; i < 36; ++i) {
                HWND b = CreateWindowExW(0, L"BUTTON", L"掌声雷动", WS_CHILD | (page ? 0 : WS_VISIBLE) | BS_PUSHBUTTON,
                                         8 + (i % 6) * 72, 32 + (i / 6) * 40, 64, 32, panel, nullptr, wc.hInstance,
                                         nullptr);
                SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
                pages[page].push_back(b);
            }
        // Attaching is timed once, not repeated, since it can only be done once per window.
        const double attachStart = now();
        engine.attachWindow(hwnd, {.resizable = false});
        engine.attachContainer(panel, {.fillColour = GetSysColor(COLOR_BTNFACE), .fillAlpha = 100});
        const double attachMs = (now() - attachStart) * 1000.0;
        engine.addCaptionButton(hwnd, {}, L"换皮肤", [] {});
        // Renders once before any blit, so the back buffer already holds a full frame when the
        // plain BitBlt baselines copy from it.
        engine.renderWindow(1, true);

        // One screen DC serves every blit below. It is released after the page switches.
        HDC screen = GetDC(hwnd);
        const HDC buffer = engine.window(1)->backBuffer.dc();
        const Figures blitWindow = time(300, [&] { BitBlt(screen, 0, 0, 472, 658, buffer, 0, 0, SRCCOPY); });
        // A 38 x 18 area at (433, 1), the same area size as the caption button whose hover step is
        // timed below.
        const Figures blitCell = time(300, [&] { BitBlt(screen, 433, 1, 38, 18, buffer, 433, 1, SRCCOPY); });
        const Figures render = time(100, [&] { engine.renderWindow(1, true); });
        int step = 0;
        // The last argument cycles through 30, 60, … 240 as `step` runs 0…7 modulo 8, so
        // consecutive runs never draw the same value. For example, step 5 gives 30 × 6 = 180.
        const Figures hover = time(300, [&] {
            engine.drawCaptionButton(1, 3, false, false, 30 * (1 + step++ % 8));
        });
        // Forces the window and all its children, the board included, to paint synchronously
        // before the board timings start.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // The panel sits at (16, 88) and button 0 at (8, 32) inside it, giving (24, 120) on the
        // window. The area has the same 64 x 32 size as button 5, which is timed below.
        const Figures blitButton = time(300, [&] { BitBlt(screen, 24, 120, 64, 32, buffer, 24, 120, SRCCOPY); });
        int hot = 0;
        {
            // One capture of button 5's background serves as the target for the text and fill
            // timings. It is released after both have run.
            HDC cap = engine.captureBackground(pages[0][5], RECT{0, 0, 64, 32});
            // The Graphics, format and brush are created inside each run, so their setup counts as
            // part of the text cost.
            const Figures textOnly = time(200, [&] {
                draw::Graphics g;
                g.create(cap);
                draw::StringFormat f;
                f.create();
                draw::Brush ink;
                ink.createSolid(0xFF000000);
                g.drawString(L"掌声雷动", engine.font(L"宋体", 12, 0), {0, 2, 64, 32}, f, ink);
            });
            // Five translucent vertical gradients, each filled into a 63 x 31 rounded rectangle of
            // radius 5.
            const Figures fillsOnly = time(200, [&] {
                draw::Graphics g;
                g.create(cap);
                for (int k = 0; k < 5; ++k) {
                    draw::Brush b;
                    b.createLinear({0, 0}, {0, 32}, 0x80FFFFFF, 0x10000000);
                    g.fillPath(b, draw::makePath(draw::addRoundedRect, 0, 0, 63, 31, 5));
                }
            });
            // Each run captures the background and releases it again, measuring the capture on its
            // own.
            const Figures captureOnly = time(200, [&] { engine.releaseCaptureDC(engine.captureBackground(pages[0][5], RECT{0, 0, 64, 32})); });
            engine.releaseCaptureDC(cap);
            std::printf("button parts: text %.3f ms, five gradient fills %.3f ms, capture %.3f ms\n", textOnly.median,
                        fillsOnly.median, captureOnly.median);
        }
        // `hot` alternates true and false, so each repaint changes the button's state from the run
        // before.
        const Figures buttonHover = time(300, [&] { engine.repaintButton(pages[0][5], 0, hot++ % 2 == 0); });
        const Figures blitPanel = time(300, [&] { BitBlt(screen, 16, 88, 440, 360, buffer, 16, 88, SRCCOPY); });
        int shown = 0;
        // Hides the shown page's 36 buttons and shows the other 36. SW_SHOWNA shows them without
        // activating them, and the synchronous redraw puts their painting inside the timed span.
        auto switchPage = [&] {
            for (HWND b : pages[shown]) ShowWindow(b, SW_HIDE);
            shown = 1 - shown;
            for (HWND b : pages[shown]) ShowWindow(b, SW_SHOWNA);
            RedrawWindow(panel, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        };
        // Each button drawing its own face, as before faces were shared, against the shared faces, in turns
        // so that both see the same load.
        std::vector<double> own, shared;
        // 60 switches alternate the two modes: even i uses shared faces and odd i uses own faces,
        // giving 30 samples each.
        for (int i = 0; i < 60; ++i) {
            engine.shareButtonFaces = i % 2 == 0;
            const double t = now();
            switchPage();
            GdiFlush();
            (engine.shareButtonFaces ? shared : own).push_back((now() - t) * 1000.0);
        }
        // Shared faces are restored for everything that follows.
        engine.shareButtonFaces = true;
        // Built from the collected samples directly, because these runs were timed inline rather
        // than through time().
        const Figures pageSwitch{percentile(shared, 0.5), percentile(shared, 0.99)};
        const Figures pageSwitchOwn{percentile(own, 0.5), percentile(own, 0.99)};
        ReleaseDC(hwnd, screen);
        std::printf("plain BitBlt of the window (472 x 658):      median %7.3f ms, 99th percentile %7.3f ms\n",
                    blitWindow.median, blitWindow.p99);
        print("full render of the window, ratio to the blit:", render, blitWindow);
        std::printf("plain BitBlt of a caption button (38 x 18):  median %7.3f ms, 99th percentile %7.3f ms\n",
                    blitCell.median, blitCell.p99);
        print("hover step of the close button, ratio:", hover, blitCell);
        print("hover step of the close button, to window blit:", hover, blitWindow);
        std::printf("plain BitBlt of a board button (64 x 32):   median %7.3f ms, 99th percentile %7.3f ms\n",
                    blitButton.median, blitButton.p99);
        print("hover repaint of one board button, ratio:", buttonHover, blitButton);
        std::printf("plain BitBlt of the board (440 x 360):      median %7.3f ms, 99th percentile %7.3f ms\n",
                    blitPanel.median, blitPanel.p99);
        print("page switch (36 buttons out, 36 in), ratio:", pageSwitch, blitPanel);
        print("  the same, each button drawing its own face:", pageSwitchOwn, blitPanel);
        std::printf("attaching the window and the board (72 buttons): %.1f ms\n", attachMs);
        print("setting the default skin (no window shown):", setSkin, blitWindow);
        // Both the second picture and the large one must be given for these two timings.
        if (argc >= 4) {
            // Skin changes with the window shown: each re-renders it.
            const skin::Bytes other = skin::readImageFile(argv[2]);
            int which = 0;
            // `which` alternates the two built-in pictures, 0 giving the first and 1 the second.
            // Each change is followed by an UpdateWindow, so the repaint is timed too.
            const Figures switching = time(20, [&] {
                engine.setSkin({.image = which++ % 2 ? other : picture, .mode = 0});
                UpdateWindow(hwnd);
            });
            const std::wstring large = argv[3];
            // The file loads on a worker; the window thread only starts it, then runs its loop until it is shown.
            std::vector<double> blocked;
            // Each of the 5 runs spans from starting the load until the window has updated.
            // `blocked` keeps only the time spent inside the setSkin call itself.
            const Figures custom = time(5, [&] {
                const double t = now();
                engine.setSkin({.fileName = large, .mode = 0});
                blocked.push_back((now() - t) * 1000.0);
                // Messages are pumped while the skin is loading. Each wait returns after at most 5
                // ms or on new input, so the window thread keeps dispatching while the worker
                // runs.
                while (engine.skinLoading()) {
                    MSG m;
                    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
                    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
                }
                UpdateWindow(hwnd);
            });
            print("switching between two built-in skins, ratio to a full render:", switching, render);
            print("applying a 4000 x 3000 custom JPEG until shown, ratio to a full render:", custom, render);
            // A percentile of 1.0 is the largest sample.
            std::printf("  of which the window thread was busy choosing it: median %.3f ms, largest %.3f ms\n",
                        percentile(blocked, 0.5), percentile(blocked, 1.0));
        }
        print("  of which decoding the picture:", decode, blitWindow);
        print("  of which its average colour:", average, blitWindow);
        DestroyWindow(hwnd);
        // Cleared before the engine leaves scope. The token itself is shut down once, by
        // shutdownGdiplus below.
        engine.gdiplusToken = 0;
    }
    draw::shutdownGdiplus(token);
    return 0;
}
