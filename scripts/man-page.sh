#!/usr/bin/env bash
# Writes the manual page of a Tevra program from the program's own --help and
# --version, so that the page says what the program does and cannot drift from it:
# help2man lays out the main help; for `tevra` each command's help follows under
# COMMANDS. The build runs it; the package installs its output.
#
#   scripts/man-page.sh PROGRAM "SHORT DESCRIPTION" OUTPUT.1
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: scripts/man-page.sh PROGRAM DESCRIPTION OUTPUT" >&2; exit 2; }
program="$1" description="$2" output="$3"
name="$(basename "$program")"
# The program runs by its own name, so that its usage lines say `tevra`, not the build path.
export PATH="$(cd "$(dirname "$program")" && pwd):$PATH"
# The desktop program draws nothing for its help; it needs no display for it.
export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A help text as it stands, in a no-fill block: roff's own characters made plain.
verbatim() {
  printf '.nf\n'
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  printf '.fi\n'
}

include="$work/include"
: >"$include"
commands="$("$name" --help 2>/dev/null | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')"
if [ -n "$commands" ]; then
  {
    printf '[COMMANDS]\n'
    printf 'Each command takes the options below; \\fB%s\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints them too.\n' "$name"
    for command in $commands; do
      printf '.SS %s\n' "$command"
      "$name" "$command" --help 2>/dev/null | verbatim
    done
  } >>"$include"
fi
cat >>"$include" <<'ROFF'
[ENVIRONMENT]
.TP
.B TEVRA_HOME
The work folder that stands for the drive root when no work folder is set (default ~/Tevra).
ROFF
if [ -n "$commands" ]; then
  cat >>"$include" <<'ROFF'
.TP
.B TEVRA_PASSWORD
The MySQL password; without it the password is asked for on the terminal.
.TP
.B TEVRA_CUG_PASSWORD
The CUG server's password for update-cug.
ROFF
fi
cat >>"$include" <<'ROFF'
[SEE ALSO]
.BR tevra (1),
.BR tevra-gui (1)
ROFF

# The page is named after the program, whatever name its --version line gives it.
version="$("$name" --version 2>/dev/null | head -n 1 | awk '{print $NF}')"
help2man --no-info --version-string="$version" --name="$description" --include="$include" \
  --output="$output.new" "$name" >/dev/null
mv -f "$output.new" "$output"
