#!/usr/bin/env python3
"""Figures for testdb export and report, measured in one run, runs alternated.

  testdb-figures.py --testdb build/tools/testdb [--before OTHER_TESTDB] [--work DIR]
                    [--lock-rows 3000000] [--report-rows 1000000] [--runs 3]

lock:   res of --lock-rows rows; "testdb export DIR" writes to a pipe that its reader
        empties by one line a second. Once the pipe is full, one result is stored as the
        program stores it (an insert through its own connection, busy timeout 8 s). The
        baseline is the same insert with no export running. Prints the medians and their
        ratio, and whether each insert was stored.
report: res of --report-rows rows; "testdb report DIR --html FILE" and "testdb export DIR
        --csv FILE": wall time, peak RSS of the process (wait4) and the size written.

With --before, every measurement is also made with that binary (an older testdb, say),
alternating with --testdb, and the ratios after/before are printed.
"""
import argparse
import fcntl
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "tools", "gen-large-data.py")
INSERT = ("insert into res (sirname,name,mark,predmet,tema,nazvanie,datetest) "
          "values (?,?,?,?,?,?,?)")
BUSY_TIMEOUT_S = 8.0


def make_data(testdb, root, rows):
    data = os.path.join(root, f"data-{rows}")
    if not os.path.exists(os.path.join(data, "res.db")):
        subprocess.run([testdb, "init", data], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([sys.executable, GENERATOR, "results", os.path.join(data, "res.db"),
                        "--rows", str(rows)], check=True)
    return data


def store_one(data):
    """Seconds to store one result, and the engine's error if it was not stored."""
    start = time.monotonic()
    try:
        db = sqlite3.connect(os.path.join(data, "res.db"), timeout=BUSY_TIMEOUT_S)
        with db:
            db.execute(INSERT, ("Позднов", "Ян", "4", "П", "Т", "Н", "2024-05-02"))
        db.close()
        return time.monotonic() - start, None
    except sqlite3.Error as error:
        return time.monotonic() - start, str(error)


def pipe_bytes(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return int.from_bytes(buf, sys.byteorder)


def store_during_export(testdb, data):
    read_end, write_end = os.pipe()
    export = subprocess.Popen([testdb, "export", data], stdout=write_end)
    os.close(write_end)
    capacity = fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)
    deadline = time.monotonic() + 60
    while pipe_bytes(read_end) < capacity:
        if time.monotonic() > deadline or export.poll() is not None:
            sys.exit("the export never filled its pipe")
        time.sleep(0.01)
    stop = threading.Event()
    reader = os.fdopen(read_end, "rb")

    def slow_reader():  # one line a second, like a pager left open
        while not stop.wait(1.0):
            reader.readline()

    thread = threading.Thread(target=slow_reader)
    thread.start()
    result = store_one(data)
    stop.set()
    thread.join()
    export.kill()
    export.wait()
    reader.close()
    return result


def run_measured(command):
    """Wall seconds and peak RSS (MiB) of one process."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)}: exit code {process.returncode}")
    return seconds, usage.ru_maxrss / 1024


def lock_figures(binaries, data, runs):
    idle, during = [], {name: [] for name in binaries}
    errors = {name: set() for name in binaries}
    for _ in range(runs):
        idle.append(store_one(data)[0])
        for name, testdb in binaries.items():
            seconds, error = store_during_export(testdb, data)
            during[name].append(seconds)
            if error:
                errors[name].add(error)
    base = statistics.median(idle)
    print(f"lock: store one result, no export running: median {base * 1000:.1f} ms")
    for name in binaries:
        median = statistics.median(during[name])
        stored = "stored every time" if not errors[name] else \
            f"NOT stored: {', '.join(sorted(errors[name]))}"
        print(f"lock: {name}: during an export to a stalled pipe: median {median * 1000:.1f} ms "
              f"({median / base:.1f}x the baseline); {stored}")


def output_figures(binaries, data, runs, out_dir):
    figures = {}
    for _ in range(runs):
        for name, testdb in binaries.items():
            for what, args in (("report", ["report", data, "--html"]),
                               ("export", ["export", data, "--csv"])):
                target = os.path.join(out_dir, f"{name}-{what}")
                seconds, rss = run_measured([testdb] + args + [target])
                figures.setdefault((what, name), []).append(
                    (seconds, rss, os.path.getsize(target)))
    for what in ("report", "export"):
        for name in binaries:
            runs_of = figures[(what, name)]
            seconds = statistics.median(r[0] for r in runs_of)
            rss = max(r[1] for r in runs_of)
            size = runs_of[-1][2]
            print(f"{what}: {name}: median {seconds:.2f} s, peak RSS {rss:.0f} MiB, "
                  f"wrote {size / 1e6:.2f} MB")
        if "before" in binaries:
            after = figures[(what, "after")]
            before = figures[(what, "before")]
            ratio = statistics.median(r[0] for r in after) / statistics.median(
                r[0] for r in before)
            rss_ratio = max(r[1] for r in after) / max(r[1] for r in before)
            print(f"{what}: after/before: time {ratio:.2f}, peak RSS {rss_ratio:.3f}, "
                  f"size {after[-1][2] / before[-1][2]:.4f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--testdb", required=True)
    parser.add_argument("--before")
    parser.add_argument("--work", help="keeps the generated data between runs")
    parser.add_argument("--lock-rows", type=int, default=3_000_000)
    parser.add_argument("--report-rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    binaries = {"after": os.path.abspath(args.testdb)}
    if args.before:
        binaries["before"] = os.path.abspath(args.before)
    with tempfile.TemporaryDirectory() as scratch:
        work = args.work or scratch
        os.makedirs(work, exist_ok=True)
        output_figures(binaries, make_data(binaries["after"], work, args.report_rows),
                       args.runs, scratch)
        lock_figures(binaries, make_data(binaries["after"], work, args.lock_rows), args.runs)


if __name__ == "__main__":
    main()
