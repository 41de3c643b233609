#!/usr/bin/env python3
"""The tests' local HTTPS server on 127.0.0.1 (never anything else).

usage: https_server.py ROOT CERT KEY PORTFILE [plain]

Serves the files under ROOT for GET and POST alike, and scripted replies
by path prefix, so a test can ask for every kind of answer a real server
may give:
  /echo                      200; the request: method, path, user agent,
                             content type and body, one per line
  /form-echo                 200; an HTML page telling the method (id
                             "method"), the query (id "query") and the
                             body (id "body") of the request, escaped
  /echo-xml                  200; an update reply whose one version entry's
                             "ver" is the request body
  /status/NNN/anything       status NNN with the page "status NNN page"
  /keep/NAME                 200 "kept"; the body is written to the file
                             "kept-NAME" beside PORTFILE, for the test
  /slow/MS/PATH              waits MS milliseconds, then serves /PATH
  /truncated/PATH            announces the length of /PATH, sends half of
                             it and closes the connection
  /longer/PATH               announces the length of /PATH plus 100 and
                             sends only /PATH (also a short download)
  /trickle/MS/PATH           sends /PATH in 20 pieces, MS milliseconds
                             apart (a download that takes a while)
Under /download/ the server also answers HEAD (other paths answer it with
501 as before), for a downloader that asks for the size first:
  /download/file/PATH        /PATH with its length and the content type
                             "application/x-lectavo-package"; a GET with
                             "Range: bytes=N-" gets 206 and the rest from N,
                             or 416 when N is not below the length
  /download/norange/PATH     as file/, but a Range is ignored: always 200
                             and the whole of /PATH
  /download/short/PATH       as file/, but a GET sends only the first half
                             of what it announces and closes the connection
  /download/cut/PATH         as norange/, but a GET sends only 70 % of the
                             whole of /PATH and closes the connection
  /download/stall/PATH       as file/, but a GET sends the first 100 bytes
                             and then nothing for ten minutes, longer than
                             any test waits (the server is stopped first)
  /download/slow/PATH        as file/, but a GET sends a tenth of /PATH
                             every 150 ms (a download to watch move)
  /download/nolength/PATH    HEAD has neither length nor type; a GET sends
                             /PATH without a length (the connection closes)
  /download/redirect/PATH    302 to /download/file/PATH on this server
  /download/to-file-scheme   302 to file:///etc/hostname
Under /service/ the control center's update service answers, as the JSON
scenario beside PORTFILE says (see update_service.py): /service/update and
/service/files/NAME, with the faults a real service may show.
  /empty                     200 with an empty body
  /big/BYTES                 200 with BYTES bytes of "x"
  /stall/PATH                announces the length of /PATH and its headers,
                             then sends nothing (until the client leaves)
  /redirect/N/PATH           N redirects (302) in a row, then /PATH
  /to?ADDRESS                302 to ADDRESS, which may be another server's
                             (a redirect from https to plain http)
  /headers                   200; the request's header lines as they came
Every request's path is added as a line to the file "requests" beside
PORTFILE as it arrives. The chosen port is written to PORTFILE once the
server listens. With "plain" the server speaks plain HTTP and CERT and KEY
are not used.
"""
import http.server
import os
import ssl
import sys
import time

import update_service


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_bytes(self, status, body, announced=None, close=False):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if announced is None else announced))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if close:
            self.close_connection = True

    def file_of(self, path):
        full = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def serve(self, path, body):
        if path == "/echo":
            lines = [self.command, self.path, self.headers.get("User-Agent", ""),
                     self.headers.get("Content-Type", "")]
            self.send_bytes(200, ("\n".join(lines) + "\n").encode() + body)
            return
        if path == "/form-echo":
            def esc(text):
                return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            query = self.path.split("?", 1)[1] if "?" in self.path else ""
            page = '<html><body><p id=method>%s</p><p id=query>%s</p><p id=body>%s</p></body></html>' % (
                esc(self.command), esc(query), esc(body.decode("utf-8", "replace")))
            data = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        if path == "/echo-xml":
            body_text = body.decode("utf-8", "replace").replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
            reply = '<r><KALEMO_HOME><v ver="%s" agent="%s"/></KALEMO_HOME></r>' % (
                body_text, self.headers.get("User-Agent", ""))
            self.send_bytes(200, reply.encode())
            return
        parts = path.split("/")
        if len(parts) > 2 and parts[1] == "keep":
            # The body is kept for the test to read: a program that posts
            # and shows nobody the reply.
            with open(os.path.join(FOLDER, "kept-" + os.path.basename(parts[2])), "wb") as f:
                f.write(body)
            self.send_bytes(200, b"kept")
            return
        if path == "/empty":
            self.send_bytes(200, b"")
            return
        if path == "/headers":
            self.send_bytes(200, str(self.headers).encode("latin-1"))
            return
        if len(parts) > 2 and parts[1] == "big":
            self.send_bytes(200, b"x" * int(parts[2]))
            return
        if len(parts) > 2 and parts[1] == "stall":
            data = self.file_of("/" + "/".join(parts[2:])) or b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(data) + 1))
            self.end_headers()
            self.wfile.flush()
            # The server is stopped at the end of the test; this thread is a
            # daemon and goes with it.
            time.sleep(600)
            self.close_connection = True
            return
        if path == "/to":
            self.send_response(302)
            self.send_header("Location", self.path.split("?", 1)[1] if "?" in self.path else "/")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if len(parts) > 3 and parts[1] == "redirect":
            left = int(parts[2])
            rest = "/".join(parts[3:])
            target = "/" + rest if left <= 1 else "/redirect/%d/%s" % (left - 1, rest)
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if len(parts) > 2 and parts[1] == "status":
            code = int(parts[2])
            self.send_bytes(code, ("status %d page" % code).encode())
            return
        if len(parts) > 2 and parts[1] == "slow":
            time.sleep(int(parts[2]) / 1000.0)
            self.serve("/" + "/".join(parts[3:]), body)
            return
        if len(parts) > 3 and parts[1] == "trickle":
            data = self.file_of("/" + "/".join(parts[3:]))
            if data is None:
                self.send_bytes(404, b"missing")
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = max(1, (len(data) + 19) // 20)
            try:
                for at in range(0, len(data), step):
                    self.wfile.write(data[at:at + step])
                    self.wfile.flush()
                    time.sleep(int(parts[2]) / 1000.0)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                self.close_connection = True
            return
        if len(parts) > 1 and parts[1] in ("truncated", "longer"):
            data = self.file_of("/" + "/".join(parts[2:]))
            if data is None:
                self.send_bytes(404, b"missing")
            elif parts[1] == "truncated":
                self.send_bytes(200, data[: len(data) // 2], announced=len(data), close=True)
            else:
                self.send_bytes(200, data, announced=len(data) + 100, close=True)
            return
        data = self.file_of(path)
        if data is None:
            self.send_bytes(404, b"no such page")
        else:
            self.send_bytes(200, data)

    def download(self, head):
        parts = self.path.split("?")[0].split("/")
        kind, rest = (parts[2] if len(parts) > 2 else ""), "/" + "/".join(parts[3:])
        if kind == "redirect":
            self.send_response(302)
            self.send_header("Location", "/download/file" + rest)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "to-file-scheme":
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = self.file_of(rest)
        if data is None or kind not in ("file", "norange", "short", "cut", "stall", "nolength", "slow"):
            self.send_bytes(404, b"" if head else b"no such download")
            return
        if kind == "nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            if not head:
                self.wfile.write(data)
            self.close_connection = True
            return
        start = 0
        wanted = self.headers.get("Range", "")
        if not head and kind not in ("norange", "cut") and wanted.startswith("bytes=") and wanted.endswith("-"):
            start = int(wanted[len("bytes="):-1])
            if start >= len(data):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        body = data[start:]
        self.send_response(206 if start else 200)
        self.send_header("Content-Type", "application/x-lectavo-package")
        self.send_header("Content-Length", str(len(body)))
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.end_headers()
        if head:
            return
        try:
            if kind == "short":
                self.wfile.write(body[: len(body) // 2])
                self.close_connection = True
            elif kind == "cut":
                self.wfile.write(body[: len(body) * 7 // 10])
                self.close_connection = True
            elif kind == "slow":
                step = max(1, len(body) // 10)
                for at in range(0, len(body), step):
                    self.wfile.write(body[at:at + step])
                    self.wfile.flush()
                    time.sleep(0.15)
            elif kind == "stall":
                self.wfile.write(body[:100])
                self.wfile.flush()
                time.sleep(600)
                self.close_connection = True
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def note(self):
        with open(REQUESTS, "a") as f:
            f.write(self.path + "\n")

    def do_HEAD(self):
        self.note()
        if self.path.startswith("/service/"):
            update_service.handle(self, True, FOLDER)
            return
        if not self.path.startswith("/download/"):
            self.send_error(501, "Unsupported method (%r)" % self.command)
            return
        self.download(head=True)

    def do_GET(self):
        self.note()
        if self.path.startswith("/service/"):
            update_service.handle(self, False, FOLDER)
            return
        if self.path.startswith("/download/"):
            self.download(head=False)
            return
        self.serve(self.path.split("?")[0], b"")

    def do_POST(self):
        self.note()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.serve(self.path.split("?")[0], body)


if __name__ == "__main__":
    ROOT, cert, key, portfile = sys.argv[1:5]
    FOLDER = os.path.dirname(portfile)
    REQUESTS = os.path.join(FOLDER, "requests")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if sys.argv[5:6] != ["plain"]:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    with open(portfile + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(portfile + ".part", portfile)
    server.serve_forever()
