#!/usr/bin/python3
"""Makes layout variants of an MP4 file for the tests, keeping its audio
playable: chunk offsets follow the media data wherever it moves.

  mp4_variant.py IN OUT OP...

OPs, applied in order:
  no-udta          remove moov/udta
  no-meta          remove moov/udta/meta (udta stays, empty)
  no-ilst          remove the item list (meta keeps its handler)
  no-hdlr          remove the handler atom from meta
  meta-free=N      put a free atom of N bytes behind the item list in meta
  co64             turn 32-bit chunk-offset tables into 64-bit ones
  mdat64           give mdat a 64-bit size header (taking the place of the
                   8-byte free atom that ffmpeg writes in front of it)
  moov-first       put moov right behind ftyp
  free-after-moov=N  put a free atom of N bytes right behind moov
  meta-quicktime   drop the version and flags of meta (the older form that
                   QuickTime and phones write in udta)
"""
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"udta", b"meta"}


class Atom:
    def __init__(self, kind, body=b"", children=None, prefix=b"", large=False):
        self.kind, self.body, self.children, self.prefix, self.large = kind, body, children, prefix, large

    def find(self, kind):
        return next((c for c in self.children if c.kind == kind), None)

    def serialize(self):
        inner = self.prefix + b"".join(c.serialize() for c in self.children) if self.children is not None else self.body
        if self.large:
            return struct.pack(">I4sQ", 1, self.kind, len(inner) + 16) + inner
        return struct.pack(">I4s", len(inner) + 8, self.kind) + inner


def parse(data, start, end):
    atoms = []
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[start + 8:start + 16])[0], 16
        elif size == 0:
            size = end - start
        body = data[start + header:start + size]
        if kind in CONTAINERS:
            prefix = body[:4] if kind == b"meta" else b""
            atoms.append(Atom(kind, children=parse(body, len(prefix), len(body)), prefix=prefix, large=header == 16))
        else:
            atoms.append(Atom(kind, body=body, large=header == 16))
        start += size
    return atoms


def tables(moov):
    for trak in (c for c in moov.children if c.kind == b"trak"):
        stbl = trak.find(b"mdia").find(b"minf").find(b"stbl")
        for c in stbl.children:
            if c.kind in (b"stco", b"co64"):
                yield c


def shift_offsets(moov, delta):
    for t in tables(moov):
        width = 8 if t.kind == b"co64" else 4
        count = struct.unpack(">I", t.body[4:8])[0]
        fmt = ">%d%s" % (count, "Q" if width == 8 else "I")
        values = [v + delta for v in struct.unpack(fmt, t.body[8:8 + count * width])]
        t.body = t.body[:8] + struct.pack(fmt, *values)


def media_start(top):
    pos = 0
    for a in top:
        if a.kind == b"mdat":
            return pos + (16 if a.large else 8)
        pos += len(a.serialize())
    raise SystemExit("no mdat")


def main():
    src, dst, ops = sys.argv[1], sys.argv[2], sys.argv[3:]
    data = open(src, "rb").read()
    top = parse(data, 0, len(data))
    before = media_start(top)
    moov = next(a for a in top if a.kind == b"moov")
    for op in ops:
        name, _, arg = op.partition("=")
        udta = moov.find(b"udta")
        meta = udta.find(b"meta") if udta else None
        if name == "no-udta":
            moov.children.remove(udta)
        elif name == "no-meta":
            udta.children.remove(meta)
        elif name == "no-ilst":
            meta.children.remove(meta.find(b"ilst"))
        elif name == "no-hdlr":
            meta.children.remove(meta.find(b"hdlr"))
        elif name == "meta-free":
            meta.children.append(Atom(b"free", body=bytes(int(arg) - 8)))
        elif name == "co64":
            for t in tables(moov):
                count = struct.unpack(">I", t.body[4:8])[0]
                values = struct.unpack(">%dI" % count, t.body[8:8 + 4 * count])
                t.kind, t.body = b"co64", t.body[:8] + struct.pack(">%dQ" % count, *values)
        elif name == "mdat64":
            i = next(i for i, a in enumerate(top) if a.kind == b"mdat")
            assert top[i - 1].kind == b"free" and len(top[i - 1].body) == 0
            del top[i - 1]
            top[i - 1].large = True
        elif name == "moov-first":
            top.remove(moov)
            top.insert(1, moov)
        elif name == "meta-quicktime":
            meta.prefix = b""
        elif name == "free-after-moov":
            top.insert(top.index(moov) + 1, Atom(b"free", body=bytes(int(arg) - 8)))
        else:
            raise SystemExit("unknown op " + op)
    shift_offsets(moov, media_start(top) - before)
    open(dst, "wb").write(b"".join(a.serialize() for a in top))


if __name__ == "__main__":
    main()
