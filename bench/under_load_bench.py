#!/usr/bin/python3
"""Gaps in a 20 s tone played while the machine is loaded, on a real PulseAudio server's null sink (it plays in
real time like a sound card; ALSA's file rig takes whatever Wine hands it at each of Wine's periods, so there
the depth of a queue does not decide a gap). Three loads: none, two busy loops on both cores, and other Wine
programs starting one after the other in the same prefix (each start keeps the Wine server busy, and every wait
of our render thread goes through it). For each: the gaps (silences of half a millisecond and more) and jumps
(frames that break the sine) in what the sink played, the tone's length against 20 s, and the output's queue as
the library reports it (its depth, how often it deepened, the latest wake-up past its period).
Run by tools/bench (bench name "load") after the build; needs pulseaudio and pulseaudio-utils."""
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "audio"))
sys.path.insert(0, str(ROOT / "tests" / "common"))
import pulse_rig  # noqa: E402
from conftest import DRIVER, Result, ensure_prefix, line, make_sine, win_path, wine_env  # noqa: E402
from wine_run import run_wine  # noqa: E402

RATE = pulse_rig.RATE
FREQ = 1000
SECONDS = 20
RUNS = int(os.environ.get("SB_BENCH_LOAD_RUNS", "1"))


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



def play(tmp, load):
    server = pulse_rig.PulseServer(tmp).start()
    loader = None
    try:
        home = tmp / "home"
        home.mkdir()
        ensure_prefix()
        recorder = server.record("main", tmp / "main.wav")
        clip = make_sine(tmp / "tone.wav", freq=FREQ, seconds=SECONDS, rate=RATE)
        env = server.env(wine_env(home))
        loader = Load(tmp, env)
        if load != "none":
            getattr(loader, load)()
        proc = run_wine([DRIVER, "init", "-1", ";", "create", win_path(clip), ";", "play", ";", "waitend", "60000",
                         ";", "output", ";", "free"], env, timeout=300)
        loader.stop()
        loader = None
        out = proc.stdout.decode("utf-8", "replace")
        if proc.returncode != 0:
            raise SystemExit(f"bassdriver failed: {out[-2000:]}")
        output = line([Result(l) for l in out.splitlines() if l.strip()], "output")
        # Everything played has reached the recorder once the silence after the tone comes in.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            x = recorder.samples()
            if len(x) > (SECONDS + 1) * RATE and np.abs(x[-RATE // 10:]).max() == 0:
                break
            time.sleep(0.05)
        recorder.stop()
        gaps, jumps, length = faults(recorder.samples()[:, 0])
        gap_text = ", ".join(f"{ms:.1f} ms at {at:.2f} s" for at, ms in gaps[:6]) or "none"
        print(f"  {load:11s} gaps {len(gaps)} ({gap_text}), jumps {len(jumps)}, "
              f"tone {(length - SECONDS * RATE) * 1000 / RATE:+.1f} ms off; queue {output['queue']} frames "
              f"({output['queue'] * 1000 / RATE:.0f} ms) after {output['queueGrowths']} growths, latest wake "
              f"{output['worstLateUs'] / 1000:.1f} ms past its period, device underruns {output['deviceUnderruns']}")
    finally:
        if loader:
            loader.stop()
        server.stop()


def main():
    if not pulse_rig.available():
        raise SystemExit("pulseaudio and pulseaudio-utils are needed (tools/setup installs them)")
    print(f"a {SECONDS} s {FREQ} Hz tone on a PulseAudio null sink, {RUNS} run(s) per load:")
    for load in ("none", "busy_loops", "wine_starts"):
        for _ in range(RUNS):
            play(Path(tempfile.mkdtemp(prefix="sb-load-")), load)


if __name__ == "__main__":
    main()
