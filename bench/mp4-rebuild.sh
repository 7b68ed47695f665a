#!/usr/bin/env bash
# Times the rebuild of a large fast-start M4A (moov in front of mdat) that
# gets a 1 MiB cover, against a durable copy of the same file (cp, then sync
# of the copy, then mv), in the same session and interleaved round by round;
# then a small retag of the rebuilt file, which must go in place.
#
#   bench/mp4-rebuild.sh [BUILD_DIR] [SIZE_MB] [ROUNDS]
#
# Prints per round the wall time of both, the ratio (inkstamp / durable
# copy), inkstamp's peak resident memory, and for the retag its time, the
# number of write calls and bytes it wrote and whether the inode was kept.
# It ends with 1 when the median ratio is above 1.1, the peak memory above
# 5 MiB plus twice the cover, or the retag was not in place.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/release}" && pwd)
size_mb=${2:-300}
rounds=${3:-5}
inkstamp="$build/inkstamp/inkstamp"
[ -x "$inkstamp" ] || { echo "no inkstamp in $build (make build-release)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mp4-rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A minute of AAC at 320 kb/s, looped by stream copy up to the size, with
# moov moved to the front.
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=d=60:c=pink:r=44100" -ac 2 -c:a aac -b:a 320k minute.m4a
loops=$(( size_mb * 1024 * 1024 / $(stat -c %s minute.m4a) ))
ffmpeg -nostdin -v error -stream_loop "$loops" -i minute.m4a -c copy -movflags +faststart big.m4a
cover_bytes=$((1024 * 1024))
{ printf '\xff\xd8\xff\xe0'; head -c $((cover_bytes - 4)) /dev/urandom; } > cover.jpg
printf '[taginfo]\ntype=mp4\n[tag]\nTitle=Long Noise\nArtist=Pink\nAlbum=Bench\nCover=cover.jpg\n' > cover.ini
printf '[taginfo]\ntype=mp4\n[tag]\nTitle=Long Noise\nArtist=Pink\nAlbum=Bench\nTrackNo=1\n' > text1.ini
printf '[taginfo]\ntype=mp4\n[tag]\nTitle=Long Noise, again\nArtist=Pink\nAlbum=Bench\nTrackNo=2\n' > text2.ini
echo "file: $(stat -c %s big.m4a) bytes, cover: $cover_bytes bytes, rounds: $rounds"

now() { date +%s.%N; }
ratios=()
peak_kb=0
printf '%-6s %10s %10s %7s %10s\n' round copy_s inkstamp_s ratio peak_kib
for r in $(seq 1 "$rounds"); do
  cp big.m4a a.m4a && cp big.m4a b.m4a && sync
  t0=$(now); cp b.m4a b.copy && sync b.copy && mv b.copy b.moved; t1=$(now)
  /usr/bin/time -f %M -o rss "$inkstamp" cover.ini a.m4a > out || { cat out; exit 1; }
  t2=$(now)
  rss=$(cat rss)
  copy=$(echo "$t1 - $t0" | bc -l); ink=$(echo "$t2 - $t1" | bc -l); ratio=$(echo "$ink / $copy" | bc -l)
  ratios+=("$ratio")
  [ "$rss" -gt "$peak_kb" ] && peak_kb=$rss
  printf '%-6s %10.3f %10.3f %7.3f %10s\n' "$r" "$copy" "$ink" "$ratio" "$rss"
  rm -f b.moved a.m4a b.m4a
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
limit_kb=$(( 5 * 1024 + 2 * cover_bytes / 1024 ))
printf 'median ratio %.3f (limit 1.1), peak memory %s KiB (limit %s KiB)\n' "$median" "$peak_kb" "$limit_kb"

# A retag that fits: the first text-only save rebuilds the file and leaves
# room; the second goes in place.
cp big.m4a c.m4a && sync
"$inkstamp" text1.ini c.m4a > /dev/null
inode=$(stat -c %i c.m4a); size=$(stat -c %s c.m4a)
t0=$(now)
if command -v strace > /dev/null; then
  strace -f -qq -e trace=write,pwrite64,pwritev,pwritev2 -o trace "$inkstamp" text2.ini c.m4a > /dev/null
else
  "$inkstamp" text2.ini c.m4a > /dev/null
fi
t1=$(now)
kept=no
[ "$(stat -c %i c.m4a)" = "$inode" ] && [ "$(stat -c %s c.m4a)" = "$size" ] && kept=yes
if [ -f trace ]; then
  # Writes to the file, not the console lines on standard output (fd 1).
  writes=$(grep -v -E '^[0-9]+ +write\(1,' trace | grep -c -E 'write|pwrite' || true)
  bytes=$(grep -v -E '^[0-9]+ +write\(1,' trace | grep -E 'write|pwrite' | sed -E 's/.*= ([0-9]+)$/\1/' | paste -sd+ | bc)
  printf 'retag in place: %s, %.3f s (under strace), %s write calls, %s bytes\n' "$kept" "$(echo "$t1 - $t0" | bc -l)" "$writes" "${bytes:-0}"
else
  printf 'retag in place: %s, %.3f s\n' "$kept" "$(echo "$t1 - $t0" | bc -l)"
fi

status=0
awk -v m="$median" 'BEGIN {exit !(m > 1.1)}' && { echo "FAIL: the rebuild is slower than 1.1 x a durable copy"; status=1; }
[ "$peak_kb" -gt "$limit_kb" ] && { echo "FAIL: peak memory above the limit"; status=1; }
[ "$kept" = yes ] || { echo "FAIL: the retag was not in place"; status=1; }
exit $status
