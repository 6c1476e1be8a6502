"""Text in a Wine prefix as a new user has it: none of the project's font settings, so no face answers to
宋体. Every text the skin engine draws must still show: the title, the page strip's six items and the
channel list's text. The skin is one flat colour, so that text is what gives a region its variance; and
glyphs, not the empty boxes of a font without them: captions of as many characters drawn as boxes look
alike, drawn as glyphs they differ."""
import contextlib
import itertools
import os

import numpy as np
import pytest

import harness
import screen
from board_input import Board, catalogue, xdotool
from test_skin_choice import _png

FLAT = (40, 70, 130)


@pytest.fixture(scope="module")
def plain(tmp_path_factory):
    prefix = harness.plain_prefix(tmp_path_factory.mktemp("plain") / "prefix")
    yield prefix
    harness.stop_prefix(prefix)


def text_regions(board):
    """(name, x, y, w, h) in screen coordinates of every text the engine draws on the main window."""
    left, top = board.left, board.top
    regions = [("title", left + 32, top + 6, 200, 18)]
    x, y, w, h = board.control("按钮组", cls="Static")["rect"]
    for page in range(6):
        regions.append((f"page strip item {page + 1}", left + x + 2 + page * 73 + 6, top + y + 3, 58, h - 6))
    x, y, w, h = board.control(cls="ComboBox")["rect"]
    regions.append(("channel list", left + x + 3, top + y + 3, w - 24, 16))
    return regions


@pytest.mark.parametrize("prefix_kind", ["plain", "project"])
def test_every_text_shows_without_the_projects_fonts(tmp_path, plain, prefix_kind):
    program = harness.Program(tmp_path, prefix=plain if prefix_kind == "plain" else None)
    skin = program.root / "flat.png"
    _png(skin, 472, 600, lambda x, y: FLAT)
    program.write_ini("ski.ini", {"皮肤选项": {"当前皮肤": "Z:" + str(skin).replace("/", "\\")}})
    try:
        xdotool("mousemove", 1270, 790)
        program.start()
        board = Board(program)
        flat = lambda: screen.region_stats(screen.screenshot(tmp_path / "flat.png"), board.left + 10, board.top + 30,
                                           300, 40)[1] < 3
        assert harness.wait_until(flat, 20), "the flat skin did not show"
        shot = screen.screenshot(tmp_path / f"{prefix_kind}.png")
        for name, x, y, w, h in text_regions(board):
            _, spread = screen.region_stats(shot, x, y, w, h)
            assert spread > 6, f"{prefix_kind} prefix: no text in the {name} (spread {spread:.1f})"
        # 搞笑类音效, 人物类音效, 生活类音效, 自定义音效: five characters each, unselected, alike only as boxes.
        items = {name: shot[y:y + h, x:x + w].astype(int) for name, x, y, w, h in text_regions(board)
                 if name in ("page strip item 3", "page strip item 4", "page strip item 5", "page strip item 6")}
        for (a, first), (b, second) in itertools.combinations(items.items(), 2):
            differing = int((np.abs(first - second).sum(axis=2) > 150).sum())
            assert differing > 30, f"{prefix_kind} prefix: the {a} and the {b} look alike: boxes, not glyphs"
        assert program.close() == 0
        assert "Unhandled" not in program.log.read_text(errors="replace")
    finally:
        program.kill()


def _ideographs(text):
    return len(text) >= 2 and all("\u4e00" <= ch <= "\u9fff" for ch in text)


@contextlib.contextmanager
def one_chinese_face(root, face):
    """A plain prefix whose only Chinese face is `face`, one of those Debian packages for Wine (fonts-wqy-zenhei,
    fonts-wqy-microhei): fontconfig is given that face and the Latin faces alone."""
    fonts = root / "fonts"
    fonts.mkdir()
    (fonts / face).symlink_to(f"/usr/share/fonts/truetype/wqy/{face}")
    conf = root / "fonts.conf"
    conf.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                    f'<dir>/usr/share/fonts/truetype/dejavu</dir><dir>{fonts}</dir><cachedir>{root}/cache</cachedir>\n'
                    '</fontconfig>\n')
    was = os.environ.get("FONTCONFIG_FILE")
    os.environ["FONTCONFIG_FILE"] = str(conf)
    prefix = harness.plain_prefix(root / "prefix")
    try:
        yield prefix
    finally:
        harness.stop_prefix(prefix)
        if was is None:
            os.environ.pop("FONTCONFIG_FILE", None)
        else:
            os.environ["FONTCONFIG_FILE"] = was


@pytest.mark.parametrize("face", ["installed", "wqy-zenhei.ttc", "wqy-microhei.ttc"])
def test_board_captions_keep_their_size_under_a_stand_in_face(tmp_path, request, face):
    """With no 宋体, the face standing in for it draws the board's captions at 宋体's size, 12 pixels an
    ideograph at 96 DPI, so that a four-character caption stays on one line inside its button: with every
    Chinese face the machine has, and with each alone."""
    with contextlib.ExitStack() as stack:
        if face == "installed":
            prefix = request.getfixturevalue("plain")
        else:
            (tmp_path / "face").mkdir()
            prefix = stack.enter_context(one_chinese_face(tmp_path / "face", face))
        _captions_at_their_size(tmp_path, prefix)


def _captions_at_their_size(tmp_path, prefix):
    from test_display_scale import ink_box
    program = harness.Program(tmp_path, prefix=prefix)
    try:
        xdotool("mousemove", 1270, 790)
        program.start()
        board = Board(program)
        page = {c for pg, c in catalogue().values() if pg == 1}
        buttons = [c for c in board.controls
                   if c["class"] == "Button" and c["visible"] and c["text"] in page and _ideographs(c["text"])]
        assert len(buttons) >= 10

        def widths():
            shot = screen.screenshot(tmp_path / "stand-in.png")
            found = {}
            for c in buttons:
                x, y, w, h = c["rect"]
                box = ink_box(shot, (board.left + x, board.top + y, w, h), 3)
                if box:
                    found[c["text"]] = ((box[2] - box[0] + 2) / len(c["text"]), box[3] - box[1] + 1)
            return found

        found = {}
        assert harness.wait_until(lambda: len(found.update(widths()) or found) == len(buttons), 20), found
        for text, (per_char, tall) in found.items():
            assert 10.5 <= per_char <= 13.5, f"{text!r}: {per_char:.1f} pixels a character, not 12"
            assert tall <= 15, f"{text!r}: {tall} pixels tall, more than one line"
        assert program.close() == 0
    finally:
        program.kill()
