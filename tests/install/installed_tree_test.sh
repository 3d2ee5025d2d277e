#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install` does for a user, and checks
# that what lands there works: the program, its manual page, its desktop entry and its icon.
#   installed_tree_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$prefix.log"

# The program, from the prefix, names the version the build was configured with.
program=$prefix/bin/kestrane
if [ ! -x "$program" ]; then
  fail "bin/kestrane is missing or not executable"
else
  got=$("$program" --version)
  [ "$got" = "kestrane $version" ] || fail "installed --version says '$got', not 'kestrane $version'"
fi

# The manual page: section 1, compressed, formats without a warning, and its footer carries the
# same version.
page=$prefix/share/man/man1/kestrane.1.gz
if [ ! -f "$page" ]; then
  fail "share/man/man1/kestrane.1.gz is missing"
else
  source=$(gzip -dc "$page") || fail "the manual page does not decompress"
  header=$(printf '%s\n' "$source" | grep -m1 '^\.TH ')
  case "$header" in
    '.TH KESTRANE 1 '*"\"kestrane $version\""*) ;;
    *) fail "the page's title line '$header' is not section 1 of kestrane $version" ;;
  esac
  warnings=$(printf '%s\n' "$source" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
  # man itself finds the page through the prefix's manual path.
  shown=$(MANPATH=$prefix/share/man MANWIDTH=80 man kestrane 2>&1)
  printf '%s\n' "$shown" | grep -q '^NAME' || fail "man kestrane under the prefix shows: $shown"
fi

# The desktop entry is valid, starts a program that the prefix installed, and names the icon
# that is installed beside it.
entry=$prefix/share/applications/kestrane.desktop
if [ ! -f "$entry" ]; then
  fail "share/applications/kestrane.desktop is missing"
else
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
  while IFS= read -r exec_line; do
    command=${exec_line#Exec=}
    command=${command%% *}
    [ -x "$prefix/bin/$command" ] || fail "'$exec_line' starts '$command', which is not in bin/"
  done < <(grep '^Exec=' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  found=$(find "$prefix/share/icons/hicolor" -path "*/apps/$icon.png" 2>/dev/null)
  [ -n "$found" ] || fail "no hicolor icon named '$icon.png' is installed"
  for png in $found; do
    # A hicolor icon must be as large as the folder it sits in says (NxN). The size is in
    # bytes 16-23 of a PNG, the width and height of its header chunk, big-endian.
    folder=$(basename "$(dirname "$(dirname "$png")")")
    read -r w h < <(od -An -j16 -N8 -tu1 "$png" |
                    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$(head -c8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fail "$png is not a PNG file"
    [ "${w}x${h}" = "$folder" ] || fail "$png is ${w}x${h} but sits in $folder"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed tree under a scratch prefix: program, manual page, desktop entry, icon"
