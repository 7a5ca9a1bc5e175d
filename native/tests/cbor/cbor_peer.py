#!/usr/bin/env python3
"""The independent peer of the canonical encoding tests, on Debian's cbor2.

check: reads lines "hex<TAB>json" from stdin, where json describes a value
  ({"u": n}, {"b": hex}, {"t": text}, {"a": [...]} or null), and prints one
  line per input: "ok" when cbor2.dumps(value, canonical=True) gives exactly
  those bytes and cbor2.loads reads them back as the value, else "bad" with
  what cbor2 wrote and read.
make SEED COUNT: prints COUNT lines "hex<TAB>json" of random values of the
  subset, the bytes being cbor2's canonical encoding.
"""
import json
import random
import sys

import cbor2


def build(j):
    if j is None:
        return None
    if "u" in j:
        return j["u"]
    if "b" in j:
        return bytes.fromhex(j["b"])
    if "t" in j:
        return j["t"]
    return [build(c) for c in j["a"]]


def describe(v):
    if v is None:
        return None
    if isinstance(v, int):
        return {"u": v}
    if isinstance(v, bytes):
        return {"b": v.hex()}
    if isinstance(v, str):
        return {"t": v}
    return {"a": [describe(c) for c in v]}


def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


BOUNDARIES = [0, 1, 23, 24, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**64 - 1]
LENGTHS = [0, 1, 15, 16, 17, 23, 24, 31, 32, 64, 255, 256]


def random_int(rng):
    if rng.random() < 0.4:
        return rng.choice(BOUNDARIES)
    return rng.getrandbits(rng.choice([5, 8, 16, 32, 64]))


def random_length(rng):
    return rng.choice(LENGTHS) if rng.random() < 0.6 else rng.randrange(0, 1200)


def random_char(rng):
    plane = rng.randrange(4)
    if plane == 0:
        return chr(rng.randrange(0, 0x80))
    if plane == 1:
        return chr(rng.randrange(0x80, 0x800))
    if plane == 2:
        c = rng.randrange(0x800, 0x10000 - 0x800)
        return chr(c + 0x800 if c >= 0xD800 else c)
    return chr(rng.randrange(0x10000, 0x110000))


def random_value(rng, depth):
    kind = rng.randrange(5 if depth < 3 else 4)
    if kind == 0:
        return random_int(rng)
    if kind == 1:
        return rng.randbytes(random_length(rng))
    if kind == 2:
        return "".join(random_char(rng) for _ in range(random_length(rng) // 4))
    if kind == 3:
        return None
    count = rng.choice([0, 1, 15, 23, 24, 25]) if rng.random() < 0.5 else rng.randrange(0, 8)
    return [random_value(rng, depth + 1) for _ in range(count)]


def check():
    for line in sys.stdin:
        hexed, described = line.rstrip("\n").split("\t", 1)
        value = build(json.loads(described))
        ours = bytes.fromhex(hexed)
        theirs = cbor2.dumps(value, canonical=True)
        read = cbor2.loads(ours)
        if theirs == ours and same(read, value):
            print("ok")
        else:
            print("bad", theirs.hex(), json.dumps(describe(read)))


def make(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        value = random_value(rng, 0)
        print(cbor2.dumps(value, canonical=True).hex() + "\t" + json.dumps(describe(value)))


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check()
    else:
        make(int(sys.argv[2]), int(sys.argv[3]))
