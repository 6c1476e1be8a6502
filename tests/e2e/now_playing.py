"""Helpers for the playing-clip display and the options menu: a long steady clip put in place of a built-in
one, areas of the board read from the screen, and the caption strip's options menu driven by real input."""
import time
import wave

import numpy as np

import harness
import screen
from board_input import catalogue, xdotool

OPTIONS = (393 - 27, 10)  # the options caption button: one pitch left of the shirt
NEUTRAL = (200, 45)       # a point of the window over the skin picture alone, where the pointer hovers nothing
HOTKEY_CLIP, HOTKEY_STOP = "ctrl+shift+a", "ctrl+shift+s"
HOTKEYS = {"btn17": "65,3", "btn_stop": "83,3"}
MENU_ENTRIES = 7  # 停止时淡出, 结束前提醒, 显示播放进度, 响度均衡, 导出自定义音效…, 导入自定义音效…, 快捷键一览…
LOUDNESS_ENTRY = 3  # 响度均衡, counted from 0


def steady_clip(program, number, seconds=12.0, level=0.5, rate=44100):
    """Replaces the clip of 按钮_音效{number} by a steady 440 Hz tone (a WAV: the library reads the content,
    not the name), so that its level over time is easy to follow in the capture."""
    t = np.arange(int(seconds * rate)) / rate
    tone = (level * 32767 * np.sin(2 * np.pi * 440 * t)).astype("<i2")
    path = program.dir / "data" / "music" / (catalogue()[number][1] + ".mp3")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.repeat(tone, 2).tobytes())


def grab(board, rect):
    """An area of the window (window coordinates) as (h, w, 3) int."""
    x, y, w, h = rect
    s = screen.Screen()
    try:
        return s.grab(board.left + x, board.top + y, w, h).astype(int)
    finally:
        s.close()


def red_pixels(area):
    r, g, b = area[..., 0], area[..., 1], area[..., 2]
    return int(((r > 160) & (g < 110) & (b < 110) & (r - g > 80)).sum())


def hover_nothing(board):
    xdotool("mousemove", board.left + NEUTRAL[0], board.top + NEUTRAL[1])
    time.sleep(0.3)


def popup_menus(program):
    return [w for w in program.driver("windows") if w["class"] == "#32768" and w["visible"]]


def open_options(board):
    board.click_at(*OPTIONS)
    menus = harness.wait_until(lambda: popup_menus(board.p), 5)
    assert menus, "the options menu did not open"
    return menus[0]["rect"]


def open_submenu(board, entry, keys=False):
    """Opens the options menu and its `entry`-th submenu, with the pointer resting on the entry (no choice of
    the submenu highlighted) or by keyboard; returns the submenu's screen rectangle."""
    x, y, w, h = open_options(board)
    if keys:
        for _ in range(entry + 1):
            xdotool("key", "Down")
        xdotool("key", "Right")
    else:
        row = (h - 6) / MENU_ENTRIES
        xdotool("mousemove", x + w // 3, int(y + 3 + row * entry + row / 2))
    menus = harness.wait_until(lambda: len(popup_menus(board.p)) >= 2 and popup_menus(board.p), 5)
    assert menus and len(menus) >= 2, "the submenu did not open"
    time.sleep(0.5)
    # The submenu is the one that is not the first menu's rectangle (to its right).
    return max(menus, key=lambda m: m["rect"][0])["rect"]


def submenu_checks(rect, entries):
    """Which entries of a menu show a check mark: pixels that stand out from their row's colour in the mark
    column (dark on a plain row, light on the highlighted one)."""
    x, y, w, h = rect
    s = screen.Screen()
    try:
        image = s.grab(x, y, w, h).astype(int)
    finally:
        s.close()
    rows = np.array_split(image[3:h - 3, 2:18], entries)
    return [int((np.abs(row - np.median(row.reshape(-1, 3), axis=0)).sum(axis=2) > 200).sum()) > 6 for row in rows]


def choose_in_submenu(board, entry, choice):
    open_submenu(board, entry, keys=True)
    for _ in range(choice):
        xdotool("key", "Down")
    xdotool("key", "Return")
    harness.wait_until(lambda: not popup_menus(board.p), 5)


def close_menus(board):
    for _ in range(3):
        if not popup_menus(board.p):
            return
        xdotool("key", "Escape")
        time.sleep(0.3)


def choose_entry(board, entry):
    """Chooses the options menu's `entry`-th entry itself (a toggle) by keyboard."""
    open_options(board)
    for _ in range(entry + 1):
        xdotool("key", "Down")
    xdotool("key", "Return")
    harness.wait_until(lambda: not popup_menus(board.p), 5)
