#!/usr/bin/env python3
"""Checks the unity batches of a build folder (cmake/Unity.cmake) for names of internal linkage that
two files of one target's batches both define: functions in an anonymous namespace or static at namespace scope,
and the types, constants and aliases of anonymous namespaces (an alias may be repeated when every file
gives it the same type, as C++ allows). Within one batch such names meet: most
stop the batch from compiling (found here before the build starts), and functions with different
parameters are worse: a call can quietly pick the other file's function. Rename one, or keep the file
out of the batches (vsl_unity_build(... EXCLUDE file)).

Every unity file of a target is checked as one: which files share a batch depends on the batch size
(CI builds with larger batches than a developer) and shifts whenever a file is added, so two files
that meet in no batch here can meet in one there.

usage: check-unity.py [build folder]   (default: build/ beside this script's folder)
"""
import os
import re
import sys

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "decltype", "alignof", "static_assert",
            "operator", "noexcept", "requires", "defined", "new", "delete", "throw", "case"}


def strip(text):
    """The text without comments, string and character literals (newlines kept)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""')
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def internal_names(path):
    """The names a file defines with internal linkage (see above): a set of names, and the type each
    alias among them stands for."""
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    names = set()
    aliases = {}
    # Scopes: "anon", "ns" (a named namespace) or "other" (a class, function or initializer body).
    stack = []
    pending = ""
    i = 0
    for m in re.finditer(r"[{};]", text):
        chunk = text[i:m.start()]
        i = m.end()
        pending += chunk
        at_namespace_scope = all(s in ("anon", "ns") for s in stack)
        if m.group() == "{":
            head = pending.strip()
            if re.search(r"\bnamespace\s*$", head):
                stack.append("anon")
            elif re.search(r"\bnamespace\s+[\w:]+\s*$", head) or re.search(r'\bextern\s*""\s*$', head):
                stack.append("ns")
            else:
                if at_namespace_scope:
                    internal = "anon" in stack or re.search(r"(^|\s)static\s", " " + head)
                    func = re.search(r"(\w+)\s*\((?:[^()]|\([^()]*\))*\)[^()=]*$", head)
                    kind = re.search(r"\b(?:class|struct|union|enum(?:\s+class)?)\s+(\w+)[^=]*$", head)
                    if internal and kind:
                        names.add(kind.group(1))
                    elif internal and func and not re.search(r"\b(class|struct|union|enum)\b", head):
                        name = func.group(1)
                        if name not in KEYWORDS and not re.fullmatch(r"[A-Z0-9_]+", name):
                            names.add(name)
                    elif "anon" in stack and not re.match(r"(namespace|using|typedef|enum|struct|class|union)\b", head):
                        # A variable with a braced initializer: the name before "=", or the last one.
                        before = head.split("=")[0] if "=" in head else head
                        variable = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*$", before)
                        if variable and "(" not in before and variable.group(1) not in KEYWORDS:
                            names.add(variable.group(1))
                stack.append("other")
            pending = ""
        elif m.group() == "}":
            if stack:
                stack.pop()
            pending = ""
        else:
            # A declaration ends: a variable or an alias of an anonymous namespace.
            if stack and all(s in ("anon", "ns") for s in stack) and "anon" in stack:
                head = pending.strip()
                alias = re.match(r"using\s+(\w+)\s*=(.*)$", head, flags=re.S)
                variable = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*=", head)
                if alias:
                    names.add(alias.group(1))
                    aliases[alias.group(1)] = re.sub(r"\s+", "", alias.group(2))
                elif head.startswith(("using", "typedef", "namespace", "static_assert", "template", "friend")):
                    pass
                elif variable and "(" not in head.split("=")[0]:
                    names.add(variable.group(1))
                else:
                    # A variable built with parentheses, or a function declared ahead.
                    constructed = re.match(r"[\w:<>,\s*&]+?\s[*&\s]*(\w+)\s*\(", head)
                    if constructed and constructed.group(1) not in KEYWORDS:
                        names.add(constructed.group(1))
            pending = ""
    return names, aliases


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "build")
    problems = []
    batches = 0
    targets = 0
    for root, _dirs, files in os.walk(build):
        if os.path.basename(root) != "Unity":
            continue
        sources = []
        for f in sorted(files):
            if not re.match(r"unity_\d+_cxx\.cxx$", f):
                continue
            batches += 1
            sources += re.findall(r'^#include\s+"([^"]+)"', open(os.path.join(root, f)).read(), flags=re.M)
        if not sources:
            continue
        targets += 1
        seen = {}
        meanings = {}
        for source in sources:
            if not os.path.isfile(source):
                continue
            names, aliases = internal_names(source)
            for name in names:
                seen.setdefault(name, []).append(source)
                meanings.setdefault(name, set()).add(aliases.get(name))
        for name, where in sorted(seen.items()):
            # The same alias of the same type in every file is one declaration repeated.
            same_alias = len(meanings[name]) == 1 and None not in meanings[name]
            if len(where) > 1 and not same_alias:
                problems.append(f"{os.path.relpath(os.path.dirname(root), build)}: {name} is defined in "
                                + " and ".join(os.path.relpath(w, here) for w in where))
    for p in problems:
        print("check-unity: " + p, file=sys.stderr)
    if problems:
        print("check-unity: rename one of each pair, or keep a file out of its target's unity batches "
              "(vsl_unity_build EXCLUDE)", file=sys.stderr)
        return 1
    print(f"check-unity: {batches} unity batches of {targets} targets, no name of internal linkage defined twice "
          "in one target")
    return 0


if __name__ == "__main__":
    sys.exit(main())
