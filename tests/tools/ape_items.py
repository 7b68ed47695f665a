#!/usr/bin/python3
"""Lists every item of a file's APEv2 tag in file order, as mutagen parses
them, duplicates included (mutagen's own mapping keeps one value per key):

  ape_items.py FILE      one line per item: KEY<TAB>text VALUE
                         or KEY<TAB>binary desc=DESC image size=N sha256=HEX

Exits 2 when mutagen finds no tag or refuses it (the reason on stdout).
"""
import hashlib
import sys

from mutagen.apev2 import APEv2, APEBinaryValue, APETextValue


class OrderedAPEv2(APEv2):
    """mutagen's reader, recording each item as its parser stores it."""

    def __init__(self, *args, **kwargs):
        self.seen = []
        super().__init__(*args, **kwargs)

    def __setitem__(self, key, value):
        if hasattr(self, "seen"):
            self.seen.append((key, value))
        super().__setitem__(key, value)


def describe(value):
    if isinstance(value, APEBinaryValue):
        desc, _, image = bytes(value).partition(b"\0")
        return "binary desc=%s image size=%d sha256=%s" % (
            desc.decode("utf-8", "replace"), len(image), hashlib.sha256(image).hexdigest())
    if isinstance(value, APETextValue):
        return "text " + str(value)
    return "<%s>" % type(value).__name__


def main():
    try:
        tag = OrderedAPEv2(sys.argv[1])
    except Exception as e:  # noqa: BLE001 - any refusal is the answer
        print("refused\t%s: %s" % (type(e).__name__, e))
        return 2
    for key, value in tag.seen:
        print("%s\t%s" % (key, describe(value)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
