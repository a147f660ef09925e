# shellcheck shell=bash
# The Wine test bench, sourced by ./dev: a throwaway 64-bit prefix per run
# (running the 32-bit programs), Xvfb when there is no display, Wine quiet,
# Wine's Windows fonts in the prefix.
#   wb_start            make the prefix and start wineserver (and Xvfb)
#   wb_stop             stop wineserver (and Xvfb) and remove the prefix
#   wb_wine EXE ARGS    run a Windows program in the prefix
# After wb_start: WINEPREFIX, DISPLAY, WB_DIR (scratch folder) are exported.

wb_start() {
  WB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvinta-wine.XXXXXX")
  export WB_DIR
  export WINEPREFIX="$WB_DIR/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WB_XVFB_PID="" WB_X_CLAIM=""
  if [ -z "${DISPLAY:-}" ]; then
    # Display numbers are claimed with a folder of ours, made atomically
    # (Xvfb given -displayfd makes no lock file, and left to choose a number
    # itself it looks only at its own network namespace's sockets: runs in
    # namespaces of their own all took display 0, and the newest one's
    # /tmp/.X11-unix/X0 captured the others' windows). A claim whose run has
    # gone is taken over. Xvfb writes the number once it accepts connections.
    local fifo="$WB_DIR/displayfd" n="" try claim
    for try in $(seq 90 199); do
      claim="/tmp/.morvinta-X$try"
      if ! mkdir "$claim" 2>/dev/null; then
        kill -0 "$(cat "$claim/pid" 2>/dev/null)" 2>/dev/null && continue
        rm -rf "$claim"
        mkdir "$claim" 2>/dev/null || continue
      fi
      echo "$$" >"$claim/pid"
      if [ -e "/tmp/.X$try-lock" ] || [ -e "/tmp/.X11-unix/X$try" ]; then rm -rf "$claim"; continue; fi
      mkfifo "$fifo"
      Xvfb ":$try" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
      WB_XVFB_PID=$!
      read -r -t 20 n <"$fifo" || true
      rm -f "$fifo"
      [ -n "$n" ] && { WB_X_CLAIM=$claim; break; }
      kill "$WB_XVFB_PID" 2>/dev/null
      wait "$WB_XVFB_PID" 2>/dev/null
      WB_XVFB_PID=""
      rm -rf "$claim"
    done
    [ -n "$n" ] || { echo "wine bench: no X display of 90 to 199 could be started" >&2; return 1; }
    export DISPLAY=":$n"
  fi
  timeout 300 wineboot -i >/dev/null 2>&1 ||
    { echo "wine bench: wineboot failed or took over 300 s in $WINEPREFIX" >&2; return 1; }
  wb_fonts || return 1
  # Without a window manager every top-level DestroyWindow blocks for seconds
  # unless Wine manages the windows itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  # Direct connections in the user's proxy settings (the value Internet
  # Options writes; tests/wine/proxy.sh describes it). Without it Wine, like a
  # new Windows profile, has the program detect a proxy, which asks DHCP and
  # DNS: off loopback on a machine whose name has a domain.
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
    /v DefaultConnectionSettings /t REG_BINARY /d 460000000000000001000000000000000000000000000000 /f >/dev/null 2>&1
  timeout 120 wineserver -w ||
    { echo "wine bench: the prefix's set-up programs did not end within 120 s" >&2; return 1; }
  wineserver -p >/dev/null 2>&1
}

# Wine's own Tahoma and Marlett (Debian's fonts-wine) in the prefix's font
# folder. Wine does not take them from its data folder here, and without them
# "MS Shell Dlg" falls back to DejaVu Sans: dialog base units 7x13 instead of
# Windows' 6x13, every dialog a sixth wider than on Windows, the caption
# buttons drawn as letters.
WB_WINE_FONTS=${WB_WINE_FONTS:-/usr/share/wine/fonts}
wb_fonts() {
  local font
  for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
    [ -f "$WB_WINE_FONTS/$font" ] ||
      { echo "wine bench: no $WB_WINE_FONTS/$font (Debian package fonts-wine)" >&2; return 1; }
  done
  cp "$WB_WINE_FONTS"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" ||
    { echo "wine bench: cannot copy Wine's fonts into $WINEPREFIX" >&2; return 1; }
}

wb_wine() { wine "$@"; }

wb_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  if [ -n "${WB_XVFB_PID:-}" ] && kill "$WB_XVFB_PID" 2>/dev/null; then
    local _
    for _ in $(seq 100); do kill -0 "$WB_XVFB_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$WB_XVFB_PID" 2>/dev/null || true  # still there after 10 s
    wait "$WB_XVFB_PID" 2>/dev/null || true
  fi
  [ -n "${WB_X_CLAIM:-}" ] && rm -rf "$WB_X_CLAIM"
  [ -n "${WB_DIR:-}" ] && rm -rf "$WB_DIR"
  WB_DIR="" WB_XVFB_PID="" WB_X_CLAIM=""
}
