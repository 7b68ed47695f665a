"""The walk over the atoms of an MP4 file that the test tools share."""
import struct


def atoms(data, start, end):
    """Yields (kind, start, body start, end) of each atom between start and end."""
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[start + 8:start + 16])[0], 16
        elif size == 0:
            size = end - start
        if size < header:
            return
        yield kind, start, start + header, start + size
        start += size
