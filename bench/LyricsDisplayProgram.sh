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
runs=${1:-3}
source "$root/bench/lib/program-bench.sh"

library="$work/home/Music/tundra-music"
mkdir -p "$library"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=90" -ac 2 -ar 44100 -c:a flac \
  -metadata title="Morning Light" -metadata artist="Tundra Quartet" "$library/Tundra Quartet - Morning Light.flac"
for i in $(seq 0 29); do
  t=$((1 + 3 * i))
  printf '[%02d:%02d.00]Line %d of the morning song, the sun comes over the hill\n' $((t / 60)) $((t % 60)) "$i"
done >"$library/Tundra Quartet - Morning Light.lrc"

for run in $(seq "$runs"); do
  home="$work/home"
  rm -rf "$home/.config" "$home/.local" "$home/.cache"
  start_program "$home"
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
  stop_program
done
