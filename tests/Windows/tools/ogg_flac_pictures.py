#!/usr/bin/python3
"""Lists the PICTURE metadata blocks of an Ogg FLAC file as mutagen parses
them (mutagen's OggFLAC reads only the comments), one line per picture:

  ogg_flac_pictures.py FILE   type=N mime=MIME desc=DESC size=N sha256=HEX

The header packets come from mutagen's Ogg page reader: the mapping header,
then one metadata block per packet (its type in the low 7 bits of the first
byte, its body after the 4-byte block header).
"""
import hashlib
import sys

from mutagen.flac import Picture
from mutagen.ogg import OggPage


def main():
    pages = []
    with open(sys.argv[1], "rb") as f:
        while len(pages) < 64:
            try:
                pages.append(OggPage(f))
            except EOFError:
                break
    serial = pages[0].serial
    packets = OggPage.to_packets([p for p in pages if p.serial == serial], strict=False)
    if not packets or not packets[0].startswith(b"\x7fFLAC"):
        print("not an Ogg FLAC stream")
        return 1
    for packet in packets[1:]:
        if packet[0] & 0x7F == 6:
            pic = Picture(packet[4:])
            print("type=%d mime=%s desc=%s size=%d sha256=%s" % (
                pic.type, pic.mime, pic.desc, len(pic.data), hashlib.sha256(pic.data).hexdigest()))
        if packet[0] & 0x80:
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
