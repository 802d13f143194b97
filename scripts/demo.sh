#!/usr/bin/env bash
# Converts the bundled sample to MP4, FLV and ASF under out/ and shows what
# was made.
set -euo pipefail
build=${1:-build}
cli="$build/tools/vintrel/vintrel"
sample=$(ls examples/*.qrav 2>/dev/null | head -n 1 || true)
if [ -z "$sample" ]; then
  echo "demo: no sample in examples/ yet"
  exit 0
fi
mkdir -p out
name=$(basename "${sample%.*}")
echo "== probing $sample"
"$cli" probe "$sample" | sed -n '1p;$p'
for ext in mp4 flv asf; do
  out="out/$name.$ext"
  echo "== $sample -> $out"
  if ! "$cli" convert -q -y "$sample" -o "$out"; then
    echo "demo: converting to $ext failed"
    continue
  fi
  if command -v ffprobe >/dev/null; then
    ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,sample_rate:format=duration,size \
      -of compact=p=0 "$out" || true
  else
    ls -l "$out"
  fi
done
echo "== the tool is $cli; 'make install PREFIX=DIR' puts it in DIR/bin"
