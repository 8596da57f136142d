# Sourced by scripts/test: a private PulseAudio sound server for the audio tests, with one null sink
# ("tundra_null", the default) and the local socket only: no network or announcing modules. Exports
# PULSE_SERVER and appends the server's pid to started_pids.
# Tests that need a server of their own source this with TUNDRA_PULSE_EXEC=1: the shell then becomes
# the server, in the foreground, and the caller waits for `pactl info` itself.
pulse_dir="${TUNDRA_BUILD:?}/pulse"
rm -rf "$pulse_dir"
mkdir -p "$pulse_dir/run" "$pulse_dir/home"
chmod 700 "$pulse_dir/run" "$pulse_dir/home"
export PULSE_SERVER="unix:$pulse_dir/run/native"
pulse_command=(env HOME="$pulse_dir/home" XDG_CONFIG_HOME="$pulse_dir/home/.config"
  XDG_RUNTIME_DIR="$pulse_dir/run" PULSE_RUNTIME_PATH="$pulse_dir/run"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no
  -L "module-native-protocol-unix socket=$pulse_dir/run/native auth-anonymous=1"
  -L "module-null-sink sink_name=tundra_null rate=44100 channels=2")
if [[ -n "${TUNDRA_PULSE_EXEC:-}" ]]; then
  exec "${pulse_command[@]}" </dev/null >"$pulse_dir/server.log" 2>&1
fi

"${pulse_command[@]}" </dev/null >"$pulse_dir/server.log" 2>&1 &
started_pids+=($!)
# Up to a minute: a busy machine may be slow to start it, and the audio tests need it.
for _ in $(seq 600); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "services-pulseaudio: the private sound server did not answer; its log:" >&2
  cat "$pulse_dir/server.log" >&2
  return 1
fi
