import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


def _display_works(display):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


@pytest.fixture(scope="session", autouse=True)
def display():
    """A virtual X display for the whole session unless a usable one is given."""
    if os.environ.get("DISPLAY") and _display_works(os.environ["DISPLAY"]):
        yield os.environ["DISPLAY"]
        return
    n = 90
    while Path(f"/tmp/.X{n}-lock").exists() or Path(f"/tmp/.X11-unix/X{n}").exists():
        n += 1
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = f":{n}"
    for _ in range(100):
        if _display_works(f":{n}"):
            break
        time.sleep(0.1)
    yield f":{n}"
    xvfb.terminate()
    xvfb.wait()


@pytest.fixture(scope="session", autouse=True)
def wineprefix(display):
    harness.ensure_prefix()
    yield harness.PREFIX
    # Stop this prefix's server so nothing of ours outlives the session; a test slot's server is kept for the
    # slot's next test, and what this session left running is ended by the slot (tools/slot).
    if not os.environ.get("SB_SLOT"):
        subprocess.run(["wineserver", "-k"], env=harness.wine_env(harness.PREFIX.parent), stderr=subprocess.DEVNULL)


@pytest.fixture
def program(tmp_path):
    """A fresh program folder; the program is started by the test, killed if still running at the end."""
    p = harness.Program(tmp_path)
    yield p
    p.kill()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test shows what the audio library counted in each program it ran, and how Wine's writer kept up
    with the sink below: whether a sound that came out wrong had a gap the library saw, one below it, or none
    (a retried run then says what it retried)."""
    if call.when == "setup":
        item.sb_started = time.time()
    outcome = yield
    report = outcome.get_result()
    if report.when != "call" or not report.failed:
        return
    # The outputs closed while this test ran, a shared program's included.
    for p in harness.Program.made:
        text = p.output_report()
        changed = max((f.stat().st_mtime for f in (p.output_file, p.sink_file) if f.exists()), default=0)
        if text and changed >= getattr(item, "sb_started", 0) - 1:
            report.sections.append((f"audio output of the program in {p.dir}", text))


@pytest.fixture(autouse=True)
def no_program_faults():
    """After every test (and the teardown of its programs): no program run so far, the module's shared ones
    included, crashed or left GDI+ objects behind, whatever its exit code said. Each fault fails one test."""
    yield
    for p in harness.Program.made:
        if not getattr(p, "fault_reported", False):
            try:
                p.check_faults()
            except AssertionError:
                p.fault_reported = True
                raise
