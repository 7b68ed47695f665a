#!/usr/bin/env bash
# Tags copies of the shipped samples and shows what independent readers see.
#
#   samples/demo.sh BUILD_DIR
#
# Every samples/tags/<kind>.ini is one demo step. Its first line is a comment
# naming the audio sample to tag ("; sample: sample.mp3"); the step copies
# that sample and the cover into demo-out/, runs inkstamp there, lists the
# tag with mutagen, and extracts the cover with lumafetch when it is built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
out="$top/demo-out"
rm -rf "$out"
mkdir -p "$out"
cp "$top/samples/cover.jpg" "$out/"

for ini in "$top"/samples/tags/*.ini; do
  kind=$(basename "$ini" .ini)
  sample=$(sed -n '1s/^; *sample: *//p' "$ini")
  audio="$out/$kind-${sample}"
  cp "$top/samples/$sample" "$audio"
  cp "$ini" "$out/$kind.ini"
  echo "=== $kind: tagging $(basename "$audio")"
  (cd "$out" && "$build/inkstamp/inkstamp" "$kind.ini" "$(basename "$audio")") || echo "(inkstamp ended with $?)"
  echo "--- what mutagen reads"
  if [ "$kind" = apev2 ]; then
    /usr/bin/python3 "$top/tests/tools/ape_items.py" "$audio" || true
  else
    /usr/bin/python3 "$top/tests/tools/show_tags.py" "$audio" || true
  fi
  if [ -x "$build/lumafetch/lumafetch" ]; then
    echo "--- lumafetch extracts the cover"
    # The first argument is a free label; then the source and the base name.
    (cd "$out" && "$build/lumafetch/lumafetch" extract "$(basename "$audio")" "./$kind-cover") || true
    ls -l "$out/$kind-cover".* 2>/dev/null || true
  fi
  echo
done
