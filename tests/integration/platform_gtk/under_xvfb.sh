#!/bin/sh
# Runs a command on a private X display with a window manager, as on a
# desktop: maximising and placing windows need one.
if [ "${VQ_UNDER_XVFB:-}" = 1 ]; then exec "$@"; fi
# Listing the tests, as the build does to discover them, needs no display.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
export VQ_UNDER_XVFB=1

fail() {
  echo "under_xvfb.sh: $*" >&2
  [ -s "$work/server.log" ] && sed 's/^/  Xvfb: /' "$work/server.log" >&2
  exit 125
}
work=$(mktemp -d) || { echo "under_xvfb.sh: no temporary directory" >&2; exit 125; }
server=
wm=
trap 'kill $wm $server 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# The server takes a display number that is free and writes it once it
# accepts connections. Runs started together never share a display, as they
# could when each picked the first number without a lock file before the
# other's server had made it.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/server.log" 2>&1 &
server=$!
give_up=$(($(date +%s) + 60))
until [ -n "$(cat "$work/display")" ]; do
  kill -0 $server 2>/dev/null || fail "Xvfb ended"
  [ "$(date +%s)" -lt $give_up ] || fail "Xvfb did not start"
  sleep 0.05
done
export DISPLAY=":$(cat "$work/display")"
unset XAUTHORITY

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# openbox sets the current desktop on the root window once it manages it;
# on a loaded machine that can take a while. Without it the command would
# run unmanaged, so a window manager that never comes is an error.
give_up=$(($(date +%s) + 60))
until xdotool get_desktop >/dev/null 2>&1; do
  kill -0 $wm 2>/dev/null || fail "the window manager ended"
  [ "$(date +%s)" -lt $give_up ] || fail "the window manager did not start"
  sleep 0.05
done

"$@"
