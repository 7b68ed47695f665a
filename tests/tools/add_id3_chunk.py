#!/usr/bin/python3
"""Copies a WAV, RF64 or AIFF/AIFC file and puts a small ID3 chunk (an
ID3v2.3 tag with a title, and a picture when one is given) into it, in front
of its audio chunk ("data" or "SSND") or right behind it, and grows the
container size by the chunk's bytes. In front of the audio, a grown tag
cannot be appended and the file must be rewritten.

  add_id3_chunk.py IN OUT [--id ID] [--behind] [--title TEXT] [--picture FILE]

ID is the chunk id, "id3 " by default (other taggers write "ID3 " too, in
either container). The audio is copied in blocks, never read whole.
"""
import argparse
import shutil
import struct
import sys


def frame(frame_id, data):
    return frame_id + struct.pack(">I", len(data)) + b"\x00\x00" + data


def tag_bytes(title, picture):
    body = frame(b"TIT2", b"\x00" + title.encode("latin-1"))
    if picture:
        with open(picture, "rb") as image:
            body += frame(b"APIC", b"\x00image/jpeg\x00\x03old\x00" + image.read())
    size = len(body)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + syncsafe + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--id", default="id3 ")
    parser.add_argument("--behind", action="store_true", help="behind the audio chunk, not in front of it")
    parser.add_argument("--title", default="old title")
    parser.add_argument("--picture")
    args = parser.parse_args()

    with open(args.source, "rb") as src, open(args.target, "wb") as out:
        head = src.read(12)
        magic, form = head[:4], head[8:]
        big = magic == b"FORM"
        assert magic in (b"RIFF", b"RF64", b"FORM") and form in (b"WAVE", b"AIFF", b"AIFC"), "not a chunk container"
        order = ">" if big else "<"
        tag = tag_bytes(args.title, args.picture)
        chunk = args.id.encode("ascii") + struct.pack(order + "I", len(tag)) + tag + (b"\x00" if len(tag) % 2 else b"")
        size = struct.unpack(order + "I", head[4:8])[0]
        in_ds64 = magic == b"RF64" and size == 0xFFFFFFFF
        out.write(head[:4] + (head[4:8] if in_ds64 else struct.pack(order + "I", size + len(chunk))) + form)
        data_size64 = None
        while True:
            header = src.read(8)
            assert len(header) == 8, "no audio chunk"
            kind, length = struct.unpack(order + "4sI", header)
            if kind == b"ds64":
                body = bytearray(src.read(length + (length & 1)))
                riff_size, data_size64 = struct.unpack("<QQ", body[:16])
                if in_ds64:
                    body[:8] = struct.pack("<Q", riff_size + len(chunk))
                out.write(header + body)
                continue
            if kind not in (b"data", b"SSND"):
                out.write(header + src.read(length + (length & 1)))
                continue
            if not args.behind:
                out.write(chunk)
            out.write(header)
            if kind == b"data" and length == 0xFFFFFFFF and data_size64 is not None:
                length = data_size64
            remaining = length + (length & 1)
            while remaining:
                block = src.read(min(remaining, 1 << 20))
                assert block, "audio chunk cut short"
                out.write(block)
                remaining -= len(block)
            if args.behind:
                out.write(chunk)
            shutil.copyfileobj(src, out, 1 << 20)
            return 0


if __name__ == "__main__":
    sys.exit(main())
