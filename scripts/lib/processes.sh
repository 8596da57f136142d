# Sourced by the scripts that start processes: ends the ones whose ids are given, by those ids only
# (never by name), and waits for each so that none outlives its script.
stop_pids() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}
