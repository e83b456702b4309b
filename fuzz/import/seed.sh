#!/usr/bin/env bash
# Prints seed files for one importer's harness (the argument: mfm, scp, extadf, zip, dms or
# classify): small files of that kind, made fresh in a temporary folder.
set -euo pipefail
kind="${1:-}"
out="$(mktemp -d)"
python3 - "$out" "$kind" <<'PY'
import io, os, struct, sys, zipfile, zlib
out, kind = sys.argv[1], sys.argv[2]
def put(name, sel, data, file=None):
    if name != kind:
        return
    path = os.path.join(out, file or name)
    with open(path, 'wb') as f:
        f.write(data)
    print(path)
def crc16(d):
    c = 0
    for b in d:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
# An MFM stream with a sync pair and a little data around it.
mfm = b'\xaa' * 8 + b'\x44\x89\x44\x89' + b'\x55\x2a' * 600
put('mfm', 0, mfm)
put('classify', 5, bytes([11]) + mfm)
# SCP: one track, one revolution of short flux words.
hdr = bytearray(688)
hdr[0:3] = b'SCP'; hdr[5] = 1; hdr[6] = 0; hdr[7] = 0
struct.pack_into('<I', hdr, 16, 688)
words = b''.join(struct.pack('>H', w) for w in [80, 160, 120, 80, 240, 0, 14] * 40)
trk = b'TRK\x00' + struct.pack('<III', 0, len(words) // 2, 16) + words
put('scp', 1, bytes(hdr) + trk)
# Extended ADF: a plain track and a raw one.
ext = b'UAE-1ADF\x00\x00' + struct.pack('>H', 2)
ext += struct.pack('>HHII', 0, 0, 512, 4096) + struct.pack('>HHII', 0, 1, len(mfm), len(mfm) * 8)
put('extadf', 2, ext + b'\x11' * 512 + mfm)
# ZIP with an ADF and a text entry.
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('readme.txt', 'hello')
    z.writestr('disk/game.adf', b'\x00' * 1024 + b'DOS\x00')
put('zip', 3, buf.getvalue())
# ZIP whose entry declares 1024 bytes and whose deflated data holds 64 KiB.
def lying_zip(name, declared, data):
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = co.compress(data) + co.flush()
    crc = zlib.crc32(data[:declared])
    common = struct.pack('<HHHHHIIIHH', 20, 0, 8, 0, 0x21, crc, len(packed), declared, len(name), 0)
    local = struct.pack('<I', 0x04034b50) + common + name + packed
    central = struct.pack('<IH', 0x02014b50, 20) + common + struct.pack('<HHHII', 0, 0, 0, 0, 0) + name
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end
put('zip', 3, lying_zip(b'game.adf', 1024, bytes(65536)), 'zip-longer')
# DMS: a stored track, a run-length track and a banner.
def track(n, u, mode):
    p = u if mode == 0 else b'\x90\xff\x00' + struct.pack('>H', len(u))
    h = b'TR' + struct.pack('>HHHHHBBHH', n, 0, len(p), len(p), len(u), 0, mode, sum(u) & 0xffff, crc16(p))
    return h + struct.pack('>H', crc16(h)) + p
body = track(0xffff, b'banner\n', 0) + track(0, bytes(11264), 1) + track(1, b'\x42' * 2100, 0)
dh = b'DMS!' + bytes(6) + struct.pack('>HIHH', 0, 0, 0, 1) + b'\x00' + len(body).to_bytes(3, 'big')
dh += b'\x00' + (2 * 11264).to_bytes(3, 'big') + bytes(18) + struct.pack('>HHHH', 111, 0, 1, 1)
dh += struct.pack('>H', crc16(dh[4:]))
put('dms', 4, dh + body)
PY
