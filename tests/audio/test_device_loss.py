"""A device pulled out mid-clip, on a real PulseAudio server: the sound goes on
on the default output from where it was, and comes back to the chosen card
when it returns; with no device left the streams keep time."""
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

from conftest import DRIVER, Result, align, ensure_prefix, line, make_sine, mono, reference, win_path, wine_env

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import pulse_rig  # noqa: E402

pytestmark = pytest.mark.skipif(not pulse_rig.available(), reason="pulseaudio and pulseaudio-utils are not installed")


def level_at(x, freq, rate=pulse_rig.RATE):
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    bin_ = int(round(freq * len(x) / rate))
    return spectrum[bin_ - 2: bin_ + 3].max() / len(x)


def loud_seconds(samples, level=0.05):
    """Seconds of sound: 10 ms blocks whose RMS passes `level`."""
    block = pulse_rig.RATE // 100
    x = samples.mean(axis=1) if len(samples) else np.zeros(0)
    n = len(x) // block
    rms = np.sqrt(np.mean(x[: n * block].reshape(n, block) ** 2, axis=1)) if n else np.zeros(0)
    return np.count_nonzero(rms > level) / 100.0


def wait_for(predicate, what, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


class Stage:
    """A sound server with "Main" (the default) and "USB-Card", and bassdriver running a script against it."""

    def __init__(self, tmp_path):
        self.tmp = tmp_path
        self.server = pulse_rig.PulseServer(tmp_path).start()
        self.server.add_sink("usb", "USB-Card")
        self.home = tmp_path / "home"
        self.home.mkdir()
        ensure_prefix()
        self.main = self.server.record("main", tmp_path / "main.wav")
        self.cards = [self.server.record("usb", tmp_path / "usb-0.wav")]
        self.driver = None
        self.out = tmp_path / "driver.out"

    def flag(self, name):
        return self.tmp / f"{name}.flag"

    def run(self, *script):
        args = []
        for c in script:
            if args:
                args.append(";")
            args.extend(c.split(" "))
        env = self.server.env(wine_env(self.home))
        self.driver = subprocess.Popen(["wine", str(DRIVER), *args], env=env, stdin=subprocess.DEVNULL,
                                       stdout=open(self.out, "wb"), stderr=subprocess.DEVNULL)

    def signalled(self, name):
        return self.flag(name).exists()

    def answer(self, name):
        self.flag(name).touch()

    def unplug(self):
        self.server.remove_sink("usb")
        if self.cards:
            self.cards[-1].stop()

    def replug(self, record=True):
        self.server.add_sink("usb", "USB-Card")
        if record:
            self.cards.append(self.server.record("usb", self.tmp / f"usb-{len(self.cards)}.wav"))

    def results(self, timeout=120):
        assert self.driver.wait(timeout=timeout) == 0
        out = self.out.read_bytes().decode("utf-8", "replace")
        return [Result(l) for l in out.splitlines() if l.strip()]

    def stop(self):
        if self.driver and self.driver.poll() is None:
            self.driver.kill()
            self.driver.wait()
        self.server.stop()


@pytest.fixture
def stage(tmp_path):
    s = Stage(tmp_path)
    yield s
    s.stop()


def clip_position(piece, ref):
    """Where in the clip (seconds) a piece of what was heard comes from."""
    return align(ref, piece) / pulse_rig.RATE


def loud_span(samples, level=0.05):
    """First and last frame of sound."""
    loud = np.flatnonzero(np.abs(mono(samples)) > level)
    return int(loud[0]), int(loud[-1])


def silent_frames(x, shortest=8):
    """Frames of the silences of a steady tone (a device run dry): runs of at least `shortest` silent frames,
    which no sine the test plays holds between two of its own samples."""
    silent = np.concatenate(([0], (np.abs(x) < 1e-4).astype(np.int8), [0]))
    edges = np.flatnonzero(np.diff(silent))
    lengths = edges[1::2] - edges[0::2]
    return int(lengths[lengths >= shortest].sum())


def test_clip_moves_to_the_default_and_the_next_one_returns_to_the_card(stage, tmp_path):
    # A sweep: each moment of the clip has a pitch of its own, so a piece of it tells where it came from.
    first = make_sine(tmp_path / "first.wav", freq="300-3000", seconds=6.0)
    second = make_sine(tmp_path / "second.wav", freq=4000, seconds=1.5)
    stage.run("initname USB-Card", "lost", f"create {win_path(first)}", "play",
              f"signal {win_path(stage.flag('playing'))}", f"waitfile {win_path(stage.flag('unplugged'))}",
              "waitlost 1", "device", "pos", "output", f"signal {win_path(stage.flag('moved'))}",
              f"waitfile {win_path(stage.flag('replugged'))}", "waitend", "lost",
              f"create {win_path(second)}", "play", "waitend", "waitlost 0", "device", "free")
    wait_for(lambda: stage.signalled("playing"), "the first clip to start")
    wait_for(lambda: loud_seconds(stage.cards[0].samples()) > 1.0, "a second of the clip on the card")
    stage.unplug()
    pulled = time.monotonic()
    stage.answer("unplugged")
    # The time from the card's loss to sound on the default output, as the host waits for it.
    wait_for(lambda: loud_seconds(stage.main.samples()) > 0.0, "sound on the default output")
    to_sound = time.monotonic() - pulled
    wait_for(lambda: stage.signalled("moved"), "the move to the default output")
    stage.replug()
    stage.answer("replugged")
    r = stage.results()
    stage.server.stop()  # the recordings are complete

    assert line(r, "initname")["ok"] == 1
    chosen = line(r, "initname")["device"]
    assert line(r, "lost", 0)["lost"] == 0
    # Lost while the clip plays; the chosen device stays the library's answer.
    assert line(r, "waitlost", 0)["lost"] == 1
    assert line(r, "device", 0)["device"] == chosen
    assert line(r, "lost", 1)["lost"] == 1
    # Back on the card for the next clip.
    assert line(r, "waitlost", 1)["lost"] == 0
    assert line(r, "device", 1)["device"] == chosen

    ref = mono(reference(first, tmp_path))
    on_card, on_main = mono(stage.cards[0].samples()), mono(stage.main.samples())
    card_first, card_last = loud_span(on_card)
    main_first, main_last = loud_span(on_main)
    piece = int(0.2 * pulse_rig.RATE)
    card_ended = clip_position(on_card[card_last - piece: card_last], ref) + 0.2
    main_began = clip_position(on_main[main_first: main_first + piece], ref)
    moved = line(r, "output", 0)
    played = (main_last - main_first) / pulse_rig.RATE
    heard = played - silent_frames(on_main[main_first: main_last]) / pulse_rig.RATE
    print("Main played", round(played, 4), "s,", round(heard, 4), "s of it sound, of the", round(6.0 - main_began, 4),
          "s left of the clip from", round(main_began, 4), "s; the card ended at", round(card_ended, 4),
          "s; at the move the library played", moved["replayed"], "frames the card had not played, blind for",
          moved["lossUnseenUs"], "us")
    # Main went on where the card stopped. The server frees the card's stream with the card, and what the
    # stream held unplayed with it (it moves nothing of it to Main); the library plays those frames first
    # on Main, as many as it reckons from the card's last count of its queue less the time since. Only the
    # part of that time after the card went is lost (the library takes the card to have played then): at
    # most the time from the card's last answer to the call that found it gone, which the library reports.
    # On top of that 15 ms: the card's recorder takes the monitor in 10 ms fragments and the one under way
    # when the sink goes never reaches it, so the recording can end up to 10 ms before what the card
    # played; 5 ms for where the pieces are placed. Towards a repeat: Wine counts what it holds on a 10 ms
    # timer of its own, up to a period late, and the server moves the card's recorder to Main's monitor
    # when the card goes, until the test stops it, so that the card's recording can end with a moment of
    # Main.
    print("from the card's loss to sound on Main:", round(to_sound, 3), "s")
    assert to_sound <= 1.0, f"{to_sound:.2f} s from the card's loss to sound on the default output"
    unseen = moved["lossUnseenUs"] / 1e6
    # What is lost is bounded by a fixed figure, whatever the library reckons it lost: 60 ms, three periods
    # of the output's queue at its deepest, on top of the 15 ms above.
    assert -0.2 <= main_began - card_ended <= 0.060 + 0.015, (card_ended, main_began, unseen)
    # Nothing was lost on Main after it began: it played from there to the clip's end, and when the output
    # returns to the card for the next clip Main plays out what it holds before it is closed (the library
    # keeps it two periods past the moment Wine counts it empty). Short by at most 15 ms: a period of
    # Wine's PulseAudio driver, which hands our frames to the server on a timer of its own, and 5 ms for
    # where the ends of the sound are found. From first sound to last Main takes longer by its gaps, where
    # a render thread woke too late on a loaded machine (30 ms and more each, seconds in all under two busy
    # loops); its sound alone, the gaps left out, is no longer than the clip left, with the same 15 ms: no
    # stretch of the clip was heard twice on Main. (Under such loads Wine and the server also drop some of
    # what they were given, tens of ms, so the sound alone can be short.)
    assert 6.0 - main_began - 0.015 <= played, (played, main_began)
    assert heard <= 6.0 - main_began + 0.015, (heard, main_began)
    assert level_at(on_main, 4000) < 1e-3, "the second clip reached Main"
    again = stage.cards[-1].samples()
    assert loud_seconds(again) >= 1.3
    # The tone's own level, not diluted by the silence the card's recording holds around it.
    again_first, again_last = loud_span(again)
    print("card's recording after its return:", len(again) / pulse_rig.RATE, "s, sound",
          (again_last - again_first) / pulse_rig.RATE, "s")
    assert level_at(mono(again)[again_first: again_last], 4000) > 0.05


def test_with_no_device_left_the_clip_keeps_time_and_nothing_breaks(stage, tmp_path):
    clip = make_sine(tmp_path / "tone.wav", freq=440, seconds=4.0)
    stage.run("initname USB-Card", f"create {win_path(clip)}", "play", f"signal {win_path(stage.flag('playing'))}",
              f"waitfile {win_path(stage.flag('unplugged'))}", "waitlost 1", "pos",
              "waitend 8000", "active", "pos", "lost", "resources", "free")
    wait_for(lambda: stage.signalled("playing"), "the clip to start")
    wait_for(lambda: loud_seconds(stage.cards[0].samples()) > 0.5, "the clip on the card")
    stage.unplug()
    stage.main.stop()
    stage.server.pactl("unload-module", "module-null-sink")
    stage.answer("unplugged")
    r = stage.results()
    assert line(r, "waitend")["ended"] == 1
    assert line(r, "active")["active"] == 0
    # The stream ran to its end in real time with nothing to play on.
    assert line(r, "pos", 1)["pos"] == 4 * 44100 * 4
    assert line(r, "lost")["lost"] == 1


def test_ten_pulls_in_five_seconds_leave_the_sound_on_the_card(stage, tmp_path):
    clip = make_sine(tmp_path / "tone.wav", freq=660, seconds=30.0)
    last = make_sine(tmp_path / "last.wav", freq=880, seconds=1.0)
    stage.run("initname USB-Card", f"create {win_path(clip)}", "play", "resources",
              f"signal {win_path(stage.flag('playing'))}", f"waitfile {win_path(stage.flag('done'))}", "stop",
              f"create {win_path(last)}", "play", "waitend", "waitlost 0", "resources", "free")
    wait_for(lambda: stage.signalled("playing"), "the clip to start")
    start = time.monotonic()
    for i in range(10):
        stage.unplug()
        stage.replug(record=i == 9)
    assert time.monotonic() - start < 10
    stage.answer("done")
    r = stage.results()
    stage.server.stop()  # the recordings are complete
    assert line(r, "waitlost")["lost"] == 0
    before, after = line(r, "resources", 0), line(r, "resources", 1)
    assert after["threads"] <= before["threads"] + 1
    assert after["handles"] <= before["handles"] + 20
    # The clip played on Main meanwhile; the last one is heard on the card.
    assert loud_seconds(stage.main.samples()) > 0.2
    last_card = mono(stage.cards[-1].samples())
    assert loud_seconds(last_card[:, None]) >= 0.9
    assert level_at(last_card, 880) > 0.05
