#!/usr/bin/env bash
# A song with a 10,000-line .lrc against the same song with 3 lines, in the whole program as a user has
# it: the built tundra-music on the tests' X server (OpenGL on the processor, so the program draws with
# Qt Quick's software renderer) with a private sound server (a null sink) and a session bus, a library
# of one 90-second song. Four sidecars: its 3 lines (at 1, 4 and 7 s); the same 3 lines and 9,997
# more after the song's end (the song is sung alike, only the number of lines differs); a line every
# 3 s (30 of them sung, so the view also scrolls every 3 s); and, to hold that against, the song's 30
# lines alone. Per run and per sidecar, after a double-click on the song: when its sound begins on the
# sound server, the program's CPU over 10 s of playing (a share of one core), and its resident memory
# then.
# Goals for 10,000 lines against the same song with fewer: sound within 0.1 s of it, CPU within 1.5
# times, memory within 20 MB more.
# Run by hand: bench/LongLyricsProgram.sh [runs]     (TUNDRA_BUILD names the build, default build/);
# the screens of the last run are kept in its screenshots/ folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
source "$root/bench/lib/program-bench.sh"

rate=44100
song="Tundra Quartet - Morning Light"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=90:sample_rate=$rate" -ac 2 -c:a flac \
  -metadata title="Morning Light" -metadata artist="Tundra Quartet" "$work/song.flac"
lrc_line() { printf '[%02d:%02d.00]Line %d of the morning song, the sun comes over the hill\n' $(($1 / 60)) $(($1 % 60)) "$2"; }
for i in $(seq 0 9999); do lrc_line $((1 + 3 * i)) "$i"; done >"$work/every-3s.lrc"
head -3 "$work/every-3s.lrc" >"$work/short.lrc"
head -30 "$work/every-3s.lrc" >"$work/sung.lrc"
{ cat "$work/short.lrc"; for i in $(seq 3 9999); do lrc_line $((100 + i)) "$i"; done; } >"$work/after-end.lrc"

# Resident memory of process $1 in MB.
resident_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# Seconds from the recording's start to the first sample of the recording $1 (s16, stereo) that is
# clearly sound.
sound_onset() {
  python3 - "$1" "$rate" <<'EOF'
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
for i, s in enumerate(samples):
    if abs(s) > 1000:
        print("%.3f" % (i / 2 / int(sys.argv[2])))
        break
else:
    print("nan")
EOF
}

# One run of the program with sidecar $1 (long or short), in a home of its own named $2: prints
# "onset cpu memory".
measure() {
  local home="$work/$2" library recorder started
  library="$home/Music/tundra-music"
  mkdir -p "$library"
  cp "$work/song.flac" "$library/$song.flac"
  cp "$work/$1.lrc" "$library/$song.lrc"
  start_program "$home"
  sleep 5  # the library is read and the window drawn

  # What the sound server plays, from before the double-click on the first song of the list.
  parec -d tundra_null.monitor --format=s16le --rate=$rate --channels=2 --latency-msec=10 --raw >"$work/heard-$2.raw" &
  recorder=$!
  started_pids+=("$recorder")
  until [[ $(stat -c %s "$work/heard-$2.raw" 2>/dev/null || echo 0) -gt $((rate * 4 / 2)) ]]; do sleep 0.05; done  # it records
  started=$(stat -c %s "$work/heard-$2.raw")
  xdotool mousemove --window "$window" 272 193 click --repeat 2 --delay 120 1
  sleep 3
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  # The recording from the click on: what was recorded before it is cut off.
  tail -c +$((started / 4 * 4 + 1)) "$work/heard-$2.raw" >"$work/after-click.raw"
  local onset cpu memory
  onset=$(sound_onset "$work/after-click.raw")
  cpu=$(cpu_share "$app" 10)
  memory=$(resident_mb "$app")
  mkdir -p "$TUNDRA_BUILD/screenshots"
  "$root/scripts/screenshot" "$TUNDRA_BUILD/screenshots/long-lyrics-program-$1.png" >/dev/null 2>&1 || true
  stop_program
  echo "$onset $cpu $memory"
}

# The figures of sidecar $1 against sidecar $2 (each "onset cpu memory").
compare() {
  local onset cpu memory base_onset base_cpu base_memory
  read -r onset cpu memory <"$work/$1.result"
  read -r base_onset base_cpu base_memory <"$work/$2.result"
  awk -v so="$base_onset" -v sc="$base_cpu" -v sm="$base_memory" -v lo="$onset" -v lc="$cpu" -v lm="$memory" \
      -v name="$1" -v base="$2" 'BEGIN {
    printf "  %s against %s: sound %+.3f s (goal <= 0.1), CPU x%.2f (goal <= 1.5), memory %+.1f MB (goal <= 20)\n",
           name, base, lo - so, (sc > 0 ? lc / sc : 0), lm - sm
  }'
}

for run in $(seq "$runs"); do
  echo "run $run ($(cut -d' ' -f1-3 /proc/loadavg) load):"
  for sidecar in short after-end every-3s sung; do
    measure "$sidecar" "home-$sidecar-$run" >"$work/$sidecar.result"
    read -r onset cpu memory <"$work/$sidecar.result"
    echo "  $sidecar: sound after $onset s, CPU $cpu %, $memory MB"
  done
  compare after-end short
  compare every-3s short
  compare every-3s sung
done
