#!/usr/bin/python3
"""tarvik_web_bench: what the web server costs beside the quiz. It starts
tarvik-web on the loopback, opens many sessions at once from WebSocket
clients that speak the page's protocol, and reports, beside the quiz's own
proportional memory:
  - the memory the server side adds per session (the network side, the
    session keeper and anything else that is not a quiz, measured as PSS);
  - the bytes on the wire per typed key, both ways, WebSocket framing
    included (TCP and IP headers not);
  - the time from a key sent to the first of its output received (median and
    99th percentile), with every session typing at once.
The figures are only reported; nothing here passes or fails a build.

Usage: cmake --preset release && cmake --build --preset release &&
       python3 bench/web_bench.py build/release/tarvik-web
       python3 bench/web_bench.py --sessions 50 --keys 40 --gap 200 build/release/tarvik-web
As root the quizzes and the network side run as nobody (tarvik-web's
defaults), so the class folder is made writable by everyone.
"""

import argparse
import base64
import glob
import os
import random
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

TITLE = b"TARVIK"
NAME_FORM = b"Name"
DEADLINE = 20.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    """One page's side of a session, on a raw socket so that every byte on
    the wire is counted."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=DEADLINE)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sent = self.received = 0
        self.buffer = b""
        key = base64.b64encode(os.urandom(16)).decode()
        self.write(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                    "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: tarvik\r\n"
                    "Origin: http://127.0.0.1:%d\r\n\r\n" % (port, key, port)).encode())
        while b"\r\n\r\n" not in self.buffer:
            self.fill()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket: " + head.decode(errors="replace"))
        self.send_frame(1, b"attach")
        opcode, text = self.next_frame()
        if opcode != 1 or not text.startswith(b"session "):
            raise RuntimeError("no session: %r" % text)
        self.output = b""

    def write(self, data):
        self.sock.sendall(data)
        self.sent += len(data)

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the server closed the connection")
        self.received += len(data)
        self.buffer += data

    def send_frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        head += bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n)
        self.write(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def next_frame(self):
        """The next data frame; pings are answered on the way."""
        while True:
            while len(self.buffer) < 2:
                self.fill()
            n = self.buffer[1] & 0x7F
            start = 2 + {126: 2, 127: 8}.get(n, 0)
            while len(self.buffer) < start:
                self.fill()
            if n == 126:
                n = struct.unpack(">H", self.buffer[2:4])[0]
            elif n == 127:
                n = struct.unpack(">Q", self.buffer[2:10])[0]
            while len(self.buffer) < start + n:
                self.fill()
            opcode = self.buffer[0] & 0x0F
            payload = self.buffer[start:start + n]
            self.buffer = self.buffer[start + n:]
            if opcode == 9:
                self.send_frame(10, payload)
            elif opcode in (1, 2, 8):
                return opcode, payload

    def read_until(self, text):
        while text not in self.output:
            opcode, payload = self.next_frame()
            if opcode != 2:
                raise RuntimeError("the session ended: %r" % payload)
            self.output += payload

    def key_latency(self, key):
        """Seconds from sending the key to the first of its output."""
        self.sock.settimeout(DEADLINE)
        started = time.perf_counter()
        self.send_frame(2, key)
        while True:
            opcode, payload = self.next_frame()
            if opcode == 2:
                took = time.perf_counter() - started
                self.output += payload
                self.drain()
                return took
            raise RuntimeError("the session ended: %r" % payload)

    def drain(self):
        """Reads what the key still brings until the quiz has been quiet a while."""
        self.sock.settimeout(0.02)
        try:
            while True:
                opcode, payload = self.next_frame()
                if opcode == 2:
                    self.output += payload
        except (socket.timeout, TimeoutError):
            pass
        self.sock.settimeout(DEADLINE)

    def close(self):
        self.sock.close()


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def server_processes(web, port):
    """{pid: command name} of the server's processes (the network side, the
    keeper, and everything below them)."""
    table = {}
    for proc in glob.glob("/proc/[0-9]*"):
        try:
            with open(proc + "/stat") as f:
                stat = f.read()
            with open(proc + "/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        table[int(proc[6:])] = (parent, name, args[:3] == [web.encode(), b"--port", str(port).encode()])
    tree = {pid for pid, (_, _, root) in table.items() if root}
    grew = True
    while grew:
        more = {pid for pid, (parent, _, _) in table.items() if parent in tree} - tree
        tree |= more
        grew = bool(more)
    return {pid: table[pid][1] for pid in tree}


def memory(web, port):
    """(PSS of the server side in KB, PSS of each quiz in KB)."""
    server, quizzes = 0, []
    for pid, name in server_processes(web, port).items():
        if name == "tarvik":
            quizzes.append(pss_kb(pid))
        else:
            server += pss_kb(pid)
    return server, quizzes


def typist(client, keys, gap, latencies, errors):
    """Types into the name field: a letter, then Backspace, and so on."""
    try:
        time.sleep(random.uniform(0, gap))  # the class does not type in step
        for i in range(keys):
            latencies.append(client.key_latency(b"abcdefgh"[i // 2 % 8:][:1] if i % 2 == 0
                                                else b"\x7f"))
            time.sleep(gap)
    except Exception as error:  # reported after the run
        errors.append(str(error))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("web", help="the built tarvik-web")
    parser.add_argument("--sessions", type=int, default=50)
    parser.add_argument("--keys", type=int, default=40, help="keys typed in each session")
    parser.add_argument("--gap", type=float, default=200, help="ms between one session's keys")
    args = parser.parse_args()
    web = os.path.abspath(args.web)

    scratch = tempfile.mkdtemp(prefix="tarvik-web-bench-")
    os.chmod(scratch, 0o755)
    folder = os.path.join(scratch, "class")
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    port = free_port()
    log = open(os.path.join(scratch, "server.log"), "wb")
    server = subprocess.Popen([web, "--port", str(port), "--class", folder, "--max-sessions",
                               str(args.sessions), "--max-per-client", str(args.sessions)],
                              stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    clients = []
    try:
        deadline = time.monotonic() + DEADLINE
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if server.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("tarvik-web did not start")
                time.sleep(0.05)
        idle_server, _ = memory(web, port)

        for _ in range(args.sessions):
            client = Client(port)
            client.read_until(TITLE)
            client.key_latency(b" ")  # to the form, where typed letters show
            client.read_until(NAME_FORM)
            clients.append(client)
        time.sleep(1)  # the quizzes settle before their memory is read
        busy_server, quiz_kb = memory(web, port)
        if len(quiz_kb) != args.sessions:
            raise RuntimeError("%d quizzes for %d sessions" % (len(quiz_kb), args.sessions))

        for client in clients:
            client.sent = client.received = 0
        latencies, errors = [], []
        threads = [threading.Thread(target=typist, args=(c, args.keys, args.gap / 1000,
                                                         latencies, errors)) for c in clients]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if errors:
            raise RuntimeError("%d sessions failed: %s" % (len(errors), errors[0]))
        typed = len(latencies)
        wire = sum(c.sent + c.received for c in clients)
    finally:
        for client in clients:
            client.close()
        server.terminate()
        server.wait()
        for pid in server_processes(web, port):  # the keeper and its quizzes
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        log.close()
        shutil.rmtree(scratch, ignore_errors=True)

    per_session = (busy_server - idle_server) / args.sessions
    ms = [v * 1000 for v in latencies]
    print("tarvik_web_bench: %d sessions on the loopback, %d keys each, one every %.0f ms"
          % (args.sessions, args.keys, args.gap))
    print("  %-52s %10.0f" % ("quiz's own memory per session (PSS, KB)", statistics.mean(quiz_kb)))
    print("  %-52s %10.0f" % ("server side, no session (PSS, KB)", idle_server))
    print("  %-52s %10.0f" % ("server side per session, over the quiz's (PSS, KB)", per_session))
    print("  %-52s %10.1f" % ("bytes on the wire per typed key (%d typed)" % typed, wire / typed))
    print("  %-52s %10.2f" % ("key to its output, median (ms)", statistics.median(ms)))
    print("  %-52s %10.2f" % ("key to its output, 99th percentile (ms)", percentile(ms, 99)))
    print("\ntargets (reported only: the figures decide)")
    for label, value, limit in [("server memory per session <= 150 KB", per_session, 150),
                                ("bytes per typed key <= 64", wire / typed, 64),
                                ("99th percentile <= 10 ms", percentile(ms, 99), 10)]:
        print("  %-52s %s" % (label, "met" if value <= limit else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
