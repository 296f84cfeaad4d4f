# shellcheck shell=bash
# Debian roots with other server generations, and those servers run inside network namespaces of their
# own (scripts/test-generations), which sets top, build and windows_build for these functions.
# shellcheck disable=SC2016,SC2154
generations_cache=${RADUZIZO_GENERATIONS:-/var/cache/raduzizokru/generations}

generations_die() { echo "test-generations: $*" >&2; exit 1; }

generation_packages() {
  case "$1" in
    trixie) echo "firebird4.0-server firebird4.0-utils libfbclient2 postgresql-17 libpq5" ;;
    bullseye) echo "postgresql-13 libpq5" ;;
    *) generations_die "unknown generation: $1" ;;
  esac
}

# The archive apt-get uses on this machine, which serves the other suites too.
generations_archive() {
  local url
  url=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)
  if [ -z "$url" ] && [ -f /etc/apt/sources.list ]; then
    url=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list)
  fi
  [ -n "$url" ] || generations_die "no Debian archive in apt's sources"
  echo "$url"
}

# Makes the root of a suite once: debootstrap, then its packages. A root is taken only when it is whole
# (built beside and renamed) and was made for the same package list.
generation_root() {
  local suite=$1 root=$generations_cache/$1 stamp
  stamp="$suite: $(generation_packages "$suite")"
  if [ -f "$root/.raduzizokru-root" ] && [ "$(cat "$root/.raduzizokru-root")" = "$stamp" ]; then
    return 0
  fi
  command -v debootstrap >/dev/null || generations_die "debootstrap is not installed: run scripts/install-deps"
  local new=$root.new
  rm -rf "$new"
  mkdir -p "$generations_cache"
  echo "test-generations: making the $suite root (a few minutes, once)"
  debootstrap --variant=minbase "$suite" "$new" "$(generations_archive)" >"$new.log" 2>&1 ||
    { tail -n 20 "$new.log" >&2; generations_die "debootstrap $suite failed (log $new.log)"; }
  # Nothing starts a service while packages install.
  printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
  chmod 0755 "$new/usr/sbin/policy-rc.d"
  # shellcheck disable=SC2046
  generation_apt "$new" --download-only $(generation_packages "$suite") ||
    generations_die "downloading the $suite packages failed"
  # Installed without a network: the new PostgreSQL cluster then takes port 5432, which the host's server
  # holds outside.
  # shellcheck disable=SC2046
  generation_apt "$new" --offline $(generation_packages "$suite") ||
    generations_die "installing the $suite packages failed"
  chroot "$new" apt-get clean
  rm -rf "$root"
  printf '%s\n' "$stamp" >"$new/.raduzizokru-root"
  mv "$new" "$root"
  rm -f "$new.log"
}

# apt-get install in the root: --download-only fetches the packages, --offline installs them in a network
# namespace of its own.
generation_apt() {
  local root=$1 mode=$2
  shift 2
  local apt="apt-get install -y -q --no-install-recommends"
  local -a isolate=(unshare --mount --pid --fork --propagation private)
  case "$mode" in
    --download-only) apt="apt-get update -q && $apt --download-only" ;;
    --offline) isolate+=(--net) ;;
  esac
  "${isolate[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C bash -c '
    set -euo pipefail
    root=$1; apt=$2; shift 2
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    chroot "$root" sh -c "$apt $*"
  ' generation-install "$root" "$apt" "$@" >>"$root.log" 2>&1 || { tail -n 20 "$root.log" >&2; return 1; }
}

# The servers each root runs, as scripts/test-servers names them.
generation_servers() {
  case "$1" in
    trixie) echo "RADUZIZO_FIREBIRD_SERIES=4.0 RADUZIZO_POSTGRESQL_SERIES=17 both" ;;
    bullseye) echo "RADUZIZO_POSTGRESQL_SERIES=13 postgresql" ;;
  esac
}

generation_pid=
generation_holder=

# A namespace of its own (network, mounts, processes, IPC, host name) around the root: 127.0.0.1 is its
# own loopback; the root gets a fresh proc, a small /dev with terminals of its own, its own /tmp and
# /dev/shm, and as its /run the folder $2, where the host's processes find the PostgreSQL socket; the
# build folder $3 and the scripts appear in the root at the paths they have outside. Sets generation_pid
# to the namespace's first process.
generation_enter() {
  local root=$1 run=$2 build=$3 ready
  ready=$(mktemp -u /tmp/kru-generation-ready.XXXXXX)
  # Should this shell die without its traps, the namespace dies with it: unshare with the shell, the
  # namespace's first process with unshare.
  setpriv --pdeathsig KILL unshare --net --mount --pid --ipc --uts --fork --kill-child \
    --propagation private bash -c '
    set -euo pipefail
    root=$1 run=$2 build=$3 scripts=$4 ready=$5
    ip link set lo up
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=0755 tmpfs "$root/dev"
    for device in null zero full random urandom tty; do
      touch "$root/dev/$device"
      mount --bind "/dev/$device" "$root/dev/$device"
    done
    mkdir -p "$root/dev/shm" "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    # Terminals of its own, for the tests that run the program on one.
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount --bind "$run" "$root/run"
    for shared in "$build" "$scripts"; do
      mkdir -p "$root$shared"
      mount --bind "$shared" "$root$shared"
    done
    touch "$ready"
    # The first process of the namespace: it reaps the servers that end there, so that a stopped server
    # does not linger as a zombie that looks alive to start-stop-daemon; TERM ends it and the namespace.
    trap "exit 0" TERM
    while :; do sleep 1; done
  ' generation-namespace "$root" "$run" "$build" "$top/scripts" "$ready" </dev/null &
  generation_holder=$!
  local _
  for _ in $(seq 1 100); do
    [ -e "$ready" ] && break
    kill -0 "$generation_holder" 2>/dev/null || generations_die "the namespace for $root did not start"
    sleep 0.1
  done
  rm -f "$ready"
  read -r generation_pid <"/proc/$generation_holder/task/$generation_holder/children" || true
  [ -n "$generation_pid" ] || generations_die "the namespace for $root has no process"
}

# Ends the namespace: its first process going takes every process in it, the servers too, and its
# network and mounts.
generation_leave() {
  if [ -n "$generation_holder" ]; then
    [ -n "$generation_pid" ] && kill -TERM "$generation_pid" 2>/dev/null
    wait "$generation_holder" 2>/dev/null || true
  fi
  generation_pid=
  generation_holder=
}

# Runs a command inside the namespace, in the root.
generation_in_root() {
  local root=$1
  shift
  nsenter -t "$generation_pid" --net --mount --pid --ipc --uts -- chroot "$root" "$@"
}

# Runs a command inside the namespace's network with this machine's files, except that the
# PostgreSQL socket folder and scripts/test-servers are the root's: so the tests' own connections and
# their server restarts reach the root's servers too, never this machine's.
generation_on_host() {
  local run=$1 servers=$2
  shift 2
  nsenter -t "$generation_pid" --net -- unshare --mount --propagation private -- bash -c '
    set -euo pipefail
    run=$1 servers=$2 test_servers=$3
    shift 3
    mkdir -p /run/postgresql
    mount --bind "$run/postgresql" /run/postgresql
    mount --bind "$servers" "$test_servers"
    exec "$@"
  ' generation-host "$run" "$servers" "$top/scripts/test-servers" "$@"
}

# What the root's servers need beyond scripts/test-servers: Firebird on the IPv4 loopback (the root's
# /etc/hosts may give localhost as ::1 first); PostgreSQL on 5432, with a socket folder in the fresh /run
# and passwords kept as SCRAM, as from 14 on (13 keeps MD5, which the scram-sha-256 rules refuse).
generation_configure() {
  local root=$1
  generation_in_root "$root" bash -c '
    set -euo pipefail
    for conf in /etc/firebird/*/firebird.conf; do
      [ -f "$conf" ] || continue
      if grep -q "^RemoteBindAddress" "$conf"; then
        sed -i "s/^RemoteBindAddress.*/RemoteBindAddress = 127.0.0.1/" "$conf"
      else
        echo "RemoteBindAddress = 127.0.0.1" >>"$conf"
      fi
    done
    for conf in /etc/postgresql/*/main/postgresql.conf; do
      sed -i "s/^port = [0-9]*/port = 5432/" "$conf"
      echo "password_encryption = scram-sha-256" >"${conf%/*}/conf.d/raduzizokru.conf"
    done
    install -d -o postgres -g postgres -m 2775 /run/postgresql
  '
  # The tests verify a server with the test CA of this machine's server (scripts/test-servers): the
  # root's server takes the same certificate, and makes its own only where this machine has none yet.
  local tls=/var/lib/raduzizokru/test-tls
  if [ -e "$tls/.complete" ]; then
    rm -rf "${root:?}$tls"
    mkdir -p "$root${tls%/*}"
    cp -a "$tls" "$root$tls"
    generation_in_root "$root" chown postgres:postgres "$tls/server.key" "$tls/server.crt"
  fi
}

# The root's libpq on this machine's files: a folder holding it and those of its libraries this machine
# lacks, for LD_LIBRARY_PATH.
generation_libpq_folder() {
  local root=$1 folder=$2 lib=usr/lib/x86_64-linux-gnu library needed
  mkdir -p "$folder"
  ln -sf "$root/$lib/$(readlink "$root/$lib/libpq.so.5")" "$folder/libpq.so.5"
  local -a pending=(libpq.so.5)
  while [ ${#pending[@]} -gt 0 ]; do
    library=${pending[0]}
    pending=("${pending[@]:1}")
    for needed in $(objdump -p "$folder/$library" | awk '$1 == "NEEDED" { print $2 }'); do
      [ -e "$folder/$needed" ] && continue
      ldconfig -p | grep -q "^[[:space:]]*$needed " && continue
      [ -e "$root/$lib/$needed" ] || generations_die "$needed, needed by the $root libpq, is nowhere"
      ln -sf "$(readlink -f "$root/$lib/$needed")" "$folder/$needed"
      pending+=("$needed")
    done
  done
}

# Runs test programs of a folder as CTest runs them (from that folder), each with a filter (for a
# generation that runs only one of the two servers), in the way the runner given after "--" says, through
# $GENERATION_LAUNCHER when the runner sets it (Wine). No test may be skipped: every test run here has its
# server.
generation_run_tests() {
  local label=$1 folder=$2 filter=$3 out test
  shift 3
  local -a tests=()
  while [ "$1" != -- ]; do
    tests+=("$1")
    shift
  done
  shift
  for test in "${tests[@]}"; do
    echo "test-generations: $label: $test"
    out=$("$@" bash -c 'cd "$1" && $GENERATION_LAUNCHER "./$2" --gtest_filter="$3" --gtest_brief=1' run-test \
      "$folder" "$test" \
      "$filter" 2>&1) || { printf '%s\n' "$out" >&2; return 1; }
    if [[ $out == *SKIPPED* ]]; then
      printf '%s\n' "$out" >&2
      echo "test-generations: $label: $test skipped tests" >&2
      return 1
    fi
    printf '%s\n' "$out" | grep -F '[  PASSED  ]'
  done
}

# One generation: its namespace and servers, the tests with this machine's clients and with the root's;
# the namespace goes on the way out, whatever happened.
generation_test() {
  local suite=$1 build=$2 root=$generations_cache/$1 scratch
  scratch=$(mktemp -d "/tmp/kru-generation-$suite.XXXXXX")
  mkdir "$scratch/run"
  local -a servers
  read -r -a servers <<<"$(generation_servers "$suite")"
  local which=${servers[-1]}
  unset 'servers[-1]'
  (
    trap 'generation_leave; rm -rf "$scratch"' EXIT
    generation_enter "$root" "$scratch/run" "$build"
    # scripts/test-servers as the tests call it, but for the root's servers; without a server named, the
    # ones the root has.
    printf '#!/bin/bash\nexec nsenter -t %s --net --mount --pid --ipc --uts -- chroot %q env %s %q "$1" "${2:-%s}"\n' \
      "$generation_pid" "$root" "${servers[*]}" "$top/scripts/test-servers" "$which" >"$scratch/test-servers"
    chmod 0755 "$scratch/test-servers"
    generation_configure "$root"
    "$scratch/test-servers" start "$which"

    # The closed-pipe test makes databases of its own as this machine's postgres user, whom a root's
    # server does not know; what it shows, the program's handling of its output, is the same there.
    local filter='*:-CliTargets.APipeClosedEarlyCutsNoRun' tests=(CliRunTest EngineRunTest EngineFaultTest)
    [ "$which" = postgresql ] && filter='CliRun.StateLevel*:CliRun.ALostConnection*:StateRun.*:StateServerStops.*'
    local host=(generation_on_host "$scratch/run" "$scratch/test-servers")
    generation_run_tests "$suite, our clients" "$build/tests" "$filter" "${tests[@]}" -- "${host[@]}"
    if [ "$which" = both ]; then
      generation_run_tests "$suite, its own clients" "$build/tests" "$filter" "${tests[@]}" -- \
        generation_in_root "$root" env "${servers[@]}"
    else
      generation_libpq_folder "$root" "$scratch/libpq"
      generation_run_tests "$suite, its own libpq" "$build/tests" "$filter" "${tests[@]}" -- \
        "${host[@]}" env LD_LIBRARY_PATH="$scratch/libpq"
    fi
    # The Windows program with the client DLLs of the release zip, under Wine, when they are built
    # (scripts/test-windows). Wine's sockets are made by the wineserver of the prefix: a prefix of this
    # namespace's own starts one inside it, where a shared prefix's server may sit in this machine's
    # network and reach its servers.
    if [ -f "$windows_build/tests/CliRunTest.exe" ] && [ -f "$windows_build/clients/fbclient.dll" ]; then
      generation_run_tests "$suite, our Windows clients under Wine" "$windows_build/tests" "$filter" \
        CliRunTest.exe -- "${host[@]}" env WINEPREFIX="$scratch/wine-prefix" WINEDEBUG=-all \
        GENERATION_LAUNCHER=/usr/lib/wine/wine64
      WINEPREFIX="$scratch/wine-prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    fi
    "$scratch/test-servers" stop "$which" >/dev/null
  )
}
