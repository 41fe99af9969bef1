#!/usr/bin/env bash
# Start-up time of `tester` on the demo data against a Qt Widgets program that only shows an
# empty window: from the start of the process until its window is mapped on an X server
# (Xvfb), median of RUNS runs each, both measured in this one run; and the peak memory
# (VmHWM) of each once its window is up. Needs xvfb and xdotool.
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-9}
top=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$top/demo/data/predmet.db" ] || { echo "make demo/data first (make run once)"; exit 2; }

measure() { # name workdir executable title
    local times=() peak=0
    for _ in $(seq "$runs"); do
        local start end pid
        start=$(date +%s%N)
        (cd "$2" && exec "$3") >/dev/null 2>&1 &
        pid=$!
        # (xdotool's own --sync polls only twice a second)
        until xdotool search --onlyvisible --name "^$4\$" >/dev/null 2>&1; do sleep 0.002; done
        end=$(date +%s%N)
        peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
        kill "$pid"; wait "$pid" 2>/dev/null || true
        times+=($(( (end - start) / 1000000 )))
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    printf '%-12s median %4d ms   runs: %s   peak memory %d KiB\n' "$1" "$median" "${times[*]}" "$peak"
}

export -f measure
export runs
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    $(declare -f measure)
    runs=$runs
    measure emptywindow '$top' '$build/bench/emptywindow' Empty
    measure tester '$top/demo' '$build/tester' 'Тест'
"
