"""The quiz in a real browser: Debian's chromium, driven by WebDriver, against
tarvik-web on 127.0.0.1 and a free port, typing as a test taker does and
reading the screen from the page's cells.

Run by CTest, one test case per test:
    python3 web_test.py WebTest.test_whole_run
with TARVIK_WEB (the launcher), TARVIK_QUIZ_SCRIPT (the C++ quiz script whose
right answers are typed) and TARVIK_ARTIFACTS (where screenshots are kept) in
the environment. Under CI (CI=true) a browser that cannot be started fails
the test; elsewhere the test is skipped, saying why.
"""

import glob
import os
import re
import shutil
import signal
import socket
import ssl
import stat
import subprocess
import tempfile
import time
import unittest
import urllib.request

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    SELENIUM_MISSING = None
except ImportError as error:  # reported when a browser is asked for
    SELENIUM_MISSING = str(error)

WEB = os.environ.get("TARVIK_WEB", "")
QUIZ_SCRIPT = os.environ.get("TARVIK_QUIZ_SCRIPT", "")
ARTIFACTS = os.environ.get("TARVIK_ARTIFACTS", tempfile.gettempdir())
UNDER_CI = os.environ.get("CI") == "true"

WAIT = 30  # seconds for one screen; the sanitizer build is slow
# shellinaboxd ends a session whose page has gone when its 45-second time-out
# passes twice without a request (the first answers the page's pending
# request): within 90 s. The time-out is built in; it has no setting.
HANG_UP_WAIT = 2 * 45 + 30

PAUSE = "Press Any Key to Continue."
NAME = "WEB ONE"
NUMBER = "123456789"
REPORT = "WEB_ONE_.TK"  # the name's first eight characters, blanks made _


def right_answers():
    """The twenty right answers of the end-to-end quiz script, as typed."""
    with open(QUIZ_SCRIPT, encoding="utf-8") as source:
        text = source.read()
    table = text[text.index("RIGHT = {"):]
    table = table[:table.index("};")]
    answers = {}
    for number, literal in re.findall(r'\{(\d+), "((?:[^"\\]|\\.)*)"\}', table):
        answers[int(number)] = re.sub(r"\\(.)", r"\1", literal)
    assert sorted(answers) == list(range(1, 21)), answers
    return answers


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(test, seconds=WAIT, step=0.1):
    deadline = time.monotonic() + seconds
    while True:
        value = test()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def class_folder(parent):
    """A class folder as the README makes one (set-group-ID, 2733), with a name
    a shell would make much of; its parent must let the quiz's user in."""
    folder = os.path.join(parent, "class 'q' \"d\" ${peer} $(id) \\ ;x")
    os.mkdir(folder)
    os.chmod(parent, 0o755)
    os.chmod(folder, 0o2733 if os.geteuid() == 0 else 0o2700)
    return folder


def session_folders(folder):
    return sorted(p for p in glob.glob(os.path.join(glob.escape(folder), "*"))
                  if os.path.isdir(p))


def quizzes_in(folder):
    """Process ids of the quizzes whose working directory is `folder`."""
    found = []
    for proc in glob.glob("/proc/[0-9]*"):
        try:
            with open(proc + "/comm") as comm:
                if comm.read().strip() != "tarvik":
                    continue
            if os.readlink(proc + "/cwd") == folder:
                found.append(int(proc[6:]))
        except OSError:
            pass
    return found


class Server:
    """tarvik-web on 127.0.0.1 and a free port, until stopped."""

    def __init__(self, folder, options=(), context=None):
        self.port = free_port()
        self.url = "%s://127.0.0.1:%d/" % ("https" if context else "http", self.port)
        self.context = context
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [WEB, "--port", str(self.port), "--class", folder, *options],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        if not wait_for(self.answers):
            raise AssertionError("tarvik-web does not answer: " + self.output())

    def answers(self):
        if self.process.poll() is not None:
            return True  # the failure shows in the output
        try:
            urllib.request.urlopen(self.url, timeout=2, context=self.context).read()
            return True
        except OSError:
            return False

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def start_browser(test):
    """Headless chromium in a window of 800 x 600, or the reason it failed."""
    if SELENIUM_MISSING:
        reason = "python3-selenium missing: " + SELENIUM_MISSING
    else:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        options.add_argument("--headless=new")
        options.add_argument("--window-size=800,600")
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # chromium refuses root otherwise
        # A container's small /dev/shm would crash the page's renderer.
        options.add_argument("--disable-dev-shm-usage")
        try:
            return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        except Exception as error:  # WebDriver gives many kinds
            reason = "chromium via chromedriver did not start: %s" % error
    if UNDER_CI:
        test.fail(reason)
    test.skipTest(reason)


# The visible screen of the page: shellinabox draws the quiz's alternate
# screen in #alt_console, a <div> per row and a <span> per run of cells of
# one style. Each row is a list of (character, foreground class, background
# class, background colour as drawn).
READ_SCREEN = """
const console = document.getElementById('alt_console');
const rows = [];
for (const row of console.children) {
    const cells = [];
    for (const span of row.children) {
        const classes = span.className.split(' ');
        const fg = classes.find(c => c.startsWith('ansi')) || '';
        const bg = classes.find(c => c.startsWith('bgAnsi')) || '';
        const colour = getComputedStyle(span).backgroundColor;
        const text = span.textContent;
        for (const ch of text)
            cells.push([ch, fg, bg, colour]);
    }
    rows.push(cells);
}
return rows;
"""


class Page:
    """One browser tab on the quiz: the keys typed one by one, the screen."""

    def __init__(self, driver, url):
        self.driver = driver
        driver.get(url)

    def screen(self):
        try:
            return self.driver.execute_script(READ_SCREEN)
        except Exception:
            return []

    def rows(self):
        return ["".join(cell[0] for cell in row).rstrip() for row in self.screen()]

    def row(self, n):
        rows = self.rows()
        return rows[n - 1] if len(rows) >= n else ""

    def shows(self, text):
        return wait_for(lambda: any(text in r for r in self.rows()))

    def row_is(self, n, text):
        return wait_for(lambda: self.row(n) == text)

    def key(self, *keys):
        for k in keys:
            ActionChains(self.driver).send_keys(k).perform()

    def type(self, text):
        self.key(*text)

    def size(self):
        return self.driver.execute_script(
            "return [shellinabox.terminalWidth, shellinabox.terminalHeight]")


def status_line(question):
    return "Questions answered: %d   Questions Left: %d   This is Question: %d" % (
        question - 1, 21 - question, question)


def prompt_row(question):
    return 15 if question in (4, 17) else 2


def prompt_of(question):
    if question == 1:
        return "A>"
    if question == 2:
        return "C>"
    return "C:\\QUIZ>" if 9 <= question <= 13 else "C:\\>"


class WebTest(unittest.TestCase):

    def setUp(self):
        self.assertTrue(os.access(WEB, os.X_OK), "no tarvik-web: " + WEB)
        if not shutil.which("shellinaboxd"):
            reason = "shellinaboxd missing (Debian package shellinabox)"
            if UNDER_CI:
                self.fail(reason)
            self.skipTest(reason)
        self.scratch = tempfile.mkdtemp(prefix="tarvik-web-test-")
        self.folder = class_folder(self.scratch)
        self.servers = []
        self.drivers = []

    def tearDown(self):
        for driver in self.drivers:
            try:
                driver.quit()
            except Exception:
                pass
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def serve(self, options=()):
        server = Server(self.folder, options)
        self.servers.append(server)
        self.assertIsNone(server.process.poll(), server.output())
        return server

    def open_page(self, server):
        driver = start_browser(self)
        self.drivers.append(driver)
        return Page(driver, server.url)

    def keep_screenshot(self, page, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        page.driver.save_screenshot(path)
        return path

    def identify(self, page):
        self.assertTrue(page.shows("TARVIK Ver"), page.rows())
        page.key(" ")
        self.assertTrue(page.shows("Please Enter your Name:"), page.rows())
        page.type(NAME.lower())
        page.key(Keys.ENTER)
        self.assertTrue(page.shows("Social Security Number"), page.rows())
        page.type(NUMBER)
        page.key(Keys.ENTER)
        self.assertTrue(page.shows("Is this correct (Y/N)? Y"), page.rows())
        page.key(Keys.ENTER)
        self.assertTrue(page.shows("Instructions"), page.rows())
        page.key(" ")

    def answer(self, page, question, text):
        """Types the right answer with the editing keys, a different way for
        different questions, waiting on the screen where a key's effect must
        be seen before the next; returns the line the report must hold."""
        row = prompt_row(question)
        self.assertTrue(page.row_is(25, status_line(question)), page.rows())
        prompt = prompt_of(question)
        self.assertTrue(page.row_is(row, prompt), (question, page.rows()))
        if question == 17:  # the key that repeats the last command
            page.type(text)
            page.key(Keys.F3)
            return "FUNCTION KEY F3 WAS PRESSED"
        way = question % 4
        if way == 0:  # a wrong start, Esc clears the line, then the answer
            page.type("wrong")
            self.assertTrue(page.row_is(row, prompt + " wrong"), page.rows())
            page.key(Keys.ESCAPE)
            self.assertTrue(page.row_is(row, prompt), page.rows())
            page.type(text)
        elif way == 1:  # two characters too many, taken back with Backspace
            page.type(text + "xy")
            page.key(Keys.BACKSPACE, Keys.BACKSPACE)
        elif way == 2:  # the first character left out, put in with Home and Ins
            page.type(text[1:])
            page.key(Keys.HOME, Keys.INSERT)
            page.type(text[0])
            page.key(Keys.END)
        else:  # a stray character before the last, removed with Left and Del
            page.type(text[:-1] + "#" + text[-1])
            page.key(Keys.LEFT, Keys.LEFT, Keys.DELETE, Keys.RIGHT)
        self.assertTrue(page.row_is(row, (prompt + " " + text).rstrip()), page.rows())
        page.key(Keys.ENTER)
        return text

    def check_report(self, session, typed):
        path = os.path.join(session, REPORT)
        self.assertTrue(wait_for(lambda: os.path.exists(path)), os.listdir(session))
        with open(path, encoding="ascii") as report:
            lines = [line.rstrip() for line in report.read().splitlines()]
        self.assertEqual(lines[0], "FINAL SCORE FOR WEB ONE (123-45-6789)")
        verdicts = {}
        answers = {}
        for i, line in enumerate(lines):
            m = re.match(r"^\s+(\d+)\s+(Basic|Advanced)\s.*\s(YES|NO)$", line)
            if m:
                question = int(m.group(1))
                verdicts[question] = m.group(3)
                answers[question] = lines[i + 1][len("  ANSWER: "):]
        self.assertEqual(verdicts, {q: "YES" for q in range(1, 21)})
        self.assertEqual(answers, typed)
        return os.stat(path)

    def finish(self, page):
        """The final score saved its report at once; F3 ends the quiz and
        Enter (no) the program."""
        self.assertTrue(page.shows("File Saved."), page.rows())
        page.key(" ")
        self.assertTrue(page.shows("F3=End Quiz"), page.rows())
        page.key(Keys.F3)
        self.assertTrue(page.shows("Do you want to run Tarvik again (Y/N)?"), page.rows())
        page.key(Keys.ENTER)

    def check_colours(self, page, rows):
        """The quiz's colours in the page's cells: every cell of the 80 x 25
        screen on the black or the blue the quiz asked for, by its own number
        and drawn in the PC's colour. A cell left to the page's default
        colours (white in the web terminal's own style) is a white block."""
        screen = page.screen()
        self.assertGreaterEqual(len(screen), 25)
        for r in rows:
            for c, (_, fg, bg, colour) in enumerate(screen[r - 1][:80]):
                self.assertIn((bg, colour), (("bgAnsi0", "rgb(0, 0, 0)"),
                                             ("bgAnsi4", "rgb(0, 0, 170)")), (r, c + 1))
                self.assertNotIn(fg, ("", "ansiDef", "ansiDefR"), (r, c + 1))
        return screen

    def test_whole_run(self):
        """Twenty answers typed key by key into one browser session, the
        report in the session's own folder, the screens in the PC's colours."""
        server = self.serve()
        page = self.open_page(server)
        self.assertTrue(page.shows("TARVIK Ver"), page.rows())
        # The window of 800 x 600 holds the whole 80 x 25 screen.
        width, height = page.size()
        self.assertGreaterEqual(width, 80)
        self.assertGreaterEqual(height, 25)
        self.identify(page)

        # A question's screen: the DOS section light grey on black, the
        # double line in box characters, the message section white on blue.
        self.assertTrue(page.row_is(25, status_line(1)), page.rows())
        screen = self.check_colours(page, range(1, 26))
        self.assertEqual("".join(cell[0] for cell in screen[19][:80]), "\u2550" * 80)
        self.assertEqual({cell[3] for cell in screen[0][:80]}, {"rgb(0, 0, 0)"})
        for r in range(21, 26):
            self.assertEqual({cell[3] for cell in screen[r - 1][:80]}, {"rgb(0, 0, 170)"}, r)
        status = [cell for cell in screen[24][:80] if cell[0] != " "]
        self.assertEqual({cell[1] for cell in status}, {"ansi15"})
        self.keep_screenshot(page, "web_question_1")

        typed = {}
        for question, text in right_answers().items():
            typed[question] = self.answer(page, question, text)
            self.assertTrue(page.row_is(25, PAUSE), (question, page.rows()))
            page.key(" ")
        self.assertTrue(page.shows("FINAL SCORE FOR WEB ONE (123-45-6789)"), page.rows())
        self.assertTrue(page.shows("Total: 20 (100%)"), page.rows())
        self.check_colours(page, range(1, 26))
        self.keep_screenshot(page, "web_final_score")
        self.finish(page)

        sessions = session_folders(self.folder)
        self.assertEqual(len(sessions), 1, sessions)
        info = self.check_report(sessions[0], typed)
        # The class folder's rule reaches the session's folder and its report.
        folder = os.stat(sessions[0])
        self.assertTrue(folder.st_mode & stat.S_ISGID, oct(folder.st_mode))
        self.assertEqual(folder.st_gid, os.stat(self.folder).st_gid)
        self.assertEqual(info.st_gid, os.stat(self.folder).st_gid)
        # The quiz ended: the session's process is gone.
        self.assertTrue(wait_for(lambda: not quizzes_in(sessions[0])), sessions[0])
        # And tarvik-results finds the report in the class folder.
        results = os.path.join(os.path.dirname(WEB), "tarvik-results")
        if os.access(results, os.X_OK):
            out = subprocess.run([results, "-r", self.folder], capture_output=True, text=True)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn("WEB ONE", out.stdout)

    def test_two_sessions(self):
        """Two browser sessions at once, the same name typed in both: two
        folders, two reports."""
        server = self.serve()
        pages = [self.open_page(server), self.open_page(server)]
        for page in pages:
            self.identify(page)
        typed = {}
        for question, text in right_answers().items():
            for page in pages:
                typed[question] = self.answer(page, question, text)
            for page in pages:
                self.assertTrue(page.row_is(25, PAUSE), (question, page.rows()))
                page.key(" ")
        for page in pages:
            self.finish(page)
        sessions = session_folders(self.folder)
        self.assertEqual(len(sessions), 2, sessions)
        for session in sessions:
            self.check_report(session, typed)

    def test_closed_session(self):
        """The window's size is the terminal's, and a closed tab ends its
        quiz as a hang-up: no report."""
        server = self.serve()
        page = self.open_page(server)
        self.identify(page)
        self.assertTrue(page.row_is(25, status_line(1)), page.rows())
        # Too small a window gets the quiz's notice; the screen comes back
        # when the window does (the quiz is not held to its first size).
        page.driver.set_window_size(600, 400)
        self.assertTrue(page.shows("Tarvik needs an 80x25 terminal;"), page.rows())
        page.driver.set_window_size(800, 600)
        self.assertTrue(page.row_is(25, status_line(1)), page.rows())
        sessions = session_folders(self.folder)
        self.assertEqual(len(sessions), 1, sessions)
        self.assertTrue(quizzes_in(sessions[0]))
        page.driver.quit()
        self.drivers.remove(page.driver)
        self.assertTrue(wait_for(lambda: not quizzes_in(sessions[0]), HANG_UP_WAIT, 1),
                        "the quiz outlived its closed tab")
        self.assertEqual(os.listdir(sessions[0]), [])
        # The server goes on serving others.
        self.assertIsNone(server.process.poll(), server.output())


class LauncherTest(unittest.TestCase):
    """What tarvik-web says before any browser comes."""

    def run_web(self, *args, env=None):
        return subprocess.run([WEB, *args], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL, timeout=30)

    def test_refusals(self):
        scratch = tempfile.mkdtemp(prefix="tarvik-web-test-")
        self.addCleanup(shutil.rmtree, scratch, True)
        folder = class_folder(scratch)
        cases = [
            # arguments, exit code, what standard error says
            (["--bogus"], 2, "tarvik-web: unknown option --bogus"),
            (["--port"], 2, "tarvik-web: option --port needs a value"),
            (["--port", "70000"], 2, "not a port number"),
            (["--listen", "0.0.0.0"], 2, "plain HTTP beyond this machine"),
            (["--listen", "10.1.2.3", "--insecure"], 2, "listens on 127.0.0.1 or on every"),
            (["--cert", folder, "--insecure"], 2, "exclude each other"),
            (["--class", os.path.join(scratch, "none")], 1, "class folder"),
            (["--user", "no-such-user-here"], 1, "no such user"),
            (["--user", "root"], 1, "not served as root"),
            (["--class", folder, "/x"], 1, "Invalid option: /x"),
            (["--class", folder, "--cert", os.path.join(scratch, "none")], 1,
             "certificate folder"),
        ]
        for args, code, said in cases:
            with self.subTest(args=args):
                out = self.run_web(*args)
                self.assertEqual(out.returncode, code, out.stderr)
                self.assertIn(said, out.stderr)
                self.assertEqual(out.stdout, "")

    def test_missing_shellinaboxd(self):
        scratch = tempfile.mkdtemp(prefix="tarvik-web-test-")
        self.addCleanup(shutil.rmtree, scratch, True)
        folder = class_folder(scratch)
        env = dict(os.environ, PATH=scratch)
        out = self.run_web("--class", folder, env=env)
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("tarvik-web: shellinaboxd not found: install the package shellinabox",
                      out.stderr)

    def test_https(self):
        """--cert serves the page over HTTPS with the certificate given, on
        every interface too, and plain HTTP not at all."""
        scratch = tempfile.mkdtemp(prefix="tarvik-web-test-")
        self.addCleanup(shutil.rmtree, scratch, True)
        folder = class_folder(scratch)
        certs = os.path.join(scratch, "certs")
        os.mkdir(certs)
        key, cert = os.path.join(scratch, "key.pem"), os.path.join(scratch, "cert.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost"],
                              capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(os.path.join(certs, "certificate.pem"), "wb") as pem:
            for part in (key, cert):
                with open(part, "rb") as f:
                    pem.write(f.read())
        os.chmod(certs, 0o755)  # shellinaboxd reads it as nobody
        os.chmod(os.path.join(certs, "certificate.pem"), 0o644)
        context = ssl.create_default_context(cafile=cert)
        context.check_hostname = False
        server = Server(folder, ["--listen", "0.0.0.0", "--cert", certs], context)
        self.addCleanup(server.stop)
        page = self.fetch(server.url, context)
        self.assertIn("ShellInABox", page or "", server.output())
        self.assertIn("https://0.0.0.0:%d/" % server.port, server.output())
        self.assertIsNone(self.fetch("http://127.0.0.1:%d/" % server.port))

    @staticmethod
    def fetch(url, context=None):
        try:
            return urllib.request.urlopen(url, timeout=5, context=context).read().decode()
        except OSError:
            return None

    def test_help_and_version(self):
        out = self.run_web("--help")
        self.assertEqual(out.returncode, 0)
        for word in ("--listen", "--port", "--class", "--user", "--cert", "--insecure",
                     "/q /s0 /o1"):
            self.assertIn(word, out.stdout)
        out = self.run_web("--version")
        self.assertEqual(out.returncode, 0)
        self.assertRegex(out.stdout, r"^tarvik-web \d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
