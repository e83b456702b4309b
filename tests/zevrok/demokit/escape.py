#!/usr/bin/env python3
"""escape FOLDER REPORT: starts a child that moves to a session of its own, keeps the output open and
sleeps for five minutes; writes the child's process id to FOLDER/escaped and exits at once."""
import os
import sys
import time

child = os.fork()
if child == 0:
    os.setsid()
    time.sleep(300)
    os._exit(0)
with open(os.path.join(sys.argv[1], "escaped.tmp"), "w") as out:
    out.write("%d\n" % child)
os.rename(os.path.join(sys.argv[1], "escaped.tmp"), os.path.join(sys.argv[1], "escaped"))
print("left a child behind")
