# Shared by the scripts that run the Windows build under Wine against the Linux simulator
# (windows-wine-check, windows-bench): Wine's 64-bit loader, a fresh prefix with its server,
# the simulator from build/, and a COM port pointing at a simulator's pseudo-terminal.
# shellcheck shell=bash

# The Linux build whose simulator and programs run beside Wine's: build/ unless
# TARN57K_LINUX_BUILD names another (one of a helper's own, while build/ is being rebuilt).
build_dir=${TARN57K_LINUX_BUILD:-$build_dir}

# Debian installs the 64-bit loader outside PATH.
export PATH="/usr/lib/wine:$PATH" WINEDEBUG=-all
sim_pids=()

# A Unix path as Windows programs name it (-w), or back (-u). The winepath command comes with
# Debian's wine package, not with wine64 alone; Wine's own winepath.exe, which it runs, does the same.
winepath() {
    wine64 winepath.exe "$@"
}

# A fresh Wine prefix in WINEPREFIX, with its server running.
wine_prefix_new() {
    rm -rf "$WINEPREFIX"
    wine64 wineboot -i >/dev/null 2>&1
    wineserver -k
    # One Wine server for the whole run, started here rather than by whichever program comes first
    # after a pause: one started under script(1) would get its terminal's hang-up and dump its
    # state.
    wineserver -p >/dev/null 2>&1
}

# Ends the prefix's Wine server and waits until it and every program it ran are gone: `wineserver
# -k` only signals them, and a program still closing would hold its files (and its DLLs) open for
# the next command, an uninstaller's deletions among them.
wine_server_end() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    local _
    for _ in $(seq 100); do
        pgrep -f -u "$(id -u)" 'tarn57k.*\.exe' >/dev/null || return 0
        sleep 0.1
    done
    echo "warning: Wine programs still running: $(pgrep -a -f -u "$(id -u)" 'tarn57k.*\.exe' | tr '\n' ' ')"
}

# Ends the simulators that start_sim started and the prefix's Wine server; for an EXIT trap.
wine_stop() {
    local pid
    for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }
}

start_sim() { # <log> <options...>: waits for the simulator's "connect with" line
    local log=$1
    shift
    "$build_dir/sim/tarn57k-sim" "$@" >"$log" 2>&1 &
    sim_pids+=($!)
    for _ in $(seq 50); do
        grep -q 'connect with' "$log" && return 0
        sleep 0.1
    done
    echo "error: the simulator did not start: $(cat "$log")" >&2
    exit 1
}
sim_connection() { # <log>: the connection string a simulator printed
    sed -n 's/.*connect with "\(.*\)".*/\1/p' "$1"
}
sim_pty() { # <log>: the pseudo-terminal a simulator started with --pty serves
    sed -n 's/.*serial device \([^,]*\),.*/\1/p' "$1"
}

wine_port() { # <COMn> <device>: Wine's port COMn opens device
    ln -sfn "$2" "$WINEPREFIX/dosdevices/${1,,}"
    # Wine names its serial ports in the registry (HARDWARE\DEVICEMAP\SERIALCOMM) as its server
    # starts, from dosdevices and its own Ports key.
    wine64 reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$2" /f >/dev/null
    wineserver -k
    wineserver -p >/dev/null 2>&1
}
