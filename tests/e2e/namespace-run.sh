#!/usr/bin/env bash
# Runs a command inside a private network and mount namespace with the services an AirPlay receiver
# needs: a system D-Bus, avahi-daemon, a session D-Bus and PulseAudio (null sink). Only loopback exists
# in there, so nothing the receiver or avahi announces leaves the machine. The services are ended by
# their own process ids when the command ends; the command's exit status is the script's.
#   namespace-run.sh COMMAND [ARGS...]
# A GoogleTest listing (--gtest_list_tests) needs no services and runs directly; where the namespaces
# cannot be made (a normal user), the test counts as skipped (tests/support/private-namespaces.sh).
set -euo pipefail
source "$(dirname "$0")/../support/private-namespaces.sh"
enter_private_namespaces "the end-to-end tests" --net --mount -- "$@"

ip link set lo up
for dir in /run/dbus /run/avahi-daemon; do
  mkdir -p "$dir"
  mount -t tmpfs -o mode=0755 tmpfs "$dir"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tundra-ns.XXXXXX")
started_pids=()
# Ends one service: a terminate signal, up to 5 s to go, then a kill (avahi-daemon now and then leaves
# a terminate signal unhandled). A zombie still answers kill -0, so its state in /proc tells; bash may
# have reaped it already, and then there is no state.
stop_service() {
  local pid=$1 state
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$pid/stat" 2>/dev/null || true)
    [[ -z $state || $state == Z ]] && break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do stop_service "${started_pids[i]}"; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Starts a service in the background, its output in $scratch/NAME.log, and waits until a condition (a
# command) holds: up to 60 s, as a loaded machine may be slow, but no longer once the service has ended.
#   start NAME CONDITION... -- COMMAND...
start() {
  local name=$1 condition=() pid
  shift
  while [[ $1 != -- ]]; do condition+=("$1"); shift; done
  shift
  "$@" >"$scratch/$name.log" 2>&1 &
  pid=$!
  started_pids+=("$pid")
  for _ in $(seq 600); do
    "${condition[@]}" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "namespace-run: $name did not come up; its log:" >&2
  cat "$scratch/$name.log" >&2
  return 1
}

# A bus's socket exists from its bind on, but lets other users (avahi drops root) connect only after
# the daemon listens and opens its mode to 0777: that mode is the sign it is ready.
bus_ready() { [[ $(stat -c %a "$1" 2>/dev/null) == 777 ]]; }

start system-bus bus_ready /run/dbus/system_bus_socket -- dbus-daemon --system --nofork --nopidfile --nosyslog
start avahi test -S /run/avahi-daemon/socket -- avahi-daemon --no-chroot --no-rlimits --no-proc-title

export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/session-bus"
start session-bus bus_ready "$scratch/session-bus" -- \
  dbus-daemon --session --nofork --nopidfile --nosyslog --address="$DBUS_SESSION_BUS_ADDRESS"

mkdir -m 0700 "$scratch/pulse-home" "$scratch/pulse-runtime"
pulse_server="unix:$scratch/pulse-runtime/pulse/native"
start pulseaudio env PULSE_SERVER="$pulse_server" pactl info -- \
  env HOME="$scratch/pulse-home" XDG_RUNTIME_DIR="$scratch/pulse-runtime" \
  pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=stderr -L "module-native-protocol-unix auth-anonymous=1" \
  -L "module-null-sink sink_name=tundra_null rate=44100"
export PULSE_SERVER="$pulse_server"

set +e
"$@"
status=$?
set -e
if [[ $status -ne 0 ]]; then
  for log in "$scratch"/*.log; do
    echo "--- $(basename "$log")" >&2
    tail -n 20 "$log" >&2
  done
fi
exit "$status"
