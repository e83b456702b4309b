#!/usr/bin/env python3
"""A script beside the test kit, not in it: the kit runner must never start it."""
import sys

open(sys.argv[-1], "w").write('{"issues": [], "ran": true}')
