"""The release a Windows user unzips: tools/package packs, from a program folder that has been used, exactly
the program, its plugins, its clips and the guide; unpacked into a folder whose path has spaces and Chinese
characters, the program starts from there and a click sounds its clip; SoundBoard.exe and bass.dll carry the
project's one version number in their version resources, read back with GetFileVersionInfo."""
import re
import subprocess
import zipfile

import pytest

import harness
from audio_compare import align, mono, reference, snr_db, RATE
from board_input import Board, catalogue

PACKAGE = harness.ROOT / "tools" / "package"
TOP = "鸣川声板"
# The folder the user unpacks into.
UNPACK_FOLDER = "我的 音效/新建 文件夹 (2)"
# What a used program folder holds beside the program: the settings files, a write's temporary left by a
# copy that ended mid-write, files of an earlier build or of the user. None of it belongs in a release.
LEFTOVERS = {
    "xnKxConfig.ini": "[music]\r\nvolume=40\r\n",
    "配置.ini": "[选项]\r\n选择框选中=真\r\n",
    "配置1.ini": "[选项]\r\n单选框选中=假\r\n",
    "skin.ini": "[背景色]\r\n透明度=200\r\n",
    "ski.ini": "[皮肤选项]\r\n当前皮肤=3\r\n",
    "xnKxConfig.ini.4242.tmp": "",
    "plugins/old-plugin.dll": "MZ",
    "data/music/旧音效.mp3": "not a clip of the catalogue",
    "自定义皮肤/photo.jpg": "",
    "SoundBoard.exe.log": "",
}


def project_version():
    text = (harness.ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*SoundBoard\s+VERSION\s+([0-9.]+)", text).group(1)


@pytest.fixture(scope="module")
def release(tmp_path_factory):
    """The zip packed from a used copy of the program folder, and the folder it was unpacked into."""
    root = tmp_path_factory.mktemp("release")
    used = root / "used program"
    subprocess.run(["cp", "-r", str(harness.DIST), str(used)], check=True)
    for name, text in LEFTOVERS.items():
        (used / name).parent.mkdir(parents=True, exist_ok=True)
        (used / name).write_text(text, encoding="utf-8")
    done = subprocess.run([PACKAGE, "--no-build", "--dist", used, "--build", harness.BUILD, "--out", root / "out"],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    zip_path = root / "out" / f"{TOP}-{project_version()}-win64.zip"
    assert done.stdout.strip() == str(zip_path)
    unpacked = root / UNPACK_FOLDER
    unpacked.mkdir(parents=True)
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(unpacked)
    return zip_path, unpacked / TOP


def test_the_zip_holds_one_folder_with_the_program_and_nothing_else(release):
    zip_path, _ = release
    font = next(p.stem for p in (harness.DIST / "plugins").glob("*.sf2"))
    expected = {f"{TOP}/", f"{TOP}/plugins/", f"{TOP}/data/", f"{TOP}/data/music/", f"{TOP}/SoundBoard.exe",
                f"{TOP}/plugins/bass.dll", f"{TOP}/plugins/{font}.sf2", f"{TOP}/plugins/{font}-licence.txt",
                f"{TOP}/使用说明.txt"}
    expected |= {f"{TOP}/data/music/{caption}.mp3" for _, caption in catalogue().values()}
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        assert z.testzip() is None
        assert len(names) == len(set(names))
        assert set(names) == expected
        # Each file as the program folder has it.
        for name in ("SoundBoard.exe", "plugins/bass.dll", f"plugins/{font}.sf2", "data/music/欢迎光临.mp3"):
            assert z.read(f"{TOP}/{name}") == (harness.DIST / name).read_bytes(), name
        guide = z.read(f"{TOP}/使用说明.txt")
    # UTF-8 with a byte-order mark and Windows line ends, so that any Notepad shows it.
    assert guide.startswith(b"\xef\xbb\xbf")
    text = guide[3:].decode("utf-8")
    assert "\n" not in text.replace("\r\n", "")
    assert project_version() in text.splitlines()[0]
    for words in ("SoundBoard.exe", "xnKxConfig.ini", "配置.ini", "配置1.ini", "skin.ini", "ski.ini", "自定义音效",
                  "快捷键", "停止时淡出", "结束前提醒", "显示播放进度", "响度均衡", f"{font}.sf2", "GPL",
                  "winpthreads"):
        assert words in text, words


def test_the_unpacked_program_starts_from_its_folder_and_a_click_sounds(release, program, tmp_path):
    _, folder = release
    assert not any(folder.glob("*.ini"))
    program.dir = folder
    program.start()
    board = Board(program)
    clip = next(n for n, (page, _) in sorted(catalogue().items()) if page == 1)
    board.play(clip)
    program.listen(1.5)
    assert program.close() == 0
    ref = mono(reference(folder / "data" / "music" / (catalogue()[clip][1] + ".mp3"), tmp_path))
    head = ref[: min(len(ref), int(1.0 * RATE))]
    capture = mono(program.captured())
    assert snr_db(capture, head, align(capture, head)) > 15, "the clip is not heard"
    # It ran from the unpacked folder: that is where it wrote its settings.
    assert (folder / "xnKxConfig.ini").exists()


@pytest.mark.parametrize("name, description", [("SoundBoard.exe", "鸣川声板 音效板"),
                                               ("plugins/bass.dll", "鸣川声板 音频库")])
def test_the_files_carry_the_projects_version(release, program, name, description):
    _, folder = release
    version = project_version()
    fields = (version.split(".") + ["0"] * 4)[:4]
    [info] = program.driver("version", program.windows_path(folder / name))
    assert info["translations"] == ["080404b0"]
    assert info["FileVersion"] == info["ProductVersion"] == version
    assert info["fixedFileVersion"] == info["fixedProductVersion"] == ".".join(fields)
    assert info["ProductName"] == "鸣川声板"
    assert info["FileDescription"] == description
    assert info["OriginalFilename"] == name.split("/")[-1]
