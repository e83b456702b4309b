#!/usr/bin/env python3
"""fail N [issue] REPORT: prints a long line and exits with N; with "issue" its report has one."""
import sys

import zevkit

print("x" * 700 + "END")
if len(sys.argv) > 3 and sys.argv[2] == "issue":
    zevkit.report(issues=[{"level": "block", "code": "demo.bad", "title": "Bad", "text": "It is bad.",
                           "blocks": ["push"]}])
sys.exit(int(sys.argv[1]))
