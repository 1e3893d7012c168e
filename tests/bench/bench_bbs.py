"""What the door benchmarks share: a one-node TriBBS tree with a caller's
TRIBBS.SYS, as a BBS leaves it before starting a door, an ANSI file to show,
CAKEDAY's sample BBS with a greet file, and the processor time and wake-ups
of a running program from the scheduler's own counts."""
import os
import subprocess


def make_bbs(work, ansi=True):
    """DOOR.CFG and node1/TRIBBS.SYS (Carol Stone at 38400 bps) under `work`;
    returns the path of DOOR.CFG."""
    os.makedirs(os.path.join(work, "node1"))
    with open(os.path.join(work, "DOOR.CFG"), "w") as f:
        f.write("TRIBBS\r\n%s/node1\r\nBench BBS\r\nSysop\r\n0\r\n" % work)
    drop = ["2", "Carol Stone", "X", "50", "N", "Y" if ansi else "N", "60", "1", "1", "1", "1",
            "1", "38400", "38400", "Y", "Y", "Bench BBS", "Sysop", "Carol"]
    with open(os.path.join(work, "node1", "TRIBBS.SYS"), "w") as f:
        f.write("".join(l + "\r\n" for l in drop))
    return os.path.join(work, "DOOR.CFG")


def ansi_file(size):
    """Coloured 79-character lines, CR LF ended, as ANSI art is stored."""
    out = bytearray()
    line = 0
    while len(out) < size:
        text = ("\x1b[1;%dm" % (31 + line % 7)) + ("%05d " % line) + "=" * 60 + "\x1b[0m\r\n"
        out += text.encode()
        line += 1
    return bytes(out[:size])


def greet_file(size):
    """A coloured birthday greeting for CAKEDAY: @Xbf colour codes and the
    caller's first name (@FIRST@) on 79-character lines, CR LF ended."""
    out = bytearray()
    line = 0
    while len(out) < size:
        text = "@X0%X%05d Happy birthday, @FIRST@! " % (9 + line % 7, line) + "=" * 44 + "\r\n"
        out += text.encode()
        line += 1
    return bytes(out[:size])


def make_cakeday(build, work, size):
    """mkbbs's sample BBS under `work` (the caller on node 1, Carol, has her
    birthday today) with a greet file of `size` bytes; returns the path of
    CAKEDAY.CFG."""
    subprocess.run([os.path.join(build, "bin", "mkbbs"), "--now=now", "--nodes=1", "--users=4",
                    work], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "CAKEDAY.ANS"), "wb") as f:
        f.write(greet_file(size))
    return os.path.join(work, "CFG", "CAKEDAY.CFG")


def task_figures(pid, name=None):
    """Processor seconds and times run (each a wake-up or a preemption) of
    every thread of `pid`, or of its threads called `name`, from
    /proc/PID/task/*/schedstat: nanoseconds, where /proc/PID/stat counts
    clock ticks of 10 ms."""
    cpu_ns = runs = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            if name is not None:
                with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                    if f.read().strip() != name:
                        continue
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                fields = f.read().split()
        except OSError:
            continue  # the thread ended
        cpu_ns += int(fields[0])
        runs += int(fields[2])
    return cpu_ns / 1e9, runs
