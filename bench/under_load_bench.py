#!/usr/bin/python3
"""Gaps in a 20 s tone played while the machine is loaded (tests/common/under_load.py). Three loads: none, two
busy loops on both cores, and other Wine programs starting one after the other in the same prefix. Two sinks that
play in real time: the ALSA pacer, which writes what a card would have played, and a PulseAudio server's null
sink recorded from its monitor (Wine's PulseAudio driver keeps a thread of its own between our queue and the
server). For each: the gaps (silences of half a millisecond and more) and jumps (frames that break the sine),
the tone's length against 20 s, and the output's queue as the library reports it (its depth, how often it
deepened, the latest wake-up past its period).
Run by tools/bench (bench name "load") after the build; the PulseAudio lines need pulseaudio and
pulseaudio-utils."""
import os
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "common"))
import pulse_rig  # noqa: E402
import under_load  # noqa: E402

RUNS = int(os.environ.get("SB_BENCH_LOAD_RUNS", "1"))
SECONDS = 20


def main():
    sinks = [("ALSA pacer", under_load.play_on_alsa)]
    if pulse_rig.available():
        sinks.append(("PulseAudio null sink", under_load.play_on_pulse))
    for name, play in sinks:
        print(f"a {SECONDS} s {under_load.FREQ} Hz tone on the {name}, {RUNS} run(s) per load:")
        for load in ("none",) + under_load.LOADS:
            for _ in range(RUNS):
                print(f"  {play(Path(tempfile.mkdtemp(prefix='sb-load-')), load, SECONDS)}", flush=True)


if __name__ == "__main__":
    main()
