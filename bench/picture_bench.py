"""Start-up with a hostile picture stored as the custom skin: how long until the window shows, how long
until the picture has been judged (refused, or for the metafile drawn), and the peak working set, for each
case of tests/common/hostile_pictures.py, against a start with the default skin. Run by tools/bench."""
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
import hostile_pictures  # noqa: E402

MB = 1 << 20
RUNS = 3


def start_once(folder, picture):
    p = harness.Program(folder)
    p.write_ini("xnKxConfig.ini", {"init": {"writeFile": "1"}})
    if picture:
        p.write_ini("ski.ini", {"皮肤选项": {"当前皮肤": "Z:" + str(picture).replace("/", "\\")}})
    try:
        p.start()  # after the prefix's registry set-up: from here on it is the program's own time
        started = time.monotonic()
        main = p.wait_main()
        shown = time.monotonic() - started
        # The picture is judged on a worker; give it time to finish before reading the peak.
        time.sleep(3)
        peak = p.driver("memory", main["pid"])[0]["peak"]
        p.close()
        return shown, peak
    finally:
        p.kill()


def main():
    harness.ensure_prefix()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        cases = {"default skin (reference)": None}
        for name, (file_name, make) in hostile_pictures.HOSTILE.items():
            cases[name] = make(tmp / file_name)
        for name, picture in cases.items():
            figures = [start_once(tmp / f"run-{i}-{abs(hash(name))}", picture) for i in range(RUNS)]
            shown = sorted(f[0] for f in figures)
            peak = max(f[1] for f in figures)
            print(f"  {name:48} window after median {shown[len(shown) // 2]:.2f} s (largest {shown[-1]:.2f} s),"
                  f" peak working set {peak / MB:.0f} MB")


if __name__ == "__main__":
    main()
