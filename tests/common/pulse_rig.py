"""A real PulseAudio server for a test, so that sound devices can come and go.

Wine's ALSA driver gives tests no way to take a device away while a program
runs; its PulseAudio driver does, and Wine uses it by itself whenever a server
answers. The server runs with a runtime folder of its own and anonymous
access; its sinks are null sinks loaded and unloaded with pactl (a sink
unloaded is a card pulled out), and what is played on a sink is recorded from
its monitor with parec as float32 stereo at RATE, the capture format of the
ALSA rig, so that the same comparisons apply.
"""
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import numpy as np

RATE = 48000


def available():
    return all(shutil.which(tool) for tool in ("pulseaudio", "pactl", "parec"))


class Recorder:
    """parec on one sink's monitor, into a WAV file of float32 stereo at RATE.

    Written as it comes through libsndfile (parec's own raw output to a pipe or
    file holds back what it has not flushed when it is stopped)."""

    def __init__(self, server, sink, path):
        self.path = Path(path)
        self.process = subprocess.Popen(
            ["parec", "-d", f"{sink}.monitor", "--file-format=wav", "--format=float32le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=10", str(self.path)],
            env=server.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def samples(self):
        """What was recorded so far, as (frames, 2) float32."""
        if not self.path.exists():
            return np.zeros((0, 2), np.float32)
        data = self.path.read_bytes()
        start = data.find(b"data")
        if start < 0:
            return np.zeros((0, 2), np.float32)
        body = np.frombuffer(data[start + 8:], dtype="<f4")
        return body[: len(body) // 2 * 2].reshape(-1, 2)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class PulseServer:
    """One server in `folder`; `main` (description "Main") is its first sink and so the default."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.run_dir = self.folder / "pulse-run"
        self.run_dir.mkdir(parents=True, exist_ok=True)
        os.chmod(self.run_dir, 0o700)
        self.modules = {}
        self.recorders = []
        self.process = None
        self.log = open(self.folder / "pulse.log", "wb")

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env.update(XDG_RUNTIME_DIR=str(self.run_dir), PULSE_RUNTIME_PATH=str(self.run_dir))
        env.pop("PULSE_SERVER", None)
        return env

    def start(self):
        # Its sinks stand in for sound cards, which play in real time whatever else the machine does; a desktop's
        # server gets the same from rtkit (real-time scheduling is PulseAudio's default). Where the system
        # allows it (as root), a sink's thread runs at a real-time priority and the server's own at a raised
        # one: the tests that load both cores otherwise delayed a sink by milliseconds, and a card taken out
        # while its sink ran late had played less of a clip than real time says, which the library cannot
        # know. Where it is not allowed the server starts as before.
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--realtime=yes", "--high-priority=yes",
             "-L", "module-native-protocol-unix auth-anonymous=1",
             "-L", "module-null-sink sink_name=main sink_properties=device.description=Main"],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while self.pactl("info", check=False).returncode != 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"the sound server did not start: {(self.folder / 'pulse.log').read_text()}")
            time.sleep(0.05)
        return self

    def pactl(self, *args, check=True):
        done = subprocess.run(["pactl", *args], env=self.env(), capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise AssertionError(f"pactl {args}: {done.stderr}")
        return done

    def add_sink(self, name, description):
        """Plugs a card in: a null sink named `name`, listed by Wine under `description`."""
        out = self.pactl("load-module", "module-null-sink", f"sink_name={name}",
                         f"sink_properties=device.description={description}")
        self.modules[name] = out.stdout.strip()

    def remove_sink(self, name):
        """Pulls the card out."""
        self.pactl("unload-module", self.modules.pop(name))

    def sinks(self):
        return [line.split("\t")[1] for line in self.pactl("list", "short", "sinks").stdout.splitlines()]

    def record(self, sink, path):
        """Starts recording a sink; returns once sound (or its silence) is coming in. A recorder started
        while the server is still settling a sink just loaded can wait for nothing: it is started again."""
        for _ in range(5):
            recorder = Recorder(self, sink, path)
            self.recorders.append(recorder)
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline and recorder.process.poll() is None:
                if len(recorder.samples()) > 0:
                    return recorder
                time.sleep(0.02)
            recorder.stop()
            self.recorders.remove(recorder)
            path.unlink(missing_ok=True)
        raise AssertionError(f"could not record {sink}")

    def stop(self):
        for r in self.recorders:
            r.stop()
        self.recorders = []
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not self.log.closed:
            self.log.close()


def first_loud(samples, level=0.01, start=0):
    """Index of the first frame from `start` whose level passes `level`, or None."""
    mono = np.abs(samples[start:]).max(axis=1) if len(samples) > start else np.zeros(0)
    loud = np.flatnonzero(mono > level)
    return None if len(loud) == 0 else start + int(loud[0])
