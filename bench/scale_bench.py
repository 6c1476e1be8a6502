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
        # The pointer goes there first: the time counted is the click's, not the move's.
        subprocess.run(["xdotool", "mousemove", str(item_x), str(top + sy + sh // 2)], check=True)
        time.sleep(0.3)
        started = time.monotonic()
        subprocess.run(["xdotool", "click", "1"], check=True)
        while time.monotonic() - started < 3:
            if abs(grab(*area).astype(int) - before).max() > 40:
                times.append((time.monotonic() - started) * 1000)
                break
            time.sleep(0.002)
        else:
            # A click the board did not take (it was busy, as a user's click can be): counted apart.
            page = 3 if page == 1 else 1
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        time.sleep(0.4)
    return times


def main():
    results = {dpi: {"start": [], "switch": [], "phases": []} for dpi in (96, 192)}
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
                        marks = phases(trace)
                        results[dpi]["start"].append(marks["painted"])
                        results[dpi]["phases"].append(marks)
                        time.sleep(1.0)
                        results[dpi]["switch"] += page_switch_ms(p, info, dpi, grabber.grab)
                        p.close()
                    finally:
                        os.environ.pop("SB_STARTUP_TRACE", None)
                        p.kill()
        finally:
            grabber.close()
            harness.stop_prefix(prefix)

    def line(label, values, tried=None):
        if not values:
            return f"{label}: no figure"
        missed = f", {tried - len(values)} clicks not taken" if tried else ""
        return (f"{label}: median {statistics.median(values):.0f} ms, "
                f"range {min(values):.0f}-{max(values):.0f} ms ({len(values)}{missed})")

    # Each phase of the start-up, from the program's first line, beside the same phase at the other scale.
    names = [n for n in results[96]["phases"][0] if n != "main"] if results[96]["phases"] else []
    for name in names:
        medians = [statistics.median(m[name] for m in results[dpi]["phases"] if name in m) for dpi in (96, 192)]
        print(f"start-up phase {name:>8}: {medians[0]:6.0f} ms at 96 DPI, {medians[1]:6.0f} ms at 192 DPI (medians)")
    for dpi in (96, 192):
        print(f"{dpi} DPI  " + line("start-up to first paint", results[dpi]["start"]))
        print(f"{dpi} DPI  " + line("page switch to painted", results[dpi]["switch"], RUNS * SWITCHES))


if __name__ == "__main__":
    main()
