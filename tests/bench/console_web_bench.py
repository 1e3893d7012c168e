#!/usr/bin/env python3
"""doorconsole serve against doorconsole attach: the time from a sysop's key
to the caller's line, the server's processor time with three tabs open, and
its memory per tab.

PAGEWAVE runs on a sample BBS with its console on a socket and the caller on
a socketpair; the caller pages and the sysop opens the chat (F10), where each
key the sysop types is sent to the caller. Latency: KEYS keys typed into
`doorconsole attach` on a pseudo-terminal, then KEYS keys typed in headless
chromium (the DevTools protocol's key events into xterm.js), each timed until
the caller's line has it; the median and 99th percentile. Idle: three tabs
(the list alone, one attached, one watching) for SECONDS while nothing
happens; the server's processor time as a share of one core. Memory: the
server's resident size with no tab and with three, and each tab's
JavaScript heap. Not run by CTest.

Usage: tests/bench/console_web_bench.py [build-dir] [keys] [seconds]
"""
import fcntl
import os
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "doorconsole"))

from serve_fixture import Bbs, WebSocket, wait_for  # noqa: E402
from serve_browser_test import browser, screen_rows  # noqa: E402


def percentiles(times):
    times = sorted(times)
    return statistics.median(times), times[min(len(times) - 1, int(len(times) * 0.99))]


def letter(i):
    return b"abcdefghijklmnopqrstuvwxyz"[i % 26:i % 26 + 1]


def timed_keys(bbs, keys, send):
    """Each key sent by `send`, timed until the caller has been sent it."""
    times = []
    for i in range(keys):
        key = letter(i)
        with bbs.caller.lock:
            start_at = len(bbs.caller.data)
        start = time.perf_counter()
        send(key)
        bbs.caller.wait(key, start_at, 10)
        times.append((time.perf_counter() - start) * 1000.0)
    return times


def attach_latency(bbs, keys):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    proc = subprocess.Popen([os.path.join(bbs.bin, "doorconsole"), "attach", "1"], env=bbs.env(),
                            stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    seen = b""

    def drain(until=None, limit=30.0):
        nonlocal seen
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.0 if until is None else 0.05)
            if ready:
                seen += os.read(master, 65536)
            elif until is None or until in seen:
                return

    drain(b"Time Left")
    os.write(master, b"\x1b[21~")  # F10: the chat
    bbs.caller.wait(b"Chat Mode")

    def send(key):
        os.write(master, key)
        drain()

    times = timed_keys(bbs, keys, send)
    os.write(master, b"\x1d")  # Ctrl+]: detached, the chat goes on
    proc.wait(timeout=30)
    os.close(master)
    return times


def click(driver, xpath):
    """Clicks the list's button once the list shows it (it is drawn anew on changes)."""
    script = ("const b = document.evaluate(arguments[0], document, null, 9, null)"
              ".singleNodeValue; if (b) b.click(); return !!b;")
    wait_for(lambda: driver.execute_script(script, xpath), "the button " + xpath)


def browser_latency(bbs, driver, base, keys):
    driver.get(base + "/")
    click(driver, "//tr[td[@class='caller']]//button[text()='Attach']")
    wait_for(lambda: (lambda rows: rows and "Chat Mode" in "".join(rows))(screen_rows(driver)),
             "the chat in xterm.js")
    driver.execute_script("window.doorScreen.focus()")

    pending = []

    def event(kind, text):
        return {"type": kind, "key": text, "code": "Key" + text.upper() if text != " " else
                "Space", "windowsVirtualKeyCode": ord(text.upper())}

    def send(key):
        text = key.decode()
        while pending:  # the last key's release, outside its timing
            driver.execute_cdp_cmd("Input.dispatchKeyEvent", event("keyUp", pending.pop()))
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", dict(event("keyDown", text), text=text))
        pending.append(text)

    times = timed_keys(bbs, keys, send)
    # What the driver's round trip alone costs, part of every key's time.
    trips = []
    for _ in range(keys):
        start = time.perf_counter()
        driver.execute_cdp_cmd("Runtime.evaluate", {"expression": "1"})
        trips.append((time.perf_counter() - start) * 1000.0)
    return times, trips


def process_cpu(pid):
    """Seconds on a processor, all threads, to the nanosecond (schedstat)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total / 1e9


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def idle_and_memory(bbs, driver, base, seconds):
    pid = bbs.serve.pid
    before = resident_kb(pid)
    driver.get(base + "/")  # tab 1: the list (the tab of the latency run is left)
    handles = [driver.current_window_handle]
    for mode in ("Attach", "Watch"):
        driver.switch_to.new_window("tab")
        driver.get(base + "/")
        click(driver, "//tr[td[@class='caller']]//button[text()='%s']" % mode)
        wait_for(lambda: (lambda rows: rows and any(rows))(screen_rows(driver)), "the picture")
        handles.append(driver.current_window_handle)
    time.sleep(2)  # settled: the pictures drawn
    wall_start, cpu_start = time.monotonic(), process_cpu(pid)
    time.sleep(seconds)
    wall, cpu = time.monotonic() - wall_start, process_cpu(pid) - cpu_start
    after = resident_kb(pid)
    heaps = []
    for handle in handles:
        driver.switch_to.window(handle)
        heaps.append(driver.execute_script("return performance.memory.usedJSHeapSize") / 1024)
    return wall, cpu, before, after, heaps


def memory_per_tab(bbs, base, pid, tabs=10):
    """The server's resident growth for `tabs` more tabs' sockets (the list
    and a watched screen each), the pictures drawn."""
    token = open(os.path.join(bbs.config_home, "tribbs-suite", "console-token")).read().strip()
    first = WebSocket(bbs.host, bbs.port, "/ws/list", token, base)
    wait_for(lambda: b'"pid"' in first.receive()[1], "the door in the list")
    before = resident_kb(bbs.serve.pid)
    sockets = [first]
    for _ in range(tabs):
        sockets.append(WebSocket(bbs.host, bbs.port, "/ws/list", token, base))
        view = WebSocket(bbs.host, bbs.port, "/ws/node?pid=%d&mode=v" % pid, token, base)
        view.receive()
        sockets.append(view)
    after = resident_kb(bbs.serve.pid)
    for ws in sockets:
        ws.close()
    return (after - before) / tabs


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    bbs = Bbs(os.path.join(build, "bin"))
    profile = os.path.join(bbs.dir, "profile")
    driver = None
    try:
        bbs.start_door()
        bbs.caller.send(b"Y")
        bbs.caller.wait(b"Reason for paging? ")
        base, login = bbs.start_serve()
        per_tab = memory_per_tab(bbs, base, bbs.door.pid)
        attach = attach_latency(bbs, keys)
        driver = browser(profile)
        driver.get(login)
        web, trips = browser_latency(bbs, driver, base, keys)
        for name, times in (("doorconsole attach (a pty)", attach),
                            ("doorconsole serve (chromium, xterm.js)", web)):
            median, p99 = percentiles(times)
            print("sysop key to the caller's line, %-38s %d keys: median %.2f ms  p99 %.2f ms"
                  % (name, keys, median, p99))
        median, p99 = percentiles(trips)
        print("of which the DevTools driver's own round trip: median %.2f ms  p99 %.2f ms"
              % (median, p99))
        wall, cpu, before, after, heaps = idle_and_memory(bbs, driver, base, seconds)
        print("serve idle, three tabs open (list, attached, watching): wall %.1f s  cpu %.3f s"
              "  %.3f%% of one core" % (wall, cpu, 100.0 * cpu / wall))
        print("serve resident: %d KB with one tab open, %d KB with three: "
              "%.0f KB per tab; the tabs' JavaScript heaps: %s KB"
              % (before, after, (after - before) / 2.0, ", ".join("%.0f" % h for h in heaps)))
        print("serve resident per tab, before any page was served (ten tabs' list and watched "
              "screen sockets): %.0f KB" % per_tab)
    finally:
        if driver is not None:
            driver.quit()
        bbs.close()


if __name__ == "__main__":
    main()
