"""Files dragged from a Linux program onto the board (XDND, which Wine turns into a Windows drag and drop):
bound to custom buttons, heard when clicked, kept after a restart; what cannot be bound is said in a balloon
at the drop point."""
import shutil
import wave

import numpy as np

import pytest

import harness
from audio_compare import mono
from board_input import Board
from test_custom_sounds import clip_file, custom, heard, music, windows_path, without_loudness
from xdnd import Drag, drag_files

# Three clips that sound unlike each other, bound by one drop.
DROPPED = {7: 2, 8: 5, 9: 7}


@pytest.fixture
def program(tmp_path):
    p = harness.Program(tmp_path)
    yield p
    p.kill()


def write_tone(path, seconds=1.0, rate=44100):
    samples = (0.3 * np.sin(2 * np.pi * 440 * np.arange(int(seconds * rate)) / rate) * 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


def screen_point(board, control):
    x, y, w, h = control["rect"]
    return board.left + x + w // 2, board.top + y + h // 2


def balloons(program):
    """Texts of the balloon tips on the screen."""
    return [w["caption"] for w in program.driver("windows")
            if w["class"].lower() == "tooltips_class32" and w["caption"]]


def test_a_drop_of_three_files_binds_three_buttons_kept_after_a_restart(program, tmp_path):
    folder = tmp_path / "拖放 文件"
    folder.mkdir()
    files = {}
    for k, number in DROPPED.items():
        files[k] = folder / f"第{k}个 音效.mp3"
        shutil.copy(clip_file(number), files[k])
    elsewhere = folder / "落在别处.wav"
    write_tone(elsewhere)

    program.start()
    board = Board(program)
    # Dropped on the first page, away from any custom button: the first free button takes it and the custom
    # page is shown.
    status = drag_files([elsewhere], board.left + 300, board.top + 200)
    assert status == (True, "XdndActionCopy"), "the window did not take the file over the first page"
    assert harness.wait_until(lambda: music(program).get("name1") == "落在别处")
    assert custom(board, 7)["visible"], "the custom page was not shown"

    # Three files dropped on button 7: it and the two free buttons after it.
    x, y = screen_point(board, custom(board, 7))
    assert drag_files([files[7], files[8], files[9]], x, y) == (True, "XdndActionCopy")
    assert harness.wait_until(lambda: "name9" in music(program))
    expected = {"name1": "落在别处", "file1": windows_path(elsewhere)}
    for k in DROPPED:
        expected |= {f"name{k}": f"第{k}个 音效", f"file{k}": windows_path(files[k])}
    assert without_loudness(music(program)) == expected
    board.refresh()
    for k in DROPPED:
        assert custom(board, k)["text"] == f"第{k}个 音效"
    # Measured for loudness as a new binding is.
    assert harness.wait_until(lambda: all(f"loud{k}" in music(program) for k in DROPPED), timeout=60)

    # Each button plays its file.
    for k in DROPPED:
        x, y, w, h = custom(board, k)["rect"]
        board.click_at(x + w // 2, y + h // 2)
        program.listen(1.5)
    assert program.close() == 0
    capture = mono(program.captured())
    lags = []
    for k, number in DROPPED.items():
        lag, snr = heard(capture, number, tmp_path, 1.0)
        assert snr > 10, f"button {k} did not play its file (SNR {snr:.1f} dB)"
        lags.append(lag)
    assert lags == sorted(lags), "the buttons played out of the order they were clicked in"

    # After a restart the buttons keep their names and files.
    program.start()
    board = Board(program)
    board.show_page(6)
    for k in DROPPED:
        assert custom(board, k)["text"] == f"第{k}个 音效"
    assert without_loudness(music(program)) == expected
    assert program.close() == 0


def test_a_drop_of_nothing_playable_binds_nothing_and_says_so(tmp_path):
    program = harness.Program(tmp_path, lang="en_US.UTF-8")
    try:
        notes = tmp_path / "说明.txt"
        notes.write_text("不是音效\n", encoding="utf-8")
        folder = tmp_path / "一个 目录"
        folder.mkdir()
        program.start()
        board = Board(program)
        board.show_page(6)
        x, y = screen_point(board, custom(board, 7))
        # Text is not taken: the cursor says no drop over the window.
        drag = Drag(text="一段文字")
        try:
            assert drag.hover(x, y) == (False, None)
            drag.leave()
        finally:
            drag.close()
        # Files are, and what cannot be bound is said at the drop point.
        assert drag_files([notes, folder], x, y) == (True, "XdndActionCopy")
        said = "已忽略 2 个不支持的文件"
        assert harness.wait_until(lambda: said in balloons(program)), balloons(program)
        assert said in [t["text"] for t in program.driver("tools", harness.MAIN_CAPTION)]
        # The balloon points at the drop.
        tip = next(w for w in program.driver("windows") if w["caption"] == said)
        left, top, width, height = tip["rect"]
        assert left - 40 <= x <= left + width + 40 and top - 40 <= y <= top + height + 40, (tip["rect"], x, y)
        assert custom(board, 7)["text"] == "自定义"
        assert not any(k.startswith(("file", "name")) for k in music(program))
        # It goes by itself.
        assert harness.wait_until(lambda: said not in balloons(program), timeout=15)
        assert program.close() == 0
    finally:
        program.kill()
