"""Hotkeys a host can trust: a stored combination another program holds is marked on its button, named in its
tooltip and taken as soon as the other program lets go; the dialog names the button that holds a combination;
the custom buttons get keys through the list of all keys, kept over a restart. Real input through xdotool, the
sound heard in the captured output."""
import time

import numpy as np
import pytest

import harness
from audio_compare import mono, snr_db, align, reference, RATE
from board_input import Board, catalogue, xdotool
from dialogs_input import (LANGS, MOD_CONTROL, MOD_SHIFT, KeyHolder, OtherProgram, control_tooltip, message_box,
                           no_window, tooltips, wait_window)
from now_playing import grab, hover_nothing, open_options, popup_menus, red_pixels

CTRL_SHIFT = MOD_CONTROL | MOD_SHIFT
HOTKEYF_SHIFT, HOTKEYF_CONTROL = 1, 2
TAKEN = "（被其他程序占用，暂未生效）"
LIST_CAPTION = "快捷键一览"


@pytest.fixture(params=LANGS)
def program(request, tmp_path):
    p = harness.Program(tmp_path, lang=request.param)
    yield p
    p.kill()


def button(board, number):
    return board.control(catalogue()[number][1], cls="Button")


def corner(board, control):
    """The top right corner of a button, where the mark of a refused key is (window coordinates)."""
    x, y, w, h = control["rect"]
    return grab(board, (x + w - 16, y, 16, 14))


def heard(program, path, tmp_path, seconds=1.0):
    """How cleanly the file's first second was heard, at whatever gain it was played with (a custom
    button's file plays loudness-matched): the reference is scaled to what was heard first."""
    capture = mono(program.captured())
    head = mono(reference(path, tmp_path))[: int(seconds * RATE)]
    lag = align(capture, head)
    seg = capture[max(lag, 0): max(lag, 0) + len(head)]
    r = head[: len(seg)]
    gain = float(np.dot(seg, r) / np.dot(r, r)) if len(r) and np.dot(r, r) > 0 else 1.0
    return snr_db(capture, head * gain, lag)


def test_a_key_another_program_holds_is_marked_and_taken_when_it_lets_go(program, tmp_path):
    cat = catalogue()
    # 17 comes before 10 in the board's order: of the two, 17 gets the combination once it is free.
    stored = {"btn17": "65,3", "btn10": "65,3"}
    program.write_ini("xnKxConfig.ini", {"hotkey": stored})
    settings = program.dir / "xnKxConfig.ini"
    program.prepare()
    holder = KeyHolder(program, ord("A"), CTRL_SHIFT)
    notepad = None
    try:
        assert holder.held, "the helper could not take Ctrl+Shift+A"
        program.start()
        board = Board(program)
        board.show_page(1)
        board.refresh()
        b17, b10, b1 = button(board, 17), button(board, 10), button(board, 1)
        tips = tooltips(program)
        assert tips[b17["hwnd"]] == "快捷键:Ctrl + Shift + A" + TAKEN
        assert tips[b10["hwnd"]] == "快捷键:Ctrl + Shift + A" + TAKEN
        assert control_tooltip(board, b17) == "快捷键:Ctrl + Shift + A" + TAKEN
        hover_nothing(board)
        assert red_pixels(corner(board, b17)) >= 12, "no mark on the button whose key is taken"
        assert red_pixels(corner(board, b1)) == 0, "a mark on a button without a key"

        # Confirming the combination the button has: no message, nothing written.
        before = settings.read_bytes()
        caption = "修改快捷键:" + cat[17][1]
        for _ in range(3):
            board.click(cat[17][1], button=3, cls="Button")
            if program.driver("wait", caption, 4000, check=False):
                break
        field = program.driver("hotkey", caption)[0]
        assert (field["vk"], field["flags"]) == (65, HOTKEYF_CONTROL | HOTKEYF_SHIFT)
        program.driver("press", caption, "确定")
        assert message_box(program) is None
        assert no_window(program, caption)
        assert settings.read_bytes() == before

        notepad = OtherProgram(program)
        # The other program lets go: the board takes the key within the retry's two seconds.
        holder.release()
        start = time.monotonic()
        assert harness.wait_until(
            lambda: tooltips(program).get(b17["hwnd"]) == "快捷键:Ctrl + Shift + A", timeout=3, interval=0.1)
        taken_after = time.monotonic() - start
        notepad.keys("ctrl+shift+a")
        time.sleep(1.5)
    finally:
        holder.release()
        if notepad:
            notepad.close()
    hover_nothing(board)
    assert red_pixels(corner(board, b17)) == 0, "the mark stayed after the key was taken"
    # The later button with the same combination stays marked, its tooltip naming the button that has it.
    assert red_pixels(corner(board, b10)) >= 12
    assert tooltips(program)[b10["hwnd"]] == f"快捷键:Ctrl + Shift + A（被「{cat[17][1]}」占用，暂未生效）"

    # A combination another button holds is not taken from it: the message names the holder.
    caption = "修改快捷键:" + cat[1][1]
    for _ in range(3):
        board.click(cat[1][1], button=3, cls="Button")
        if program.driver("wait", caption, 4000, check=False):
            break
    program.driver("hotkey", caption, 65, HOTKEYF_CONTROL | HOTKEYF_SHIFT)
    program.driver("press", caption, "确定")
    box = message_box(program, 8000)
    assert box["title"] == "错误"
    text = [c["text"] for c in box["controls"] if "注册快捷键失败！" in c["text"]]
    assert text and text[0].index("注册快捷键失败！") < text[0].index(f"已被「{cat[17][1]}」使用")
    program.driver("press", "错误", "#1")
    program.driver("press", caption, "取消")
    assert no_window(program, caption)

    assert program.close() == 0
    assert program.ini("xnKxConfig.ini")["hotkey"] == stored
    path = harness.DIST / "data" / "music" / (cat[17][1] + ".mp3")
    assert heard(program, path, tmp_path) > 15, f"the key taken after {taken_after:.1f} s did not play the clip"


def open_list(board):
    """The list of keys through the options menu, by keyboard: its entry is the menu's last."""
    open_options(board)
    xdotool("key", "Up")
    xdotool("key", "Return")
    harness.wait_until(lambda: not popup_menus(board.p), 5)
    return wait_window(board.p, LIST_CAPTION)


def test_a_custom_button_gets_a_key_through_the_list_of_keys(program, tmp_path):
    cat = catalogue()
    clip = harness.DIST / "data" / "music" / (cat[2][1] + ".mp3")
    program.write_ini("xnKxConfig.ini", {"music": {"file1": program.windows_path(clip), "name1": "我的掌声"},
                                         "hotkey": {"btn_stop": "83,3"}})
    program.start()
    board = Board(program)
    window = open_list(board)
    x, y, w, h = window["rect"]
    # The rows, 15 pixels apart below the list's header: first the stop button's (beside the pages), then the
    # custom button's, which has no key yet. A click selects it; Enter opens its dialog.
    time.sleep(0.5)
    xdotool("mousemove", x + 200, y + 80, "click", 1)
    time.sleep(0.3)
    xdotool("key", "Return")
    caption = "修改快捷键:我的掌声"
    field = wait_window(program, caption)
    assert field
    assert program.driver("hotkey", caption)[0]["vk"] == 0
    program.driver("hotkey", caption, ord("C"), HOTKEYF_CONTROL | HOTKEYF_SHIFT)
    program.driver("press", caption, "确定")
    assert no_window(program, caption)
    assert program.ini("xnKxConfig.ini")["hotkey"] == {"btn_stop": "83,3", "custom1": "67,3"}
    program.driver("press", LIST_CAPTION, "关闭")
    assert no_window(program, LIST_CAPTION)

    notepad = OtherProgram(program)
    try:
        notepad.keys("ctrl+shift+c")
        time.sleep(1.5)
    finally:
        notepad.close()
    assert program.close() == 0
    assert heard(program, clip, tmp_path) > 15, "the custom button's key did not play its file"

    # After a restart the key is the custom button's again: the system refuses it to another program.
    program.start()
    board = Board(program)
    board.show_page(6)
    board.refresh()
    custom = board.control("我的掌声", cls="Button")
    assert tooltips(program)[custom["hwnd"]] == "快捷键:Ctrl + Shift + C"
    other = KeyHolder(program, ord("C"), CTRL_SHIFT)
    other.release()
    assert not other.held
    assert program.close() == 0
