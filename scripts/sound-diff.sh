#!/usr/bin/env bash
# Do two builds render the same sound? Builds BASE (a commit, in its own git worktree and build
# folder under $WORK) and HEAD (the working tree in $BUILD, or another commit), renders the same
# seeded draws with each build's dicewright-render -- every character, SEEDS seeds each, the
# bench signal and the drum loop, 32- and 64-bit processing -- and compares them sample by sample.
# Prints per character the largest difference relative to the render's peak and how many renders
# are bit-identical; exits 1 when a difference exceeds THRESHOLD (EXACT=1: any difference).
#
# Both builds write 32-bit float WAV files, so 64-bit processing is compared as its float output.
set -euo pipefail

BASE=${BASE:-ec68ab8}
HEAD=${HEAD:-}           # empty: the working tree
BUILD=${BUILD:-build}    # the working tree's build folder
WORK=${WORK:-build-sound-diff}
SEEDS=${SEEDS:-20}
SEED=${SEED:-1}          # the draws are the render tool's variations of this seed
LENGTH=${LENGTH:-4}      # seconds of each input
CHARACTERS=${CHARACTERS:-rhythmic space destroy drift micro}
THRESHOLD=${THRESHOLD:-1e-4}
EXACT=${EXACT:-0}
JOBS=${JOBS:-$(nproc)}
KEEP=${KEEP:-0}          # 1: keep the renders in $WORK/renders

cd "$(dirname "$0")/.."
root=$(pwd)
mkdir -p "$WORK/logs"
WORK=$(cd "$WORK" && pwd)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Builds dicewright-render (and the bundle it loads) in $2 from the sources in $1.
build_render() {
  local src=$1 dir=$2 log=$3 options=("${@:4}")
  echo "  building $dir (log: $log)"
  if ! { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${options[@]}" &&
         cmake --build "$dir" -j "$JOBS" --target dicewright-render; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "sound-diff: the build in $dir failed" >&2
    exit 2
  fi
}

# A commit's build folder: its sources in a detached worktree, kept for the next run.
build_commit() {
  local rev=$1 sha short
  sha=$(git rev-parse --verify --quiet "$rev^{commit}") || { echo "sound-diff: no commit $rev" >&2; exit 2; }
  short=${sha:0:12}
  git worktree prune
  if [ ! -e "$WORK/src-$short/.git" ]; then
    rm -rf "$WORK/src-$short"
    git worktree add --detach --quiet "$WORK/src-$short" "$sha"
  fi
  build_render "$WORK/src-$short" "$WORK/build-$short" "$WORK/logs/build-$short.log" -DTOVIK_TESTS=OFF
  built_dir="$WORK/build-$short"
  built_name="$rev ($short)"
}

echo "sound-diff: building"
build_commit "$BASE"
base_dir=$built_dir base_name=$built_name
if [ -n "$HEAD" ]; then
  build_commit "$HEAD"
  head_dir=$built_dir head_name=$built_name
else
  build_render "$root" "$BUILD" "$WORK/logs/build-working-tree.log"
  head_dir=$(cd "$BUILD" && pwd)
  head_name="the working tree ($(git describe --always --dirty))"
fi

renders="$WORK/renders"
rm -rf "$renders"
mkdir -p "$renders/base" "$renders/head"
python3 scripts/sound-diff.py bench-signal "$renders/bench.wav" "$LENGTH"

# One job per build, character, input and precision: SEEDS renders in one process.
render_group() {
  local side=$1 character=$2 signal=$3 bits=$4 dir input=() precision=()
  dir=$([ "$side" = base ] && echo "$base_dir" || echo "$head_dir")
  [ "$signal" = bench ] && input=("$renders/bench.wav") || input=(--signal drums --length "$LENGTH")
  [ "$bits" = 64 ] && precision=(--double)
  local out="$renders/$side/$signal-$bits"
  mkdir -p "$out"
  if ! "$dir/tools/dicewright-render" --bundle "$dir/Tovik Dicewright.vst3" --character "$character" \
      --seed "$SEED" --variations "$SEEDS" "${precision[@]}" "${input[@]}" "$out/out.wav" \
      >"$out/$character.txt" 2>"$out/$character.err"; then
    echo "sound-diff: rendering $side $character $signal $bits-bit failed:" >&2
    cat "$out/$character.err" >&2
    return 255 # stops xargs
  fi
}
export -f render_group
export renders base_dir head_dir SEED SEEDS LENGTH

jobs=()
for side in base head; do
  for character in $CHARACTERS; do
    for signal in bench drums; do
      for bits in 32 64; do
        jobs+=("$side $character $signal $bits")
      done
    done
  done
done
echo "sound-diff: rendering ${#jobs[@]} groups of $SEEDS draws ($LENGTH s each, $JOBS at a time)"
started=$SECONDS
printf '%s\n' "${jobs[@]}" | xargs -P "$JOBS" -L 1 bash -c 'render_group "$@"' _
echo "sound-diff: rendered in $((SECONDS - started)) s"

echo
echo "sound-diff: base $base_name against head $head_name"
echo "  seeds: $SEEDS variations of seed $SEED per character; inputs: the bench signal and the drum loop, $LENGTH s"
echo
compare=(--threshold "$THRESHOLD" --order "$CHARACTERS")
[ "$EXACT" = 1 ] && compare+=(--exact)
status=0
python3 scripts/sound-diff.py compare "$renders/base" "$renders/head" "${compare[@]}" || status=$?
[ "$KEEP" = 1 ] || rm -rf "$renders"
exit "$status"
