#!/usr/bin/env bash
# The window's start-up under Wine next to the Linux build's, on one X server of its own (Xvfb):
# the time from starting the program to its window "Tarn57K" being mapped, found by polling
# `xdotool search --onlyvisible` every 10 ms; each run ends the program before the next. Three
# cases, [runs] times each (5 by default), each run printed, then the median, least and most:
#   linux      build/app/tarn57k;
#   wine cold  build-windows/dist/tarn57k.exe with the Wine server ended before each start, as
#              for the first start of a session: Wine starts its server, services and desktop
#              process first;
#   wine warm  the same while another Wine program (Notepad) keeps the server, services and
#              desktop process running, as Windows keeps its own.
# Needs build/app/tarn57k (cmake --build build --target tarn57k) and build-windows/dist/
# (scripts/windows). Uses a Wine prefix of its own, build-windows/wineprefix-startup, made once.
# Usage: bench/window_startup_wine.sh [runs]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

runs=${1:-5}
linux_window="$build_dir/app/tarn57k"
dist="$root/build-windows/dist"
[ -x "$linux_window" ] || { echo "error: no $linux_window: cmake --build build --target tarn57k" >&2; exit 1; }
[ -f "$dist/tarn57k.exe" ] || { echo "error: no $dist/tarn57k.exe: run scripts/windows first" >&2; exit 1; }
ensure_packages "${wine_packages[@]}"

# Debian installs the 64-bit loader outside PATH.
export PATH="/usr/lib/wine:$PATH"
export WINEPREFIX="$root/build-windows/wineprefix-startup" WINEDEBUG=-all
unset QT_QPA_PLATFORM
# Made before the X server starts, so that no run pays for it.
[ -d "$WINEPREFIX" ] || { wine64 wineboot -i >/dev/null 2>&1; wineserver -w; }

export runs linux_window dist
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
set -euo pipefail
shown() { xdotool search --onlyvisible --name "^Tarn57K\$" >/dev/null 2>&1; }
once() { # <command...>: prints the milliseconds from its start to its window being mapped
    local start=$EPOCHREALTIME pid
    "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 3000); do
        shown && break
        sleep 0.01
    done
    shown || { echo "error: no window from $*" >&2; exit 1; }
    echo $(( (${EPOCHREALTIME/./} - ${start/./}) / 1000 ))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    while shown; do sleep 0.05; done
}
report() { # <case> <milliseconds...>
    local name=$1
    shift
    sort -n <<<"$(printf "%s\n" "$@")" | awk -v name="$name" "{ t[NR] = \$1 }
        END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
              printf \"%-10s median %6.0f ms   least %5d ms   most %5d ms   (%d runs)\n\", name, m, t[1], t[NR], NR }"
}
cd "$dist"
linux=() cold=() warm=()
for run in $(seq "$runs"); do
    linux+=("$(once "$linux_window")")
    wineserver -k 2>/dev/null || true
    cold+=("$(once wine64 tarn57k.exe)")
    echo "run $run: linux ${linux[-1]} ms, wine cold ${cold[-1]} ms"
done
wine64 notepad >/dev/null 2>&1 &
notepad=$!
xdotool search --sync --onlyvisible --name Notepad >/dev/null
for run in $(seq "$runs"); do
    warm+=("$(once wine64 tarn57k.exe)")
    echo "run $run: wine warm ${warm[-1]} ms"
done
kill "$notepad"
wineserver -k 2>/dev/null || true
report linux "${linux[@]}"
report "wine cold" "${cold[@]}"
report "wine warm" "${warm[@]}"
'
