#!/usr/bin/env python3
"""A scripted caller for the demo: runs PAGEWAVE with its line on a socketpair,
answers the terminal probe as an ANSI terminal does, pages the sysop with a
reason and shows what the caller received as plain text (the spinner's
frames and the control sequences left out). Nobody is at the console (DOOR_CONSOLE=none).

Usage: tools/pagewave_caller.py PAGEWAVE CONFIG [OPTIONS...]
"""
import os
import re
import select
import socket
import subprocess
import sys
import time


def main():
    program, args = sys.argv[1], sys.argv[2:]
    caller, door_end = socket.socketpair()
    env = dict(os.environ, DOOR_CONSOLE="none", DOOR_COM1="fd:%d" % door_end.fileno())
    proc = subprocess.Popen([program] + args, env=env, pass_fds=[door_end.fileno()])
    door_end.close()
    seen = b""
    script = [(b"\x1b[6n", b"\x1b[1;1R"), (b"Page the sysop (", b"Y"),
              (b"Reason for paging? ", b"Just saying hello\r")]
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([caller], [], [], 0.2)
        if ready:
            data = caller.recv(65536)
            if not data:
                break
            seen += data
        if script and script[0][0] in seen:
            caller.sendall(script.pop(0)[1])
    proc.wait()
    text = re.sub(rb"\x1b\[u[|/\\-]", b"", seen)
    text = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", text).replace(b"\r", b"")
    sys.stdout.write(text.decode("cp437"))
    sys.stdout.write("\n[caller's line closed; pagewave exit code %d]\n" % proc.returncode)


if __name__ == "__main__":
    main()
