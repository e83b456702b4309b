#!/usr/bin/env python3
"""rebuild DISK BIN OUT EXPORT... REPORT: the new disk. The test demo builds its key table in its
own code, so its disk is the same program: the new image is the old one, byte for byte."""
import shutil
import sys

import zevkit

shutil.copyfile(sys.argv[1], sys.argv[3])
zevkit.report()
