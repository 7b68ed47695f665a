#!/usr/bin/env python3
"""Runs two inkstamp programs over the same saves and shows where they differ.

    bench/compare-builds.py OLD NEW [--seconds S] [--keep DIR] [--no-xfs]

OLD and NEW are inkstamp programs (or build folders holding inkstamp/inkstamp).
The script makes one audio file of every kind with ffmpeg (MP3 for APEv2 and
for ID3v2, WAV and AIFF for the ID3 chunk, native FLAC, Ogg FLAC, MP4 with AAC
in both atom orders and with ALAC, Opus, Vorbis, WMA) and gives each file four
saves in turn: first tags, grown tags, a large cover (which no padding holds,
so the file is rewritten), then the first tags again (which fit in place). It
does that in a folder on the disk under /tmp and in a folder on an XFS image
(a sparse file formatted with mkfs.xfs and mounted on a loop device, where
rewrites share blocks; needs root, skipped with a message otherwise).

Each program works on a fresh copy of the file at the same path, so its
console lines can be compared as they are. After every save the script keeps
the exit code, the console lines, the file's bytes, whether it kept its inode
(in place) or got a new one (rewrite), its permission bits, and the names in
its folder. It prints one line per save (the route and whether the two agree)
and, for each difference, what differs: the lines side by side, or the first
differing byte offset and both sizes. It exits 0 when everything is identical,
1 when something differs, 2 when it cannot run.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# (name, ffmpeg output options, tag type) - one file per row.
KINDS = [
    ("mp3-apev2.mp3", ["-c:a", "libmp3lame", "-b:a", "128k"], "apev2"),
    ("mp3-id3v2.mp3", ["-c:a", "libmp3lame", "-b:a", "128k"], "id3v2"),
    ("wav-id3v2.wav", ["-c:a", "pcm_s16le"], "id3v2"),
    ("aiff-id3v2.aiff", ["-c:a", "pcm_s16be"], "id3v2"),
    ("native.flac", ["-c:a", "flac"], "flac"),
    ("ogg-flac.oga", ["-c:a", "flac", "-f", "ogg"], "flac"),
    ("aac.m4a", ["-c:a", "aac", "-b:a", "128k"], "mp4"),
    ("aac-faststart.m4a", ["-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"], "mp4"),
    ("alac.m4a", ["-c:a", "alac"], "alac"),
    ("opus.opus", ["-c:a", "libopus", "-b:a", "96k"], "ogg"),
    ("vorbis.ogg", ["-c:a", "libvorbis", "-q:a", "4"], "ogg"),
    ("wma.wma", ["-c:a", "wmav2", "-b:a", "128k"], "wma"),
]

FIRST = {
    "Title": "First", "Artist": "Someone", "Album": "Album", "Genre": "Rock", "Date": "2024",
    "TrackNo": "1", "TrackTotal": "9",
}
GROWN = dict(FIRST, **{
    "Title": "A much longer title than the first one " * 3, "Artist": "Someone Else Entirely",
    "Album": "An Album With A Long Name", "DiscNo": "1", "DiscTotal": "2",
    "Comment": "Grown tags: " + "x" * 300, "AlbumArtist": "Various", "Composer": "J. Fourier",
    "NameSort": "Title", "ArtistSort": "Else, Someone", "AlbumArtistSort": "Various", "AlbumSort": "Album",
    "REPLAYGAIN_TRACK_GAIN": "-6.50 dB", "REPLAYGAIN_TRACK_PEAK": "0.988",
})
# (step name, values, with the large cover)
STEPS = [("first tags", FIRST, False), ("grown tags", GROWN, False),
         ("large cover", GROWN, True), ("first tags again", FIRST, False)]


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)


def program(path):
    if os.path.isdir(path):
        path = os.path.join(path, "inkstamp", "inkstamp")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        sys.exit(f"not an inkstamp program: {path}")
    return os.path.abspath(path)


def make_sources(folder, seconds):
    """The audio files (noise, so that they do not shrink to nothing) and the covers."""
    audio = ["-f", "lavfi", "-i", f"anoisesrc=d={seconds}:c=pink:r=44100:a=0.3", "-ac", "2"]
    for name, options, _ in KINDS:
        run(["ffmpeg", "-v", "error", "-y", *audio, *options, os.path.join(folder, name)])
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=64x64", "-frames:v", "1",
         os.path.join(folder, "small.png")])
    # Half a megabyte of noise: more than any padding holds.
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "nullsrc=s=600x600,geq=random(1)*255:128:128",
         "-frames:v", "1", os.path.join(folder, "large.png")])


def write_tags(path, tag_type, values, cover):
    lines = ["[taginfo]", f"type={tag_type}", "[tag]"] + [f"{k}={v}" for k, v in values.items()]
    lines.append(f"Cover={cover}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def save_steps(inkstamp, src, folder, name, tag_type):
    """The four saves of one file with one program; returns what each left."""
    os.makedirs(folder, exist_ok=True)
    for entry in os.listdir(folder):
        os.remove(os.path.join(folder, entry))
    target = os.path.join(folder, name)
    shutil.copyfile(os.path.join(src, name), target)
    os.chmod(target, 0o640)
    tags = os.path.join(os.path.dirname(folder), "tags-" + os.path.basename(folder) + ".ini")
    results = []
    for step, values, large in STEPS:
        write_tags(tags, tag_type, values, os.path.join(src, "large.png" if large else "small.png"))
        inode = os.stat(target).st_ino
        done = subprocess.run([inkstamp, tags, target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=120)
        with open(target, "rb") as f:
            data = f.read()
        st = os.stat(target)
        results.append({
            "step": step,
            "code": done.returncode,
            "lines": done.stdout.decode("utf-8", "replace").splitlines(),
            "bytes": data,
            "route": "in place" if st.st_ino == inode else "rewrite",
            "mode": oct(st.st_mode & 0o7777),
            "folder": sorted(os.listdir(folder)),
        })
    return results


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare(label, old, new):
    """Prints one line per save; returns the number of differences."""
    differences = 0
    for o, n in zip(old, new):
        notes = []
        if o["code"] != n["code"]:
            notes.append(f"exit code {o['code']} -> {n['code']}")
        if o["lines"] != n["lines"]:
            notes.append("console lines differ:\n" + "\n".join(
                f"      old: {a!r}\n      new: {b!r}" for a, b in zip_longest(o["lines"], n["lines"]) if a != b))
        if o["bytes"] != n["bytes"]:
            at = first_difference(o["bytes"], n["bytes"])
            notes.append(f"file bytes differ from offset {at} (sizes {len(o['bytes'])} and {len(n['bytes'])}; "
                         f"sha256 {hashlib.sha256(o['bytes']).hexdigest()[:12]} and "
                         f"{hashlib.sha256(n['bytes']).hexdigest()[:12]})")
        for key in ("route", "mode", "folder"):
            if o[key] != n[key]:
                notes.append(f"{key} {o[key]} -> {n[key]}")
        state = "same" if not notes else "DIFFERENT"
        print(f"  {label:34} {o['step']:17} exit {o['code']}  {o['route']:8}  {len(o['bytes']):>9} bytes  {state}")
        for note in notes:
            print("    " + note)
        differences += len(notes)
    return differences


def zip_longest(a, b):
    for i in range(max(len(a), len(b))):
        yield (a[i] if i < len(a) else None), (b[i] if i < len(b) else None)


def mount_xfs(work):
    """An XFS image under work, mounted; returns its folder or None with a message."""
    if os.geteuid() != 0 or shutil.which("mkfs.xfs") is None:
        print("XFS: skipped (needs root and mkfs.xfs)")
        return None
    image, folder = os.path.join(work, "xfs.img"), os.path.join(work, "xfs")
    with open(image, "wb") as f:
        f.truncate(1 << 30)  # sparse
    os.makedirs(folder)
    try:
        run(["mkfs.xfs", "-q", image])
        run(["mount", "-o", "loop", image, folder])
    except subprocess.CalledProcessError as error:
        print(f"XFS: skipped ({error.stderr.decode().strip() or 'mount failed'})")
        return None
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old", help="inkstamp program or build folder: the one before")
    parser.add_argument("new", help="inkstamp program or build folder: the one after")
    parser.add_argument("--seconds", type=int, default=20, help="length of each audio file (default 20)")
    parser.add_argument("--keep", metavar="DIR", help="work in DIR and leave it (default: a removed folder in /tmp)")
    parser.add_argument("--no-xfs", action="store_true", help="only the folder on the disk")
    args = parser.parse_args()
    old, new = program(args.old), program(args.new)
    if shutil.which("ffmpeg") is None:
        sys.exit("needs ffmpeg")

    work = args.keep or tempfile.mkdtemp(prefix="compare-builds.", dir="/tmp")
    os.makedirs(work, exist_ok=True)
    xfs = None
    try:
        src = os.path.join(work, "src")
        os.makedirs(src, exist_ok=True)
        make_sources(src, args.seconds)
        places = [("disk", os.path.join(work, "disk"))]
        if not args.no_xfs:
            xfs = mount_xfs(work)
            if xfs:
                places.append(("xfs", xfs))
        print(f"old: {old}\nnew: {new}")
        differences = 0
        for place, folder in places:
            os.makedirs(folder, exist_ok=True)
            kind = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", folder],
                                  stdout=subprocess.PIPE, text=True).stdout.strip()
            print(f"{place} ({kind}):")
            for name, _, tag_type in KINDS:
                case = os.path.join(folder, "case")
                old_results = save_steps(old, src, case, name, tag_type)
                new_results = save_steps(new, src, case, name, tag_type)
                differences += compare(f"{tag_type} in {name}", old_results, new_results)
        print(f"{differences} difference(s)" if differences else "identical: every file, line and exit code")
        return 1 if differences else 0
    finally:
        if xfs:
            subprocess.run(["umount", xfs])
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
