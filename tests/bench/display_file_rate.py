#!/usr/bin/env python3
"""Speed of door_display_file: a 1 MB ANSI file shown to a caller on a
socketpair while the sysop's console (a pseudo-terminal) is attached.

Runs the test helper door_input_probe, which starts up from a TRIBBS.SYS as a door
does and displays the file; the caller answers the first more-prompt with
"N" (non-stop) and reads everything as fast as it comes. Prints the bytes per
second the caller received and the door's processor time per file byte.
Not run by CTest.

Usage: tests/bench/display_file_rate.py [build-dir] [megabytes]
"""
import os
import pty
import resource
import select
import socket
import sys
import tempfile
import threading
import time

from bench_bbs import ansi_file, make_bbs


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    probe = os.path.join(build, "tests", "bin", "door_input_probe")
    if not os.path.exists(probe):
        probe = os.path.join(build, "bin", "door_input_probe")
    work = tempfile.mkdtemp(prefix="display-bench-")
    config = make_bbs(work)
    data = ansi_file(int(megabytes * 1024 * 1024))
    path = os.path.join(work, "SHOW.ANS")
    with open(path, "wb") as f:
        f.write(data)

    caller, door_end = socket.socketpair()
    os.set_inheritable(door_end.fileno(), True)
    master, slave = pty.openpty()
    env = dict(os.environ, DOOR_CONSOLE=os.ttyname(slave), DOOR_COM1="fd:%d" % door_end.fileno(),
               DOOR_PROBE_STEPS="display " + path)
    out_r, out_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        os.dup2(os.open(os.devnull, os.O_RDWR), 0)
        os.dup2(out_w, 1)
        os.execve(probe, [probe, config], env)
    os.close(out_w)
    door_end.close()

    def drain_console():
        while True:
            try:
                if not os.read(master, 65536):
                    return
            except OSError:
                return
    threading.Thread(target=drain_console, daemon=True).start()

    received = 0
    answered = False
    tail = b""
    start = None
    stdout = b""
    caller.setblocking(False)
    while b"DISPLAYED" not in stdout:
        ready, _, _ = select.select([caller, out_r], [], [], 10)
        if not ready:
            print("no progress for 10 s: %d bytes, answered %s, %r" % (received, answered, stdout[-60:]), file=sys.stderr)
            break
        if out_r in ready:
            stdout += os.read(out_r, 4096)
            if start is None and b"READY" in stdout:
                start = time.monotonic()
        if caller in ready:
            try:
                chunk = caller.recv(1 << 20)
            except BlockingIOError:
                chunk = b""
            received += len(chunk)
            tail = (tail + chunk)[-64:]
            if not answered and b"for more? " in tail:
                caller.send(b"N")
                answered = True
    elapsed = time.monotonic() - (start or time.monotonic())
    caller.send(b"x")  # nothing waits for it; the probe ends after the step
    os.waitpid(pid, 0)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = usage.ru_utime + usage.ru_stime
    print("file bytes        %d" % len(data))
    print("caller received   %d bytes in %.3f s" % (received, elapsed))
    print("rate              %.0f bytes/s (%.0f bit/s)" % (received / elapsed, received * 10 / elapsed))
    print("processor time    %.3f s, %.2f us per file byte" % (cpu, cpu * 1e6 / len(data)))


if __name__ == "__main__":
    main()
