"""Writing generated sources without needless rebuilds."""

import os
from pathlib import Path


def write_if_changed(path: Path, data: bytes | str) -> None:
    """Replaces `path` atomically, leaving an unchanged file untouched so that
    what includes it is not rebuilt."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    path.parent.mkdir(parents=True, exist_ok=True)
    try:
        if path.read_bytes() == data:
            return
    except FileNotFoundError:
        pass
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_bytes(data)
    os.replace(tmp, path)
