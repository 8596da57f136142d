#!/usr/bin/env bash
# Fuzzes the parsers of what a sender sends (metadata items, now-playing property lists, our receiver
# program's lists) and of the library's files (FLAC blocks and tags, LRC text, the index JSON): a
# separate clang build with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, every target at
# once for a bounded time from a seed corpus. The targets check properties (a rewritten file reads back
# its tags, an index decodes to what it encodes, every list our receiver program makes is readable) and
# abort when one breaks. Fails on a crash, a leak, a time-out, a broken property or a sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
seconds=${TUNDRA_FUZZ_SECONDS:-30}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTUNDRA_BUILD_FUZZ=ON -DTUNDRA_BUILD_TESTS=OFF -DTUNDRA_BUILD_BENCH=OFF >/dev/null </dev/null
targets=(metadata_items now_playing receiver_now_playing flac_tags lyrics library_index)
cmake --build "$build" -j4 --target "${targets[@]/#/fuzz_}" fuzz_seeds </dev/null

work=$(mktemp -d)
pids=()
source "$root/scripts/lib/processes.sh"
cleanup() {
  stop_pids "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT

"$build/fuzz/fuzz_seeds" "$work/seeds-metadata_items" "$work/seeds-now_playing" \
  "$root/tests/fixtures/airplay1-session.meta"

# Seeds of the other targets: the receiver program reads the same stream as the item parser; small
# audio files of each format the library reads, the first byte picking the file's name.
cp -r "$work/seeds-metadata_items" "$work/seeds-receiver_now_playing"
mkdir -p "$work/seeds-flac_tags" "$work/seeds-lyrics" "$work/seeds-library_index"
picks=(flac 0 mp3 2 wav 3 m4a 4 aiff 5)
for ((i = 0; i < ${#picks[@]}; i += 2)); do
  format=${picks[i]}
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.05:sample_rate=8000 -ac 1 \
    -metadata title=Title -metadata artist=Artist -metadata album=Album "$work/seed.$format" </dev/null
  { printf "\\x0${picks[i + 1]}"; cat "$work/seed.$format"; } >"$work/seeds-flac_tags/$format"
done
printf '[ti:Song]\n[00:01.00]first\n[00:02.50][00:03.5]twice\n[offset:+250]\n[01:02.345]last' >"$work/seeds-lyrics/timed"
printf 'plain line\r\nanother\n' >"$work/seeds-lyrics/plain"
printf '%s' '{"categories":["Live"],"songs":[{"album":"B","appleMusicSyncedAt":1.5,"artist":"A","artworkFile":"0F6A4DE2-3C7A-4E33-9C61-6E4D6B2A1F00.jpg","categories":["Live"],"dateAdded":700000000.25,"duration":200.5,"fileSize":1234,"id":"0F6A4DE2-3C7A-4E33-9C61-6E4D6B2A1F00","recorded":true,"relativePath":"Recordings/a.flac","title":"T"}]}' \
  >"$work/seeds-library_index/one-song"

# Every target at once: the run stays within about the time of one.
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus-$target"
  TMPDIR="$work" "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$target-" -print_final_stats=1 \
    "$work/corpus-$target" "$work/seeds-$target" >"$work/$target.log" 2>&1 </dev/null &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  if [[ $status -ne 0 ]] || grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' "$work/$target.log"; then
    echo "fuzz_$target failed (status $status):"
    tail -n 80 "$work/$target.log"
    failed=1
  else
    echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') runs, no finding"
  fi
done
pids=()
exit "$failed"
