#!/usr/bin/env python3
"""Calls the program keeps in one place, checked line by line.

Reads every source file of the program's folders (app, ui, download, install,
telemetry, platform; tests and tools are left out) and names each line that
  - includes <windows.h> anywhere but platform/windows_win.h, which sets the
    macros every Windows file needs before the header;
  - calls OutputDebugString outside the trace (platform/debug_trace_win.cpp),
    so that every line carries the program's prefix and one switch finds them;
  - opens, deletes or removes a file or a folder by name (CreateFileW,
    DeleteFileW, RemoveDirectoryW, MoveFileW) outside the owners that hold
    what they open (OWNERS below): anything else reached by name can be
    swapped under the program between two calls;
  - uses assert, which the release builds compile out (tests run release
    builds): a check that matters is a result code or a trace;
  - opens an empty catch (...) block (only blanks and comments between its
    braces, on one line or several): what it swallows goes through
    CallSwallowing or TraceSwallowed (platform/caught.h), which trace it.
A line that must do one of these says why, at its end or in a comment line
just above it:
    DeleteFileW(path.c_str());  // banned-call: <the reason>
Exits 1 when any line is named, printing file:line and the rule.
"""
import argparse
import os
import re
import sys

ROOTS = ("app", "ui", "download", "install", "telemetry", "platform")
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp")
ESCAPE = re.compile(r"//\s*banned-call:\s*\S")
OWNERS = {
    "platform/folder_chain_win.cpp",
    "download/file_system_win.cpp",
    "install/held_file_win.cpp",
}
RULES = [
    (re.compile(r"#\s*include\s*<windows\.h>", re.I), {"platform/windows_win.h"},
     "<windows.h> is included through platform/windows_win.h"),
    # Besides the trace: the Windows Installer's and the process list's lines,
    # which keep the exact wide texts they always had, and the engine's wide
    # trace for paths that do not narrow.
    (re.compile(r"\bOutputDebugString[AW]?\s*\("),
     {"platform/debug_trace_win.cpp", "install/windows_installer_win.cpp", "install/processes_win.cpp",
      "download/file_system_win.cpp"},
     "traces go through DebugTrace (platform/debug_trace.h)"),
    (re.compile(r"\b(?:CreateFile|DeleteFile|RemoveDirectory|MoveFile(?:Ex)?)[AW]?\s*\("), OWNERS,
     "files are opened and removed by name only in their owners (tools/banned-calls.py OWNERS)"),
    (re.compile(r"(?<![\w_])assert\s*\("), set(),
     "assert is compiled out of the release builds the tests run: return a result or trace"),
]


def code_of(line):
    """The line without its // comment and without string literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


EMPTY_CATCH = re.compile(r"\bcatch\s*\(\s*\.\.\.\s*\)\s*\{\s*\}")
EMPTY_CATCH_WHY = "an empty catch (...) hides what it caught: CallSwallowing or TraceSwallowed (platform/caught.h)"


def without_comments_and_literals(text):
    """The text with each comment and string or character literal blanked out,
    its line ends kept, so that offsets still give line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif text[i] in "\"'":
            end = i + 1
            while end < n and text[end] != text[i] and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:end]))
        i = end
    return "".join(out)


def escaped(lines, index):
    """Whether line index (from 0), or a comment line just above it, says why."""
    above = lines[index - 1] if index > 0 else ""
    return ESCAPE.search(lines[index]) or (above.lstrip().startswith("//") and ESCAPE.search(above))


def empty_catches(path, text):
    lines = text.split("\n")
    found = []
    for match in EMPTY_CATCH.finditer(without_comments_and_literals(text)):
        index = text.count("\n", 0, match.start())
        if not escaped(lines, index):
            found.append(f"{path}:{index + 1}: {EMPTY_CATCH_WHY}: {lines[index].strip()}")
    return found


def check_file(root, path):
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        found += empty_catches(path, f.read())
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        in_block_comment = False
        previous = ""
        for number, line in enumerate(f, 1):
            above, previous = previous, line
            text = line
            if in_block_comment:
                if "*/" not in text:
                    continue
                text = text.split("*/", 1)[1]
                in_block_comment = False
            if "/*" in text and "*/" not in text.split("/*", 1)[1]:
                in_block_comment = True
                text = text.split("/*", 1)[0]
            code = code_of(text)
            for pattern, allowed, why in RULES:
                if path in allowed or not pattern.search(code):
                    continue
                if ESCAPE.search(line) or (above.lstrip().startswith("//") and ESCAPE.search(above)):
                    continue
                found.append(f"{path}:{number}: {why}: {line.strip()}")
    return found


def main():
    parser = argparse.ArgumentParser(description="Lines that use a call the program keeps in one place.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    found = []
    for top in ROOTS:
        for folder, _, names in os.walk(os.path.join(args.root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    found += check_file(args.root, os.path.relpath(os.path.join(folder, name), args.root))
    for line in found:
        print("banned-calls: " + line)
    if not found:
        print("banned-calls: no banned call outside its place")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
