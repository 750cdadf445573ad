#!/usr/bin/env bash
# With no display the client must end at once, with a non-zero status and the
# start-up failure message on standard error, and leave nothing behind.
set -u
binary=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

stderr=$(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  timeout 90 "$binary" 2>&1 >/dev/null)
status=$?

fail() { echo "FAIL: $*"; echo "stderr was: $stderr"; exit 1; }
[ "$status" -ne 0 ] || fail "exit status 0"
[ "$status" -ne 124 ] || fail "still running after 90 s"
case "$stderr" in
  "failed to run Vornel Quisk desktop client: "?*) ;;
  *) fail "unexpected message" ;;
esac
[ "$(printf '%s\n' "$stderr" | wc -l)" -eq 1 ] || fail "more than one line on standard error"
# The toolkit may create an empty cache directory; the client itself writes nothing.
[ -z "$(find "$home" -type f -print -quit)" ] || fail "files written: $(find "$home" -type f)"
[ ! -e "$home/config/com.vornelquisk.desktop" ] && [ ! -e "$home/data" ] || fail "application directories created"
echo "ok: status $status, $stderr"
