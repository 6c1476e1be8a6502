"""Custom skin pictures that hide a huge size where a first glance misses it, and a camera photo that takes
seconds to decode. Stored as the custom skin, each must let the program start with its window and hold its
memory; a picture the engine refuses looks like any picture it cannot read (the plain button face). A large
photo chosen mid-show loads while the board goes on playing clips."""
import time

import numpy as np
import pytest

import harness
import hostile_pictures
from board_input import Board, catalogue, xdotool
from dialogs_input import no_window, wait_window
from test_skin_choice import SKY, area, choose, open_menu, skin_setting

MB = 1 << 20
# What a program showing the default skin holds is far below this; a decoded 40-megapixel picture is 160 MB.
PEAK_LIMIT = 160 * MB


def refused(look):
    """The plain button face: grey, no picture."""
    return look.max() - look.min() < 12 and look.min() > 150


def drawn_metafile(look):
    r, g, b = look
    return g > r + 40 and g > b + 20


def stored(path):
    return "Z:" + str(path).replace("/", "\\")


def peak(program, pid):
    return program.driver("memory", pid)[0]["peak"]


@pytest.mark.parametrize("name", list(hostile_pictures.HOSTILE))
def test_a_hostile_custom_skin_starts_the_program_small(program, tmp_path, name):
    file_name, make = hostile_pictures.HOSTILE[name]
    picture = make(tmp_path / file_name)
    program.write_ini("ski.ini", {"皮肤选项": {"当前皮肤": stored(picture)}})
    xdotool("mousemove", 1270, 790)
    program.start()  # after the prefix's registry set-up: from here on it is the program's own time
    started = time.monotonic()
    main = program.wait_main()
    shown = time.monotonic() - started
    board = Board(program)
    expected = drawn_metafile if file_name.endswith(".emf") else refused
    assert harness.wait_until(lambda: expected(area(board, SKY)), 20), f"{name}: {area(board, SKY)}"
    most = peak(program, main["pid"])
    print(f"{name}: window after {shown:.2f} s, peak working set {most / MB:.0f} MB")
    assert most < PEAK_LIMIT, f"{name}: peak working set {most / MB:.0f} MB"
    # Still a working board: a click plays its clip, and the path stays stored for the next start.
    board.play(1)
    program.wait_heard(0.3)
    assert skin_setting(program) == stored(picture)
    assert program.close() == 0


@pytest.fixture(scope="module")
def photo(tmp_path_factory):
    return hostile_pictures.big_photo(tmp_path_factory.mktemp("photo") / "舞台 照片.jpg")


def choose_file(program, board, path):
    choose(open_menu(board), 5)
    wait_window(program, "打开")
    program.driver("settext", "打开", "#1148", stored(path), check=False) or \
        program.driver("settext", "打开", "#1152", stored(path))
    program.driver("press", "打开", "#1")
    assert no_window(program, "打开"), "the file dialog stayed open"


def test_a_click_right_after_choosing_a_large_photo_plays_at_once(program, photo):
    program.start()
    board = Board(program)
    before = area(board, SKY)
    number = next(n for n, (page, _) in sorted(catalogue().items()) if page == 1)
    choose_file(program, board, photo)
    # The clip goes in while the photo decodes: the board answers at once and the sound comes.
    board.play(number)
    program.wait_heard(0.5, timeout=10)
    assert harness.wait_until(lambda: skin_setting(program) == stored(photo), 5)
    # Then the photo arrives as the skin (an orange to purple gradient).
    assert harness.wait_until(lambda: np.abs(area(board, SKY) - before).max() > 30, 30), "the photo never showed"
    assert area(board, SKY)[0] > area(board, SKY)[2], "not the photo's warm top"
    assert program.close() == 0


def test_closing_while_a_photo_decodes_ends_cleanly(program, photo):
    program.write_ini("ski.ini", {"皮肤选项": {"当前皮肤": stored(photo)}})
    program.start()
    program.wait_main()
    assert program.close() == 0
    assert "Unhandled" not in program.log.read_text(errors="replace")
