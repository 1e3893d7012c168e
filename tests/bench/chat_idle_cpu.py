#!/usr/bin/env python3
"""Processor time of an idle built-in sysop chat, next to an idle door.

Runs the test helper door_input_probe as a door: the caller on a socketpair,
the sysop's console on a pseudo-terminal. Twice for SECONDS each (default
10): waiting in door_getc, in the split-screen chat that F10 opened for an
ANSI caller, and in the line chat for a plain one, nobody typing. Prints the processor time each used as a share of
one core (goal for the chat: under 1%). Not run by CTest.

Usage: tests/bench/chat_idle_cpu.py [build-dir] [seconds]
"""
import os
import pty
import select
import shutil
import socket
import sys
import tempfile
import time

from bench_bbs import make_bbs, task_figures

F10 = b"\x1b[21~"


def bbs_tree(ansi):
    work = tempfile.mkdtemp(prefix="chat-bench-")
    make_bbs(work, ansi)
    return work


def drain(fds, timeout):
    ready, _, _ = select.select(fds, [], [], timeout)
    for fd in ready:
        try:
            os.read(fd, 65536)
        except OSError:
            pass
    return ready


def run(probe, work, seconds, chat):
    caller, door_end = socket.socketpair()
    os.set_inheritable(door_end.fileno(), True)
    master, slave = pty.openpty()
    env = dict(os.environ, DOOR_CONSOLE=os.ttyname(slave), DOOR_COM1="fd:%d" % door_end.fileno(),
               DOOR_PROBE_STEPS="getc")
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.execve(probe, [probe, os.path.join(work, "DOOR.CFG")], env)
    door_end.close()
    # Let start-up finish (the screen drawn, the door in its key wait).
    end = time.monotonic() + 2
    while time.monotonic() < end:
        drain([master, caller.fileno()], 0.1)
    if chat:
        os.write(master, F10)
        end = time.monotonic() + 1
        while time.monotonic() < end:
            drain([master, caller.fileno()], 0.1)
    start_cpu, _ = task_figures(pid)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        drain([master, caller.fileno()], 0.5)
    wall = time.monotonic() - start
    cpu = task_figures(pid)[0] - start_cpu
    caller.close()  # carrier lost: the door ends
    os.waitpid(pid, 0)
    os.close(master)
    os.close(slave)
    return wall, cpu


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    probe = os.path.join(build, "tests", "bin", "door_input_probe")
    if not os.path.exists(probe):
        probe = os.path.join(build, "bin", "door_input_probe")
    cases = (("idle door (door_getc)", True, False), ("idle split-screen chat (F10)", True, True),
             ("idle line chat (F10, no ANSI)", False, True))
    for name, ansi, chat in cases:
        work = bbs_tree(ansi)
        wall, cpu = run(probe, work, seconds, chat)
        shutil.rmtree(work, ignore_errors=True)
        print("%-30s wall %6.2f s  cpu %7.3f s  %.3f%% of one core" % (name, wall, cpu, 100.0 * cpu / wall))


if __name__ == "__main__":
    main()
