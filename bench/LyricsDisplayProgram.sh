#!/usr/bin/env bash
# The whole program's CPU while it plays a song with its lyrics, as a user would have it: the built
# tundra-music on the tests' X server (OpenGL on the processor, so the program draws with Qt Quick's
# software renderer) with a private sound server (a null sink) and a session bus, a library of one
# 90-second song with a 30-line .lrc. Per run, as a share of one core over 10 s: at rest, playing with
# the lyrics in the window, and with the desktop-lyrics panel shown too.
# Goals: playing at most 15 %, with the panel at most 20 %.
# Run by hand: bench/LyricsDisplayProgram.sh [runs]     (TUNDRA_BUILD names the build, default build/);
# the screen of the last run is kept in its screenshots/ folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TUNDRA_ROOT="$root" TUNDRA_BUILD="${TUNDRA_BUILD:-$root/build}"
program="$TUNDRA_BUILD/bin/tundra-music"
runs=${1:-3}
[[ -x "$program" ]] || { echo "no program at $program: build it first" >&2; exit 1; }

work=$(mktemp -d)
started_pids=()
source "$root/scripts/lib/processes.sh"
stop_all() {
  stop_pids "${started_pids[@]}"
  rm -rf "$work"
}
trap stop_all EXIT
source "$root/scripts/test.d/services-pulseaudio.sh"
source "$root/scripts/test.d/services-x11.sh"

library="$work/home/Music/tundra-music"
mkdir -p "$library"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=90" -ac 2 -ar 44100 -c:a flac \
  -metadata title="Morning Light" -metadata artist="Tundra Quartet" "$library/Tundra Quartet - Morning Light.flac"
for i in $(seq 0 29); do
  t=$((1 + 3 * i))
  printf '[%02d:%02d.00]Line %d of the morning song, the sun comes over the hill\n' $((t / 60)) $((t % 60)) "$i"
done >"$library/Tundra Quartet - Morning Light.lrc"

# CPU of process $1 over $2 seconds, in per cent of one core.
cpu_share() {
  local ticks_per_second before after
  ticks_per_second=$(getconf CLK_TCK)
  before=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  sleep "$2"
  after=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  awk -v a="$before" -v b="$after" -v hz="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.1f", (b - a) * 100 / hz / s }'
}

for run in $(seq "$runs"); do
  home="$work/home"
  rm -rf "$home/.config" "$home/.local" "$home/.cache"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    LANGUAGE=en dbus-run-session -- "$program" >"$work/program.log" 2>&1 &
  session=$!
  started_pids+=("$session")
  app=""
  for _ in $(seq 300); do
    app=$(pgrep -P "$session" -fx "$program" | head -1 || true)
    [[ -n "$app" ]] && break
    sleep 0.1
  done
  [[ -n "$app" ]] || { echo "the program did not start; its log:" >&2; cat "$work/program.log" >&2; exit 1; }
  window=$(xdotool search --sync --onlyvisible --pid "$app" | head -1)
  sleep 5  # the library is read and the window drawn
  rest=$(cpu_share "$app" 5)
  # The window's default layout (1060 x 660): the first song of the list, then the player bar's
  # desktop-lyrics button.
  xdotool mousemove --window "$window" 272 193 click --repeat 2 --delay 120 1
  sleep 3
  playing=$(cpu_share "$app" 10)
  xdotool mousemove --window "$window" 837 632 click 1
  sleep 2
  panel=$(cpu_share "$app" 10)
  mkdir -p "$TUNDRA_BUILD/screenshots"
  "$root/scripts/screenshot" "$TUNDRA_BUILD/screenshots/lyrics-display-program.png" >/dev/null 2>&1 || true
  echo "run $run: at rest $rest %, playing with its lyrics $playing % (goal <= 15), with the panel $panel % (goal <= 20)" \
       "($(cut -d' ' -f1-3 /proc/loadavg) load)"
  kill "$app" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
done
