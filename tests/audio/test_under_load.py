"""A 20 s tone played while the machine is loaded: two busy loops on both
cores, or other Wine programs starting one after the other in the same
prefix (each start keeps the Wine server busy, and every wait of our render
thread goes through it). The output deepens its queue as its wake-ups come
late; what is captured must hold the whole tone with no gap and no jump.

The sound goes to a real PulseAudio server's null sink, which plays in real
time like a sound card: ALSA's file rig takes whatever Wine hands it at each
of Wine's periods, so there the depth of a queue is not what decides a gap.
"""
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

from conftest import DRIVER, Result, ensure_prefix, line, make_sine, win_path, wine_env

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import pulse_rig  # noqa: E402
from wine_run import run_wine  # noqa: E402

pytestmark = pytest.mark.skipif(not pulse_rig.available(), reason="pulseaudio and pulseaudio-utils are not installed")

RATE = pulse_rig.RATE
FREQ = 1000
SECONDS = 20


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

    def busy_loops(self):
        for _ in range(2):
            self.shell("while :; do :; done")

    def wine_starts(self):
        # Started once before the tone, so that the loop is under way when it plays.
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


def faults(x, freq=FREQ):
    """Gaps and jumps inside a captured sine: (gaps, jumps, tone length in frames).

    A sine obeys y[n] = 2 cos(w) y[n-1] - y[n-2] to within the 16-bit rounding of the clip, so any frame
    that breaks it (silence inserted, frames lost or repeated) stands out by orders of magnitude."""
    loud = np.flatnonzero(np.abs(x) > 1e-3)
    if len(loud) == 0:
        return [], [], 0
    first, last = int(loud[0]), int(loud[-1])
    # The play's and the end's short gain glides are left out.
    a, b = first + RATE // 20, last - RATE // 20
    y = x[a:b].astype(np.float64)
    residual = y[2:] - 2 * np.cos(2 * np.pi * freq / RATE) * y[1:-1] + y[:-2]
    jumps = [(a + 2 + int(i)) / RATE for i in np.flatnonzero(np.abs(residual) > 0.01)]
    # Silences of half a millisecond and more (a sine crosses zero within one frame).
    quiet = np.abs(y) < 1e-3
    edges = np.flatnonzero(np.diff(np.concatenate(([0], quiet.view(np.int8), [0]))))
    gaps = [((a + s) / RATE, (e - s) * 1000 / RATE) for s, e in zip(edges[::2], edges[1::2]) if e - s >= RATE // 2000]
    return gaps, jumps, last - first + 1


@pytest.mark.parametrize("load", ["busy_loops", "wine_starts"])
def test_tone_under_load_has_no_gap(tmp_path, load):
    server = pulse_rig.PulseServer(tmp_path).start()
    loader = None
    try:
        home = tmp_path / "home"
        home.mkdir()
        ensure_prefix()
        recorder = server.record("main", tmp_path / "main.wav")
        clip = make_sine(tmp_path / "tone.wav", freq=FREQ, seconds=SECONDS, rate=RATE)
        env = server.env(wine_env(home))
        loader = Load(tmp_path, env)
        getattr(loader, load)()
        proc = run_wine([DRIVER, "init", "-1", ";", "create", win_path(clip), ";", "play", ";", "waitend", "60000",
                         ";", "output", ";", "free"], env, timeout=300)
        loader.stop()
        loader = None
        out = proc.stdout.decode("utf-8", "replace")
        assert proc.returncode == 0, out
        results = [Result(l) for l in out.splitlines() if l.strip()]
        assert line(results, "waitend")["ended"] == 1
        output = line(results, "output")
        # Everything played has reached the recorder once the silence after the tone comes in.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            x = recorder.samples()
            if len(x) > (SECONDS + 1) * RATE and np.abs(x[-RATE // 10:]).max() == 0:
                break
            time.sleep(0.05)
        recorder.stop()
        x = recorder.samples()[:, 0]
        gaps, jumps, length = faults(x)
        stats = (f"queue {output['queue']} frames after {output['queueGrowths']} growths, latest wake "
                 f"{output['worstLateUs'] / 1000:.1f} ms past its period, device underruns {output['deviceUnderruns']}")
        print(f"{load}: {stats}; gaps {gaps}, jumps {len(jumps)}")
        assert not gaps, f"gaps (s, ms) {gaps[:10]}; {stats}"
        assert not jumps, f"{len(jumps)} jumps, the first at {jumps[:5]} s; {stats}"
        # The whole tone and nothing more: no frame lost, none repeated.
        assert abs(length - SECONDS * RATE) <= RATE // 1000, length
    finally:
        if loader:
            loader.stop()
        server.stop()
