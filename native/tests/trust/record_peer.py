#!/usr/bin/env python3
"""Writes trust records from JSON descriptions, one per argument, as hex lines.

An independent writer of the record layout: it sorts entries only when told
to, checks nothing, and closes every record with the SHA-256 of its bytes, so
the tests can hand the decoder records that are malformed in one way only.
"""
import hashlib
import json
import struct
import sys


def record(d):
    h = bytes.fromhex
    out = b"VLCT" + bytes([1, d["environment"]]) + h(d["company"]) + h(d["user"]) + h(d["device"]) + h(d["public_key"])
    pairs = d["pairs"]
    retained = d["retained"]
    if d.get("sort"):
        pairs = sorted(pairs, key=lambda p: (h(p["user"]), h(p["device"])))
        retained = sorted(retained, key=lambda r: (h(r["id"]), r["kind"]))
    out += h(d["record_id"]) + struct.pack(">Q", d["revision"]) + h(d["previous"])
    out += struct.pack(">HH", d.get("pair_count", len(pairs)), d.get("retained_count", len(retained)))
    for p in pairs:
        out += h(p["user"]) + h(p["device"]) + h(p["key"])
        out += struct.pack(">QQB", p["generation"], p["expires_at"], p["revoked"])
    for r in retained:
        out += h(r["id"]) + struct.pack(">BQ", r["kind"], r["stamp"])
    out += b"\0" * max(0, d.get("pad_to", 0) - 32 - len(out))
    return out + hashlib.sha256(out).digest()


for arg in sys.argv[1:]:
    print(record(json.loads(arg)).hex())
