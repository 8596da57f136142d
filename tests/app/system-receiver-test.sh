#!/usr/bin/env bash
# Setup turns off the system receiver service that its own install of shairport-sync enabled, and
# leaves one the user had enabled alone. systemctl is a stand-in that keeps the state in a file.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/systemd"
cat >"$work/bin/systemctl" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$WORK/calls"
case $1 in
  is-enabled) cat "$WORK/state" ;;
  disable) echo disabled >"$WORK/state" ;;
esac
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/systemctl" "$work/bin/sudo"
export PATH="$work/bin:$PATH" WORK="$work" TUNDRA_SYSTEMD_DIR="$work/systemd"
source "$root/scripts/lib/system-receiver.sh"

fail() { echo "FAIL: $*"; exit 1; }

# before the install, after it, what is expected of setup
while read -r before after expected; do
  echo "$before" >"$work/state"
  : >"$work/calls"
  state_before=$(system_receiver_state)
  [[ $state_before == "$before" ]] || fail "state read as $state_before, not $before"
  echo "$after" >"$work/state"
  said=$(disable_system_receiver_if_new "$state_before")
  if [[ $expected == disable ]]; then
    grep -qx 'disable --now shairport-sync.service' "$work/calls" || fail "$before→$after: not disabled"
    [[ $(cat "$work/state") == disabled ]] || fail "$before→$after: still enabled"
    [[ $said == *"disabled and stopped"* ]] || fail "$before→$after: did not say so"
  else
    ! grep -q '^disable' "$work/calls" || fail "$before→$after: disabled a service it should leave alone"
    [[ -z $said ]] || fail "$before→$after: said '$said'"
  fi
done <<'CASES'
disabled enabled disable
enabled enabled leave
disabled disabled leave
CASES
echo "system receiver cases pass"
