"""Ten thousand clicks on the board leak no handles. Nothing here listens to the sound, so the file does not
take one of the places kept for the tests that compare captured sound in real time: its clicks load the
machine for minutes and would starve them."""
import harness
from board_input import Board


def test_ten_thousand_clicks_leak_no_handles(program):
    program.start()
    board = Board(program)
    pid = program.wait_main()["pid"]
    texts = [c["text"] for c in board.controls if c["class"] == "Button" and c["visible"]][:8] + ["停止播放"]
    program.driver("click-buttons", harness.MAIN_CAPTION, 200, *texts, timeout=300)
    before = program.driver("counts", pid)[0]
    program.driver("click-buttons", harness.MAIN_CAPTION, 10000, *texts, timeout=900)
    after = program.driver("counts", pid)[0]
    assert program.close() == 0
    for kind in ("gdi", "user", "kernel"):
        assert after[kind] <= before[kind] + 10, f"{kind} handles grew from {before[kind]} to {after[kind]}"
