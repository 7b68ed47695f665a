#!/usr/bin/env python3
"""What one inkstamp run costs when its tag fits in place.

Library runs call inkstamp once per file, and most calls only rewrite a few
kilobytes inside the file, so the cost of a run is mostly the cost of
starting a process. This benchmark times many such runs over small files of
each kind, in one session and interleaved round by round with:

  floor          a tiny C program that opens the file, reads 4 KiB and
                 writes them back (bench/inplace_floor.c), the least work an
                 in-place write can be;
  floor+fsync    the same, flushed to the disk, which is what inkstamp does
                 before it reports "Saved to file";
  atomic         the least an in-place write that survives a power cut can
                 be: a 4 KiB journal beside the file written and flushed,
                 the 4 KiB written in place and flushed, the journal removed
                 (inplace_floor --atomic); inkstamp's goal is at most 1.1x;
  the fastest installed peer for the kind (metaflac, id3v2, AtomicParsley,
  vorbiscomment), given the same twelve values.

For each it prints the time of one run, the ratios to floor+fsync and to the
atomic floor (the median of the per-round ratios, so that load drifting over
the session cancels),
the peak resident memory of any run, and whether every file kept its inode
(the write went into the file rather than into a replacement).

  bench/small-writes.py [--build DIR] [--files N] [--rounds R] [--compare DIR2]...

DIR defaults to build/release (built with `make build-release` when
missing). Needs ffmpeg and a C compiler; peers that are not installed are
left out. Kinds whose writer is not in the build are left out too. Each
--compare adds the inkstamp of another build (say, linked another way) as
one more writer, named after its folder.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The twelve text values every writer is given.
VALUES = {
    "Title": "Morning Tone",
    "Artist": "The Sine Waves",
    "Album": "Test Signals",
    "Genre": "Electronic",
    "Date": "2026",
    "TrackNo": "3",
    "TrackTotal": "12",
    "DiscNo": "1",
    "DiscTotal": "2",
    "Comment": "Tagged by the benchmark",
    "AlbumArtist": "Various Oscillators",
    "Composer": "J. Fourier",
}
V = VALUES

# inkstamp's goal for one in-place run, as a ratio to the atomic floor.
ATOMIC_GOAL = 1.1


# Vorbis comment field names of the values, for metaflac and vorbiscomment.
VORBIS_NAMES = [("TITLE", "Title"), ("ARTIST", "Artist"), ("ALBUM", "Album"), ("GENRE", "Genre"),
                ("DATE", "Date"), ("TRACKNUMBER", "TrackNo"), ("TRACKTOTAL", "TrackTotal"),
                ("DISCNUMBER", "DiscNo"), ("DISCTOTAL", "DiscTotal"), ("COMMENT", "Comment"),
                ("ALBUMARTIST", "AlbumArtist"), ("COMPOSER", "Composer")]


def metaflac(path):
    return ["metaflac", "--remove-all-tags"] + [f"--set-tag={n}={V[k]}" for n, k in VORBIS_NAMES] + [path]


def id3v2(path):
    return ["id3v2", "--TIT2", V["Title"], "--TPE1", V["Artist"], "--TALB", V["Album"],
            "--TCON", V["Genre"], "--TYER", V["Date"], "--TRCK", f"{V['TrackNo']}/{V['TrackTotal']}",
            "--TPOS", f"{V['DiscNo']}/{V['DiscTotal']}", "--COMM", V["Comment"],
            "--TPE2", V["AlbumArtist"], "--TCOM", V["Composer"], path]


def atomicparsley(path):
    return ["AtomicParsley", path, "--title", V["Title"], "--artist", V["Artist"],
            "--album", V["Album"], "--genre", V["Genre"], "--year", V["Date"],
            "--tracknum", f"{V['TrackNo']}/{V['TrackTotal']}", "--disk", f"{V['DiscNo']}/{V['DiscTotal']}",
            "--comment", V["Comment"], "--albumArtist", V["AlbumArtist"], "--composer", V["Composer"],
            "--overWrite"]


def vorbiscomment(path):
    args = ["vorbiscomment", "-w"]
    for n, k in VORBIS_NAMES:
        args += ["-t", f"{n}={V[k]}"]
    return args + [path]


# (label, file extension, tag type, ffmpeg output arguments, peer or None)
KINDS = [
    ("FLAC", "flac", "flac", ["-c:a", "flac"], metaflac),
    ("MP3 ID3v2", "mp3", "id3v2", ["-c:a", "libmp3lame", "-b:a", "64k"], id3v2),
    ("MP3 APEv2", "mp3", "apev2", ["-c:a", "libmp3lame", "-b:a", "64k"], None),
    ("MP4 AAC", "m4a", "mp4", ["-c:a", "aac", "-b:a", "64k"], atomicparsley),
    ("Ogg Vorbis", "ogg", "ogg", ["-c:a", "libvorbis"], vorbiscomment),
    ("Ogg Opus", "opus", "ogg", ["-c:a", "libopus"], None),
]


def run_once(argv):
    """Runs argv once with its output discarded; returns its exit code."""
    return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def build_helper(work, name, static):
    """Compiles bench/NAME.c into the work folder, statically when asked and possible."""
    out = os.path.join(work, name)
    command = [os.environ.get("CC", "cc"), "-O2", "-o", out, os.path.join(TOP, "bench", name + ".c")]
    if not (static and subprocess.run(command + ["-static"], capture_output=True).returncode == 0):
        run_or_die(command)
    return out


def run_or_die(argv):
    result = subprocess.run(argv, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(argv)}\n{result.stdout}{result.stderr}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build", "release"))
    parser.add_argument("--files", type=int, default=30, help="files per writer and kind")
    parser.add_argument("--rounds", type=int, default=15, help="timed passes over the files")
    parser.add_argument("--compare", action="append", default=[], metavar="DIR",
                        help="another build whose inkstamp is timed too (repeatable)")
    args = parser.parse_args()

    inkstamp = os.path.join(os.path.abspath(args.build), "inkstamp", "inkstamp")
    if not os.access(inkstamp, os.X_OK):
        run_or_die(["make", "-C", TOP, "build-release"])
    work = tempfile.mkdtemp(prefix="small-writes.", dir=os.environ.get("BENCH_DIR"))
    try:
        # The floor is built the ordinary way, linked to the shared C library.
        floor = build_helper(work, "inplace_floor", static=False)
        run_each = build_helper(work, "run_each", static=True)
        print(f"inkstamp: {inkstamp}")
        print(f"{args.files} files per writer and kind, {args.rounds} rounds; times are per run")
        print()
        print(f"{'kind':<11} {'writer':<16} {'ms/run':>7} {'cpu ms':>7} {'vs floor+fsync':>15} {'vs atomic':>10} "
              f"{'peak MiB':>9}  inode")
        to_atomic = {}
        for kind in KINDS:
            ratio = bench_kind(kind, inkstamp, floor, run_each, work, args)
            if ratio is not None:
                to_atomic[kind[0]] = ratio
        missed = [f"{label} {ratio:.2f}x" for label, ratio in to_atomic.items() if ratio > ATOMIC_GOAL]
        print()
        print(f"every kind at most {ATOMIC_GOAL}x the atomic floor: " +
              (f"missed by {', '.join(missed)}" if missed else "met"))
    finally:
        shutil.rmtree(work)


def bench_kind(kind, inkstamp, floor, run_each, work, args):
    label, ext, tag_type, codec, peer = kind
    folder = os.path.join(work, tag_type + "-" + ext)
    os.mkdir(folder)
    source = os.path.join(folder, "source." + ext)
    run_or_die(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                *codec, source])
    tags = os.path.join(folder, "tags.ini")
    with open(tags, "w", encoding="utf-8") as out:
        out.write(f"[taginfo]\ntype={tag_type}\n[tag]\n")
        out.writelines(f"{key}={value}\n" for key, value in VALUES.items())

    writers = {
        "floor": lambda path: [floor, path],
        "floor+fsync": lambda path: [floor, "--fsync", path],
        "atomic": lambda path: [floor, "--atomic", path],
        "inkstamp": lambda path: [inkstamp, tags, path],
    }
    for other in args.compare:
        program = os.path.join(os.path.abspath(other), "inkstamp", "inkstamp")
        writers["inkstamp@" + os.path.basename(os.path.normpath(other))] = \
            lambda path, program=program: [program, tags, path]
    if peer and shutil.which(peer(source)[0]):
        writers[peer(source)[0]] = peer

    # Each writer gets its own copies and tags them once, so that every
    # timed run finds a tag of its own that the new one fits.
    lists = {}
    inodes = {}
    for name, command in writers.items():
        paths = [os.path.join(folder, f"{name}-{i}.{ext}") for i in range(args.files)]
        for path in paths:
            shutil.copyfile(source, path)
            code = run_once(command(path))
            if code == 5 and name.startswith("inkstamp"):
                print(f"{label:<11} (no writer for {tag_type} in this build)")
                return None
            if code != 0:
                sys.exit(f"{name} failed on {label} with exit code {code}")
        lists[name] = os.path.join(folder, name + ".list")
        with open(lists[name], "w") as out:
            out.writelines(p + "\n" for p in paths)
        inodes[name] = [os.stat(p).st_ino for p in paths]

    wall = {name: [] for name in writers}
    cpu = {name: [] for name in writers}
    peak = {name: 0 for name in writers}
    order = list(writers)
    for _ in range(args.rounds):
        random.shuffle(order)
        for name in order:
            result = subprocess.run([run_each, lists[name]] + writers[name]("{}"),
                                    capture_output=True, text=True, check=True)
            seconds, cpu_seconds, kib, failures = result.stdout.split()
            if int(failures):
                sys.exit(f"{name} failed {failures} times on {label}")
            wall[name].append(float(seconds) / args.files)
            cpu[name].append(float(cpu_seconds) / args.files)
            peak[name] = max(peak[name], int(kib))

    def ratio(name, to):
        return statistics.median(t / b for t, b in zip(wall[name], wall[to]))

    for name in writers:
        kept = [os.stat(p).st_ino for p in open(lists[name]).read().splitlines()] == inodes[name]
        print(f"{label:<11} {name:<16} {statistics.median(wall[name]) * 1000:7.2f} "
              f"{statistics.median(cpu[name]) * 1000:7.2f} {ratio(name, 'floor+fsync'):14.2f}x "
              f"{ratio(name, 'atomic'):9.2f}x {peak[name] / 1024:9.2f}  {'kept' if kept else 'replaced'}")
    peers = [name for name in writers if not name.startswith(("floor", "atomic", "inkstamp"))]
    to_atomic = ratio('inkstamp', 'atomic')
    summary = f"inkstamp takes {to_atomic:.2f}x the atomic floor (goal: at most {ATOMIC_GOAL}x: " \
              f"{'met' if to_atomic <= ATOMIC_GOAL else 'missed'}), {ratio('inkstamp', 'floor+fsync'):.2f}x floor+fsync"
    summary += "".join(f", {ratio('inkstamp', p):.2f}x {p}" for p in peers)
    print(f"{'':<11} ({summary}; peak {peak['inkstamp'] / 1024:.2f} MiB)")
    return to_atomic


if __name__ == "__main__":
    main()
