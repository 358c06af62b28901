#!/usr/bin/env python3
"""Writes the C++ table of the texts shown outside Qt (ops/, link/, dunelctl) from the
translation files: text_catalog.py OUT.cpp EN.ts ZH_TW.ts

Only finished translations are taken; a text without one is shown in its source language."""
import sys
import xml.etree.ElementTree as ET


def text_of(element):
    """The element's text with lupdate's <byte value="xd"/> children (control characters such as
    the CR of "\r\n") put back in place."""
    if element is None:
        return None
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value")[1:], 16)))
        parts.append(child.tail or "")
    return "".join(parts)


def translations(path):
    table = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = text_of(message.find("source"))
            translation = message.find("translation")
            if source is None or translation is None:
                continue
            if translation.get("type") in ("unfinished", "obsolete", "vanished"):
                continue
            text = text_of(translation)
            if text:
                table[(name, source)] = text
    return table


def literal(text):
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    out, en_path, tw_path = sys.argv[1:4]
    english = translations(en_path)
    traditional = translations(tw_path)
    keys = sorted(set(english) | set(traditional),
                  key=lambda k: (k[0].encode("utf-8"), k[1].encode("utf-8")))
    lines = [
        "// Generated from the translation files by translations/text_catalog.py: do not edit.",
        '#include "ops/text_catalog.h"',
        "",
        "namespace dunel::ops::detail {",
        "namespace {",
        "",
        "const CatalogEntry kEntries[] = {",
    ]
    for key in keys:
        en = english.get(key)
        tw = traditional.get(key)
        lines.append("    {%s, %s, %s, %s}," % tuple(
            literal(v) for v in (key[0], key[1], en, tw)))
    if not keys:
        lines.append("    {nullptr, nullptr, nullptr, nullptr},")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const CatalogEntry> catalog() {",
        "    return std::span(kEntries, %d);" % len(keys),
        "}",
        "",
        "}  // namespace dunel::ops::detail",
        "",
    ]
    text = "\n".join(lines)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
