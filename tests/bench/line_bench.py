#!/usr/bin/env python3
"""The door's caller line against its peers, from one run (each output
figure the median of three):

  output   an ANSI file shown by door_display_file to a caller on a
           socketpair, a pipe (DOOR_COM1=stdio) and a pseudo-terminal, next
           to `cat` of the same file into the same kind of line: bytes per
           second and processor time per byte;
  calls    system calls of that display on a socketpair (perf stat, or
           strace -c where perf cannot count) at two sizes: what start-up
           and end cost, what each MB of output adds, and the whole per MB,
           next to `cat`;
  idle     a door waiting for a key for 10 s: processor time and wake-ups
           (context switches) per second, next to `sleep`;
  echo     keystroke-to-echo latency through a socketpair (door_gets).

The door is the test helper door_input_probe started from a TRIBBS.SYS as a
BBS starts a door, with the sysop's console on a pseudo-terminal that is read
as fast as it is drawn. Not run by CTest.

Usage: tests/bench/line_bench.py [build-dir] [megabytes]   (or tools/bench.sh)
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

from bench_bbs import ansi_file, make_bbs

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
MEGABYTES = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
PROBE = os.path.join(BUILD, "tests", "bin", "door_input_probe")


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


def start_door(config, line, steps, console=True, wrapper=()):
    env = dict(os.environ, DOOR_COM1=line.env, DOOR_PROBE_STEPS=steps)
    master = None
    if console:
        master, slave = pty.openpty()
        env["DOOR_CONSOLE"] = os.ttyname(slave)
        drain(master)
    else:
        env["DOOR_CONSOLE"] = "none"
    said_r, said_w = os.pipe()
    out = line.stdout if line.stdout is not None else said_w
    proc = subprocess.Popen(list(wrapper) + [PROBE, config], env=env, stdin=line.stdin
                            if line.stdin is not None else subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.DEVNULL, pass_fds=line.pass_fds,
                            start_new_session=True)
    os.close(said_w)
    if console:
        os.close(slave)
    line.started()
    return proc, said_r


def read_until_end(line, said_r):
    """Reads the caller's side until the door is gone; answers the first
    more-prompt with N. Returns (bytes, seconds from the first byte)."""
    received = 0
    tail = b""
    answered = False
    first = None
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
            if first is None:
                first = time.monotonic()
            last = time.monotonic()
            received += len(chunk)
            tail = (tail + chunk)[-64:]
            if not answered and b"for more? " in tail:
                os.write(line.write_fd, b"N")
                answered = True
    return received, last - first


def door_output(config, path, kind):
    line = Line(kind)
    proc, said_r = start_door(config, line, "display " + path)
    received, seconds = read_until_end(line, said_r)
    status = os.wait4(proc.pid, 0)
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
    proc, said_r = start_door(config, line, "display " + path, wrapper=counter(trace))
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


def proc_figures(pid):
    """Processor seconds and context switches of every thread of `pid`."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for row in f:
                if row.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(row.split()[1])
    return cpu, switches


def measure_idle(pid, seconds=10.0):
    cpu0, sw0 = proc_figures(pid)
    time.sleep(seconds)
    cpu1, sw1 = proc_figures(pid)
    return (cpu1 - cpu0) / seconds * 100, (sw1 - sw0) / seconds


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
    proc, said_r = start_door(config, line, "getc")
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
    line = Line("socketpair")
    proc, said_r = start_door(config, line, "|".join(["gets 60"] * (keys // 50 + 1)))
    wait_for(said_r, b"READY")
    sock = line._keep[0]
    sock.setblocking(True)
    time.sleep(0.5)
    while select.select([sock], [], [], 0.2)[0]:
        sock.recv(65536)  # whatever start-up sent
    samples = []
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
    proc.kill()
    proc.wait()
    samples.sort()
    return statistics.median(samples), samples[int(len(samples) * 0.99) - 1]


def main():
    if not os.path.exists(PROBE):
        raise SystemExit("build the tests first: %s is missing" % PROBE)
    work = tempfile.mkdtemp(prefix="line-bench-")
    config = make_bbs(work)
    size = int(MEGABYTES * 1048576)
    path = os.path.join(work, "SHOW.ANS")
    with open(path, "wb") as f:
        f.write(ansi_file(size))
    print("output: %.1f MB ANSI file (door_display_file, console attached) vs cat" % MEGABYTES)
    print("  %-11s %14s %14s %12s %12s" % ("line", "door MB/s", "cat MB/s", "door us/B",
                                           "cat us/B"))
    # The median of three runs each: on a shared machine one run can lose
    # half its speed to a neighbour.
    for kind in ("socketpair", "pipe", "pty"):
        runs = [door_output(config, path, kind) for _ in range(3)]
        cats = [cat_output(path, kind) for _ in range(3)]
        rate = statistics.median(got / secs / 1e6 for got, secs, _ in runs)
        crate = statistics.median(got / secs / 1e6 for got, secs, _ in cats)
        cpu = statistics.median(cpu for _, _, cpu in runs)
        ccpu = statistics.median(cpu for _, _, cpu in cats)
        print("  %-11s %14.2f %14.2f %12.4f %12.4f" % (kind, rate, crate, cpu * 1e6 / size,
                                                      ccpu * 1e6 / size))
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
    print("idle 10 s: door %.3f%% of a core, %.1f wake-ups/s; sleep %.3f%%, %.1f wake-ups/s" %
          (cpu, wakes, scpu, swakes))
    median, p99 = echo_latency(config)
    print("keystroke to echo (socketpair): median %.0f us, 99th percentile %.0f us" % (median, p99))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
