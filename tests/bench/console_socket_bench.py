#!/usr/bin/env python3
"""The console served on a socket: keystroke-to-picture latency and idle
processor time.

Latency: the probe door (build/tests/bin/door_input_probe) reads a line with
door_gets, its console on DOOR_CONSOLE=socket:PATH; a client here attaches,
types one key at a time and times until a picture frame holding the echoed
key arrives. Prints the median, 90th percentile and worst of KEYS keys.

Idle: the console demo waiting as door_getc does, for SECONDS each, with its
console on a pseudo-terminal (as today), on a socket with no client, and on a
socket with a client attached. Prints the processor time as a share of one
core. Not run by CTest.

Usage: tests/bench/console_socket_bench.py [build-dir] [seconds] [keys]
"""
import os
import pty
import select
import socket
import statistics
import struct
import sys
import tempfile
import time

from bench_bbs import make_bbs


def frame(kind, payload):
    return kind + struct.pack("<H", len(payload)) + payload


class Client:
    def __init__(self, path, mode=b"a"):
        for _ in range(500):
            if os.path.exists(path):
                break
            time.sleep(0.01)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.sendall(frame(b"H", mode))
        self.buffer = b""

    def frames(self, timeout):
        """The frames that arrive within `timeout` seconds (at least one read)."""
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return []
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data
        out = []
        while len(self.buffer) >= 3:
            kind = self.buffer[0:1]
            length = struct.unpack("<H", self.buffer[1:3])[0]
            if len(self.buffer) < 3 + length:
                break
            out.append((kind, self.buffer[3:3 + length]))
            self.buffer = self.buffer[3 + length:]
        return out

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.frames(max(0.0, end - time.monotonic()))


def latency(build, keys):
    probe = os.path.join(build, "tests", "bin", "door_input_probe")
    work = tempfile.mkdtemp(prefix="console-socket-bench-")
    config = make_bbs(work)
    path = os.path.join(work, "node1.sock")
    caller, door_end = socket.socketpair()
    os.set_inheritable(door_end.fileno(), True)
    env = dict(os.environ, DOOR_CONSOLE="socket:" + path, DOOR_COM1="fd:%d" % door_end.fileno(),
               DOOR_PROBE_STEPS="gets %d" % (keys + 10))
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.execve(probe, [probe, config], env)
    door_end.close()
    client = Client(path)
    client.drain(1.0)
    times = []
    for i in range(keys):
        key = b"abcdefghijklmnopqrstuvwxyz"[i % 26:i % 26 + 1]
        start = time.perf_counter()
        client.sock.sendall(frame(b"K", key))
        seen = False
        while not seen:
            for kind, payload in client.frames(5.0):
                seen |= kind == b"O" and key in payload
        times.append((time.perf_counter() - start) * 1000.0)
        caller.setblocking(False)
        try:
            caller.recv(65536)
        except BlockingIOError:
            pass
    client.sock.sendall(frame(b"K", b"\r"))
    os.waitpid(pid, 0)
    times.sort()
    print("keystroke to picture over the socket, %d keys: median %.3f ms  p90 %.3f ms  worst %.3f ms"
          % (keys, statistics.median(times), times[int(len(times) * 0.9)], times[-1]))


def idle(build, seconds, console, attach):
    demo = os.path.join(build, "tests", "bin", "door_console_demo")
    work = tempfile.mkdtemp(prefix="console-idle-bench-")
    path = os.path.join(work, "node1.sock")
    master, slave = pty.openpty()
    env = dict(os.environ, DOOR_CONSOLE=os.ttyname(slave) if console == "pty" else "socket:" + path)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.execve(demo, [demo, "init", "pattern", "idle=%d" % seconds], env)
    client = Client(path) if attach else None
    start = time.monotonic()
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        fds = [master] + ([client.sock] if client else [])
        ready, _, _ = select.select(fds, [], [], 0.2)
        if master in ready:
            os.read(master, 65536)
        if client and client.sock in ready:
            try:
                client.frames(0)
            except EOFError:
                client = None
    wall = time.monotonic() - start
    os.close(master)
    os.close(slave)
    return wall, usage.ru_utime + usage.ru_stime


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    latency(build, keys)
    for name, console, attach in [("console on a pseudo-terminal", "pty", False),
                                  ("console socket, no client", "socket", False),
                                  ("console socket, a client attached", "socket", True)]:
        wall, cpu = idle(build, seconds, console, attach)
        print("idle, %-36s wall %6.2f s  cpu %7.3f s  %.3f%% of one core"
              % (name, wall, cpu, 100.0 * cpu / wall))


if __name__ == "__main__":
    main()
