"""tarvik-web --login pam as root: a throwaway account with a password logs
in through the page's form in chromium (WebDriver) and takes the quiz as
that account, its report saved through tarvik-submit into a class folder
made as the README's class section makes one; the refusals (a wrong
password, root, an expired account, one outside --login-group), the limit on
failures from one client, and the network side's lack of privilege.

Each PAM call is counted: the test's own PAM service (a file in /etc/pam.d
named for this test) runs pam_exec before the system's own stack, and
pam_exec appends a line to a file. So "without a PAM call" is a count that
did not move, not a guess from timing.

Run by CTest, one test case per test, with TARVIK_WEB (the server, with
tarvik, tarvik-submit and tarvik-results beside it) and the variables
web_test.py reads. Under CI (CI=true) a test that cannot run as root fails.
"""

import base64
import csv
import http.client
import grp
import os
import pwd
import re
import socket
import ssl
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

import websocket

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_test  # noqa: E402  (the browser, the server and the quiz's screens)
from web_test import WAIT, Quiz, Server, start_browser, wait_for  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "webserver"))
from nginx_test import start_nginx_site  # noqa: E402  (the README's sites run in nginx)

try:
    from selenium.webdriver.common.by import By
except ImportError:
    By = None

UNDER_CI = os.environ.get("CI") == "true"
BUILT = os.path.dirname(os.path.abspath(web_test.WEB)) if web_test.WEB else ""
PASSWORD = "Right horse 42"
WRONG = "wrong-password"
INCORRECT = "Login incorrect."
TOO_MANY = "Too many failed logins from this computer: try again later."


def run(*command):
    return subprocess.run(list(command), capture_output=True, text=True)


def as_account(account, *command):
    """The command run as `account` with its own groups."""
    pw = pwd.getpwnam(account)
    return run("setpriv", "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid, "--init-groups",
               *command)


def retried(command):
    """useradd and its kin fail while another program holds the account
    files' lock: tried again for a while."""
    return wait_for(lambda: run(*command).returncode == 0, 20, 0.2)


class LoginServer(Server):
    """The server, taken as answering once it answers anything: behind a
    login proxy it refuses the page to the test itself."""

    def start(self):
        try:
            super().start()
        except AssertionError:
            self.stop()  # nothing of it is left behind
            raise

    def answers(self):
        if self.process.poll() is not None:
            return True  # the failure shows in the output
        try:
            urllib.request.urlopen(self.url, timeout=2).read()
            return True
        except urllib.error.HTTPError:
            return True
        except OSError:
            return False


class Accounts:
    """The throwaway accounts and groups of one test program (its process
    number in their names), and the group tarvik when it was missing."""

    def __init__(self):
        suffix = str(os.getpid())
        self.taker, self.instructor, self.other = ("wlt" + suffix, "wli" + suffix,
                                                   "wlx" + suffix)
        self.group = "wlg" + suffix
        # The web service's account that the login tests' tarvik-submit is
        # built to take accounts from (one test program at a time uses it).
        self.service = "wlweb"
        self.made_tarvik = False
        self.users = []
        try:
            grp.getgrnam("tarvik")
        except KeyError:
            self.made_tarvik = retried(["groupadd", "--system", "tarvik"])
        assert retried(["groupadd", self.group]), "groupadd " + self.group
        for name, extra in [(self.taker, ["-G", self.group]),
                            (self.instructor, ["-N", "-g", "tarvik"]), (self.other, []),
                            (self.service, [])]:
            assert retried(["useradd", "-M", "-s", "/bin/sh", *extra, name]), "useradd " + name
            self.users.append(name)
            done = subprocess.run(["chpasswd"], input="%s:%s\n" % (name, PASSWORD), text=True,
                                  capture_output=True)
            assert done.returncode == 0, done.stderr

    def remove(self):
        for name in self.users:
            retried(["userdel", name])
        retried(["groupdel", self.group])
        if self.made_tarvik:
            retried(["groupdel", "tarvik"])


class LoginCase(web_test.BrowserCase):
    """Root's scratch folder with the programs installed as the package puts
    them (tarvik-submit root's, group tarvik, 2755), the README's class
    folder, the counting PAM service, and the accounts; the browsers and
    servers go as the browser tests' do."""

    def setUp(self):
        if os.geteuid() != 0:
            reason = "logins take on other accounts: root only"
            if UNDER_CI:
                self.fail(reason + " (CI=true)")
            self.skipTest(reason)
        self.assertTrue(os.access(web_test.WEB, os.X_OK), "no tarvik-web: " + web_test.WEB)
        self.servers, self.drivers = [], []
        self.scratch = tempfile.mkdtemp(prefix="tarvik-login-test-")
        os.chmod(self.scratch, 0o755)
        self.accounts = Accounts()
        self.addCleanup(self.accounts.remove)
        self.bin = os.path.join(self.scratch, "bin")
        os.mkdir(self.bin, 0o755)
        for program in ["tarvik", "tarvik-web", "tarvik-results"]:
            shutil.copy(os.path.join(BUILT, program), self.bin)
        # Built to take an account from wlweb, as the installed one takes it
        # from the account that build names.
        submit = os.path.join(self.bin, "tarvik-submit")
        shutil.copy(os.path.join(BUILT, "tarvik_submit_wlweb"), submit)
        os.chown(submit, 0, grp.getgrnam("tarvik").gr_gid)
        os.chmod(submit, 0o2755)
        self.page = os.path.join(BUILT, "share", "tarvik", "web")
        # The servers run (and are found and stopped) as the copy.
        saved, web_test.WEB = web_test.WEB, os.path.join(self.bin, "tarvik-web")
        self.addCleanup(setattr, web_test, "WEB", saved)
        self.folder = os.path.join(self.scratch, "class")
        done = run("install", "-d", "-m", "3770", "-o", self.accounts.instructor, "-g", "tarvik",
                   self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.calls = os.path.join(self.scratch, "pam-calls")
        counter = os.path.join(self.scratch, "count-pam-call")
        with open(counter, "w") as f:
            f.write("#!/bin/sh\necho \"$PAM_TYPE $PAM_USER\" >> %s\n" % self.calls)
        os.chmod(counter, 0o755)
        self.service = "wl-tarvik-web-%d" % os.getpid()
        self.service_file = os.path.join("/etc/pam.d", self.service)
        with open(self.service_file, "w") as f:
            f.write("auth optional pam_exec.so quiet %s\n" % counter)
            with open(os.path.join(web_test.SOURCE, "packaging", "tarvik-web.pam")) as stack:
                f.write(stack.read())
        self.addCleanup(os.remove, self.service_file)

    def serve(self, *options, login=None):
        """The server on the copied programs, the quiz's users being the
        logins' accounts (--user is the account the launcher checks with)."""
        login = login or ["--user", self.accounts.other, "--login", "pam",
                          "--pam-service", self.service]
        server = LoginServer(self.folder, ["--page", self.page, "--server-user", "nobody", *login,
                                      *options])
        self.servers.append(server)
        self.assertIsNone(server.process.poll(), server.output())
        return server

    def pam_calls(self):
        """The accounts PAM's auth phase was asked about, in order."""
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return [line.split()[1] for line in f if line.startswith("auth ")]

    def post(self, server, account, password, forwarded=None, origin=True):
        """The form's POST as the page sends it: (status, body, seconds)."""
        body = urllib.parse.urlencode({"account": account, "password": password}).encode()
        request = urllib.request.Request(server.url + "login", data=body, method="POST")
        if origin:
            request.add_header("Origin", server.url.rstrip("/"))
        if forwarded:
            request.add_header("X-Forwarded-For", forwarded)
        start = time.monotonic()
        try:
            with urllib.request.urlopen(request, timeout=WAIT) as response:
                return response.status, response.read().decode(), time.monotonic() - start
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode(), time.monotonic() - start


def quizzes_of(account, server):
    """Process ids of `server`'s quizzes running as `account` (a quiz of an
    earlier test, still ending, may have the same user ID)."""
    uid = str(pwd.getpwnam(account).pw_uid)
    table = web_test.processes()
    return sorted(pid for pid in server.own_processes()
                  if table.get(pid, (0, ""))[1] == "tarvik"
                  and status_fields(pid).get("Uid", "").split()[:1] == [uid])


def network_side(server):
    """The network side: the launcher's own process, serving."""
    return server.process.pid


def status_fields(pid):
    """The fields of /proc/PID/status; none for a process gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    except OSError:
        return {}


class LoginTest(LoginCase):

    def test_browser_login_runs_the_quiz_as_the_account(self):
        """In chromium: the form, a wrong password refused, the right one
        taking the quiz as the account into the class folder itself, through
        tarvik-submit, and tarvik-results finding it under that account."""
        server = self.serve()
        taker = self.accounts.taker
        driver = start_browser(self)
        self.drivers.append(driver)
        page = web_test.Page(driver, server.url)
        # No session without a login: the quiz's page sends the tab to the form.
        self.assertTrue(wait_for(lambda: driver.current_url.endswith("/login.html")),
                        driver.current_url)
        labels = [label.text for label in driver.find_elements(By.TAG_NAME, "label")]
        self.assertEqual(labels, ["Account", "Password"])
        self.assertEqual(driver.find_element(By.ID, "password").get_attribute("type"), "password")

        def log_in(password):
            driver.find_element(By.ID, "account").clear()
            driver.find_element(By.ID, "account").send_keys(taker)
            driver.find_element(By.ID, "password").send_keys(password)
            driver.find_element(By.ID, "submit").click()

        log_in(WRONG)
        refusal = lambda: page.script("const r = document.getElementById('refusal');"
                                      "return r.hidden ? null : r.textContent")
        self.assertEqual(wait_for(refusal), INCORRECT)
        self.assertEqual(self.pam_calls(), [taker])
        log_in(PASSWORD)
        quiz = Quiz(self, page, "WEB LOGIN")
        quiz.identify()
        self.assertNotIn("password", driver.current_url + page.script("return location.href"))
        quizzes = quizzes_of(taker, server)
        self.assertEqual(len(quizzes), 1)
        owner = status_fields(quizzes[0])
        taker_pw = pwd.getpwnam(taker)
        self.assertEqual(owner["Uid"].split()[0], str(taker_pw.pw_uid))
        # Its own groups, the login group among them.
        self.assertIn(str(grp.getgrnam(self.accounts.group).gr_gid), owner["Groups"].split())
        with open("/proc/%d/environ" % quizzes[0], "rb") as f:
            environment = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        self.assertEqual(environment[b"USER"], taker.encode())
        self.assertEqual(environment[b"TARVIK_CLASS"], self.folder.encode())

        quiz.answer_all(range(1, 21))
        quiz.finish()
        report = os.path.join(self.folder, web_test.report_name("WEB LOGIN"))
        st = quiz.check_report(self.folder)
        self.assertEqual((st.st_uid, st.st_gid), (taker_pw.pw_uid, grp.getgrnam("tarvik").gr_gid))
        self.assertEqual(sorted(os.listdir(self.folder)), sorted([".tarvik-log",
                                                                  os.path.basename(report)]))
        with open(os.path.join(self.folder, ".tarvik-log")) as log:
            self.assertIn("\t%s\t%d\t" % (taker, taker_pw.pw_uid), log.read())
        results = os.path.join(self.scratch, "results")
        os.mkdir(results)
        os.chown(results, pwd.getpwnam(self.accounts.instructor).pw_uid, -1)
        gradebook = os.path.join(results, "gradebook.csv")
        done = as_account(self.accounts.instructor, os.path.join(self.bin, "tarvik-results"),
                          "--gradebook", gradebook, self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(gradebook, newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([(r["account"], r["points"], r["status"]) for r in rows],
                         [(taker, "20", "counted")])
        # The audit lines name the account and the client; no password.
        output = server.output()
        self.assertRegex(output, r"session 1 from 127\.0\.0\.1 as %s: started" % taker)
        self.assertRegex(output, r"session 1 from 127\.0\.0\.1 as %s: ended, exit code 0" % taker)
        self.assertRegex(output, r"login from 127\.0\.0\.1 as %s: refused" % taker)
        self.assertNotIn(WRONG, output)
        self.assertNotIn(PASSWORD, output)
        self.assertEqual(page.csp_complaints(), [])

        # Another local account plants nothing in the class folder.
        for command in ["echo x > %s/PLANT.TK" % self.folder, "mkdir %s/d" % self.folder,
                        "ln -s /etc/passwd %s/link" % self.folder, "ls %s" % self.folder]:
            self.assertNotEqual(as_account(self.accounts.other, "sh", "-c", command).returncode, 0,
                                command)
        self.assertEqual(len(os.listdir(self.folder)), 2)

    def test_refusals(self):
        """Each refusal says "Login incorrect." after about a second and
        starts nothing; root and an account outside --login-group are refused
        before PAM is asked, an expired account by PAM's account phase."""
        server = self.serve("--login-group", self.accounts.group)
        taker = self.accounts.taker

        def expire(days):
            self.assertEqual(run("chage", "-E", days, taker).returncode, 0)

        cases = [  # account, password, what is done first, PAM asked
            ("root", PASSWORD, None, False),
            (self.accounts.instructor, PASSWORD, None, False),  # not in the login group
            ("nosuchaccount", PASSWORD, None, False),
            (taker, WRONG, None, True),
            (taker, PASSWORD, lambda: expire("0"), True),  # refused by the account phase
        ]
        for account, password, first, asks_pam in cases:
            if first:
                first()
            before = len(self.pam_calls())
            status, body, seconds = self.post(server, account, password)
            self.assertEqual((status, body), (200, "refused " + INCORRECT), account)
            self.assertGreater(seconds, 0.9, account)
            self.assertLess(seconds, 5, account)
            self.assertEqual(len(self.pam_calls()) - before, 1 if asks_pam else 0, account)
        expire("-1")
        self.assertEqual(quizzes_of(taker, server), [])
        # The right password (from another client: this one has had its
        # five failures): a session, and a second login of the same account
        # goes on with the same quiz.
        status, body, _ = self.post(server, taker, PASSWORD, forwarded="192.0.2.8")
        self.assertEqual(status, 200)
        self.assertRegex(body, r"^session [0-9a-f]{32}$")
        self.assertEqual(self.post(server, taker, PASSWORD, forwarded="192.0.2.9")[1], body)
        self.assertEqual(len(quizzes_of(taker, server)), 1)
        # A form from another site's page, or none at all, is not taken.
        self.assertEqual(self.post(server, self.accounts.taker, PASSWORD, origin=False)[0], 403)

    def test_failure_limit(self):
        """Five failures from one client, each asking PAM; the sixth attempt
        is refused without asking, even with the right password; another
        client still logs in."""
        server = self.serve()
        taker = self.accounts.taker
        for attempt in range(5):
            status, body, _ = self.post(server, taker, WRONG)
            self.assertEqual(body, "refused " + INCORRECT, attempt)
        self.assertEqual(self.pam_calls(), [taker] * 5)
        for password in [WRONG, PASSWORD]:
            status, body, _ = self.post(server, taker, password)
            self.assertEqual(body, "refused " + TOO_MANY)
        self.assertEqual(len(self.pam_calls()), 5)
        # Behind the proxy on this machine, the client is the forwarded address.
        status, body, _ = self.post(server, taker, PASSWORD, forwarded="192.0.2.7")
        self.assertRegex(body, r"^session [0-9a-f]{32}$")
        self.assertEqual(len(self.pam_calls()), 6)
        self.assertRegex(server.output(), r"session 1 from 192\.0\.2\.7 as %s: started" % taker)

    def test_network_side_holds_no_privilege(self):
        """The network side serving logins runs as --server-user, with no
        capability in its effective and permitted sets."""
        server = self.serve()
        self.post(server, self.accounts.taker, PASSWORD)
        fields = status_fields(network_side(server))
        self.assertEqual(fields["Uid"].split(), [str(pwd.getpwnam("nobody").pw_uid)] * 4)
        self.assertNotIn("0", fields["Gid"].split())
        self.assertEqual(int(fields["CapEff"], 16), 0)
        self.assertEqual(int(fields["CapPrm"], 16), 0)
        self.assertEqual(fields["NoNewPrivs"], "1")


def report_bytes():
    with open(os.path.join(web_test.SOURCE, "tests", "fixtures", "report_file.txt"), "rb") as f:
        return f.read()


class ProxyTest(LoginCase):

    def submit(self, account, *args):
        """tarvik-submit of the scratch folder as `account`, a report on its
        input: (exit code, standard error)."""
        pw = pwd.getpwnam(account)
        done = subprocess.run(["setpriv", "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid,
                               "--init-groups", os.path.join(self.bin, "tarvik-submit"), *args],
                              input=report_bytes(), capture_output=True,
                              env={"TARVIK_CLASS": self.folder})
        return done.returncode, done.stderr.decode()

    def log_lines(self):
        path = os.path.join(self.folder, ".tarvik-log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [line.split("\t") for line in f.read().splitlines()]

    def test_submit_takes_an_account_from_the_web_service_only(self):
        """The web service's account names the account a report is saved
        for; anyone else naming one, root included, is refused with exit code
        5 and nothing changes."""
        service, taker = self.accounts.service, self.accounts.taker
        cases = [  # caller, arguments, exit code
            (self.accounts.other, ["--account", taker, "OTHER.TK"], 5),
            (taker, ["--account", self.accounts.other, "TAKER.TK"], 5),
            ("root", ["--account", taker, "ROOT.TK"], 5),
            (service, ["--account", "-rf", "BAD.TK"], 5),
            (service, ["--account", "a\tb", "BAD.TK"], 5),
            (service, ["--account", taker, "PROXY.TK"], 0),
            (taker, ["OWN.TK"], 0),  # without --account: the caller's own
        ]
        for caller, args, code in cases:
            self.assertEqual(self.submit(caller, *args)[0], code, (caller, args))
        self.assertEqual(sorted(os.listdir(self.folder)), [".tarvik-log", "OWN.TK", "PROXY.TK"])
        self.assertEqual([(line[1], line[2], line[3]) for line in self.log_lines()],
                         [(taker, str(pwd.getpwnam(service).pw_uid), "PROXY.TK"),
                          (taker, str(pwd.getpwnam(taker).pw_uid), "OWN.TK")])

    def get(self, server, path="/", account=None, source="127.0.0.1"):
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=WAIT,
                                                source_address=(source, 0))
        connection.request("GET", path, headers={"X-Remote-User": account} if account else {})
        response = connection.getresponse()
        body = response.read().decode()
        connection.close()
        return response.status, body

    def attach(self, server, account, source="127.0.0.1", token=None):
        """A WebSocket session as the proxy (or another machine) opens it:
        the first text the server sends, or None when it refuses."""
        headers = ["X-Forwarded-For: 192.0.2.5"] + (["X-Remote-User: " + account] if account else [])
        try:
            ws = websocket.create_connection(
                "ws://127.0.0.1:%d/ws" % server.port, subprotocols=["tarvik"], header=headers,
                origin="http://127.0.0.1:%d" % server.port, timeout=WAIT,
                socket=self.bound_socket(source, server.port))
        except Exception:
            return None
        ws.send("attach " + token if token else "attach")
        try:
            first = ws.recv()
        except Exception:
            first = None
        self.sockets.append(ws)
        return first

    def bound_socket(self, source, port):
        """A connection to the server from `source`, an address of the loopback."""
        return socket.create_connection(("127.0.0.1", port), WAIT, source_address=(source, 0))

    def test_proxy_account_from_trusted_addresses_only(self):
        """Behind the login proxy: its requests with X-Remote-User get the
        page and a quiz that saves for that account; any other request gets
        the refusing page, and no session."""
        self.sockets = []
        self.addCleanup(lambda: [ws.close() for ws in self.sockets])
        server = self.serve(login=["--user", self.accounts.service, "--login", "proxy",
                                   "--trusted-proxy", "127.0.0.1,::1"])
        taker = self.accounts.taker
        status, body = self.get(server, account=taker)
        self.assertEqual(status, 200)
        self.assertIn("<title>Tarvik</title>", body)
        for account, source in [(None, "127.0.0.1"), (taker, "127.0.0.2"), ("-x", "127.0.0.1")]:
            status, body = self.get(server, account=account, source=source)
            self.assertEqual(status, 403, (account, source))
            self.assertIn("open only through the lab's login", body)
            self.assertIsNone(self.attach(server, account, source), (account, source))
        self.assertEqual(quizzes_of(self.accounts.service, server), [])

        first = self.attach(server, taker)
        self.assertRegex(first or "", r"^session [0-9a-f]{32} 0$")
        quizzes = quizzes_of(self.accounts.service, server)
        self.assertEqual(len(quizzes), 1)
        with open("/proc/%d/environ" % quizzes[0], "rb") as f:
            self.assertIn(b"TARVIK_WEB_ACCOUNT=" + taker.encode(), f.read().split(b"\0"))
        # One quiz per account: the same account again gets it, another
        # account's token does not.
        self.assertEqual(self.attach(server, taker), first)
        other = self.attach(server, self.accounts.other, token=first.split()[1])
        self.assertNotEqual(other, first)
        self.assertEqual(len(quizzes_of(self.accounts.service, server)), 2)
        self.assertRegex(server.output(), r"session 1 from 127\.0\.0\.1 \(forwarded for "
                                          r"192\.0\.2\.5\) as %s: started" % taker)

    def test_readme_nginx_site(self):
        """The README's nginx site for --login proxy (only its ports and
        paths changed): no page without the htpasswd file's password, and
        with it a session for that account, whatever X-Remote-User the
        client sends itself."""
        self.sockets = []
        self.addCleanup(lambda: [ws.close() for ws in self.sockets])
        server = self.serve(login=["--user", self.accounts.service, "--login", "proxy",
                                   "--trusted-proxy", "127.0.0.1"])
        taker = self.accounts.taker
        key, cert = (os.path.join(self.scratch, name) for name in ("key.pem", "cert.pem"))
        made = run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                   "-keyout", key, "-out", cert)
        self.assertEqual(made.returncode, 0, made.stderr)
        hashed = run("openssl", "passwd", "-apr1", PASSWORD)
        self.assertEqual(hashed.returncode, 0, hashed.stderr)
        htpasswd = os.path.join(self.scratch, "tarvik.htpasswd")
        with open(htpasswd, "w") as f:
            f.write("%s:%s\n" % (taker, hashed.stdout.strip()))
        port = web_test.free_port()
        site = readme_proxy_site()
        for old, new in [("listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % port),
                         ("127.0.0.1:4200", "127.0.0.1:%d" % server.port),
                         ("/etc/tarvik-web/cert.pem", cert), ("/etc/tarvik-web/key.pem", key),
                         ("/etc/nginx/tarvik.htpasswd", htpasswd)]:
            self.assertIn(old, site)
            site = site.replace(old, new)
        nginx = start_nginx_site(self, self.scratch, site)
        context = ssl.create_default_context(cafile=cert)

        def fetch(headers):
            try:
                connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=5,
                                                         context=context)
                connection.request("GET", "/", headers=headers)
                response = connection.getresponse()
                response.read()
                connection.close()
                return response.status
            except OSError:
                return None

        basic = lambda password: {"Authorization": "Basic " + base64.b64encode(
            ("%s:%s" % (taker, password)).encode()).decode()}
        self.assertTrue(wait_for(lambda: nginx.poll() is not None or fetch({}) is not None),
                        "nginx does not answer")
        self.assertEqual(fetch({"X-Remote-User": taker}), 401)
        self.assertEqual(fetch(basic(WRONG)), 401)
        self.assertEqual(fetch(basic(PASSWORD)), 200)
        headers = ["X-Remote-User: root"] + ["%s: %s" % kv for kv in basic(PASSWORD).items()]
        ws = websocket.create_connection(
            "wss://127.0.0.1:%d/ws" % port, origin="https://127.0.0.1:%d" % port,
            subprotocols=["tarvik"], sslopt={"ca_certs": cert}, header=headers, timeout=WAIT)
        self.sockets.append(ws)
        ws.send("attach")
        self.assertRegex(ws.recv(), r"^session [0-9a-f]{32} 0$")
        self.assertRegex(server.output(), r"session 1 from 127\.0\.0\.1 as %s: started" % taker)
        quizzes = quizzes_of(self.accounts.service, server)
        self.assertEqual(len(quizzes), 1)
        with open("/proc/%d/environ" % quizzes[0], "rb") as f:
            self.assertIn(b"TARVIK_WEB_ACCOUNT=" + taker.encode(), f.read().split(b"\0"))


def readme_proxy_site():
    """The README's nginx site with auth_basic, its indentation taken off,
    and the map of the site before it."""
    readme = os.path.join(web_test.SOURCE, "README.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"(?m)^(    (?:server|map) .*\{\n(?:(?:    .*)?\n)*?    \}\n)", text)
    site = [b for b in blocks if "auth_basic" in b]
    maps = [b for b in blocks if b.startswith("    map ")]
    assert site and maps, "no nginx site with auth_basic in the README"
    return "\n".join(line[4:] for line in (site[0] + maps[0]).splitlines()) + "\n"


if __name__ == "__main__":
    unittest.main()
