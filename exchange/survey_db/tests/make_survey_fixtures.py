#!/usr/bin/env python3
"""Writes survey database and journal fixtures into a folder, byte by byte from the file
layout, independently of the program's own writer.

Usage: make_survey_fixtures.py <folder>
"""
import os
import struct
import sys

RECORD = 256
HEADER = 32


def header(date=0, time=0):
    return b"SFILE_VER01".ljust(16, b"\0") + struct.pack("<iiii", RECORD, HEADER, date, time)


def text(value, width):
    data = value.encode("cp932")
    assert len(data) < width
    return data.ljust(width, b"\0")


def record(name, x, y, z, text1="", text2="", state=b" ", code="", value=0):
    data = (text(name, 32) + struct.pack("<ddd", x, y, z) + text(text1, 64) + text(text2, 64) +
            state + text(code, 32) + struct.pack("<i", value))
    data = data.ljust(RECORD, b"\0")
    assert len(data) == RECORD
    return data


def journal(state, operation, path, date, time, key, point):
    block1 = (b"SDBLOG_VER01".ljust(16, b"\0") + struct.pack("<ii", 1, operation) +
              path.encode("utf-8").ljust(64, b"\0")[:64] + struct.pack("<ii", date, time) +
              text(key, 32)).ljust(256, b"\0")
    block3 = struct.pack("<i", state).ljust(256, b"\0")
    return block1 + point + block3


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    folder = sys.argv[1]
    three = [
        record("A", 1.0, 2.0, 3.0, "first", "second", b" ", "LAYER", 7),
        record("B", 4.0, 5.0, 6.0, state=b"D"),
        record("\u6771\u4eac", -1.5, 0.25, 9.0, code="\u5883\u754c", value=-2),  # 東京, 境界
    ]
    write(folder, "three.dbs", header() + b"".join(three))
    write(folder, "five_thousand.dbs",
          header() + b"".join(record("P%04d" % i, float(i), float(5000 - i), 0.5 * i)
                              for i in range(1, 5001)))
    write(folder, "short33.dbs", header() + b"\0")
    write(folder, "bad_signature.dbs", b"SFILE_VER02".ljust(16, b"\0") +
          struct.pack("<iiii", RECORD, HEADER, 0, 0) + three[0])
    write(folder, "torn.dbs", header() + three[0] + three[2][:100])
    write(folder, "header_only_part.dbs", header()[:20])
    # A name that fills its field without a terminating NUL.
    unterminated = bytearray(record("X", 0, 0, 0))
    unterminated[0:32] = b"N" * 32
    write(folder, "unterminated.dbs", header() + bytes(unterminated))

    # A journal left in the middle of adding "NEW" to stamped.dbs, and one finished.
    stamped = os.path.join(folder, "stamped.dbs")
    write(folder, "stamped.dbs", header(76543, 1234567) + three[0] + three[2])
    new_point = record("NEW", 10.0, 20.0, 30.0, "t1", "t2", b" ", "C", 5)
    os.makedirs(os.path.join(folder, "pending"), exist_ok=True)
    os.makedirs(os.path.join(folder, "finished"), exist_ok=True)
    os.makedirs(os.path.join(folder, "mismatch"), exist_ok=True)
    write(folder, "pending/SDB.log", journal(0, 1, stamped, 76543, 1234567, "", new_point))
    write(folder, "finished/SDB.log", journal(1, 1, stamped, 76543, 1234567, "", new_point))
    write(folder, "mismatch/SDB.log", journal(0, 1, stamped, 76543, 1234568, "", new_point))


if __name__ == "__main__":
    main()
