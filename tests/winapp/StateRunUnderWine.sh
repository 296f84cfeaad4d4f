#!/usr/bin/env bash
# One state-level run of RaduzizoKRU.exe under Wine, clicked through as an operator would: "Estadual",
# "sp" completed to "SP - 11", the server 127.0.0.1, "Raduzizo", then "OK" on the closing message. The
# run goes through the cross-built libpq.dll beside the program to the real PostgreSQL server (database
# pop11); the program must end by itself with 0 after stamping the version table and committing the
# script's line. Needs DISPLAY (an X server without a window manager) and the test servers.
# Arguments: the program, the folder with the client DLLs.
set -euo pipefail
program=$1
clients=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/lib/passwords.sh"
wine64=/usr/lib/wine/wine64

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"
[ -f "$clients/libpq.dll" ] || fail "$clients/libpq.dll is missing (scripts/build-windows-clients)"

psql_pop11() { runuser -u postgres -- psql -X -q -At -v ON_ERROR_STOP=1 -d pop11 "$@"; }

# The version table is put back as it was found; the table the script fills is this test's own.
items=dbkru.winapp_items_$$
kept=tb_versao_winapp_kept_$$
folder=$(mktemp -d)
restore() {
  psql_pop11 -c "drop table if exists $items; drop table if exists dbkru.tb_versao;" \
    -c "do \$\$ begin if to_regclass('dbkru.$kept') is not null then alter table dbkru.$kept rename to tb_versao; end if; end \$\$;" ||
    true
  rm -rf "$folder"
}
trap restore EXIT
psql_pop11 -c "create schema if not exists dbkru; grant usage, create on schema dbkru to kruweb;" \
  -c "do \$\$ begin if to_regclass('dbkru.tb_versao') is not null then alter table dbkru.tb_versao rename to $kept; end if; end \$\$;" \
  -c "create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10));" \
  -c "insert into dbkru.tb_versao values (3200, '3.2');" \
  -c "create table $items (id integer primary key);" \
  -c "grant all on dbkru.tb_versao, $items to kruweb;"

cp "$program" "$folder/RaduzizoKRU.exe"
cp "$clients/libpq.dll" "$folder/"
printf 'insert into %s (id) values (1)\r\n' "$items" >"$folder/insert_KRU_p.sql"
printf 'insert into %s (id) values (1)\r\n' "$items" >"$folder/insert_option_KRU_p.sql"

cd "$folder"
"$wine64" RaduzizoKRU.exe &
pid=$!
form=$(timeout 60 xdotool search --sync --onlyvisible --name "Raduzizoção KRU 3.4" | head -1) ||
  fail "the window did not come up"
# The keys go where the X focus is: on the window before the first of them. The clicks and keys then
# reach the program in the order they were made, and it takes them in that order.
timeout 60 xdotool windowfocus --sync "$form" || fail "the window did not take the focus"
inside_x=$(xwininfo -id "$form" | awk '/Absolute upper-left X/ {print $4}')
inside_y=$(xwininfo -id "$form" | awk '/Absolute upper-left Y/ {print $4}')
click() {
  xdotool mousemove $((inside_x + $1)) $((inside_y + $2)) click 1
}
click 30 123  # Estadual
click 190 74  # ComboUF's field
xdotool type --delay 100 sp
xdotool key Tab
xdotool type --delay 50 127.0.0.1
click 459 221  # Raduzizo

box=$(timeout 60 xdotool search --sync --onlyvisible --name "^Raduzizokru$" | head -1) ||
  fail "no closing message came up"
# The second pass fails on the line the first one committed; it only logs.
[ "$(psql_pop11 -c "select count(*) from dbkru.tb_versao where nu_versao = 3400 and nu_versao_banco = '3.4'")" = 1 ] ||
  fail "the version table was not stamped"
[ "$(psql_pop11 -c "select count(*) from $items where id = 1")" = 1 ] || fail "the script's line was not committed"
grep -q "duplicate key" logO.txt || fail "the option pass did not log its failure: $(cat logO.txt)"
xdotool windowfocus --sync "$box" key Return

status=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "the program did not end after the closing message"
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "state-level run under Wine: stamped, committed, ended with 0"
