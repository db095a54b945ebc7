#!/usr/bin/env bash
# The daemon against the register emulator, on this machine only, for trying the HTTP API by
# hand. Builds tolvadaemon, tolvaemu and tolvafakes when they are missing, writes a default
# configuration into RUN_DIR (.run) on the first run and reuses it later, starts the fake
# operator, label-check and keys servers, the emulator and the daemon with the API on
# 127.0.0.1:RUN_HTTP_PORT (8088), points the daemon's operator settings at the fakes, and stops
# them all on Ctrl-C or SIGTERM.#
# With RUN_WRAPPER=1 the supervisor tolvadaemonwrapper runs in place of the daemon, with the same
# folders, and starts the daemon of build/bin itself; Ctrl-C stops the wrapper, which stops the
# daemon. The wrapper ends every tolvadaemon of this user started from build/bin. Its children
# get the emulator's link in TOLVA_EXTRA_PORTS, so that the tray's service tool offers it.
# RUN_DIR holds:
#   su-password          the password of cashier 20 "su" (made on the first run, mode 0600)
#   emulator/state.json  the emulated fiscal storage (unregistered, no documents, no messages)
#                        and the register's cashier table with su
#   emulator/ttyFR0      the emulator's link, the register port the daemon opens
#   data/, config/,      the daemon's XDG data, configuration and runtime folders ("api.cfg"
#   runtime/             and "core.conf" under data/kelvo/fr/tolvadaemon/cfg/); the cashier
#                        program's config/Kelvo/ledgerly.conf holds the daemon's address
#   emulator.log,        what the emulator and the fake servers print; fakes.ports holds the
#   fakes.log            servers' ports, a line each ("ofd 40123")
set -euo pipefail
cd "$(dirname "$0")/.."
TOP=$PWD
BUILD=${BUILD:-build}
RUN_DIR=${RUN_DIR:-.run}
RUN_HTTP_PORT=${RUN_HTTP_PORT:-8088}
RUN_WRAPPER=${RUN_WRAPPER:-0}
# How long the programs may take to come up before the run is given up.
START_LIMIT_S=${START_LIMIT_S:-60}

case $BUILD in /*) ;; *) BUILD=$TOP/$BUILD ;; esac
case $RUN_DIR in /*) ;; *) RUN_DIR=$TOP/$RUN_DIR ;; esac
if ! [[ $RUN_HTTP_PORT =~ ^[0-9]+$ ]] || ((RUN_HTTP_PORT < 1 || RUN_HTTP_PORT > 65535)); then
    echo "run: RUN_HTTP_PORT must be a port number, not '$RUN_HTTP_PORT'" >&2
    exit 2
fi

DAEMON=$BUILD/bin/tolvadaemon
WRAPPER=$BUILD/bin/tolvadaemonwrapper
EMULATOR=$BUILD/emulator/tolvaemu
FAKES=$BUILD/emulator/tolvafakes
TARGETS=(tolvadaemon tolvaemu tolvafakes)
[ "$RUN_WRAPPER" = 1 ] && TARGETS+=(tolvadaemonwrapper)

# The build of the test command (scripts/run-tests.sh): the same folder and configuration.
if [ ! -x "$DAEMON" ] || [ ! -x "$EMULATOR" ] || [ ! -x "$FAKES" ] \
    || { [ "$RUN_WRAPPER" = 1 ] && [ ! -x "$WRAPPER" ]; }; then
    ./scripts/install-deps.sh
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
            -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
    fi
    cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "${TARGETS[@]}"
fi

# Everything made here is private to the user: folders 0700, files 0600. A RUN_DIR that exists
# keeps its own mode.
umask 077
CFG_DIR=$RUN_DIR/data/kelvo/fr/tolvadaemon/cfg
LINK=$RUN_DIR/emulator/ttyFR0
mkdir -p "$RUN_DIR/emulator" "$RUN_DIR/config" "$RUN_DIR/runtime" "$CFG_DIR"

# Sets key=value in the group of an INI file, adding the group or the key when missing.
set_ini() {
    local file=$1 group=$2 key=$3 value=$4
    awk -v group="[$group]" -v key="$key" -v value="$value" '
        function put() { print key "=" value; done = 1 }
        $0 == group { print; inside = 1; next }
        /^\[/ { if (inside && !done) put(); inside = 0 }
        inside && index($0, key "=") == 1 { if (!done) put(); next }
        { print }
        END { if (!done) { if (!inside) print group; put() } }
    ' "$file" >"$file.new"
    mv "$file.new" "$file"
}

# The bytes of a text as hexadecimal digits, and a field of size bytes: the text, then zeros.
hex_of() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
field() {
    local hex=$1 size=$2
    printf '%s%*s' "$hex" $((2 * size - ${#hex})) '' | tr ' ' 0
}
# The register's record of cashier 20 "su" with every right: number, rights, PIN, server id,
# name (CP866), login, password, taxpayer number. Nobody enters the PIN: any non-zero one does.
su_record() {
    local pin=$((1000 + RANDOM % 9000))
    printf '14ff1f0000%02x%02x000000000000' $((pin & 255)) $((pin >> 8))
    field 9188912e2080848c888d 256 # "СИС. АДМИН"
    field "$(hex_of su)" 32
    field "$(hex_of "$1")" 32
    field "" 12
}

# The first run's configuration; every file that exists is kept as it is. The password and the
# emulator's cashier table are made together.
if [ ! -s "$RUN_DIR/su-password" ]; then
    if [ -f "$RUN_DIR/emulator/state.json" ]; then
        echo "run: $RUN_DIR/su-password is missing but the emulator's state is there;" \
            "remove $RUN_DIR to start afresh" >&2
        exit 1
    fi
    (set +o pipefail; LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 20) \
        >"$RUN_DIR/su-password.new"
    chmod 600 "$RUN_DIR/su-password.new"
    mv "$RUN_DIR/su-password.new" "$RUN_DIR/su-password"
    echo "run: a new password for cashier su is in $RUN_DIR/su-password"
fi
chmod 600 "$RUN_DIR/su-password"

# The emulated storage as it leaves the factory: unregistered, no documents, nothing for the
# operator or the marking service; the register's cashier table holds su. Its registrations
# record the register's serial 0000000000123456, the one of the emulator's own model record, so
# that a registration made through the routes (scripts/sample-registration.json) leaves a
# register of its own storage.
if [ ! -f "$RUN_DIR/emulator/state.json" ]; then
    record=$(su_record "$(cat "$RUN_DIR/su-password")")
    sed "s/@SU_RECORD@/$record/" >"$RUN_DIR/emulator/state.json" <<'EOF'
{
    "archive": {
        "cycle": 0,
        "documents": [
        ],
        "openDt": "",
        "openKind": 0,
        "openPrint": false,
        "openRecords": "",
        "openStart": 0,
        "openType": 0,
        "receiptsInCycle": 0,
        "registerSerial": "0000000000123456",
        "registrations": [
        ],
        "registrationsLeft": 30
    },
    "cashiers": {
        "20": "@SU_RECORD@"
    },
    "currentDocument": 0,
    "cycleOpen": false,
    "lastDocument": 0,
    "lastDocumentDt": "",
    "phase": 1,
    "serial": "0000000000000001",
    "storage": {
        "counters": {
        },
        "cycleNumber": 0,
        "expiredDays": 1000,
        "expiry": "2030-01-01",
        "ffdCurrent": 4,
        "ffdSupported": 4,
        "notifications": [
        ],
        "ofdQueue": [
        ],
        "offline": [
        ],
        "receiptNumber": 0,
        "regsLeft": 29,
        "regsMade": 1,
        "release": "EMU FS RELEASE 1",
        "ticketed": [
        ],
        "version": "emu-fs-1.0",
        "versionType": 1
    },
    "warnings": 0
}
EOF
fi

if [ ! -f "$CFG_DIR/api.cfg" ]; then
    cat >"$CFG_DIR/api.cfg" <<'EOF'
[API_CONFIG]
options=3
httpPort=8088
httpAddress=127.0.0.1
udpAnswerAddress=127.0.0.1
EOF
fi

if [ ! -f "$CFG_DIR/core.conf" ]; then
    : >"$CFG_DIR/core.conf"
    # The configuration database gives its super user this password when it is made.
    set_ini "$CFG_DIR/core.conf" CORE initialSuPassword "$(cat "$RUN_DIR/su-password")"
fi
chmod 600 "$CFG_DIR/api.cfg" "$CFG_DIR/core.conf"
# The port and the link follow this run's settings.
set_ini "$CFG_DIR/api.cfg" API_CONFIG httpPort "$RUN_HTTP_PORT"
set_ini "$CFG_DIR/core.conf" CORE defaultFrPortName "$LINK"
# The cashier program started from the wrapper's tray, in this run's folders, finds the daemon
# at this run's address.
LEDGERLY_CFG=$RUN_DIR/config/Kelvo/ledgerly.conf
mkdir -p "$(dirname "$LEDGERLY_CFG")"
[ -f "$LEDGERLY_CFG" ] || : >"$LEDGERLY_CFG"
set_ini "$LEDGERLY_CFG" CASHBOX_CONNECTION host 127.0.0.1
set_ini "$LEDGERLY_CFG" CASHBOX_CONNECTION port "$RUN_HTTP_PORT"

pids=()
stop_all() {
    trap - INT TERM
    local pid
    # The daemon first, while the register and the servers still answer it.
    for ((n = ${#pids[@]} - 1; n >= 0; n--)); do
        pid=${pids[n]}
        { kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; } || true
    done
    pids=()
}
on_signal() {
    echo "run: stopping"
    stop_all
    exit 0
}
trap on_signal INT TERM
trap stop_all EXIT

# The first program of the run found ended: its pid in $ended. Polled rather than waited for with
# `wait -n`: a program that ends while the script runs a command of its own (a curl of the
# settings' save) can leave bash's table of jobs before `wait -n` looks, which then waits for
# the others only and the run goes on without it.
ended=
find_ended() {
    local pid
    for pid in "${pids[@]}"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            ended=$pid
            return 0
        fi
    done
    return 1
}
# Ends the run with the status of the program that ended, the others stopped. bash keeps the
# status of a child it reaped for `wait PID`, whenever it ended.
end_with_ended() {
    local status=0
    wait "$ended" 2>/dev/null || status=$?
    echo "run: a program ended (status $status); stopping the others" >&2
    stop_all
    exit "$status"
}

# Waits until the test holds, while every program of the run lives, for at most START_LIMIT_S.
wait_for() {
    for ((i = 0; i < START_LIMIT_S * 10; i++)); do
        "$@" && return 0
        find_ended && return 1
        sleep 0.1
    done
    return 1
}

# The run talks only to the daemon it started. The listening sockets that a connection to
# 127.0.0.1 on the run's port can reach (on 127.0.0.1 or every address, IPv4 or IPv6), as their
# inode numbers: none while nothing listens there.
port_listeners() {
    local port
    port=$(printf '%04X' "$RUN_HTTP_PORT")
    awk -v port="$port" '
        $4 == "0A" {
            split($2, address, ":")
            if (address[2] == port && (address[1] == "0100007F" || address[1] ~ /^0+$/ \
                || address[1] == "0000000000000000FFFF00000100007F"))
                print $10
        }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
# A process and its descendants (the wrapper's daemon is its child).
process_tree() {
    local tree=("$1") i pid
    for ((i = 0; i < ${#tree[@]}; i++)); do
        pid=${tree[i]}
        for pid in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
            tree+=("$pid")
        done
    done
    echo "${tree[@]}"
}
# Whether something listens on the port and every such listener is a socket of the program
# the run started, which lives.
daemon_listens() {
    local inodes inode pid sockets=
    inodes=$(port_listeners)
    [ -n "$inodes" ] && kill -0 "$daemon_pid" 2>/dev/null || return 1
    for pid in $(process_tree "$daemon_pid"); do
        sockets+=$(ls -l /proc/"$pid"/fd 2>/dev/null)
    done
    for inode in $inodes; do
        [[ $sockets == *" -> socket:[$inode]"* ]] || return 1
    done
}
held_elsewhere() {
    echo "run: port $RUN_HTTP_PORT of 127.0.0.1 is held by another program, not by the daemon" \
        "of this run: nothing is sent to it; stop that program or choose another port with" \
        "RUN_HTTP_PORT" >&2
}
if [ -n "$(port_listeners)" ]; then
    held_elsewhere
    exit 1
fi

# Each program runs in a session of its own, so that Ctrl-C reaches only this script, which
# then stops them in order.
#
# The operator's, the label-check and the keys server on loopback, so that nothing made here
# reaches an outside server.
rm -f "$RUN_DIR/fakes.ports"
setsid "$FAKES" --ports "$RUN_DIR/fakes.ports" >"$RUN_DIR/fakes.log" 2>&1 &
pids+=($!)
if ! wait_for test -s "$RUN_DIR/fakes.ports"; then
    echo "run: the fake servers did not start; see $RUN_DIR/fakes.log" >&2
    [ -n "$ended" ] && end_with_ended
    exit 1
fi
fake_port() { awk -v name="$1" '$1 == name { print $2 }' "$RUN_DIR/fakes.ports"; }

rm -f "$LINK"
setsid "$EMULATOR" --link "$LINK" --state "$RUN_DIR/emulator/state.json" \
    >"$RUN_DIR/emulator.log" 2>&1 &
pids+=($!)
if ! wait_for test -L "$LINK"; then
    # What the emulator said, such as a state file it cannot read; the daemon is not started
    # on a storage other than the one kept.
    tail -n 20 "$RUN_DIR/emulator.log" >&2
    echo "run: the emulator did not start; see $RUN_DIR/emulator.log" >&2
    [ -n "$ended" ] && end_with_ended
    exit 1
fi

PROGRAM=$DAEMON
if [ "$RUN_WRAPPER" = 1 ]; then
    PROGRAM=$WRAPPER
    # The service tool the tray starts lists the emulator's link beside the system's ports,
    # and the paths named before.
    export TOLVA_EXTRA_PORTS=$LINK${TOLVA_EXTRA_PORTS:+:$TOLVA_EXTRA_PORTS}
fi
XDG_DATA_HOME=$RUN_DIR/data XDG_CONFIG_HOME=$RUN_DIR/config XDG_RUNTIME_DIR=$RUN_DIR/runtime \
    setsid "$PROGRAM" &
pids+=($!)
daemon_pid=${pids[-1]}
if [ "$RUN_WRAPPER" = 1 ]; then
    echo "run: tolvadaemonwrapper (pid $daemon_pid) supervising tolvadaemon on" \
        "http://127.0.0.1:$RUN_HTTP_PORT, the register emulator on $LINK"
else
    echo "run: tolvadaemon (pid $daemon_pid) on http://127.0.0.1:$RUN_HTTP_PORT," \
        "the register emulator on $LINK"
fi

# Once the daemon answers, its operator settings point at the fake servers: the INN is one of
# the known operators', every address is loopback. A registration takes these settings; until
# then loadofdcfg.json answers the empty settings of an unregistered register. The password goes
# to curl on its standard input, never on a command line. Every request goes to the port only
# while the daemon of this run holds it; another program that takes it ends the run.
API=http://127.0.0.1:$RUN_HTTP_PORT/api350/v1
# Ends the run when another program holds the port (looked at again: the daemon may have
# begun to listen in between).
unless_held_elsewhere() {
    if [ -n "$(port_listeners)" ] && ! daemon_listens; then
        held_elsewhere
        stop_all
        exit 1
    fi
}
status_ok() {
    if ! daemon_listens; then
        unless_held_elsewhere
        return 1
    fi
    curl -s --max-time 10 "$API/cashboxstatus.json" 2>/dev/null | grep -q '"result": 0'
}
as_su() {
    printf 'user = "su:%s"\n' "$(cat "$RUN_DIR/su-password")" | curl -s --max-time 30 -K - "$@"
}
if ! command -v curl >/dev/null; then
    echo "run: no curl here: the operator settings are left as they are" >&2
elif ! wait_for status_ok; then
    if [ "$ended" = "$daemon_pid" ]; then
        # Status 3: it could not take its HTTP address; its reason is above and in its log.
        echo "run: the daemon ended before it answered on port $RUN_HTTP_PORT" >&2
    fi
    [ -n "$ended" ] && end_with_ended
    echo "run: the daemon does not answer on port $RUN_HTTP_PORT" >&2
elif ! daemon_listens; then
    # It ended, or another program took the port, after its status answered.
    find_ended && end_with_ended
    held_elsewhere
    exit 1
else
    ofd=$(printf '{"ofd": {"inn": "7704211201", "addr": "127.0.0.1", "port": %s, "interval": 10000,
        "url": "", "name": "", "sname": "", "labelsAddr": "127.0.0.1", "labelsPort": %s,
        "keysAddr": "127.0.0.1", "keysPort": %s, "testTout": 0, "keysTout": 0}}' \
        "$(fake_port ofd)" "$(fake_port labels)" "$(fake_port keys)")
    answer=$(as_su -w '\n%{http_code}' -H 'Content-Type: application/json' \
        --data-binary "$ofd" "$API/saveofdcfg.json" || true)
    case $answer in
    *'"result": 0'*$'\n'200)
        echo "run: the operator, label-check and keys servers are the fakes on 127.0.0.1" ;;
    *$'\n'404)
        echo "run: this daemon has no saveofdcfg.json: the operator settings are left as they are" >&2 ;;
    *) echo "run: saving the operator settings failed (HTTP ${answer##*$'\n'})" >&2 ;;
    esac
fi
# A program that ended while the settings were saved ends the run here.
find_ended && end_with_ended
echo "run: log in as su with the password in $RUN_DIR/su-password; Ctrl-C stops it all"

# Until one of them ends, or a signal comes; the run ends with the status of the program that
# ended (0 after the wrapper's "Выход").
until find_ended; do
    sleep 0.2
done
end_with_ended
