#!/usr/bin/env python3
"""Writes hostile variants of one valid transfer archive.

Usage: hostile_archives.py VALID.velmar OUT_DIR

Each variant is OUT_DIR/<case>.velmar, built with Python's own zipfile and
byte patching, so that the reader under test meets archives that no code of
ours wrote.
"""
import hashlib
import json
import os
import struct
import sys
import zipfile
import zlib


def entries_of(path):
    with zipfile.ZipFile(path) as z:
        return [(i.filename, z.read(i.filename)) for i in z.infolist()]


def write(path, entries, modes=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = ((modes or {}).get(name, 0o100600)) << 16
            z.writestr(info, data)


def central_records(data):
    """(offset of each central record, its name) from the end record."""
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack("<HII", data[end + 10:end + 20])
    out, at = [], offset
    for _ in range(count):
        n, m, k = struct.unpack("<HHH", data[at + 28:at + 34])
        out.append((at, data[at + 46:at + 46 + n]))
        at += 46 + n + m + k
    return out, end


def patch(path, fn):
    data = bytearray(open(path, "rb").read())
    fn(data)
    open(path, "wb").write(bytes(data))


def record_of(data, name):
    records, _ = central_records(bytes(data))
    for at, n in records:
        if n == name:
            local = struct.unpack("<I", data[at + 42:at + 46])[0]
            return at, local
    raise KeyError(name)


def main():
    valid, out = sys.argv[1], sys.argv[2]
    base = entries_of(valid)
    manifest = json.loads(dict(base)["manifest.json"])
    doc = manifest["documents"][0]
    cases = {}

    def case(name):
        path = os.path.join(out, name + ".velmar")
        cases[name] = path
        return path

    def with_manifest(changed, extra=(), rename=None):
        entries = []
        for n, d in base:
            if n == "manifest.json":
                d = json.dumps(changed, indent=2).encode()
            if rename and n == rename[0]:
                n = rename[1]
            entries.append((n, d))
        return entries + list(extra)

    # Names that would climb out, start at the root or a drive, or are no file.
    for name, entry in [("zip_slip", "../x.md"), ("absolute", "/x.md"), ("drive", "C:/x.md"),
                        ("backslash", "documents\\x.md"), ("directory", "documents/"), ("long_name", "a" * 300)]:
        write(case(name), base + [(entry, b"x")])
    write(case("symlink"), base + [("documents/link.md", b"/etc/passwd")], {"documents/link.md": 0o120777})
    write(case("extra_entry"), base + [("notes.txt", b"hello")])
    write(case("case_collision"), base + [("MANIFEST.json", b"{}")])
    with zipfile.ZipFile(case("duplicate"), "w") as z:
        for n, d in base:
            z.writestr(n, d)
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            z.writestr("manifest.json", dict(base)["manifest.json"])

    # Flags and methods an inspection must refuse before reading anything.
    def set_flag(data):
        at, local = record_of(data, b"manifest.json")
        data[at + 8] |= 1
        data[local + 6] |= 1
    write(case("encrypted"), base)
    patch(cases["encrypted"], set_flag)

    def set_bzip2(data):
        at, local = record_of(data, b"manifest.json")
        data[at + 10:at + 12] = struct.pack("<H", 12)
        data[local + 8:local + 10] = struct.pack("<H", 12)
    write(case("bzip2"), base)
    patch(cases["bzip2"], set_bzip2)

    # A manifest that inflates far beyond what it declares.
    write(case("bomb"), [(n, d) for n, d in base if n != "manifest.json"] + [("manifest.json", b" " * (20 << 20))])

    def shrink(data):
        at, local = record_of(data, b"manifest.json")
        data[at + 24:at + 28] = struct.pack("<I", 100)
        data[local + 22:local + 26] = struct.pack("<I", 100)
    patch(cases["bomb"], shrink)

    # A document that inflates to exactly the entry limit, and to one byte
    # more, while declaring its honest small size: the limit must win over
    # the stream's own end.
    for name, size in [("bomb_at_limit", 64 << 20), ("bomb_past_limit", (64 << 20) + 1)]:
        write(case(name), [(n, b"x" * size if n == doc["archivePath"] else d) for n, d in base])

        def declare_original(data, size=len(dict(base)[doc["archivePath"]])):
            at, local = record_of(data, doc["archivePath"].encode())
            data[at + 24:at + 28] = struct.pack("<I", size)
            data[local + 22:local + 26] = struct.pack("<I", size)
        patch(cases[name], declare_original)

    # The first entry's data said to run into the next one.
    def overlap(data):
        records, _ = central_records(bytes(data))
        at = records[0][0]
        size = struct.unpack("<I", data[at + 20:at + 24])[0]
        data[at + 20:at + 24] = struct.pack("<I", size + 40)
    write(case("overlap"), base)
    patch(cases["overlap"], overlap)

    # ZIP64 tricks: an end record that defers to a ZIP64 record claiming
    # 200,000 entries, and one that defers to a record that is not there.
    def zip64_count(data, count):
        records, end = central_records(bytes(data))
        count_, size, offset = struct.unpack("<HII", data[end + 10:end + 20])
        record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
        locator = struct.pack("<IIQI", 0x07064B50, 0, end, 1)
        tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, size, offset, 0)
        data[end:] = record + locator + tail
    write(case("zip64_count"), base)
    patch(cases["zip64_count"], lambda d: zip64_count(d, 200000))

    def zip64_missing(data):
        _, end = central_records(bytes(data))
        data[end + 8:end + 12] = struct.pack("<HH", 0xFFFF, 0xFFFF)
    write(case("zip64_missing"), base)
    patch(cases["zip64_missing"], zip64_missing)

    def bad_crc(data):
        at, local = record_of(data, doc["archivePath"].encode())
        data[at + 16] ^= 0xFF
        data[local + 14] ^= 0xFF
    write(case("bad_crc"), base)
    patch(cases["bad_crc"], bad_crc)

    def not_utf8(data):
        at, local = record_of(data, b"zzzz.md")
        for where in (at + 46, local + 30):
            data[where] = 0xFF
        data[at + 9] |= 0x08
        data[local + 7] |= 0x08
    write(case("invalid_utf8_name"), base + [("zzzz.md", b"x")])
    patch(cases["invalid_utf8_name"], not_utf8)

    open(case("not_zip"), "wb").write(b"this is not an archive\n" * 100)

    # Manifests that lie.
    changed = json.loads(json.dumps(manifest))
    fake = hashlib.sha256(b"something else").hexdigest()
    changed["documents"][0]["sha256"] = fake
    changed["documents"][0]["archivePath"] = "documents/" + fake + ".md"
    write(case("lying_hash"), with_manifest(changed, rename=(doc["archivePath"], "documents/" + fake + ".md")))
    same_length = bytearray(dict(base)[doc["archivePath"]])
    same_length[0] = ord("X") if same_length[0] != ord("X") else ord("Y")
    write(case("changed_document"),
          [(n, bytes(same_length) if n == doc["archivePath"] else d) for n, d in base])
    for name, relative in [("manifest_slip", "../../x.md"), ("reserved_name", "con.md")]:
        changed = json.loads(json.dumps(manifest))
        changed["documents"][0]["relativePath"] = relative
        changed["documents"][0]["sourcePath"] = manifest["roots"][0]["sourcePath"] + "/" + relative
        write(case(name), with_manifest(changed))
    # The gates after the entry names: the app state, the recorded layout
    # and the documents' own bytes.
    write(case("missing_state"), [(n, d) for n, d in base if n != "state/appstate.json"])
    write(case("state_not_utf8"), [(n, b"{\"x\": \"\xff\"}" if n == "state/appstate.json" else d) for n, d in base])
    changed = json.loads(json.dumps(manifest))
    changed["hierarchy"] = [{"kind": "project", "id": "p-1", "rootId": manifest["roots"][0]["id"],
                             "relativeDirectory": "Garden -- Project"}]
    write(case("hierarchy_without_layout"), with_manifest(changed))
    not_utf8 = b"# Caf\xe9\n"
    digest = hashlib.sha256(not_utf8).hexdigest()
    changed = json.loads(json.dumps(manifest))
    changed["documents"][0].update(sha256=digest, bytes=len(not_utf8), archivePath="documents/" + digest + ".md")
    write(case("document_not_utf8"),
          [(n, d) for n, d in with_manifest(changed) if n != doc["archivePath"]] + [("documents/" + digest + ".md", not_utf8)])
    write(case("bad_json"), [(n, b"{" if n == "manifest.json" else d) for n, d in base])
    # Two faults at once: the one the earlier check finds answers.
    bad_state = [(n, b"{\"x\": \"\xff\"}" if n == "state/appstate.json" else d) for n, d in base]
    write(case("slip_and_bad_state"), bad_state + [("../x.md", b"x")])
    write(case("bad_json_and_bad_state"), [(n, b"{" if n == "manifest.json" else d) for n, d in bad_state])
    write(case("missing_manifest_and_bad_state"), [(n, d) for n, d in bad_state if n != "manifest.json"])
    write(case("changed_document_and_bad_state"),
          [(n, bytes(same_length) if n == doc["archivePath"] else d) for n, d in bad_state])
    changed = json.loads(json.dumps(manifest))
    changed["documents"][0]["relativePath"] = "con.md"
    changed["documents"][0]["sourcePath"] = manifest["roots"][0]["sourcePath"] + "/con.md"
    write(case("reserved_name_and_changed_document"),
          [(n, bytes(same_length) if n == doc["archivePath"] else d) for n, d in with_manifest(changed)])

    print(json.dumps(cases))


if __name__ == "__main__":
    main()
