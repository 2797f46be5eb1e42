#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack and checks what IT gets
# from `apt install ./tevra_VERSION_amd64.deb`: the name, version and architecture, a
# dependency on the Debian package of each library the programs need (each one a
# package this machine knows), and the programs, manual pages, completion, menu entry,
# icon, copyright file and changelog in their places; lintian finds no error or warning. The manual page of tevra names every command of its help.
#
#   check_deb.sh BUILD_DIR VERSION GUI(ON|OFF)
set -euo pipefail
build="$(cd "$1" && pwd)" version="$2" gui="$3"
out="$(mktemp -d "$build/package-test-XXXXXX")"
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
deb="$out/tevra_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tevra ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"

depends="$(field Depends)"
echo "Depends: $depends"
names="$(tr ',' '\n' <<<"$depends" | sed 's/([^)]*)//; s/|.*//; s/ //g' | grep .)"
wanted=(libc6 libstdc++6 libqt6core6 libmariadb3 libxlsxwriter4)
[ "$gui" = ON ] && wanted+=(libqt6gui6 libqt6widgets6 qt6-qpa-plugins)
for name in "${wanted[@]}"; do
  grep -qxF "$name" <<<"$names" || fail "Depends lacks $name"
done
# Every dependency is a Debian package name, not a library's file name.
while read -r name; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" \
    || apt-cache show "$name" >/dev/null 2>&1 || fail "Depends names '$name', which is no package known here"
done <<<"$names"

# Debian's own checks: no error and no warning (the one override is explained in
# resources/debian/lintian-overrides).
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian finds errors or warnings"; }
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi
grep -q '@localhost' <<<"$(field Maintainer)" && fail "the Maintainer '$(field Maintainer)' is at localhost"

contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
expected=(./usr/bin/tevra ./usr/share/man/man1/tevra.1.gz ./usr/share/bash-completion/completions/tevra
  ./usr/share/doc/tevra/copyright ./usr/share/doc/tevra/changelog.gz)
[ "$gui" = ON ] && expected+=(./usr/bin/tevra-gui ./usr/share/man/man1/tevra-gui.1.gz
  ./usr/share/bash-completion/completions/tevra-gui ./usr/share/applications/tevra.desktop
  ./usr/share/icons/hicolor/256x256/apps/tevra.png)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing of the build's own: tests, benchmarks, samples, static libraries.
if grep -E 'test|bench|sample|\.a$' <<<"$contents"; then fail "the package carries build files"; fi

root="$out/root"
dpkg-deb -x "$deb" "$root"
page="$(zcat "$root/usr/share/man/man1/tevra.1.gz")"
commands="$("$root/usr/bin/tevra" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')"
[ -n "$commands" ] || fail "tevra --help lists no commands"
for command in $commands; do
  grep -q "^\.SS $command$" <<<"$page" || fail "the manual page of tevra lacks the command $command"
done

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): $(wc -l <<<"$contents") entries, $(wc -w <<<"$commands") commands in the manual page"
