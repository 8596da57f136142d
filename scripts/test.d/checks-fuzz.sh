#!/usr/bin/env bash
# Fuzzes the parsers of what a sender sends (metadata items, now-playing property lists): a separate
# clang build with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, each target run for a
# bounded time from a seed corpus. Fails on a crash, a leak, a time-out or a sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
seconds=${TUNDRA_FUZZ_SECONDS:-30}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTUNDRA_BUILD_FUZZ=ON -DTUNDRA_BUILD_TESTS=OFF -DTUNDRA_BUILD_BENCH=OFF >/dev/null </dev/null
cmake --build "$build" --target fuzz_metadata_items fuzz_now_playing fuzz_seeds </dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$build/fuzz/fuzz_seeds" "$work/seeds-metadata_items" "$work/seeds-now_playing" \
  "$root/tests/fixtures/airplay1-session.meta"

# Both targets at once: the run stays within about the time of one.
targets=(metadata_items now_playing)
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus-$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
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
