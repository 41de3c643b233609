#!/usr/bin/env python3
"""Checks the signature line of a problem report with the private key.

usage: check_report_signature.py KEYFILE REPORT...

Written apart from the program's own code: the report up to its "sign:"
line is read as a text-mode stream reads it (CR LF as LF, a byte 0x1A ends
the text), every ASCII white-space byte is removed, and the MD5 digest of
the rest must equal the signature raised to the private exponent modulo N.
The signature line must be "sign:", lower-case hexadecimal digits without
leading zeros, then CR CR LF CR CR LF, and nothing may follow it.
Exits 0 when every report passes, 1 with the reason otherwise.
"""
import hashlib
import re
import sys


def fail(report, reason):
    print("check_report_signature: %s: %s" % (report, reason))
    sys.exit(1)


def text_mode(data):
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    return data.replace(b"\r\n", b"\n")


def check(report, n, d):
    data = open(report, "rb").read()
    at = data.rfind(b"sign:")
    if at < 0:
        fail(report, "no sign: line")
    if at > 0 and data[at - 1:at] != b"\n":
        fail(report, "sign: does not begin a line")
    m = re.fullmatch(rb"sign:([0-9a-f]+)\r\r\n\r\r\n", data[at:])
    if not m:
        fail(report, "the sign: line is not lower-case hexadecimal with its line ends: %r" % data[at:at + 80])
    digits = m.group(1)
    if digits.startswith(b"0") and digits != b"0":
        fail(report, "the signature has leading zeros")
    body = bytes(b for b in text_mode(data[:at]) if b not in b" \t\n\v\f\r")
    digest = int(hashlib.md5(body).hexdigest(), 16)
    recovered = pow(int(digits, 16), d, n)
    if recovered != digest:
        fail(report, "the signature does not match the report: %x != %x" % (recovered, digest))
    print("%s: signature ok, md5 %032x" % (report, digest))


def main():
    key = dict(line.split("=", 1) for line in open(sys.argv[1]).read().split())
    n, d = int(key["n"]), int(key["d"])
    if len(sys.argv) < 3:
        fail("-", "no report given")
    for report in sys.argv[2:]:
        check(report, n, d)


main()
