#!/usr/bin/env bash
# Times inkstamp saves on long audio files and reports the peak memory of
# each run, so that a change that reads or holds more than the metadata
# shows up as time or memory growing with the file.
#
#   bench/save-speed.sh [BUILD_DIR] [MINUTES]
#
# BUILD_DIR defaults to build/release (built when missing); MINUTES (default
# 20) is the length of the generated audio. Needs ffmpeg and GNU time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
minutes=${2:-20}
[ -x "$build/inkstamp/inkstamp" ] || make -C "$top" build-release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=$((minutes * 60))
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$seconds" -c:a libmp3lame -b:a 320k "$work/long.mp3"
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=duration=$seconds:amplitude=0.3" -ac 2 -c:a flac "$work/long.flac"
ffmpeg -nostdin -v error -f lavfi -i "testsrc=size=1000x1000" -frames:v 1 "$work/cover.jpg"

printf '%-8s %-28s %10s %10s %12s\n' kind run seconds peak_KB file_MB
for kind in id3v2:mp3 flac:flac apev2:mp3; do
  name=${kind%%:*}
  ext=${kind##*:}
  cp "$work/long.$ext" "$work/target.$ext"
  sed "s/^type=.*/type=$name/" "$top/samples/tags/apev2.ini" | sed "s|^Cover=.*|Cover=$work/cover.jpg|" > "$work/$name.ini"
  for run in "first save (adds a cover)" "second save (same tag)"; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$build/inkstamp/inkstamp" "$work/$name.ini" "$work/target.$ext" >/dev/null || true
    read -r secs kb < "$work/time"
    mb=$(( $(stat -c %s "$work/target.$ext") / 1048576 ))
    printf '%-8s %-28s %10s %10s %12s\n' "$name" "$run" "$secs" "$kb" "$mb"
  done
done
