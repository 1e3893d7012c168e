"""What the door benchmarks share: a one-node TriBBS tree with a caller's
TRIBBS.SYS, as a BBS leaves it before starting a door, and an ANSI file to
show."""
import os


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
