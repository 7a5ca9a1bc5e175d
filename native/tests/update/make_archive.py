#!/usr/bin/python3
"""Writes a gzip-compressed tar for the update tests, hostile ones included.

Usage: make_archive.py OUT ENTRY...; each ENTRY is KIND:NAME[:VALUE]:
  file:NAME:TEXT   regular file, mode 0755
  dir:NAME         folder
  symlink:NAME:TO  symbolic link
  hardlink:NAME:TO hard link
  chardev:NAME     character device
  fifo:NAME        named pipe
"""
import io
import sys
import tarfile


def main() -> None:
    with tarfile.open(sys.argv[1], "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for entry in sys.argv[2:]:
            kind, name, *rest = entry.split(":", 2)
            info = tarfile.TarInfo(name)
            info.mode = 0o755
            data = None
            if kind == "file":
                data = rest[0].encode()
                info.size = len(data)
            elif kind == "dir":
                info.type = tarfile.DIRTYPE
            elif kind in ("symlink", "hardlink"):
                info.type = tarfile.SYMTYPE if kind == "symlink" else tarfile.LNKTYPE
                info.linkname = rest[0]
            elif kind == "chardev":
                info.type, info.devmajor, info.devminor = tarfile.CHRTYPE, 1, 3
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
            tar.addfile(info, io.BytesIO(data) if data is not None else None)


if __name__ == "__main__":
    main()
