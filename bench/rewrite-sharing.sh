#!/usr/bin/env bash
# Times saves that rewrite a whole large file, on an XFS image (where the
# kernel can share the moved audio's blocks with the old file) and on the
# ext4 disk the repository lives on (where every block is copied), against
# a durable copy of the same file and against the peers, round by round in
# one session.
#
#   bench/rewrite-sharing.sh [BUILD_DIR] [MEGABYTES] [ROUNDS]
#
# BUILD_DIR defaults to build/release (built when missing), MEGABYTES
# (default 300) is the size of each generated file, ROUNDS (default 5) the
# number of rounds. Three rewrites, each given a 1 MB PNG cover and the
# values of samples/tags/<kind>.ini: a FLAC file without room for the cover,
# an MP3 file that gets its first ID3v2 tag, a fast-start M4A (moov in front
# of mdat). The XFS part needs root (it makes a sparse 4 GiB image in the
# work folder and mounts it on a loop device) and mkfs.xfs (xfsprogs); where
# either is missing or the mount fails it is skipped with a message. Needs
# ffmpeg; metaflac, mutagen (python3-mutagen), AtomicParsley and id3v2 are
# timed when installed.
#
# Every writer works on a fresh copy of the file, made untimed just before
# its run and flushed with `sync FILE`; the copy stays in the page cache, so
# every writer reads warm data. The order of the writers turns by one each
# round. The floor is a durable copy: `cp --reflink=never`, `sync` of the
# copy, `mv` over the file; on XFS also a shared one (`cp --reflink=always`)
# and the durable write of the cover alone to a new file, the least a save
# that adds it can cost there.
# The goals: on XFS a rewrite within 30 ms, on ext4 within 1.1 times the
# durable copy. None of the peers flushes the file to the disk; inkstamp
# does before its rename.
set -euo pipefail
export LC_ALL=C
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
megabytes=${2:-300}
rounds=${3:-5}
[ -x "$build/inkstamp/inkstamp" ] || make -C "$top" build-release >/dev/null
build=$(cd "$build" && pwd)
inkstamp=$build/inkstamp/inkstamp
command -v ffmpeg >/dev/null || { echo "needs ffmpeg" >&2; exit 2; }

work=""
mnt=""
cleanup() {
  if [ -n "$mnt" ] && mountpoint -q "$mnt"; then
    umount "$mnt" 2>/dev/null || umount -l "$mnt" || true  # the loop device goes with the mount
  fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# On the disk the repository lives on, not in a RAM folder.
mkdir -p "$top/build"
work=$(mktemp -d "$top/build/bench-rewrites.XXXXXX")
cd "$work"

# --- the files -------------------------------------------------------------
echo "making the files (${megabytes} MB each)..."
mkdir src
ffmpeg -nostdin -v error -f lavfi -i "color=c=gray:s=600x600,noise=alls=100:allf=t" -frames:v 1 cover.png
# FLAC of white noise: ten seconds give the rate, then the length.
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=d=10:c=white:r=44100" -ac 2 -c:a flac -compression_level 0 rate.flac
seconds=$(( megabytes * 1048576 * 10 / $(stat -c %s rate.flac) ))
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=d=$seconds:c=white:r=44100" -ac 2 \
  -c:a flac -compression_level 0 src/big.flac
# MP3 and M4A: a minute of noise looped by stream copy up to the size.
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=d=60:c=white:r=44100" -ac 2 -c:a libmp3lame -b:a 320k \
  -write_xing 0 -id3v2_version 0 piece.mp3
ffmpeg -nostdin -v error -stream_loop $(( megabytes * 1048576 / $(stat -c %s piece.mp3) - 1 )) -i piece.mp3 \
  -c copy -write_xing 0 -id3v2_version 0 src/big.mp3
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=d=60:c=pink:r=44100" -ac 2 -c:a aac -b:a 320k piece.m4a
ffmpeg -nostdin -v error -stream_loop $(( megabytes * 1048576 / $(stat -c %s piece.m4a) - 1 )) -i piece.m4a \
  -c copy -movflags +faststart src/big.m4a
rm rate.flac piece.mp3 piece.m4a
kinds=(flac mp3 m4a)
declare -A ini=([flac]=flac [mp3]=id3v2 [m4a]=mp4)
for kind in "${kinds[@]}"; do
  sed "s|^Cover=.*|Cover=$work/cover.png|" "$top/samples/tags/${ini[$kind]}.ini" > "tags.$kind.ini"
done

# The values of a tags file's [tag] section, first occurrence of a key wins.
declare -A val
load_values() {
  val=()
  local line key in_tag=0
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    case $line in
      '['*) if [ "${line,,}" = "[tag]" ]; then in_tag=1; else in_tag=0; fi ;;
      ';'* | '') ;;
      *=*)
        key=${line%%=*}
        if [ $in_tag = 1 ] && [ -z "${val[$key]+set}" ]; then val[$key]=${line#*=}; fi ;;
    esac
  done < "$1"
}

# --- the writers -----------------------------------------------------------
cc -O2 -static -o run_each "$top/bench/run_each.c" 2>/dev/null || cc -O2 -o run_each "$top/bench/run_each.c"

python=""
for p in /usr/bin/python3 python3; do
  if command -v "$p" >/dev/null && "$p" -c 'import mutagen' 2>/dev/null; then python=$p; break; fi
done
cat > mutagen_save.py <<'EOF'
"""mutagen_save.py KIND FILE COVER KEY=VALUE...: saves the values and the
cover as a tagger would. mutagen_save.py check KIND FILE: prints the byte
length of the first picture that mutagen reads, or 0."""
import sys
import mutagen


def check(kind, path):
    f = mutagen.File(path)
    if kind == "flac":
        pictures = [p.data for p in f.pictures]
    elif kind == "mp3":
        pictures = [frame.data for frame in f.tags.getall("APIC")] if f.tags else []
    else:
        pictures = [bytes(c) for c in (f.tags or {}).get("covr", [])]
    print(len(pictures[0]) if pictures else 0)


def save(kind, path, cover, values):
    data = open(cover, "rb").read()
    v = dict(item.split("=", 1) for item in values)
    if kind == "flac":
        from mutagen.flac import FLAC, Picture
        names = {"Title": "TITLE", "Artist": "ARTIST", "Album": "ALBUM", "Genre": "GENRE", "Date": "DATE",
                 "TrackNo": "TRACKNUMBER", "TrackTotal": "TRACKTOTAL", "DiscNo": "DISCNUMBER",
                 "DiscTotal": "DISCTOTAL", "Comment": "COMMENT", "AlbumArtist": "ALBUMARTIST",
                 "Composer": "COMPOSER", "NameSort": "TITLESORT", "ArtistSort": "ARTISTSORT",
                 "AlbumArtistSort": "ALBUMARTISTSORT", "AlbumSort": "ALBUMSORT"}
        f = FLAC(path)
        f.delete()
        for key, value in v.items():
            f[names.get(key, key)] = value
        picture = Picture()
        picture.type, picture.mime, picture.data = 3, "image/png", data
        picture.width, picture.height, picture.depth = 600, 600, 24
        f.add_picture(picture)
        f.save()
    elif kind == "mp3":
        from mutagen import id3
        frames = {"Title": id3.TIT2, "Artist": id3.TPE1, "Album": id3.TALB, "Genre": id3.TCON, "Date": id3.TDRC,
                  "AlbumArtist": id3.TPE2, "Composer": id3.TCOM, "NameSort": id3.TSOT, "ArtistSort": id3.TSOP,
                  "AlbumArtistSort": id3.TSO2, "AlbumSort": id3.TSOA}
        tag = id3.ID3()
        for key, value in v.items():
            if key in frames:
                tag.add(frames[key](encoding=3, text=value))
            elif key.startswith("REPLAYGAIN_"):
                tag.add(id3.TXXX(encoding=3, desc=key, text=value))
        tag.add(id3.TRCK(encoding=3, text=f"{v['TrackNo']}/{v['TrackTotal']}"))
        tag.add(id3.TPOS(encoding=3, text=f"{v['DiscNo']}/{v['DiscTotal']}"))
        tag.add(id3.COMM(encoding=3, lang="eng", desc="", text=v["Comment"]))
        tag.add(id3.APIC(encoding=3, mime="image/png", type=3, desc="", data=data))
        tag.save(path)
    else:
        from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
        atoms = {"Title": "\xa9nam", "Artist": "\xa9ART", "Album": "\xa9alb", "Genre": "\xa9gen", "Date": "\xa9day",
                 "Comment": "\xa9cmt", "AlbumArtist": "aART", "Composer": "\xa9wrt", "NameSort": "sonm",
                 "ArtistSort": "soar", "AlbumArtistSort": "soaa", "AlbumSort": "soal"}
        f = MP4(path)
        if f.tags is None:
            f.add_tags()
        for key, value in v.items():
            if key in atoms:
                f.tags[atoms[key]] = [value]
            elif key.startswith("REPLAYGAIN_"):
                f.tags["----:com.apple.iTunes:" + key] = [MP4FreeForm(value.encode())]
        f.tags["trkn"] = [(int(v["TrackNo"]), int(v["TrackTotal"]))]
        f.tags["disk"] = [(int(v["DiscNo"]), int(v["DiscTotal"]))]
        f.tags["covr"] = [MP4Cover(data, imageformat=MP4Cover.FORMAT_PNG)]
        f.save()


if sys.argv[1] == "check":
    check(sys.argv[2], sys.argv[3])
else:
    save(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
EOF

# The writers of a kind, in the order of the first round.
writers_of() {  # FS KIND
  local list=(durable-copy)
  [ "$1" = xfs ] && list+=(shared-copy cover-write)
  list+=(inkstamp)
  case $2 in
    flac) command -v metaflac >/dev/null && list+=(metaflac) ;;
    mp3) command -v id3v2 >/dev/null && list+=(id3v2) ;;
    m4a) command -v AtomicParsley >/dev/null && list+=(AtomicParsley) ;;
  esac
  [ -n "$python" ] && list+=(mutagen)
  echo "${list[@]}"
}

# The command line of a writer that runs as one program; "{}" is the file.
command_of() {  # WRITER KIND -> array cmd
  load_values "tags.$2.ini"
  case $1 in
    inkstamp) cmd=("$inkstamp" "tags.$2.ini" "{}") ;;
    metaflac)
      cmd=(metaflac --remove-all-tags
        "--set-tag=TITLE=${val[Title]}" "--set-tag=ARTIST=${val[Artist]}" "--set-tag=ALBUM=${val[Album]}"
        "--set-tag=GENRE=${val[Genre]}" "--set-tag=DATE=${val[Date]}" "--set-tag=TRACKNUMBER=${val[TrackNo]}"
        "--set-tag=TRACKTOTAL=${val[TrackTotal]}" "--set-tag=DISCNUMBER=${val[DiscNo]}"
        "--set-tag=DISCTOTAL=${val[DiscTotal]}" "--set-tag=COMMENT=${val[Comment]}"
        "--set-tag=ALBUMARTIST=${val[AlbumArtist]}" "--set-tag=COMPOSER=${val[Composer]}"
        "--set-tag=TITLESORT=${val[NameSort]}" "--set-tag=ARTISTSORT=${val[ArtistSort]}"
        "--set-tag=ALBUMARTISTSORT=${val[AlbumArtistSort]}" "--set-tag=ALBUMSORT=${val[AlbumSort]}"
        "--set-tag=REPLAYGAIN_TRACK_GAIN=${val[REPLAYGAIN_TRACK_GAIN]}"
        "--set-tag=REPLAYGAIN_TRACK_PEAK=${val[REPLAYGAIN_TRACK_PEAK]}"
        "--import-picture-from=$work/cover.png" "{}") ;;
    id3v2)  # cannot add pictures, nor the sort names and ReplayGain values: text only
      cmd=(id3v2 -2 -t "${val[Title]}" -a "${val[Artist]}" -A "${val[Album]}" --TCON "${val[Genre]}"
        -y "${val[Date]}" -T "${val[TrackNo]}/${val[TrackTotal]}" --TPOS "${val[DiscNo]}/${val[DiscTotal]}"
        -c "${val[Comment]}" --TPE2 "${val[AlbumArtist]}" --TCOM "${val[Composer]}" "{}") ;;
    AtomicParsley)
      cmd=(AtomicParsley "{}" --title "${val[Title]}" --artist "${val[Artist]}" --album "${val[Album]}"
        --genre "${val[Genre]}" --year "${val[Date]}" --tracknum "${val[TrackNo]}/${val[TrackTotal]}"
        --disk "${val[DiscNo]}/${val[DiscTotal]}" --comment "${val[Comment]}"
        --albumArtist "${val[AlbumArtist]}" --composer "${val[Composer]}"
        --sortOrder name "${val[NameSort]}" --sortOrder artist "${val[ArtistSort]}"
        --sortOrder albumartist "${val[AlbumArtistSort]}" --sortOrder album "${val[AlbumSort]}"
        --rDNSatom "${val[REPLAYGAIN_TRACK_GAIN]}" name=REPLAYGAIN_TRACK_GAIN domain=com.apple.iTunes
        --rDNSatom "${val[REPLAYGAIN_TRACK_PEAK]}" name=REPLAYGAIN_TRACK_PEAK domain=com.apple.iTunes
        --artwork "$work/cover.png" --overWrite) ;;
    mutagen)
      local key pairs=()
      for key in "${!val[@]}"; do [ "$key" = Cover ] || pairs+=("$key=${val[$key]}"); done
      cmd=("$python" "$work/mutagen_save.py" "$2" "{}" "$work/cover.png" "${pairs[@]}") ;;
  esac
}

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# Runs one writer on FILE; sets us (wall time, microseconds) and peak (KiB,
# "-" for the copies).
run_writer() {  # WRITER KIND FILE
  local t0
  case $1 in
    durable-copy | shared-copy)
      local reflink=never
      [ "$1" = shared-copy ] && reflink=always
      t0=$(now_us)
      cp --reflink=$reflink "$3" "$3.tmp"
      sync "$3.tmp"
      mv "$3.tmp" "$3"
      us=$(( $(now_us) - t0 ))
      peak=- ;;
    cover-write)  # the least that a durable save of the new metadata costs
      t0=$(now_us)
      cp cover.png "$3.cover"
      sync "$3.cover"
      us=$(( $(now_us) - t0 ))
      peak=-
      rm "$3.cover" ;;
    *)
      command_of "$1" "$2"
      echo "$3" > list
      read -r wall _ peak failures < <(./run_each list "${cmd[@]}")
      if [ "$failures" != 0 ]; then
        echo "$1 failed on $3:" >&2
        "${cmd[@]/#\{\}/$3}" >&2 || true
        exit 1
      fi
      us=$(awk -v w="$wall" 'BEGIN { printf "%d", w * 1000000 }') ;;
  esac
}

fresh_copy() {  # SOURCE TARGET: a real copy, flushed, left in the page cache
  cp --reflink=never "$1" "$2"
  sync "$2"
}

free_bytes() {
  local blocks size
  sync -f "$1"
  read -r blocks size < <(stat -f -c '%a %S' "$1")
  echo $(( blocks * size ))
}

results=$work/results
: > "$results"
notes=()

bench_fs() {  # FS DIR
  local fs=$1 dir=$2 kind writer r i n list
  mkdir -p "$dir/src"
  for kind in "${kinds[@]}"; do
    [ "$dir/src" = "$work/src" ] || cp "$work/src/big.$kind" "$dir/src/"
  done
  for r in $(seq "$rounds"); do
    echo "  $fs: round $r of $rounds"
    for kind in "${kinds[@]}"; do
      read -r -a list <<< "$(writers_of "$fs" "$kind")"
      n=${#list[@]}
      for i in $(seq 0 $(( n - 1 ))); do
        writer=${list[$(( (i + r - 1) % n ))]}
        fresh_copy "$dir/src/big.$kind" "$dir/target.$kind"
        run_writer "$writer" "$kind" "$dir/target.$kind"
        echo "$fs $kind $writer $r $us $peak" >> "$results"
        rm -f "$dir/target.$kind"
      done
    done
  done
}

# On XFS: the free space that one save takes while a hard link keeps the
# old file, and whether mutagen reads the cover back from inkstamp's file.
space_of_saves() {  # DIR
  local dir=$1 kind writer before after old_size picture
  for kind in "${kinds[@]}"; do
    local parts=()
    for writer in durable-copy shared-copy inkstamp; do
      fresh_copy "$dir/src/big.$kind" "$dir/target.$kind"
      ln "$dir/target.$kind" "$dir/kept.$kind"
      old_size=$(stat -c %s "$dir/target.$kind")
      before=$(free_bytes "$dir")
      run_writer "$writer" "$kind" "$dir/target.$kind"
      after=$(free_bytes "$dir")
      parts+=("$writer $(( (before - after) / 1024 )) KiB")
      if [ "$writer" = inkstamp ]; then
        parts[-1]+=" (the file grew by $(( ($(stat -c %s "$dir/target.$kind") - old_size) / 1024 )) KiB)"
        if [ -n "$python" ]; then
          picture=$("$python" mutagen_save.py check "$kind" "$dir/target.$kind")
          [ "$picture" = "$(stat -c %s cover.png)" ] || parts[-1]+=" COVER NOT READ BACK BY MUTAGEN"
        fi
      fi
      rm -f "$dir/target.$kind" "$dir/kept.$kind"
    done
    printf '  %s: %s' "$kind" "${parts[0]}"
    printf ', %s' "${parts[@]:1}"
    echo
  done
}

# --- the file systems ------------------------------------------------------
echo "file sizes: flac $(stat -c %s src/big.flac), mp3 $(stat -c %s src/big.mp3), m4a $(stat -c %s src/big.m4a)" \
  "bytes; cover $(stat -c %s cover.png) bytes; $rounds rounds"

xfs_skip=""
if [ "$(id -u)" != 0 ]; then
  xfs_skip="needs root to mount an image"
elif ! command -v mkfs.xfs >/dev/null; then
  xfs_skip="no mkfs.xfs (xfsprogs)"
else
  truncate -s 4G xfs.img
  mkfs.xfs -q -m reflink=1 xfs.img 2>/dev/null || mkfs.xfs -q -f xfs.img
  mkdir xfs
  if mount -o loop xfs.img xfs 2>mount.err; then
    mnt=$work/xfs
  else
    xfs_skip="cannot mount the image on a loop device: $(head -1 mount.err)"
  fi
fi
if [ -n "$xfs_skip" ]; then
  echo "XFS: skipped ($xfs_skip)"
else
  reflink=$(xfs_info "$mnt" 2>/dev/null | grep -o 'reflink=[01]' || echo "reflink=?")
  echo "xfs: 4 GiB sparse image on a loop device, block $(stat -f -c %S "$mnt") bytes, $reflink"
  bench_fs xfs "$mnt"
  echo "  xfs: free space taken by one save while a hard link keeps the old file"
  space_of_saves "$mnt" | tee -a space
fi

ext=$(stat -f -c %T "$work")
case $ext in
  ext2/ext3) ext=ext4 ;;  # stat names ext4 so too
  *) notes+=("the repository's disk is $ext, not ext2/3/4: the rows marked $ext are measured there") ;;
esac
echo "$ext: $work"
bench_fs "$ext" "$work"

# --- the table -------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%s", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo
echo "ms: median wall time of $rounds rounds (min-max: the fastest and slowest round);" \
  "x_copy: median of the per-round ratios to the durable copy"
printf '%-5s %-5s %-14s %8s %15s %7s %9s  %s\n' fs kind writer ms min-max x_copy peak_KiB note
for fs in $(awk '{ print $1 }' "$results" | uniq); do
  for kind in "${kinds[@]}"; do
    while read -r writer; do
      awk -v f="$fs" -v k="$kind" -v w="$writer" '$1 == f && $2 == k && $3 == w { print $5 / 1000 }' "$results" |
        sort -g > "$work/times"
      ms=$(median < "$work/times")
      spread=$(awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.1f-%.1f", low, high }' "$work/times")
      ratio=$(awk -v f="$fs" -v k="$kind" -v w="$writer" '
        $1 == f && $2 == k && $3 == "durable-copy" { copy[$4] = $5 }
        $1 == f && $2 == k && $3 == w { mine[$4] = $5 }
        END { for (r in mine) print mine[r] / copy[r] }' "$results" | median)
      peak=$(awk -v f="$fs" -v k="$kind" -v w="$writer" '$1 == f && $2 == k && $3 == w { print $6 }' "$results" |
        sort -g | tail -1)
      note=""
      case $writer in
        durable-copy) note="cp --reflink=never, sync, mv" ;;
        shared-copy) note="cp --reflink=always, sync, mv" ;;
        cover-write) note="cp of the cover to a new file, sync" ;;
        inkstamp)
          if [ "$fs" = xfs ]; then
            note=$(awk -v m="$ms" 'BEGIN { print "goal: at most 30 ms: " (m <= 30 ? "met" : "missed") }')
          else
            note=$(awk -v x="$ratio" 'BEGIN { print "goal: at most 1.1x the copy: " (x <= 1.1 ? "met" : "missed") }')
          fi ;;
        id3v2) note="text only (cannot add pictures); no fsync" ;;
        mutagen) note="edits the file in place; no fsync" ;;
        *) note="no fsync" ;;
      esac
      printf '%-5s %-5s %-14s %8.1f %15s %7.2f %9s  %s\n' "$fs" "$kind" "$writer" "$ms" "$spread" "$ratio" "$peak" "$note"
    done < <(awk -v f="$fs" -v k="$kind" '$1 == f && $2 == k && !seen[$3]++ { print $3 }' "$results")
  done
done
if [ -n "$xfs_skip" ]; then echo "xfs: skipped ($xfs_skip)"; else echo "xfs, free space taken by one save:"; cat space; fi
for note in "${notes[@]}"; do echo "note: $note"; done
