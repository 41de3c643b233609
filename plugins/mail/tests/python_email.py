#!/usr/bin/env python3
# The test peer of the mail monitor's header and MIME reading: Python's own
# email package reads the same messages. Input: a file of messages, each a
# line of hexadecimal bytes. Output: per message one line, the decoded
# subject, the sender's display name (else address) and the address, as
# hexadecimal UTF-8 separated by blanks ("-" for an empty text).
import email
import email.header
import email.utils
import sys


def decoded(value):
    if value is None:
        return ""
    return str(email.header.make_header(email.header.decode_header(value)))


def field(text):
    return text.encode("utf-8").hex() if text else "-"


for line in open(sys.argv[1], encoding="ascii"):
    line = line.strip()
    if not line:
        continue
    message = email.message_from_bytes(bytes.fromhex(line))
    subject = decoded(message["Subject"])
    name, address = email.utils.parseaddr(decoded(message["From"]))
    print(field(subject), field(name or address), field(address))
