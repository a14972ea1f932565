"""tarvik-web's server side at the protocol level: the files and headers it
serves, the WebSocket sessions (new, resumed, refused, ended), the grace and
the limits, a restart of the network side, and what the launcher refuses.
Run by CTest with TARVIK_WEB (the built tarvik-web). A tiny page folder
stands in for the real page."""
import http.client
import os
import pwd
import re
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

import websocket

WEB = os.environ.get("TARVIK_WEB", "")
WAIT = 20
CSP = ("default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
       "connect-src 'self'; img-src 'self' data:; font-src 'self'; base-uri 'none'; "
       "form-action 'self'; frame-ancestors 'none'")
# The account the quizzes run as when the tests run as root (each test
# program has its own, as CTest runs them at once).
QUIZ_USER = "wsquiz"


def account_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def make_account(name):
    """Makes the account, trying again while another program holds the
    account files' lock."""
    if os.geteuid() == 0:
        made = lambda: account_exists(name) or subprocess.run(
            ["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
            capture_output=True).returncode == 0
        assert wait_for(made, step=0.2), "cannot make the account " + name


def remove_account(name):
    if os.geteuid() == 0:
        wait_for(lambda: not account_exists(name) or subprocess.run(
            ["userdel", name], capture_output=True).returncode == 0, 10, 0.2)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(test, seconds=WAIT, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(step)
    return test()


def page_folder(parent):
    folder = os.path.join(parent, "page")
    os.makedirs(os.path.join(folder, "xterm"))
    for name, text in [("index.html", "<title>Tarvik</title>"), ("tarvik.js", "// page"),
                       (".hidden", "secret"), ("xterm/xterm.js", "// xterm")]:
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    os.makedirs(os.path.join(folder, "sub"))
    for path in [parent, folder, os.path.join(folder, "xterm")]:
        os.chmod(path, 0o755)
    return folder


def class_folder(parent):
    folder = os.path.join(parent, "class")
    os.mkdir(folder)
    os.chmod(folder, 0o777 if os.geteuid() == 0 else 0o700)
    return folder


def quiz_alive(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip() == "tarvik"
    except OSError:
        return False


class Server:
    """tarvik-web on 127.0.0.1 and a port of its own, its standard error kept."""

    def __init__(self, scratch, options=(), port=None, user=QUIZ_USER):
        self.scratch = scratch
        self.user = user
        self.port = port or free_port()
        self.options = list(options)
        self.log_path = os.path.join(scratch, "server-%d.log" % self.port)
        self.start()

    def start(self):
        args = [WEB, "--port", str(self.port), "--class", os.path.join(self.scratch, "class"),
                "--page", os.path.join(self.scratch, "page"), *self.options]
        if os.geteuid() == 0:
            args += ["--user", self.user]
        started = self.output().count("serving") if os.path.exists(self.log_path) else 0
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log)
        if not wait_for(lambda: self.output().count("serving") > started or
                        self.process.poll() is not None):
            raise AssertionError("tarvik-web does not start: " + self.output())
        if self.process.poll() is not None:
            raise AssertionError("tarvik-web ended: " + self.output())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()

    def stop_keeper(self):
        """Ends the session keeper this server started, and so its quizzes."""
        for proc in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % proc, "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if args[:3] == [WEB.encode(), b"--port", str(self.port).encode()]:
                os.kill(int(proc), signal.SIGTERM)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def get(self, path, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def connect(self, origin=None, protocol="tarvik", headers=None):
        host = "127.0.0.1:%d" % self.port
        return websocket.create_connection(
            "ws://%s/ws" % host, timeout=10, origin=origin or "http://" + host,
            subprotocols=[protocol] if protocol else None, header=headers or [])

    def audit(self, what):
        return re.findall(r"session (\d+) from (\S+) as \S+: " + what, self.output())


class Page:
    """A page's side of one WebSocket session."""

    def __init__(self, server, token=None, **connect):
        self.ws = server.connect(**connect)
        self.ws.send("attach" + (" " + token if token else ""))
        self.reply = self.ws.recv()
        self.token = (self.reply.split(" ")[1]
                      if self.reply.startswith("session ") else None)
        self.screen = b""

    def read_until(self, test, seconds=WAIT):
        """Reads binary output until test(output) holds; the text message
        that ended the reading, if any, is returned."""
        deadline = time.monotonic() + seconds
        while not test(self.screen) and time.monotonic() < deadline:
            self.ws.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                opcode, data = self.ws.recv_data()
            except (websocket.WebSocketTimeoutException, websocket.WebSocketConnectionClosedException):
                break
            if opcode == websocket.ABNF.OPCODE_BINARY:
                self.screen += data
            elif opcode == websocket.ABNF.OPCODE_TEXT:
                return data.decode()
            elif opcode == websocket.ABNF.OPCODE_CLOSE:
                break
        return None

    def shows_title(self):
        self.read_until(lambda s: b"TARVIK" in s)
        return b"TARVIK" in self.screen

    def close(self):
        self.ws.close()


@unittest.skipUnless(WEB, "TARVIK_WEB names the built tarvik-web")
class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        make_account(QUIZ_USER)

    @classmethod
    def tearDownClass(cls):
        remove_account(QUIZ_USER)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tarvik-webserver-")
        os.chmod(self.scratch, 0o755)
        self.addCleanup(shutil.rmtree, self.scratch, True)
        page_folder(self.scratch)
        self.folder = class_folder(self.scratch)

    def serve(self, *options):
        server = Server(self.scratch, ["--grace", "2", *options])
        self.addCleanup(server.stop_keeper)
        self.addCleanup(server.stop)
        return server

    def test_files_and_headers(self):
        server = self.serve()
        cases = [("/", 200, b"<title>Tarvik</title>"), ("/tarvik.js", 200, b"// page"),
                 ("/xterm/xterm.js", 200, b"// xterm"), ("/index.html?x=1", 200, b"Tarvik"),
                 ("/.hidden", 404, b""), ("/sub", 404, b""), ("/xterm/other.js", 404, b""),
                 ("/../page/index.html", 404, b""), ("/%2e%2e/etc/passwd", 404, b""),
                 ("/nothing", 404, b"")]
        for path, status, body in cases:
            with self.subTest(path=path):
                response, got = server.get(path)
                self.assertEqual(response.getheader("Content-Length"), str(len(got)))
                self.assertEqual(response.status, status)
                self.assertIn(body, got)
                self.assertEqual(response.getheader("Content-Security-Policy"), CSP)
                self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")
                self.assertEqual(response.getheader("Referrer-Policy"), "no-referrer")
                self.assertEqual(response.getheader("Cache-Control"), "no-store")
                self.assertIsNone(response.getheader("Strict-Transport-Security"))
        response, _ = server.get("/")
        self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")

    def test_https_of_its_own(self):
        certs = os.path.join(self.scratch, "certs")
        os.mkdir(certs, 0o700)
        pem = os.path.join(certs, "certificate.pem")
        cert = os.path.join(self.scratch, "cert.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1", "-keyout", pem, "-out", cert],
                              capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(cert) as c, open(pem, "a") as p:
            p.write(c.read())
        os.chmod(pem, 0o600)
        server = self.serve("--listen", "0.0.0.0", "--cert", certs)
        self.assertIn("serving https://0.0.0.0:%d/" % server.port, server.output())
        context = ssl.create_default_context(cafile=cert)
        connection = http.client.HTTPSConnection("127.0.0.1", server.port, timeout=10,
                                                 context=context)
        connection.request("GET", "/")
        response = connection.getresponse()
        self.assertIn(b"Tarvik", response.read())
        self.assertEqual(response.getheader("Strict-Transport-Security"), "max-age=31536000")
        connection.close()
        with self.assertRaises((OSError, http.client.HTTPException)):
            server.get("/")

    def test_websocket_from_elsewhere_is_refused(self):
        server = self.serve()
        for connect in [{"origin": "http://example.org"}, {"protocol": None},
                        {"protocol": "chat"}]:
            with self.subTest(connect=connect):
                with self.assertRaises(websocket.WebSocketException):
                    server.connect(**connect)
        self.assertEqual(server.audit("started"), [])

    def test_session_resumes_with_its_token_only(self):
        server = self.serve("--grace", "30", "--max-per-client", "10")
        page = Page(server)
        self.assertRegex(page.reply, r"^session [0-9a-f]{32} 0$")
        self.assertTrue(page.shows_title(), page.screen)
        page.close()
        # A reload: the same quiz draws its whole screen again.
        again = Page(server, page.token)
        self.assertEqual(again.token, page.token)
        self.assertTrue(again.shows_title(), again.screen)
        self.assertEqual(len(server.audit("started")), 1)
        self.assertEqual(len(server.audit("resumed")), 1)
        # Tokens the server did not make, or no longer knows, get new quizzes.
        for token in ["0" * 32, page.token.upper(), "x"]:
            other = Page(server, token)
            self.assertNotEqual(other.token, page.token)
            other.close()
        self.assertEqual(len(server.audit("started")), 4)
        # The quiz open in a second tab takes over; the first hears why.
        self.assertEqual(Page(server, page.token).token, page.token)
        self.assertEqual(again.read_until(lambda s: False, 5),
                         "refused This quiz was opened in another tab or window.")

    def test_typed_bytes_reach_the_quiz(self):
        server = self.serve()
        page = Page(server)
        self.assertTrue(page.shows_title())
        page.ws.send_binary(b" ")
        page.read_until(lambda s: b"Please Enter your Name" in s)
        self.assertIn(b"Please Enter your Name", page.screen)
        page.screen = b""
        page.ws.send_binary("zoë".encode())
        page.read_until(lambda s: "ZOË".encode() in s or b"zo" in s.lower())
        self.assertRegex(page.screen.decode(errors="replace"), "(?i)zo")

    def test_ended_quiz_tells_its_page(self):
        server = self.serve()
        page = Page(server)
        self.assertTrue(page.shows_title())
        pid = int(re.search(r"started \(pid (\d+)\)", server.output()).group(1))
        os.kill(pid, signal.SIGHUP)
        self.assertEqual(page.read_until(lambda s: False), "ended 3")
        self.assertTrue(wait_for(lambda: server.audit("ended, exit code 3")), server.output())

    def test_closed_page_ends_its_quiz_after_the_grace(self):
        for grace in [0, 2]:
            with self.subTest(grace=grace):
                server = Server(self.scratch, ["--grace", str(grace)])
                self.addCleanup(server.stop_keeper)
                self.addCleanup(server.stop)
                page = Page(server)
                self.assertTrue(page.shows_title())
                pid = int(re.findall(r"started \(pid (\d+)\)", server.output())[-1])
                closed = time.monotonic()
                page.close()
                self.assertTrue(wait_for(lambda: not quiz_alive(pid), grace + 4))
                self.assertLessEqual(time.monotonic() - closed, grace + 2.5)
                self.assertTrue(server.audit("ended by a hang-up, exit code 3"), server.output())
                self.assertEqual(os.listdir(self.folder), [])
                server.stop()

    def test_limits_refuse_before_starting_anything(self):
        server = self.serve("--max-sessions", "3", "--max-per-client", "2")
        pages = [Page(server), Page(server)]
        self.assertTrue(all(p.token for p in pages))
        over = Page(server)
        self.assertEqual(over.reply, "refused This computer has as many quizzes open as it "
                                     "may: go on with one of them, or try again later.")
        # Behind the proxy on this machine, the forwarded address counts.
        elsewhere = Page(server, headers=["X-Forwarded-For: 192.0.2.1, 198.51.100.7"])
        self.assertIsNotNone(elsewhere.token)
        full = Page(server, headers=["X-Forwarded-For: 198.51.100.8"])
        self.assertEqual(full.reply, "refused All the places for the quiz are taken: try "
                                     "again in a few minutes.")
        self.assertEqual(len(server.audit("started")), 3)
        self.assertEqual(server.audit("started")[-1][1], "198.51.100.7")

    def test_network_side_holds_no_privilege(self):
        server = self.serve()
        page = Page(server)
        self.assertTrue(page.shows_title())
        with open("/proc/%d/status" % server.process.pid) as f:
            status = dict(line.split(":", 1) for line in f.read().splitlines())
        self.assertNotIn("0", status["Uid"].split())
        for field in ["CapInh", "CapPrm", "CapEff", "CapAmb"]:
            self.assertEqual(int(status[field], 16), 0, field)
        self.assertEqual(status["NoNewPrivs"].strip(), "1")
        # The quiz is the keeper's child, not the network side's.
        pid = int(re.search(r"started \(pid (\d+)\)", server.output()).group(1))
        with open("/proc/%d/stat" % pid) as f:
            parent = int(f.read().rsplit(")", 1)[1].split()[1])
        self.assertNotEqual(parent, server.process.pid)

    def test_attach_must_come_first_and_be_short(self):
        server = self.serve()
        silent = server.connect()
        started = time.monotonic()
        with self.assertRaises(websocket.WebSocketException):
            silent.settimeout(20)
            silent.recv()
        self.assertLess(time.monotonic() - started, 15)
        for first in [b"attach", "attach " + "0" * 100]:
            with self.subTest(first=first):
                ws = server.connect()
                if isinstance(first, bytes):
                    ws.send_binary(first)
                else:
                    ws.send(first)
                with self.assertRaises(websocket.WebSocketException):
                    ws.recv()
        self.assertEqual(server.audit("started"), [])

    def test_second_server_on_the_same_port_changes_nothing(self):
        server = self.serve()
        second = subprocess.run([WEB, "--port", str(server.port), "--class", self.folder,
                                 "--page", os.path.join(self.scratch, "page"), "--grace", "0",
                                 "--max-sessions", "1"] +
                                (["--user", QUIZ_USER] if os.geteuid() == 0 else []),
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("cannot serve on 127.0.0.1:%d" % server.port, second.stderr)
        # Still the first one's limits.
        self.assertIsNotNone(Page(server).token)
        self.assertIsNotNone(Page(server).token)

    def test_quiz_survives_a_restart_of_the_server(self):
        server = self.serve("--grace", "30")
        page = Page(server)
        self.assertTrue(page.shows_title())
        page.ws.send_binary(b" ")
        page.read_until(lambda s: b"Please Enter your Name" in s)
        server.stop()
        # Started again with other limits, which the sessions to come follow.
        server.options += ["--max-per-client", "1"]
        server.start()
        again = Page(server, page.token)
        self.assertEqual(again.token, page.token)
        again.read_until(lambda s: b"Please Enter your Name" in s)
        self.assertIn(b"Please Enter your Name", again.screen)
        self.assertEqual(len(server.audit("started")), 1)
        self.assertTrue(Page(server).reply.startswith("refused This computer"))


@unittest.skipUnless(WEB, "TARVIK_WEB names the built tarvik-web")
class LauncherTest(unittest.TestCase):
    def run_web(self, *args):
        return subprocess.run([WEB, *args], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=30)

    def test_refusals(self):
        scratch = tempfile.mkdtemp(prefix="tarvik-webserver-")
        self.addCleanup(shutil.rmtree, scratch, True)
        os.chmod(scratch, 0o755)
        folder = class_folder(scratch)
        page = page_folder(scratch)
        closed = os.path.join(scratch, "closed")
        os.mkdir(closed, 0o700)
        # A build the quiz's user cannot reach.
        hidden = os.path.join(scratch, "hidden")
        os.mkdir(hidden, 0o700)
        for program in [WEB, os.path.join(os.path.dirname(WEB), "tarvik")]:
            shutil.copy(program, hidden)
        hidden_web = os.path.join(hidden, os.path.basename(WEB))
        base = ["--class", folder, "--page", page]
        cases = [
            (["--bogus"], 2, "tarvik-web: unknown option --bogus"),
            (["--port"], 2, "tarvik-web: option --port needs a value"),
            (["--port", "70000"], 2, "not a port number"),
            (["--grace", "-1"], 2, "--grace -1: not a number from 0"),
            (["--max-sessions", "0"], 2, "--max-sessions 0: not a number from 1"),
            (["--listen", "0.0.0.0"], 2, "plain HTTP beyond this machine"),
            (["--listen", "10.1.2.3", "--insecure"], 2, "listens on 127.0.0.1 or on every"),
            (["--cert", folder, "--insecure"], 2, "exclude each other"),
            (["--class", os.path.join(scratch, "none")], 1, "class folder"),
            (["--user", "no-such-user-here"], 1, "no such user"),
            (["--user", "root"], 1, "not served as root"),
            (base + ["/x"], 1, "Invalid option: /x"),
            (base + ["--cert", os.path.join(scratch, "none")], 1, "certificate folder"),
            (base + ["--cert", folder], 1, "certificate.pem"),
            (["--class", folder, "--page", os.path.join(scratch, "none")], 1, "page folder"),
        ]
        if os.geteuid() == 0:
            cases += [
                (["--class", closed, "--page", page, "--user", "nobody"], 1,
                 "user nobody may not write in the class folder " + closed),
                (["--server-user", "root"] + base, 1, "does not run as root"),
            ]
        for args, code, said in cases:
            with self.subTest(args=args):
                out = self.run_web(*args)
                self.assertEqual(out.returncode, code, out.stderr)
                self.assertIn(said, out.stderr)
                self.assertEqual(out.stdout, "")
        if os.geteuid() == 0:
            out = subprocess.run([hidden_web, *base, "--user", "nobody"], capture_output=True,
                                 text=True, timeout=30)
            self.assertEqual(out.returncode, 1, out.stderr)
            self.assertIn("user nobody cannot run the quiz " + hidden + "/tarvik", out.stderr)

    def test_help_and_version(self):
        out = self.run_web("--help")
        self.assertEqual(out.returncode, 0)
        self.assertIn("--grace SECONDS", out.stdout)
        out = self.run_web("--version")
        self.assertRegex(out.stdout, r"^tarvik-web \d+\.\d+")


if __name__ == "__main__":
    unittest.main()
