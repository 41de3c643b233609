"""The update service of the control center's tests, served by https_server.py
under /service/.

A JSON scenario "service.json" beside the server's port file tells what the
service answers; it is read again for every request, so a test may change it
between requests:
  {"updates": [REPLY, ...],          replies to /service/update, one per
                                     request in turn; the last one repeats
   "faults": {"NAME": FAULT, ...}}   per file under /service/files/
A REPLY is the reply document's text, or {"body": TEXT, "stall": SECONDS}
for one that arrives only after SECONDS of silence.
  /service/files/NAME   ROOT/NAME with its length, a Range "bytes=N-" is
                        honoured (206); a FAULT changes that: "norange" (the
                        Range is ignored, always 200 and the whole file),
                        "404", "short" (half the body, then the connection
                        closes), "nolength" (no Content-Length, also on
                        HEAD), "stall" (100 bytes, then nothing for 30 s),
                        "slow" (a tenth of the file every 150 ms)
Every request under /service/ is logged as one line in "service-requests"
beside the port file: method, path with its query, User-Agent and Range,
separated by tabs.
"""
import json
import os
import threading
import time

_lock = threading.Lock()
_update_requests = 0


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
    kind = {"": "file", "norange": "norange", "short": "short", "nolength": "nolength",
            "stall": "stall", "slow": "slow"}.get(fault, "file")
    handler.path = "/download/%s/%s" % (kind, name)
    handler.download(head)
