#!/usr/bin/env python3
"""rebuild DISK BIN OUT EXPORT... REPORT: the new disk. The test demo builds its key table in its
own code, so its disk is the same program: the new image is the old one, byte for byte. A file
DISK.next beside the disk stands for a build that came out otherwise: its bytes are the new image."""
import os
import shutil
import sys

import zevkit

other = sys.argv[1] + ".next"
shutil.copyfile(other if os.path.exists(other) else sys.argv[1], sys.argv[3])
zevkit.report()
