#!/usr/bin/env python3
"""sleep FOLDER REPORT: starts a child that sleeps too, writes both process ids to FOLDER/pids, and
sleeps a minute: longer than any time limit a test gives it."""
import os
import subprocess
import sys
import time

child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])
with open(os.path.join(sys.argv[1], "pids.tmp"), "w") as out:
    out.write("%d %d\n" % (os.getpid(), child.pid))
os.rename(os.path.join(sys.argv[1], "pids.tmp"), os.path.join(sys.argv[1], "pids"))
print("sleeping")
sys.stdout.flush()
time.sleep(60)
