"""The update service of the control center's tests, served by https_server.py
under /service/.

A JSON scenario "service.json" beside the server's port file tells what the
service answers; it is read again for every request, so a test may change it
between requests:
  {"updates": [REPLY, ...],          replies to /service/update, one per
                                     request in turn; the last one repeats
   "faults": {"NAME": FAULT, ...}}   per file under /service/files/
A REPLY is the reply document's text, or {"body": TEXT, "stall": SECONDS}
for one that arrives only after SECONDS of silence, or one of the hostile
replies:
  {"endless": true}              bytes without end and without a length
  {"trickle": TEXT}              TEXT one byte every 0.2 s (a reply that never
                                 stalls but never ends in time)
  {"many": N, "file": NAME}      an update document offering N products, each
                                 with the installer /service/files/NAME
Every hostile reply is bounded here too: it stops after HOSTILE_BYTES bytes
or HOSTILE_SECONDS seconds, whichever comes first, so that a client that
does not stop it still sees an end.
  /service/files/NAME   ROOT/NAME with its length, a Range "bytes=N-" is
                        honoured (206); a FAULT changes that: "norange" (the
                        Range is ignored, always 200 and the whole file),
                        "404", "short" (half the body, then the connection
                        closes), "cut" (the Range is ignored, and 70 % of the
                        whole body comes, then the connection closes), "nolength" (no Content-Length, also on
                        HEAD), "stall" (100 bytes, then nothing for ten minutes),
                        "slow" (a tenth of the file every 150 ms); the hostile ones:
                        "larger" (HEAD tells the file's length, a GET sends
                        the file and then bytes without end, with no
                        length), "huge" (HEAD and GET announce 64 GiB, a GET
                        sends bytes without end), "to-plain" (302 to the
                        same path on the plain-HTTP server whose address the
                        scenario's "plain" gives, e.g. "http://127.0.0.1:N"),
                        "slowhead" (HEAD answers after 0.25 s, as a far
                        server does), "silenthead" (HEAD answers nothing
                        and the connection stays open, up to the hostile
                        bounds' time)
Every request under /service/ is logged as one line in "service-requests"
beside the port file: method, path with its query, User-Agent and Range,
separated by tabs. The most "slowhead" HEAD requests answered at once so far
is kept in "service-most-slow-heads" beside it (a number).
"""
import json
import os
import ssl
import threading
import time

_lock = threading.Lock()
_update_requests = 0
_slow_heads = 0
_most_slow_heads = 0

# The bounds of every hostile reply.
HOSTILE_BYTES = 300 * 1024 * 1024
HOSTILE_SECONDS = 60


def _endless(handler, first=b""):
    """Sends `first`, then bytes without end, up to the hostile bounds."""
    chunk = b"<x>" + b"y" * 65530 + b"</x>"
    sent = 0
    start = time.monotonic()
    try:
        if first:
            handler.wfile.write(first)
            sent += len(first)
        while sent < HOSTILE_BYTES and time.monotonic() - start < HOSTILE_SECONDS:
            handler.wfile.write(chunk)
            sent += len(chunk)
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
        pass
    handler.close_connection = True


def _trickle(handler, data):
    """Sends `data` a byte at a time, 0.2 s apart, up to the hostile bounds."""
    start = time.monotonic()
    try:
        for at in range(len(data)):
            if time.monotonic() - start >= HOSTILE_SECONDS:
                break
            handler.wfile.write(data[at:at + 1])
            handler.wfile.flush()
            time.sleep(0.2)
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
        pass
    handler.close_connection = True


def _headers(handler, status, length=None):
    handler.send_response(status)
    handler.send_header("Content-Type", "application/octet-stream")
    if length is None:
        handler.send_header("Connection", "close")
    else:
        handler.send_header("Content-Length", str(length))
    handler.end_headers()


def _many(count, url):
    prods = "".join('<prod label="P%d" version="1.0" file="%s"/>' % (i, url) for i in range(count))
    return '<update protocol="1.0"><products>%s</products></update>' % prods


def _scenario(folder):
    try:
        with open(os.path.join(folder, "service.json")) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def _log(handler, folder):
    line = "\t".join([handler.command, handler.path, handler.headers.get("User-Agent", ""),
                      handler.headers.get("Range", "")])
    with _lock, open(os.path.join(folder, "service-requests"), "a") as f:
        f.write(line + "\n")


def _slow_head(folder):
    """Waits a quarter of a second, counting the HEAD requests waiting so."""
    global _slow_heads, _most_slow_heads
    with _lock:
        _slow_heads += 1
        if _slow_heads > _most_slow_heads:
            _most_slow_heads = _slow_heads
            with open(os.path.join(folder, "service-most-slow-heads"), "w") as f:
                f.write("%d\n" % _most_slow_heads)
    try:
        time.sleep(0.25)
    finally:
        with _lock:
            _slow_heads -= 1


def handle(handler, head, folder):
    """Answers a request under /service/; `folder` holds the scenario."""
    global _update_requests
    _log(handler, folder)
    scenario = _scenario(folder)
    path = handler.path.split("?")[0]
    if path == "/service/update":
        replies = scenario.get("updates", [])
        if head or not replies:
            handler.send_bytes(200 if replies else 404, b"")
            return
        with _lock:
            index = min(_update_requests, len(replies) - 1)
            _update_requests += 1
        reply = replies[index]
        if isinstance(reply, dict):
            if reply.get("endless"):
                _headers(handler, 200)
                _endless(handler, b"<update protocol=\"1.0\">")
                return
            if "trickle" in reply:
                data = reply["trickle"].encode("utf-8")
                _headers(handler, 200, len(data))
                _trickle(handler, data)
                return
            if "many" in reply:
                url = "https://%s:%d/service/files/%s" % (handler.server.server_address[0],
                                                          handler.server.server_address[1],
                                                          reply.get("file", "setup"))
                handler.send_bytes(200, _many(int(reply["many"]), url).encode("utf-8"))
                return
            time.sleep(reply.get("stall", 0))
            reply = reply.get("body", "")
        handler.send_bytes(200, reply.encode("utf-8"))
        return
    prefix = "/service/files/"
    if not path.startswith(prefix):
        handler.send_bytes(404, b"")
        return
    name = path[len(prefix):]
    fault = scenario.get("faults", {}).get(name, "")
    if fault == "404":
        handler.send_bytes(404, b"" if head else b"no such file")
        return
    if fault == "huge":
        _headers(handler, 200, 64 * 1024 * 1024 * 1024)
        if not head:
            _endless(handler)
        return
    if fault == "larger":
        data = handler.file_of("/" + name)
        if data is None:
            handler.send_bytes(404, b"")
        elif head:
            _headers(handler, 200, len(data))
        else:
            _headers(handler, 200)
            _endless(handler, data)
        return
    if fault == "slowhead" and head:
        _slow_head(folder)
    if fault == "silenthead" and head:
        time.sleep(HOSTILE_SECONDS)
        handler.close_connection = True
        return
    if fault == "to-plain":
        handler.send_response(302)
        handler.send_header("Location", scenario.get("plain", "http://127.0.0.1:9") + path)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
        return
    kind = {"": "file", "slowhead": "file", "norange": "norange", "short": "short", "cut": "cut",
            "nolength": "nolength", "stall": "stall", "slow": "slow"}.get(fault, "file")
    handler.path = "/download/%s/%s" % (kind, name)
    handler.download(head)
