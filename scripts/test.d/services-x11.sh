# Sourced by scripts/test (and scripts/x11-session): a private X server for the tests with windows.
# Xvfb with GLX on a free display number (it picks one itself), openbox as the window manager (it
# honours the EWMH states the desktop-lyrics panel asks for) and picom as the compositor (transparent
# windows). Exports DISPLAY and appends each process id to started_pids.
x11_dir="${TUNDRA_BUILD:?}/x11"
rm -rf "$x11_dir"
mkdir -p "$x11_dir/home"
x11_env=(env HOME="$x11_dir/home" XDG_CONFIG_HOME="$x11_dir/home/.config" XDG_CACHE_HOME="$x11_dir/home/.cache")

exec {x11_fd}<> <(:)
Xvfb -displayfd "$x11_fd" -screen 0 1440x900x24 +extension GLX +extension RANDR -nolisten tcp -noreset \
  </dev/null >"$x11_dir/xvfb.log" 2>&1 &
started_pids+=($!)
x11_number=""
read -r -t 60 -u "$x11_fd" x11_number || true
exec {x11_fd}<&-
if [[ -z "$x11_number" ]]; then
  echo "services-x11: Xvfb did not start; its log:" >&2
  cat "$x11_dir/xvfb.log" >&2
  return 1
fi
export DISPLAY=":$x11_number"

"${x11_env[@]}" openbox --sm-disable </dev/null >"$x11_dir/openbox.log" 2>&1 &
started_pids+=($!)
"${x11_env[@]}" picom --backend xrender --no-fading-openclose \
  </dev/null >"$x11_dir/picom.log" 2>&1 &
started_pids+=($!)

# Ready once the window manager has set its check window and the compositor has made its own window.
# Up to a minute: a busy machine may be slow to start them.
x11_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    && xwininfo -root -children 2>/dev/null | grep -q '"picom"'
}
for _ in $(seq 600); do
  x11_ready && break
  sleep 0.1
done
if ! x11_ready; then
  echo "services-x11: the window manager or the compositor did not start; their logs:" >&2
  cat "$x11_dir/openbox.log" "$x11_dir/picom.log" >&2
  return 1
fi
