"""What the test demo's kit scripts share: the report they write (the path is their last argument)
and the demo's song: one song, one position, 48 rows of 8 frames, digest 0x0badf00d."""
import json
import sys

ROWS = 48
FRAMES_PER_ROW = 8
SONG_DIGEST = 0x0BADF00D


def report(extra=None, issues=None):
    body = {"issues": issues or []}
    body.update(extra or {})
    with open(sys.argv[-1], "w", encoding="utf-8") as out:
        json.dump(body, out)
