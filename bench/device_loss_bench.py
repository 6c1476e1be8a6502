#!/usr/bin/python3
"""Time from a card pulled out mid-clip to sound on the default output, on a real PulseAudio server.

bassdriver plays a long tone on "USB-Card" (chosen by name); the card's sink is unloaded mid-clip, ten
times (put back between, the next clip returning to it). Two figures per loss, median and worst of ten:
  - the library's move: from the unload to the library reporting the card lost, which it does once the
    default device is open and holds the clip's next samples (as the script driving it sees it: a few
    milliseconds of its polling included);
  - first sound on Main: from the unload to the first sound in the recording of Main's monitor. The
    server frees the card's stream with the card (it moves nothing of it to Main); Main's first sound is
    what the card had not played, which the library plays there first.
Run by tools/bench (bench name "loss") after the build; needs pulseaudio and pulseaudio-utils."""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "common"))
import pulse_rig  # noqa: E402

DRIVER = ROOT / "build/win/tests/audio/bassdriver.exe"
RUNS = int(os.environ.get("SB_BENCH_LOSS_RUNS", "10"))


def win_path(p):
    return "Z:" + str(p).replace("/", "\\")


def loud_from(recorder, start, level=0.02):
    s = recorder.samples()
    return pulse_rig.first_loud(s, level, start) if len(s) > start else None


def wait(predicate, what, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value is not None and value is not False:
            return value
        time.sleep(0.002)
    raise SystemExit(f"timed out waiting for {what}")


def main():
    if not pulse_rig.available():
        raise SystemExit("pulseaudio and pulseaudio-utils are needed (tools/setup installs them)")
    tmp = Path(tempfile.mkdtemp(prefix="sb-loss-"))
    server = pulse_rig.PulseServer(tmp).start()
    driver = None
    try:
        server.add_sink("usb", "USB-Card")
        tone = tmp / "tone.wav"
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(tone), "synth", "20", "sine", "440",
                        "vol", "0.5"], check=True, capture_output=True)
        flag = lambda name, i: tmp / f"{name}-{i}.flag"  # noqa: E731
        script = ["initname", "USB-Card"]
        for i in range(RUNS):
            script += [";", "create", win_path(tone), ";", "play", ";", "signal", win_path(flag("playing", i)),
                       ";", "waitfile", win_path(flag("unplugged", i)), ";", "waitlost", "1", ";",
                       "signal", win_path(flag("moved", i)), ";", "waitfile", win_path(flag("replugged", i)),
                       ";", "stop", ";", "streamfree"]
        script += [";", "free"]
        home = tmp / "home"
        home.mkdir()
        env = server.env(dict(os.environ, HOME=str(home), WINEDEBUG="-all",
                              WINEPATH=win_path(ROOT / "dist" / "plugins")))
        out = tmp / "driver.out"
        driver = subprocess.Popen(["wine", str(DRIVER), *script], env=env, stdin=subprocess.DEVNULL,
                                  stdout=open(out, "wb"), stderr=subprocess.DEVNULL)
        main_rec = server.record("main", tmp / "main.wav")
        moves, sounds = [], []
        for i in range(RUNS):
            card = server.record("usb", tmp / f"card-{i}.wav")
            wait(lambda: flag("playing", i).exists(), "the clip to play")
            wait(lambda: loud_from(card, 0) is not None and len(card.samples()) - loud_from(card, 0) > 14400,
                 "the clip on the card")
            start = len(main_rec.samples())
            server.remove_sink("usb")
            unplugged = time.monotonic()
            flag("unplugged", i).touch()
            wait(lambda: flag("moved", i).exists(), "the move")
            moves.append(time.monotonic() - unplugged)
            first = wait(lambda: loud_from(main_rec, start), "sound on Main")
            sounds.append((first - start) / pulse_rig.RATE)
            card.stop()
            server.add_sink("usb", "USB-Card")
            flag("replugged", i).touch()
        if driver.wait(timeout=120) != 0:
            raise SystemExit("bassdriver failed")
        print(f"device loss on PulseAudio, {RUNS} pulls of the chosen card mid-clip:")
        for name, values in (("library's move to the default (lost reported, device primed)", moves),
                             ("first sound on Main after the unload", sounds)):
            print(f"  {name}: median {statistics.median(values) * 1000:.0f} ms, "
                  f"worst {max(values) * 1000:.0f} ms")
    finally:
        if driver and driver.poll() is None:
            driver.kill()
        server.stop()


if __name__ == "__main__":
    main()
