#!/usr/bin/env python3
"""flood MIB REPORT: prints MIB MiB of short lines on standard output, then MIB MiB without a line
break on standard error, then one last line on each."""
import sys

block = ("y" * 63 + "\n") * 16384
for _ in range(int(sys.argv[1])):
    sys.stdout.write(block)
sys.stdout.write("last line out\n")
sys.stdout.flush()
block = "z" * (1 << 20)
for _ in range(int(sys.argv[1])):
    sys.stderr.write(block)
sys.stderr.write("\nlast line err\n")
sys.stderr.flush()
