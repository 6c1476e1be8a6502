"""The program at 200 % display scale against 96 DPI, in the same run: its start-up (from its first line to its
first paint, by its own start-up marks), and a switch of the board's page (from the click on the page strip to
the first button of the new page on the screen). The two scales alternate, each start in a prefix whose display
DPI was just set (HKCU\\Control Panel\\Desktop LogPixels). Run by tools/bench (scale)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
import screen  # noqa: E402
from board_input import catalogue  # noqa: E402

RUNS = int(os.environ.get("SB_BENCH_RUNS", "5"))
SWITCHES = 6
SCREEN_W, SCREEN_H = 2000, 1500


def scaled(v, dpi):
    return (v * dpi + 48) // 96


def phases(trace):
    lines = dict(line.split() for line in trace.read_text().splitlines())
    frequency = int(lines.pop("frequency"))
    return {name: (int(ticks) - int(lines["main"])) * 1000 / frequency for name, ticks in lines.items()}


def page_switch_ms(p, info, dpi, grab):
    """Times from a click on the page strip to the first button of that page painted, alternating pages 1
    and 3 (the buttons sit at the same place on both)."""
    left, top = info["rect"][:2]
    controls = p.controls()
    strip = next(c for c in controls if c["class"] == "Static" and c["text"] == "按钮组")
    sx, sy, _, sh = strip["rect"]
    first = {page: next(c for c in controls if c["class"] == "Button" and c["text"] == caption)
             for page in (1, 3)
             for caption in [min(((n, cap) for n, (pg, cap) in catalogue().items() if pg == page))[1]]}
    times = []
    page = 1
    for _ in range(SWITCHES):
        page = 3 if page == 1 else 1
        x, y, w, h = first[page]["rect"]
        area = (left + x + w // 4, top + y + h // 4, w // 2, h // 2)
        before = grab(*area).astype(int)
        item_x = left + sx + scaled(2 + (page - 1) * 73 + 35, dpi)
        started = time.monotonic()
        subprocess.run(["xdotool", "mousemove", str(item_x), str(top + sy + sh // 2), "click", "1"], check=True)
        while time.monotonic() - started < 5:
            if abs(grab(*area).astype(int) - before).max() > 40:
                break
            time.sleep(0.002)
        times.append((time.monotonic() - started) * 1000)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        time.sleep(0.4)
    return times


def main():
    results = {96: {"start": [], "switch": []}, 192: {"start": [], "switch": []}}
    with harness.PrivateDisplay(SCREEN_W, SCREEN_H) as display, tempfile.TemporaryDirectory() as tmp:
        os.environ["DISPLAY"] = display
        tmp = Path(tmp)
        prefix = harness.copy_prefix(tmp / "prefix")
        grabber = screen.Screen()
        try:
            for run in range(RUNS):
                for dpi in (96, 192):
                    harness.set_display_dpi(prefix, dpi)
                    folder = tmp / f"run-{run}-{dpi}"
                    p = harness.Program(folder, prefix=prefix)
                    p.write_ini("xnKxConfig.ini", {"init": {"writeFile": "1"}})
                    trace = folder / "trace.txt"
                    os.environ["SB_STARTUP_TRACE"] = p.windows_path(trace)
                    try:
                        p.start()
                        info = p.wait_main()
                        assert harness.wait_until(trace.exists, 30), "no start-up trace"
                        time.sleep(0.1)
                        results[dpi]["start"].append(phases(trace)["painted"])
                        time.sleep(1.0)
                        results[dpi]["switch"] += page_switch_ms(p, info, dpi, grabber.grab)
                        p.close()
                    finally:
                        os.environ.pop("SB_STARTUP_TRACE", None)
                        p.kill()
        finally:
            grabber.close()
            harness.stop_prefix(prefix)

    def line(label, values):
        return (f"{label}: median {statistics.median(values):.0f} ms, "
                f"range {min(values):.0f}-{max(values):.0f} ms ({len(values)})")

    for dpi in (96, 192):
        print(f"{dpi} DPI  " + line("start-up to first paint", results[dpi]["start"]))
        print(f"{dpi} DPI  " + line("page switch to painted", results[dpi]["switch"]))


if __name__ == "__main__":
    main()
