#!/usr/bin/env python3
"""Checks the links of README.md and docs/*.md in a checkout.

Every relative link must name a file or folder of the checkout, and its #anchor a heading of the
Markdown file it names (the anchor as GitHub makes it from the heading). A path in backticks
whose first part is a folder of the checkout (`plugin/Resolve.cpp`, `tests/e2e/`) must exist too;
`build/` and `dist/`, which a build makes, are not checked. Fenced code blocks are passed over.

Usage: check_links.py [CHECKOUT]   (default: the checkout this script lies in)
Prints one line a problem, FILE:LINE: what is wrong, and ends with 1 when there is any.
"""
import glob
import os
import re
import sys

GENERATED = {"build", "dist"}
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)<>\s]*)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(`+)((?:(?!\n\s*\n).)+?)\1", re.DOTALL)
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SOURCE_PATH = re.compile(r"^[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.*-]+)+/?$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        opened = FENCE.match(line)
        if fence is None and opened:
            fence = opened.group(1)
        elif fence is not None and line.lstrip().startswith(fence):
            fence = None
        elif fence is None:
            yield number, line


def anchor_of(heading):
    """The anchor GitHub gives a heading: the text without markup, lower case, letters, digits,
    "-" and "_" kept, each blank a "-"."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    return "".join(c for c in text if c.isalnum() or c in "-_ ").replace(" ", "-")


def anchors(text):
    found, seen = set(), {}
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = anchor_of(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def documents(root):
    names = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    return [name for name in names if os.path.isfile(name)]


def inside(root, path):
    return os.path.commonpath([os.path.realpath(root), os.path.realpath(path)]) == os.path.realpath(root)


def check_link(root, document, target, cache):
    """What is wrong with a link, or None."""
    if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith("//"):
        return None  # another site's address
    path, _, anchor = target.partition("#")
    if path.startswith("/"):
        return "a link from the site's root, which a checkout cannot follow: " + target
    named = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
    if not inside(root, named):
        return "a link out of the checkout: " + target
    if not os.path.exists(named):
        return "a link to a file that is not there: " + target
    if anchor:
        if not named.endswith(".md") or not os.path.isfile(named):
            return "an anchor in a file that is not Markdown: " + target
        if named not in cache:
            cache[named] = anchors(read(named))
        if anchor not in cache[named]:
            return "an anchor that no heading of %s makes: %s" % (os.path.relpath(named, root), target)
    return None


def check_source_path(root, span, folders):
    if not SOURCE_PATH.match(span) or span.split("/")[0] not in folders:
        return None
    if glob.glob(os.path.join(glob.escape(root), *[p if "*" in p else glob.escape(p) for p in span.split("/") if p])):
        return None
    return "a path that is not in the checkout: " + span


def prose(text):
    """The text with its fenced code blocks blanked, so that offsets keep their line numbers."""
    lines = text.split("\n")
    kept = dict(prose_lines(text))
    return "\n".join(kept.get(number, "") for number in range(1, len(lines) + 1))


def problems(root):
    root = os.path.abspath(root)
    folders = {name for name in os.listdir(root)
               if os.path.isdir(os.path.join(root, name)) and name not in GENERATED and name != ".git"}
    cache, found = {}, []
    for document in documents(root):
        shown = os.path.relpath(document, root)
        text = prose(read(document))
        line_of = lambda offset: text.count("\n", 0, offset) + 1
        spans = list(CODE_SPAN.finditer(text))
        # A link's text and its target may be wrapped onto two lines; code spans are not links.
        unspanned = CODE_SPAN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
        for match in LINK.finditer(unspanned):
            wrong = check_link(root, document, match.group(1), cache)
            if wrong:
                found.append("%s:%d: %s" % (shown, line_of(match.start()), wrong))
        for match in spans:
            wrong = check_source_path(root, match.group(2).strip(), folders)
            if wrong:
                found.append("%s:%d: %s" % (shown, line_of(match.start()), wrong))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isfile(os.path.join(root, "README.md")):
        print("check_links: no README.md in %s" % root)
        return 2
    found = problems(root)
    for line in found:
        print(line)
    if found:
        print("check_links: %d broken link(s) or path(s)" % len(found))
        return 1
    print("check_links: README.md and docs/ link only to what is there")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
