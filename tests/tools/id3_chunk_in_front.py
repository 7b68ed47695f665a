#!/usr/bin/python3
"""Copies a WAV file and puts a small ID3 chunk (an ID3v2.3 tag with one
title) in front of its "data" chunk, where a grown tag cannot be appended
and the file must be rewritten.

  id3_chunk_in_front.py IN.wav OUT.wav
"""
import shutil
import struct
import sys


def main(source, target):
    frame = b"\x00old title"
    tag = b"ID3\x03\x00\x00" + bytes([0, 0, 0, 10 + len(frame)]) + b"TIT2" + struct.pack(">I", len(frame)) + b"\x00\x00" + frame
    chunk = b"id3 " + struct.pack("<I", len(tag)) + tag + (b"\x00" if len(tag) % 2 else b"")
    with open(source, "rb") as src, open(target, "wb") as out:
        head = src.read(12)
        riff, size, form = struct.unpack("<4sI4s", head)
        assert riff == b"RIFF" and form == b"WAVE", "not a WAV file"
        out.write(struct.pack("<4sI4s", riff, size + len(chunk), form))
        while True:
            header = src.read(8)
            assert len(header) == 8, "no data chunk"
            kind, length = struct.unpack("<4sI", header)
            if kind == b"data":
                out.write(chunk)
                out.write(header)
                shutil.copyfileobj(src, out, 1 << 20)
                return
            out.write(header + src.read(length + (length & 1)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
