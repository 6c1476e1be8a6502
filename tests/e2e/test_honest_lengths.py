"""A variable-bitrate MP3 with no length header, as a host binds one: 2 s at 32 kbit/s, then 10 s at 320 kbit/s,
written without LAME's Xing header, so that a length taken from its first frame comes out near 100 s. The stop
button shows its true time left from the first second, as a 12 s clip's, and its bar is a quarter full 3 s in."""
import subprocess

import numpy as np

import harness
from board_input import Board, catalogue
from now_playing import grab, hover_nothing, steady_clip
from test_now_playing import bottom_rows, lower_half

VBR_CLIP = 17  # page 1


def vbr_without_length_header(path, tmp_path):
    parts = []
    for i, (seconds, kbps) in enumerate(((2, 32), (10, 320))):
        wav = tmp_path / f"part{i}.wav"
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav), "synth", str(seconds), "sine",
                        str(440 + 220 * i), "vol", "0.5"], check=True, capture_output=True)
        mp3 = tmp_path / f"part{i}.mp3"
        subprocess.run(["lame", "--quiet", "-t", "--resample", "44.1", "-b", str(kbps), str(wav), str(mp3)],
                       check=True)
        parts.append(mp3.read_bytes())
    path.write_bytes(b"".join(parts))


def test_a_vbr_mp3_without_a_length_header_counts_down_its_true_time(program, tmp_path):
    reference = next(n for n, (page, _) in sorted(catalogue().items()) if page == 1 and n != VBR_CLIP)
    steady_clip(program, reference, seconds=12.0)
    vbr_without_length_header(program.dir / "data" / "music" / (catalogue()[VBR_CLIP][1] + ".mp3"), tmp_path)
    program.start()
    board = Board(program)
    hover_nothing(board)
    stop = board.control("停止播放", cls="Button")["rect"]
    button = board.control(catalogue()[VBR_CLIP][1], cls="Button")["rect"]
    rest_bar = grab(board, bottom_rows(button))

    # The 12 s clip's time left 1.4 s in ("0:11"), as the stop button writes it.
    board.play(reference)
    program.listen(1.4)
    twelve_seconds_in = grab(board, lower_half(stop))
    board.click("停止播放", cls="Button")
    hover_nothing(board)

    board.play(VBR_CLIP)
    program.listen(1.4)
    vbr_in = grab(board, lower_half(stop))
    program.listen(1.6)
    bar = grab(board, bottom_rows(button))
    assert np.abs(vbr_in - twelve_seconds_in).max() <= 40, "the time left is not the 12 s clip's at the same point"
    # A quarter of the bar 3 s into 12 s (a length from the first frame would show 3 %).
    filled = (np.abs(bar - rest_bar).sum(axis=2) > 60).any(axis=0).sum()
    assert 0.17 * button[2] <= filled <= 0.34 * button[2], f"{filled} px of a {button[2]} px button"
    assert program.close() == 0
