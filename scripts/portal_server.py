#!/usr/bin/env python3
"""Serves the demo portal: fixed files over HTTP/1.1 on the loopback interface.

    python3 scripts/portal_server.py --root DIR --port N [--log FILE] [--redirects FILE]
                                     [--slow-documents FILE]

Prints "ready" once it listens. Every request is appended to the log file as one line
METHOD<TAB>PATH-WITH-QUERY<TAB>HOST-HEADER<TAB>STATUS (and <TAB>BODY after a POST with
a body, "%", tab and line ends escaped as %25, %09, %0D, %0A), flushed at once, so that a test can
read which addresses the client asked for while the server keeps running. The redirects file
holds lines PATH<TAB>LOCATION: a request for PATH (with its query, or without when no line names
the query) is answered "302 Found" to LOCATION, as a portal's scripts may answer. The slow
documents file holds lines PATH<TAB>MILLISECONDS: a navigation to PATH (a page's or a frame's
request for its document) is answered that much later, while other requests for it (a player's
fetch) are answered at once. Ends on SIGTERM.
"""

import argparse
import ctypes
import http.server
import os
import re
import signal
import sys
import threading
import time
import urllib.parse

# Types the client and its player care about; the rest fall back to Python's table.
FIXED_TYPES = {
    ".swf": "application/x-shockwave-flash",
    ".dcr": "application/x-director",
    ".ini": "text/plain",
    ".dat": "application/octet-stream",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".xml": "text/xml",
    ".gif": "image/gif",
    ".png": "image/png",
    ".bmp": "image/bmp",
}
# Pages of the portal, whatever their extension. A file without extension (the
# registration service's "webuserreg") is a page too.
HTML_EXTENSIONS = {".html", ".htm", ".php", ""}

_CHARSET = re.compile(rb"""<meta[^>]+charset\s*=\s*["']?([A-Za-z0-9_.:-]+)""", re.IGNORECASE)


def declared_charset(head):
    """The charset a page declares in its first kilobyte, or utf-8 when it declares none."""
    match = _CHARSET.search(head)
    return match.group(1).decode("ascii").lower() if match else "utf-8"


class PortalHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelmorantDemoPortal/1"
    sys_version = ""
    redirects = {}
    slow_documents = {}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=self.server_root, **kwargs)

    # --- finding the file -------------------------------------------------------------

    def translate_path(self, path):
        """Maps a request path to a file under the root, or to a path that cannot exist.

        The query and fragment never take part. Any ".." segment, empty name trick, NUL byte
        or symbolic link that would lead outside the root is refused, because the portal
        serves only its own folder.
        """
        refused = os.path.join(self.server_root, "\0refused")
        path = urllib.parse.urlsplit(path).path
        try:
            path = urllib.parse.unquote(path, errors="strict")
        except UnicodeDecodeError:
            return refused
        if "\0" in path or "\\" in path:
            return refused
        parts = [p for p in path.split("/") if p not in ("", ".")]
        if any(p == ".." for p in parts):
            return refused
        full = os.path.join(self.server_root, *parts)
        real = os.path.realpath(full)
        if real != self.server_root and not real.startswith(self.server_root + os.sep):
            return refused
        if path.endswith("/") and not full.endswith(os.sep):
            full += os.sep
        return full

    def send_head(self):
        # Always the whole file: the files are small, and a 304 would carry no Content-Length.
        del self.headers["If-Modified-Since"]
        delay = self.slow_documents.get(self.path.split("?", 1)[0])
        if delay and self.headers.get("Sec-Fetch-Mode") == "navigate":
            time.sleep(delay / 1000.0)
        target = self.redirects.get(self.path) or self.redirects.get(self.path.split("?", 1)[0])
        if target:
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            return None
        path = self.translate_path(self.path)
        if "\0" in path:
            self.send_error(404, "Not Found")
            return None
        if os.path.isdir(path) and not os.path.isfile(os.path.join(path, "index.html")):
            # Folders are not listed: a real portal shows no index of its files.
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the usual redirect to the folder with a slash
            self.send_error(404, "Not Found")
            return None
        return super().send_head()

    def guess_type(self, path):
        ext = os.path.splitext(path)[1].lower()
        if ext in HTML_EXTENSIONS:
            try:
                with open(path, "rb") as page:
                    head = page.read(1024)
            except OSError:
                head = b""
            return "text/html; charset=" + declared_charset(head)
        if ext in FIXED_TYPES:
            return FIXED_TYPES[ext]
        return super().guess_type(path)

    # --- methods ------------------------------------------------------------------------

    def do_POST(self):
        """Forms of the portal are mock-ups: a POST reads and drops its body, then gets the page."""
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = 0
        body = self.rfile.read(min(length, 1 << 20)) if length > 0 else b""
        self.posted_body = body
        self.do_GET()

    # --- headers and logging ------------------------------------------------------------

    def end_headers(self):
        # Games are fetched by a player running in pages of other origins (local play pages).
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def send_error(self, code, message=None, explain=None):
        # The base class leaves Content-Length out of answers without a body; every answer
        # here carries it, so that a client never has to wait for the connection to close.
        if code < 200 or code in (204, 205, 304):
            self.send_response(code, message)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        super().send_error(code, message, explain)

    def log_request(self, code="-", size="-"):
        if isinstance(code, http.HTTPStatus):
            code = code.value
        headers = getattr(self, "headers", None)
        host = headers.get("Host", "") if headers is not None else ""
        host = re.sub(r"[\t\r\n]", " ", host)
        line = "%s\t%s\t%s\t%s" % (getattr(self, "command", None) or "-",
                                   getattr(self, "path", None) or "-", host, code)
        body = getattr(self, "posted_body", None)
        if body:
            # A posted body follows as a fifth field, its tabs and line ends escaped.
            text = body.decode("latin-1")
            for ch, esc in (("%", "%25"), ("\t", "%09"), ("\r", "%0D"), ("\n", "%0A")):
                text = text.replace(ch, esc)
            line += "\t" + text
        self.posted_body = None
        line += "\n"
        self.server.write_log(line)

    def log_message(self, format, *args):
        """Quiet: the request log file is the only record."""


class PortalServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, log_path):
        self._log_lock = threading.Lock()
        self._log = open(log_path, "a", encoding="utf-8") if log_path else None
        super().__init__(("127.0.0.1", port), PortalHandler)

    def write_log(self, line):
        if self._log is None:
            return
        with self._log_lock:
            self._log.write(line)
            self._log.flush()

    def server_close(self):
        super().server_close()
        if self._log is not None:
            self._log.close()
            self._log = None


def end_with_parent():
    """Asks the kernel for SIGTERM when the starting process ends.

    A launcher such as a version manager's "python3" wrapper may run the interpreter as its
    child; a script that stops "its" server by the wrapper's process id would otherwise leave
    the server running and holding the port."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def read_listing(path):
    """The lines KEY<TAB>VALUE of a listing file, as a dict (lines without a key are skipped)."""
    with open(path, encoding="utf-8") as listing:
        pairs = [line.rstrip("\r\n").split("\t", 1) for line in listing]
    return {pair[0]: pair[1] for pair in pairs if len(pair) == 2 and pair[0]}


def main(argv=None):
    parser = argparse.ArgumentParser(description="Serve the demo portal on 127.0.0.1.")
    parser.add_argument("--root", required=True, help="folder to serve")
    parser.add_argument("--port", required=True, type=int, help="TCP port on 127.0.0.1")
    parser.add_argument("--log", help="append one line per request to this file")
    parser.add_argument("--redirects", help="answer the paths listed here with redirects")
    parser.add_argument("--slow-documents", help="answer navigations to the paths listed here late")
    args = parser.parse_args(argv)
    if args.redirects:
        PortalHandler.redirects = read_listing(args.redirects)
    if args.slow_documents:
        PortalHandler.slow_documents = {path: int(ms) for path, ms in read_listing(args.slow_documents).items()}

    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        parser.error("root is not a folder: %s" % args.root)
    PortalHandler.server_root = root

    try:
        server = PortalServer(args.port, args.log)
    except OSError as e:
        # Most often the port is taken. Say so plainly; the scripts show this line.
        print("portal_server: cannot listen on 127.0.0.1:%d: %s" % (args.port, e.strerror or e),
              file=sys.stderr, flush=True)
        return 1

    def stop(signum, frame):
        # shutdown() waits for serve_forever() to return, so it cannot run on this thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    end_with_parent()
    print("ready", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
