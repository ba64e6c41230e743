#!/usr/bin/env python3
"""The demo portal server: types, headers, query handling, confinement to its root, the
request log, and the portal's own addresses. Usage: portal_server_test.py BUILD_DIR"""

import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(SOURCE, "scripts", "portal_server.py")
PORTAL = os.path.join(SOURCE, "portal")
REGISTER = "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, root, log, redirects=None):
        self.port = free_port()
        extra = ["--redirects", redirects] if redirects else []
        self.proc = subprocess.Popen(
            [sys.executable, SERVER, "--root", root, "--port", str(self.port), "--log", log] + extra,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if line.strip() != "ready":
            self.proc.kill()
            raise RuntimeError("server did not start: %r %s" % (line, self.proc.stderr.read()))

    def request(self, method, path, host=None, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        headers = {"Host": host} if host else {}
        conn.request(method, path, body=body, headers=headers)
        resp = conn.getresponse()
        data = resp.read()
        conn.close()
        return resp, data

    def raw(self, request_bytes):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(request_bytes)
            chunks = []
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        return b"".join(chunks)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=10)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.stdout.close()
            self.proc.stderr.close()


class RedirectsTest(unittest.TestCase):
    """Paths listed in the redirects file are answered with a redirect; the rest as usual."""

    def test_listed_paths_redirect_with_and_without_their_query(self):
        tmp = tempfile.mkdtemp(prefix="portal-test-")
        try:
            root = os.path.join(tmp, "root")
            os.makedirs(os.path.join(root, "home"))
            with open(os.path.join(root, "home", "index.php"), "wb") as out:
                out.write(b"<html><body>home</body></html>")
            listing = os.path.join(tmp, "redirects")
            with open(listing, "w", encoding="utf-8") as out:
                out.write("/home/loginstatus.php\t/home/index.php\n/a?x=1\tfile:///etc/hostname\n")
            server = Server(root, os.path.join(tmp, "log"), listing)
            try:
                for path, location in [("/home/loginstatus.php", "/home/index.php"),
                                       ("/home/loginstatus.php?q=2", "/home/index.php"),
                                       ("/a?x=1", "file:///etc/hostname")]:
                    resp, data = server.request("GET", path)
                    self.assertEqual((resp.status, resp.getheader("Location"), data), (302, location, b""), path)
                resp, _ = server.request("GET", "/a?x=2")
                self.assertEqual(resp.status, 404)
                resp, data = server.request("GET", "/home/index.php")
                self.assertEqual((resp.status, data), (200, b"<html><body>home</body></html>"))
            finally:
                self.assertEqual(server.stop(), 0)
        finally:
            shutil.rmtree(tmp)


class FixtureRootTest(unittest.TestCase):
    """A small root of its own, with a secret beside it that must never be served."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="portal-test-")
        root = os.path.join(cls.tmp, "root")
        files = {
            "index.html": b"<html><body>start</body></html>",
            "home/do.php": b"<html><body>do</body></html>",
            "game.swf": b"FWS\x08" + b"\0" * 20,
            "game.dcr": b"dcr bytes",
            "gb.htm": b'<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312">'
                      b"</head><body>\xd3\xce\xcf\xb7</body></html>",
            "reg/service": b"<html><body>no extension</body></html>",
            "update/update.ini": b"first line\r\nver=1\r\n",
            "update/new.dat": b"\x7fELF....",
            "folder/page.html": b"<html></html>",
        }
        for rel, data in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(data)
        with open(os.path.join(cls.tmp, "secret.txt"), "wb") as out:
            out.write(b"TOP-SECRET")
        os.symlink(os.path.join(cls.tmp, "secret.txt"), os.path.join(root, "link.txt"))
        cls.log = os.path.join(cls.tmp, "requests.log")
        cls.server = Server(root, cls.log)

    @classmethod
    def tearDownClass(cls):
        status = cls.server.stop()
        shutil.rmtree(cls.tmp)
        assert status == 0, "server did not end cleanly on SIGTERM: %s" % status

    def test_types_and_headers(self):
        cases = [
            ("/game.swf", 200, "application/x-shockwave-flash"),
            ("/game.dcr", 200, "application/x-director"),
            ("/home/do.php", 200, "text/html; charset=utf-8"),
            ("/gb.htm", 200, "text/html; charset=gb2312"),
            ("/reg/service", 200, "text/html; charset=utf-8"),
            ("/update/update.ini", 200, "text/plain"),
            ("/update/new.dat", 200, "application/octet-stream"),
            ("/", 200, "text/html; charset=utf-8"),
            ("/missing.html", 404, None),
        ]
        for path, status, ctype in cases:
            with self.subTest(path=path):
                resp, body = self.server.request("GET", path)
                self.assertEqual(resp.status, status)
                if ctype:
                    self.assertEqual(resp.getheader("Content-Type"), ctype)
                self.assertEqual(resp.getheader("Access-Control-Allow-Origin"), "*")
                self.assertEqual(int(resp.getheader("Content-Length")), len(body))
        resp, body = self.server.request("GET", "/")
        self.assertIn(b"start", body)

    def test_head_and_post_carry_length(self):
        resp, body = self.server.request("HEAD", "/game.dcr")
        self.assertEqual((resp.status, body), (200, b""))
        self.assertEqual(resp.getheader("Content-Length"), "9")
        resp, body = self.server.request("POST", "/home/do.php?ac=login", body=b"user=a&pw=b")
        self.assertEqual((resp.status, body), (200, b"<html><body>do</body></html>"))

    def test_query_does_not_take_part_in_finding_the_file(self):
        for path in (REGISTER, REGISTER + "&&ref", "/home/do.php?x=/../../secret.txt", "/game.swf?x=1"):
            with self.subTest(path=path):
                resp, body = self.server.request("GET", path)
                self.assertEqual(resp.status, 200)
                self.assertNotIn(b"TOP-SECRET", body)

    def test_nothing_outside_the_root_is_served(self):
        for path in (b"/../secret.txt", b"/%2e%2e/secret.txt", b"/folder/../../secret.txt",
                     b"/%2E%2E%2Fsecret.txt", b"/link.txt", b"/..%5csecret.txt", b"/%00index.html",
                     b"/%ff%fe"):
            with self.subTest(path=path):
                answer = self.server.raw(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                self.assertRegex(answer.split(b"\r\n", 1)[0], rb"^HTTP/1\.1 (400|403|404) ")
                self.assertNotIn(b"TOP-SECRET", answer)

    def test_folders_are_not_listed(self):
        resp, _ = self.server.request("GET", "/folder/")
        self.assertEqual(resp.status, 404)
        resp, _ = self.server.request("GET", "/folder")
        self.assertEqual(resp.status, 301)
        self.assertEqual(resp.getheader("Location"), "/folder/")

    def test_keeps_the_connection_for_several_requests(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        for path in ("/game.dcr", "/home/do.php", "/game.dcr"):
            conn.request("GET", path)
            resp = conn.getresponse()
            resp.read()
            self.assertEqual(resp.status, 200)
            self.assertEqual(resp.version, 11)
        conn.close()

    def test_request_log_lines(self):
        self.server.request("GET", "/game.swf?a=1&b=2", host="localhost:9")
        self.server.request("GET", "/nope.htm", host="127.0.0.1:8")
        self.server.request("POST", "/home/do.php?ac=login", body=b"user=a%20b&pw=\t1", host="x")
        with open(self.log, encoding="utf-8") as log:  # written before the answer is sent
            lines = log.read().splitlines()
        self.assertIn("GET\t/game.swf?a=1&b=2\tlocalhost:9\t200", lines)
        self.assertIn("GET\t/nope.htm\t127.0.0.1:8\t404", lines)
        self.assertIn("POST\t/home/do.php?ac=login\tx\t200\tuser=a%2520b&pw=%091", lines)
        for line in lines:
            self.assertRegex(line, r"^[A-Z-]+\t[^\t]*\t[^\t]*\t\d{3}(\t[^\t]+)?$")


class PortalAddressesTest(unittest.TestCase):
    """Every address the client asks of the demo portal exists with the right type."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="portal-test-")
        self.server = Server(PORTAL, os.path.join(self.tmp, "requests.log"))

    def tearDown(self):
        self.assertEqual(self.server.stop(), 0)
        shutil.rmtree(self.tmp)

    def test_addresses(self):
        html = "text/html; charset=utf-8"
        cases = [
            ("/", html), ("/indexs.html", html), ("/rtop.html", html), ("/lsearch.html", html),
            ("/searchs.html?q=abc&view=results.html", "text/html; charset=gb2312"),
            ("/searchs.html", "text/html; charset=gb2312"),
            ("/home/loginstatus.php", html), (REGISTER, html), (REGISTER + "&&ref", html),
            ("/home/cp.php?ac=common&op=logout", html), ("/home/index.php", html),
            ("/home/regsuccess.htm", html),
            ("/soft/left_flash.htm", html), ("/soft/left_webgame.htm", html),
            ("/xiaoyouxi/indexs.html", html), ("/dongzuohtml/indexs.html", html),
            ("/yizhihtml/indexs.html", html), ("/qipaihtml/indexs.html", html),
            ("/webvmrt/webuserreg", html), ("/webvmrt/webuserreggm.htm", html),
            ("/update/update.ini", "text/plain"),
        ]
        for path, ctype in cases:
            with self.subTest(path=path):
                resp, _ = self.server.request("GET", path)
                self.assertEqual((resp.status, resp.getheader("Content-Type")), (200, ctype))

    def test_game_pages_embed_files_that_are_served(self):
        pages = ["/xiaoyouxi/101s.html", "/dongzuohtml/12s.html", "/yizhihtml/35s.html",
                 "/qipaihtml/47s.html", "/qipaihtml/48s.html"]
        types = {".swf": "application/x-shockwave-flash", ".dcr": "application/x-director"}
        for page in pages:
            with self.subTest(page=page):
                resp, body = self.server.request("GET", page)
                self.assertEqual(resp.status, 200)
                text = body.decode("utf-8")
                # A written embed element, or one the page builds with the full address.
                match = (re.search(r'<embed src="([^"]+)"', text)
                         or re.search(r'location\.host \+ "([^"]+)"', text))
                self.assertIsNotNone(match, "no game file in " + page)
                source = match.group(1)
                self.assertTrue(source.startswith("/d") or source.startswith("/games/"), source)
                resp, data = self.server.request("GET", source)
                self.assertEqual(resp.status, 200)
                self.assertEqual(resp.getheader("Content-Type"), types[source[-4:]])
                self.assertEqual(int(resp.getheader("Content-Length")), len(data))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
