#!/usr/bin/env python3
"""Processor time of a door that waits for a local key.

Runs the test program door_console_demo (build/tests/bin) on a pseudo-terminal console twice for
SECONDS each (default 30): once waiting as door_getc does (a key check and a
multitasker release on every pass), once blocked in local_get_key. Prints the
processor time each used, as a share of one core. Not run by CTest.

Usage: tests/bench/console_idle_cpu.py [build-dir] [seconds]
"""
import os
import pty
import select
import sys
import time


def run(demo, steps, seconds, key_after):
    master, slave = pty.openpty()
    env = dict(os.environ, DOOR_CONSOLE=os.ttyname(slave))
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.execve(demo, [demo] + steps, env)
    start = time.monotonic()
    sent = False
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        if key_after is not None and not sent and time.monotonic() - start >= key_after:
            os.write(master, b"x")
            sent = True
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                pass
    wall = time.monotonic() - start
    os.close(master)
    os.close(slave)
    cpu = usage.ru_utime + usage.ru_stime
    return wall, cpu


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    demo = os.path.join(build, "tests", "bin", "door_console_demo")
    if not os.path.exists(demo):
        demo = os.path.join(build, "bin", "door_console_demo")
    cases = [
        ("key wait with release (door_getc style)", ["init", "pattern", "idle=%d" % seconds], None),
        ("local_get_key", ["init", "pattern", "key"], seconds),
    ]
    for name, steps, key_after in cases:
        wall, cpu = run(demo, steps, seconds, key_after)
        print("%-42s wall %6.2f s  cpu %7.3f s  %.3f%% of one core" % (name, wall, cpu, 100.0 * cpu / wall))


if __name__ == "__main__":
    main()
