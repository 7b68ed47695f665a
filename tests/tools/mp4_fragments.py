#!/usr/bin/python3
"""Lists the offsets of the movie fragments of an MP4 file, one per line:

  moof START                    a top-level moof atom
  tfhd AT VALUE                 a track fragment header's base data offset
  tfra AT VALUE                 a random-access entry's moof offset
  sidx AT TARGET                a segment index's first offset (AT), as the
                                file offset it points at

AT is where the field stands in the file; the tests check that each points
where it should and that nothing else behind moov changed.
"""
import struct
import sys


def atoms(data, start, end):
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[start + 8:start + 16])[0], 16
        elif size == 0:
            size = end - start
        yield kind, start, start + header, start + size
        start += size


def main():
    data = open(sys.argv[1], "rb").read()
    for kind, start, body, end in atoms(data, 0, len(data)):
        if kind == b"moof":
            print("moof", start)
            for k, _, traf, traf_end in atoms(data, body, end):
                if k != b"traf":
                    continue
                for k2, _, tfhd, _ in atoms(data, traf, traf_end):
                    if k2 == b"tfhd" and struct.unpack(">I", data[tfhd:tfhd + 4])[0] & 1:
                        print("tfhd", tfhd + 8, struct.unpack(">Q", data[tfhd + 8:tfhd + 16])[0])
        elif kind == b"mfra":
            for k, _, tfra, _ in atoms(data, body, end):
                if k != b"tfra":
                    continue
                version = data[tfra]
                lengths, count = struct.unpack(">II", data[tfra + 8:tfra + 16])
                width = 8 if version == 1 else 4
                entry = 2 * width + ((lengths >> 4) & 3) + ((lengths >> 2) & 3) + (lengths & 3) + 3
                for i in range(count):
                    at = tfra + 16 + i * entry + width
                    print("tfra", at, int.from_bytes(data[at:at + width], "big"))
        elif kind == b"sidx":
            version = data[body]
            at = body + (20 if version == 1 else 16)
            width = 8 if version == 1 else 4
            print("sidx", at, end + int.from_bytes(data[at:at + width], "big"))


if __name__ == "__main__":
    main()
