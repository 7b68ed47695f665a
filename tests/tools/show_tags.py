#!/usr/bin/python3
"""Prints what mutagen reads from an audio file, one line per item:
KIND<TAB>KEY<TAB>VALUE. Binary values and pictures are shown by size and
SHA-256 so that tests can compare them with the bytes they wrote.

  show_tags.py FILE [id3|ogg]   (kind guessed when left out; APEv2: ape_items.py)

With ogg, the comments of the file's Vorbis or Opus stream, as an audio
player takes them from a file with a video stream too.
"""
import hashlib
import sys

import mutagen


def digest(data):
    return "size=%d sha256=%s" % (len(data), hashlib.sha256(data).hexdigest())


def show_id3(tags):
    for frame in tags.values():
        fid = frame.FrameID
        if fid == "APIC":
            print("id3\tAPIC\tmime=%s type=%d desc=%s %s" % (frame.mime, frame.type, frame.desc, digest(frame.data)))
        elif fid == "COMM":
            print("id3\tCOMM\tlang=%s desc=%s text=%s" % (frame.lang, frame.desc, "/".join(frame.text)))
        elif fid == "TXXX":
            print("id3\tTXXX:%s\t%s" % (frame.desc, "/".join(str(t) for t in frame.text)))
        elif hasattr(frame, "text"):
            print("id3\t%s\t%s" % (fid, "/".join(str(t) for t in frame.text)))
        else:
            print("id3\t%s\t%r" % (fid, frame))


def show_picture(kind, pic):
    print("%s\tPICTURE\ttype=%d mime=%s desc=%s width=%d height=%d depth=%d colors=%d %s" % (
        kind, pic.type, pic.mime, pic.desc, pic.width, pic.height, pic.depth, pic.colors, digest(pic.data)))


def show_vorbis(kind, f):
    if f.tags is not None:
        for key, value in f.tags:
            if key.upper() == "METADATA_BLOCK_PICTURE":
                import base64
                from mutagen.flac import Picture
                show_picture(kind, Picture(base64.b64decode(value)))
            else:
                print("%s\t%s\t%s" % (kind, key, value))
    for pic in getattr(f, "pictures", []):
        show_picture(kind, pic)


def show_mp4(f):
    for key, values in (f.tags or {}).items():
        for v in values if isinstance(values, list) else [values]:
            if key == "covr":
                print("mp4\tcovr\tformat=%d %s" % (v.imageformat, digest(bytes(v))))
            elif isinstance(v, bytes):
                print("mp4\t%s\t%s" % (key, digest(v)))
            else:
                print("mp4\t%s\t%s" % (key, v))


def show_asf(f):
    for key, value in f.tags or []:
        where = "" if not (value.stream or value.language) else " stream=%d language=%d" % (
            value.stream or 0, value.language or 0)
        data = value.value
        if key == "WM/Picture" and isinstance(data, bytes):
            # Flat form: type, data length, MIME type and description (UTF-16LE, zero-terminated), data.
            import struct
            ptype, size = struct.unpack_from("<BI", data)
            texts, at = [], 5
            for _ in range(2):
                end = at
                while data[end:end + 2] != b"\0\0":
                    end += 2
                texts.append(data[at:end].decode("utf-16-le"))
                at = end + 2
            print("asf\tWM/Picture\ttype=%d mime=%s desc=%s %s%s" % (
                ptype, texts[0], texts[1], digest(data[at:at + size]), where))
        elif isinstance(data, bytes):
            print("asf\t%s\t%s%s" % (key, digest(data), where))
        else:
            print("asf\t%s\t%s%s" % (key, data, where))


def main():
    path = sys.argv[1]
    kind = sys.argv[2] if len(sys.argv) > 2 else None
    if kind == "ogg":
        from mutagen.oggopus import OggOpus
        from mutagen.oggvorbis import OggVorbis
        for audio in (OggVorbis, OggOpus):
            try:
                f = audio(path)
            except mutagen.MutagenError:
                continue
            return show_vorbis("ogg", f)
        print("unknown\t-\t-")
        return 1
    f = mutagen.File(path)
    if f is None:
        print("unknown\t-\t-")
        return 1
    name = type(f).__name__
    if kind == "id3" or (kind is None and f.tags is not None and hasattr(f.tags, "getall") and name != "FLAC"):
        return show_id3(f.tags)
    if name == "FLAC":
        return show_vorbis("flac", f)
    if name.startswith("Ogg"):
        return show_vorbis("ogg", f)
    if name == "MP4":
        return show_mp4(f)
    if name == "ASF":
        return show_asf(f)
    print("unknown\t%s\t-" % name)
    return 1


if __name__ == "__main__":
    sys.exit(main() or 0)
