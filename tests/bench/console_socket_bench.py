#!/usr/bin/env python3
"""The console served on a socket, as the sysop meets it through doorconsole:
keystroke-to-picture latency and idle processor time.

Latency: the probe door (build/tests/bin/door_input_probe) reads a line with
door_gets, its console on DOOR_CONSOLE=socket:PATH; the real doorconsole
(build/bin/doorconsole attach PATH) runs on a pseudo-terminal here, which
types one key at a time into it and times until doorconsole has drawn the
echoed key on its terminal. Prints the median, 90th percentile and worst of
KEYS keys.

Idle: the console demo waiting as door_getc does, for SECONDS each, with its
console on a pseudo-terminal (as today), on a socket with no client, and on a
socket with doorconsole attached. Prints the processor time as a share of one
core. Not run by CTest.

Usage: tests/bench/console_socket_bench.py [build-dir] [seconds] [keys]
"""
import fcntl
import os
import pty
import select
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

from bench_bbs import make_bbs


class Attached:
    """doorconsole attached to the console socket at `path`, on a
    pseudo-terminal of 80x25 whose other end is read here."""

    def __init__(self, build, path):
        for _ in range(500):
            if os.path.exists(path):
                break
            time.sleep(0.01)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color")
        self.proc = subprocess.Popen([os.path.join(build, "bin", "doorconsole"), "attach", path],
                                     stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                     env=env, preexec_fn=self.controlling_terminal)
        os.close(slave)

    @staticmethod
    def controlling_terminal():
        # doorconsole draws on /dev/tty, as a sysop's shell gives it one.
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    def read(self, timeout):
        """What doorconsole drew within `timeout` seconds (at least one read)."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            return os.read(self.master, 65536)
        except OSError:
            raise EOFError

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.read(max(0.0, end - time.monotonic()))

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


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
    sysop = Attached(build, path)
    sysop.drain(1.0)
    caller.setblocking(False)
    times = []
    for i in range(keys):
        key = b"abcdefghijklmnopqrstuvwxyz"[i % 26:i % 26 + 1]
        start = time.perf_counter()
        os.write(sysop.master, key)
        seen = b""
        while key not in seen:
            got = sysop.read(5.0)
            if not got:
                raise SystemExit("doorconsole did not show the key within 5 s")
            seen += got
        times.append((time.perf_counter() - start) * 1000.0)
        try:
            caller.recv(65536)
        except BlockingIOError:
            pass
    os.write(sysop.master, b"\r")
    os.waitpid(pid, 0)
    sysop.close()
    times.sort()
    print("keystroke to picture through doorconsole, %d keys: median %.3f ms  p90 %.3f ms  "
          "worst %.3f ms" % (keys, statistics.median(times), times[int(len(times) * 0.9)],
                             times[-1]))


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
    client = Attached(build, path) if attach else None
    start = time.monotonic()
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        fds = [master] + ([client.master] if client else [])
        ready, _, _ = select.select(fds, [], [], 0.2)
        if master in ready:
            os.read(master, 65536)
        if client and client.master in ready:
            try:
                client.read(0)
            except EOFError:
                pass
    wall = time.monotonic() - start
    if client:
        client.close()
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
                                  ("console socket, doorconsole attached", "socket", True)]:
        wall, cpu = idle(build, seconds, console, attach)
        print("idle, %-36s wall %6.2f s  cpu %7.3f s  %.3f%% of one core"
              % (name, wall, cpu, 100.0 * cpu / wall))


if __name__ == "__main__":
    main()
