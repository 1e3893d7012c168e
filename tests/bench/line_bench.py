#!/usr/bin/env python3
"""The door's caller line against its peers, from one run:

  output   the programs that ship and the library's display, each next to
           `cat` of the same bytes into the same kind of line, in
           interleaved pairs (ROUNDS of each; medians of the pairs' ratios,
           with their spread): CAKEDAY showing a coloured greet file up to
           its "Press a key" end, through the UART and through the FOSSIL,
           and door_display_file (the test helper door_input_probe), on a
           socketpair, a pipe (DOOR_COM1=stdio) and a pseudo-terminal, the
           console off (DOOR_CONSOLE=none): bytes per second and processor
           time per byte;
  calls    system calls of the display on a socketpair (perf stat, or
           strace -c where perf cannot count) at two sizes: what start-up
           and end cost, what each MB of output adds, and the whole per MB,
           next to `cat`;
  idle     a door waiting for a key for 10 s and PAGEWAVE idle in its
           split-screen chat: processor time and wake-ups per second from
           the scheduler's counts (/proc/PID/task/*/schedstat), next to
           `sleep`;
  echo     keystroke-to-echo latency through a socketpair (door_gets), and
           how often the door's flusher thread ran meanwhile.

The doors are started from a drop file as a BBS starts them, the caller's
end read as fast as it comes. Not run by CTest.

Usage: tests/bench/line_bench.py [build-dir] [megabytes] [rounds]   (or tools/bench.sh)
"""
import os
import pty
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

from bench_bbs import ansi_file, make_bbs, make_cakeday, task_figures
import pagewave_idle_cpu

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
MEGABYTES = float(sys.argv[2]) if len(sys.argv) > 2 else 8.0
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
PROBE = os.path.join(BUILD, "tests", "bin", "door_input_probe")
CAKEDAY = os.path.join(BUILD, "bin", "cakeday")
CAKEDAY_END = b"Sample TriBBS"  # the closing line names the BBS last


def drain(fd):
    def run():
        while True:
            try:
                if not os.read(fd, 65536):
                    return
            except OSError:
                return
    threading.Thread(target=run, daemon=True).start()


def cpu_of(pid_status):
    usage = pid_status[2]
    return usage.ru_utime + usage.ru_stime


class Line:
    """The caller's end of a line and what the door is given for it."""

    def __init__(self, kind):
        self.kind = kind
        self.pass_fds = []
        self.stdin = self.stdout = None
        if kind == "socketpair":
            mine, theirs = socket.socketpair()
            self.read_fd, self.write_fd = mine.fileno(), mine.fileno()
            self._keep = (mine, theirs)
            self.door_fd = theirs.fileno()
            self.env = "fd:%d" % self.door_fd
            self.pass_fds = [self.door_fd]
        elif kind == "pipe":
            down_r, down_w = os.pipe()  # door -> caller
            up_r, up_w = os.pipe()      # caller -> door
            self.read_fd, self.write_fd = down_r, up_w
            self.stdin, self.stdout = up_r, down_w
            self.env = "stdio"
            self._close_after = [up_r, down_w]
        else:
            master, slave = pty.openpty()
            tty.setraw(slave)
            self.read_fd = self.write_fd = master
            self.door_fd = slave
            self.env = os.ttyname(slave)
            self._close_after = []  # kept open: a master without a slave reads EIO
            self._slave = slave

    def started(self):
        if self.kind == "socketpair":
            self._keep[1].close()
        else:
            for fd in self._close_after:
                os.close(fd)

    def read(self):
        try:
            return os.read(self.read_fd, 1 << 20)
        except OSError:
            return b""  # a pty master reads EIO once the door is gone


def start_door(command, line, env, console=True, wrapper=()):
    env = dict(os.environ, DOOR_COM1=line.env, **env)
    master = None
    if console:
        master, slave = pty.openpty()
        env["DOOR_CONSOLE"] = os.ttyname(slave)
        drain(master)
    else:
        env["DOOR_CONSOLE"] = "none"
    said_r, said_w = os.pipe()
    out = line.stdout if line.stdout is not None else said_w
    proc = subprocess.Popen(list(wrapper) + command, env=env, stdin=line.stdin
                            if line.stdin is not None else subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.DEVNULL, pass_fds=line.pass_fds,
                            start_new_session=True)
    os.close(said_w)
    if console:
        os.close(slave)
    line.started()
    return proc, said_r


def start_probe(config, line, steps, console=True, wrapper=()):
    return start_door([PROBE, config], line, {"DOOR_PROBE_STEPS": steps}, console, wrapper)


def read_until_end(line, said_r, end=None):
    """Reads the caller's side until the door is gone, or until `end` has
    arrived (then answered with a key); answers the first more-prompt with
    N. Returns (bytes, seconds from the first byte to the last counted)."""
    received = 0
    tail = b""
    answered = False
    first = last = None
    fds = [line.read_fd, said_r]
    while line.read_fd in fds:
        ready, _, _ = select.select(fds, [], [], 30 if said_r in fds else 0.5)
        if not ready and said_r not in fds:
            break  # the door is gone and a pseudo-terminal has nothing more
        if not ready:
            raise SystemExit("no progress for 30 s on the %s line" % line.kind)
        if said_r in ready and not os.read(said_r, 4096):
            fds.remove(said_r)
        if line.read_fd in ready:
            chunk = line.read()
            if not chunk:
                fds.remove(line.read_fd)
                break
            if end is not None and answered:
                continue  # after the end: drained, not counted
            if first is None:
                first = time.monotonic()
            last = time.monotonic()
            received += len(chunk)
            tail = (tail + chunk)[-64:]
            if end is not None and end in tail:
                os.write(line.write_fd, b"x")
                answered = True
            elif end is None and not answered and b"for more? " in tail:
                os.write(line.write_fd, b"N")
                answered = True
    return received, last - first


def door_output(program, kind):
    """One run of `program` (a command, its environment and the end it
    shows) on a new line of `kind`: bytes, seconds, processor seconds."""
    command, env, end = program
    line = Line(kind)
    proc, said_r = start_door(command, line, env, console=False)
    received, seconds = read_until_end(line, said_r, end)
    status = os.wait4(proc.pid, 0)
    os.close(said_r)
    return received, seconds, cpu_of(status)


def cat_output(path, kind):
    line = Line(kind)
    out = line.stdout if kind == "pipe" else line.door_fd
    proc = subprocess.Popen(["cat", path], stdout=out, stdin=subprocess.DEVNULL,
                            pass_fds=line.pass_fds)
    line.started()
    received, seconds = read_until_end(line, os.open(os.devnull, os.O_RDONLY))
    status = os.wait4(proc.pid, 0)
    return received, seconds, cpu_of(status)


def syscalls(command_output):
    """The count of `perf stat -x,` or the total of an strace -c summary."""
    for row in command_output.splitlines():
        if "raw_syscalls:sys_enter" in row:
            return int(row.split(",")[0])
        parts = row.split()
        if parts and parts[-1] == "total":
            return int(parts[3])  # % time, seconds, usecs/call, calls
    return 0


def counter(trace):
    """perf counts system calls without slowing the program down; strace
    stops it at every call, which changes how its output gathers."""
    if shutil.which("perf") and subprocess.run(
            ["perf", "stat", "-e", "raw_syscalls:sys_enter", "true"], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0:
        return ("perf", "stat", "-e", "raw_syscalls:sys_enter", "-x,", "-o", trace)
    return ("strace", "-f", "-c", "-o", trace)


def uses_perf():
    return counter("x")[0] == "perf"


def door_calls(config, path):
    trace = tempfile.mktemp(prefix="line-bench-strace-")
    line = Line("socketpair")
    proc, said_r = start_probe(config, line, "display " + path, wrapper=counter(trace))
    read_until_end(line, said_r)
    proc.wait()
    with open(trace) as f:
        total = syscalls(f.read())
    os.unlink(trace)
    return total


def cat_calls(path):
    trace = tempfile.mktemp(prefix="line-bench-strace-")
    line = Line("socketpair")
    proc = subprocess.Popen(list(counter(trace)) + ["cat", path], stdout=line.door_fd,
                            pass_fds=line.pass_fds)
    line.started()
    while line.read():
        pass
    proc.wait()
    with open(trace) as f:
        total = syscalls(f.read())
    os.unlink(trace)
    return total


def calls_per_mb(count, work, size):
    """System calls of a display of `size` bytes and of one half as big:
    what start-up and end cost, what each MB of output adds, and the
    whole per MB of the larger one."""
    paths = []
    for n in (size // 2, size):
        path = os.path.join(work, "CALLS%d.ANS" % n)
        with open(path, "wb") as f:
            f.write(ansi_file(n))
        paths.append(path)
    half, whole = (statistics.median(count(p) for _ in range(3)) for p in paths)
    per_mb = (whole - half) * 1048576 / (size - size // 2)
    return whole - per_mb * size / 1048576, per_mb, whole * 1048576 / size


def measure_idle(pid, seconds=10.0):
    cpu0, runs0 = task_figures(pid)
    time.sleep(seconds)
    cpu1, runs1 = task_figures(pid)
    return (cpu1 - cpu0) / seconds * 100, (runs1 - runs0) / seconds


def wait_for(fd, needle, limit=10):
    seen = b""
    end = time.monotonic() + limit
    while needle not in seen:
        ready, _, _ = select.select([fd], [], [], max(0, end - time.monotonic()))
        if not ready:
            raise SystemExit("did not see %r" % needle)
        seen += os.read(fd, 65536)
    return seen


def door_idle(config):
    line = Line("socketpair")
    proc, said_r = start_probe(config, line, "getc")
    wait_for(said_r, b"READY")
    time.sleep(1)  # past the start-up
    cpu, wakes = measure_idle(proc.pid)
    os.write(line.write_fd, b"x")
    proc.wait()
    return cpu, wakes


def sleep_idle():
    proc = subprocess.Popen(["sleep", "30"])
    time.sleep(0.5)
    cpu, wakes = measure_idle(proc.pid)
    proc.kill()
    proc.wait()
    return cpu, wakes


def echo_latency(config, keys=200):
    """Median and 99th percentile of keystroke to echo, and the times the
    flusher thread ran while the keys were echoed."""
    line = Line("socketpair")
    proc, said_r = start_probe(config, line, "|".join(["gets 60"] * (keys // 50 + 1)))
    wait_for(said_r, b"READY")
    sock = line._keep[0]
    sock.setblocking(True)
    time.sleep(0.5)
    while select.select([sock], [], [], 0.2)[0]:
        sock.recv(65536)  # whatever start-up sent
    samples = []
    _, flusher_before = task_figures(proc.pid, "line-flusher")
    for i in range(keys):
        if i % 50 == 49:
            sock.send(b"\r")
            time.sleep(0.05)
            while select.select([sock], [], [], 0.05)[0]:
                sock.recv(65536)
            continue
        start = time.monotonic()
        sock.send(b"a")
        got = b""
        while b"a" not in got:
            got += sock.recv(65536)
        samples.append((time.monotonic() - start) * 1e6)
    _, flusher_after = task_figures(proc.pid, "line-flusher")
    proc.kill()
    proc.wait()
    samples.sort()
    return (statistics.median(samples), samples[int(len(samples) * 0.99) - 1], len(samples),
            flusher_after - flusher_before)


def spread(values, fmt):
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values), min(values),
                                                   max(values))


def output_table(config, work, size):
    """Each program next to cat, in interleaved pairs."""
    path = os.path.join(work, "SHOW.ANS")
    with open(path, "wb") as f:
        f.write(ansi_file(size))
    cake_work = os.path.join(work, "cakeday")
    cake_config = make_cakeday(BUILD, cake_work, size)
    programs = [
        ("CAKEDAY, UART", ([CAKEDAY, cake_config], {"DOOR_FOSSIL": "0"}, CAKEDAY_END)),
        ("CAKEDAY, FOSSIL", ([CAKEDAY, cake_config], {"DOOR_FOSSIL": "1"}, CAKEDAY_END)),
        ("door_display_file", ([PROBE, config], {"DOOR_PROBE_STEPS": "display " + path}, None)),
    ]
    print("output: %.1f MB, %d interleaved pairs with cat; medians (spread)" % (size / 1048576,
                                                                                 ROUNDS))
    print("  %-10s %-18s %18s %18s %20s %18s" % ("line", "program", "MB/s", "x slower than cat",
                                                 "us of CPU per byte", "x cat's CPU"))
    for kind in ("socketpair", "pipe", "pty"):
        figures = {name: [] for name, _ in programs}
        cats = []
        for _ in range(ROUNDS):
            for name, program in programs:
                door = door_output(program, kind)
                cat = cat_output(path, kind)
                cats.append(cat)
                figures[name].append((door, cat))
        for name, _ in programs:
            pairs = figures[name]
            rates = [got / secs / 1e6 for (got, secs, _), _ in pairs]
            slower = [(cgot / csecs) / (got / secs) for (got, secs, _), (cgot, csecs, _) in pairs]
            per_byte = [cpu * 1e6 / got for (got, _, cpu), _ in pairs]
            cpu_ratio = [cpu / max(ccpu, 1e-6) for (_, _, cpu), (_, _, ccpu) in pairs]
            print("  %-10s %-18s %18s %18s %20s %18s" % (
                kind, name, spread(rates, "%.1f"), spread(slower, "%.0f"),
                spread(per_byte, "%.4f"), spread(cpu_ratio, "%.0f")))
        crates = [got / secs / 1e6 for got, secs, _ in cats]
        cper = [cpu * 1e6 / got for got, _, cpu in cats]
        print("  %-10s %-18s %18s %18s %20s" % (kind, "cat", spread(crates, "%.0f"), "",
                                                spread(cper, "%.4f")))


def main():
    for program in (PROBE, CAKEDAY):
        if not os.path.exists(program):
            raise SystemExit("build the suite first: %s is missing" % program)
    work = tempfile.mkdtemp(prefix="line-bench-")
    config = make_bbs(work)
    size = int(MEGABYTES * 1048576)
    output_table(config, work, size)
    if shutil.which("strace") or shutil.which("perf"):
        # strace stops the program at every call, which slows a door and
        # changes how its output gathers: without perf, a smaller file.
        counted = size if uses_perf() else min(size, 1048576)
        door = calls_per_mb(lambda p: door_calls(config, p), work, counted)
        cat = calls_per_mb(cat_calls, work, counted)
        print("system calls on a socketpair (%s, %.1f MB file): start-up and end, per MB of "
              "output, whole per MB" % ("perf" if uses_perf() else "strace", counted / 1048576))
        print("  door %6.0f %8.0f %8.0f" % door)
        print("  cat  %6.0f %8.0f %8.0f" % cat)
    else:
        print("system calls: strace not installed (tools/install-deps.sh)")
    cpu, wakes = door_idle(config)
    scpu, swakes = sleep_idle()
    print("idle 10 s: door %.4f%% of a core, %.1f wake-ups/s; sleep %.4f%%, %.1f wake-ups/s" %
          (cpu, wakes, scpu, swakes))
    wall, used, runs = pagewave_idle_cpu.chat_idle(BUILD, 10)
    print("idle 10 s: PAGEWAVE split-screen chat %.4f%% of a core, %.1f wake-ups/s" %
          (100.0 * used / wall, runs / wall))
    median, p99, keys, flusher = echo_latency(config)
    print("keystroke to echo (socketpair): median %.0f us, 99th percentile %.0f us; "
          "the flusher ran %d times in %d echoes" % (median, p99, flusher, keys))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
