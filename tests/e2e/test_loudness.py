"""Loudness matching of the custom buttons, heard in the captured output: two files of the same content 16 dB
apart play alike once measured and 16 dB apart with "响度均衡" off; the stored measurements are used again
after a restart (a file rewritten behind them keeping its size and time is not read again) and made again
for a changed file; a click on a file still being measured plays at once at the file's own level, and closing
the program in the middle of a two-hour file's measurement ends it cleanly."""
import os
import subprocess
import wave

import numpy as np
import pytest

import harness
from audio_compare import RATE, mono
from board_input import Board, xdotool
from now_playing import LOUDNESS_ENTRY, MENU_ENTRIES, open_options, submenu_checks
from test_custom_sounds import answer_name, choose_file, click_custom, music, open_file_dialog, windows_path

LOUD_DB, QUIET_DB = -8.0, -24.0  # peak levels of the two files' 1 kHz tone, both channels
MATCHED_PEAK_DB = -14.0  # both brought to the board's reference (-14 LUFS: a stereo sine reads its peak level)
A, B = 6, 7  # the custom buttons the files are bound to


@pytest.fixture
def program(tmp_path):
    p = harness.Program(tmp_path)
    yield p
    p.kill()


def tone_wav(path, peak_db, seconds=6.0, rate=44100, hz=1000.0):
    t = np.arange(int(seconds * rate)) / rate
    tone = (10 ** (peak_db / 20) * 32767 * np.sin(2 * np.pi * hz * t)).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.repeat(tone, 2).tobytes())


def bind(program, files):
    program.write_ini("xnKxConfig.ini", {"music": {**{f"file{k}": windows_path(p) for k, p in files.items()},
                                                   **{f"name{k}": f"响度{k}" for k in files}}})


def measured(program, slots):
    return harness.wait_until(lambda: all(f"loud{k}" in music(program) for k in slots), 60)


def heard_runs(program):
    """The levels (dB of peak, from the RMS) of the runs of sound in the capture, split by silences of 0.2 s or
    more, each taken over its middle so that the starts and stops do not count."""
    x = mono(program.captured())
    window = RATE // 50
    frames = len(x) // window
    rms = np.sqrt((x[: frames * window].reshape(frames, window) ** 2).mean(axis=1))
    loud = rms > 10 ** (-50 / 20)
    runs, start, quiet = [], None, 0
    for i, on in enumerate(np.append(loud, [False] * 20)):
        if on:
            start = i if start is None else start
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet >= 10:
                end = i - quiet + 1
                if end - start > 20:
                    runs.append(20 * np.log10(np.median(rms[start + 5:end - 5]) * np.sqrt(2)))
                start, quiet = None, 0
    return runs, float(np.abs(program.captured()).max()) if len(x) else 0.0


def play_both(board, program):
    """Custom button 1, then custom button 2, each heard for a while, with a silence between."""
    for k in (A, B):
        click_custom(board, k)
        program.listen(1.5)
        board.click("停止播放")
        program.listen(0.5)


def test_files_of_the_same_content_16_db_apart_play_alike_and_apart_with_matching_off(program, tmp_path):
    loud, quiet = tmp_path / "响 loud.wav", tmp_path / "轻 quiet.wav"
    tone_wav(loud, LOUD_DB)
    tone_wav(quiet, QUIET_DB)
    bind(program, {A: loud, B: quiet})
    program.start()
    board = Board(program)
    assert measured(program, (A, B)), f"not measured: {music(program)}"
    assert music(program)[f"loud{A}"] == "-6.0" and music(program)[f"loud{B}"] == "10.0"
    stamp = {k: music(program)[f"loudStamp{k}"] for k in (A, B)}
    assert stamp[A].split(",")[0] == str(loud.stat().st_size)

    # The menu shows the option on by default (checked).
    menu = open_options(board)
    assert submenu_checks(menu, MENU_ENTRIES)[LOUDNESS_ENTRY], "响度均衡 is not checked"
    xdotool("key", "Escape")

    board.show_page(6)
    play_both(board, program)
    runs, peak = heard_runs(program)
    assert len(runs) == 2, runs
    assert abs(runs[0] - runs[1]) < 1.0, f"matched files heard {runs[0]:.1f} and {runs[1]:.1f} dB"
    assert abs(runs[0] - MATCHED_PEAK_DB) < 1.0, runs
    assert peak < 0.999

    # Off, through the menu: each file at its own level, as before.
    open_options(board)
    for _ in range(LOUDNESS_ENTRY + 1):
        xdotool("key", "Down")
    xdotool("key", "Return")
    assert harness.wait_until(lambda: program.ini("xnKxConfig.ini").get("play", {}).get("loudness") == "0", 5)
    play_both(board, program)
    runs, peak = heard_runs(program)
    assert len(runs) == 4, runs
    assert abs((runs[2] - runs[3]) - (LOUD_DB - QUIET_DB)) < 1.0, f"unmatched files heard {runs[2:]} dB"
    assert abs(runs[2] - LOUD_DB) < 1.0
    assert program.close() == 0
    assert {k: music(program)[f"loudStamp{k}"] for k in (A, B)} == stamp


def test_stored_measurements_are_used_after_a_restart_and_made_again_for_a_changed_file(program, tmp_path):
    loud, quiet = tmp_path / "loud.wav", tmp_path / "quiet.wav"
    tone_wav(loud, LOUD_DB)
    tone_wav(quiet, QUIET_DB)
    bind(program, {A: loud, B: quiet})
    program.start()
    Board(program)
    assert measured(program, (A, B))
    assert program.close() == 0
    before = dict(music(program))

    # The loud file's content is swapped for the quiet one's, keeping its size and time: a program that read
    # it again would store +10 dB for it and play it at the reference level; one that trusts what it stored
    # plays it 6 dB down, 20 dB under the reference.
    times = loud.stat()
    loud.write_bytes(quiet.read_bytes())
    os.utime(loud, ns=(times.st_atime_ns, times.st_mtime_ns))
    # A file changed visibly (a new time) is measured again.
    os.utime(quiet, ns=(times.st_atime_ns, times.st_mtime_ns + 20_000_000_000))
    program.start()
    board = Board(program)
    assert harness.wait_until(lambda: music(program).get(f"loudStamp{B}") not in (None, before[f"loudStamp{B}"]), 60)
    assert music(program)[f"loud{B}"] == "10.0"
    board.show_page(6)
    click_custom(board, A)
    program.listen(1.5)
    board.click("停止播放")
    program.listen(0.5)
    runs, _ = heard_runs(program)
    assert len(runs) == 1 and abs(runs[0] - (QUIET_DB - 6.0)) < 1.0, f"heard {runs} dB"
    assert program.close() == 0
    after = music(program)
    assert (after[f"loud{A}"], after[f"loudStamp{A}"]) == (before[f"loud{A}"], before[f"loudStamp{A}"])


def long_mp3(path, tmp_path, peak_db=-20.0, hours=2.0):
    """A mono MP3 of a 1 kHz tone lasting `hours`: ten seconds encoded once (CBR, no header frame), its frames
    repeated."""
    piece = tmp_path / "piece.wav"
    t = np.arange(10 * 44100) / 44100
    with wave.open(str(piece), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes((10 ** (peak_db / 20) * 32767 * np.sin(2 * np.pi * 1000 * t)).astype("<i2").tobytes())
    encoded = tmp_path / "piece.mp3"
    subprocess.run(["lame", "--quiet", "-t", "-m", "m", "-b", "32", "--resample", "44.1", str(piece), str(encoded)],
                   check=True)
    data = encoded.read_bytes()
    with open(path, "wb") as f:
        for _ in range(int(hours * 360)):
            f.write(data)


def test_a_click_during_a_long_measurement_plays_at_once_at_the_files_own_level_and_closing_cancels_it(
        program, tmp_path):
    endless = tmp_path / "两小时.mp3"
    long_mp3(endless, tmp_path)
    program.start()
    board = Board(program)
    board.show_page(6)
    # Bound through the dialogs and clicked at once: its measurement (tens of seconds for two hours) has
    # just begun.
    open_file_dialog(board, A)
    choose_file(program, endless)
    answer_name(program, "两小时")
    click_custom(board, A)
    program.listen(1.5)
    board.click("停止播放")
    program.listen(0.5)
    # Still being measured after the clip was heard: so it was played before its measurement ended.
    assert f"loud{A}" not in music(program)
    runs, _ = heard_runs(program)
    # Unity gain: the tone's own level (matched, it would be lifted 6 dB to the reference).
    assert len(runs) == 1 and abs(runs[0] - (-20.0)) < 1.0, f"heard {runs} dB"
    # Closing cancels the measurement: the program ends cleanly and stores nothing half done.
    assert program.close() == 0
    assert f"loud{A}" not in music(program) and f"loudStamp{A}" not in music(program)
    assert music(program)[f"file{A}"] == windows_path(endless)
    assert "exception" not in program.log.read_text(errors="replace").lower()
