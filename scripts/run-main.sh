#!/usr/bin/env bash
# The main job: builds, makes a sample clip, probes it, saves a frame in each base look, exports and trims it.
# Results go to out/main/ (BRAW_OUT overrides); every step prints what the program answered. It builds into
# build-main/ (BRAW_BUILD overrides), apart from the tests' build/, so that neither changes the other's options.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BRAW_BUILD:-$root/build-main}"
out="${BRAW_OUT:-$root/out/main}"
failed=0

"$root/scripts/build.sh" "$build" -DBRAW_TESTS=OFF -DBRAW_BENCH=OFF || exit 1
helper="$build/bin/brawhelper"
brawclip="$build/bin/brawclip"
rm -rf "$out"
mkdir -p "$out"
clip="$out/sample.braw"

# Runs one step, shows its command and answer, and counts it when it fails.
step() {
  local title="$1"
  shift
  echo
  echo "== $title"
  echo "\$ $*"
  "$@"
  local status=$?
  echo "(exit status $status)"
  [ $status -eq 0 ] || failed=$((failed + 1))
  return 0
}

# The interactive mode as the editor drives it: one save command, then the end of input.
save_frame() {
  local look="$1" frame="$2" picture="$3" answer status
  answer="$(printf '{"frame":%d,"save":"%s"}\n' "$frame" "$picture" | "$helper" "$clip" "$look")"
  status=$?
  # The first line is the whole clip description; its start is enough here.
  printf '%s\n' "$answer" | cut -c1-200
  [ $status -eq 0 ] && grep -q '^{"saved":true}$' <<<"$answer"
}

# Recorded in the sensor's log gamma, so that the camera's own look differs from the other three.
step "Make a sample clip (1920x1080, 24 fps, 48 frames, sound, gyroscope)" \
  "$brawclip" make "$clip" --size 1920x1080 --fps 24 --frames 48 --audio --gyro 1000:2000:3 \
  --gamma "Stand-in Sensor Log"
step "What the clip holds" "$brawclip" info "$clip"
step "Probe" "$helper" --probe "$clip"
for look in camera extended film video; do
  step "Frame 12 in the '$look' look, saved as PNG" save_frame "$look" 12 "$out/frame-$look.png"
done
if [ -f "$out/frame-camera.png" ] && [ -f "$out/frame-video.png" ]; then
  step "The four looks side by side" ffmpeg -v error -y \
    -i "$out/frame-camera.png" -i "$out/frame-extended.png" -i "$out/frame-film.png" -i "$out/frame-video.png" \
    -filter_complex "[0][1][2][3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0,scale=960:-2" \
    -pix_fmt rgb24 -frames:v 1 "$out/looks.png"
fi
step "Export through the encoder bridge (ProRes 4:2:2 HQ with the clip's sound)" \
  "$helper" --ffmpeg film -y -v error -i "$clip" -map 0:v -map 0:a -c:v prores_ks -profile:v 3 \
  -pix_fmt yuv422p10le -c:a pcm_s16le "$out/sample.mov"
if [ -f "$out/sample.mov" ]; then
  step "What the export holds" ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames \
    -of compact "$out/sample.mov"
fi
step "Trim the first 1.5 seconds" "$helper" --trim "$clip" "$out/trimmed.braw" 1.5
if [ -f "$out/trimmed.braw" ]; then
  step "Probe the trimmed clip" "$helper" --probe "$out/trimmed.braw"
fi

echo
echo "Results in $out:"
ls -l "$out"
if [ $failed -ne 0 ]; then
  echo "$failed step(s) failed; their answers are above."
  exit 1
fi
echo "Every step succeeded."
