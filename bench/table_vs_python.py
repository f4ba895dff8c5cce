#!/usr/bin/python3
"""Runs the table engine benchmark beside python3-dbf doing the same work (append 100,000 records,
read them in order, replace a field in 10,000 random records) and prints records per second and
the ratios; also the engine's sequential read time against `cat FILE > /dev/null`.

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
        start = time.perf_counter()
        for i in range(RECORDS):
            t.append(("name%d" % i, i * 1.5, datetime.date(1999, 12, 31), True, "note"))
        append = RECORDS / (time.perf_counter() - start)
        start = time.perf_counter()
        total = 0
        for rec in t:
            total += rec.amount
        read = RECORDS / (time.perf_counter() - start)
        rng = random.Random(1)
        start = time.perf_counter()
        for i in range(REPLACES):
            rec = t[rng.randrange(RECORDS)]
            with rec:
                rec.amount = i
        replace = REPLACES / (time.perf_counter() - start)
        t.close()
        return {"append": append, "read": read, "replace": replace}


def engine(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=1"],
                         check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        results[b["name"].split("/")[0]] = b
    return {
        "append": results["BM_Append"]["records_per_second"],
        "read": results["BM_ReadSequential"]["records_per_second"],
        "replace": results["BM_ReplaceRandom"]["records_per_second"],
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
    print("%-8s %16s %16s %8s" % ("", "zant rec/s", "python3-dbf rec/s", "ratio"))
    for k in ("append", "read", "replace"):
        if theirs:
            print("%-8s %16.0f %16.0f %7.1fx" % (k, ours[k], theirs[k], ours[k] / theirs[k]))
        else:
            print("%-8s %16.0f %16s" % (k, ours[k], "(missing)"))
    print("sequential read %.1f ms; cat %.1f ms (%.2fx); plain 64 KiB reads %.1f ms (%.2fx)" % (
        ours["read_ms"], ours["cat_ms"], ours["read_ms"] / ours["cat_ms"], ours["plain_ms"],
        ours["read_ms"] / ours["plain_ms"]))


main()
