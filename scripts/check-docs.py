#!/usr/bin/env python3
"""Checks the README and the Help guides against the program they describe.

- every page the Help menu opens (ui/menu/HelpGuides.h) is in docs/guides/, and, given a build's
  program folder, in its guides/ too, the same bytes;
- every relative link and picture of the guides and the README names a file that is there, and
  the pictures are PNG files of at most 150 KB; every guide but the index shows a picture of its
  window (scripts/guide-pictures.py takes them);
- every option on a command line that starts the program ("build/bin/vislanto ..." or
  "bash scripts/run.sh ...") is one the program's command line reads (app/CommandLine.cpp);
- every build/ path on a command line is in the build folder, given one;
- given a build, THIRD_PARTY_NOTICES.md names the Debian package of every library the program links
  (readelf and dpkg tell), and every font and ROM the build copies beside the program;
- every menu path the README or a guide names ("Disk > Disk Validator") is a row of the program's
  main menu, given a build: its tests/tools/menu_check walks the real menus, drawn without a window.

Usage: check-docs.py SOURCE_DIR [BUILD_DIR]. Prints one line per fault and exits 1 when there is any.
VSL_CHECK_DOCS_CACHE=DIR keeps the answers of the build's programs (the menu walk, --help, the libraries'
packages) in DIR, keyed by the programs' files and what they are given (the menu walk's path by path),
for a caller that checks one build many times.
"""
import hashlib
import html
import json
import os
import re
import shutil
import subprocess
import sys

MAX_PICTURE_BYTES = 150 * 1024
MENUS = ("File", "Edit", "Search", "Emulator", "Disk", "Debug", "Zevrok", "View", "Help")
# A row's word in running text: capitalised, or one of the small words a row's name holds.
MENU_WORD = r"(?:[A-Z0-9][\w&'+-]*(?:\.\.\.)?|&|in|of|as|from|to)"
MENU_PART = r'(?:"[^"\n]+"|' + MENU_WORD + r"(?:[ \t]+" + MENU_WORD + r")*)"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def help_pages(source):
    text = read(os.path.join(source, "ui", "menu", "HelpGuides.h"))
    return sorted(set(re.findall(r'"([a-z0-9-]+\.html)"', text)))


def known_options(source):
    text = read(os.path.join(source, "app", "CommandLine.cpp"))
    options = set(re.findall(r'"(--[a-z0-9-]+)=?"', text))
    options.update(re.findall(r'"(-[A-Z]+)="', text))
    return options


def command_lines(text):
    """The shell lines of the document's code: indented blocks, <pre> blocks and `inline` commands,
    with continuation lines joined."""
    blocks = []
    blocks += re.findall(r"<pre>(.*?)</pre>", text, re.S)
    blocks += re.findall(r"((?:^    .*\n?)+)", text, re.M)
    blocks += re.findall(r"`([^`\n]+)`", text)
    lines = []
    for block in blocks:
        joined = html.unescape(re.sub(r"<[^>]+>", "", block)).replace("\\\n", " ")
        lines += [line.strip() for line in joined.splitlines() if line.strip()]
    return lines


def menu_paths(text):
    """The menu paths a document names: a guide's <span class="menu"> texts, and in the README a
    menu's name, " > " and the capitalised words of each row after it."""
    # A marked path names a menu whatever its first word; in running text only a menu's name starts one.
    paths = [(html.unescape(re.sub(r"<[^>]+>", "", span)), True)
             for span in re.findall(r'<span class="menu">(.*?)</span>', text, re.S)]
    if "<span" not in text:
        pattern = r"\b(?:" + "|".join(MENUS) + r")(?:\s+>\s+" + MENU_PART + r")+"
        paths += [(match.group(0), False) for match in re.finditer(pattern, text)]
    result = []
    for path, marked in paths:
        parts = [re.sub(r"\s+", " ", part).strip().strip('"') for part in path.split(">")]
        # Words that only go on with the sentence ("Help > Getting Started and ...") are not the row's.
        parts = [re.sub(r"(?: (?:in|of|as|from|to|&))+$", "", part) for part in parts]
        if len(parts) >= 2 and (marked or parts[0] in MENUS) and all(parts):
            result.append(" > ".join(parts))
    return result


def program_key(path):
    """What names a program's build: its real path, size and time of change; a small file (a copied
    text beside the program) by its bytes."""
    real = os.path.realpath(path)
    info = os.stat(real)
    if info.st_size < (1 << 20):
        with open(real, "rb") as small:
            return hashlib.sha256(small.read()).hexdigest()
    return f"{real}:{info.st_size}:{info.st_mtime_ns}"


def cached_run(command, key_parts, **kwargs):
    """subprocess.run's (returncode, stdout, stderr), from VSL_CHECK_DOCS_CACHE when it holds the same
    question (the programs named in key_parts, the command, its input and folder)."""
    folder = os.environ.get("VSL_CHECK_DOCS_CACHE")
    key = None
    if folder:
        question = json.dumps([key_parts, command, kwargs.get("input"), kwargs.get("cwd")], sort_keys=True)
        key = os.path.join(folder, hashlib.sha256(question.encode()).hexdigest() + ".json")
        if os.path.isfile(key):
            with open(key, encoding="utf-8") as answer:
                return tuple(json.load(answer))
    run = subprocess.run(command, capture_output=True, text=True, **kwargs)
    result = (run.returncode, run.stdout, run.stderr)
    if key:
        os.makedirs(folder, exist_ok=True)
        with open(key + ".part", "w", encoding="utf-8") as answer:
            json.dump(result, answer)
        os.replace(key + ".part", key)
    return result


def check_menus(build, named):
    """Faults for the named menu paths the program's menus do not have."""
    tool = os.path.abspath(os.path.join(build, "tests", "tools", "menu_check"))
    if not os.path.isfile(tool):
        return [f"{tool}: the build has no menu checker, so no menu path was checked"]
    wanted = sorted({path for paths in named.values() for path in paths})
    # In the program's folder, as the program runs: rows made from files beside it are there.
    where = os.path.abspath(os.path.join(build, "bin"))
    # The rows come from the tool and the files beside the program (the notices are no row's), so
    # both name the answer.
    beside = []
    for folder, _, names in os.walk(where, followlinks=True):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and os.path.relpath(path, where) != "THIRD_PARTY_NOTICES.md":
                beside.append((os.path.relpath(path, where), program_key(path)))
    beside.sort()
    # Each path is looked for on its own (the tool closes the menus after each), so each answer is
    # kept on its own: a later check that names one path more asks the tool about that path alone.
    answers = {}
    kept_in = os.environ.get("VSL_CHECK_DOCS_CACHE")
    base = [program_key(tool), beside]

    def answer_file(path):
        question = json.dumps([base, path], sort_keys=True)
        return os.path.join(kept_in, "menu-" + hashlib.sha256(question.encode()).hexdigest() + ".json")

    if kept_in:
        for path in wanted:
            if os.path.isfile(answer_file(path)):
                with open(answer_file(path), encoding="utf-8") as kept:
                    answers[path] = json.load(kept)
    asked = [path for path in wanted if path not in answers]
    if asked:
        run = subprocess.run([tool], capture_output=True, text=True, input="\n".join(asked) + "\n", cwd=where,
                             timeout=600)
        said = {}
        for line in run.stdout.splitlines():
            if line.startswith("found: "):
                said[line[len("found: "):]] = None
            elif line.startswith("missing: "):
                path, _, why = line[len("missing: "):].partition(" (")
                said[path] = why.rstrip(")")
        said_missing = any(why is not None for why in said.values())
        if run.returncode not in (0, 1) or (run.returncode == 1) != said_missing or any(p not in said for p in asked):
            return [f"{tool} failed ({run.returncode}): {run.stderr.strip()[-300:]}"]
        for path in asked:
            answers[path] = said[path]
            if kept_in:
                os.makedirs(kept_in, exist_ok=True)
                with open(answer_file(path) + ".part", "w", encoding="utf-8") as kept:
                    json.dump(said[path], kept)
                os.replace(answer_file(path) + ".part", answer_file(path))
    missing = {path: why for path, why in answers.items() if why is not None}
    faults = []
    for name, paths in named.items():
        for path in sorted(set(paths)):
            if path in missing:
                faults.append(f"{name}: names the menu {path}, which the program does not have ({missing[path]})")
    return faults


def library_packages(program):
    """(library, Debian package) for each shared library the program names as needed."""
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                        subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout)
    found = dict(re.findall(r"^\s*(\S+) => (/\S+)", subprocess.run(["ldd", program], capture_output=True,
                                                                     text=True).stdout, re.M))
    candidates = {library: (found[library], os.path.realpath(found[library]), "/usr" + found[library])
                  for library in needed if library in found}
    # One dpkg question for every file: each line of its answer is "package[, package...]: path".
    paths = sorted({path for names in candidates.values() for path in names})
    owners = {}
    if paths:
        _, stdout, _ = cached_run(["dpkg", "-S", *paths], [program_key(program)])
        # A package of another architecture is named "package:arch".
        for line in stdout.splitlines():
            packages, sep, path = line.rpartition(": ")
            if sep and path.strip() not in owners:
                owners[path.strip()] = packages.split(",")[0].split(":")[0].strip()
    result = []
    for library in needed:
        package = next((owners[path] for path in candidates.get(library, ()) if path in owners), None)
        if package:
            result.append((library, package))
    return result


def check_notices(source, build):
    """Faults for what the build carries that THIRD_PARTY_NOTICES.md does not name."""
    path = os.path.join(source, "THIRD_PARTY_NOTICES.md")
    if not os.path.isfile(path):
        return ["THIRD_PARTY_NOTICES.md: missing, though the About box shows it"]
    notices = read(path)
    faults = []
    program = os.path.join(build, "bin", "vislanto")
    if os.path.isfile(program) and shutil.which("readelf") and shutil.which("dpkg"):
        for library, package in library_packages(program):
            if f"`{package}`" not in notices:
                faults.append(f"THIRD_PARTY_NOTICES.md: the program links {library}, of the Debian package "
                              f"{package}, which it does not name")
    for folder, pattern in (("assets/fonts", r"\.(ttf|otf)$"), ("emulation", r"\.(bin|rom)$")):
        where = os.path.join(build, "bin", folder)
        for name in sorted(os.listdir(where)) if os.path.isdir(where) else []:
            if re.search(pattern, name) and f"`{folder}/{name}`" not in notices:
                faults.append(f"THIRD_PARTY_NOTICES.md: the build copies {folder}/{name} beside the program, "
                              "which it does not name")
    copied = os.path.join(build, "bin", "THIRD_PARTY_NOTICES.md")
    if os.path.isfile(program) and (not os.path.isfile(copied) or read(copied) != notices):
        faults.append(f"{copied}: the build did not copy THIRD_PARTY_NOTICES.md beside the program")
    return faults


def check(source, build):
    faults = []
    guides = os.path.join(source, "docs", "guides")
    for page in help_pages(source):
        if not os.path.isfile(os.path.join(guides, page)):
            faults.append(f"docs/guides/{page}: the Help menu opens it, but it is missing")
        elif build:
            copied = os.path.join(build, "bin", "guides", page)
            if not os.path.isfile(copied):
                faults.append(f"{copied}: the build did not copy the guide beside the program")
            elif read(copied) != read(os.path.join(guides, page)):
                faults.append(f"{copied}: differs from docs/guides/{page}")

    documents = [os.path.join(source, "README.md")]
    documents += sorted(os.path.join(guides, name) for name in os.listdir(guides) if name.endswith(".html"))
    options = known_options(source)
    named_menus = {}
    usage = None
    if build and os.path.isfile(os.path.join(build, "bin", "vislanto")):
        program = os.path.join(build, "bin", "vislanto")
        usage = cached_run([program, "--help"], [program_key(program)], timeout=60, stdin=subprocess.DEVNULL)[1]
    for document in documents:
        name = os.path.relpath(document, source)
        text = read(document)
        named_menus[name] = menu_paths(text)
        if document.endswith(".html") and not document.endswith("index.html") and \
                not re.search(r'<img\s[^>]*src="[^"]+\.png"', text):
            faults.append(f"{name}: shows no picture of its window (scripts/guide-pictures.py takes them)")
        folder = os.path.dirname(document)
        targets = re.findall(r'<[a-z]+\s[^>]*?(?:href|src)="([^"#:]+)"', text) + re.findall(r"\]\(([^)#:]+)\)", text)
        for target in targets:
            path = os.path.normpath(os.path.join(folder, target))
            if not os.path.exists(path):
                faults.append(f"{name}: links to {target}, which is not there")
            elif re.search(r"\.(png|jpe?g|gif)$", target):
                if not target.endswith(".png"):
                    faults.append(f"{name}: the picture {target} is not a PNG")
                elif os.path.getsize(path) > MAX_PICTURE_BYTES:
                    faults.append(f"{name}: the picture {target} is larger than 150 KB")
        for line in command_lines(text):
            words = line.split()
            starts = [i for i, w in enumerate(words) if w == "build/bin/vislanto"]
            starts += [i + 1 for i, w in enumerate(words[:-1]) if w == "bash" and words[i + 1] == "scripts/run.sh"]
            for start in starts:
                for word in words[start + 1:]:
                    if word in ("|", "&&", ";", ">", "2>&1"):
                        break
                    option = word.split("=", 1)[0] + ("=" if word.startswith("-ADF=") else "")
                    if word.startswith("-") and option.rstrip("=") not in options and option not in options:
                        faults.append(f"{name}: `{line}` gives {word}, which the program does not take")
                    elif word.startswith("--") and usage is not None and \
                            not re.search(r"(?<![\w-])" + re.escape(option.rstrip("=")) + r"(?![\w-])", usage):
                        faults.append(f"{name}: `{line}` gives {word}, which `vislanto --help` does not list")
            if build:
                for path in re.findall(r"(?<![\w/.~$])build/[\w./-]+", line):
                    if not os.path.exists(os.path.join(build, os.path.relpath(path, "build"))):
                        faults.append(f"{name}: `{line}` names {path}, which the build does not make")
    if build:
        faults += check_notices(source, build)
        faults += check_menus(build, named_menus)
    return faults


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--menu-paths":
        # The menu paths the README and the guides name, one a line, as the check reads them.
        source = sys.argv[2]
        guides = os.path.join(source, "docs", "guides")
        documents = [os.path.join(source, "README.md")]
        documents += sorted(os.path.join(guides, n) for n in os.listdir(guides) if n.endswith(".html"))
        for document in documents:
            for path in menu_paths(read(document)):
                print(f"{os.path.relpath(document, source)}: {path}")
        return 0
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    faults = check(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None)
    for fault in faults:
        print("check-docs: " + fault)
    if not faults:
        print("check-docs: the README and the guides agree with the program")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
