"""The chosen card pulled out on stage, on a real PulseAudio server: the clip goes on on the default output,
the channel list says so, the next clip after the card's return is heard on the card, and the stored choice
never changes."""
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import harness
from audio_compare import mono
from board_input import Board, catalogue
from test_board_play import long_clip_on

sys.path.insert(0, str(harness.ROOT / "tests" / "common"))
import pulse_rig  # noqa: E402

pytestmark = pytest.mark.skipif(not pulse_rig.available(), reason="pulseaudio and pulseaudio-utils are not installed")

CARD = "USB-Card"
LOST_TIP = "所选输出设备已断开，声音暂由系统默认输出播放；设备重新接入后自动切回。"


def loud_seconds(samples, level=0.02):
    block = pulse_rig.RATE // 100
    x = mono(samples) if len(samples) else np.zeros(0)
    n = len(x) // block
    rms = np.sqrt(np.mean(x[: n * block].reshape(n, block) ** 2, axis=1)) if n else np.zeros(0)
    return np.count_nonzero(rms > level) / 100.0


def channel_list(board):
    return next(c for c in board.refresh() if c["class"] == "ComboBox")


def tooltip_of(program, hwnd):
    return next((t["text"] for t in program.driver("tools", harness.MAIN_CAPTION) if t["tool"] == hwnd), "")


def sine_mp3(path, seconds, freq):
    wav = path.with_suffix(".wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav), "synth", str(seconds), "sine",
                    str(freq), "vol", "0.5"], check=True, capture_output=True)
    subprocess.run(["lame", "--quiet", "-b", "128", str(wav), str(path)], check=True)


@pytest.fixture
def server(tmp_path):
    folder = tmp_path / "sound"
    folder.mkdir()
    s = pulse_rig.PulseServer(folder).start()
    s.add_sink("usb", CARD)
    yield s
    s.stop()


def test_card_pulled_mid_clip_plays_on_main_and_the_next_clip_returns_to_the_card(tmp_path, server):
    p = harness.Program(tmp_path, sound_server=server)
    # Two built-in buttons play our own clips: twelve seconds at 440 Hz, then two at 1500 Hz.
    long_clip, next_clip = long_clip_on(1, 0.0), long_clip_on(1, 0.0, exclude=(long_clip_on(1, 0.0),))
    music = p.dir / "data" / "music"
    sine_mp3(music / (catalogue()[long_clip][1] + ".mp3"), 12, 440)
    sine_mp3(music / (catalogue()[next_clip][1] + ".mp3"), 2, 1500)
    main = server.record("main", tmp_path / "main.wav")
    card = server.record("usb", tmp_path / "card-0.wav")
    try:
        p.start()
        board = Board(p)
        box = channel_list(board)
        assert CARD in box["items"]
        position = box["items"].index(CARD)
        board.choose_channel(position)
        d = p.driver("dialog", 15000)[0]
        assert "".join(c["text"] for c in d["controls"] if c["class"] == "Static") == f"设备{CARD}初始化成功！"
        p.driver("press", d["title"], "#1")
        assert p.ini("xnKxConfig.ini")["music"]["passage"] == str(position)
        stored = (p.dir / "xnKxConfig.ini").read_bytes()

        board.play(long_clip)
        assert harness.wait_until(lambda: loud_seconds(card.samples()) >= 2.0, 30, 0.05), "not heard on the card"
        server.remove_sink("usb")
        card.stop()
        # What the card had played before it went: on a loaded machine more than the two seconds looked for, as
        # the look and the removal come late.
        on_card = loud_seconds(card.samples())
        # The clip goes on on Main, and the list says where the sound went.
        assert harness.wait_until(lambda: loud_seconds(main.samples()) >= 2.0, 30, 0.05), "not heard on Main"
        assert harness.wait_until(lambda: channel_list(board)["items"][position] == CARD + "（已断开）", 10)
        box = channel_list(board)
        assert box["sel"] == position
        assert tooltip_of(p, box["hwnd"]) == LOST_TIP
        no_message = [w for w in p.driver("windows") if w.get("caption") in ("失败", "信息：")]
        assert no_message == []

        server.add_sink("usb", CARD)
        card = server.record("usb", tmp_path / "card-1.wav")
        # The next clip stops the long one wherever it has got to on Main.
        on_main_before_next = loud_seconds(main.samples())
        board.play(next_clip)
        assert harness.wait_until(lambda: loud_seconds(card.samples()) >= 1.5, 30, 0.05), "not heard on the card again"
        assert harness.wait_until(lambda: channel_list(board)["items"][position] == CARD, 10)
        assert tooltip_of(p, channel_list(board)["hwnd"]) == ""
        assert p.close() == 0
        server.stop()
        assert (p.dir / "xnKxConfig.ini").read_bytes() == stored
        on_main, again = mono(main.samples()), mono(card.samples())

        def level_at(x, freq):
            loud = np.flatnonzero(np.abs(x) > 0.02)
            x = x[loud[0]: loud[-1]] if len(loud) else x
            spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
            bin_ = int(round(freq * len(x) / pulse_rig.RATE))
            return spectrum[bin_ - 2: bin_ + 3].max() / len(x)

        # Main carried the twelve-second clip on from where the card left it until the next click, no more than
        # the card had left of it, and nothing of the next one; the card the next one. (To a quarter of a second:
        # the library's own test measures the handover to milliseconds.)
        heard_on_main = loud_seconds(main.samples())
        assert on_main_before_next <= heard_on_main <= 12.0 - on_card + 0.25, on_card
        assert level_at(on_main, 440) > 0.05 and level_at(on_main, 1500) < 1e-3
        assert level_at(again, 1500) > 0.05
    finally:
        p.kill()
