#!/usr/bin/env bash
# Runs a command inside a private network and mount namespace with the services an AirPlay receiver
# needs: a system D-Bus, avahi-daemon, a session D-Bus and PulseAudio (null sink). Only loopback exists
# in there, so nothing the receiver or avahi announces leaves the machine. The services are ended by
# their own process ids when the command ends; the command's exit status is the script's.
#   namespace-run.sh COMMAND [ARGS...]
# A GoogleTest listing (--gtest_list_tests) needs no services and runs directly.
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
for arg in "$@"; do
  [[ "$arg" == --gtest_list_tests ]] && exec "$@"
done

if [[ "${TUNDRA_IN_NAMESPACE:-}" != 1 ]]; then
  export TUNDRA_IN_NAMESPACE=1
  exec unshare --net --mount --propagation private -- bash "$0" "$@"
fi

ip link set lo up
for dir in /run/dbus /run/avahi-daemon; do
  mkdir -p "$dir"
  mount -t tmpfs -o mode=0755 tmpfs "$dir"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tundra-ns.XXXXXX")
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to 10 s for a condition (a command) to hold.
await() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "namespace-run: $what did not come up" >&2
  return 1
}

dbus-daemon --system --nofork --nopidfile --nosyslog >"$scratch/system-bus.log" 2>&1 &
started_pids+=($!)
await "the system bus" test -S /run/dbus/system_bus_socket

avahi-daemon --no-chroot --no-rlimits --no-proc-title >"$scratch/avahi.log" 2>&1 &
started_pids+=($!)
await "avahi-daemon" test -S /run/avahi-daemon/socket

export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/session-bus"
dbus-daemon --session --nofork --nopidfile --nosyslog --address="$DBUS_SESSION_BUS_ADDRESS" \
  >"$scratch/session-bus.log" 2>&1 &
started_pids+=($!)
await "the session bus" test -S "$scratch/session-bus"

mkdir -m 0700 "$scratch/pulse-home" "$scratch/pulse-runtime"
HOME="$scratch/pulse-home" XDG_RUNTIME_DIR="$scratch/pulse-runtime" \
  pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=stderr -L "module-native-protocol-unix auth-anonymous=1" \
  -L "module-null-sink sink_name=tundra_null rate=44100" >"$scratch/pulseaudio.log" 2>&1 &
started_pids+=($!)
export PULSE_SERVER="unix:$scratch/pulse-runtime/pulse/native"
await "PulseAudio" pactl info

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
