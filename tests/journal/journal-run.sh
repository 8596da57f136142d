#!/usr/bin/env bash
# Runs a command inside a private mount namespace with a systemd-journald of its own: /run and the
# persistent journal folder are private there, so the command's journal entries can be read back
# without touching the machine's journal. journald is ended by its process id when the command ends;
# the command's exit status is the script's.
#   journal-run.sh COMMAND [ARGS...]
# A GoogleTest listing (--gtest_list_tests) runs directly; where the namespace cannot be made (a normal
# user), the test counts as skipped (tests/support/private-namespaces.sh).
set -euo pipefail
source "$(dirname "$0")/../support/private-namespaces.sh"
enter_private_namespaces "the journal tests" --mount -- "$@"

mount -t tmpfs -o mode=0755 tmpfs /run
[[ -d /var/log/journal ]] && mount -t tmpfs -o mode=0755 tmpfs /var/log/journal
mkdir -p /run/systemd/journal /run/log/journal

journald=/lib/systemd/systemd-journald
"$journald" >/run/journald.log 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
trap cleanup EXIT
# Up to 60 s: a loaded machine may be slow, but no longer once journald has ended.
for _ in $(seq 600); do
  [[ -S /run/systemd/journal/socket ]] && break
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ ! -S /run/systemd/journal/socket ]]; then
  echo "journal-run: systemd-journald did not come up; its log:" >&2
  cat /run/journald.log >&2
  exit 1
fi

set +e
"$@"
status=$?
set -e
exit "$status"
