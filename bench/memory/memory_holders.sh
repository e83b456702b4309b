#!/bin/bash
# Where a running process's resident bytes are, by mapping (/proc/PID/smaps): a table of the largest
# holders, in KiB of RSS and PSS, with the private dirty share. Files are grouped by what they are
# (the GL driver, the toolkit libraries, the C++ runtime, the program itself, the emulated core, fonts
# and data files); anonymous memory is split into the heap, each thread's stack, the largest anonymous
# mappings one by one (the frame history, the machine's memory and picture buffers are such
# mappings: glibc serves allocations of 128 KiB and more by mmap) and the rest together.
#   memory_holders.sh PID [largest anonymous mappings to show, default 12]
# The heap's own holders (which allocations stand at the peak) come from heaptrack, when Debian's
# is installed: run the program under it from build/bin (`heaptrack -o FILE ./vislanto ...`, so that
# the core's frames resolve) and memory_holders.sh --heaptrack FILE.zst [paths] prints the peak's
# largest allocating call paths.
set -u
if [ "${1:-}" = --heaptrack ]; then
  command -v heaptrack_print >/dev/null || { echo "memory_holders: heaptrack_print is missing" >&2; exit 1; }
  heaptrack_print --print-peaks 1 --print-allocators 0 --print-temporary 0 --print-leaks 0 \
    --peak-limit "${3:-20}" --sub-peak-limit 3 --merge-backtraces 1 "$2"
  exit
fi
pid=${1:?usage: memory_holders.sh PID [anonymous mappings]}
largest=${2:-12}
[ -r "/proc/$pid/smaps" ] || { echo "memory_holders: no process $pid" >&2; exit 1; }
python3 - "$pid" "$largest" <<'EOF'
import collections, os, re, sys
pid, largest = sys.argv[1], int(sys.argv[2])
stacks = set()
# Each thread's stack: the mapping that holds its stack pointer (field 29 of /proc/PID/task/TID/stat).
for tid in os.listdir(f"/proc/{pid}/task"):
    try:
        fields = open(f"/proc/{pid}/task/{tid}/stat").read().rsplit(")", 1)[1].split()
        stacks.add(int(fields[26]))
    except (OSError, IndexError, ValueError):
        pass
maps = []
current = None
header = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$")
for line in open(f"/proc/{pid}/smaps"):
    m = header.match(line)
    if m:
        current = {"start": int(m.group(1), 16), "end": int(m.group(2), 16), "perms": m.group(3),
                   "path": m.group(4).strip(), "Rss": 0, "Pss": 0, "Private_Dirty": 0}
        maps.append(current)
        continue
    key, _, value = line.partition(":")
    if current is not None and key in ("Rss", "Pss", "Private_Dirty"):
        current[key] = int(value.split()[0])

guarded = set()
for before, after in zip(maps, maps[1:]):
    # glibc puts a thread's stack right above a page of no access: its guard.
    if before["perms"].startswith("---") and before["end"] == after["start"] and not before["path"] and \
            before["end"] - before["start"] == 4096:
        guarded.add(after["start"])

def group(entry):
    path = entry["path"]
    name = os.path.basename(path)
    if not path:
        if entry["start"] in guarded or any(entry["start"] <= sp < entry["end"] for sp in stacks):
            return "thread stacks (anonymous, one a thread)"
        return None
    if path == "[heap]":
        return "heap (brk: the main arena's small allocations)"
    if path == "[stack]":
        return "main thread's stack"
    if path.startswith("["):
        return "kernel mappings " + path
    if re.search(r"(dri|gallium|LLVM|libGL|libEGL|libglapi|libdrm|swrast|libvulkan|libgbm|libxshmfence)", name):
        return "GL driver (Mesa, LLVM)"
    if re.search(r"^lib(X|xcb|glfw|imgui|freetype|png|harfbuzz|brotli|fontconfig|expat|z\.so|bz2)", name):
        return "toolkit (GLFW, X11/xcb, ImGui, FreeType)"
    if re.search(r"^lib(stdc\+\+|c\.so|m\.so|gcc_s|fmt|ld-linux|ssl|crypto)|^ld-linux", name):
        return "C/C++ runtime and base libraries"
    if "puae_libretro" in name:
        return "emulated core (built-in, shared object)"
    if name == "vislanto" or "/bin/" in path and "vislanto" in name:
        return "the program's own code and data"
    if re.search(r"\.(ttf|otf|pcf|pcf\.gz)$", name):
        return "fonts"
    if path.startswith("/dev/") or path.startswith("/memfd") or path.startswith("/SYSV"):
        return "shared memory and devices " + name
    if "(deleted)" in path:
        return "deleted files " + name
    if re.search(r"\.so(\.|$)", name):
        return "other libraries"
    return "data files"

totals = collections.defaultdict(lambda: [0, 0, 0, 0])
anonymous = []
for entry in maps:
    g = group(entry)
    if g is None:
        anonymous.append(entry)
        continue
    t = totals[g]
    t[0] += entry["Rss"]; t[1] += entry["Pss"]; t[2] += entry["Private_Dirty"]; t[3] += 1
anonymous.sort(key=lambda e: e["Rss"], reverse=True)
for i, entry in enumerate(anonymous):
    size = (entry["end"] - entry["start"]) // 1024
    g = (f"anonymous mapping {i + 1}: {size} KiB at {entry['start']:x} {entry['perms']}" if i < largest
         else "other anonymous mappings (arenas, small buffers)")
    t = totals[g]
    t[0] += entry["Rss"]; t[1] += entry["Pss"]; t[2] += entry["Private_Dirty"]; t[3] += 1
status = dict(l.split(":", 1) for l in open(f"/proc/{pid}/status") if ":" in l)
print(f"where the bytes go in process {pid}: VmHWM {status['VmHWM'].strip()}, VmRSS {status['VmRSS'].strip()}, "
      f"threads {status['Threads'].strip()}")
print(f"{'RSS KiB':>9} {'PSS KiB':>9} {'dirty KiB':>9} {'maps':>5}  holder")
rows = sorted(totals.items(), key=lambda kv: kv[1][0], reverse=True)
for name, (rss, pss, dirty, count) in rows:
    if rss == 0 and not name.startswith("anonymous"):
        continue
    print(f"{rss:9d} {pss:9d} {dirty:9d} {count:5d}  {name}")
print(f"{sum(t[0] for t in totals.values()):9d} {sum(t[1] for t in totals.values()):9d} "
      f"{sum(t[2] for t in totals.values()):9d} {sum(t[3] for t in totals.values()):5d}  total")
EOF
