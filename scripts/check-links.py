#!/usr/bin/env python3
"""Checks the project's Markdown files: every relative link leads to a file or folder that exists,
every #anchor a link names is a heading of its file, and every line is shorter than 1,500 characters.

Usage: scripts/check-links.py [source root]   (the root defaults to the folder above this script)

Every *.md below the root is read but for hidden folders and build folders (build, build-*). An
anchor is a heading as GitHub names it: lowercase, blanks made '-', every other character that is no
letter, digit, '-' or '_' dropped (letters beyond ASCII, umlauts among them, kept), and a heading
whose name came before gets '-1', '-2', ... Links in code spans and code blocks are no links.
Each fault is printed as file:line with the broken link; any fault fails the check (status 1).
"""

import os
import re
import sys
import unicodedata
from urllib.parse import unquote

LONGEST_LINE = 1500  # characters; a line must be shorter

INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s{0,3}(`{3,}|~{3,})")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.IGNORECASE)


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            name for name in subfolders
            if not name.startswith(".") and name != "build" and not name.startswith("build-"))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def text_lines(lines):
    """Each line outside code blocks with its number, code spans blanked out."""
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(lines, 1):
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            previous_blank = False
            continue
        if match:
            fence = match.group(1)
            continue
        blank = not line.strip()
        # An indented code block starts after a blank line (lists here never nest that deep).
        if line.startswith("    ") and (previous_blank or in_indented) and not blank:
            in_indented = True
            previous_blank = False
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link in a heading counts by its text
    text = text.replace("`", "").lower()
    kept = []
    for character in text:
        if character == " ":
            kept.append("-")
        elif character in "-_" or unicodedata.category(character)[0] in "LNM":
            kept.append(character)
    return "".join(kept)


def anchors(lines):
    found = set()
    seen = {}
    fence = None
    for line in lines:
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        for name in HTML_ANCHOR.findall(line):
            found.add(name)
        heading = HEADING.match(line)
        if not heading:
            continue
        base = slug(heading.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = list(markdown_files(root))
    if not files:
        print("check-links: no Markdown file below %s" % root, file=sys.stderr)
        return 1
    read = {}

    def lines_of(path):
        if path not in read:
            with open(path, encoding="utf-8") as stream:
                read[path] = stream.read().split("\n")
        return read[path]

    faults = []
    links = 0
    for path in files:
        shown = os.path.relpath(path, root)
        lines = lines_of(path)
        for number, line in enumerate(lines, 1):
            if len(line) >= LONGEST_LINE:
                faults.append("%s:%d: the line has %d characters; keep it under %d" %
                              (shown, number, len(line), LONGEST_LINE))
        for number, line in text_lines(lines):
            targets = INLINE_LINK.findall(line)
            reference = REFERENCE.match(line)
            if reference:
                targets.append(reference.group(1))
            for target in targets:
                if not target or re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target) or target.startswith("//"):
                    continue  # an address of the web, a mail link
                links += 1
                file_part, _, anchor = target.partition("#")
                file_part = unquote(file_part)
                if file_part.startswith("/"):
                    destination = os.path.normpath(os.path.join(root, file_part.lstrip("/")))
                elif file_part:
                    destination = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
                else:
                    destination = path
                if not os.path.exists(destination):
                    faults.append("%s:%d: broken link %s: no file %s" %
                                  (shown, number, target, os.path.relpath(destination, root)))
                    continue
                if not anchor:
                    continue
                if os.path.isdir(destination) or not destination.endswith(".md"):
                    faults.append("%s:%d: broken link %s: #%s names no heading, as %s is no Markdown file" %
                                  (shown, number, target, anchor, os.path.relpath(destination, root)))
                    continue
                if unquote(anchor) not in anchors(lines_of(destination)):
                    faults.append("%s:%d: broken link %s: %s has no heading #%s" %
                                  (shown, number, target, os.path.relpath(destination, root), unquote(anchor)))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print("check-links: %d fault(s) in %d Markdown files" % (len(faults), len(files)), file=sys.stderr)
        return 1
    print("check-links: %d relative links in %d Markdown files hold" % (links, len(files)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
