#!/usr/bin/env bash
# Seed corpus: a stored history of three frames over an 8-byte state (a keyframe, a delta of one
# record and an empty delta, with key input in the second), written from the byte form's layout.
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_history_seed.XXXXXX")"
chmod 700 "$tmp"
python3 - "$tmp/three.vlfh" <<'PY'
import struct, sys
def entry(frame, key, data, keys=(), events=()):
    out = struct.pack("<QBQ", frame, 1 if key else 0, len(data)) + data
    out += struct.pack("<HHhhB", 1, 0, -1, 2, 1)
    out += struct.pack("<I", len(keys)) + b"".join(struct.pack("<H", k) for k in keys)
    out += struct.pack("<I", len(events)) + b"".join(struct.pack("<HB", k, d) for k, d in events)
    return out
body = entry(10, True, bytes(range(8))) + entry(11, False, bytes([3, 1, 0x77]), (97,), ((13, 1),)) + entry(12, False, b"")

open(sys.argv[1], "wb").write(b"VLFH" + struct.pack("<IQiQ", 1, 8, 60, 3) + body)
PY
echo "$tmp/three.vlfh"
