#!/usr/bin/env python3
"""The test kit's check command: plays the test production's song row by row as a module player
would (a lead-in, an order list that plays one pattern twice, a pattern loop that plays rows again,
a speed change) and writes what it found as report.json in the working folder. Beside it, for the
tests only, truth.json: the place and frame lookups, place labels and note names worked out here
from the formats' description.

Usage: check.py [FOLDER]   (the working folder by default)
"""
import json
import os
import sys

PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NOTES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def note(period):
    if period == 0:
        return "---"
    best = min(range(36), key=lambda i: (abs(PERIODS[i] - period), i))
    return NOTES[best % 12] + str(best // 12 + 1)


def label(row, with_song):
    text = "%d " % row["song"] if with_song else ""
    if row["pos"] < 0:
        text += "L%d:%02d" % (-row["pos"], row["row"])
    else:
        text += "%02d:%02d" % (row["pos"], row["row"])
    if row["pass"]:
        text += ".%d" % row["pass"]
    return text


def play():
    """The played rows: (song, pos, pattern, row, pass, frames)."""
    rows = []
    # song 0: two lead positions of 4 rows, then the order list 0 1 0 with 16 rows a pattern;
    # position 1 loops its rows 4..7 once (E64 at row 7), and from position 2 on the speed is 3.
    for lead in (2, 1):
        for r in range(4):
            rows.append((0, -lead, 9, r, 0, 6))
    order = [0, 1, 0]
    for pos, pattern in enumerate(order):
        speed = 3 if pos == 2 else 6
        passes = {}
        r = 0
        looped = False
        while r < 16:
            key = r
            passes[key] = passes.get(key, -1) + 1
            rows.append((0, pos, pattern, r, passes[key], speed))
            if pos == 1 and r == 7 and not looped:
                looped = True
                r = 4
                continue
            r += 1
    # song 1 (resident): one pattern of 8 rows
    for r in range(8):
        rows.append((1, 0, 2, r, 0, 4))
    return rows, order


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    played, order = play()
    rows = []
    frame = 0
    for index, (song, pos, pattern, row, pas, frames) in enumerate(played):
        cells = []
        for channel in range(4):
            period = PERIODS[(index * 7 + channel * 5) % 36] if (index + channel) % 3 else 0
            cells.append([(index + channel) % 32, period, (index * 3) % 16, (index * 11 + channel) % 256])
        rows.append({"song": song, "pos": pos, "pattern": pattern, "row": row, "pass": pas, "frame": frame,
                     "frames": frames, "cells": cells})
        frame += frames
    song0_frames = sum(r["frames"] for r in rows if r["song"] == 0)
    report = {
        "issues": [
            {"level": "warn", "code": "zevrok.song", "title": "The lead is short", "text": "Two positions.",
             "at": {"song": 0, "pos": -2, "row": 0, "pass": 0}, "blocks": ["push"]},
            {"level": "block", "code": "zevrok.sample", "title": "Sample 3 clips", "text": "Lower it.",
             "subject": {"sample": 3}, "blocks": ["write", "inject"]},
        ],
        "music": {"channels": 4, "frames": song0_frames, "digest": "0x99", "order": order,
                  "songs": [{"digest": "0x0badf00d"}, {"resident": True, "digest": "0x22"}],
                  "orders": [order, [2]], "rate": 50},
        "zevrok": {"tracks": 3},
        "rows": rows,
        "samples": [
            {"index": 1, "name": "bass", "bytes": 4000, "volume": 64, "loop": True},
            {"index": 2, "name": "snare", "bytes": 2600, "volume": 48, "loop": False, "codec": "4bit",
             "packed": 2100, "delta4": 1300, "db": 31.5, "worst": 3, "setting": "auto", "why": "above the bar",
             "used": True},
        ],
        "keys": {
            "flash": [{"row": 8, "interp": 0, "value": 1, "sub": 0}, {"row": 30, "interp": 0, "value": 2, "sub": 128}],
            "zoom": [{"row": 0, "interp": 1, "value": -65536, "sub": 0}, {"row": 12, "interp": 2, "value": 131072,
                                                                          "sub": 64}],
            "unused": [],
        },
    }
    with open(os.path.join(folder, "report.json"), "w") as out:
        json.dump(report, out, indent=1)

    lookups = []
    last = {}
    for index, r in enumerate(rows):
        last[(r["song"], r["pos"], r["row"], r["pass"])] = index
    for (song, pos, row, pas), index in last.items():
        lookups.append([song, pos, row, pas, index])
    lookups += [[0, 5, 0, 0, -1], [0, 1, 5, 2, -1], [2, 0, 0, 0, -1]]
    frames = []
    for f in [0, 1, 5, 6, 23, 24, 47, 48, 200, 255, 256, 100000]:
        # the last row whose frame is not after f, over the list as the report orders it
        best = 0
        for index, r in enumerate(rows):
            if r["frame"] <= f:
                best = index
            else:
                break
        frames.append([f, best])
    truth = {"lookups": lookups, "frames": frames,
             "labels": [[label(r, False), label(r, True)] for r in rows],
             "notes": [[c[1], note(c[1])] for r in rows for c in r["cells"]]}
    with open(os.path.join(folder, "truth.json"), "w") as out:
        json.dump(truth, out)


if __name__ == "__main__":
    main()
