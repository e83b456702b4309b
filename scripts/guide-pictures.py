#!/usr/bin/env python3
"""Takes the small screenshots the Help guides show, of this build, into docs/guides/.

Starts the built program under an X server of its own (Xvfb) with a private profile, a test disk open
and AROS booted from a host folder, opens each guide's window through the program's own tool server
(the `open_window` and `screenshot_window` tools an assistant uses), and writes each picture as
docs/guides/NAME.png, at most 560 pixels wide. Run it again after a change to a window a guide shows.

Usage: guide-pictures.py [BUILD_DIR]   (default: build). Needs Xvfb (and xdotool, to move the pointer
out of the way).
"""
import base64
import json
import os
import secrets
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH = 560
# guide page, the window it shows, what to do first (tool calls), and the picture's file name.
PICTURES = [
    ("getting-started", None, [], "getting-started.png"),
    ("explorer", "Documents", [], "explorer.png"),
    ("archivist", "Validation", [], "archivist.png"),
    ("tinkerer", "Block", [], "tinkerer.png"),
    ("curious", "Amiga Emulator", [], "curious.png"),
    ("pirate", "Memory", [("pause", {})], "pirate.png"),
    ("developer", "Disassembly", [("pause", {})], "developer.png"),
    ("ai", "MCP Activity", [], "ai.png"),
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_display():
    for number in range(140, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise SystemExit("guide-pictures: no free X display number")


class Program:
    def __init__(self, build, work):
        self.port = free_port()
        self.token = secrets.token_hex(16)
        token_file = os.path.join(work, "token")
        with open(os.open(token_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
            f.write(self.token + "\n")
        profile = os.path.join(work, "profile")
        os.makedirs(profile, mode=0o700)
        with open(os.path.join(profile, "user_prefs.json"), "w") as f:
            json.dump({"screenProfile": "hires", "onboardingDone": True, "windowX": 0, "windowY": 0,
                       "windowWidth": 1280, "windowHeight": 800}, f)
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
        self.log = open(os.path.join(work, "program.log"), "w")
        self.program = subprocess.Popen(
            [os.path.join(build, "bin", "vislanto"), "--profile", profile, "--http-port", str(free_port()),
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
                for tool, args in before:
                    program.call(tool, args)
                if window is None:
                    answer = program.call("screenshot_app", {"maxWidth": WIDTH})
                else:
                    program.call("open_window", {"window": window})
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
