#!/usr/bin/python3
"""Runs the table engine benchmark beside python3-dbf doing the same work (append 100,000 records,
read them in order, replace a field in 10,000 random records) and prints records per second and
the ratios; also the engine's sequential read time against `cat FILE > /dev/null`. Rates are
given by CPU time (the machine may be shared) and by wall-clock time.

    bench/table_vs_python.py BUILD_DIR/bench/table_bench
"""
import datetime
import json
import os
import random
import subprocess
import sys
import tempfile
import time

RECORDS = 100000
REPLACES = 10000


def python_dbf():
    import dbf
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "PY.DBF")
        t = dbf.Table(path, "name C(20); amount N(10,2); born D; member L; note C(30)",
                      codepage="cp437")
        t.open(dbf.READ_WRITE)
        rates = {}

        def timed(name, count, work):
            wall, cpu = time.perf_counter(), time.process_time()
            work()
            rates[name] = count / (time.perf_counter() - wall)
            rates[name + "_cpu"] = count / (time.process_time() - cpu)

        def append():
            for i in range(RECORDS):
                t.append(("name%d" % i, i * 1.5, datetime.date(1999, 12, 31), True, "note"))

        def read():
            total = 0
            for rec in t:
                total += rec.amount

        def replace():
            rng = random.Random(1)
            for i in range(REPLACES):
                rec = t[rng.randrange(RECORDS)]
                with rec:
                    rec.amount = i

        timed("append", RECORDS, append)
        timed("read", RECORDS, read)
        timed("replace", REPLACES, replace)
        t.close()
        return rates


def engine(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=1"],
                         check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        results[b["name"].split("/")[0]] = b
    def cpu_rate(name, count):
        b = results[name]
        return count / (b["cpu_time"] / 1000.0)  # times are in milliseconds

    def rate(name):
        return results[name]["records_per_second"]

    return {
        "append": rate("BM_Append"),
        "append_flock": rate("BM_AppendFileLock"),
        "read": rate("BM_ReadSequential"),
        "read_flock": rate("BM_ReadSequentialFileLock"),
        "replace": rate("BM_ReplaceRandom"),
        "replace_flock": rate("BM_ReplaceRandomFileLock"),
        "append_cpu": cpu_rate("BM_Append", RECORDS),
        "append_flock_cpu": cpu_rate("BM_AppendFileLock", RECORDS),
        "read_cpu": cpu_rate("BM_ReadSequential", RECORDS),
        "read_flock_cpu": cpu_rate("BM_ReadSequentialFileLock", RECORDS),
        "replace_cpu": cpu_rate("BM_ReplaceRandom", REPLACES),
        "replace_flock_cpu": cpu_rate("BM_ReplaceRandomFileLock", REPLACES),
        "records_ms": results["BM_ReadRecords"]["real_time"],
        "records_flock_ms": results["BM_ReadRecordsFileLock"]["real_time"],
        "cat_ms": results["BM_CatFile"]["real_time"],
        "plain_ms": results["BM_PlainReads"]["real_time"],
    }


def main():
    ours = engine(sys.argv[1])
    try:
        theirs = python_dbf()
    except ImportError:
        theirs = None
    # "_flock": with the file lock held (DBflock), as a batch job would; otherwise every record
    # is read under its own record lock. python3-dbf takes no locks at all.
    print("%-18s %14s %18s %8s" % ("", "zant rec/s", "python3-dbf rec/s", "ratio"))
    for k in ("append", "append_flock", "read", "read_flock", "replace", "replace_flock",
              "append_cpu", "append_flock_cpu", "read_cpu", "read_flock_cpu", "replace_cpu",
              "replace_flock_cpu"):
        base = k.replace("_flock", "")
        if theirs:
            print("%-18s %14.0f %18.0f %7.1fx" % (k, ours[k], theirs[base], ours[k] / theirs[base]))
        else:
            print("%-18s %14.0f %18s" % (k, ours[k], "(missing)"))
    for k, what in (("records_flock_ms", "with the file lock"), ("records_ms", "with record locks")):
        print("reading the records in order %s: %.1f ms; cat %.1f ms (%.2fx); plain 64 KiB reads "
              "%.1f ms (%.2fx)" % (what, ours[k], ours["cat_ms"], ours[k] / ours["cat_ms"],
                                   ours["plain_ms"], ours[k] / ours["plain_ms"]))

main()
