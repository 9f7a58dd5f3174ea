#!/usr/bin/env python3
"""Every relative link in the repository's Markdown files leads somewhere.

Usage: check_links.py SOURCE_DIR

A link's file (or folder) must exist, and a #anchor into a Markdown file must
name one of its headings, spelled as GitHub spells them: the heading's text in
lower case, punctuation dropped, each space a '-', and -1, -2, ... after a
heading that came before. Links to other sites are not followed: the tests
reach no network. Prints each broken link as FILE:LINE and fails if there is
one.
"""
import os
import re
import subprocess
import sys
import unicodedata
import urllib.parse

FENCE = re.compile(r"^ {0,3}(```|~~~)")
ATX_HEADING = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target); the text may hold one level of
# brackets, as in [`a[0]`](x)
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^\s)>]*)>?(?:\s+[\"'(][^)]*)?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']*)[\"']", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"<[a-z]+\b[^>]*?\b(?:id|name)\s*=\s*[\"']([^\"']*)[\"']", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def markdown_files(root):
    """The Markdown files git has or would add, or every one outside build folders."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard", "--", "*.md"],
                                check=True, capture_output=True).stdout
        return sorted(name for name in listed.decode().split("\0")
                      if name and os.path.isfile(os.path.join(root, name)))
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = [s for s in subfolders
                             if not s.startswith(".") and not s.startswith("build")]
            found += [os.path.relpath(os.path.join(folder, f), root)
                      for f in files if f.endswith(".md")]
        return sorted(found)


def text_lines(path):
    """(line number, line) outside fenced code blocks."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    fence = None
    for number, line in enumerate(lines, 1):
        match = FENCE.match(line)
        if fence is None and match:
            fence = match.group(1)
        elif fence is not None and line.lstrip().startswith(fence):
            fence = None
        elif fence is None:
            yield number, line


def heading_text(raw):
    """A heading's text as GitHub renders it: no code ticks, emphasis or link targets."""
    text = CODE_SPAN.sub(lambda m: m.group(2), raw)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    return text.strip()


def slug(text):
    kept = []
    for ch in text.lower():
        category = unicodedata.category(ch)
        if ch == " ":
            kept.append("-")
        elif ch in "-_" or category[0] in "LMN":
            kept.append(ch)
    return "".join(kept)


def anchors(path):
    found = set()
    seen = {}
    previous = ""
    for _, line in text_lines(path):
        heading = None
        match = ATX_HEADING.match(line)
        if match and not line.lstrip().startswith("#!"):
            heading = match.group(1) or ""
        elif SETEXT_UNDERLINE.match(line) and previous.strip() and not previous.lstrip().startswith(("|", "-", "*", ">")):
            heading = previous
        if heading is not None:
            base = slug(heading_text(heading))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        found.update(HTML_ANCHOR.findall(line))
        previous = line
    return found


def links(path):
    """(line number, target) of every link in the file, code spans left out."""
    for number, line in text_lines(path):
        line = CODE_SPAN.sub("", line)
        for pattern in (INLINE_LINK, REFERENCE_DEFINITION, HTML_LINK):
            for target in pattern.findall(line):
                yield number, target


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    anchor_cache = {}
    checked = broken = 0
    files = markdown_files(root)
    for name in files:
        path = os.path.join(root, name)
        for number, target in links(path):
            if not target or SCHEME.match(target):
                continue
            checked += 1
            where, _, anchor = target.partition("#")
            where = urllib.parse.unquote(where)
            if not where:
                destination = path
            elif where.startswith("/"):
                destination = os.path.join(root, where.lstrip("/"))
            else:
                destination = os.path.normpath(os.path.join(os.path.dirname(path), where))
            problem = None
            if not os.path.exists(destination):
                problem = "no such file"
            elif anchor and destination.endswith(".md"):
                if destination not in anchor_cache:
                    anchor_cache[destination] = anchors(destination)
                if urllib.parse.unquote(anchor) not in anchor_cache[destination]:
                    problem = "no such heading"
            if problem:
                broken += 1
                print(f"{name}:{number}: {target}: {problem}")
    print(f"{checked} relative links in {len(files)} Markdown files, {broken} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
