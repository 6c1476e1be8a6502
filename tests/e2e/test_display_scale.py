"""The program at the display scales users run: the whole skinned window follows the DPI the prefix's registry
gives (HKCU\\Control Panel\\Desktop LogPixels), and a move to a monitor of another scale (WM_DPICHANGED) lays it
out again. Looked at on a virtual screen large enough for 200 %."""
import os
import subprocess
import time

import numpy as np
import pytest

import harness
import screen
from board_input import catalogue, xdotool

W96, H96 = 472, 658
SCREEN_W, SCREEN_H = 2000, 1500


def scaled(v, dpi):
    """A 96-DPI coordinate at `dpi`, rounded half away from zero as the program rounds edges."""
    p = v * dpi
    return (p + 48) // 96 if p >= 0 else -((-p + 48) // 96)


@pytest.fixture(scope="module")
def big_display():
    """A display with room for the window at 200 %."""
    with harness.PrivateDisplay(SCREEN_W, SCREEN_H) as display:
        yield display


@pytest.fixture(scope="module")
def scaled_prefix(tmp_path_factory, big_display):
    """A copy of the test prefix (with its font mapping) whose display DPI the tests set."""
    path = harness.copy_prefix(tmp_path_factory.mktemp("dpi") / "prefix")
    yield path
    harness.stop_prefix(path)


def start(tmp_path, prefix, display, monkeypatch, dpi):
    monkeypatch.setenv("DISPLAY", display)
    harness.set_display_dpi(prefix, dpi)
    p = harness.Program(tmp_path, prefix=prefix)
    p.start()
    return p


def shot(path):
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", str(path)], check=True)
    s = screen.Screen()
    try:
        return s.grab(0, 0, SCREEN_W, SCREEN_H)
    finally:
        s.close()


def ink_box(image, rect, inset):
    """The bounding box (x0, y0, x1, y1, relative to rect) of the dark caption pixels inside a control, its
    outline left out; None when there are none."""
    x, y, w, h = rect
    area = image[y + inset:y + h - inset, x + inset:x + w - inset].astype(int)
    dark = np.argwhere(area.max(axis=2) < 90)
    if not len(dark):
        return None
    (y0, x0), (y1, x1) = dark.min(axis=0), dark.max(axis=0)
    return x0 + inset, y0 + inset, x1 + inset, y1 + inset


@pytest.mark.parametrize("dpi", [96, 120, 144, 192])
def test_the_whole_window_follows_the_displays_dpi(tmp_path, scaled_prefix, big_display, monkeypatch, dpi):
    p = start(tmp_path, scaled_prefix, big_display, monkeypatch, dpi)
    try:
        info = p.wait_main()
        left, top, width, height = info["rect"]
        assert abs(width - scaled(W96, dpi)) <= 1 and abs(height - scaled(H96, dpi)) <= 1, info["rect"]
        controls = p.controls()
        buttons = {c["text"]: c for c in controls if c["class"] == "Button"}
        # A board button and the stop button where the layout puts them, scaled edge by edge.
        first = buttons["大家好"]
        board = next(c for c in controls if c["class"] == "SysTabControl32")
        assert abs(board["rect"][0] - scaled(16, dpi)) <= 1 and abs(board["rect"][2] - (scaled(456, dpi) - scaled(16, dpi))) <= 1
        stop = buttons["停止播放"]
        assert [abs(a - b) <= 1 for a, b in zip(stop["rect"], [scaled(368, dpi), scaled(464, dpi),
                                                              scaled(456, dpi) - scaled(368, dpi),
                                                              scaled(528, dpi) - scaled(464, dpi)])] == [True] * 4
        # The channel list opens as wide as its box and as tall as the layout's list, with rows for its font.
        combo = next(c for c in controls if c["class"] == "ComboBox")
        assert abs(combo["rect"][2] - (scaled(352, dpi) - scaled(104, dpi))) <= 1
        dropped = combo["dropped"]
        assert abs(dropped[2] - combo["rect"][2]) <= 1, (dropped, combo["rect"])
        assert scaled(180, dpi) <= dropped[3] <= scaled(230, dpi), dropped  # a 200-pixel list at 96 DPI
        assert combo["itemHeight"] >= scaled(12, dpi), combo["itemHeight"]

        # Every caption on the first page and below the board sits inside its button, on one line.
        time.sleep(1.0)
        image = shot(tmp_path / f"scaled-{dpi}.png")
        line = scaled(12, dpi)
        inset = scaled(3, dpi)
        page = {c for pg, c in catalogue().values() if pg == 1}
        looked = 0
        for text, c in buttons.items():
            if not c["visible"] or not (text in page or text in ("停止播放", "官方淘宝", "官方网站")):
                continue
            x, y, w, h = c["rect"]
            box = ink_box(image, (left + x, top + y, w, h), inset)
            assert box is not None, f"{text!r}: no caption at {dpi} DPI"
            x0, y0, x1, y1 = box
            assert x0 > inset and x1 < w - inset - 1, f"{text!r}: caption cut at the sides ({box}, {w}x{h})"
            assert y0 > inset and y1 < h - inset - 1, f"{text!r}: caption cut at the bottom or top ({box}, {w}x{h})"
            assert y1 - y0 + 1 <= line * 1.5, f"{text!r}: caption on more than one line ({box}, line {line})"
            looked += 1
        assert looked >= 30

        # A click where the scaled layout puts a button sounds its clip.
        x, y, w, h = first["rect"]
        xdotool("mousemove", left + x + w // 2, top + y + h // 2, "click", 1)
        p.wait_heard(0.5)
        assert p.close() == 0
    finally:
        p.kill()
    p.check_faults()


def test_a_move_to_a_monitor_of_another_scale_lays_the_window_out_again(tmp_path, scaled_prefix, big_display,
                                                                          monkeypatch):
    p = start(tmp_path, scaled_prefix, big_display, monkeypatch, 96)
    try:
        p.wait_main()
        before = {c["text"]: c for c in p.controls() if c["class"] == "Button"}
        # Three changes in quick series, ending at 192 DPI at the rectangle the system suggests.
        suggested = [100, 60, 100 + scaled(W96, 192), 60 + scaled(H96, 192)]
        p.driver("dpichanged", harness.MAIN_CAPTION, 144, 300, 200, 300 + 708, 200 + 987)
        p.driver("dpichanged", harness.MAIN_CAPTION, 120, 300, 200, 300 + 590, 200 + 823)
        moved = p.driver("dpichanged", harness.MAIN_CAPTION, 192, *suggested)[0]
        assert moved["rect"] == [100, 60, suggested[2] - 100, suggested[3] - 60]
        after = {c["text"]: c for c in p.controls() if c["class"] == "Button"}
        for text in ("大家好", "停止播放", "官方网站"):
            bx, by, bw, bh = before[text]["rect"]
            ax, ay, aw, ah = after[text]["rect"]
            assert abs(ax - 2 * bx) <= 1 and abs(ay - 2 * by) <= 1, (text, before[text]["rect"], after[text]["rect"])
            assert abs(aw - 2 * bw) <= 1 and abs(ah - 2 * bh) <= 1, (text, before[text]["rect"], after[text]["rect"])
        # Painted at its new size: the skin reaches the bottom right of the larger window.
        time.sleep(1.0)
        image = shot(tmp_path / "dpichanged-192.png")
        mean, spread = screen.region_stats(image, suggested[2] - 60, suggested[3] - 40, 40, 20)
        assert mean.sum() > 150, f"the enlarged window is not painted there: {mean}"
        assert p.close() == 0
    finally:
        p.kill()
    p.check_faults()


def test_the_hotkey_dialog_and_the_options_menu_follow_the_windows_scale(tmp_path, scaled_prefix, big_display,
                                                                          monkeypatch):
    """At 192 DPI a board button's hotkey dialog and the caption strip's options menu are those of 96 DPI at twice
    the size: the dialog and its field edge by edge, the menu's rows with the window's text."""
    from board_input import Board
    from dialogs_input import no_window, wait_window
    from now_playing import OPTIONS, popup_menus
    seen = {}
    for dpi in (96, 192):
        run = tmp_path / f"dpi{dpi}"
        run.mkdir()
        p = start(run, scaled_prefix, big_display, monkeypatch, dpi)
        try:
            board = Board(p)
            caption = "修改快捷键:" + "大家好"
            # A right click that lands while the board is still busy starting is lost, as a user's would be: again.
            for _ in range(3):
                board.click("大家好", button=3, cls="Button")
                if p.driver("wait", caption, 4000, check=False):
                    break
            dialog = wait_window(p, caption)["rect"]
            field = p.driver("hotkey", caption)[0]["rect"]
            p.driver("press", caption, "取消")
            assert harness.wait_until(lambda: no_window(p, caption), 5)
            board.click_at(scaled(OPTIONS[0], dpi), scaled(OPTIONS[1], dpi))
            menus = harness.wait_until(lambda: popup_menus(p), 5)
            assert menus, f"the options menu did not open at {dpi} DPI"
            seen[dpi] = (dialog, field, menus[0]["rect"])
            xdotool("key", "Escape")
            assert harness.wait_until(lambda: not popup_menus(p), 5)
            assert p.close() == 0
        finally:
            p.kill()
        p.check_faults()
    (dialog96, field96, menu96), (dialog192, field192, menu192) = seen[96], seen[192]
    assert all(abs(b - 2 * a) <= 2 for a, b in zip(dialog96[2:], dialog192[2:])), (dialog96, dialog192)
    assert all(abs(b - 2 * a) <= 2 for a, b in zip(field96, field192)), (field96, field192)
    # The menu's width and rows come from its text at the window's scale; the system keeps a few pixels of each
    # row's margin and of the menu's frame at their 96-DPI size (rows of 18 and 32 pixels here), so the ratio is
    # a little under two.
    assert 1.8 * menu96[2] <= menu192[2] <= 2.2 * menu96[2], (menu96, menu192)
    assert 1.7 * menu96[3] <= menu192[3] <= 2.2 * menu96[3], (menu96, menu192)
