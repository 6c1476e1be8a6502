"""Zips of custom boards for the import tests, made with Python's zipfile and patched where a hostile archive
lies about itself: each row of HOSTILE is (what, how to make it, what the refusal says)."""
import io
import os
import struct
import zipfile

HEADER = "button\tname\tfile\thotkey\tloudness\r\n"
CLIP = b"ID3" + bytes(2000)  # contents are not looked at by an import; playing them is another test's


def manifest(rows):
    return HEADER + "".join("\t".join(map(str, r)) + "\r\n" for r in rows)


def board_zip(files, rows=None, text=None, method=zipfile.ZIP_DEFLATED):
    """files: {name: bytes}; rows: manifest rows (number, name, file, hotkey, loudness); text: the manifest's
    bytes as they are (for one that is not UTF-8)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in files.items():
            z.writestr(name, data)
        if text is not None:
            z.writestr("board.tsv", text)
        elif rows is not None:
            z.writestr("board.tsv", manifest(rows).encode("utf-8"))
    return out.getvalue()


def one(name="a.mp3", **kw):
    return board_zip({name: CLIP}, [(1, "一", name, "", "")], **kw)


def symlink_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        info = zipfile.ZipInfo("a.mp3")
        info.create_system = 3
        info.external_attr = (0o120777 << 16)
        z.writestr(info, "/etc/passwd")
        z.writestr("board.tsv", manifest([(1, "一", "a.mp3", "", "")]))
    return out.getvalue()


def central(data, name):
    """Offset of the central directory record of the entry `name` (bytes)."""
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        length = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46: at + 46 + length] == name:
            return at
        at = data.find(b"PK\x01\x02", at + 1)
    raise AssertionError(name)


def declared_size(data, name, size):
    """The entry says it unpacks to `size` bytes, in its central record and its local header."""
    data = bytearray(data)
    c = central(data, name)
    struct.pack_into("<I", data, c + 24, size)
    local = struct.unpack_from("<I", data, c + 42)[0]
    struct.pack_into("<I", data, local + 22, size)
    return bytes(data)


def size_lie():
    data = board_zip({"a.mp3": os.urandom(1000) + bytes(3000)}, [(1, "一", "a.mp3", "", "")])
    return declared_size(data, b"a.mp3", 1500)


def bomb():
    return board_zip({"a.mp3": bytes(50 << 20)}, [(1, "一", "a.mp3", "", "")])


def past_a_gigabyte():
    """Two entries of 3 MB that each claim 600 MB: within 200:1 each, past 1 GB together."""
    data = board_zip({"a.mp3": os.urandom(3 << 20), "b.mp3": os.urandom(3 << 20)},
                     [(1, "一", "a.mp3", "", ""), (2, "二", "b.mp3", "", "")], method=zipfile.ZIP_STORED)
    data = bytearray(data)
    for name in (b"a.mp3", b"b.mp3"):
        c = central(data, name)
        struct.pack_into("<H", data, c + 10, 8)  # deflated, so that the sizes may differ
        struct.pack_into("<I", data, c + 24, 600 << 20)
        local = struct.unpack_from("<I", data, c + 42)[0]
        struct.pack_into("<H", data, local + 8, 8)
    return bytes(data)


def truncated():
    data = one()
    middle = len(data) // 2
    return data[:middle - 200] + data[middle:]


def corrupt():
    data = bytearray(board_zip({"a.mp3": bytes(range(256)) * 40}, [(1, "一", "a.mp3", "", "")]))
    start = data.find(b"a.mp3") + 5
    for i in range(start + 10, start + 60):
        data[i] ^= 0x5A
    return bytes(data)


def encrypted():
    data = bytearray(one())
    c = central(data, b"a.mp3")
    data[c + 8] |= 1
    local = struct.unpack_from("<I", data, c + 42)[0]
    data[local + 6] |= 1
    return bytes(data)


HOSTILE = [
    ("an entry that climbs out (../)", lambda: one("../a.mp3"), "名称不安全"),
    ("an entry that climbs out (..\\)", lambda: one("x\\..\\..\\a.mp3"), "名称不安全"),
    ("an absolute path", lambda: one("/tmp/a.mp3"), "名称不安全"),
    ("a drive letter", lambda: one("C:a.mp3"), "名称不安全"),
    ("a name with ':'", lambda: one("a.mp3:stream"), "名称不安全"),
    ("a reserved device name", lambda: one("CON.mp3"), "名称不安全"),
    ("a folder inside", lambda: one("sub/a.mp3"), "名称不安全"),
    ("a symbolic link", symlink_zip, "符号链接"),
    ("an entry that inflates to another size", size_lie, "大小与它声明的不符"),
    ("a zip bomb (ratio)", bomb, "压缩比超过 200:1"),
    ("past 1 GB unpacked", past_a_gigabyte, "超过 1 GB"),
    ("a truncated zip", truncated, "不完整"),
    ("a corrupt entry", corrupt, "已损坏"),
    ("not a zip at all", lambda: os.urandom(5000), "不是 zip 压缩包"),
    ("an encrypted entry", encrypted, "不支持的格式"),
    ("a manifest naming a file not in the zip", lambda: board_zip({"a.mp3": CLIP}, [(1, "一", "b.mp3", "", "")]),
     "不在压缩包中"),
    ("a manifest that is not UTF-8", lambda: board_zip({"a.mp3": CLIP}, text=manifest([(1, "掌声", "a.mp3", "", "")])
                                                         .encode("gbk")), "不是 UTF-8"),
    ("duplicate button numbers", lambda: board_zip({"a.mp3": CLIP, "b.mp3": CLIP},
                                                   [(3, "一", "a.mp3", "", ""), (3, "二", "b.mp3", "", "")]),
     "按钮 3 出现了不止一次"),
    ("number 31", lambda: board_zip({"a.mp3": CLIP}, [(31, "一", "a.mp3", "", "")]), "不在 1–30 之间"),
    ("number 0", lambda: board_zip({"a.mp3": CLIP}, [(0, "一", "a.mp3", "", "")]), "不在 1–30 之间"),
    ("no manifest", lambda: board_zip({"a.mp3": CLIP}), "没有音效清单"),
    ("a file that is not sound", lambda: board_zip({"a.exe": CLIP}, [(1, "一", "a.exe", "", "")]),
     "不是 MP3、WAV 或 MIDI"),
]


def gbk_named(files_and_rows):
    """A zip whose entry names are GBK bytes without the UTF-8 flag, as Chinese Windows' own zip tools write
    them; the manifest (UTF-8) names them as text."""
    files, rows = files_and_rows
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in files.items():
            # zipfile writes names it cannot encode in cp437 as UTF-8 with the flag: a placeholder of the
            # same length is written and its bytes replaced by the GBK ones below.
            z.writestr("x" * len(name.encode("gbk")), data)
        z.writestr("board.tsv", manifest(rows).encode("utf-8"))
    data = out.getvalue()
    for name in files:
        data = data.replace(b"x" * len(name.encode("gbk")), name.encode("gbk"))
    return data
