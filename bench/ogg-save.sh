#!/usr/bin/env bash
# Times a save that gives a large Ogg Opus file a 1 MB cover (the header
# grows, so the file is rewritten and every later page renumbered) against
# a durable copy of the same file (cp, sync of the copy, mv), round by round
# in one session, and reports the peak memory of each save.
#
#   bench/ogg-save.sh [BUILD_DIR] [MEGABYTES] [ROUNDS]
#
# BUILD_DIR defaults to build/release (built when missing); MEGABYTES
# (default 300) is the size of the generated file, ROUNDS (default 5) the
# number of rounds; the median ratio is the result. Needs ffmpeg, ImageMagick's convert and GNU time. The
# aims: the save within 1.3 times the copy, peak memory under 5 MiB plus
# three times the cover.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
megabytes=${2:-300}
rounds=${3:-5}
[ -x "$build/inkstamp/inkstamp" ] || make -C "$top" build-release >/dev/null
work=$(mktemp -d "$top/bench-ogg-XXXXXX")  # on the disk the library lives on, not in a RAM folder
trap 'rm -rf "$work"' EXIT

# Stereo noise at 510 kb/s: about 3.8 MB a minute.
seconds=$(( megabytes * 600 / 32 ))
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=duration=$seconds:amplitude=0.5:sample_rate=48000" -ac 2 \
  -c:a libopus -b:a 510k "$work/source.opus"
convert -size 680x680 xc: +noise Random -quality 97 "$work/cover.jpg"
printf '[taginfo]\ntype=ogg\n[tag]\nTitle=Bench\nArtist=Noise\nCover=%s\n' "$work/cover.jpg" > "$work/tags.ini"
cover_kb=$(( $(stat -c %s "$work/cover.jpg") / 1024 ))
file_mb=$(( $(stat -c %s "$work/source.opus") / 1048576 ))
echo "file: $file_mb MiB, cover: $cover_kb KiB, memory aim: $(( 5 * 1024 + 3 * cover_kb )) KiB"

cat "$work/source.opus" > /dev/null  # every round starts from the page cache
ms() { date +%s%N | cut -c1-13; }
printf '%-6s %12s %12s %8s %10s\n' round copy_ms save_ms ratio peak_KB
time_copy() {
  local start
  start=$(ms)
  cp "$work/source.opus" "$work/copy.tmp"
  sync "$work/copy.tmp"
  mv "$work/copy.tmp" "$work/copy.opus"  # over the file it replaces, as the save's rename does
  copy=$(( $(ms) - start ))
}
time_save() {
  local start
  start=$(ms)
  /usr/bin/time -f '%M' -o "$work/peak" "$build/inkstamp/inkstamp" "$work/tags.ini" "$work/target.opus" >/dev/null
  save=$(( $(ms) - start ))
}
for round in $(seq "$rounds"); do
  cp "$work/source.opus" "$work/target.opus"
  cp "$work/source.opus" "$work/copy.opus"
  sync
  # Which goes first alternates, so that what one leaves behind (dirty
  # pages, freed blocks) weighs on both alike.
  if [ $((round % 2)) = 1 ]; then time_copy; time_save; else time_save; time_copy; fi
  printf '%-6s %12s %12s %8s %10s\n' "$round" "$copy" "$save" "$(awk "BEGIN { printf \"%.2f\", $save / $copy }")" \
    "$(cat "$work/peak")"
  echo "$save $copy" >> "$work/ratios"
done
awk '{ print $1 / $2 }' "$work/ratios" | sort -n | awk '{ r[NR] = $1 } END { printf "median ratio: %.2f (aim: at most 1.30)\n", r[int((NR + 1) / 2)] }'
