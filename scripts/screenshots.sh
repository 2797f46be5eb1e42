#!/usr/bin/env bash
# Takes every picture in docs/screenshots again with `tevra-screenshot`, the tool
# windows signed in to the private server that scripts/demo.sh left running in the work
# folder (run the demo first), so that their lists show its databases and the month it
# built. Settings go to a folder of the run's own: the user's stay untouched. Every
# picture is taken twice: at the desktop's font on its light palette (docs/screenshots),
# and at 12 point on a dark palette (docs/screenshots/12pt-dark), as a clerk with a
# larger font and a dark desktop theme sees the windows.
#
#   scripts/screenshots.sh [--work-dir DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TEVRA_BUILD_DIR:-$root/build}"
work="${TEVRA_HOME:-$HOME/Tevra}"
while [ $# -gt 0 ]; do
  case "$1" in
    --work-dir) work="${2:?--work-dir needs a folder}"; shift 2 ;;
    *) echo "usage: scripts/screenshots.sh [--work-dir DIR]" >&2; exit 2 ;;
  esac
done
connection="$work/server/connection"
if [ ! -f "$connection" ] || ! "$root/scripts/tevra-server.sh" status --data-dir "$work/server" | grep -q '^running'; then
  echo "screenshots: no private server running in $work/server; run scripts/demo.sh --work-dir $work first" >&2
  exit 1
fi
value() { sed -n "s/^$1=//p" "$connection" | head -n 1; }
shots="$root/docs/screenshots"
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config" TEVRA_HOME="$work" QT_QPA_PLATFORM=offscreen
screenshot="$build/tools/tevra-screenshot"

query() {
  TEVRA_PASSWORD="$(value password)" "$build/src/tevra" query --host 127.0.0.1 --port "$(value port)" \
    --user "$(value user)" "$1" >/dev/null
}
# The sign-in the tool windows are drawn with: a query stores host and user as a
# sign-in from the window does.
query "select 1"

# The picture of a flagged day needs a month with a day missing: the demo's January
# moved on by 31 days into February, without NGPE's 14th, there only while the
# picture is taken (the other pictures show the demo's databases as it left them).
dropFlaggedMonth() { query "drop table if exists cdr.feb09" && rm -f "$work/feb09_audit.xlsx"; }
withFlaggedMonth() {
  dropFlaggedMonth
  query "create table cdr.feb09 like cdr.jan09"
  query "insert into cdr.feb09 select * from cdr.jan09"
  query "update cdr.feb09 set date = date_add(date, interval 31 day)"
  query "delete from cdr.feb09 where month(date) <> 2 or (exg = 'NGPE' and day(date) = 14)"
  "$@"
  dropFlaggedMonth
}
trap 'dropFlaggedMonth || true; rm -rf "$config"' EXIT

shot() { "$screenshot" "${style[@]}" "$1" "$dir/$2" "${@:3}" && echo "${dir#$root/}/$2"; }
signedIn() { TEVRA_PASSWORD="$(value password)" shot "$@"; }

takeAll() {
  dir="$1"
  style=("${@:2}")
  mkdir -p "$dir"
  shot mainwindow main-window.png
  shot login login.png
  shot install install.png
  shot about about.png
  shot mdiMorvil morvil.png
  shot mdiMorvil morvil-files.png "${files[@]}"
  signedIn mdiMKCDR mkcdr.png
  signedIn mdiSPL special-services.png
  signedIn mdiCDRSEL select-cdr.png
  signedIn mdiExp explorer.png cdr jan09
  signedIn mdiQ query.png "use cdr" "select * from jan09"
  signedIn mdiITF import.png
  TEVRA_SCREENSHOT_TABLE=raw.raw signedIn mdiET export.png
  signedIn mdiNewDB new-database.png
  signedIn mdiNewTb new-table.png
  TEVRA_SCREENSHOT_TABLE=raw.raw signedIn frmDBOP confirm-empty.png
  signedIn mdiUpdateCUG update-cug.png
  signedIn mdiUpFil update-filter.png
  signedIn mdiChkDB check-tables.png
  signedIn mdiAudit month-audit.png JAN 2009 NGPE 14
  withFlaggedMonth signedIn mdiAudit month-audit-flagged.png FEB 2009 NGPE 14
}

mapfile -t files < <(find "$work/sample" -type f | sort)
takeAll "$shots"
takeAll "$shots/12pt-dark" --font-size 12 --dark
