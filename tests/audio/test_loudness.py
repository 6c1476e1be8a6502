"""The library's loudness measuring (BASSX_MeasureLoudness) on files of every kind it decodes, against the
values the standard gives and against the same audio in another container; and the stream gain of our own
(BASSX_ATTRIB_GAIN) in what the stream sends to the mix."""
import subprocess

import pytest

from conftest import line, make_sine, make_speech_mp3, sox, win_path
import midi_fixtures as mf

SILENT = -1.0e9


def test_measuring_files_of_every_kind(rig, tmp_path):
    """Sines whose loudness the standard fixes (a stereo sine reads its peak level in dBFS; a mono file plays
    on both loudspeakers and reads the same), at the rates files come in; silence, a file shorter than one
    400 ms block, an MP3 against the WAV it was made from, a MIDI file's render."""
    cases = {
        "stereo 44.1 kHz -20 dBFS": (make_sine(tmp_path / "s44.wav", 1000, 5, 44100, 2, 0.1), -20.0, 0.1),
        "stereo 96 kHz -20 dBFS": (make_sine(tmp_path / "s96.wav", 1000, 5, 96000, 2, 0.1), -20.0, 0.1),
        "mono 8 kHz -20 dBFS": (make_sine(tmp_path / "m8.wav", 1000, 5, 8000, 1, 0.1), -20.0, 0.1),
        "mono 48 kHz -10 dBFS": (make_sine(tmp_path / "m48.wav", 997, 5, 48000, 1, 10 ** -0.5), -10.0, 0.1),
        "0.2 s, shorter than a block": (make_sine(tmp_path / "short.wav", 1000, 0.2, 44100, 2, 0.1), -20.0, 0.2),
    }
    silence = tmp_path / "silence.wav"
    sox("-D", "-n", "-r", 44100, "-c", 2, "-b", 16, silence, "trim", 0, 3)  # no dither: digital silence
    speech_wav = tmp_path / "speech.wav"
    subprocess.run(["espeak-ng", "-v", "zh", "-w", str(speech_wav), "你好，欢迎收听，掌声欢呼"], check=True,
                   capture_output=True)
    speech_mp3 = tmp_path / "speech.mp3"
    subprocess.run(["lame", "--quiet", "-b", "128", str(speech_wav), str(speech_mp3)], check=True)
    # The MP3 as sox's decoder hears it, in a WAV: the encoding itself changes the loudness a little.
    speech_decoded = tmp_path / "speech-decoded.wav"
    sox(speech_mp3, speech_decoded)
    midi = mf.ALL[0]().write(tmp_path)
    noise = tmp_path / "noise.mp3"
    noise.write_bytes(bytes(range(256)) * 40)
    files = [p for p, _, _ in cases.values()] + [silence, speech_wav, speech_mp3, speech_decoded, midi, noise,
                                                  tmp_path / "missing.wav"]
    r = rig.run(*[f"measure {win_path(p)}" for p in files])
    results = [x for x in r if x.cmd == "measure"]
    for (what, (_, lufs, tolerance)), got in zip(cases.items(), results):
        assert got["ok"] == 1, what
        assert got["lufs"] == pytest.approx(lufs, abs=tolerance), what
    short = results[4]
    assert short["seconds"] == pytest.approx(0.2, abs=0.01)
    sil, wav, mp3, decoded, mid, bad, missing = results[len(cases):]
    assert (sil["ok"], sil["lufs"], sil["peak"], sil["seconds"]) == (1, SILENT, SILENT, pytest.approx(3.0))
    assert wav["ok"] == mp3["ok"] == 1 and -40 < wav["lufs"] < -5
    assert mp3["lufs"] == pytest.approx(wav["lufs"], abs=0.6)
    assert mp3["lufs"] == pytest.approx(decoded["lufs"], abs=0.15)
    assert mid["ok"] == 1 and -50 < mid["lufs"] < 0 and mid["seconds"] > 0.5 and mid["peak"] < 6
    assert (bad["ok"], bad["err"]) == (0, 41)
    assert (missing["ok"], missing["err"]) == (0, 2)


def test_the_stream_gain_lifts_and_lowers_what_the_stream_plays_on_top_of_its_volume(rig, tmp_path):
    clip = make_sine(tmp_path / "tone.wav", seconds=3.0, freq=3000, amplitude=0.2, channels=1)
    r = rig.run("init 0", f"create {win_path(clip)}", "getgain", "play", "sleep 200", "fft",
                "gain 6.0206", "sleep 200", "fft", "getgain", "gain -6.0206", "sleep 200", "fft",
                "vol 0.5", "gain 12", "sleep 200", "fft", "gain 99", "getgain", "gain nan", "free")
    assert line(r, "getgain", 0)["db"] == pytest.approx(0.0)
    values = [line(r, "fft", i)["value"] for i in range(4)]
    assert values[0] == pytest.approx(0.2, abs=0.02)
    assert values[1] == pytest.approx(0.4, abs=0.03)
    assert line(r, "getgain", 1)["db"] == pytest.approx(6.02, abs=0.01)
    assert values[2] == pytest.approx(0.1, abs=0.01)
    assert values[3] == pytest.approx(0.2 * 0.5 * 10 ** 0.6, abs=0.04)
    assert line(r, "getgain", 2)["db"] == pytest.approx(24.0)  # clamped
    assert (line(r, "gain", 4)["ok"], line(r, "gain", 4)["err"]) == (0, 20)


def write_extensible(path, channels, mask, loud_channels, rate=48000, seconds=3.0, amplitude=0.1):
    """A 16-bit WAVE_FORMAT_EXTENSIBLE file whose channels take the speaker positions of `mask` (0: none
    given), with a 1 kHz sine on `loud_channels` and silence on the others."""
    import struct
    import numpy as np
    t = np.arange(int(rate * seconds)) / rate
    tone = (amplitude * 32767 * np.sin(2 * np.pi * 1000 * t)).astype("<i2")
    frames = np.zeros((len(t), channels), dtype="<i2")
    for c in loud_channels:
        frames[:, c] = tone
    data = frames.tobytes()
    pcm_guid = struct.pack("<IHH8s", 1, 0x0000, 0x0010, bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71]))
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * channels * 2, channels * 2, 16, 22, 16, mask)
    fmt += pcm_guid
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    return path


def test_a_file_is_measured_as_it_plays_its_channels_weighted_by_their_speakers(rig, tmp_path):
    """Measured as the mixer plays a file on a stereo output (its first two channels there, a mono file on
    both), each channel weighted by the speaker its channel mask names. A tone on the back pair of a
    quadraphonic file is not heard on a stereo output: no gain may be worked out from it (the WAVE order
    read it as a centre channel and the LFE)."""
    cases = {
        "tone on the front pair of a quad file": (4, 0x33, [0, 1], -20.0),
        "tone on the back pair of a quad file": (4, 0x33, [2, 3], SILENT),
        "tone on the centre of a 5.1 file": (6, 0x3F, [2], SILENT),
        "tone on the front left of a 5.1 file": (6, 0x3F, [0], -23.0),
        "stereo file, no mask": (2, 0, [0, 1], -20.0),
    }
    files = [write_extensible(tmp_path / f"x{i}.wav", ch, mask, loud)
             for i, (ch, mask, loud, _) in enumerate(cases.values())]
    r = rig.run(*[f"measure {win_path(p)}" for p in files])
    results = [x for x in r if x.cmd == "measure"]
    for (what, (_, _, _, lufs)), got in zip(cases.items(), results):
        assert got["ok"] == 1, what
        if lufs == SILENT:
            assert got["lufs"] == SILENT, f"{what}: {got['lufs']} LUFS"
        else:
            assert got["lufs"] == pytest.approx(lufs, abs=0.15), what
