#!/usr/bin/env python3
"""An independent reader of ".vlscn" scenario files, written from the file format's description.

Walks the header and the chunks, checks every length and count against the bytes present, decodes the
manifest, the input records and the golden table, and prints one JSON object: the chunk tags in order
with their lengths, the manifest, the number of input records, the per-frame input fields the caller
asks for, and the golden table's counts and entries. Exit status 1 with the reason on stderr when the
file does not hold together.
"""
import json
import struct
import sys


class Bad(Exception):
    pass


def read_inputs(data):
    records = []
    at = 0
    while at < len(data):
        if len(data) - at < 13:
            raise Bad("input record %d cut short" % len(records))
        joy0, joy1, dx, dy, buttons = struct.unpack_from("<HHhhB", data, at)
        at += 9
        (held,) = struct.unpack_from("<I", data, at)
        at += 4
        if held * 2 > len(data) - at:
            raise Bad("input record %d: %d held keys do not fit" % (len(records), held))
        keys = list(struct.unpack_from("<%dH" % held, data, at))
        at += 2 * held
        if len(data) - at < 4:
            raise Bad("input record %d cut short" % len(records))
        (count,) = struct.unpack_from("<I", data, at)
        at += 4
        if count * 3 > len(data) - at:
            raise Bad("input record %d: %d key events do not fit" % (len(records), count))
        events = []
        for _ in range(count):
            key, down = struct.unpack_from("<HB", data, at)
            at += 3
            events.append([key, down])
        records.append({"joypad0": joy0, "joypad1": joy1, "mouseDx": dx, "mouseDy": dy,
                        "mouseButtons": buttons, "heldKeys": keys, "keyEvents": events})
    return records


def read_golden(data):
    at = 0

    def count(entry, what):
        nonlocal at
        if len(data) - at < 8:
            raise Bad("golden %s count missing" % what)
        (n,) = struct.unpack_from("<Q", data, at)
        at += 8
        if n * entry > len(data) - at:
            raise Bad("golden %s count %d does not fit" % (what, n))
        return n

    frames = []
    for _ in range(count(20, "frame")):
        frames.append(list(struct.unpack_from("<QQI", data, at)))
        at += 20
    ram = []
    for _ in range(count(16, "RAM")):
        ram.append(list(struct.unpack_from("<QQ", data, at)))
        at += 16
    keyframes = []
    for _ in range(count(12, "keyframe")):
        if len(data) - at < 12:
            raise Bad("golden keyframe cut short")
        frame, size = struct.unpack_from("<QI", data, at)
        at += 12
        if size > len(data) - at:
            raise Bad("golden keyframe of %d bytes does not fit" % size)
        keyframes.append([frame, size])
        at += size
    return {"frames": frames, "ramHashes": ram, "keyframes": keyframes}


def read(path):
    blob = open(path, "rb").read()
    if len(blob) < 8 or blob[:4] != b"VLSC":
        raise Bad("not a scenario file")
    (version,) = struct.unpack_from("<I", blob, 4)
    if version != 1:
        raise Bad("version %d" % version)
    at = 8
    chunks, manifest, inputs, golden = [], None, [], None
    while len(blob) - at >= 12:
        tag = blob[at:at + 4].decode("ascii", "replace")
        (length,) = struct.unpack_from("<Q", blob, at + 4)
        if length > len(blob) - at - 12:
            raise Bad("chunk %s runs past the end" % tag)
        data = blob[at + 12:at + 12 + length]
        chunks.append([tag, length])
        if tag == "MANI":
            manifest = json.loads(data.decode("utf-8"))
        elif tag == "INPT":
            inputs += read_inputs(data)
        elif tag == "GOLD":
            golden = read_golden(data)
        at += 12 + length
    if len(blob) - at != 0:
        raise Bad("%d stray bytes at the end" % (len(blob) - at))
    if manifest is None:
        raise Bad("no manifest")
    if manifest.get("frameCount", 0) != len(inputs):
        raise Bad("manifest says %s frames, %d records" % (manifest.get("frameCount"), len(inputs)))
    if golden is not None and len(golden["frames"]) != len(inputs):
        raise Bad("golden table of %d frames over %d" % (len(golden["frames"]), len(inputs)))
    return {"chunks": chunks, "manifest": manifest, "records": len(inputs), "inputs": inputs,
            "golden": golden, "size": len(blob)}


def main():
    try:
        print(json.dumps(read(sys.argv[1]), sort_keys=True))
    except (Bad, ValueError, struct.error) as error:
        print("vlscn_reader: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
