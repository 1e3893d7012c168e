#!/usr/bin/env python3
"""Processor time of PAGEWAVE while nobody types.

Makes a sample BBS with mkbbs, links pagewave into its program directory and
runs it with the caller on a socketpair (answering the ANSI probe) and the
console on a pseudo-terminal, twice: idle in the split-screen chat, and idle
at the page prompt. Over SECONDS (default 10) of each it reads the door's
processor time and the times its threads ran from the scheduler's counts
(/proc/PID/task/*/schedstat) and prints them as a share of one core and
wake-ups a second. Not run by CTest.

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

from bench_bbs import task_figures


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
    (before, runs_before), start = task_figures(proc.pid), time.monotonic()
    end = start + seconds
    while time.monotonic() < end:
        drain([caller.fileno(), master], 0.2)
    after, runs_after = task_figures(proc.pid)
    used, wall = after - before, time.monotonic() - start
    proc.kill()
    proc.wait()
    caller.close()
    os.close(master)
    os.close(slave)
    return wall, used, runs_after - runs_before


def with_pagewave(build, cases, seconds):
    """Runs each case (name, extra arguments, what shows it is idle) in a
    fresh sample BBS; yields the name and run()'s figures."""
    with tempfile.TemporaryDirectory() as bbs:
        subprocess.run([os.path.join(build, "bin", "mkbbs"), "--users=4", "--now=now", bbs],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(bbs, "PAGEWAVE", "pagewave")
        os.symlink(os.path.abspath(os.path.join(build, "bin", "pagewave")), program)
        config = os.path.join(bbs, "CFG", "PAGEWAVE.CFG")
        for name, args, wait_for in cases:
            yield name, run(program, [config] + args, wait_for, seconds)


CHAT = ("idle chat", [], b"Chat time")


def chat_idle(build, seconds):
    """The split-screen chat idle for `seconds`: wall, cpu, times run."""
    for _, figures in with_pagewave(build, [CHAT], seconds):
        return figures


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    cases = [CHAT, ("idle page prompt", ["/P:08:00,08:00"], b"Page the sysop (")]
    for name, (wall, used, runs) in with_pagewave(build, cases, seconds):
        print("%-18s wall %6.2f s  cpu %6.3f s  %.4f%% of one core  %.1f wake-ups/s" %
              (name, wall, used, 100.0 * used / wall, runs / wall))


if __name__ == "__main__":
    main()
