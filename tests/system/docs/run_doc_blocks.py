#!/usr/bin/env python3
"""Runs the shell blocks of a Markdown file that are marked runnable.

A block opens with a fence of "```sh runnable" and closes with "```". Each
block runs in bash (errexit, pipefail) in a scratch directory laid out like
a checkout: every top-level entry of the source tree linked in, and
build/host and build/host-release both pointing at the build under test, so
a command runs exactly as the documentation writes it. Files the block
writes stay in the scratch directory.

usage: run_doc_blocks.py SOURCE_DIR BUILD_DIR FILE.md
"""
import os
import subprocess
import sys
import tempfile

FENCE_OPEN = "```sh runnable"
FENCE_CLOSE = "```"
TIMEOUT_S = 120


def blocks(path):
    found, current, start = [], None, 0
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if current is None:
                if text.strip() == FENCE_OPEN:
                    current, start = [], n
            elif text.strip() == FENCE_CLOSE:
                found.append((start, "\n".join(current) + "\n"))
                current = None
            else:
                current.append(text)
    if current is not None:
        sys.exit(f"{path}:{start}: runnable block never closed")
    return found


def scratch(source, build):
    root = tempfile.mkdtemp(prefix="rfkit-doc-")
    for entry in os.listdir(source):
        if entry not in ("build", ".git"):
            os.symlink(os.path.join(source, entry), os.path.join(root, entry))
    os.mkdir(os.path.join(root, "build"))
    for name in ("host", "host-release"):
        os.symlink(build, os.path.join(root, "build", name))
    return root


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, build, doc = (os.path.abspath(a) for a in sys.argv[1:])
    found = blocks(doc)
    if not found:
        sys.exit(f"{doc}: no runnable block (the test expects at least one)")
    failed = 0
    for line, script in found:
        where = f"{os.path.relpath(doc, source)}:{line}"
        root = scratch(source, build)
        try:
            r = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=root,
                               capture_output=True, text=True, timeout=TIMEOUT_S)
            ok = r.returncode == 0
            out = r.stdout + r.stderr
            status = f"exit status {r.returncode}"
        except subprocess.TimeoutExpired as e:
            ok, status = False, f"still running after {TIMEOUT_S} s"
            out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        print(f"{where}: {'ok' if ok else 'FAILED, ' + status}")
        if not ok:
            failed += 1
            print("---- block\n" + script + "---- output\n" + out[-4000:])
    print(f"{len(found) - failed} of {len(found)} blocks ran as written")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
