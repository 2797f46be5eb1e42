#!/usr/bin/env bash
# A private MariaDB for Tevra: its own data folder, bound to 127.0.0.1, local_infile on,
# secure_file_priv on its own dump folder, and a user `tevra` with a password kept in
# DATA_DIR/connection (mode 600). It stops only the server whose pid file is in its
# data folder.
#
#   tevra-server.sh start  --data-dir D [--port P|0] [--dump-dir DIR] [--fresh] [--option OPT]...
#   tevra-server.sh stop   --data-dir D
#   tevra-server.sh status --data-dir D
#   tevra-server.sh setup  --data-dir D [--port P|0] [--dump-dir DIR] [--tevra PROGRAM]
# setup starts the server when it is not running and creates the system databases in
# it with `tevra setup` (default program: build/src/tevra, else tevra on the PATH).
# --option passes one more option to the server as it is started, such as
# --option --lower-case-table-names=1 or --option --sql-mode=ANSI_QUOTES.
set -euo pipefail

usage() {
  sed -n '7,10p' "$0" | sed 's/^#   //' >&2
  exit 2
}

fail() {
  echo "tevra-server: $*" >&2
  exit 1
}

command="${1:-}"
[ -n "$command" ] || usage
shift
dataDir="" port="0" dumpDir="" fresh=0 tevra= serverOptions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --data-dir) dataDir="${2:?--data-dir needs a folder}"; shift 2 ;;
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    --dump-dir) dumpDir="${2:?--dump-dir needs a folder}"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --tevra) tevra="${2:?--tevra needs a program}"; shift 2 ;;
    --option) serverOptions+=("${2:?--option needs a server option}"); shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$dataDir" ] || usage
[[ "$port" =~ ^[0-9]+$ ]] || fail "--port must be a number, not '$port'"

mkdir -p "$dataDir"
dataDir="$(cd "$dataDir" && pwd)"
pidFile="$dataDir/mariadb.pid"
logFile="$dataDir/mariadb.err"
connectionFile="$dataDir/connection"
# Temporary tables of the server's own, so that servers started at the same moment on
# one machine never meet in /tmp.
tmpDir="$dataDir/tmp"
socket="$dataDir/mariadb.sock"
# A Unix socket path holds at most 107 bytes; deep build folders get one in /tmp.
if [ ${#socket} -gt 100 ]; then
  socket="/tmp/tevra-$(printf '%s' "$dataDir" | md5sum | cut -c1-16).sock"
fi

# The pid of the server that runs on this data folder, or nothing.
runningPid() {
  [ -f "$pidFile" ] || return 0
  local pid
  pid="$(tr -dc '0-9' <"$pidFile")"
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 0
  if tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "--datadir=$dataDir/data"; then
    echo "$pid"
  fi
}

connectionValue() {
  [ -f "$connectionFile" ] && sed -n "s/^$1=//p" "$connectionFile" | head -n 1
}

portInUse() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

freePort() {
  local candidate tries
  for tries in $(seq 1 200); do
    candidate=$((20000 + RANDOM % 40000))
    if ! portInUse "$candidate"; then
      echo "$candidate"
      return 0
    fi
  done
  fail "no free port found on 127.0.0.1"
}

rootFile="$dataDir/root.cnf"

# The server's root answers only on the socket, with a password of its own kept in
# DATA_DIR/root.cnf (mode 600); a new data folder has a root without one until
# lockRoot has run.
rootSql() {
  if [ -f "$rootFile" ]; then
    mariadb --defaults-file="$rootFile" --protocol=socket --socket="$socket" "$@"
  else
    mariadb --no-defaults --protocol=socket --socket="$socket" -uroot "$@"
  fi
}

lockRoot() {
  [ -f "$rootFile" ] && return 0
  local password tmp="$rootFile.new"
  password="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
  rootSql <<SQL || fail "could not set the root password; see $logFile"
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> 'localhost';
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
SQL
  (umask 077; printf '[client]\nuser=root\npassword=%s\n' "$password" >"$tmp")
  chmod 600 "$tmp"
  mv -f "$tmp" "$rootFile"
}

installData() {
  if [ "$fresh" = 1 ]; then
    rm -rf "$dataDir/data"
  fi
  [ -d "$dataDir/data/mysql" ] && return 0
  rm -rf "$dataDir/data"
  rm -f "$rootFile"
  local userArgs=()
  [ "$(id -u)" = 0 ] && userArgs=(--user=root)
  mkdir -p "$tmpDir"
  mariadb-install-db --no-defaults --datadir="$dataDir/data" --auth-root-authentication-method=normal \
    --skip-test-db --tmpdir="$tmpDir" "${userArgs[@]}" >"$dataDir/install.log" 2>&1 \
    || fail "mariadb-install-db failed; see $dataDir/install.log"
}

# Starts mariadbd in the background on the given port; returns non-zero when it died
# before answering.
launch() {
  local serverPort="$1" userArgs=()
  [ "$(id -u)" = 0 ] && userArgs=(--user=root)
  : >"$logFile"
  mkdir -p "$tmpDir"
  setsid mariadbd --no-defaults --datadir="$dataDir/data" --socket="$socket" --pid-file="$pidFile" --tmpdir="$tmpDir" \
    --port="$serverPort" --bind-address=127.0.0.1 --skip-networking=0 --local-infile=ON \
    --secure-file-priv="$dumpDir" --log-error="$logFile" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 \
    "${userArgs[@]}" "${serverOptions[@]}" </dev/null >>"$logFile" 2>&1 &
  local serverPid=$! waited
  for waited in $(seq 1 120); do
    if rootSql -e "select 1" >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$serverPid" 2>/dev/null || return 1
    sleep 0.5
  done
  kill "$serverPid" 2>/dev/null || true
  fail "the server did not answer within 60 s; see $logFile"
}

createUser() {
  local password
  password="$(connectionValue password || true)"
  if [ -z "$password" ]; then
    password="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
  fi
  # The password goes to the server on stdin, never on a command line.
  rootSql <<SQL || fail "could not create the user tevra; see $logFile"
CREATE USER IF NOT EXISTS 'tevra'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS 'tevra'@'localhost' IDENTIFIED BY '$password';
ALTER USER 'tevra'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER 'tevra'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'tevra'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'tevra'@'localhost';
GRANT FILE ON *.* TO 'tevra'@'127.0.0.1';
GRANT FILE ON *.* TO 'tevra'@'localhost';
FLUSH PRIVILEGES;
SQL
  local serverPort="$1" tmp="$connectionFile.new"
  (umask 077; cat >"$tmp" <<EOF
host=127.0.0.1
port=$serverPort
user=tevra
password=$password
dump_dir=$dumpDir
socket=$socket
EOF
  )
  chmod 600 "$tmp"
  mv -f "$tmp" "$connectionFile"
}

start() {
  local pid
  pid="$(runningPid)"
  if [ -n "$pid" ]; then
    echo "running (pid $pid, port $(connectionValue port || echo unknown))"
    return 0
  fi
  command -v mariadbd >/dev/null || PATH="$PATH:/usr/sbin:/usr/local/sbin"
  command -v mariadbd >/dev/null || fail "mariadbd not found; install the package mariadb-server"
  [ -n "$dumpDir" ] || dumpDir="$dataDir/dump"
  mkdir -p "$dumpDir"
  dumpDir="$(cd "$dumpDir" && pwd)"
  installData
  local serverPort attempt
  for attempt in 1 2 3 4 5; do
    if [ "$port" = 0 ]; then serverPort="$(freePort)"; else serverPort="$port"; fi
    if launch "$serverPort"; then
      lockRoot
      createUser "$serverPort"
      echo "running (pid $(runningPid), port $serverPort)"
      return 0
    fi
    # Only a port picked here may be retried: another program may have taken it.
    if [ "$port" != 0 ] || ! grep -q "Address already in use" "$logFile"; then
      break
    fi
  done
  tail -n 20 "$logFile" >&2 || true
  fail "the server did not start; see $logFile"
}

stop() {
  local pid waited
  pid="$(runningPid)"
  if [ -z "$pid" ]; then
    echo "stopped"
    return 0
  fi
  kill -TERM "$pid"
  # A server halted with SIGSTOP (a test of a frozen server) acts on the TERM only
  # once it runs again.
  kill -CONT "$pid" 2>/dev/null || true
  for waited in $(seq 1 120); do
    if [ ! -d "/proc/$pid" ]; then
      echo "stopped"
      return 0
    fi
    sleep 0.5
  done
  fail "the server (pid $pid) did not stop within 60 s"
}

status() {
  local pid
  pid="$(runningPid)"
  if [ -n "$pid" ]; then
    echo "running (pid $pid, port $(connectionValue port || echo unknown))"
  else
    echo "stopped"
  fi
}

setup() {
  start
  if [ -z "$tevra" ]; then
    tevra="$(cd "$(dirname "$0")/.." && pwd)/build/src/tevra"
    [ -x "$tevra" ] || tevra="$(command -v tevra || true)"
  fi
  [ -n "$tevra" ] && [ -x "$tevra" ] || fail "tevra not found; build it first or give --tevra PROGRAM"
  TEVRA_PASSWORD="$(connectionValue password)" "$tevra" setup --host 127.0.0.1 \
    --port "$(connectionValue port)" --user "$(connectionValue user)" --dump-dir "$(connectionValue dump_dir)"
}

case "$command" in
  start) start ;;
  setup) setup ;;
  stop) stop ;;
  status) status ;;
  *) usage ;;
esac
