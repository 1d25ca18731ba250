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

# The interactive mode as the editor drives it: one save command, then the end of input (of the sample clip
# unless a fourth argument names another).
save_frame() {
  local look="$1" frame="$2" picture="$3" from="${4:-$clip}" answer status
  answer="$(printf '{"frame":%d,"save":"%s"}\n' "$frame" "$picture" | "$helper" "$from" "$look")"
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

# A real photograph: "seeding" by Clemens Engelhardt, CC0-1.0, from Debian's lomiri-wallpapers-16.04.
photograph=/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg
photo_clip="$out/photograph.braw"
step "Make a clip from a photograph (1920x1080, 48 frames, a slow push-in, recorded in the sensor's log)" \
  "$brawclip" make "$photo_clip" --from "$photograph" --size 1920x1080 --fps 24 --frames 48 \
  --gamma "Stand-in Sensor Log"
for look in camera extended film video; do
  step "Photograph frame 24 in the '$look' look, saved as PNG" \
    save_frame "$look" 24 "$out/photograph-$look.png" "$photo_clip"
done
panels=()
for subject in frame photograph; do
  for look in camera extended film video; do
    [ -f "$out/$subject-$look.png" ] && panels+=("$look=$out/$subject-$look.png")
  done
done
step "The four looks of the chart and of the photograph, labelled" \
  "$brawclip" sheet "$out/looks.png" --columns 4 --width 480 "${panels[@]}"
# The full-range RGB frames converted with the BT.709 matrix into limited range, and the film tagged BT.709
# (ffmpeg 5.1's ProRes encoder takes the tags from the frames, not from -colorspace).
bt709=scale=out_color_matrix=bt709:out_range=tv,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709
step "Export through the encoder bridge (ProRes 4:2:2 HQ, BT.709, with the clip's sound)" \
  "$helper" --ffmpeg film -y -v error -i "$clip" -map 0:v -map 0:a -vf "$bt709" -c:v prores_ks -profile:v 3 \
  -pix_fmt yuv422p10le -c:a pcm_s16le "$out/sample.mov"
if [ -f "$out/sample.mov" ]; then
  step "What the export holds" ffprobe -v error -show_entries \
    stream=codec_name,width,height,nb_frames,color_space,color_primaries,color_transfer,color_range \
    -of compact "$out/sample.mov"
fi
if [ -f "$photo_clip" ]; then
  step "Export the photograph's clip (ProRes 4:2:2 HQ, BT.709, video look)" \
    "$helper" --ffmpeg video -y -v error -i "$photo_clip" -vf "$bt709" -c:v prores_ks -profile:v 3 \
    -pix_fmt yuv422p10le "$out/photograph.mov"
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
