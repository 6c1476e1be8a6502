"""Drives the real program under Wine and Xvfb for end-to-end tests.

A test gets a `Program`: its own copy of the program folder, its own HOME whose
ALSA default output is captured to a file, the project's test Wine prefix, and
the `sbdriver` helper that finds and reads windows from inside Wine.
"""
import json
import os
import queue
import re
import sys
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
DIST = Path(os.environ.get("SB_DIST", ROOT / "dist"))
BUILD = Path(os.environ.get("SB_BUILD", ROOT / "build" / "win"))
DRIVER = Path(os.environ.get("SB_DRIVER", BUILD / "tests" / "driver" / "sbdriver.exe"))
PREFIX = Path(os.environ.get("SB_WINEPREFIX", ROOT / "build" / "wineprefix"))
EXE_NAME = "SoundBoard.exe"
MAIN_CAPTION = "鸣川声板,支持多通道选择播放，支持音量大小调节！"

sys.path.insert(0, str(ROOT / "tests" / "common"))
import audio_compare  # noqa: E402
from wine_run import check_no_faults, run_wine  # noqa: E402


def wine_env(home, lang="zh_CN.UTF-8", prefix=None):
    env = dict(os.environ)
    env.update(
        WINEPREFIX=str(prefix or PREFIX),
        WINEARCH="win64",
        # SB_WINEDEBUG=-all,err+heap,warn+heap runs the programs under Wine's heap checking.
        WINEDEBUG=os.environ.get("SB_WINEDEBUG", "-all"),
        WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d",
        HOME=str(home),
        LANG=lang,
        LC_ALL=lang,
    )
    # Sound goes through ALSA's capture files: a PulseAudio server that answers (a desktop session's, or one
    # its client library would start by itself) would take Wine's output instead. Tests that want one say so.
    env["PULSE_SERVER"] = "unix:/nonexistent/sb-tests-use-alsa"
    return env


def ensure_prefix():
    """The test prefix, made once; like tools/wine-env it maps the Chinese fonts to an installed CJK font."""
    home = PREFIX.parent / "wineboot-home"
    home.mkdir(parents=True, exist_ok=True)
    env = wine_env(home)
    if not (PREFIX / "system.reg").exists():
        PREFIX.mkdir(parents=True, exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env)
    if not (PREFIX / ".sb-fonts-3").exists():
        fonts = "Z:" + str(ROOT / "tools" / "wine-fonts.reg").replace("/", "\\")
        if subprocess.run(["wine", "regedit", "/S", fonts], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            (PREFIX / ".sb-fonts-3").touch()
        subprocess.run(["wineserver", "-w"], env=env)


def plain_prefix(path):
    """A Wine prefix as a new user has it: none of the project's font settings. Its windows are unmanaged, as
    in the test slots (there is no window manager). Stop its server with stop_prefix."""
    home = Path(path).parent / "wineboot-home"
    home.mkdir(parents=True, exist_ok=True)
    env = wine_env(home, prefix=path)
    Path(path).mkdir(parents=True, exist_ok=True)
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env)
    return Path(path)


def stop_prefix(path):
    subprocess.run(["wineserver", "-k"], env=wine_env(Path(path).parent, prefix=path), stderr=subprocess.DEVNULL)


class PrivateDisplay:
    """A virtual X display of the given size, for windows larger than a test slot's screen (the window at 200 %
    display scale, say): `with PrivateDisplay(w, h) as display:` gives its name (":N")."""

    def __init__(self, width, height):
        self.size = f"{width}x{height}x24"
        self.process = None

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", self.size, "-nolisten",
                                         "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.__exit__(None, None, None)
            raise RuntimeError("Xvfb did not start")
        return f":{number}"

    def __exit__(self, *exc):
        if self.process:
            self.process.terminate()
            self.process.wait()
            self.process = None


def copy_prefix(path):
    """A copy of the test prefix (with the project's font mapping) at `path`, for a test that changes what the
    whole prefix sees (its display's DPI, say). Stop its server with stop_prefix."""
    ensure_prefix()
    # Copied as it stands: a test slot's server runs for as long as the slot, and the slot's prefix was itself
    # copied from a base whose server had written everything out.
    shutil.copytree(PREFIX, path, symlinks=True, ignore=shutil.ignore_patterns(".sb-live"))
    return Path(path)


def set_display_dpi(prefix, dpi):
    """Sets the display DPI of a prefix (HKCU\\Control Panel\\Desktop LogPixels) for the programs started next:
    its server is stopped, and the value written into its user registry file while nothing holds it."""
    prefix = Path(prefix)
    stop_prefix(prefix)
    subprocess.run(["wineserver", "-w"], env=wine_env(prefix.parent, prefix=prefix))
    reg = prefix / "user.reg"
    text = reg.read_text(encoding="utf-8", errors="surrogateescape")
    value = f'"LogPixels"=dword:{dpi:08x}'
    key = re.search(r"^\[Control Panel\\\\Desktop\][^\n]*\n", text, re.M)
    if key is None:
        text += f"\n[Control Panel\\\\Desktop] 0\n{value}\n"
    else:
        end = text.find("\n[", key.end())
        end = len(text) if end < 0 else end + 1
        section = re.sub(r'^"LogPixels"=[^\n]*\n', "", text[key.end():end], flags=re.M)
        text = text[:key.end()] + value + "\n" + section + text[end:]
    reg.write_text(text, encoding="utf-8", errors="surrogateescape")


def asoundrc(capture, devices=None, sink_stats=None):
    """An ALSA configuration whose default PCM writes what Wine plays into `capture`.

    devices: optional {pcm_name: file} of further outputs; Wine is told about
    them through its ALSAOutputDevices setting (see Program.devices).
    sink_stats: a file where the real-time sink behind them says how Wine's writer kept up.
    """
    lines = [audio_compare.capture_pcm("!default", capture)]
    for name, path in (devices or {}).items():
        lines.append(audio_compare.capture_pcm(name, path))
    lines.append(audio_compare.sink_pcm(sink_stats))
    return "\n".join(lines) + "\n"


def write_ini(path, sections):
    """Writes an INI file in GBK, as the program keeps them. sections: {section: {key: value}}."""
    text = ""
    for section, keys in sections.items():
        text += f"[{section}]\r\n"
        for key, value in keys.items():
            text += f"{key}={value}\r\n"
    Path(path).write_bytes(text.encode("gbk"))


def read_ini(path):
    """Reads an INI file written by the program: {section: {key: value}}, names as written."""
    p = Path(path)
    if not p.exists():
        return None
    result, section = {}, None
    for line in p.read_bytes().decode("gbk", errors="replace").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = result.setdefault(line[1:-1], {})
        elif "=" in line and section is not None:
            key, value = line.split("=", 1)
            section[key.strip()] = value.strip()
    return result


class DriverServer:
    """One sbdriver kept running (`sbdriver serve`) for a program's questions: starting Wine for each question
    costs a few hundred milliseconds on a busy machine, and a test asks dozens."""

    # Commands that run on their own: a message loop until closed, a program inheriting the driver's output,
    # a handler started by the shell.
    ALONE = {"pad", "startclose", "record", "serve", "holdkey"}

    def __init__(self, env):
        self.env = env
        self.err = tempfile.TemporaryFile()
        # Pipes: only its answers are read, line by line, never to their end (see run_wine on why that matters).
        self.process = subprocess.Popen(["wine", str(DRIVER), "serve"], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.err)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines), daemon=True).start()

    @staticmethod
    def _read(stream, lines):
        for line in iter(stream.readline, b""):
            lines.put(line)
        lines.put(None)

    def ask(self, args, timeout):
        """Runs one command; returns (exit code, what it printed). Raises subprocess.TimeoutExpired."""
        escape = str.maketrans({"\\": "\\\\", "\t": "\\t", "\n": "\\n"})
        request = "\t".join(str(a).translate(escape) for a in args) + "\n"
        self.process.stdin.write(request.encode("utf-8"))
        self.process.stdin.flush()
        out = []
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                raise subprocess.TimeoutExpired(["sbdriver", *map(str, args)], timeout) from None
            if line is None:
                raise AssertionError(f"sbdriver serve ended during {args}: {self.output()[-2000:]}")
            text = line.decode("utf-8", errors="replace")
            if text.startswith('{"done":'):
                return json.loads(text)["done"], "".join(out)
            out.append(text)

    def output(self):
        self.err.seek(0)
        return self.err.read().decode("utf-8", errors="replace")

    def close(self):
        """Ends the driver; fails when Wine reported a fault in it."""
        try:
            self.process.stdin.close()
            self.process.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        text = self.output()
        self.err.close()
        check_no_faults(text, "sbdriver serve")


class Program:
    """One copy of the program in a temporary folder, started under Wine."""

    # Every program made, so that the tests' common teardown can read what each printed.
    made = []

    def __init__(self, tmp_path, lang="zh_CN.UTF-8", devices=(), no_audio=False, managed=False, sound_server=None, prefix=None):
        """devices: names of further ALSA outputs beside the default; no_audio: no usable output at all;
        prefix: a Wine prefix of the test's own, used as it is (the project's fonts are not added to it);
        managed: the program's windows are managed windows, as under a window manager, also in a test slot
        (tools/slot makes its windows unmanaged: with no window manager on the display, hiding a managed
        window waits two seconds for one). Needed where activation moves between programs by a click.
        sound_server: a pulse_rig.PulseServer whose sinks the program plays on instead of ALSA."""
        self.root = Path(tmp_path)
        self.dir = self.root / "程序 folder"
        shutil.copytree(DIST, self.dir)
        self.home = self.root / "home"
        self.home.mkdir()
        self.capture = self.root / "capture.raw"
        # One line of the audio library's counters each time the program closes its output, and one of the
        # sink's each time Wine closes the ALSA device (see output_report).
        self.output_file = self.root / "output.txt"
        self.sink_file = self.root / "sink.txt"
        self.devices = list(devices)
        self.device_files = {d: self.root / f"capture-{d}.raw" for d in self.devices}
        self.lang = lang
        self.sound_server = sound_server
        self.prefix = prefix
        self.managed = managed and bool(os.environ.get("SB_SLOT"))
        if no_audio:
            (self.home / ".asoundrc").write_text("pcm.!default { type hw; card 99 }\n")
        else:
            (self.home / ".asoundrc").write_text(asoundrc(self.capture, self.device_files, self.sink_file))
        # The prefix's desktop is the real home folder of whoever made the prefix;
        # each program gets its own so that first-run shortcuts stay in the test.
        self.desktop = self.root / "desktop"
        self.desktop.mkdir()
        self.process = None
        self.exit_code = None
        self.log = self.root / "program.log"
        self._driver = None
        self._heard = {}  # level -> [frames looked at, first loud frame] (see heard_seconds)
        Program.made.append(self)

    def check_faults(self):
        """Fails when the program's output (all its starts so far) shows a crash or a drawing-layer fault."""
        if self.log.exists():
            check_no_faults(self.log.read_text(errors="replace"), f"the program in {self.dir}")

    def output_report(self):
        """What the audio library counted on each output the program closed (gaps, queue growths, the latest
        wake), and how Wine's writer kept up with the sink below it (the longest time between its writes, the
        times the sink ran dry): a recording cannot tell a gap the library saw from one below it. Empty before
        the first close."""
        parts = []
        for label, path in (("audio library", self.output_file), ("ALSA sink", self.sink_file)):
            # Wine opens the device a few times to ask what it can do, without playing: no figures then.
            lines = [line for line in path.read_text(errors="replace").splitlines(keepends=True)
                     if not line.startswith("buffer 0.0 ms,")] if path.exists() else []
            if lines:
                parts.append(f"{label}:\n{''.join(lines)}")
        return "".join(parts)

    @property
    def exe(self):
        return self.dir / EXE_NAME

    def env(self):
        env = wine_env(self.home, self.lang, self.prefix)
        env["SB_OUTPUT_REPORT"] = self.windows_path(self.output_file)
        return self.sound_server.env(env) if self.sound_server else env

    # What this session last wrote to each prefix's registry for the programs (key, value): a start that
    # would write the same again skips the Wine process that writes it.
    _written = {}

    def _reg(self, what, value, args):
        key = (str(self.prefix or PREFIX), what)
        if Program._written.get(key) == value:
            return
        # Through the driver kept for this program's questions: reg.exe would be two more Wine programs.
        self.driver(*args)
        Program._written[key] = value

    def _announce_devices(self, devices):
        # Wine lists ALSA's default device only, unless told of further PCMs.
        key = r"HKCU\Software\Wine\Drivers\winealsa.drv"
        if devices:
            args = ["regset", key, "ALSAOutputDevices", "multi_sz", *devices]
        else:
            args = ["regdel", key, "ALSAOutputDevices"]
        self._reg("devices", tuple(devices), args)

    def _use_desktop(self):
        key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
        self._reg("desktop", self.desktop, ["regset", key, "Desktop", "expand_sz", self.windows_path(self.desktop)])

    def manage_windows(self, managed=True):
        """Makes this prefix's windows managed (or not) for programs started from now on."""
        self._reg("managed", managed, ["regset", r"HKCU\Software\Wine\X11 Driver", "Managed", "sz",
                                       "Y" if managed else "N"])

    def prepare(self):
        """Sets up the prefix for this program (its devices, its desktop) without starting it."""
        if self.prefix is None:
            ensure_prefix()
        self._announce_devices(self.devices)
        self._use_desktop()
        if self.managed:
            self.manage_windows(True)

    def windows_path(self, path):
        return "Z:" + str(path).replace("/", "\\")

    def start(self):
        self.prepare()
        # Appended: a restarted program's earlier output is kept for the fault check.
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(["wine", str(self.exe)], env=self.env(), cwd=self.root,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        return self

    def _log_tail(self):
        return self.log.read_text(errors="replace")[-2000:] if self.log.exists() else "(the program was not started)"

    def driver(self, *args, check=True, timeout=60):
        """Runs sbdriver inside Wine; returns its JSON lines as a list (None when it failed and check is False)."""
        if args[0] in DriverServer.ALONE:
            done = run_wine([DRIVER, *args], self.env(), timeout=timeout)
            code, text = done.returncode, done.stdout.decode("utf-8", errors="replace")
            if code != 0:  # what Wine said too
                text += done.stderr.decode("utf-8", errors="replace")
        else:
            env = self.env()
            # A new environment (a test that changes it for a start), or a driver that went with its
            # prefix's server: a new driver.
            if self._driver is not None and (self._driver.env != env or self._driver.process.poll() is not None):
                self.stop_driver()
            if self._driver is None:
                self._driver = DriverServer(env)
            try:
                code, text = self._driver.ask(args, timeout)
            except subprocess.TimeoutExpired:
                self._driver.process.kill()
                self._driver = None
                raise
        if code != 0:
            if check:
                raise AssertionError(f"sbdriver {args} failed ({code}): {text[-2000:]}\n"
                                     f"program log: {self._log_tail()}")
            return None
        return [json.loads(line) for line in text.splitlines() if line.startswith("{")]

    def wait_main(self, timeout_ms=30000):
        found = self.driver("wait", MAIN_CAPTION, timeout_ms, check=False)
        if found:
            return found[0]
        # Say what was on the screen instead: a dialog in the way, or a program that is gone.
        state = ("not started" if not self.process else "running" if self.process.poll() is None
                 else f"exited with {self.process.poll()}")
        windows = self.driver("windows", check=False)
        raise AssertionError(f"the main window did not show; the program is {state}; windows: {windows}\n"
                             f"program log: {self._log_tail()}")

    def controls(self):
        return self.driver("controls", MAIN_CAPTION)

    def wait_exit(self, timeout=30):
        self.exit_code = self.process.wait(timeout=timeout)
        return self.exit_code

    def close(self, timeout=30):
        """Asks the main window to close and returns the exit code (as Wine reports it: 0..255)."""
        self.driver("close", MAIN_CAPTION)
        return self.wait_exit(timeout)

    def stop_driver(self):
        if self._driver is not None:
            driver, self._driver = self._driver, None
            driver.close()

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.stop_driver()
        if self.devices:
            self._announce_devices([])
        if self.managed:
            self.manage_windows(False)

    def ini(self, name):
        return read_ini(self.dir / name)

    def write_ini(self, name, sections):
        write_ini(self.dir / name, sections)

    def heard_seconds(self, level=0.01):
        """How much has been played since the first sound: seconds of capture from the first loud sample.
        The capture only grows (restarts append to it): once the first loud sample is found, only the file's
        length is read; until then, only what was added since the last look. Tests poll this every 50 ms over
        captures of megabytes, which would otherwise cost a core's share of a busy machine."""
        frame = 8  # two float32 channels
        try:
            frames = self.capture.stat().st_size // frame
        except FileNotFoundError:
            frames = 0
        scan = self._heard.get(level)
        if scan is None or frames < scan[0]:
            scan = [0, None]  # frames looked at, first loud frame
            self._heard[level] = scan
        if scan[1] is None and frames > scan[0]:
            data = np.fromfile(self.capture, dtype="<f4", count=(frames - scan[0]) * 2, offset=scan[0] * frame)
            loud = np.flatnonzero(np.abs(audio_compare.mono(data.reshape(-1, 2))) > level)
            if len(loud):
                scan[1] = scan[0] + int(loud[0])
            scan[0] += len(data) // 2
        return 0.0 if scan[1] is None else (frames - scan[1]) / audio_compare.RATE

    def wait_heard(self, seconds, timeout=30):
        """Waits until the output has played `seconds` since the first sound: on a busy machine the sound
        comes later than the click, and a fixed wait would cut a clip short."""
        assert wait_until(lambda: self.heard_seconds() >= seconds, timeout, 0.05), \
            f"{seconds} s of sound not played within {timeout} s ({self.heard_seconds():.2f} s)"

    def listen(self, seconds):
        """Waits while the output plays `seconds` more (sound or silence): the time the program's sound takes,
        not the test's clock, which runs ahead of it on a busy machine. Before the first sound it waits for it."""
        self.wait_heard(self.heard_seconds() + seconds)

    def captured(self, device=None):
        """The captured output as (frames, 2) float32 at audio_compare.RATE."""
        return audio_compare.read_capture(self.capture if device is None else self.device_files[device])


def wait_until(predicate, timeout=10.0, interval=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()
