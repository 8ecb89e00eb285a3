#!/usr/bin/env bash
# The program against a read replica: a second throwaway server streaming from the one
# TRQ05_TEST_PG names (pg_basebackup -R), in hot standby. A search reads there; a save is
# refused and the clerk is told so in words, and the record stays as it was.
#   tests/app/hot-standby-test.sh TRQ05
# Skipped (exit 77) without TRQ05_TEST_PG, except under CI.
set -euo pipefail
trq05="$(realpath "$1")"

if [ -z "${TRQ05_TEST_PG:-}" ]; then
  echo "hot-standby-test: TRQ05_TEST_PG is not set (run under scripts/with-postgres)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
pgbin=/usr/lib/postgresql/15/bin
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$TRQ05_TEST_PG"; }
host="$(field host)"
port="$(field port)"
user="$(field user)"
db="trq05_standby_test_$$"
primary="host=$host port=$port user=$user"

dir="$(mktemp -d "${TMPDIR:-/tmp}/trq05-standby.XXXXXX")"
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_server=(runuser -u postgres --)
fi
started=0
cleanup() {
  local status=$?
  if ((started)); then
    "${as_server[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  psql -X -q -d "$primary dbname=postgres" -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1 || true
  rm -rf "$dir"
  exit "$status"
}
trap cleanup EXIT

psql -X -q -d "$primary dbname=postgres" -c "CREATE DATABASE $db" >/dev/null
"$trq05" demo --pg "$primary dbname=$db" --records 200 >/dev/null 2>&1

# The standby: a copy of the primary that follows its write-ahead log and answers reads.
"${as_server[@]}" "$pgbin/pg_basebackup" -d "$primary" -D "$dir/data" -R -X stream -c fast
standby_port=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  candidate=$((20000 + RANDOM % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
  if "${as_server[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/standby.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $candidate -c unix_socket_directories='$dir' -c hot_standby=on -c max_connections=200" \
      start >/dev/null 2>&1; then
    standby_port="$candidate"
    started=1
    break
  fi
done
[ -n "$standby_port" ] || { cat "$dir/standby.log" >&2; echo "hot-standby-test: the standby did not start" >&2; exit 1; }
standby="host=127.0.0.1 port=$standby_port user=$user dbname=$db"
[ "$(psql -X -Atd "$standby" -c 'SELECT pg_is_in_recovery()')" = t ] ||
  { echo "hot-standby-test: the second server is no standby" >&2; exit 1; }

before="$(psql -X -Atd "$standby" -c "SELECT md5(string_agg(姓名, ',' ORDER BY 编号)) FROM t_05_baseinfo_old")"
cat >"$dir/save.trq" <<'EOF'
open w_05_search_jbxx
click cb_find
dblclick dw_result 1
type 姓名 副本上的修改
click cb_save
EOF
set +e
out="$("$trq05" --script "$dir/save.trq" --pg "$standby" 2>"$dir/err")"
set -e
echo "$out"
grep -q '^rows: 200$' <<<"$out" || { echo "hot-standby-test: the search read no rows on the standby" >&2; cat "$dir/err" >&2; exit 1; }
grep -qx 'message: 数据库服务器只读（例如只读副本），修改没有保存，记录保持原样。请连接主服务器后再保存。' <<<"$out" ||
  { echo "hot-standby-test: the refused save was not told in words" >&2; exit 1; }
after="$(psql -X -Atd "$primary dbname=$db" -c "SELECT md5(string_agg(姓名, ',' ORDER BY 编号)) FROM t_05_baseinfo_old")"
[ "$before" = "$after" ] || { echo "hot-standby-test: the record changed" >&2; exit 1; }
echo "hot-standby-test: a search reads on the standby; a save there is refused in words"
