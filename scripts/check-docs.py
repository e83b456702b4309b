#!/usr/bin/env python3
"""Checks the README and the Help guides against the program they describe.

- every page the Help menu opens (ui/menu/HelpGuides.h) is in docs/guides/, and, given a build's
  program folder, in its guides/ too, the same bytes;
- every relative link and picture of the guides and the README names a file that is there, and
  the README's pictures are PNG files of at most 150 KB;
- every option on a command line that starts the program ("build/bin/vislanto ..." or
  "bash scripts/run.sh ...") is one the program's command line reads (app/CommandLine.cpp);
- every build/ path on a command line is in the build folder, given one.

Usage: check-docs.py SOURCE_DIR [BUILD_DIR]. Prints one line per fault and exits 1 when there is any.
"""
import html
import os
import re
import sys

MAX_PICTURE_BYTES = 150 * 1024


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
    for document in documents:
        name = os.path.relpath(document, source)
        text = read(document)
        folder = os.path.dirname(document)
        targets = re.findall(r'<[a-z]+\s[^>]*?(?:href|src)="([^"#:]+)"', text) + re.findall(r"\]\(([^)#:]+)\)", text)
        for target in targets:
            path = os.path.normpath(os.path.join(folder, target))
            if not os.path.exists(path):
                faults.append(f"{name}: links to {target}, which is not there")
            elif document.endswith("README.md") and re.search(r"\.(png|jpe?g|gif)$", target):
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
            if build:
                for path in re.findall(r"(?<![\w/.~$])build/[\w./-]+", line):
                    if not os.path.exists(os.path.join(build, os.path.relpath(path, "build"))):
                        faults.append(f"{name}: `{line}` names {path}, which the build does not make")
    return faults


def main():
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
