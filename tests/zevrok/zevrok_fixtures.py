#!/usr/bin/env python3
"""Test fixtures for the tracker's formats, written from the formats' own description and nothing of
the program: a compiled key table ("ZEV1", version 3) with the values its tracks take at many play
positions, worked out here with the player's integer arithmetic.

And a production document in the fixed text form the program saves ("document"): every kind of
track, bookmark and song, members the program does not know, non-ASCII text and escapes.

Usage: zevrok_fixtures.py keytable OUTDIR   -> OUTDIR/table.bin, OUTDIR/expected.json
       zevrok_fixtures.py document OUTDIR   -> OUTDIR/demo.zevrok
       zevrok_fixtures.py disk OUTDIR       -> OUTDIR/disk.zevrok, OUTDIR/disk.adf, OUTDIR/disk.json
(a demo disk with its own directory, blocks stored as zx0 and lz4 slices, mixed and plain, and the
document describing it; disk.json lists what was written where)
"""
import json
import random
import struct
import sys

FIX, INT, INDEX, PTR, EVENT, COLOR = 1, 2, 3, 4, 5, 6


def place(row, frac):
    return (row << 16 | frac << 8) & 0xFFFFFFFF


def span_fraction(offset, span):
    if span & 0xFFFF == 0:
        return offset // (span >> 16)
    d = span >> 8
    while d >= 65536:
        offset >>= 1
        d >>= 1
    return ((offset << 8) & 0xFFFFFFFF) // d


def shape(interp, t):
    if interp == 1:
        return t
    s = t >> 8
    if interp == 2:
        return (((384 - s) * s * s * 2) & 0xFFFFFFFF) >> 8
    return s * s


def signed(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def lerp(a, b, t):
    # Python's >> on negative numbers is arithmetic, as the player's asr is.
    return a + ((t * (b - a) + 32768) >> 16)


def value_at(keys, fallback, row, fraction, colour):
    q = row << 16 | fraction
    index = -1
    for i, (krow, interp, frac, value) in enumerate(keys):
        if place(krow, frac) <= q:
            index = i
    if index < 0:
        return fallback & 0xFFFFFFFF
    krow, interp, frac, value = keys[index]
    if index == len(keys) - 1 or interp == 0:
        return value & 0xFFFFFFFF
    nrow, _, nfrac, nvalue = keys[index + 1]
    span = place(nrow, nfrac) - place(krow, frac)
    t = shape(interp, span_fraction(q - place(krow, frac), span))
    if colour:
        out = 0
        for shift in (0, 8, 16, 24):
            out |= (lerp((value >> shift) & 255, (nvalue >> shift) & 255, t) & 255) << shift
        return out
    return lerp(signed(value), signed(nvalue), t) & 0xFFFFFFFF


def keytable(outdir):
    rng = random.Random(84)
    tracks = [
        # type, group, default, keys (row, interp, frac, value)
        (FIX, 0, 0x8000, [(0, 1, 0, 0), (4, 2, 128, 0x40000), (9, 3, 0, -0x20000), (12, 0, 64, 0x10000)]),
        (INT, 1, 7, [(2, 1, 0, 100), (3, 1, 0, 0), (3, 1, 0, 50), (300, 1, 17, -1000)]),
        (COLOR, 2, 0x000000FF, [(1, 1, 0, 0x000000FF), (2, 1, 0, 0xFF0000FF), (5, 2, 200, 0x10FF8040)]),
        (EVENT, 3, 0, [(1, 0, 0, 1), (1, 0, 0, 2), (6, 0, 128, 3)]),
        (INDEX, 0, 3, []),
        (INT, 4, -5, [(rng.randrange(0, 600), rng.randrange(0, 4), rng.randrange(0, 256), rng.randrange(-2**31, 2**31))
                      for _ in range(40)]),
    ]
    # the random track's keys ascend by place, as a packer lays them out
    t = tracks[5]
    tracks[5] = (t[0], t[1], t[2], sorted(t[3], key=lambda k: place(k[0], k[2])))
    spans = [(0, 0, 6), (8, 48, 3), (20, 84, 12)]
    manifest, song, main, rows, frames = 0x1234ABCD, 0xDEADBEEF, 0, 640, 7500
    key_records = []
    track_records = []
    for kind, group, default, keys in tracks:
        track_records.append((len(key_records), len(keys), kind, group, default))
        key_records.extend(keys)
    # a track that shares the first track's keys
    track_records.append((0, 2, FIX, 5, 0))
    header_bytes = 40
    # tables out of order, with a gap, as a packer may lay them out
    span_off = header_bytes + 6
    key_off = span_off + 8 * len(spans) + 2
    track_off = key_off + 8 * len(key_records)
    data = bytearray(track_off + 12 * len(track_records))
    struct.pack_into(">4sHHIIHHHHIIII", data, 0, b"ZEV1", 3, len(track_records), manifest, song, rows,
                     len(key_records), len(spans), frames, track_off, key_off, span_off, main)
    for i, (first, count, kind, group, default) in enumerate(track_records):
        struct.pack_into(">HHBBHI", data, track_off + 12 * i, first, count, kind, group, 0xA5A5, default & 0xFFFFFFFF)
    for i, (row, interp, frac, value) in enumerate(key_records):
        struct.pack_into(">HBBI", data, key_off + 8 * i, row, interp, frac, value & 0xFFFFFFFF)
    for i, (row, frame, fpr) in enumerate(spans):
        struct.pack_into(">HHHH", data, span_off + 8 * i, row, frame, fpr, 0x5A5A)
    with open(outdir + "/table.bin", "wb") as out:
        out.write(data)

    expected_tracks = []
    for first, count, kind, group, default in track_records:
        keys = key_records[first:first + count]
        expected_tracks.append({"type": kind, "group": group, "fallback": default & 0xFFFFFFFF,
                                "keys": [[r, i, f, v & 0xFFFFFFFF] for r, i, f, v in keys]})
    values = []
    positions = [(0, 0), (0, 32768), (2, 0), (2, 32768), (3, 0), (4, 32767), (4, 32768), (4, 49152), (9, 0),
                 (12, 16383), (12, 16384), (299, 65535), (300, 4352), (700, 0)]
    positions += [(rng.randrange(0, 620), rng.randrange(0, 65536)) for _ in range(400)]
    for number, track in enumerate(expected_tracks):
        for row, fraction in positions:
            values.append([number, row, fraction, value_at(track["keys"], track["fallback"], row, fraction,
                                                           track["type"] == COLOR)])
    expected = {"manifest": manifest, "songDigest": song, "mainDigest": main, "rows": rows, "frames": frames,
                "tracks": expected_tracks, "spans": [list(s) for s in spans], "values": values}
    with open(outdir + "/expected.json", "w") as out:
        json.dump(expected, out)


def scalar(value):
    if isinstance(value, float):
        text = repr(value)
        return text if ("." in text or "e" in text) else text + ".0"
    return json.dumps(value, ensure_ascii=False)


def flat(value):
    if isinstance(value, dict):
        return "{" + ", ".join(json.dumps(k, ensure_ascii=False) + ": " + flat(v) for k, v in value.items()) + "}" \
            if value else "{}"
    if isinstance(value, list):
        return "[" + ", ".join(flat(v) for v in value) + "]" if value else "[]"
    return scalar(value)


def nested(value, depth):
    pad = "  " * depth
    if isinstance(value, dict):
        if not value:
            return "{}"
        return "{\n" + ",\n".join(pad + "  " + json.dumps(k, ensure_ascii=False) + ": " + nested(v, depth + 1)
                                   for k, v in value.items()) + "\n" + pad + "}"
    if isinstance(value, list):
        if not any(isinstance(v, (dict, list)) for v in value):
            return flat(value)
        return "[\n" + ",\n".join(pad + "  " + (flat(v) if isinstance(v, dict) else nested(v, depth + 1))
                                   for v in value) + "\n" + pad + "]"
    return scalar(value)


def document(outdir):
    doc = {
        "zevrok": 1,
        "production": "Zev test \u00e9t\u00e9 \"84\"",
        "manifest": {
            "hash": "0x1234abcd",
            "director": "cut",
            "groups": [{"name": "intro", "text": "The intro"}, {"name": "main", "text": ""}],
            "tracks": [
                {"name": "zoom", "group": "intro", "type": "fix", "min": -4, "max": 4.5, "default": 1, "text": "zoom"},
                {"name": "count", "group": "intro", "type": "int", "min": -100, "max": 100, "default": 0},
                {"name": "pic", "group": "main", "type": "index", "min": 0, "max": 7},
                {"name": "table", "group": "main", "type": "ptr", "min": 0, "max": 16777215},
                {"name": "flash", "group": "main", "type": "event", "min": 0, "max": 9,
                 "entries": [{"value": 1, "name": "white"}, {"value": 2, "name": "red"}]},
                {"name": "cut", "group": "main", "type": "event", "min": 0, "max": 31},
                {"name": "sky", "group": "main", "type": "color", "min": 0, "max": 4294967295},
            ],
            "build": {"tool": "zevpack", "flags": [1, 2, 3]},
        },
        "keys": {
            "zoom": [{"pos": -1, "row": 0, "pass": 0, "value": 0.25, "interp": "smooth"},
                     {"pos": 0, "row": 4, "pass": 0, "value": 2, "interp": "linear", "tick": 3},
                     {"pos": 1, "row": 5, "pass": 1, "value": -3.5, "interp": "ramp"}],
            "count": [{"pos": 0, "row": 0, "pass": 0, "value": -100, "interp": "step"}],
            "pic": [{"pos": 0, "row": 8, "pass": 0, "value": 3, "interp": "step"}],
            "table": [{"pos": 1, "row": 0, "pass": 0, "value": 16384, "interp": "step"}],
            "flash": [{"pos": 0, "row": 8, "pass": 0, "value": 1, "interp": "step"},
                      {"pos": 2, "row": 1, "pass": 0, "value": 2, "interp": "step", "tick": 128}],
            "cut": [{"pos": 0, "row": 0, "pass": 0, "value": 1, "interp": "step"}],
            "sky": [{"pos": 0, "row": 2, "pass": 0, "value": "#FF8000FF", "interp": "linear"},
                    {"pos": 0, "row": 10, "pass": 0, "value": "#000000FF", "interp": "step"}],
            "gone": [],
        },
        "songs": [{"module": "mods/tune.mod", "order": [0, 1, 0], "digest": "0x0badf00d", "note": "main"},
                  {"module": "mods/resident.mod", "order": [2], "digest": "0x00000022"}],
        "bookmarks": [{"song": 0, "pos": -1, "row": 0, "pass": 0, "slot": 1, "name": "lead"},
                      {"song": 0, "pos": 1, "row": 5, "pass": 1, "name": "loop\tback"},
                      {"song": 1, "pos": 0, "row": 3, "pass": 0, "slot": 9}],
        "music": {"samples": {"3": "4bit", "12": "8bit"}, "auto_db": 27.5},
        "kit": "kit/kit.json",
        "disk": {"name": "zevdisk", "directory": {"sector": 2, "count": "count",
                                                  "header": [{"name": "magic", "type": "char4"},
                                                             {"name": "count", "type": "u16"}],
                                                  "entry": [{"name": "sector", "type": "u16", "role": "sector"},
                                                            {"name": "bytes", "type": "u32", "role": "packed"},
                                                            {"name": "kind", "type": "u8", "role": "kind"}]}},
        "notes": [[1, 2], [], {}, None, True, "x"],
    }
    with open(outdir + "/demo.zevrok", "w", encoding="utf-8", newline="\n") as out:
        out.write(nested(doc, 0) + "\n")


def slices(parts, zx0_flag):
    """A block in the slice format: per slice a head word (flag | packed count), the unpacked count,
    the packed bytes and a pad byte to the next even offset."""
    out = bytearray()
    for zx0, packed, unpacked in parts:
        out += struct.pack(">HH", (zx0_flag if zx0 else 0) | len(packed), unpacked) + packed
        if len(out) % 2:
            out += b"\0"
    return bytes(out)


def disk(outdir):
    rng = random.Random(1760)
    image = bytearray(901120)
    image[0:4] = b"DOS\0"
    flag = 0x4000
    blocks = []  # (kind, sector, bytes, unpacked, packer)
    sector = 4

    def add(kind, data, unpacked, packer, at=None):
        nonlocal sector
        where = sector if at is None else at
        image[where * 512:where * 512 + len(data)] = data
        blocks.append((kind, where, len(data), unpacked, packer))
        if at is None:
            sector += (len(data) + 511) // 512

    add(1, slices([(True, bytes(rng.randrange(256) for _ in range(700)), 2000)], flag), 2000, "zx0")
    add(1, slices([(True, bytes(rng.randrange(256) for _ in range(301)), 900),
                   (True, bytes(rng.randrange(256) for _ in range(99)), 400)], flag), 1300, "zx0")
    add(2, slices([(False, bytes(rng.randrange(256) for _ in range(1200)), 3000)], flag), 3000, "lz4")
    add(1, slices([(True, bytes(rng.randrange(256) for _ in range(50)), 100),
                   (False, bytes(rng.randrange(256) for _ in range(51)), 120)], flag), 220, "mixed")
    add(3, bytes(rng.randrange(256) for _ in range(1000)), 1000, "none")
    sector += 3
    add(2, bytes(rng.randrange(256) for _ in range(64)), 5000, "?")
    directory = 2 * 512
    struct.pack_into(">4sHH", image, directory, b"ZDIR", 2, len(blocks))
    for i, (kind, where, size, unpacked, packer) in enumerate(blocks):
        struct.pack_into(">HIIBB", image, directory + 8 + 12 * i, where, size, unpacked, kind, 0xEE)
    with open(outdir + "/disk.adf", "wb") as out:
        out.write(image)
    spec = {
        "name": "zevdemo",
        "regions": [{"name": "boot", "first": 0, "count": 2}, {"name": "directory", "first": 2, "end": 4},
                    {"name": "data", "first": 4, "count": "blocks"}],
        "directory": {"sector": 2, "sectors": 2, "magic": "ZDIR", "version": 1, "count": "blocks",
                      "header": [{"name": "magic", "type": "char4"}, {"name": "version", "type": "u16"},
                                 {"name": "blocks", "type": "u16", "unit": "entries"}],
                      "entry": [{"name": "sector", "type": "u16", "role": "sector"},
                                {"name": "bytes", "type": "u32", "role": "packed"},
                                {"name": "size", "type": "u32", "role": "unpacked"},
                                {"name": "kind", "type": "u8", "role": "kind"},
                                {"name": "spare", "type": "u8", "role": "padding"}]},
        "slices": {"zx0_flag": flag, "text": "zx0 or lz4 slices"},
        "kinds": [{"value": 1, "name": "code", "packer": "zx0"}, {"value": 2, "name": "music", "packer": "lz4"},
                  {"value": 3, "name": "raw", "packer": "none", "text": "stored"}],
    }
    with open(outdir + "/disk.zevrok", "w") as out:
        out.write(nested({"zevrok": 1, "disk": spec}, 0) + "\n")
    with open(outdir + "/disk.json", "w") as out:
        json.dump({"directory": directory, "entry_bytes": 12, "header_bytes": 8,
                   "blocks": [{"kind": k, "sector": s, "bytes": b, "unpacked": u, "packer": p}
                              for k, s, b, u, p in blocks]}, out)


if __name__ == "__main__":
    commands = {"keytable": keytable, "document": document, "disk": disk}
    if len(sys.argv) != 3 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](sys.argv[2])
