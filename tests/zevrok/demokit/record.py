#!/usr/bin/env python3
"""record ...: writes what it was started with into its report: arguments, environment, working
folder, whether standard input is /dev/null, and its process and group ids."""
import os
import sys

import zevkit

st = os.fstat(0)
null = os.stat("/dev/null")
zevkit.report({"record": {"argv": sys.argv, "env": dict(os.environ), "cwd": os.getcwd(),
                          "cwd_mode": os.stat(".").st_mode & 0o777,
                          "stdin_null": (st.st_rdev == null.st_rdev and st.st_ino == null.st_ino),
                          "dont_write_bytecode": sys.dont_write_bytecode,
                          "pid": os.getpid(), "pgid": os.getpgid(0)}})
print("recorded")
