#!/usr/bin/env python3
"""An independent review of two folders: prints the review of `project`
against `baseline` as canonical JSON (sorted keys, compact, UTF-8)."""
import hashlib
import json
import os
import sys

EXACT = {b".git", b"dist", b"venv", b".aws", b".ssh", b"build", b".next", b".venv", b"target", b".cache",
         b".npmrc", b".pypirc", b".DS_Store", b"node_modules", b"auth.json", b"credentials.json",
         b".velmar-resources", b".velmar-command-tmp", b".velmar-command-home"}
SIDE = 16384


def excluded(name):
    try:
        name.decode("utf-8")
    except UnicodeDecodeError:
        return True
    return (name in EXACT or name.startswith(b".env") or name.startswith(b".velmar-apply-")
            or name.lower().endswith(b".mdlock"))


def files(root):
    out = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not excluded(d)]
        for name in names:
            if excluded(name):
                continue
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                out[os.path.relpath(full, root)] = f.read()
    return out


def side(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return None, True, False
    n = min(len(data), SIDE)
    while n < len(data) and data[n] & 0xC0 == 0x80:
        n -= 1
    return data[:n].decode("utf-8"), False, n < len(data)


def main():
    old, new = files(os.fsencode(sys.argv[1])), files(os.fsencode(sys.argv[2]))
    digest = lambda data: hashlib.sha256(data).hexdigest()
    lines, changes = [], []
    for path in sorted(set(old) | set(new)):
        if path in old and path in new and old[path] == new[path]:
            continue
        before, after, binary, truncated = None, None, False, False
        if path in old:
            before, b, t = side(old[path])
            binary, truncated = binary or b, truncated or t
        if path in new:
            after, b, t = side(new[path])
            binary, truncated = binary or b, truncated or t
        kind = "deleted" if path not in new else "added" if path not in old else "modified"
        changes.append({"path": path.decode("utf-8"), "kind": kind, "binary": binary, "before": before,
                        "after": after, "truncated": truncated})
        lines.append(path + b":" + (digest(old[path]).encode() if path in old else b"") + b":"
                     + (digest(new[path]).encode() if path in new else b""))
    review = {"revision": digest(b"\n".join(lines)), "changes": changes}
    sys.stdout.buffer.write(json.dumps(review, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode())


main()
