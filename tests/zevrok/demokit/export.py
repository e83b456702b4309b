#!/usr/bin/env python3
"""export PACK PARAMS INDEX OUT MODULE... REPORT: the song's music as the demo's replayer takes it:
"SNM", the music's digest (0xC0FFEE00 + the song index) at 52, 64 bytes in all."""
import struct
import sys

import zevkit

index, out = int(sys.argv[3]), sys.argv[4]
data = bytearray(64)
data[0:3] = b"SNM"
struct.pack_into(">I", data, 52, 0xC0FFEE00 + index)
with open(out, "wb") as f:
    f.write(data)
zevkit.report()
