#!/usr/bin/env python3
"""An HTTP server for download tests, with answers the demo portal never gives.

    python3 download_server.py PORT

Prints "ready" once it listens. Bodies are bytes i % 251 for i = 0 .. n-1, their start
replaced by the text of "head" when the query gives one (head=FWS: a Flash signature).
  /file/N?chunk=K&delay=MS   N bytes with Content-Length, sent K bytes at a time, MS apart;
         &cut=C              ... but only the first C bytes are sent, then the connection closes
         &stall=C            ... but after the first C bytes nothing more comes (the connection
                             stays open until the server ends)
  /nolength/N?chunk=K&delay=MS   N bytes without Content-Length, ended by closing (HTTP/1.0)
  /redirect/N                302 to /file/N
  /loop/N                    302 to itself, for ever
  /status/CODE               that status with a small HTML error page as body
  /page/N                    an HTML page of N bytes with Content-Length
  /endless/K?delay=MS        an HTML page sent in chunks of K bytes, MS apart, that never ends
"""

import ctypes
import http.server
import signal
import sys
import time
import urllib.parse

PATTERN = bytes(i % 251 for i in range(251 * 1024))


def body(n, start=0, head=b""):
    out = bytearray()
    while len(out) < n:
        offset = (start + len(out)) % 251
        out += PATTERN[offset:offset + min(n - len(out), len(PATTERN) - 251)]
    if start < len(head):
        part = head[start:start + n]
        out[:len(part)] = part
    return bytes(out)


def html_filler(head, n):
    """`head` followed by paragraphs of text, n bytes in all."""
    line = b"<p>filler text of a page that is far too large</p>\n"
    out = head + line * ((n - len(head)) // len(line) + 1)
    return out[:n]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        try:
            # A name may follow the number ("/file/400.swf"), as a game's address has one.
            kind, value = parts[0], int(parts[1].split(".")[0])
        except (IndexError, ValueError):
            kind, value = "", 0
        head = query.get("head", [""])[0].encode("latin-1")
        if kind == "file":
            chunk = int(query.get("chunk", ["262144"])[0])
            delay = int(query.get("delay", ["0"])[0]) / 1000.0
            cut = int(query.get("cut", [str(value)])[0])
            stall = int(query.get("stall", ["-1"])[0])
            self.send_response(200)
            self.send_header("Content-Type", "application/x-shockwave-flash")
            self.send_header("Content-Length", str(value))
            self.end_headers()
            sent = 0
            limit = min(value, cut)
            while sent < limit:
                if sent == stall:
                    time.sleep(3600)
                n = min(chunk, limit - sent)
                if stall > sent:
                    n = min(n, stall - sent)
                self.wfile.write(body(n, sent, head))
                self.wfile.flush()
                sent += n
                if delay and sent < value:
                    time.sleep(delay)
            if sent < value:
                self.close_connection = True
        elif kind == "nolength":
            self.protocol_version = "HTTP/1.0"
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = int(query.get("chunk", [str(max(value, 1))])[0])
            delay = int(query.get("delay", ["0"])[0]) / 1000.0
            for start in range(0, value, chunk):
                self.wfile.write(body(min(chunk, value - start), start, head))
                self.wfile.flush()
                if delay and start + chunk < value:
                    time.sleep(delay)
            self.close_connection = True
        elif kind == "redirect":
            self.send_response(302)
            self.send_header("Location", "/file/%d%s" % (value, "?" + url.query if url.query else ""))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "loop":
            self.send_response(302)
            self.send_header("Location", "/loop/%d" % value)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "page":
            head = b"<!DOCTYPE html><html><head><title>large</title></head><body>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(value))
            self.end_headers()
            self.wfile.write(html_filler(head, value))
        elif kind == "endless":
            delay = int(query.get("delay", ["100"])[0]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            part = html_filler(b"<!DOCTYPE html><html><head><title>endless</title></head><body>", value)
            while True:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
                part = html_filler(b"", value)
                time.sleep(delay)
        elif kind == "status":
            page = b"<html><body>error page</body></html>"
            self.send_response(value)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
        else:
            self.send_error(404)

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        """A client that stops reading (a cancelled download) is expected here."""


def end_with_parent():
    """A test that dies (a sanitizer abort) must not leave this server holding its output pipe."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def main():
    end_with_parent()
    server = Server(("127.0.0.1", int(sys.argv[1])), Handler)
    server.daemon_threads = True
    print("ready", flush=True)
    server.serve_forever(poll_interval=0.2)


if __name__ == "__main__":
    main()
