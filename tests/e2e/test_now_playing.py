"""The playing clip on view and a stop that fades, with real pointer and keys: the playing button's progress
bar, the time left on the stop button, both red near the end and back to their resting look after it, the
page strip's marker while the playing page is hidden, the fade of a stop heard in the captured sound, and
the options menu that sets the fade and the warning."""
import subprocess
import time

import numpy as np
import pytest

import harness
import screen
from audio_compare import RATE, envelope, mono
from board_input import Board, catalogue, xdotool
from now_playing import (HOTKEY_CLIP, HOTKEY_STOP, HOTKEYS, choose_entry, choose_in_submenu, close_menus, grab,
                         hover_nothing, open_submenu, red_pixels, steady_clip, submenu_checks)

CLIP = 17  # on page 1, given the hotkey Ctrl+Shift+A


def bottom_rows(rect):
    """The band of a push button where its progress bar lies (the last rows inside its rounded body)."""
    x, y, w, h = rect
    return (x + 4, y + h - 8, w - 9, 5)


def upper_part(rect):
    x, y, w, h = rect
    return (x + 4, y + 2, w - 8, h - 10)


def lower_half(rect):
    x, y, w, h = rect
    return (x + 4, y + h // 2, w - 8, h // 2 - 4)


def start(program, play=None):
    program.write_ini("xnKxConfig.ini", {"hotkey": HOTKEYS, **({"play": play} if play else {})})
    program.start()
    board = Board(program)
    hover_nothing(board)
    return board


def test_progress_time_left_and_end_warning_then_the_resting_look(program):
    steady_clip(program, CLIP, seconds=12.0)
    board = start(program)
    button = board.control(catalogue()[CLIP][1], cls="Button")["rect"]
    stop = board.control("停止播放", cls="Button")["rect"]
    time.sleep(1.0)
    rest_button, rest_stop = grab(board, button), grab(board, stop)

    xdotool("key", HOTKEY_CLIP)
    program.wait_heard(1.5)
    bar_early, stop_early, top_early = grab(board, bottom_rows(button)), grab(board, stop), grab(board, upper_part(button))
    # The seconds count down on the stop button: its face changes at least twice in 2.5 s.
    s = screen.Screen()
    try:
        x, y, w, h = lower_half(stop)
        changes = s.watch(board.left + x, board.top + y, w, h, 2.5, interval=0.02)
    finally:
        s.close()
    program.wait_heard(4.5)
    bar_later, stop_later, top_later = grab(board, bottom_rows(button)), grab(board, stop), grab(board, upper_part(button))
    program.wait_heard(8.6)  # 3.4 s left: within the last 5 s
    bar_warning, stop_warning = grab(board, bottom_rows(button)), grab(board, lower_half(stop))

    # The bar grew from 1.5 s to 4.5 s (a quarter of the clip: a quarter of the track), and only the bottom
    # rows of the button changed.
    grown = (np.abs(bar_later - bar_early).sum(axis=2) > 60).any(axis=0).sum()
    assert grown >= 0.18 * button[2], f"the bar grew by {grown} px of a {button[2]} px button"
    assert np.abs(top_later - top_early).max() <= 8, "more than the bottom rows changed"
    h, w = button[3], button[2]
    assert np.abs(bar_later - rest_button[h - 8:h - 3, 4:w - 5]).max() > 60, "no bar while playing"
    assert len(changes) >= 3, f"the stop button changed {len(changes) - 1} times in 2.5 s"
    assert np.abs(stop_later - stop_early).max() > 60
    # Red in the last 5 s, not before.
    assert red_pixels(bar_early) == 0 and red_pixels(bar_later) == 0
    assert red_pixels(bar_warning) >= 0.3 * button[2], "the bar did not turn red in the last 5 s"
    assert red_pixels(stop_warning) >= 10 > red_pixels(stop_later), "the time left did not turn red"

    # After the end both look exactly as before the play.
    program.wait_heard(12.5)
    def at_rest():
        return (np.abs(grab(board, button) - rest_button).max() <= 8 and
                np.abs(grab(board, stop) - rest_stop).max() <= 8)
    assert harness.wait_until(at_rest, timeout=3, interval=0.1), "the buttons did not return to their resting look"
    assert program.close() == 0


def test_a_clip_no_longer_than_twice_the_warning_is_never_red(program):
    """A 3 s stinger under the default 5 s warning: its bar and its countdown are never red, from its first
    moment to its end (they were red throughout)."""
    steady_clip(program, CLIP, seconds=3.0)
    board = start(program)
    button = board.control(catalogue()[CLIP][1], cls="Button")["rect"]
    stop = board.control("停止播放", cls="Button")["rect"]
    xdotool("key", HOTKEY_CLIP)
    program.wait_heard(0.2)
    seen = []
    while program.heard_seconds() < 2.9:
        seen.append((red_pixels(grab(board, bottom_rows(button))), red_pixels(grab(board, lower_half(stop)))))
    assert len(seen) >= 5, f"only {len(seen)} looks taken while the clip played"
    assert max(bar for bar, _ in seen) == 0, "the bar of a 3 s clip turned red"
    assert max(countdown for _, countdown in seen) == 0, "the countdown of a 3 s clip turned red"
    assert program.close() == 0


def test_options_changed_while_a_clip_plays_apply_to_it_at_once(program):
    """As a new user tries it, with a 14 s clip playing: 显示播放进度 off clears the bar and the countdown
    within a refresh, on brings them back; a warning of 3 s chosen then keeps the clip plain 4.5 s before its
    end (the default 5 s would have made it red) and turns it red 2.5 s before. Each used to wait for the
    next clip."""
    steady_clip(program, CLIP, seconds=14.0)
    board = start(program)
    button = board.control(catalogue()[CLIP][1], cls="Button")["rect"]
    stop = board.control("停止播放", cls="Button")["rect"]
    rest_bar, rest_stop = grab(board, bottom_rows(button)), grab(board, lower_half(stop))

    def shown():
        return (np.abs(grab(board, bottom_rows(button)) - rest_bar).max() > 60 and
                np.abs(grab(board, lower_half(stop)) - rest_stop).max() > 60)

    def resting():
        return (np.abs(grab(board, bottom_rows(button)) - rest_bar).max() <= 8 and
                np.abs(grab(board, lower_half(stop)) - rest_stop).max() <= 8)

    xdotool("key", HOTKEY_CLIP)
    program.wait_heard(1.0)
    hover_nothing(board)
    assert harness.wait_until(shown, 2, 0.05), "no bar or countdown while playing"
    choose_entry(board, 2)  # 显示播放进度 off
    hover_nothing(board)
    assert harness.wait_until(resting, 0.5, 0.02), "the bar and countdown stayed after the display was turned off"
    assert program.ini("xnKxConfig.ini")["play"]["showProgress"] == "假"
    choose_entry(board, 2)  # and on again
    hover_nothing(board)
    assert harness.wait_until(shown, 0.5, 0.02), "the bar and countdown did not come back for the playing clip"

    choose_in_submenu(board, 1, 1)  # 结束前提醒: 3 秒
    hover_nothing(board)
    assert program.heard_seconds() < 9.0, "the menu took too long for the checks below"
    program.wait_heard(9.5)  # 4.5 s left: red under 5 s, not under 3 s
    assert red_pixels(grab(board, lower_half(stop))) == 0, "the old warning time still counts for the playing clip"
    program.wait_heard(11.5)  # 2.5 s left
    assert red_pixels(grab(board, lower_half(stop))) >= 10, "the new warning time did not turn the countdown red"
    assert program.close() == 0


def test_the_strip_marks_the_playing_page_while_it_is_hidden(program):
    number = next(n for n, (page, _) in sorted(catalogue().items()) if page == 2)
    steady_clip(program, number, seconds=12.0)
    board = start(program)
    item2 = board.strip_item(2)
    corner = (item2[0] + 10, item2[1] - 17, 26, 10)  # the top right corner of the item
    # The strip as it first painted, once it holds still.
    def still():
        first = grab(board, corner)
        time.sleep(0.2)
        return (first,) if np.array_equal(first, grab(board, corner)) else None
    hidden_rest = harness.wait_until(still, 5, 0.1)[0]
    board.show_page(2)
    hover_nothing(board)
    shown_rest = grab(board, corner)

    board.click(catalogue()[number][1], cls="Button")
    program.wait_heard(0.5)
    hover_nothing(board)
    assert np.abs(grab(board, corner) - shown_rest).max() <= 8, "a marker while the playing page is shown"
    board.show_page(1)
    hover_nothing(board)
    marked = harness.wait_until(lambda: np.abs(grab(board, corner) - hidden_rest).max() > 60, 2, 0.05)
    assert marked, "no marker on the hidden playing page's item"

    board.click("停止播放", cls="Button")
    hover_nothing(board)
    assert harness.wait_until(lambda: np.abs(grab(board, corner) - hidden_rest).max() <= 8, 5, 0.05), \
        f"the marker stayed after the stop (off by {np.abs(grab(board, corner) - hidden_rest).max()})"
    assert program.close() == 0


def fall(env, level, start):
    """The end of the sound that plays from `start`: the index where the envelope last stood at 90 % of `level`
    and the one where it fell below 10 % to stay there (half a second at least). A moment lost by a busy
    machine before the stop does not count as the stop."""
    quiet = env[start:] < 0.1 * level
    # Windows of half a second all quiet, from a running count (a box convolution that long costs seconds).
    count = np.concatenate(([0], np.cumsum(quiet)))
    lasting = count[RATE // 2:] - count[:-(RATE // 2)] == RATE // 2
    below10 = start + int(np.argmax(lasting))
    below90 = start + int(np.flatnonzero(env[start:below10] >= 0.9 * level)[-1])
    return below90, below10


def test_a_stop_fades_out_and_a_second_stop_cuts_the_fade(program):
    steady_clip(program, CLIP, seconds=12.0)
    board = start(program, {"stopFade": "1000"})
    stop = board.control("停止播放", cls="Button")["rect"]

    # One stop: a fade over 1 s.
    xdotool("key", HOTKEY_CLIP)
    program.wait_heard(2.0)
    board.click_at(stop[0] + stop[2] // 2, stop[1] + stop[3] // 2)
    program.listen(2.0)
    first_end = len(program.captured())

    # Two stops: the second, half a second into a 3 s fade, cuts it.
    program.write_ini("xnKxConfig.ini", {"hotkey": HOTKEYS, "play": {"stopFade": "3000"}})
    xdotool("key", HOTKEY_CLIP)
    program.listen(2.0)
    board.click_at(stop[0] + stop[2] // 2, stop[1] + stop[3] // 2)
    program.listen(0.5)
    xdotool("key", HOTKEY_STOP)
    program.listen(3.0)
    assert program.close() == 0

    capture = mono(program.captured())
    env = envelope(capture, window=1200)  # 25 ms, eleven whole periods of the tone: no ripple
    loud = np.flatnonzero(env > 0.05)
    level = float(np.median(env[loud[0] + RATE // 2: loud[0] + RATE]))
    assert level > 0.2

    t90, t10 = fall(env, level, loud[0] + RATE // 2)
    assert t10 < first_end
    took = (t10 - t90) / RATE
    assert 0.6 <= took <= 1.5, f"90 % to 10 % in {took:.2f} s"
    # Smooth: halfway through, about half the level; no step anywhere in it.
    middle = env[(t90 + t10) // 2] / level
    assert 0.3 <= middle <= 0.7, f"{middle:.2f} of the level halfway through the fade"
    steps = np.abs(np.diff(env[t90:t10:96]))  # every 2 ms: a linear fade moves 0.2 % of the level
    assert steps.max() < 0.05 * level, "the fade has a step"
    assert env[t10: t10 + RATE // 2].max() < 0.1 * level and env[t10 + RATE // 4: first_end].max() < 0.01

    second = first_end + int(np.argmax(env[first_end:] > 0.05))
    s90, s10 = fall(env, level, second + RATE // 2)
    took = (s10 - s90) / RATE
    assert took < 1.5, f"the second stop did not cut the 3 s fade ({took:.2f} s from 90 % to 10 %)"
    # The cut: from well above a tenth to silence within a few milliseconds, a while into the fade.
    assert env[s10 - RATE // 20] > 0.3 * level, "the fade did not run until the second stop"
    assert env[s10 + RATE // 50:].max() < 0.02


def test_the_options_menu_writes_both_keys_and_shows_them_after_a_restart(program):
    program.write_ini("xnKxConfig.ini", {"play": {"stopFade": "abc", "endWarning": "99"}})
    program.start()
    board = Board(program)
    time.sleep(0.8)
    # Garbage and out-of-range values read as the defaults: an immediate stop, a warning 5 s before the end.
    assert submenu_checks(open_submenu(board, 0), 5) == [True, False, False, False, False]
    close_menus(board)
    assert submenu_checks(open_submenu(board, 1), 4) == [False, False, True, False]
    close_menus(board)

    choose_in_submenu(board, 0, 2)  # 1 秒
    assert program.ini("xnKxConfig.ini")["play"]["stopFade"] == "1000"
    choose_in_submenu(board, 1, 3)  # 10 秒
    assert program.ini("xnKxConfig.ini")["play"] == {"stopFade": "1000", "endWarning": "10"}
    assert program.close() == 0

    program.start()
    board = Board(program)
    time.sleep(0.8)
    assert submenu_checks(open_submenu(board, 0), 5) == [False, False, True, False, False]
    close_menus(board)
    assert submenu_checks(open_submenu(board, 1), 4) == [False, False, False, True]
    close_menus(board)
    assert program.close() == 0

    # Values set by hand that are no choice of the menu show as one more checked entry in their place.
    program.write_ini("xnKxConfig.ini", {"play": {"stopFade": "1500", "endWarning": "7"}})
    program.start()
    board = Board(program)
    time.sleep(0.8)
    assert submenu_checks(open_submenu(board, 0), 6) == [False, False, False, True, False, False]
    close_menus(board)
    assert submenu_checks(open_submenu(board, 1), 5) == [False, False, False, True, False]
    close_menus(board)
    assert program.close() == 0


def test_a_choice_the_settings_file_cannot_keep_counts_for_the_run_and_the_host_is_told(program):
    """xnKxConfig.ini cannot be written (immutable, as a write-protected stick): a fade chosen in the menu
    still plays, the menu shows it checked, and a balloon says it will not be kept, with no modal box."""
    steady_clip(program, CLIP, seconds=12.0)
    program.write_ini("xnKxConfig.ini", {"hotkey": HOTKEYS})
    ini = program.dir / "xnKxConfig.ini"
    before = ini.read_bytes()
    subprocess.run(["chattr", "+i", str(ini)], check=True)
    try:
        program.start()
        board = Board(program)
        hover_nothing(board)
        choose_in_submenu(board, 0, 2)  # 停止时淡出: 1 秒
        balloons = harness.wait_until(
            lambda: [w for w in program.driver("windows") if w["class"] == "tooltips_class32" and w["style"] & 0x40], 3)
        assert balloons, "the host was not told that the choice cannot be kept"
        screen.screenshot(harness.BUILD / "unwritable-settings.png")  # for people to look at
        assert not [w for w in program.driver("windows") if w["class"] == "#32770"], "a modal box"
        assert submenu_checks(open_submenu(board, 0), 5) == [False, False, True, False, False]
        close_menus(board)
        hover_nothing(board)

        xdotool("key", HOTKEY_CLIP)
        program.wait_heard(2.0)
        xdotool("key", HOTKEY_STOP)
        program.listen(2.0)
        assert program.close() == 0
    finally:
        subprocess.run(["chattr", "-i", str(ini)], stderr=subprocess.DEVNULL)
    assert ini.read_bytes() == before
    env = envelope(mono(program.captured()), window=1200)
    loud = np.flatnonzero(env > 0.05)
    level = float(np.median(env[loud[0] + RATE // 2: loud[0] + RATE]))
    t90, t10 = fall(env, level, loud[0] + RATE // 2)
    assert 0.6 <= (t10 - t90) / RATE <= 1.5, f"the stop fell from 90 % to 10 % in {(t10 - t90) / RATE:.2f} s"
