"""The custom board exported to a zip from the options menu and imported into a fresh program folder: the same
captions, sounds and loudness values; hostile zips refused with their reasons and nothing written outside the
import's own folder; a read-only program folder; names in GBK and outside it."""
import os
import shutil
import subprocess
import zipfile

import pytest

import board_zips
import harness
from audio_compare import mono
from board_input import Board, xdotool
from dialogs_input import no_window, tooltips, wait_window
from now_playing import open_options, popup_menus
from test_custom_sounds import clip_file, custom, heard, music, windows_path

EXPORT_DIALOG, IMPORT_DIALOG, QUESTION, MESSAGE = "导出自定义音效", "选择要导入的自定义音效包", "导入自定义音效", "鸣川声板"
# Five bindings, two of them files of the same name in different folders: slot -> (caption, clip, folder).
BOARD = {1: ("开场", 5, "甲"), 4: ("掌声甲", 2, "甲"), 7: ("掌声乙", 3, "乙"), 12: ("锣", 7, "乙"), 30: ("鼓", 6, "甲")}
SAME_NAME = "掌声.mp3"


def menu_action(board, from_bottom):
    """Chooses the options menu's entry `from_bottom` places above the list of keys, its last (1: import,
    2: export)."""
    open_options(board)
    for _ in range(from_bottom + 1):
        xdotool("key", "Up")
    xdotool("key", "Return")
    harness.wait_until(lambda: not popup_menus(board.p), 5)


def file_dialog(program, caption, path):
    wait_window(program, caption)
    for field in ("#1148", "#1152"):
        if program.driver("settext", caption, field, windows_path(path), check=False):
            break
    program.driver("press", caption, "#1")
    assert no_window(program, caption, 15000), f"the dialog {caption} stayed"


def message(program):
    """The message box on the screen: its title and texts."""
    found = program.driver("dialog", 15000)[0]
    return {"title": found["title"], "texts": [c["text"] for c in found["controls"]]}


# Message box buttons by their ids: Wine's captions carry the access keys ("是(&Y)").
BUTTON_IDS = {"确定": "#1", "取消": "#2", "是": "#6", "否": "#7"}


def answer(program, caption, button):
    program.driver("press", caption, BUTTON_IDS[button])
    assert no_window(program, caption)


def listing(folder):
    """Every file and folder under the program folder with its size and content stamp."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            out[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns) if name in files else "dir"
    return out


def import_zip(program, board, zip_path, choice="是"):
    """Runs an import through the menu; returns the texts of the message that ends it (None when the
    question was answered with cancel)."""
    menu_action(board, 1)
    file_dialog(program, IMPORT_DIALOG, zip_path)
    box = message(program)
    if box["title"] == QUESTION:
        answer(program, QUESTION, choice)
        if choice == "取消":
            return None
        box = message(program)
    assert box["title"] == MESSAGE, box
    answer(program, MESSAGE, "确定")
    return box


@pytest.fixture
def program(tmp_path):
    p = harness.Program(tmp_path / "一")
    yield p
    p.kill()


def test_an_exported_board_imports_into_a_fresh_program_folder(program, tmp_path):
    (tmp_path / "一").mkdir(exist_ok=True)
    sections = {"music": {}, "hotkey": {"custom7": "66,3"}}
    for slot, (caption, clip, folder) in BOARD.items():
        (tmp_path / folder).mkdir(exist_ok=True)
        path = tmp_path / folder / (SAME_NAME if caption.startswith("掌声") else f"{caption}.mp3")
        shutil.copy(clip_file(clip), path)
        sections["music"] |= {f"file{slot}": windows_path(path), f"name{slot}": caption}
    program.write_ini("xnKxConfig.ini", sections)
    program.start()
    board = Board(program)
    # Measured at the start; the export carries the values.
    assert harness.wait_until(lambda: all(f"loud{s}" in music(program) for s in BOARD), timeout=90)
    loud = {s: music(program)[f"loud{s}"] for s in BOARD}

    exported = tmp_path / "演出 备份.zip"
    menu_action(board, 2)
    file_dialog(program, EXPORT_DIALOG, exported)
    box = message(program)
    assert "已把 5 个自定义音效导出到" in " ".join(box["texts"]), box
    answer(program, MESSAGE, "确定")
    assert program.close() == 0
    with zipfile.ZipFile(exported) as z:
        names = sorted(z.namelist())
    assert names == sorted(["board.tsv", "掌声.mp3", "掌声 (2).mp3", "开场.mp3", "锣.mp3", "鼓.mp3"])

    fresh = harness.Program(tmp_path / "二")
    try:
        (tmp_path / "二").mkdir(exist_ok=True)
        fresh.start()
        board = Board(fresh)
        before = listing(fresh.dir)
        menu_action(board, 1)
        file_dialog(fresh, IMPORT_DIALOG, exported)
        box = message(fresh)
        assert box["title"] == QUESTION and "中有 5 个自定义音效按钮" in " ".join(box["texts"]), box
        answer(fresh, QUESTION, "是")
        box = message(fresh)
        assert "已导入 5 个自定义音效" in " ".join(box["texts"]), box
        answer(fresh, MESSAGE, "确定")
        folder = fresh.dir / "data" / "custom" / "演出 备份"
        after = listing(fresh.dir)
        added = {k for k in after if k not in before}
        assert added == {"data/custom", "data/custom/演出 备份"} | {f"data/custom/演出 备份/{n}" for n in names if n != "board.tsv"}
        changed = {k for k in before if before[k] != after.get(k)}
        assert changed <= {"xnKxConfig.ini"}, changed

        m = music(fresh)
        for slot, (caption, clip, _) in BOARD.items():
            assert m[f"name{slot}"] == caption
            assert m[f"file{slot}"].startswith(windows_path(folder) + "\\")
            assert m[f"loud{slot}"] == loud[slot], "the loudness value did not travel"
            assert custom(board, 7)["visible"]
        assert fresh.ini("xnKxConfig.ini")["hotkey"]["custom7"] == "66,3"
        # The key it brought works at once, with no restart: the button's tooltip shows it as taken.
        assert harness.wait_until(
            lambda: tooltips(fresh).get(custom(board, 7)["hwnd"]) == "快捷键:Ctrl + Shift + B", timeout=5
        ), tooltips(fresh).get(custom(board, 7)["hwnd"])
        board.refresh()
        for slot in (4, 7, 12):
            caption = BOARD[slot][0]
            button = next(c for c in board.controls if c["class"] == "Button" and c["text"] == caption and c["visible"])
            x, y, w, h = button["rect"]
            board.click_at(x + w // 2, y + h // 2)
            fresh.listen(1.5)
        assert fresh.close() == 0
        capture = mono(fresh.captured())
        for slot in (4, 7, 12):
            lag, snr = heard(capture, BOARD[slot][1], tmp_path, 1.0)
            assert snr > 10, f"button {slot} did not play its file after the import (SNR {snr:.1f} dB)"
        # The loudness values were taken, not measured again: the stamps are the new files'.
        fresh.start()
        board = Board(fresh)
        assert {s: music(fresh)[f"loud{s}"] for s in BOARD} == loud
        assert fresh.close() == 0
    finally:
        fresh.kill()


def test_hostile_zips_are_refused_and_leave_the_program_folder_as_it_was(program, tmp_path):
    program.write_ini("xnKxConfig.ini", {"music": {"name3": "原有", "file3": windows_path(clip_file(2))}})
    program.start()
    board = Board(program)
    before = listing(program.dir)
    got = []
    for what, make, says in board_zips.HOSTILE:
        path = tmp_path / "hostile.zip"
        path.write_bytes(make())
        box = import_zip(program, board, path)
        text = " ".join(box["texts"])
        got.append((what, text))
        assert says in text and "没有改动" in text, (what, text)
        assert listing(program.dir) == before, what
    # The table of what each got, for whoever reads the test's output.
    for what, text in got:
        print(f"{what}: {text}")

    # A program folder that cannot be written: a clear message, nothing written.
    data = program.dir / "data"
    subprocess.run(["chattr", "+i", str(data)], check=True)
    try:
        path = tmp_path / "好的.zip"
        path.write_bytes(board_zips.one())
        text = " ".join(import_zip(program, board, path)["texts"])
        assert "可以写入的文件夹" in text, text
        assert listing(program.dir) == before
    finally:
        subprocess.run(["chattr", "-i", str(data)])
    board.show_page(6)
    assert custom(board, 7)["text"] == "自定义"
    assert program.close() == 0


def test_names_in_gbk_and_outside_it(program, tmp_path):
    program.start()
    board = Board(program)
    outside = "音乐🎵.mp3"
    zip_path = tmp_path / "名字.zip"
    files = {"掌声欢呼.mp3": open(clip_file(2), "rb").read(), "锣.mp3": open(clip_file(7), "rb").read()}
    zip_path.write_bytes(board_zips.gbk_named((files, [(2, "掌声", "掌声欢呼.mp3", "", ""), (5, "锣", "锣.mp3", "", "")])))
    box = import_zip(program, board, zip_path, "否")
    assert "已导入 2 个自定义音效" in " ".join(box["texts"]), box
    m = music(program)
    assert m["name2"] == "掌声" and m["file2"].endswith("\\名字\\掌声欢呼.mp3")
    assert m["name5"] == "锣"

    # A name GBK cannot hold is stored in its short form, which opens the same file.
    zip_path = tmp_path / "outside.zip"
    zip_path.write_bytes(board_zips.board_zip({outside: files["锣.mp3"]}, [(9, "外", outside, "", "")]))
    import_zip(program, board, zip_path, "否")
    stored = music(program)["file9"]
    assert "🎵" not in stored and "~" in stored, stored
    assert program.close() == 0
    program.start()
    board = Board(program)
    board.show_page(6)
    assert custom(board, 9)["text"] == "外"
    assert (program.dir / "data" / "custom" / "outside" / outside).exists()
    assert program.close() == 0
