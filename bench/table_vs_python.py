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

    return {
        "append": results["BM_Append"]["records_per_second"],
        "read": results["BM_ReadSequential"]["records_per_second"],
        "replace": results["BM_ReplaceRandom"]["records_per_second"],
        "append_cpu": cpu_rate("BM_Append", RECORDS),
        "read_cpu": cpu_rate("BM_ReadSequential", RECORDS),
        "replace_cpu": cpu_rate("BM_ReplaceRandom", REPLACES),
        "read_ms": results["BM_ReadSequential"]["real_time"],
        "cat_ms": results["BM_CatFile"]["real_time"],
        "plain_ms": results["BM_PlainReads"]["real_time"],
    }


def main():
    ours = engine(sys.argv[1])
    try:
        theirs = python_dbf()
    except ImportError:
        theirs = None
    print("%-12s %14s %18s %8s" % ("", "zant rec/s", "python3-dbf rec/s", "ratio"))
    for k in ("append", "read", "replace", "append_cpu", "read_cpu", "replace_cpu"):
        if theirs:
            print("%-12s %14.0f %18.0f %7.1fx" % (k, ours[k], theirs[k], ours[k] / theirs[k]))
        else:
            print("%-12s %14.0f %18s" % (k, ours[k], "(missing)"))
    print("sequential read %.1f ms; cat %.1f ms (%.2fx); plain 64 KiB reads %.1f ms (%.2fx)" % (
        ours["read_ms"], ours["cat_ms"], ours["read_ms"] / ours["cat_ms"], ours["plain_ms"],
        ours["read_ms"] / ours["plain_ms"]))


main()
