#!/usr/bin/env python3
"""doorconsole serve's access rules and its bad clients, through its real
binary: the token file (made 0600 in a 0700 directory, kept across starts,
refused when others may read or change it), a missing or wrong token, a
one-time sign-in, a foreign Host or Origin; a takeover that detaches the
tab that had the keyboard; and clients that send garbage,
flood, send more than a message may hold or vanish mid-frame. Each costs the
door nothing: it keeps serving its console, and the server serves the next
browser.

Usage: serve_access_test.py BIN_DIR"""
import json
import os
import re
import stat
import subprocess
import sys

from serve_fixture import Bbs, ConsoleClient, WebSocket, http_get, wait_for


def check_token_file(bbs):
    base, login = bbs.start_serve()
    folder = os.path.join(bbs.config_home, "tribbs-suite")
    path = os.path.join(folder, "console-token")
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    token = open(path).read().strip()
    assert len(token) == 64 and int(token, 16) >= 0
    status, headers, _ = http_get(bbs.host, bbs.port, login[len(base):])
    cookie = headers["Set-Cookie"]
    assert status == 303 and cookie.startswith("doorconsole=" + token + ";"), cookie
    assert "HttpOnly" in cookie and "SameSite=Strict" in cookie
    # Spent: refused again; the next address is printed and works once.
    assert http_get(bbs.host, bbs.port, login[len(base):])[0] == 403
    line = bbs.serve.stdout.readline().decode()
    found = re.search(r"the next sign-in address: (\S+)", line)
    assert found and found.group(1) != login, line
    assert http_get(bbs.host, bbs.port, found.group(1)[len(base):])[0] == 303
    bbs.serve.terminate()
    bbs.serve.wait()
    bbs.start_serve()  # a second start keeps the token
    assert open(path).read().strip() == token
    bbs.serve.terminate()
    bbs.serve.wait()
    # Token files and directories others may read or change are refused.
    for target, mode in [(path, 0o644), (folder, 0o777)]:
        os.chmod(target, mode)
        run = subprocess.run([os.path.join(bbs.bin, "doorconsole"), "serve", "--listen",
                              "127.0.0.1:0"], env=bbs.env(), capture_output=True, timeout=60)
        assert run.returncode == 1 and target.encode() in run.stderr, run
        os.chmod(target, 0o600 if target == path else 0o700)
    return token


def check_requests(bbs, token, base):
    here = "%s:%d" % (bbs.host, bbs.port)
    wrong = "0" * len(token)
    cases = [  # (path, cookie, Host, status)
        ("/", None, here, 403),
        ("/", wrong, here, 403),
        ("/", token, here, 200),
        ("/xterm/xterm.js", token, here, 200),
        ("/", token, "evil.example:%d" % bbs.port, 421),
        ("/console.js/../../../etc/passwd", token, here, 404),
        ("/../../etc/passwd", token, here, 404),
        ("/login?t=" + wrong, None, here, 403),
    ]
    for path, cookie, host, status in cases:
        headers = {"Host": host}
        if cookie:
            headers["Cookie"] = "doorconsole=" + cookie
        got, _, body = http_get(bbs.host, bbs.port, path, headers)
        assert got == status, (path, cookie == token, host, got, body)
    sockets = [  # (path, cookie, Origin, status)
        ("/ws/list", token, base, 101),
        ("/ws/list", token, "http://evil.example", 403),
        ("/ws/list", token, None, 403),
        ("/ws/list", None, base, 403),
        ("/ws/list", wrong, base, 403),
        ("/ws/node?pid=1&mode=a", token, base, 404),
    ]
    for path, cookie, origin, status in sockets:
        ws = WebSocket(bbs.host, bbs.port, path, cookie, origin)
        assert ws.status == status, (path, cookie == token, origin, ws.status)
        ws.close()


def door_pid(bbs, token, base):
    ws = WebSocket(bbs.host, bbs.port, "/ws/list", token, base)
    nodes = wait_for(lambda: json.loads(ws.receive()[1]).get("nodes"), "the door in the list")
    ws.close()
    return nodes[0]["pid"]


def attach(bbs, token, base, pid, mode="a"):
    ws = WebSocket(bbs.host, bbs.port, "/ws/node?pid=%d&mode=%s" % (pid, mode), token, base)
    assert ws.status == 101, ws.status
    return ws


def shows_picture(ws):
    """The door's picture arrives: a binary message with the status bar."""
    seen = b""
    while b"Time Left" not in seen:
        message = ws.receive()
        assert message is not None, "closed before the picture"
        if message[0] == 2:
            seen += message[1]
    return True


def check_bad_clients(bbs, token, base):
    pid = door_pid(bbs, token, base)
    key_message = WebSocket.encode(2, b"x" * 512)
    bad = [  # (name, what it sends after attaching, or raw bytes instead of HTTP; dropped)
        ("garbage instead of HTTP", None, b"\x00\xffGARBAGE\r\n\r\n" * 50, True),
        ("HTTP cut short", None, b"GET / HTTP/1.1\r\nHost: ", False),
        ("a frame with a reserved opcode", b"\x83\x80abcd", None, True),
        ("a message over the limit", WebSocket.encode(2, b"x" * 100000), None, True),
        ("a flood of keys", key_message * 400, None, True),
        ("half a frame, then gone", WebSocket.encode(2, b"y" * 300)[:100], None, False),
    ]
    for name, frames, raw, dropped in bad:
        if raw is not None:
            import socket
            sock = socket.create_connection((bbs.host, bbs.port), timeout=60)
            sock.sendall(raw)
            if dropped:
                sock.settimeout(60)
                try:
                    while sock.recv(4096):
                        pass
                except ConnectionResetError:
                    pass
            sock.close()
        else:
            ws = attach(bbs, token, base, pid)
            assert shows_picture(ws), name
            try:
                ws.sock.sendall(frames)
            except (BrokenPipeError, ConnectionResetError):
                pass  # dropped while it was still sending
            if dropped:
                assert ws.closed_by_server(), name
            ws.close()
        # The door goes on serving its console, the server the next browser.
        assert bbs.door_alive(), name
        viewer = ConsoleClient(bbs.socket, b"v")
        wait_for(lambda: any(kind == b"O" for kind, _ in viewer.frames(1.0)),
                 "the door's console after " + name)
        viewer.close()
        ws = attach(bbs, token, base, pid, "v")
        assert shows_picture(ws), name
        ws.close()


def check_takeover(bbs, token, base):
    """A second tab that takes over detaches the first, which is told so."""
    pid = door_pid(bbs, token, base)
    first = attach(bbs, token, base, pid, "a")
    assert shows_picture(first)
    second = attach(bbs, token, base, pid, "t")
    assert shows_picture(second)
    ending = None
    while ending is None:
        message = first.receive()
        assert message is not None, "closed without a reason"
        if message[0] == 1:
            ending = json.loads(message[1]).get("end")
    assert "taken over" in ending and "the door goes on" in ending, ending
    assert first.closed_by_server()
    second.close()  # detached: the door goes on
    first.close()
    assert bbs.door_alive()


def main():
    bbs = Bbs(sys.argv[1])
    try:
        token = check_token_file(bbs)
        bbs.start_door()
        base, _ = bbs.start_serve()
        check_requests(bbs, token, base)
        check_takeover(bbs, token, base)
        check_bad_clients(bbs, token, base)
        assert bbs.door_alive()
        print("ok")
        return 0
    finally:
        bbs.close()


if __name__ == "__main__":
    sys.exit(main())
