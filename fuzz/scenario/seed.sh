#!/usr/bin/env bash
# Seed corpus: a scenario of two frames with a seed and a blessed golden table (one RAM hash, one
# keyframe), and the smallest file that loads, written from the file format's layout.
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_scenario_seed.XXXXXX")"
chmod 700 "$tmp"
python3 - "$tmp" <<'PY'
import json, struct, sys
def chunk(tag, data):
    return tag + struct.pack("<Q", len(data)) + data
def frame(joy, keys=(), events=()):
    out = struct.pack("<HHhhB", joy, 0, 1, -1, 0)
    out += struct.pack("<I", len(keys)) + b"".join(struct.pack("<H", k) for k in keys)
    out += struct.pack("<I", len(events)) + b"".join(struct.pack("<HB", k, d) for k, d in events)
    return out
manifest = json.dumps({"frameCount": 2, "model": "A500", "seed": "savestate", "media": [{"drive": 0, "name": "a.adf", "size": 901120, "md5": ""}], "userVariables": {"puae_video_standard": "PAL"}}, separators=(",", ":")).encode()
gold = struct.pack("<Q", 2) + struct.pack("<QQI", 1, 2, 882) * 2 + struct.pack("<Q", 1) + struct.pack("<QQ", 0, 7) + struct.pack("<Q", 1) + struct.pack("<QI", 1, 3) + b"abc"
body = chunk(b"MANI", manifest) + chunk(b"SEED", b"\x01\x02\x03\x04") + chunk(b"INPT", frame(1) + frame(16, (97,), ((97, 1),))) + chunk(b"GOLD", gold)
open(sys.argv[1] + "/two.vlscn", "wb").write(b"VLSC" + struct.pack("<I", 1) + body)
open(sys.argv[1] + "/smallest.vlscn", "wb").write(b"VLSC" + struct.pack("<I", 1) + chunk(b"MANI", b"{}"))
PY
echo "$tmp/two.vlscn"
echo "$tmp/smallest.vlscn"
