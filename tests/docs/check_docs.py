#!/usr/bin/env python3
"""Keeps the user's guide in docs/ true to the program.

Checks, in every docs/*.md:
  ```ppg               a whole pulse program: it must compile without errors
  ```ppg error=N       it must fail, and its first error must have code N
  ```ppg file=NAME     not compiled: written as NAME beside the later examples (for IMPORT)
  ```listing ...       what `znmr compile` gives for the program block above it:
                         ch=N [lines=A-B]   channel N's listing (lines A..B, 0-based)
                         errors             the error lines
                         warnings           the warning lines
  ```sh runnable       every line is a `znmr ...` command, run in order in one scratch folder
                       holding a copy of examples/; it must exit 0, or N when the line ends
                       with `# exit N`
that every link between the pages leads to a page and heading, and that the error table of
language.md lists every code of the compiler's message table with its text.

--update rewrites the listing blocks from the compiler instead of checking them.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

FENCE = re.compile(r"^```(\S*)(.*)$")


def read_blocks(text):
    """Yields (kind, attributes, first body line index, body lines) of every fenced block."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m or not m.group(1):
            i += 1
            continue
        kind, attrs = m.group(1), m.group(2).split()
        j = i + 1
        while j < len(lines) and lines[j] != "```":
            j += 1
        if j == len(lines):
            raise SystemExit(f"unclosed ``` block at line {i + 1}")
        yield kind, attrs, i + 1, lines[i + 1:j]
        i = j + 1


def attribute(attrs, key):
    for a in attrs:
        if a.startswith(key + "="):
            return a[len(key) + 1:]
    return None


def compile_program(znmr, source, folder):
    program = folder / "example.ppg"
    program.write_text(source + "\n")
    run = subprocess.run([znmr, "compile", program.name], cwd=folder, capture_output=True,
                         text=True)
    return run.returncode, run.stdout.split("\n")


def channel_listing(output, channel):
    head = f"CH{channel}"
    if head not in output:
        return None
    start = output.index(head) + 1
    end = start
    while end < len(output) and not re.fullmatch(r"CH\d+|", output[end]):
        end += 1
    return output[start:end]


def diagnostics(output):
    end = output.index("CH1") if "CH1" in output else len(output)
    return [line for line in output[:end] if line != ""]


def expected_listing(attrs, output):
    if "errors" in attrs:
        return [line for line in diagnostics(output) if line.startswith("[ERROR (")]
    if "warnings" in attrs:
        return [line for line in diagnostics(output)
                if not line.startswith("[ERROR (") and "[Info]" not in line]
    listing = channel_listing(output, int(attribute(attrs, "ch") or "1"))
    if listing is None:
        return None
    span = attribute(attrs, "lines")
    if span:
        first, last = (int(x) for x in span.split("-"))
        listing = listing[first:last + 1]
    return listing


def message_table(messages_cpp):
    """The compiler's codes and texts, as ppg_messages.cpp holds them."""
    text = Path(messages_cpp).read_text()
    table = {}
    for m in re.finditer(r'\{(\d+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}', text):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(2))
        table[int(m.group(1))] = "".join(pieces).replace('\\"', '"').replace("\\\\", "\\")
    return table


def documented_codes(text):
    """Rows `| code | `text` | fix |` of the table under the heading "Error codes"."""
    section = text.split("## Error codes", 1)
    rows = {}
    if len(section) < 2:
        return rows
    for line in section[1].split("\n"):
        m = re.match(r"^\| (\d+) \| `(.*)` \| .+ \|$", line)
        if m:
            rows[int(m.group(1))] = m.group(2)
        elif line.startswith("## "):
            break
    return rows


def check_file(path, args, faults):
    text = path.read_text()
    lines = text.split("\n")
    scratch = Path(tempfile.mkdtemp(prefix="znmr-docs-"))
    shutil.copy(Path(args.examples) / "spectrometer.gates", scratch)
    last_output = None
    replacements = []
    try:
        for kind, attrs, first, body in read_blocks(text):
            where = f"{path.name}:{first}"
            if kind == "ppg":
                name = attribute(attrs, "file")
                if name:
                    (scratch / name).write_text("\n".join(body) + "\n")
                    continue
                code, output = compile_program(args.znmr, "\n".join(body), scratch)
                last_output = output
                error = attribute(attrs, "error")
                if error is None and code != 0:
                    errors = [l for l in output if l.startswith("[ERROR (")]
                    faults.append(f"{where}: the example does not compile:\n  "
                                  + "\n  ".join(errors))
                elif error is not None:
                    errors = [l for l in output if l.startswith("[ERROR (")]
                    if code != 1 or not errors or not errors[0].startswith(f"[ERROR ({error})"):
                        faults.append(f"{where}: expected error {error}, the compiler gave "
                                      f"exit {code}: {errors[:1]}")
            elif kind == "listing":
                if last_output is None:
                    faults.append(f"{where}: a listing block without a program above it")
                    continue
                want = expected_listing(attrs, last_output)
                if want is None:
                    faults.append(f"{where}: the program above it has no such listing")
                elif args.update:
                    replacements.append((first, first + len(body), want))
                elif body != want:
                    faults.append(f"{where}: the listing differs from the compiler's:\n  shown: "
                                  + "\n         ".join(body) + "\n  now:   "
                                  + "\n         ".join(want))
            elif kind == "sh" and "runnable" in attrs:
                run_commands(body, where, scratch, args, faults)
    finally:
        shutil.rmtree(scratch)
    if replacements:
        for first, end, want in reversed(replacements):
            lines[first:end] = want
        path.write_text("\n".join(lines))
    return text


def run_commands(body, where, scratch, args, faults):
    folder = scratch / "run"
    if not folder.exists():
        shutil.copytree(args.examples, folder / "examples")
    for line in body:
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        m = re.search(r"#\s*exit\s+(\d+)\s*$", line)
        expected = int(m.group(1)) if m else 0
        argv = shlex.split(line, comments=True)
        if argv[0] != "znmr":
            faults.append(f"{where}: only znmr commands may be marked runnable: {line}")
            continue
        run = subprocess.run([args.znmr] + argv[1:], cwd=folder, capture_output=True, text=True,
                             timeout=600)
        if run.returncode != expected:
            faults.append(f"{where}: `{line}` exited {run.returncode}, the text says "
                          f"{expected}:\n{run.stderr}")


def slug(heading):
    """The anchor a Markdown viewer gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(text):
    inside = False
    found = set()
    for line in text.split("\n"):
        if line.startswith("```"):
            inside = not inside
        elif not inside and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def check_links(texts, docs, faults):
    """Every link from one page to a page or a heading of the guide must lead somewhere."""
    for name, text in texts.items():
        prose = re.sub(r"^```.*?^```$", "", text, flags=re.S | re.M)
        for target in re.findall(r"\]\(([^)\s]+)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            page, _, anchor = target.partition("#")
            page = page or name
            path = (Path(docs) / page).resolve()
            if not path.exists():
                faults.append(f"{name}: the link ({target}) leads to no file")
            elif anchor and page.endswith(".md") and anchor not in anchors(path.read_text()):
                faults.append(f"{name}: the link ({target}) leads to no heading")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--znmr", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--messages", required=True, help="src/compiler/ppg_messages.cpp")
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    args.znmr = os.path.abspath(args.znmr)
    faults = []
    pages = sorted(Path(args.docs).glob("*.md"))
    if not pages:
        faults.append(f"no pages in {args.docs}")
    texts = {p.name: check_file(p, args, faults) for p in pages}
    check_links(texts, args.docs, faults)
    table = message_table(args.messages)
    if not table:
        faults.append(f"{args.messages}: no message table found")
    rows = documented_codes(texts.get("language.md", ""))
    for code, message in sorted(table.items()):
        if code not in rows:
            faults.append(f"language.md: error code {code} is missing from the table")
        elif rows[code] != message.replace("|", "\\|"):
            faults.append(f"language.md: error {code} reads `{rows[code]}`, the compiler "
                          f"says `{message}`")
    for code in sorted(set(rows) - set(table)):
        faults.append(f"language.md: error code {code} is not one the compiler gives")
    for fault in faults:
        print(fault)
    print(f"{len(pages)} pages, {len(table)} error codes: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
