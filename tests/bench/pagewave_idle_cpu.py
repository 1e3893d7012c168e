#!/usr/bin/env python3
"""Processor time of PAGEWAVE while nobody types.

Makes a sample BBS with mkbbs, links pagewave into its program directory and
runs it with the caller on a socketpair (answering the ANSI probe) and the
console on a pseudo-terminal, twice: idle in the split-screen chat, and idle
at the page prompt. Over SECONDS (default 10) of each it reads the door's
processor time from /proc and prints it as a share of one core. Not run by
CTest.

Usage: tests/bench/pagewave_idle_cpu.py [build-dir] [seconds]
"""
import os
import pty
import select
import socket
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def drain(fds, timeout):
    ready, _, _ = select.select(fds, [], [], timeout)
    got = b""
    for fd in ready:
        try:
            got += os.read(fd, 65536)
        except OSError:
            pass
    return got


def run(program, args, wait_for, seconds):
    caller, door_end = socket.socketpair()
    master, slave = pty.openpty()
    env = dict(os.environ, DOOR_CONSOLE=os.ttyname(slave), DOOR_COM1="fd:%d" % door_end.fileno())
    proc = subprocess.Popen([program] + args, env=env, pass_fds=[door_end.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    door_end.close()
    seen = b""
    deadline = time.monotonic() + 20
    answered = False
    while wait_for not in seen and time.monotonic() < deadline:
        seen += drain([caller.fileno()], 0.05)
        drain([master], 0)
        if not answered and b"\x1b[6n" in seen:
            caller.sendall(b"\x1b[1;1R")
            answered = True
    time.sleep(1)
    before, start = cpu_seconds(proc.pid), time.monotonic()
    end = start + seconds
    while time.monotonic() < end:
        drain([caller.fileno(), master], 0.2)
    used, wall = cpu_seconds(proc.pid) - before, time.monotonic() - start
    proc.kill()
    proc.wait()
    caller.close()
    os.close(master)
    os.close(slave)
    return wall, used


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with tempfile.TemporaryDirectory() as bbs:
        subprocess.run([os.path.join(build, "bin", "mkbbs"), "--users=4", "--now=now", bbs],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(bbs, "PAGEWAVE", "pagewave")
        os.symlink(os.path.abspath(os.path.join(build, "bin", "pagewave")), program)
        config = os.path.join(bbs, "CFG", "PAGEWAVE.CFG")
        cases = [("idle chat", [config], b"Chat time"),
                 ("idle page prompt", [config, "/P:08:00,08:00"], b"Page the sysop (")]
        for name, args, wait_for in cases:
            wall, used = run(program, args, wait_for, seconds)
            print("%-18s wall %6.2f s  cpu %6.3f s  %.3f%% of one core" %
                  (name, wall, used, 100.0 * used / wall))


if __name__ == "__main__":
    main()
