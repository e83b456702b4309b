#!/usr/bin/env python3
"""pack PACK OUT EXPORT... REPORT: the test demo's key table ("ZEV1", version 3) in the layout its
player reads (tracks at 40, keys at 88, the span at 216), with the document's keys of the track
"level" (position 0, row r is played row r) in place of the player's own keys of track 0. With
exported music, the table's main digest is the last export's."""
import json
import struct
import sys

import zevkit

# The player's own table: (type, group, fallback, keys as (row, interp, frac, value)).
TRACKS = [
    [2, 0, 5, [(0, 1, 0, 0), (8, 2, 128, 1000), (20, 3, 0, -500 & 0xFFFFFFFF), (30, 0, 0, 42)]],
    [1, 1, 0x10000, [(2, 1, 64, 0x8000), (12, 0, 0, 0x30000)]],
    [6, 0, 0x11223344, [(0, 1, 0, 0x000000FF), (16, 1, 0, 0xFF8040FF), (24, 0, 0, 0x00FF00FF)]],
    [5, 2, 0, [(3, 0, 0, 1), (3, 0, 0, 2), (7, 0, 128, 3), (15, 0, 0, 4), (33, 0, 0, 5), (40, 0, 0, 6),
               (46, 0, 0, 7)]],
]
INTERP = {"step": 0, "linear": 1, "smooth": 2, "ramp": 3}

with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
level = [k for k in doc.get("keys", {}).get("level", []) if k.get("pos", 0) == 0]
if level:
    TRACKS[0][3] = [(k["row"], INTERP.get(k.get("interp", "step"), 0), 0, int(k["value"]) & 0xFFFFFFFF)
                    for k in sorted(level, key=lambda k: k["row"])][:4]
main = 0
exports = sys.argv[3:-1]
if exports:
    with open(exports[-1], "rb") as f:
        main = struct.unpack_from(">I", f.read(), 52)[0]

data = bytearray(224)
keys = sum(len(t[3]) for t in TRACKS)
manifest = int(doc["manifest"]["hash"], 16)
struct.pack_into(">4sHHIIHHHHIIII", data, 0, b"ZEV1", 3, 4, manifest, zevkit.SONG_DIGEST, zevkit.ROWS, keys, 1,
                 zevkit.ROWS * zevkit.FRAMES_PER_ROW, 40, 88, 216, main)
first = 0
for i, (kind, group, fallback, track_keys) in enumerate(TRACKS):
    struct.pack_into(">HHBBHI", data, 40 + 12 * i, first, len(track_keys), kind, group, 0, fallback)
    for j, (row, interp, frac, value) in enumerate(track_keys):
        struct.pack_into(">HBBI", data, 88 + 8 * (first + j), row, interp, frac, value)
    first += len(track_keys)
struct.pack_into(">HHH", data, 216, 0, 0, zevkit.FRAMES_PER_ROW)
with open(sys.argv[2], "wb") as f:
    f.write(data)
zevkit.report()
