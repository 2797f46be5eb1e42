#!/usr/bin/env bash
# The month's main job on a private database of its own: installs what is missing,
# builds, starts a private MariaDB under the work folder, creates the system databases,
# writes a sample month of CDR files of all six families, extracts them, loads the
# sample reference data (the filters and the CUG table through their updates) and the
# extracted month, builds the month's CDR table with every task ticked, writes the special services reports before the clean-up of raw.raw
# and lists the calls of one number, and ends with the month audit of the sample month.
#
#   scripts/demo.sh [--work-dir DIR] [--port P]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TEVRA_BUILD_DIR:-$root/build}"
work="${TEVRA_HOME:-$HOME/Tevra}"
port=0
while [ $# -gt 0 ]; do
  case "$1" in
    --work-dir) work="${2:?--work-dir needs a folder}"; shift 2 ;;
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    *) echo "usage: scripts/demo.sh [--work-dir DIR] [--port P]" >&2; exit 2 ;;
  esac
done
mkdir -p "$work"
work="$(cd "$work" && pwd)"
month=JAN year=2009 table=jan09

step() { printf '\n== %s\n' "$*"; }

step "Building"
"$root/scripts/build.sh"
tevra="$build/src/tevra"
sample="$build/tools/tevra-sample"

step "Starting the private MariaDB in $work/server"
"$root/scripts/tevra-server.sh" start --data-dir "$work/server" --port "$port"
connection="$work/server/connection"
value() { sed -n "s/^$1=//p" "$connection" | head -n 1; }
dbport="$(value port)" dump="$(value dump_dir)"
TEVRA_PASSWORD="$(value password)"
export TEVRA_PASSWORD TEVRA_HOME="$work"
server=(--host 127.0.0.1 --port "$dbport" --user "$(value user)" --work-dir "$work")
tv() { "$tevra" "$1" "${server[@]}" "${@:2}"; }

step "First-time setup of cdrhome, raw and cdr"
tv setup

step "System tables check: the repair adds the tables the setup leaves out (service, uniqueid, ...)"
tv check-tables --repair | tail -n 1

step "Writing a sample month of CDR files ($month $year) into $work/sample"
rm -rf "$work/sample"
"$sample" cdr --out "$work/sample" --year "$year" --month 1
# One file collected twice, under a second name: the extraction names it, and the
# month audit finds its calls twice.
cp "$work/sample/axe/AXEB0001.dat" "$work/sample/axe/AXEB0001-again.dat"
mapfile -t files < <(find "$work/sample" -type f | sort)
"$tevra" detect "${files[@]}"

step "Extracting into $work/morvil.txt (log $work/morvil.log)"
# Each run of the demo starts its extraction ledger afresh.
rm -rf "$work/extraction-ledger"
"$tevra" extract --work-dir "$work" --e10b-year "$year" --cdot-year "$year" "${files[@]}"
cat "$work/morvil.log"

step "Loading the sample reference data"
rm -rf "$work/refdata"
"$sample" refdata --out "$work/refdata" >/dev/null
# The demo owns this private server: each run starts the month afresh.
tv query "drop table if exists cdr.$table" >/dev/null
tv query "drop table if exists raw.rawnew" >/dev/null
# The import's ledger too: the demo loads its own output afresh each time (the next
# import creates the ledger again).
tv query "drop table if exists cdrhome.raw_imports" >/dev/null
rm -f "$dump/$table.cdr" "$dump/${table}_mon.cdr" "$dump/${table}_bi.cdr"
for t in exg levels; do
  tv query "delete from cdrhome.$t" >/dev/null
  printf 'cdrhome.%-8s ' "$t"
  tv import --table "cdrhome.$t" "$work/refdata/$t.csv"
done

step "The filters from their fixed-width files"
tv update-filter --type general "$work/refdata/filter_general.txt"
tv update-filter --type special "$work/refdata/filter_special.txt"

# The demo's own server stands for the CUG server too.
step "cdrhome.cug for $year-01 from the CUG server's cughome.cugnumbers"
while IFS= read -r statement; do
  tv query "$statement" >/dev/null
done <"$work/refdata/cugnumbers.sql"
# --no-keep: each run of the demo replaces the table without piling up copies.
TEVRA_CUG_PASSWORD="$TEVRA_PASSWORD" tv update-cug --cug-host 127.0.0.1 --cug-port "$dbport" \
  --cug-user "$(value user)" --month "$year-01" --no-keep

step "Importing the extracted month into raw.raw"
tv query "delete from raw.raw" >/dev/null
tv import --table raw.raw --columns date,time,calling_id,called_id,duration,units "$work/morvil.txt"

step "Service numbers of the sample: CTLA 4521230100 (id SVC-0100) and CTLB 4521234100, two international calls and two calls to 1551"
tv query "delete from cdrhome.service" >/dev/null
tv query "insert into cdrhome.service values('CTLA','4521230100'),('CTLB','4521234100')" >/dev/null
tv query "delete from cdrhome.uniqueid" >/dev/null
tv query "insert into cdrhome.uniqueid values('SVC-0100','CTLA','4521230100')" >/dev/null
tv query "insert into raw.raw(date,time,calling_id,called_id,duration,units) values
  ('$year-01-12','10:15:00','4521230100','00441632960001',312,18),
  ('$year-01-20','18:40:00','4521230100','0019175550123',95,6),
  ('$year-01-07','09:05:00','4253001234','1551',121,0),
  ('$year-01-08','11:00:00','4261004321','1551',121,0)"

step "Building cdr.$table, rows 1 to 10 (log $work/tevra.log)"
tv make-cdr --month "$month" --year "$year" --tasks 1-10 --dump-dir "$dump"

# The 1551 report reads raw.raw: it runs before the month is cleared from there.
step "Special services reports (log $work/tevra_ss.log)"
tv special-services --month "$month" --year "$year"
for report in "$work/${table}_service_isd.txt" "$work/${table}_1551.txt"; do
  printf -- '-- %s\n' "$report"
  tr -d '\r' <"$report"
done

step "The calls of 4521230100 (CTLA) in $table"
listing="$(tv select-cdr --exchange CTLA --number 1230100 --months "$table" --all-calls)"
printf -- '-- %s\n' "$listing"
tr -d '\r' <"$listing"

step "Clearing the month from raw.raw, row 11"
tv make-cdr --month "$month" --year "$year" --tasks 11 --dump-dir "$dump"

step "The month audit of $month $year (workbook $work/${table}_audit.xlsx)"
audit=0
tv audit --month "$month" --year "$year" || audit=$?
# 1: the audit found something (the file collected twice); anything else is a failure.
[ "$audit" -le 1 ] || exit "$audit"

step "Done"
tv query "select exg, count(*) as calls, sum(cug is not null) as cug_calls, sum(cyc is not null) as billed from cdr.$table group by exg"
ls -l "$dump" "$work"/*.xlsx "$work/${table}_service_isd.txt" "$work/${table}_1551.txt" "$work/cdr.txt" 2>/dev/null || true
echo "The private server keeps running: scripts/tevra-server.sh stop --data-dir $work/server"
