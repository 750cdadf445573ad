#!/bin/sh
# Runs a command on a private X display with a window manager, as on a
# desktop: maximising and placing windows need one.
if [ "${VQ_UNDER_XVFB:-}" = 1 ]; then exec "$@"; fi
# Listing the tests, as the build does to discover them, needs no display.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
export VQ_UNDER_XVFB=1
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # openbox sets the current desktop on the root window once it manages it;
  # on a loaded machine that can take a while. Without it the command would
  # run unmanaged, so a window manager that never comes is an error.
  give_up=$(($(date +%s) + 60))
  until xdotool get_desktop >/dev/null 2>&1; do
    if [ "$(date +%s)" -ge $give_up ] || ! kill -0 $wm 2>/dev/null; then
      echo "under_xvfb.sh: the window manager did not start" >&2
      kill $wm 2>/dev/null
      exit 125
    fi
    sleep 0.05
  done
  "$@"
  status=$?
  kill $wm 2>/dev/null
  exit $status
' sh "$@"
