"""A long tone played through the library while the machine is loaded, and
what a listener would have heard of it: the test and the benchmark of sound
under load share this.

The loads: two busy loops on both cores, and other Wine programs starting one
after the other in the same prefix (each start keeps the Wine server busy,
and every wait of our render thread goes through it).

The sound goes to a sink that plays in real time and writes what it played,
silences included: the ALSA pacer with a file (tests/common/alsa_pacer.c),
or a PulseAudio server's null sink recorded from its monitor. ALSA's file
plugin would not do: it writes the frames it is given one after the other,
so a stretch where the device ran dry leaves no trace in it.
"""
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "audio"))
import pulse_rig  # noqa: E402
from audio_compare import RATE, pacer_pcm  # noqa: E402
from conftest import DRIVER, Result, ensure_prefix, line, make_sine, win_path, wine_env  # noqa: E402
from wine_run import check_no_faults, run_wine  # noqa: E402

FREQ = 1000
LOADS = ("busy_loops", "wine_starts")


class Load:
    """Processes of our own that load the machine, each in a process group that is ended by its id."""

    def __init__(self, tmp_path, env):
        self.tmp = tmp_path
        self.env = env
        self.groups = []

    def shell(self, script, env=None):
        self.groups.append(subprocess.Popen(["sh", "-c", script], env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True))

    def none(self):
        pass

    def busy_loops(self):
        for _ in range(2):
            self.shell("while :; do :; done")

    def wine_starts(self):
        # Under way before the tone plays: the first start has come back.
        starts = self.tmp / "starts"
        self.shell(f"while :; do wine cmd /c exit; echo >>{starts}; done", env=self.env)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and self.groups[-1].poll() is None:
            if starts.exists():
                return
            time.sleep(0.02)
        raise AssertionError("the Wine programs of the load did not start")

    def stop(self):
        for p in self.groups:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        self.groups = []


def faults(x, freq=FREQ):
    """Gaps and jumps inside a captured sine: (gaps as (s, ms), jump times in s, tone length in frames).

    A sine obeys y[n] = 2 cos(w) y[n-1] - y[n-2] to within the 16-bit rounding of the clip, so any frame
    that breaks it (silence inserted, frames lost or repeated) stands out by orders of magnitude."""
    loud = np.flatnonzero(np.abs(x) > 1e-3)
    if len(loud) == 0:
        return [], [], 0
    first, last = int(loud[0]), int(loud[-1])
    # The end's short gain glide is left out (a play starts at full gain).
    a, b = first, last - RATE // 20
    y = x[a:b].astype(np.float64)
    residual = y[2:] - 2 * np.cos(2 * np.pi * freq / RATE) * y[1:-1] + y[:-2]
    jumps = [(a + 2 + int(i)) / RATE for i in np.flatnonzero(np.abs(residual) > 0.01)]
    # Silences of half a millisecond and more (a sine crosses zero within one frame).
    quiet = np.abs(y) < 1e-3
    edges = np.flatnonzero(np.diff(np.concatenate(([0], quiet.view(np.int8), [0]))))
    gaps = [((a + s) / RATE, (e - s) * 1000 / RATE) for s, e in zip(edges[::2], edges[1::2]) if e - s >= RATE // 2000]
    return gaps, jumps, last - first + 1


class Played:
    """What one tone under one load came out as, and what the library said of its output."""

    def __init__(self, load, seconds, samples, output, sink=""):
        self.load = load
        self.seconds = seconds
        self.gaps, self.jumps, self.length = faults(samples)
        self.output = output
        self.sink = sink

    def off_ms(self):
        return (self.length - self.seconds * RATE) * 1000 / RATE

    def queue(self):
        o = self.output
        if "queue" not in o.fields:  # a library without the adaptive queue (figures from before it)
            return f"device underruns {o['deviceUnderruns']}"
        return (f"queue {o['queue']} frames ({o['queue'] * 1000 / RATE:.0f} ms) after {o['queueGrowths']} growths, "
                f"latest wake {o['worstLateUs'] / 1000:.1f} ms past its period, device underruns "
                f"{o['deviceUnderruns']}")

    def __str__(self):
        gap_text = ", ".join(f"{ms:.1f} ms at {at:.2f} s" for at, ms in self.gaps[:6]) or "none"
        sink = f"; sink: {self.sink}" if self.sink else ""
        return (f"{self.load}: gaps {len(self.gaps)} ({gap_text}), jumps {len(self.jumps)}, "
                f"tone {self.off_ms():+.1f} ms off; {self.queue()}{sink}")


def _run_tone(env, clip, seconds):
    # The clip has ended when its last frames are queued: they are played out before the device is freed.
    # The tone starts on an output already running: how Wine starts a device (the silence it writes ahead of
    # the first frames) is not what this is about.
    proc = run_wine([DRIVER, "init", "-1", ";", "sleep", "500", ";", "create", win_path(clip), ";", "play", ";",
                     "waitend",
                     str(int(seconds * 1000) + 30000), ";", "output", ";", "sleep", "300", ";", "free"], env, timeout=300)
    out = proc.stdout.decode("utf-8", "replace")
    assert proc.returncode == 0, f"bassdriver exited {proc.returncode}: {out[-2000:]}"
    check_no_faults(out + proc.stderr.decode("utf-8", "replace"), "bassdriver")
    results = [Result(l) for l in out.splitlines() if l.strip()]
    assert line(results, "waitend")["ended"] == 1, out
    return line(results, "output")


def play_on_alsa(tmp, load, seconds=20):
    """The tone on the ALSA pacer, its file holding what a card would have played."""
    home = tmp / "home"
    home.mkdir(parents=True, exist_ok=True)
    played = tmp / "played.raw"
    stats = tmp / "sink.txt"
    (home / ".asoundrc").write_text(pacer_pcm("!default", played, stats) + "\n")
    ensure_prefix()
    clip = make_sine(tmp / "tone.wav", freq=FREQ, seconds=seconds, rate=RATE)
    env = wine_env(home)
    loader = Load(tmp, env)
    try:
        getattr(loader, load)()
        output = _run_tone(env, clip, seconds)
    finally:
        loader.stop()
    samples = np.fromfile(played, dtype="<f4") if played.exists() else np.zeros(0, np.float32)
    # The device's last opening is the one that played the tone. Its writer is Wine's driver, which keeps
    # 40 ms in the device and refills it every 10 ms from a thread of its own: a gap with the library's queue
    # deep and no underrun shows there as a longest time between writes above the buffer.
    lines = [l for l in stats.read_text().splitlines() if l.strip()] if stats.exists() else []
    sink = lines[-1] if lines else ""
    return Played(load, seconds, samples[: len(samples) // 2 * 2].reshape(-1, 2)[:, 0], output, sink)


def play_on_pulse(tmp, load, seconds=20):
    """The tone on a PulseAudio server's null sink, recorded from its monitor."""
    server = pulse_rig.PulseServer(tmp).start()
    loader = None
    try:
        home = tmp / "home"
        home.mkdir(parents=True, exist_ok=True)
        ensure_prefix()
        recorder = server.record("main", tmp / "main.wav")
        clip = make_sine(tmp / "tone.wav", freq=FREQ, seconds=seconds, rate=RATE)
        env = server.env(wine_env(home))
        loader = Load(tmp, env)
        getattr(loader, load)()
        output = _run_tone(env, clip, seconds)
        loader.stop()
        # Everything played has reached the recorder once the silence after the tone comes in.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            x = recorder.samples()
            if len(x) > (seconds + 1) * RATE and np.abs(x[-RATE // 10:]).max() == 0:
                break
            time.sleep(0.05)
        recorder.stop()
        return Played(load, seconds, recorder.samples()[:, 0], output)
    finally:
        if loader:
            loader.stop()
        server.stop()
