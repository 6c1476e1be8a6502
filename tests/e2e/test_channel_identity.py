"""The channel list holds each entry's device by identity, on a real PulseAudio server with three cards: a card
pulled out while the program runs moves the library's numbers, and the entry picked still opens its own card;
an entry picked after its card went (the list dropped down before the card was pulled) leaves the device that
played before playing, never the board mute, and the list says so."""
import subprocess
import sys
import time

import pytest

import harness
from board_input import Board, catalogue
from test_board_play import long_clip_on
from test_device_loss import channel_list, loud_seconds, sine_mp3, tooltip_of

sys.path.insert(0, str(harness.ROOT / "tests" / "common"))
import pulse_rig  # noqa: E402

pytestmark = pytest.mark.skipif(not pulse_rig.available(), reason="pulseaudio and pulseaudio-utils are not installed")

CARDS = {"a": "Card-A", "b": "Card-B", "c": "Card-C"}


@pytest.fixture
def server(tmp_path):
    folder = tmp_path / "sound"
    folder.mkdir()
    s = pulse_rig.PulseServer(folder).start()
    for name, description in CARDS.items():
        s.add_sink(name, description)
    yield s
    s.stop()


def drop_down(board):
    """Opens the channel list as a user does; returns its entries as read then."""
    combo = channel_list(board)
    x, y, w, h = combo["rect"]
    board.click_at(x + w // 2, y + 10)
    time.sleep(0.8)
    return channel_list(board)


def click_entry(board, combo, name):
    x, y, w, h = combo["rect"]
    index = combo["items"].index(name)
    board.click_at(x + w // 2, y + 20 + 2 + combo["itemHeight"] * index + combo["itemHeight"] // 2)


def answer(program):
    d = program.driver("dialog", 15000)[0]
    text = "".join(c["text"] for c in d["controls"] if c["class"] == "Static")
    program.driver("press", d["title"], "#1")
    return d["title"], text


def test_a_pulled_card_moves_no_entry_onto_its_neighbour_and_a_gone_one_leaves_the_sound_where_it_was(
        tmp_path, server):
    p = harness.Program(tmp_path, sound_server=server)
    clip = long_clip_on(1, 0.0)
    sine_mp3(p.dir / "data" / "music" / (catalogue()[clip][1] + ".mp3"), 1.5, 440)
    rec = {name: server.record(name, tmp_path / f"{name}-0.wav") for name in ("main", "a", "c")}

    def heard_only_on(card):
        assert harness.wait_until(lambda: loud_seconds(rec[card].samples()) >= 1.0, 30, 0.05), f"not heard on {card}"
        time.sleep(0.5)
        others = {name: loud_seconds(r.samples()) for name, r in rec.items() if name != card}
        assert all(v == 0 for v in others.values()), others

    def fresh_recordings():
        for name in list(rec):
            rec[name].stop()
            rec[name] = server.record(name, tmp_path / f"{name}-{time.monotonic_ns()}.wav")

    try:
        p.start()
        board = Board(p)
        assert harness.wait_until(lambda: all(CARDS[c] in channel_list(board)["items"] for c in "abc"), 10), \
            channel_list(board)

        # Card A chosen; then Card B, between A and C, is pulled out.
        click_entry(board, drop_down(board), CARDS["a"])
        assert answer(p) == ("信息：", f"设备{CARDS['a']}初始化成功！")
        server.remove_sink("b")
        time.sleep(1.0)

        # The entry below the pulled card opens that card, not its neighbour. (Wine's own listing may keep the
        # pulled card; the library's fake endpoints test the listing that drops it at once, as Windows does.)
        box = drop_down(board)
        click_entry(board, box, CARDS["c"])
        assert answer(p) == ("信息：", f"设备{CARDS['c']}初始化成功！")
        ini = p.ini("xnKxConfig.ini")["music"]
        assert ini["passage"] == str(channel_list(board)["items"].index(CARDS["c"]))
        assert ini["deviceName"] == CARDS["c"]
        board.play(clip)
        heard_only_on("c")

        # Back to Card A; then Card C is pulled out while the list is open, and its entry is picked.
        click_entry(board, drop_down(board), CARDS["a"])
        assert answer(p) == ("信息：", f"设备{CARDS['a']}初始化成功！")
        stored = (p.dir / "xnKxConfig.ini").read_bytes()
        box = drop_down(board)
        assert CARDS["c"] in box["items"]
        rec["c"].stop()
        del rec["c"]
        server.remove_sink("c")
        time.sleep(0.5)
        click_entry(board, box, CARDS["c"])
        assert answer(p) == ("失败", "设备初始化失败！")
        box = channel_list(board)
        assert box["items"][box["sel"]] == CARDS["a"]
        assert tooltip_of(p, box["hwnd"]) == f"无法打开“{CARDS['c']}”，声音仍由“{CARDS['a']}”播放。"
        assert (p.dir / "xnKxConfig.ini").read_bytes() == stored
        fresh_recordings()
        board.play(clip)
        heard_only_on("a")
        assert p.close() == 0
    finally:
        p.kill()


def test_a_card_pulled_while_the_output_rests_is_marked_before_the_next_click(tmp_path, server):
    p = harness.Program(tmp_path, sound_server=server)
    try:
        p.start()
        board = Board(p)
        assert harness.wait_until(lambda: CARDS["a"] in channel_list(board)["items"], 10)
        click_entry(board, drop_down(board), CARDS["a"])
        assert answer(p) == ("信息：", f"设备{CARDS['a']}初始化成功！")
        position = channel_list(board)["sel"]
        # Nothing plays: after ten seconds of silence the output rests, and no call to the card can fail.
        time.sleep(12)
        server.remove_sink("a")
        # The look at rest comes once a second: the mark is there within two, and a tick of the window's timer.
        assert harness.wait_until(lambda: channel_list(board)["items"][position] == CARDS["a"] + "（已断开）", 3, 0.05), \
            channel_list(board)
        assert p.close() == 0
    finally:
        p.kill()
