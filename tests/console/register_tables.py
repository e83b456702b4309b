#!/usr/bin/env python3
"""The custom-register names, descriptions and bit fields as the two register data files define them,
written from their format and not from the program's reader, so the console's tables can be checked
against it.

Usage: register_tables.py <assets folder>
Prints one line per named register in offset order:
    <offset, 3 hex digits>\t<name>\t<description>\t<field>;<field>...
where a field is <high bit>-<low bit>=<name>.
"""

import json
import os
import string
import sys


def register_key(key):
    text = key.strip()
    if text.startswith("$"):
        text = text[1:]
    elif len(text) > 2 and text[:2] in ("0x", "0X"):
        text = text[2:]
    if not text or any(c not in string.hexdigits for c in text):
        return None
    return int(text, 16) & 0x1FE


def leading_number(text):
    text = text.lstrip(" \t")
    digits = ""
    for c in text:
        if not c.isdigit():
            break
        digits += c
    return int(digits) if digits else None


def bit_fields(markdown):
    fields = []
    in_table = False
    for line in markdown.split("\n"):
        line = line.rstrip("\r ")
        if not line.startswith("|"):
            if in_table:
                break
            continue
        cells = [cell.strip(" \t") for cell in line.split("|")]
        if cells and cells[0] == "":
            cells = cells[1:]
        if cells and cells[-1] == "":
            cells = cells[:-1]
        if len(cells) < 2:
            continue
        first = cells[0]
        if first == "Bit":
            in_table = True
            continue
        if not in_table or "---" in first:
            continue
        if "-" in first:
            before, after = first.split("-", 1)
            a, b = leading_number(before), leading_number(after)
            if a is None or b is None or not (0 <= a <= 15 and 0 <= b <= 15):
                continue
            high, low = max(a, b), min(a, b)
        else:
            bit = leading_number(first)
            if bit is None or not 0 <= bit <= 15:
                continue
            high = low = bit
        fields.append("%d-%d=%s" % (high, low, cells[1]))
    return fields


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "custom_registers.json"), encoding="utf-8") as f:
        registers = json.load(f)
    with open(os.path.join(folder, "custom_registers_docs.json"), encoding="utf-8") as f:
        docs = json.load(f)
    names, descriptions, doc_names = {}, {}, {}
    for key in sorted(registers):
        value = registers[key]
        if not isinstance(value, dict) or not isinstance(value.get("name"), str):
            continue
        reg = register_key(key)
        if reg is None:
            continue
        names[reg] = value["name"]
        if isinstance(value.get("full_name"), str):
            descriptions[reg] = value["full_name"]
        elif isinstance(value.get("description"), str):
            descriptions[reg] = value["description"]
        if isinstance(value.get("doc_name"), str):
            doc_names[reg] = value["doc_name"]
    for reg in sorted(names):
        text = docs.get(doc_names.get(reg)) if isinstance(docs, dict) else None
        fields = bit_fields(text) if isinstance(text, str) else []
        print("%03X\t%s\t%s\t%s" % (reg, names[reg], descriptions.get(reg, ""), ";".join(fields)))


if __name__ == "__main__":
    main()
