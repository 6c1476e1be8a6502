"""Picture files that hide a huge size where a first glance misses it, made at test time (each is small on
disk): the cases a custom skin must survive. Each maker writes the file and returns its path."""
import struct
import subprocess
import zlib
from pathlib import Path


def _chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def _grey_png(width, height):
    """A width x height grey PNG (8-bit grey): a few hundred kilobytes however large it is."""
    compressor = zlib.compressobj(1)
    rows = (b"\x00" + bytes([128]) * width) * 100
    data = b"".join(compressor.compress(rows) for _ in range(height // 100))
    data += compressor.compress((b"\x00" + bytes([128]) * width) * (height % 100)) + compressor.flush()
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            _chunk(b"IDAT", data) + _chunk(b"IEND", b""))


def tiff(path, width=8000, height=6000):
    """A grey TIFF of one page, PackBits-compressed: what a scanner or a photo tool writes."""
    run = b"\x81\x80"  # 128 bytes of 0x80
    row = run * (width // 128) + ((bytes([width % 128 - 1]) + b"\x80" * (width % 128)) if width % 128 else b"")
    strip = row * height
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 32773), (262, 3, 1, 1),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, len(strip))]
    ifd_size = 2 + 12 * len(entries) + 4
    data_at = 8 + ifd_size
    out = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        value = data_at if tag == 273 else value
        packed = struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    Path(path).write_bytes(out + struct.pack("<I", 0) + strip)
    return Path(path)


def jpeg_with_stray_byte(path, width=12000, height=10000):
    """A JPEG whose frame header declares width x height, one stray byte after its APP0 segment (decoders
    skip it with a warning and decode the whole frame)."""
    small = Path(str(path) + ".small.jpg")
    subprocess.run(["convert", "-size", "16x16", "xc:#c04020", "-quality", "90", str(small)], check=True)
    data = bytearray(small.read_bytes())
    small.unlink()
    assert data[2:4] == b"\xff\xe0", "no APP0 segment"
    app0_end = 4 + struct.unpack(">H", data[4:6])[0]
    for at in range(2, len(data) - 9):
        if data[at] == 0xFF and data[at + 1] in (0xC0, 0xC1, 0xC2):
            data[at + 5:at + 9] = struct.pack(">HH", height, width)
            break
    else:
        raise AssertionError("no frame header")
    Path(path).write_bytes(bytes(data[:app0_end]) + b"\x00" + bytes(data[app0_end:]))
    return Path(path)


def gif_with_big_frame(path, screen=(100, 100), frame=(12000, 10000)):
    """A GIF whose screen is small and whose one frame is huge, every pixel of it coded."""
    width, height = frame
    # Codes of 3 bits (two-colour table): clear, 0, then 6 (the string "00" it is about to define) give
    # three pixels; eight such groups fill nine bytes exactly.
    bits = ""
    for _ in range(8):
        for code in (4, 0, 6):
            bits += format(code, "03b")[::-1]
    group = int(bits[::-1], 2).to_bytes(9, "little")
    # 85 groups fill three data sub-blocks of 255 bytes exactly.
    unit = group * 85
    blocks = b"".join(b"\xff" + unit[i:i + 255] for i in (0, 255, 510)) * (width * height // (85 * 24) + 1)
    header = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80, 0, 0) + b"\x20\x60\xc0\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02"
    # The end code closes the data; the decoder has its pixels by then and ignores what is left.
    Path(path).write_bytes(header + image + blocks + b"\x01\x05\x00" + b"\x3b")
    return Path(path)


def png_in_icon(path, side=16000):
    """An icon whose one image is a side x side PNG (the directory's own entry can only say 256)."""
    png = _grey_png(side, side)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 22)
    Path(path).write_bytes(directory + png)
    return Path(path)


def huge_emf(path, side=3_780_000, colour=(0x30, 0xA0, 0x60)):
    """An enhanced metafile whose frame is `side` pixels on a side (a kilometre at 96 dpi), filled with one
    colour by a rectangle and an ellipse over the whole frame."""
    def record(kind, payload):
        return struct.pack("<II", kind, 8 + len(payload)) + payload
    r, g, b = colour
    body = (record(39, struct.pack("<IIII", 1, 0, r | g << 8 | b << 16, 0)) +  # CREATEBRUSHINDIRECT, handle 1
            record(37, struct.pack("<I", 1)) +                                 # SELECTOBJECT
            record(43, struct.pack("<iiii", 0, 0, side, side)) +               # RECTANGLE
            record(42, struct.pack("<iiii", 0, 0, side, side)))                # ELLIPSE
    eof = record(14, struct.pack("<III", 0, 16, 20))
    frame = side * 2540 // 96  # hundredths of a millimetre
    records = 2 + 4
    total = 108 + len(body) + len(eof)
    header = struct.pack("<II", 1, 108) + struct.pack("<iiii", 0, 0, side - 1, side - 1) + \
        struct.pack("<iiii", 0, 0, frame, frame) + b" EMF" + struct.pack("<IIIHHIII", 0x10000, total, records, 2, 0,
                                                                        0, 0, 0) + \
        struct.pack("<iiii", 1280, 800, 338, 211) + struct.pack("<III", 0, 0, 0) + struct.pack("<ii", 338000, 211000)
    assert len(header) == 108
    Path(path).write_bytes(header + body + eof)
    return Path(path)


def big_photo(path, width=7200, height=5400):
    """A real photo-sized JPEG within the picture limit (38.9 megapixels): seconds of decoding."""
    subprocess.run(["convert", "-size", f"{width}x{height}", "gradient:#f6a04d-#7b4397", "-quality", "85",
                    str(path)], check=True)
    return Path(path)


# name: (file name, maker); the table the tests and the benchmark go through.
HOSTILE = {
    "tiff 8000 x 6000": ("scan.tif", tiff),
    "jpeg 12000 x 10000, a stray byte after APP0": ("photo.jpg", jpeg_with_stray_byte),
    "gif, screen 100 x 100, frame 12000 x 10000": ("anim.gif", gif_with_big_frame),
    "png 16000 x 16000 in an icon": ("logo.ico", png_in_icon),
    "emf, a frame of 3.78 million pixels a side": ("drawing.emf", huge_emf),
}
