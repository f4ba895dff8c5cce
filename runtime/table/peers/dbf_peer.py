#!/usr/bin/python3
"""Reads and writes .DBF tables with the python dbf and dbfread packages, for the compatibility
tests. Dumps print one line per record: deleted flag, then each field as text.

  dbf_peer.py dump-dbf FILE | dump-dbfread FILE | write-dbf FILE | write-empty FILE
  dbf_peer.py names-dbf FILE | names-dbfread FILE | write-names FILE CODEPAGE NAME...
The names commands let the package take the code page from the table's header: they print it,
then the NAME field of each record as UTF-8.
Exit status 77 when a package is missing.
"""
import datetime
import sys


def fmt(value):
    if value is None:
        return "~"
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, (datetime.date,)):
        return value.strftime("%Y%m%d")
    if isinstance(value, (int, float)):
        return "%.4f" % value
    if isinstance(value, bytes):
        return value.rstrip(b" ").hex()
    return value.rstrip(" ").encode("cp437").hex()


def dump_dbf(path):
    import dbf
    t = dbf.Table(path, codepage="cp437")
    t.open(dbf.READ_ONLY)
    print("fields " + " ".join(t.field_names).upper())
    for rec in t:
        out = ["*" if dbf.is_deleted(rec) else " "]
        for name in t.field_names:
            v = rec[name]
            if v is not None and type(v).__name__ == "Logical":
                v = None if v is dbf.Unknown else bool(v)
            if v is not None and type(v).__name__ in ("Date",):
                v = v._date if v else None
            out.append(fmt(v))
        print("|".join(out))
    t.close()


def dump_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, encoding="cp437", load=True, ignore_missing_memofile=True)
    print("fields " + " ".join(t.field_names).upper())
    # dbfread keeps deleted records apart, so its lines come in no particular order.
    rows = [(" ", r) for r in t.records] + [("*", r) for r in t.deleted]
    for flag, r in rows:
        print("|".join([flag] + [fmt(r[n]) for n in t.field_names]))


def write_dbf(path):
    import dbf
    t = dbf.Table(path, "name C(10); amount N(8,2); born D; member L", codepage="cp437")
    t.open(dbf.READ_WRITE)
    t.append(("ann", 1.5, datetime.date(1999, 12, 31), True))
    t.append((bytes(range(0x80, 0x8A)).decode("cp437"), -2.25, None, False))
    t.append(("cy", 10000, datetime.date(2000, 2, 29), None))
    t.append(("dee", 0.01, datetime.date(1900, 1, 1), True))
    dbf.delete(t[1])
    t.close()


def write_empty(path):
    import dbf
    t = dbf.Table(path, "name C(10); amount N(8,2); born D; member L", codepage="cp437")
    t.open(dbf.READ_WRITE)
    t.close()


def names_dbf(path):
    import dbf
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    print(t.codepage.name)
    for rec in t:
        print(rec["name"].rstrip(" "))
    t.close()


def names_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, load=True)
    print(t.encoding)
    for r in t.records:
        print(r["NAME"].rstrip(" "))


def write_names(path, codepage, *names):
    import dbf
    t = dbf.Table(path, "name C(12)", codepage=codepage)
    t.open(dbf.READ_WRITE)
    for name in names:
        t.append((name,))
    t.close()


def main():
    try:
        if sys.argv[1] in ("dump-dbfread", "names-dbfread"):
            import dbfread  # noqa: F401
        else:
            import dbf  # noqa: F401
    except ImportError:
        sys.exit(77)
    {"dump-dbf": dump_dbf, "dump-dbfread": dump_dbfread, "write-dbf": write_dbf,
     "write-empty": write_empty, "names-dbf": names_dbf, "names-dbfread": names_dbfread,
     "write-names": write_names}[sys.argv[1]](*sys.argv[2:])


main()
