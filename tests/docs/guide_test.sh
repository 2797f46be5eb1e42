#!/usr/bin/env bash
# The monthly job's script of docs/guide.md, run as it stands against a private server of
# its own with a generated month: it must build the month, write the reports, clear the
# month from raw.raw and end with the audit; run a second time on the same files it must
# refuse to load the month again and leave the month's table as it was.
#
#   guide_test.sh SOURCE_DIR PROGRAM_DIR SAMPLE_PROGRAM
set -uo pipefail
source_dir="$1" programs="$2" sample="$3"
folder="$(mktemp -d)"
server="$folder/server"
stop() {
  "$source_dir/scripts/tevra-server.sh" stop --data-dir "$server" >/dev/null 2>&1
  rm -rf "$folder"
}
trap stop EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The script between the guide's markers, without its code fence.
sed -n '/^<!-- monthly-job -->$/,/^<!-- \/monthly-job -->$/p' "$source_dir/docs/guide.md" |
  sed '1d;$d' | sed '1d;$d' >"$folder/month.sh"
grep -q '^tevra make-cdr' "$folder/month.sh" || { echo "FAIL: no script found in docs/guide.md" >&2; exit 1; }

"$source_dir/scripts/tevra-server.sh" start --data-dir "$server" --port 0 --fresh >/dev/null || exit 1
value() { sed -n "s/^$1=//p" "$server/connection" | head -n 1; }
port="$(value port)" user="$(value user)" dump="$(value dump_dir)"
export TEVRA_PASSWORD="$(value password)" TEVRA_CUG_PASSWORD="$(value password)"
export HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/.config" TEVRA_HOME="$folder/work"
export TEVRA_NO_DESKTOP_OPEN=1 PATH="$programs:$PATH"
mkdir -p "$HOME" "$TEVRA_HOME"
tv() { tevra "$1" --host 127.0.0.1 --port "$port" --user "$user" "${@:2}"; }
quiet() { "$@" >"$folder/step.log" 2>&1 || { cat "$folder/step.log" >&2; echo "FAIL: $*" >&2; exit 1; }; }

# What a billing server holds before its first month: the system tables and the reference
# data, here the sample's, with the CUG server's table on the same server.
quiet tv setup
quiet tv check-tables --repair
quiet "$sample" refdata --out "$folder/refdata"
for t in exg levels; do quiet tv import --table "cdrhome.$t" "$folder/refdata/$t.csv"; done
quiet tv update-filter --type general "$folder/refdata/filter_general.txt"
quiet tv update-filter --type special "$folder/refdata/filter_special.txt"
while IFS= read -r statement; do quiet tv query "$statement"; done <"$folder/refdata/cugnumbers.sql"
quiet "$sample" cdr --out "$folder/cdr" --year 2009 --month 1

job() {
  CDR_DIR="$folder/cdr" MONTH=JAN YEAR=2009 DB_HOST=127.0.0.1 DB_PORT="$port" DB_USER="$user" \
    DUMP_DIR="$dump" CUG_HOST=127.0.0.1 CUG_PORT="$port" CUG_USER="$user" \
    bash "$folder/month.sh" >"$folder/job$1.log" 2>&1
}
count() { tv query "$1" | tail -n 1; }

job 1
code=$?
# 0: the month is clean; 1 may only be the audit's finding, after every step before it.
if [ "$code" -ne 0 ] && ! grep -q 'audit' "$folder/job1.log"; then
  cat "$folder/job1.log" >&2
  fail "the first run exited $code before the audit"
fi
[ "$code" -le 1 ] || fail "the first run exited $code"
# Every extracted call is in the month's table or, dated outside the month, still in raw.raw.
lines="$(grep -c . "$TEVRA_HOME/morvil.txt")"
calls="$(count 'select count(*) from cdr.jan09')"
outside="$(count 'select count(*) from raw.raw')"
[ $((calls + outside)) = "$lines" ] || fail "cdr.jan09 holds $calls calls and raw.raw $outside, morvil.txt $lines"
# Row 11 cleared what the month's table holds; a January call of no exchange stays.
left="$(count "select count(*) from raw.raw where date between '2009-01-01' and '2009-01-31' and exg is not null")"
[ "$left" = 0 ] || fail "row 11 left $left identified calls of January in raw.raw"
for file in jan09_audit.xlsx jan09_1551.txt tevra.log morvil.log; do
  [ -s "$TEVRA_HOME/$file" ] || fail "no $file in the work folder"
done
[ -s "$dump/jan09.cdr" ] || fail "no dump jan09.cdr in $dump"

# The same files again: nothing is loaded twice, and the job says so with exit 1.
job 2
code=$?
[ "$code" = 1 ] || { cat "$folder/job2.log" >&2; fail "the second run exited $code, not 1"; }
again="$(count 'select count(*) from cdr.jan09')"
[ "$again" = "$calls" ] || fail "the second run changed cdr.jan09 from $calls to $again calls"
raw="$(count 'select count(*) from raw.raw')"
[ "$raw" = "$outside" ] || fail "the second run changed raw.raw from $outside to $raw rows"

if [ "$failures" -gt 0 ]; then
  echo "--- first run" >&2
  cat "$folder/job1.log" >&2
  exit 1
fi
echo "the guide's monthly job: $calls calls built, the second run refused"
