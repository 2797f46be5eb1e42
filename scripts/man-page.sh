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
if [ -n "$commands" ]; then
  cat >>"$include" <<'ROFF'
[EXIT STATUS]
.TP
.B 0
The job ran to its end.
.TP
.B 1
The job failed: the server or a file refused, a write failed (a full disk), a run was
stopped, or \fBaudit\fR found something in the month. The message on stderr says what.
.TP
.B 2
A usage error: an unknown command or option, a missing or malformed value.
.PP
A command whose output goes to a pipe whose reader has gone ends on SIGPIPE without a
message, as \fBcat\fR(1) does.
ROFF
else
  cat >>"$include" <<'ROFF'
[EXIT STATUS]
.TP
.B 0
The desktop was closed, or the help, version or icon was written.
.TP
.B 1
The icon of \fB\-\-write\-icon\fR could not be written.
ROFF
fi
# SEE ALSO names the other program where it is built beside this one, and the client
# whose batch output the query grid follows; never the page itself.
{
  printf '[SEE ALSO]\n'
  for other in tevra tevra-gui; do
    if [ "$other" != "$name" ] && [ -x "$(dirname "$program")/$other" ]; then printf '.BR %s (1),\n' "$other"; fi
  done
  printf '.BR mariadb (1)\n'
} >>"$include"

# The page is named after the program, whatever name its --version line gives it.
version="$("$name" --version 2>/dev/null | head -n 1 | awk '{print $NF}')"
help2man --no-info --version-string="$version" --name="$description" --include="$include" \
  --output="$output.new" "$name" >/dev/null
mv -f "$output.new" "$output"
