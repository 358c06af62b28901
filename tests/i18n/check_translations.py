#!/usr/bin/env python3
"""Checks the translation files against the code:

1. they are in step with it: lupdate run over the code (as translations/update.sh runs it) finds
   no text they lack and none they have that the code no longer marks;
2. every text is translated: English without a CJK character, traditional Chinese not empty,
   the same %1..%9 markers as the source (or, where the code's translator note offers more
   markers, only those);
3. no text people read escapes the translation: every string literal with a CJK character in
   app/, ops/, link/ and cli/ is a marked source text, or is listed with its reason in
   translations/untranslated.txt (bytes for the receiver, texts parsed from it).

check_translations.py SOURCE_DIR LUPDATE"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
MARKER = re.compile(r"%[1-9]")
SETS = {
    "core": (["ops", "link", "cli"], "dunel_core"),
    "desk": (["app"], "dunel_desk"),
}
ALIASES = "QT_TRANSLATE_NOOP+=DUNEL_TR_NOOP,translate+=trText"


def text_of(element):
    """The element's text with lupdate's <byte value="xd"/> children put back in place."""
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value")[1:], 16)))
        parts.append(child.tail or "")
    return "".join(parts)


def messages(path):
    """{(context, source): (translation text, finished)}"""
    out = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for m in context.iter("message"):
            t = m.find("translation")
            kind = t.get("type") if t is not None else "unfinished"
            if kind in ("obsolete", "vanished"):
                continue
            out[(name, text_of(m.find("source")))] = (text_of(t), kind != "unfinished",
                                                      text_of(m.find("extracomment")))
    return out


def lupdate(root, lupdate_bin, dirs, ts_paths):
    subprocess.run([lupdate_bin, "-silent", "-no-obsolete", "-locations", "none",
                    "-source-language", "zh_CN", "-extensions", "cpp,h",
                    "-tr-function-alias", ALIASES] + dirs + ["-ts"] + ts_paths,
                   cwd=root, check=True, stdout=subprocess.DEVNULL)


def c_literals(text):
    """The string literals of a C++ file, adjacent ones joined, escapes decoded; comments and
    character literals skipped. Yields (line, value)."""
    i, n, line = 0, len(text), 1
    pending, pending_line, gap_ok = None, 0, False
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == '"':
            j, value = i + 1, []
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    e = text[j + 1]
                    value.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(e, e))
                    j += 2
                else:
                    value.append(text[j])
                    j += 1
            value = "".join(value)
            if pending is not None:
                pending += value
            else:
                pending, pending_line = value, line
            i = j + 1
            continue
        if pending is not None and not c.isspace():
            yield pending_line, pending
            pending = None
        i += 1
    if pending is not None:
        yield pending_line, pending


def allowed(root):
    path = os.path.join(root, "translations", "untranslated.txt")
    out = set()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for raw in f:
                raw = raw.rstrip("\n")
                if raw and not raw.startswith("#"):
                    out.add(raw.split("\t")[0].encode().decode("unicode_escape").encode(
                        "latin-1").decode("utf-8"))
    return out


def main():
    root, lupdate_bin = sys.argv[1], sys.argv[2]
    problems = []
    sources = set()
    with tempfile.TemporaryDirectory() as tmp:
        for name, (dirs, stem) in SETS.items():
            committed = [os.path.join(root, "translations", f"{stem}_{lang}.ts")
                         for lang in ("en", "zh_TW")]
            copies = [os.path.join(tmp, os.path.basename(p)) for p in committed]
            for src, dst in zip(committed, copies):
                shutil.copy(src, dst)
            lupdate(root, lupdate_bin, dirs, copies)
            for src, dst in zip(committed, copies):
                before, after = messages(src), messages(dst)
                base = os.path.basename(src)
                for key in sorted(set(after) - set(before)):
                    problems.append(f"{base}: not in the file (run translations/update.sh): "
                                    f"{key[0]} {key[1]!r}")
                for key in sorted(set(before) - set(after)):
                    problems.append(f"{base}: no longer in the code: {key[0]} {key[1]!r}")
                english = base.endswith("_en.ts")
                for (context, source), (text, finished, note) in sorted(before.items()):
                    sources.add(source)
                    where = f"{base}: {context} {source!r}"
                    if not finished or not text:
                        problems.append(f"{where}: not translated")
                        continue
                    if english and CJK.search(text):
                        problems.append(f"{where}: English text with CJK characters {text!r}")
                    # The same markers, unless a translator's note (//: in the code) offers more
                    # for the translation to choose from.
                    used, offered = set(MARKER.findall(text)), set(MARKER.findall(source))
                    if note:
                        offered |= set(MARKER.findall(note))
                        wrong = not used <= offered
                    else:
                        wrong = used != offered
                    if wrong:
                        problems.append(f"{where}: markers differ in {text!r}")
    exempt = allowed(root)
    for folder in ("app", "ops", "link", "cli"):
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for file in sorted(files):
                if not file.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, file)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for line, value in c_literals(text):
                    if CJK.search(value) and value not in sources and value not in exempt:
                        rel = os.path.relpath(path, root)
                        problems.append(f"{rel}:{line}: text not marked for translation "
                                        f"{value!r}")
    for p in problems:
        print(p)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
