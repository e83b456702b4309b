#!/usr/bin/env python3
"""check PACK PARAMS MODULE... REPORT: the played rows of the test demo's song."""
import zevkit

# Sample 1 starts on rows 4, 8 and 12.
rows = [{"song": 0, "pos": 0, "pattern": 0, "row": r, "pass": 0, "frame": r * zevkit.FRAMES_PER_ROW,
         "frames": zevkit.FRAMES_PER_ROW, "cells": [[1 if r in (4, 8, 12) else 0, 428, 0, 0]] + [[0, 0, 0, 0]] * 3}
        for r in range(zevkit.ROWS)]
zevkit.report(issues=[{"level": "warn", "code": "zevrok.song", "title": "The song is short", "text": "48 rows.",
                       "blocks": []}],
              extra={"rows": rows,
               "music": {"channels": 4, "frames": zevkit.ROWS * zevkit.FRAMES_PER_ROW,
                         "digest": "0x%08x" % zevkit.SONG_DIGEST, "order": [0],
                         "songs": [{"digest": "0x%08x" % zevkit.SONG_DIGEST}], "orders": [[0]], "rate": 50}})
