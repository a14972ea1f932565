"""The quiz in a real browser: Debian's chromium, driven by WebDriver, against
tarvik-web on 127.0.0.1 and a free port, typing as a test taker does and
reading the screen from the page's DOM. Besides the browser scenarios: the
headers of every response, the systemd unit's exposure, and firefox-esr
loading the page.

Run by CTest, one test case per test:
    python3 web_test.py WebTest.test_whole_run
with TARVIK_WEB (the server), TARVIK_QUIZ_SCRIPT (the C++ quiz script whose
right answers are typed), TARVIK_SOURCE (the source tree: the page, the npm
packages, the units) and TARVIK_ARTIFACTS (where screenshots are kept) in the
environment. Under CI (CI=true) a browser that cannot be started fails the
test; elsewhere the test is skipped, saying why.
"""

import base64
import glob
import json
import os
import re
import select
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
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
SOURCE = os.environ.get("TARVIK_SOURCE", "")
ARTIFACTS = os.environ.get("TARVIK_ARTIFACTS", tempfile.gettempdir())
UNDER_CI = os.environ.get("CI") == "true"

WAIT = 30  # seconds for one screen; the sanitizer build is slow
RECONNECT_WAIT = 60  # the page retries at most every 5 s; a server restarts

PAUSE = "Press Any Key to Continue."
ENDED = "The quiz has ended. You may close this tab."
CSP = ("default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
       "connect-src 'self'; img-src 'self' data:; font-src 'self'; base-uri 'none'; "
       "form-action 'self'; frame-ancestors 'none'")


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


def processes():
    """{pid: (parent pid, command name)} of every process now."""
    found = {}
    for proc in glob.glob("/proc/[0-9]*"):
        try:
            with open(proc + "/stat") as stat:
                fields = stat.read()
            name = fields[fields.index("(") + 1:fields.rindex(")")]
            parent = int(fields[fields.rindex(")") + 2:].split()[1])
            found[int(proc[6:])] = (parent, name)
        except (OSError, ValueError):
            pass
    return found


def descendants(root):
    """The process ids below `root` (and `root` itself)."""
    table = processes()
    tree = {root}
    grew = True
    while grew:
        more = {pid for pid, (parent, _) in table.items() if parent in tree} - tree
        tree |= more
        grew = bool(more)
    return tree & set(table)


def quizzes_in(folder):
    """Process ids of the quizzes whose working directory is `folder`."""
    found = []
    for pid, (_, name) in processes().items():
        try:
            if name == "tarvik" and os.readlink("/proc/%d/cwd" % pid) == folder:
                found.append(pid)
        except OSError:
            pass
    return sorted(found)


def terminals_held(pids):
    """How many pseudo-terminals the processes `pids` hold the master of."""
    held = set()
    for pid in pids:
        for fd in glob.glob("/proc/%d/fd/*" % pid):
            try:
                if os.readlink(fd) not in ("/dev/ptmx", "/dev/pts/ptmx"):
                    continue
                with open(fd.replace("/fd/", "/fdinfo/")) as info:
                    held |= set(re.findall(r"^tty-index:\s*(\d+)", info.read(), re.M))
            except OSError:
                pass
    return len(held)


class Server:
    """tarvik-web on 127.0.0.1 and a free port, until stopped."""

    def __init__(self, folder, options=(), context=None):
        self.port = free_port()
        self.url = "%s://127.0.0.1:%d/" % ("https" if context else "http", self.port)
        self.args = [WEB, "--port", str(self.port), "--class", folder, *options]
        self.context = context
        self.log = tempfile.TemporaryFile()
        self.start()

    def start(self):
        self.process = subprocess.Popen(self.args, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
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

    def terminate(self):
        """Stops the server as systemd would for a restart or an upgrade; the
        quizzes, held apart from it, go on until it is started again."""
        self.process.terminate()
        self.process.wait(WAIT)

    def own_processes(self):
        """The network side and the session keeper it started (a process of
        its own, so that the quizzes outlive a restart), with everything
        below them: the quizzes and any helper."""
        prefix = [WEB.encode(), b"--port", str(self.port).encode()]
        roots = set()
        for proc in glob.glob("/proc/[0-9]*"):
            try:
                with open(proc + "/cmdline", "rb") as f:
                    if f.read().split(b"\0")[:3] == prefix:
                        roots.add(int(proc[6:]))
            except OSError:
                pass
        return set().union(*(descendants(pid) for pid in roots)) if roots else set()

    def stop(self):
        """Stops the network side and the session keeper, and so the quizzes."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for pid in self.own_processes():
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        wait_for(lambda: not self.own_processes(), 10)
        self.log.close()


class PausingProxy:
    """A TCP relay on the loopback in front of the server; pause() holds every
    byte of the connections it has (or of its WebSockets only) in both
    directions, as a stalled network does, until resume(); connections made
    meanwhile are relayed. drop() cuts every connection, losing what it
    held."""

    def __init__(self, port):
        self.target = port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.running = {}  # per connection: set while its bytes flow
        self.websockets = set()
        self.closed = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while not self.closed:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.target))
            except OSError:
                client.close()  # no server behind: the client sees the connection go
                continue
            flowing = threading.Event()
            flowing.set()
            self.running[(client, server)] = flowing
            threading.Thread(target=self.relay, args=(client, server, flowing),
                             daemon=True).start()

    def relay(self, a, b, flowing):
        peer = {a: b, b: a}
        with a, b:
            while not self.closed:
                flowing.wait()
                ready, _, _ = select.select([a, b], [], [], 0.1)
                for s in ready:
                    if not flowing.is_set():
                        break  # paused between select and read: hold the bytes
                    try:
                        data = s.recv(65536)
                        if not data:
                            return
                        if s is a and data.startswith(b"GET /ws "):
                            self.websockets.add((a, b))
                        peer[s].sendall(data)
                    except OSError:
                        return

    def pause(self, websockets_only=False):
        for pair, flowing in list(self.running.items()):
            if not websockets_only or pair in self.websockets:
                flowing.clear()

    def resume(self):
        for flowing in list(self.running.values()):
            flowing.set()

    def drop(self):
        for pair in list(self.running):
            for s in pair:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass  # closed already
            self.running.pop(pair).set()

    def close(self):
        self.closed = True
        self.resume()
        self.listener.close()


def browser_or_skip(test, options):
    if not SELENIUM_MISSING:
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # chromium refuses root otherwise
        # A container's small /dev/shm would crash the page's renderer.
        options.add_argument("--disable-dev-shm-usage")
        # The browser's lock files go to a folder of its own, removed after
        # the test, instead of piling up in the machine's /tmp.
        own_tmp = tempfile.mkdtemp(prefix="tarvik-browser-")
        test.addCleanup(shutil.rmtree, own_tmp, True)
        service = Service("/usr/bin/chromedriver", env=dict(os.environ, TMPDIR=own_tmp))
        try:
            return webdriver.Chrome(service=service, options=options)
        except Exception as error:  # WebDriver gives many kinds
            reason = "chromium via chromedriver did not start: %s" % error
    else:
        reason = "python3-selenium missing: " + SELENIUM_MISSING
    if UNDER_CI:
        test.fail(reason)
    test.skipTest(reason)


def start_browser(test):
    """Headless chromium with a window of 1024 x 768, or the reason it failed."""
    options = webdriver.ChromeOptions() if not SELENIUM_MISSING else None
    if options:
        options.binary_location = "/usr/bin/chromium"
        options.add_argument("--headless=new")
        options.add_argument("--window-size=1024,768")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return browser_or_skip(test, options)


# The visible screen of the page: xterm.js draws a <div> per row in
# .xterm-rows and a <span> per run of cells of one style. Each row is a list
# of (character, foreground colour, background colour) as drawn, the
# background of a cell without one of its own being the terminal's; the
# cursor's cell (drawn inverted) has None for its colours.
READ_SCREEN = """
const rows = document.querySelectorAll('#screen .xterm-rows > div');
const ground = getComputedStyle(document.querySelector('#screen .xterm-viewport')).backgroundColor;
const screen = [];
for (const row of rows) {
    const cells = [];
    for (const node of row.childNodes) {
        const span = node.nodeType === 1 ? node : null;
        const style = span ? getComputedStyle(span) : getComputedStyle(row);
        let back = style.backgroundColor;
        if (back === 'rgba(0, 0, 0, 0)') back = ground;
        const cursor = span && span.classList.contains('xterm-cursor');
        for (const ch of node.textContent)
            cells.push(cursor ? [ch, null, null] : [ch, style.color, back]);
    }
    screen.push(cells);
}
return screen;
"""

READ_SPOKEN = """
const tree = document.querySelector('#screen .xterm-accessibility-tree');
return tree ? [...tree.children].map(row => row.textContent) : [];
"""


class Page:
    """One browser tab on the quiz: the keys typed one by one, the screen."""

    def __init__(self, driver, url):
        self.driver = driver
        driver.get(url)

    def script(self, code, *args):
        try:
            return self.driver.execute_script(code, *args)
        except Exception:
            return None

    def screen(self):
        return self.script(READ_SCREEN) or []

    def rows(self):
        return ["".join(cell[0] for cell in row).rstrip() for row in self.screen()]

    def row(self, n):
        rows = self.rows()
        return rows[n - 1] if len(rows) >= n else ""

    def state(self):
        return self.script("return document.body.dataset.state")

    def message(self):
        return self.script("const m = document.getElementById('message');"
                           "return m.hidden ? null : m.textContent")

    def shows(self, text, seconds=WAIT):
        return wait_for(lambda: any(text in r for r in self.rows()), seconds)

    def row_is(self, n, text, seconds=WAIT):
        return wait_for(lambda: self.row(n) == text, seconds)

    def key(self, *keys):
        for k in keys:
            ActionChains(self.driver).send_keys(k).perform()

    def type(self, text):
        self.key(*text)

    def csp_complaints(self):
        return [entry["message"] for entry in self.driver.get_log("browser")
                if "Content Security Policy" in entry["message"]]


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


def report_name(name):
    """The report's file: the name's first eight characters, blanks made _."""
    return name.ljust(8)[:8].replace(" ", "_") + ".TK"


class Quiz:
    """A test taker's run in one tab: who, and what was typed for each
    question as the report must hold it."""

    def __init__(self, test, page, name):
        self.test, self.page, self.name = test, page, name
        self.typed = {}

    def check(self, condition):
        self.test.assertTrue(condition, (self.name, self.page.rows()))

    def identify(self):
        page = self.page
        self.check(page.shows("TARVIK Ver"))
        page.key(" ")
        self.check(page.shows("Please Enter your Name:"))
        page.type(self.name.lower())
        page.key(Keys.ENTER)
        self.check(page.shows("Social Security Number"))
        page.type("123456789")
        page.key(Keys.ENTER)
        self.check(page.shows("Is this correct (Y/N)? Y"))
        page.key(Keys.ENTER)
        self.check(page.shows("Instructions"))
        page.key(" ")

    def at_question(self, question):
        self.check(self.page.row_is(25, status_line(question)))
        self.check(self.page.row_is(prompt_row(question), prompt_of(question)))

    def answer(self, question, text):
        """Types the right answer with the editing keys, a different way for
        different questions, waiting on the screen where a key's effect must
        be seen before the next, and takes it with Enter."""
        page = self.page
        self.at_question(question)
        row, prompt = prompt_row(question), prompt_of(question)
        if question == 17:  # the key that repeats the last command
            page.type(text)
            page.key(Keys.F3)
            self.typed[question] = "FUNCTION KEY F3 WAS PRESSED"
            return
        way = question % 4
        if way == 0:  # a wrong start, Esc clears the line, then the answer
            page.type("wrong")
            self.check(page.row_is(row, prompt + " wrong"))
            page.key(Keys.ESCAPE)
            self.check(page.row_is(row, prompt))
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
        self.check(page.row_is(row, (prompt + " " + text).rstrip()))
        page.key(Keys.ENTER)
        self.typed[question] = text

    def next_question(self, question):
        self.check(self.page.row_is(25, PAUSE))
        self.page.key(" ")

    def answer_all(self, questions):
        answers = right_answers()
        for question in questions:
            self.answer(question, answers[question])
            self.next_question(question)

    def finish(self):
        """The final score saved its report at once; F3 ends the quiz and
        Enter (no) the program, and the page says the quiz has ended."""
        page = self.page
        self.check(page.shows("FINAL SCORE FOR %s (123-45-6789)" % self.name))
        self.check(page.shows("File Saved."))
        page.key(" ")
        self.check(page.shows("F3=End Quiz"))
        page.key(Keys.F3)
        self.check(page.shows("Do you want to run Tarvik again (Y/N)?"))
        page.key(Keys.ENTER)
        self.check(wait_for(lambda: page.message() == ENDED))
        self.test.assertEqual(page.state(), "ended")
        self.test.assertIsNone(page.script("return sessionStorage.getItem('tarvik-token')"))

    def check_report(self, folder):
        path = os.path.join(folder, report_name(self.name))
        self.test.assertTrue(wait_for(lambda: os.path.exists(path)), os.listdir(folder))
        with open(path, encoding="ascii") as report:
            lines = [line.rstrip() for line in report.read().splitlines()]
        self.test.assertEqual(lines[0], "FINAL SCORE FOR %s (123-45-6789)" % self.name)
        verdicts = {}
        answers = {}
        for i, line in enumerate(lines):
            m = re.match(r"^\s+(\d+)\s+(Basic|Advanced)\s.*\s(YES|NO)$", line)
            if m:
                question = int(m.group(1))
                verdicts[question] = m.group(3)
                answers[question] = lines[i + 1][len("  ANSWER: "):]
        self.test.assertEqual(answers, self.typed)
        self.test.assertEqual(verdicts, {q: "YES" for q in self.typed})
        return os.stat(path)


class BrowserCase(unittest.TestCase):
    """A class folder, servers and browsers, all gone after each test."""

    def setUp(self):
        self.assertTrue(os.access(WEB, os.X_OK), "no tarvik-web: " + WEB)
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
        for folder in glob.glob(os.path.join(glob.escape(self.scratch), "*")):
            for pid in quizzes_in(folder):  # a quiz the server left behind
                os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def serve(self, options=()):
        server = Server(self.folder, options)
        self.servers.append(server)
        self.assertIsNone(server.process.poll(), server.output())
        return server

    def open_page(self, url, driver=None):
        if driver is None:
            driver = start_browser(self)
            self.drivers.append(driver)
        return Page(driver, url)

    def quiz_at(self, url, question):
        """A tab whose test taker has answered up to `question` (not yet)."""
        page = self.open_page(url)
        quiz = Quiz(self, page, "WEB ONE")
        quiz.identify()
        quiz.answer_all(range(1, question))
        quiz.at_question(question)
        return page, quiz

    def close_page(self, page):
        page.driver.quit()
        self.drivers.remove(page.driver)

    def keep_screenshot(self, page, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        page.driver.save_screenshot(os.path.join(ARTIFACTS, name + ".png"))


class WebTest(BrowserCase):

    def check_colours(self, page):
        """Every cell of the 80 x 25 screen on the black or the blue the quiz
        asked for, drawn in the PC's colours; a cell in a colour that is not
        one of the sixteen is a fault of the theme."""
        pc = {"rgb(%d, %d, %d)" % tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))
              for h in ("000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500",
                        "aaaaaa", "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff",
                        "ffff55", "ffffff")}
        screen = page.screen()
        self.assertEqual(len(screen), 25)
        for r, row in enumerate(screen, 1):
            self.assertEqual(len(row), 80, r)
            for c, (_, fg, bg) in enumerate(row, 1):
                if fg is not None:
                    self.assertIn(bg, ("rgb(0, 0, 0)", "rgb(0, 0, 170)"), (r, c))
                    self.assertIn(fg, pc, (r, c))
        return screen

    def test_whole_run(self):
        """Twenty answers typed key by key with every editing key, the report
        in the class folder, the screens in the PC's colours and in the DOM
        for screen readers, and no breach of the page's security policy."""
        server = self.serve()
        page = self.open_page(server.url)
        self.assertEqual(page.driver.title, "Tarvik")
        self.assertEqual(page.script("return document.documentElement.lang"), "en")
        self.assertTrue(page.script("return document.getElementById('quiz').getAttribute('aria-label')"))
        quiz = Quiz(self, page, "WEB ONE")
        quiz.identify()
        # The terminal is what shows: no notice over it.
        self.assertEqual(page.script("return [document.getElementById('small').hidden,"
                                     "document.getElementById('screen').hidden]"), [True, False])

        # A question's screen: the DOS section light grey on black, the
        # double line in box characters, the message section white on blue.
        quiz.at_question(1)
        screen = self.check_colours(page)
        self.assertEqual("".join(cell[0] for cell in screen[19]), "\u2550" * 80)
        self.assertEqual({cell[2] for cell in screen[0] if cell[2]}, {"rgb(0, 0, 0)"})
        for r in range(21, 26):
            self.assertEqual({cell[2] for cell in screen[r - 1] if cell[2]}, {"rgb(0, 0, 170)"}, r)
        status = [cell for cell in screen[24] if cell[0] != " " and cell[1]]
        self.assertEqual({cell[1] for cell in status}, {"rgb(255, 255, 255)"})
        # Around the 80 x 25, light grey on black.
        self.assertEqual(page.script("const s = getComputedStyle(document.body);"
                                     "return [s.color, s.backgroundColor]"),
                         ["rgb(170, 170, 170)", "rgb(0, 0, 0)"])
        # The screen's text is in the page's DOM for screen readers too.
        self.assertTrue(wait_for(lambda: [r.rstrip() for r in page.script(READ_SPOKEN)]
                                 == page.rows()), page.script(READ_SPOKEN))
        self.keep_screenshot(page, "web_question_1")

        quiz.answer_all(range(1, 21))
        self.assertTrue(page.shows("Total: 20 (100%)"), page.rows())
        self.check_colours(page)
        self.keep_screenshot(page, "web_final_score")
        quiz.finish()
        quiz.check_report(self.folder)
        self.assertTrue(wait_for(lambda: not quizzes_in(self.folder)))
        self.assertEqual(page.csp_complaints(), [])
        # And tarvik-results finds the report in the class folder.
        results = os.path.join(os.path.dirname(WEB), "tarvik-results")
        if os.access(results, os.X_OK):
            out = subprocess.run([results, "-r", self.folder], capture_output=True, text=True)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn("WEB ONE", out.stdout)

    def test_two_sessions(self):
        """Two tabs at once, each its own quiz: the answers of one never
        reach the other, and each report holds its own."""
        server = self.serve()
        quizzes = [Quiz(self, self.open_page(server.url), name) for name in ("WEB ONE", "WEB TWO")]
        for quiz in quizzes:
            quiz.identify()
        self.assertEqual(len(quizzes_in(self.folder)), 2)
        answers = right_answers()
        for question in range(1, 21):
            for quiz in quizzes:
                quiz.answer(question, answers[question])
            for quiz in quizzes:
                quiz.next_question(question)
        for quiz in quizzes:
            quiz.finish()
            quiz.check_report(self.folder)

    def test_reload(self):
        """A reload at question 10 comes back to the same quiz, its screen
        redrawn whole, and the report holds every answer from 1 on; once
        the quiz has ended, a reload starts a new one."""
        server = self.serve()
        page, quiz = self.quiz_at(server.url, 10)
        before = page.rows()
        pids = quizzes_in(self.folder)
        page.driver.refresh()
        self.assertTrue(wait_for(lambda: page.rows() == before), page.rows())
        self.assertEqual(quizzes_in(self.folder), pids)
        quiz.answer_all(range(10, 21))
        quiz.finish()
        quiz.check_report(self.folder)

        # The ended quiz's page starts no other by itself; a reload does, and
        # so does a token the server does not know, each with a token of its own.
        self.assertFalse(wait_for(lambda: quizzes_in(self.folder), 3))
        tokens = set()
        for token in (None, "0" * 32):
            if token:
                page.script("sessionStorage.setItem('tarvik-token', arguments[0])", token)
            page.driver.refresh()
            self.assertTrue(page.shows("TARVIK Ver"), page.rows())
            tokens.add(page.script("return sessionStorage.getItem('tarvik-token')"))
        self.assertEqual(len(tokens), 2)
        self.assertNotIn("0" * 32, tokens)
        self.assertEqual(len(quizzes_in(self.folder)), 2)

    def test_server_restart(self):
        """A restart of the server in mid-quiz: the page reconnects by itself
        to the same quiz, and typing goes on where it was."""
        server = self.serve()
        page, quiz = self.quiz_at(server.url, 5)
        pids = quizzes_in(self.folder)
        server.terminate()
        self.assertTrue(wait_for(lambda: page.state() == "reconnecting"), page.state())
        # A key typed while the page is away reaches the quiz once it is back.
        page.type("D")
        server.start()
        self.assertEqual(quizzes_in(self.folder), pids)
        self.assertTrue(wait_for(lambda: page.state() == "open", RECONNECT_WAIT), page.state())
        self.assertTrue(page.row_is(2, "C:\\> D"), page.rows())
        page.key(Keys.BACKSPACE)
        quiz.answer_all(range(5, 21))
        quiz.finish()
        quiz.check_report(self.folder)

    def half_typed_behind_proxy(self):
        """A quiz through a PausingProxy at question 3, "DI" typed."""
        server = self.serve()
        proxy = PausingProxy(server.port)
        self.addCleanup(proxy.close)
        page, quiz = self.quiz_at("http://127.0.0.1:%d/" % proxy.port, 3)
        page.type("DI")
        self.assertTrue(page.row_is(2, "C:\\> DI"), page.rows())
        return server, proxy, page, quiz

    def finish_from_question_3(self, page, quiz):
        """Takes the "DIR" on the screen, answers the rest and checks the
        report holds every answer once."""
        page.key(Keys.ENTER)
        quiz.typed[3] = "DIR"
        quiz.next_question(3)
        quiz.answer_all(range(4, 21))
        quiz.finish()
        quiz.check_report(self.folder)

    def test_reload_keeps_typing(self):
        """A reload does not lose what was typed: a key sent into a stall,
        whose connection the reload leaves behind, and a key typed while
        the server is away, reloaded onto the browser's error page and back,
        each reach the quiz once."""
        server, proxy, page, quiz = self.half_typed_behind_proxy()
        proxy.pause(websockets_only=True)  # the reload's requests go through
        page.type("R")
        page.driver.refresh()
        self.assertTrue(wait_for(lambda: page.state() == "open", RECONNECT_WAIT), page.state())
        proxy.drop()  # the "R" the old page sent never arrives
        self.assertTrue(page.row_is(2, "C:\\> DIR"), page.rows())

        server.terminate()
        self.assertTrue(wait_for(lambda: page.state() == "reconnecting"), page.state())
        page.type("X")
        page.driver.refresh()  # the browser's own page: the server is not there
        server.start()
        page.driver.refresh()
        self.assertTrue(wait_for(lambda: page.state() == "open", RECONNECT_WAIT), page.state())
        self.assertTrue(page.row_is(2, "C:\\> DIRX"), page.rows())
        page.key(Keys.BACKSPACE)
        self.assertTrue(page.row_is(2, "C:\\> DIR"), page.rows())
        self.finish_from_question_3(page, quiz)

    def stall(self, seconds):
        """A stall of the network between page and server while an answer
        is half typed, a key typed into the stall: afterwards the quiz has
        that key once, the screen shows it, and the line judged is the line
        shown."""
        server, proxy, page, quiz = self.half_typed_behind_proxy()
        proxy.pause()
        page.type("R")
        time.sleep(seconds)  # the stall itself
        proxy.resume()
        # The server has dropped the connection, whose pings went unanswered
        # for longer than it waits: the page comes back to the same quiz.
        self.assertTrue(wait_for(lambda: ": resumed" in server.output(), RECONNECT_WAIT),
                        server.output())
        self.assertTrue(wait_for(lambda: page.state() == "open", RECONNECT_WAIT), page.state())
        # The key typed into the stall went down with the dropped connection;
        # the page sends it again after what the quiz says it has had, so it
        # reaches the quiz once, and the screen shows it.
        self.assertTrue(page.row_is(2, "C:\\> DIR"), page.rows())
        self.finish_from_question_3(page, quiz)

    def test_stall_40(self):
        self.stall(40)

    def test_stall_120(self):
        self.stall(120)

    def test_closed_tab(self):
        """A closed tab with a grace of 2 s ends its quiz as a hang-up within
        4 s, leaving nothing in the class folder; the server serves on."""
        server = self.serve(["--grace", "2"])
        page, quiz = self.quiz_at(server.url, 3)
        self.assertEqual(len(quizzes_in(self.folder)), 1)
        self.close_page(page)
        closed = time.monotonic()
        self.assertTrue(wait_for(lambda: not quizzes_in(self.folder), 4 + 1, 0.05))
        self.assertLessEqual(time.monotonic() - closed, 4.0)
        self.assertEqual(os.listdir(self.folder), [])
        self.assertIsNone(server.process.poll(), server.output())
        self.assertTrue(Quiz(self, self.open_page(server.url), "WEB TWO").page.shows("TARVIK Ver"))

    def test_quiz_gone_while_away(self):
        """Keys typed while the page is away from a quiz that ends meanwhile
        (its grace passes with the server down) are not typed into the new
        quiz the page then gets."""
        server = self.serve(["--grace", "2"])
        page, _ = self.quiz_at(server.url, 3)
        pids = quizzes_in(self.folder)
        server.terminate()
        self.assertTrue(wait_for(lambda: page.state() == "reconnecting"), page.state())
        page.type(" x")  # a space would take the new quiz past its title screen
        self.assertTrue(wait_for(lambda: not quizzes_in(self.folder), 10))
        server.start()
        self.assertTrue(wait_for(lambda: page.state() == "open", RECONNECT_WAIT), page.state())
        self.assertTrue(page.shows("TARVIK Ver"), page.rows())
        self.assertNotEqual(quizzes_in(self.folder), pids)
        self.assertFalse(page.shows("Please Enter your Name:", 3), page.rows())

    # From the page, sockets of its own to /ws: each attaches and reports
    # the first text the server sends, or "closed".
    OPEN_SOCKETS = """
const [count, done] = [arguments[0], arguments[arguments.length - 1]];
window.wpSockets = [];
const answers = [];
for (let i = 0; i < count; i++) {
    const ws = new WebSocket('ws://' + location.host + '/ws', 'tarvik');
    window.wpSockets.push(ws);
    ws.onopen = () => ws.send('attach');
    ws.onmessage = (e) => { if (typeof e.data === 'string' && answers[i] === undefined) answers[i] = e.data; };
    ws.onclose = () => { if (answers[i] === undefined) answers[i] = 'closed'; };
}
const poll = () => answers.filter(a => a !== undefined).length === count ? done(answers) : setTimeout(poll, 50);
poll();
"""

    def test_session_limits(self):
        """Fifty sessions asked for from one address: only as many as the
        limits allow get a quiz; the others, and a tab opened then, get the
        refusal, and no process or pseudo-terminal is made for them."""
        cases = [
            # options, sessions that get a quiz
            ([], 3),  # three per address by default
            (["--max-sessions", "5", "--max-per-client", "50"], 5),
        ]
        for options, allowed in cases:
            with self.subTest(options=options):
                self.folder = class_folder(tempfile.mkdtemp(dir=self.scratch))
                server = self.serve(options)
                before = len(server.own_processes())
                page = self.open_page(server.url)
                self.assertTrue(page.shows("TARVIK Ver"), page.rows())
                one = len(server.own_processes())
                page.driver.set_script_timeout(WAIT)
                answers = page.driver.execute_async_script(self.OPEN_SOCKETS, 49)
                taken = [a for a in answers if a.startswith("session ")]
                refused = [a for a in answers if a.startswith("refused ")]
                self.assertEqual((len(taken), len(refused)), (allowed - 1, 50 - allowed), answers)
                self.assertEqual(len(set(refused)), 1, refused)
                self.assertTrue(wait_for(lambda: len(quizzes_in(self.folder)) == allowed))
                tree = server.own_processes()
                self.assertEqual(len(tree) - before, allowed * (one - before))
                self.assertEqual(terminals_held(tree), allowed)

                limit = self.open_page(server.url)
                self.assertTrue(wait_for(lambda: limit.state() == "refused"), limit.state())
                self.assertEqual(limit.message(), refused[0][len("refused "):])
                self.assertTrue(limit.script("return document.getElementById('screen').hidden"))
                self.keep_screenshot(limit, "web_limit_page")
                self.assertEqual(len(server.own_processes()), len(tree))
                for driver in list(self.drivers):
                    driver.quit()
                    self.drivers.remove(driver)
                server.stop()
                self.servers.remove(server)

    def test_window_sizes(self):
        """80 x 25 shown whole, in the largest font that fits, from a window
        of 640 x 480 CSS pixels up at any zoom; the too-small notice under
        that only. Sizes are the screen's pixels, shown at the zoom given."""
        server = self.serve()
        page = self.open_page(server.url)
        self.assertTrue(page.shows("TARVIK Ver"), page.rows())
        cases = [
            # width, height, zoom (device pixel ratio), whether the quiz shows
            (1366, 768, 1.5, True),
            (640, 480, 1.0, True),
            (1280, 1024, 1.75, True),
            (1920, 1080, 1.25, True),
            (960, 720, 1.5, True),  # 640 x 480 exactly
            (1024, 768, 1.0, True),
            (639, 480, 1.0, False),
            (800, 600, 1.5, False),  # 533 x 400
            (1280, 720, 2.0, False),
        ]
        for width, height, zoom, shown in cases:
            with self.subTest(size=(width, height), zoom=zoom):
                page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": round(width / zoom), "height": round(height / zoom),
                    "deviceScaleFactor": zoom, "mobile": False})
                fits = """
const box = document.querySelector('#screen .xterm-screen').getBoundingClientRect();
const small = !document.getElementById('small').hidden;
return [term.cols, term.rows, box.left >= 0 && box.top >= 0 && box.right <= innerWidth &&
        box.bottom <= innerHeight, Math.max(box.width / innerWidth, box.height / innerHeight),
        small, innerWidth, innerHeight, devicePixelRatio];
"""

                def settled():
                    r = page.script(fits)
                    if not r or r[:2] != [80, 25] or r[7] != zoom or r[4] == shown:
                        return False
                    # Shown whole, and not in a needlessly small font.
                    return not shown or (r[2] and r[3] > 0.85)
                self.assertTrue(wait_for(settled, 10), page.script(fits))
                if shown:
                    self.assertEqual(len(page.rows()), 25)
                    self.assertTrue(page.shows("TARVIK Ver"))
                if (width, height, zoom) == (1366, 768, 1.5):
                    self.keep_screenshot(page, "web_zoom_150")

    def test_no_resetting_key(self):
        """No key the page passes on resets or clears the terminal: neither
        the keys of a shell's clear nor a typed Esc c reach a reset, and the
        quiz's screen stays as it was."""
        server = self.serve()
        page, _ = self.quiz_at(server.url, 1)
        before = page.rows()
        page.script("window.wpResets = 0; const count = () => { window.wpResets++; return false; };"
                    "term.parser.registerEscHandler({final: 'c'}, count);"
                    "term.parser.registerCsiHandler({intermediates: '!', final: 'p'}, count);")
        for modifiers, key in [([Keys.CONTROL], "l"), ([Keys.CONTROL, Keys.SHIFT], "k"),
                               ([Keys.CONTROL], "k"), ([Keys.SHIFT], Keys.F10),
                               ([Keys.CONTROL, Keys.ALT], Keys.DELETE), ([], Keys.ESCAPE),
                               ([], "c")]:
            chord = ActionChains(page.driver)
            for modifier in modifiers:
                chord.key_down(modifier)
            chord.send_keys(key)
            for modifier in reversed(modifiers):
                chord.key_up(modifier)
            chord.perform()
        # What the quiz makes of those keys at its prompt is its own affair;
        # once a word typed after them shows, every other row is as it was.
        page.type("dir")
        self.assertTrue(wait_for(lambda: page.row(2).endswith("dir")), page.rows())
        rows = page.rows()
        self.assertEqual(rows[:1] + rows[2:], before[:1] + before[2:])
        self.assertEqual(page.script("return window.wpResets"), 0)
        page.key(Keys.ESCAPE)
        self.assertTrue(page.row_is(2, "A>"), page.rows())


class HeadersTest(unittest.TestCase):
    """What every response says, and which files are served at all."""

    def setUp(self):
        self.assertTrue(os.access(WEB, os.X_OK), "no tarvik-web: " + WEB)
        self.scratch = tempfile.mkdtemp(prefix="tarvik-web-test-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = class_folder(self.scratch)

    def fetch(self, url, context=None):
        try:
            with urllib.request.urlopen(url, timeout=10, context=context) as response:
                return response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def check_headers(self, headers, https):
        self.assertEqual(headers["Content-Security-Policy"], CSP)
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertEqual(headers["Referrer-Policy"], "no-referrer")
        self.assertEqual(headers["Cache-Control"], "no-store")
        self.assertEqual(headers["Strict-Transport-Security"],
                         "max-age=31536000" if https else None)

    def check_files(self, server, context=None):
        page = os.path.join(SOURCE, "web", "page")
        xterm = os.path.join(SOURCE, "node_modules", "@xterm")
        cases = [
            # path, status, type, the file served
            ("", 200, "text/html", os.path.join(page, "index.html")),
            ("tarvik.js", 200, "text/javascript", os.path.join(page, "tarvik.js")),
            ("tarvik.css", 200, "text/css", os.path.join(page, "tarvik.css")),
            ("index.html", 200, "text/html", os.path.join(page, "index.html")),
            ("xterm/xterm.js", 200, "text/javascript", os.path.join(xterm, "xterm/lib/xterm.js")),
            ("xterm/xterm.css", 200, "text/css", os.path.join(xterm, "xterm/css/xterm.css")),
            ("xterm/addon-fit.js", 200, "text/javascript",
             os.path.join(xterm, "addon-fit/lib/addon-fit.js")),
            ("xterm/xterm.mjs", 404, None, None),
            ("xterm/", 404, None, None),
            ("nothing.js", 404, None, None),
            ("../CMakeLists.txt", 404, None, None),
            ("%2e%2e/CMakeLists.txt", 404, None, None),
            ("..%2fCMakeLists.txt", 404, None, None),
            ("page/index.html", 404, None, None),
            ("ws", None, None, None),  # not a WebSocket: anything but a page
        ]
        for path, status, kind, source in cases:
            with self.subTest(path=path):
                got, headers, body = self.fetch(server.url + path, context)
                self.check_headers(headers, context is not None)
                if status is None:
                    self.assertGreaterEqual(got, 400)
                    continue
                self.assertEqual(got, status)
                if source:
                    self.assertTrue(headers["Content-Type"].startswith(kind), headers["Content-Type"])
                    with open(source, "rb") as f:
                        self.assertEqual(body, f.read())

    def test_http(self):
        server = Server(self.folder)
        self.addCleanup(server.stop)
        self.check_files(server)

    def test_https(self):
        """With --cert, HTTPS only, and HSTS on every response."""
        certs = os.path.join(self.scratch, "certs")
        os.mkdir(certs)
        key, cert = os.path.join(certs, "key.pem"), os.path.join(certs, "cert.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", key, "-out", cert, "-days", "2",
                               "-subj", "/CN=localhost"], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(os.path.join(certs, "certificate.pem"), "wb") as pem:
            for part in (key, cert):
                with open(part, "rb") as f:
                    pem.write(f.read())
        os.chmod(certs, 0o755)
        for name in os.listdir(certs):
            os.chmod(os.path.join(certs, name), 0o644)
        context = ssl.create_default_context(cafile=cert)
        context.check_hostname = False
        server = Server(self.folder, ["--cert", certs], context)
        self.addCleanup(server.stop)
        self.check_files(server, context)
        with self.assertRaises(OSError):
            urllib.request.urlopen("http://127.0.0.1:%d/" % server.port, timeout=5).read()


class ServiceTest(unittest.TestCase):
    """The lab server's units, as systemd judges their exposure offline."""

    def test_security_exposure(self):
        units = glob.glob(os.path.join(SOURCE, "packaging", "*.service"))
        self.assertTrue(units)
        for unit in units:
            with self.subTest(unit=os.path.basename(unit)):
                out = subprocess.run(["systemd-analyze", "security", "--offline=yes",
                                      "--no-pager", unit], capture_output=True, text=True)
                m = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", out.stdout)
                self.assertTrue(m, out.stdout + out.stderr)
                failing = [line for line in out.stdout.splitlines() if line.startswith("\u2717")]
                self.assertLessEqual(float(m.group(1)), 2.0, "\n".join(failing))


class Marionette:
    """Firefox's own remote protocol, just enough to load a page, read it
    and take its picture: length-prefixed JSON over TCP."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the greeting
        self.call("WebDriver:NewSession", {"capabilities": {}})

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        size, _, rest = self.buffer.partition(b":")
        while len(rest) < int(size):
            rest += self.sock.recv(65536)
        self.buffer = rest[int(size):]
        return json.loads(rest[:int(size)])

    def call(self, command, params):
        self.next_id += 1
        message = json.dumps([0, self.next_id, command, params]).encode()
        self.sock.sendall(b"%d:%s" % (len(message), message))
        while True:
            reply = self.receive()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise AssertionError("%s: %s" % (command, reply[2]))
                return reply[3]


class FirefoxTest(BrowserCase):

    def test_title_screen(self):
        """firefox-esr, headless, shows the quiz's title screen."""
        if not shutil.which("firefox-esr"):
            reason = "firefox-esr missing"
            if UNDER_CI:
                self.fail(reason)
            self.skipTest(reason)
        server = self.serve()
        profile = os.path.join(self.scratch, "profile")
        os.mkdir(profile)
        port = free_port()
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            prefs.write('user_pref("marionette.port", %d);\n' % port)
        # Removed after firefox has gone (clean-ups run last first).
        own_tmp = tempfile.mkdtemp(prefix="tarvik-browser-")
        self.addCleanup(shutil.rmtree, own_tmp, True)
        firefox = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "--no-remote",
                                    "--profile", profile, "--window-size=1024,768"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True,
                                   env=dict(os.environ, TMPDIR=own_tmp))

        def stop_firefox():
            os.killpg(firefox.pid, signal.SIGKILL)
            firefox.wait()
        self.addCleanup(stop_firefox)
        connected = []

        def connect():
            try:
                connected.append(Marionette(port))
                return True
            except OSError:
                return False
        self.assertTrue(wait_for(connect, 60, 0.5), "firefox-esr's remote port did not answer")
        browser = connected[0]
        browser.call("WebDriver:Navigate", {"url": server.url})

        def title_shown():
            rows = browser.call("WebDriver:ExecuteScript", {
                "script": "return [...document.querySelectorAll('#screen .xterm-rows > div')]"
                          ".map(r => r.textContent)", "args": []})["value"]
            return len(rows) == 25 and any("TARVIK Ver" in r for r in rows)
        self.assertTrue(wait_for(title_shown))
        self.assertEqual(browser.call("WebDriver:GetTitle", {})["value"], "Tarvik")
        shot = browser.call("WebDriver:TakeScreenshot", {"full": False})["value"]
        os.makedirs(ARTIFACTS, exist_ok=True)
        with open(os.path.join(ARTIFACTS, "web_firefox_title.png"), "wb") as png:
            png.write(base64.b64decode(shot))


if __name__ == "__main__":
    unittest.main()
