"""Runs a program with a pseudo-terminal as its controlling terminal, standard
input, output and error, the way a sysop runs a utility at a console."""
import fcntl
import os
import select
import struct
import subprocess
import termios
import time


def run_on_pty(argv, env=None, prepare=None, limit=30):
    """Runs argv on a fresh 80x25 pseudo-terminal; prepare(master, slave) runs
    before the start. Returns (exit code, output bytes, slave modes after exit)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    if prepare:
        prepare(master, slave)

    def controlling_tty():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True, preexec_fn=controlling_tty, env=env)
    out = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            out += os.read(master, 65536)
        elif proc.poll() is not None:
            break
    code = proc.wait(timeout=5)
    modes = termios.tcgetattr(slave)
    os.close(slave)
    os.close(master)
    return code, out, modes
