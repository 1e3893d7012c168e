"""What the doorconsole serve tests share: PAGEWAVE on a sample BBS with its
console on a socket and the caller on a socketpair, `doorconsole serve` on
a free port, a client of the console socket that keeps the door's screen in
a terminal emulator (pyte), and a small WebSocket client for the tests that
send what no browser would."""
import base64
import codecs
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

import pyte

WAIT = 60.0  # generous: the tests run on two loaded cores


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("not seen within %d s: %s" % (timeout, what))


def frame(kind, payload):
    return kind + struct.pack("<H", len(payload)) + payload


class Caller:
    """The caller's end of the socketpair: every byte the door sends kept,
    the ANSI probe answered."""

    def __init__(self):
        self.sock, self.door_end = socket.socketpair()
        os.set_inheritable(self.door_end.fileno(), True)
        self.data = b""
        self.lock = threading.Condition()
        self.thread = threading.Thread(target=self._pump, daemon=True)
        self.thread.start()

    def _pump(self):
        answered = False
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk
                self.lock.notify_all()
                if not answered and b"\x1b[6n" in self.data:
                    answered = True
                    self.sock.sendall(b"\x1b[1;1R")

    def seen(self, text, start=0):
        with self.lock:
            return self.data.find(text, start) >= 0

    def wait(self, text, start=0, timeout=WAIT):
        """Waits until the door has sent `text` after byte `start`."""
        with self.lock:
            if not self.lock.wait_for(lambda: self.data.find(text, start) >= 0, timeout):
                raise AssertionError("the caller is not sent %r" % text)

    def send(self, data):
        self.sock.sendall(data)


class ConsoleClient:
    """A client of the door's console socket (HELLO with `mode`)."""

    def __init__(self, path, mode=b"v"):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.sendall(frame(b"H", mode + struct.pack("<HH", 25, 80)))
        self.buffer = b""

    def frames(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return []
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data
        out = []
        while len(self.buffer) >= 3:
            length = struct.unpack("<H", self.buffer[1:3])[0]
            if len(self.buffer) < 3 + length:
                break
            out.append((self.buffer[0:1], self.buffer[3:3 + length]))
            self.buffer = self.buffer[3 + length:]
        return out

    def close(self):
        self.sock.close()


def door_info(path):
    """The door's INFO fields (node, program, caller, ...)."""
    client = ConsoleClient(path, b"i")
    try:
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            for kind, payload in client.frames(1.0):
                if kind == b"I":
                    return payload.decode("cp437").split("\t")
    finally:
        client.close()
    raise AssertionError("no INFO from " + path)


class DoorScreen:
    """The door's screen as a watching console sees it, kept in a thread."""

    def __init__(self, path):
        self.client = ConsoleClient(path, b"v")
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._pump, daemon=True)
        self.thread.start()

    def _pump(self):
        while True:
            try:
                got = self.client.frames(1.0)
            except (EOFError, OSError):
                return
            for kind, payload in got:
                if kind == b"O":
                    with self.lock:
                        self.stream.feed(self.decoder.decode(payload))

    def rows(self):
        with self.lock:
            return ["".join(self.screen.buffer[y][x].data for x in range(80)).rstrip()
                    for y in range(25)]


class Bbs:
    """A sample BBS with PAGEWAVE linked into its program directory, the
    door running on node 1 with a caller, and doorconsole serve."""

    def __init__(self, bin_dir):
        self.bin = bin_dir = os.path.abspath(bin_dir)
        self.dir = tempfile.mkdtemp(prefix="serve-test-")
        self.runtime = os.path.join(self.dir, "run")
        self.config_home = os.path.join(self.dir, "config")
        os.mkdir(self.runtime, 0o700)
        made = subprocess.run([os.path.join(bin_dir, "mkbbs"), "--now=2026-03-07T09:00",
                               "--nodes=2", "--users=4", os.path.join(self.dir, "bbs")],
                              capture_output=True)
        assert made.returncode == 0, made.stderr
        self.program = os.path.join(self.dir, "bbs", "PAGEWAVE", "pagewave")
        os.symlink(os.path.join(bin_dir, "pagewave"), self.program)
        self.config = os.path.join(self.dir, "bbs", "CFG", "PAGEWAVE.CFG")
        self.socket = os.path.join(self.runtime, "door-console", "node1.sock")
        self.door = None
        self.serve = None
        self.caller = None

    def env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config_home,
                   HOME=self.dir, SHELL="/bin/sh")
        env.pop("DOOR_CONSOLE_TMPDIR", None)
        return env

    def start_door(self):
        self.caller = Caller()
        env = dict(self.env(), DOOR_CONSOLE="socket",
                   DOOR_COM1="fd:%d" % self.caller.door_end.fileno())
        self.door_log = open(os.path.join(self.dir, "door.err"), "wb")
        self.door = subprocess.Popen([self.program, self.config, "/P:08:00,08:00"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.door_log, pass_fds=[self.caller.door_end.fileno()],
                                     start_new_session=True)
        self.caller.door_end.close()
        wait_for(lambda: os.path.exists(self.socket), "the door's console socket")
        self.caller.wait(b"Page the sysop (")

    def start_serve(self, *args):
        """Starts doorconsole serve; returns (base URL, sign-in URL)."""
        self.serve = subprocess.Popen(
            [os.path.join(self.bin, "doorconsole"), "serve", "--listen", "127.0.0.1:0"] +
            list(args), env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        lines = []
        while True:
            line = self.serve.stdout.readline().decode()
            assert line, "serve ended: %s %s" % (lines, self.serve.stderr.read())
            lines.append(line)
            found = re.search(r"sign in once at (http://([0-9.]+):(\d+))(/login\?t=\w+)", line)
            if found:
                self.host, self.port = found.group(2), int(found.group(3))
                return found.group(1), found.group(1) + found.group(4)

    def door_alive(self):
        return self.door is not None and self.door.poll() is None

    def close(self):
        for proc in (self.serve, self.door):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self.caller is not None:
            self.caller.sock.close()
        errors = self.serve.stderr.read().decode(errors="replace") if self.serve else ""
        with open(os.path.join(self.dir, "door.err"), "rb") if self.door else open(os.devnull,
                                                                                  "rb") as f:
            errors += f.read().decode(errors="replace")
        shutil.rmtree(self.dir, ignore_errors=True)
        # A sanitizer's report (the ASan build) fails the test.
        assert "Sanitizer" not in errors and "runtime error" not in errors, errors


def http_get(host, port, path, headers=None):
    """One request on a connection of its own: (status, headers, body)."""
    import http.client
    conn = http.client.HTTPConnection(host, port, timeout=WAIT)
    conn.request("GET", path, headers=headers or {})
    res = conn.getresponse()
    body = res.read()
    conn.close()
    return res.status, dict(res.getheaders()), body


class WebSocket:
    """A bare WebSocket client that may also send what no browser would."""

    def __init__(self, host, port, path, cookie=None, origin=None, host_header=None):
        self.sock = socket.create_connection((host, port), timeout=WAIT)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET %s HTTP/1.1" % path, "Host: %s" % (host_header or "%s:%d" % (host, port)),
                 "Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Key: " + key,
                 "Sec-WebSocket-Version: 13"]
        if cookie is not None:
            lines.append("Cookie: doorconsole=" + cookie)
        if origin is not None:
            lines.append("Origin: " + origin)
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            head += chunk
        self.status = int(head.split(b" ")[1]) if head.startswith(b"HTTP/1.1 ") else 0
        self.buffer = head.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in head else b""

    @staticmethod
    def encode(opcode, payload, fin=True):
        mask = os.urandom(4)
        head = bytes([(0x80 if fin else 0) | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))

    def send(self, payload, opcode=2):
        self.sock.sendall(self.encode(opcode, payload))

    def receive(self, timeout=WAIT):
        """(opcode, payload) of the next message; None when the server closed."""
        deadline = time.monotonic() + timeout
        while True:
            if len(self.buffer) >= 2:
                n = self.buffer[1] & 0x7F
                at = 2
                if n == 126:
                    n, at = struct.unpack(">H", self.buffer[2:4])[0], 4
                elif n == 127:
                    n, at = struct.unpack(">Q", self.buffer[2:10])[0], 10
                if len(self.buffer) >= at + n:
                    opcode, payload = self.buffer[0] & 0x0F, self.buffer[at:at + n]
                    self.buffer = self.buffer[at + n:]
                    if opcode == 8:
                        return None
                    if opcode in (1, 2):
                        return opcode, payload
                    continue
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no message from the server")
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                continue
            try:
                chunk = self.sock.recv(65536)
            except (ConnectionResetError, BrokenPipeError):
                return None
            if not chunk:
                return None
            self.buffer += chunk

    def closed_by_server(self, timeout=WAIT):
        """True once the server has closed (messages before it are skipped)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.receive(deadline - time.monotonic()) is None:
                return True
        return False

    def close(self):
        self.sock.close()
