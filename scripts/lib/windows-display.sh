# Sourced by the scripts that show the Win32 window under Wine: starts a private Xvfb (the first free
# display from 57 up, so that other Xvfb users on the machine are not disturbed) and a Wine prefix of
# the Windows build's own. Optionally a window manager: windows_display_start wm.
# Sets DISPLAY, WINEPREFIX and WINEDEBUG; everything started is stopped when the script exits.
windows_display_pids=()

windows_display_stop() {
  local pid
  for pid in "${windows_display_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${windows_display_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

windows_display_start() {
  local build=$1 with_wm=${2:-}
  export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix} WINEDEBUG=${WINEDEBUG:--all}
  local number=57
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
    number=$((number + 1))
  done
  export DISPLAY=:$number
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  windows_display_pids+=($!)
  trap windows_display_stop EXIT
  local tries=0
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "Xvfb did not start on $DISPLAY" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ "$with_wm" = wm ]; then
    openbox >/dev/null 2>&1 &
    windows_display_pids+=($!)
    sleep 1
  fi
}
