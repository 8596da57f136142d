# Debian's shairport-sync package, which setup installs for its receiver program, enables and starts a
# system-wide receiver service of its own: a second AirPlay receiver announcing this computer. Setup
# turns that service off again when its own install enabled it; a service that was enabled before is
# the user's and stays as it is. Sourced by scripts/setup.

system_receiver_service=shairport-sync

# "enabled" when the service starts at boot, else "disabled" (also when it is not installed).
system_receiver_state() {
  if [[ -d ${TUNDRA_SYSTEMD_DIR:-/run/systemd/system} ]]; then
    [[ $(systemctl is-enabled "$system_receiver_service.service" 2>/dev/null) == enabled ]] && { echo enabled; return; }
  elif compgen -G "/etc/rc[2345].d/S[0-9][0-9]$system_receiver_service" >/dev/null; then
    echo enabled
    return
  fi
  echo disabled
}

# $1: the state before the install. Disables and stops the service if the install enabled it.
disable_system_receiver_if_new() {
  local before=$1
  [[ $before == disabled && $(system_receiver_state) == enabled ]] || return 0
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  if [[ -d ${TUNDRA_SYSTEMD_DIR:-/run/systemd/system} ]]; then
    "${sudo[@]}" systemctl disable --now "$system_receiver_service.service" >/dev/null 2>&1 || true
  else
    "${sudo[@]}" update-rc.d "$system_receiver_service" disable >/dev/null 2>&1 || true
    "${sudo[@]}" invoke-rc.d "$system_receiver_service" stop >/dev/null 2>&1 || true
  fi
  echo "setup: installing shairport-sync enabled Debian's system-wide AirPlay receiver service" \
       "($system_receiver_service), a second receiver announcing this computer; it was disabled and stopped." \
       "Tundra Music runs its own receiver."
}
