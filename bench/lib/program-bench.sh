# Sourced by the benchmarks that run the built program as a user has it, with `root` set to the
# project: a scratch folder ($work), the tests' X server (OpenGL on the processor, so the program draws
# with Qt Quick's software renderer) and a private sound server (a null sink), all ended with the
# script. TUNDRA_BUILD names the build, default build/.
export TUNDRA_ROOT="$root" TUNDRA_BUILD="${TUNDRA_BUILD:-$root/build}"
program="$TUNDRA_BUILD/bin/tundra-music"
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

# CPU of process $1 over $2 seconds, in per cent of one core.
cpu_share() {
  local ticks_per_second before after
  ticks_per_second=$(getconf CLK_TCK)
  before=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  sleep "$2"
  after=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  awk -v a="$before" -v b="$after" -v hz="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.1f", (b - a) * 100 / hz / s }'
}

# Starts the program in English with the home folder $1 and a session bus of its own, and waits for
# its window: sets `session` (the bus's process, to wait for), `app` (the program's pid) and `window`.
start_program() {
  local home="$1"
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
  # The main window: the first of the program's viewable windows that is at least 900 wide (Qt keeps
  # small helper windows of its own).
  window=""
  for _ in $(seq 600); do
    for candidate in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null || true); do
      width=$(xdotool getwindowgeometry --shell "$candidate" 2>/dev/null | awk -F= '/^WIDTH=/ { print $2 }')
      [[ -n "$width" && "$width" -ge 900 ]] && window=$candidate && break
    done
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "the program showed no window; its log:" >&2; cat "$work/program.log" >&2; exit 1; }
}

# Ends the program started last and waits for its session.
stop_program() {
  kill "$app" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
}
