#!/usr/bin/env python3
"""audition PACK PARAMS SONG SAMPLE OUT MODULE... REPORT: the module as the Amiga would play it; here
the song's module with its title replaced by what was asked for."""
import sys

import zevkit

song, sample, out, module = sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
with open(module, "rb") as f:
    data = bytearray(f.read())
title = ("audition %s %s" % (song, sample)).encode()[:20]
data[0:20] = title + bytes(20 - len(title))
with open(out, "wb") as f:
    f.write(data)
zevkit.report()
