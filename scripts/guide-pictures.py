#!/usr/bin/env python3
"""Takes the small screenshots the Help guides show, of this build, into docs/guides/.

Starts the built program under an X server of its own (Xvfb) with a private profile, a test disk open
and AROS booted from a host folder, opens each guide's window through the program's own tool server
(the `open_window` and `screenshot_window` tools an assistant uses), sets it up as the guide's text
tells (a window wide enough for what the text names, a bootable disk's boot block, the guide's own C
program stopped on its entry with its source lines shown), and writes each picture as
docs/guides/NAME.png, at most 560 pixels wide. Run it again after a change to a window a guide shows.

Usage: guide-pictures.py [BUILD_DIR]   (default: build). Needs Xvfb, xdotool (to move the pointer out
of the way) and Debian's m68k cross compiler (for the Developer guide's program).
"""
import base64
import shutil
import json
import os
import secrets
import subprocess
import sys
import tempfile
import time
import urllib.request

import loopback_ports

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH = 560
BOOTABLE_DISK = "bootable.adf"  # a formatted floppy with the standard boot block, in the profile's documents


def floating(window, width, height):
    """The tool call that takes `window` out of its dock, as wide and high as its guide's text needs."""
    return ("dock_window", {"window": window, "target": "float", "x": 20, "y": 40, "width": width, "height": height})


def run_guide_program(program):
    """The Developer guide's road: its C program, built as the guide builds it, sent to the HTTP API to
    stop on its first instruction; returns once the log says the machine stopped there."""
    src = os.path.join(HERE, "tests", "amigacore", "disk_programs")
    elf = os.path.join(program.work, "gdbtest.elf")
    hunk = os.path.join(program.work, "gdbtest")
    subprocess.run(["m68k-linux-gnu-gcc", "-m68000", "-Os", "-g", "-fno-reorder-functions", "-nostdlib",
                    "-ffreestanding", "-fno-pic", "-Wl,-q", "-Wl,--build-id=none", "-o", elf,
                    os.path.join(src, "start.s"), os.path.join(src, "gdbtest.c"), "-lgcc"], check=True)
    subprocess.run([os.path.join(program.build, "tests", "tools", "elf2hunk"), elf, hunk], check=True,
                   stdout=subprocess.DEVNULL)
    request = urllib.request.Request(f"http://127.0.0.1:{program.http_port}/api/run",
                                     data=json.dumps({"program": hunk, "stopOnEntry": True}).encode(),
                                     headers={"X-Vislanto-Token": program.token, "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        json.loads(answer.read())
    program.wait_for_log("Debugger: stopped at entry")


# guide page, the window it shows, what to do first (tool calls, or a step of this script), and the
# picture's file name.
PICTURES = [
    ("getting-started", None, [], "getting-started.png"),
    # The file list with every column the guide names (size, type, protection bits, date, comment).
    ("explorer", "Documents", [floating("Documents", 1180, 560)], "explorer.png"),
    ("archivist", "Validation", [], "archivist.png"),
    # A bootable disk's boot block, its fields marked, with the text column beside the bytes.
    ("tinkerer", "Block", [("load_document", {"path": BOOTABLE_DISK, "force": True}), floating("Block", 900, 600)],
     "tinkerer.png"),
    ("curious", "Amiga Emulator", [], "curious.png"),
    ("pirate", "Memory", [("pause", {})], "pirate.png"),
    # The guide's program stopped on its entry, then stepped through the start-up code's four
    # instructions (tests/amigacore/disk_programs/start.s) into main: its C lines above their instructions.
    ("developer", "Disassembly", [("resume", {}), run_guide_program, ("step", {"count": 4}),
                                  floating("Disassembly", 900, 560)],
     "developer.png"),
    ("ai", "MCP Activity", [], "ai.png"),
]


def free_display():
    for number in range(140, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise SystemExit("guide-pictures: no free X display number")


class Program:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        # Held for this script (below the outgoing range), so no client's connect() takes them first.
        (self.port, self.http_port), self.port_holders = loopback_ports.held_ports(2)
        self.token = secrets.token_hex(16)
        token_file = os.path.join(work, "token")
        with open(os.open(token_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
            f.write(self.token + "\n")
        profile = os.path.join(work, "profile")
        os.makedirs(profile, mode=0o700)
        with open(os.path.join(profile, "user_prefs.json"), "w") as f:
            # The Disassembly window shows source lines ("Source" ticked, as the Developer guide says).
            json.dump({"screenProfile": "hires", "onboardingDone": True, "windowX": 0, "windowY": 0,
                       "windowWidth": 1280, "windowHeight": 800, "source": {"showInDisassembly": True}}, f)
        documents = os.path.join(profile, "documents")
        os.makedirs(documents, mode=0o700)
        shutil.copyfile(os.path.join(HERE, "tests", "data", "adf", "guest-written.adf"),
                        os.path.join(documents, BOOTABLE_DISK))
        dh0 = os.path.join(work, "dh0", "S")
        os.makedirs(dh0)
        with open(os.path.join(dh0, "Startup-Sequence"), "w") as f:
            f.write('echo "Hello from a host folder"\n')
        self.display = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", f":{self.display}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(f"/tmp/.X11-unix/X{self.display}"):
            if self.xvfb.poll() is not None:
                raise SystemExit("guide-pictures: Xvfb did not start")
            time.sleep(0.05)
        disk = os.path.join(HERE, "tests", "data", "adf", "testffs.adf")
        self.log_path = os.path.join(work, "program.log")
        self.log = open(self.log_path, "w")
        self.program = subprocess.Popen(
            [os.path.join(build, "bin", "vislanto"), "--profile", profile, "--http-port", str(self.http_port),
             "--mcp-port", str(self.port),
             "--mcp-token-file", token_file, "--dh0-dir", os.path.dirname(dh0), "--run", disk],
            cwd=work, env=dict(os.environ, DISPLAY=f":{self.display}"), stdout=self.log, stderr=subprocess.STDOUT)

    def call(self, name, args=None, timeout=120):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/tool",
                                         data=json.dumps({"name": name, "args": args or {}}).encode(),
                                         headers={"X-Vislanto-Token": self.token, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return json.loads(answer.read())

    def wait_ready(self):
        for _ in range(600):
            if self.program.poll() is not None:
                raise SystemExit("guide-pictures: the program ended; see its log")
            try:
                return self.call("get_status", timeout=5)
            except OSError:
                time.sleep(0.1)
        raise SystemExit("guide-pictures: the tool server never answered")

    def wait_for_log(self, text):
        for _ in range(1200):
            with open(self.log_path, errors="replace") as f:
                if text in f.read():
                    return
            if self.program.poll() is not None:
                raise SystemExit("guide-pictures: the program ended; see its log")
            time.sleep(0.1)
        raise SystemExit(f"guide-pictures: the log never said {text!r}")

    def wait_for_window(self, window):
        """Returns once the window is drawn at the same size twice over: a dock change or a new window
        lands over a few frames."""
        previous = None
        for _ in range(100):
            answer = self.call("screenshot_window", {"window": window, "maxWidth": 0})
            png = base64.b64decode(answer.get("image_png_base64") or "")
            size = png[16:24] if len(png) > 24 else None
            if size is not None and size == previous:
                return
            previous = size
            time.sleep(0.2)
        raise SystemExit(f"guide-pictures: {window} never settled")

    def stop(self):
        for process in (self.program, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
        self.log.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build"))
    with tempfile.TemporaryDirectory(prefix="vsl-guide-pictures-") as work:
        os.chmod(work, 0o700)
        program = Program(build, work)
        try:
            status = program.wait_ready()
            # AROS boots from the host folder and waits at its shell prompt; then the machine runs on,
            # as a user sees it.
            frame = int(status.get("frame", 0))
            program.call("run_until_frame", {"frame": frame + 1500, "wait": True}, timeout=600)
            program.call("resume")
            # The pointer rests in the screen's corner, so that no tooltip stands in a picture.
            subprocess.run(["xdotool", "mousemove", "1279", "799"], env=dict(os.environ, DISPLAY=f":{program.display}"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            for guide, window, before, name in PICTURES:
                if window is not None:
                    program.call("open_window", {"window": window})
                for step in before:
                    if callable(step):
                        step(program)
                    else:
                        answer = program.call(*step)
                        if answer.get("ok") is False or "error" in answer:
                            raise SystemExit(f"guide-pictures: {step[0]} was refused: {answer}")
                if window is None:
                    answer = program.call("screenshot_app", {"maxWidth": WIDTH})
                else:
                    program.wait_for_window(window)
                    answer = program.call("screenshot_window", {"window": window, "maxWidth": WIDTH})
                png = answer.get("image_png_base64")
                if not png:
                    raise SystemExit(f"guide-pictures: no picture of {window or 'the window'}: {answer}")
                with open(os.path.join(HERE, "docs", "guides", name), "wb") as f:
                    f.write(base64.b64decode(png))
                print(f"guide-pictures: docs/guides/{name} ({guide}.html)")
        finally:
            program.stop()


if __name__ == "__main__":
    main()
