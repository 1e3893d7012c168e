#!/usr/bin/python3
"""RELINER on a terminal: the status screen as a terminal emulator (pyte)
shows it, header data that cannot act on the terminal, the terminal modes
put back at exit, and a key at the console that stops the walk.

Usage: terminal_test.py path/to/reliner"""
import os
import struct
import subprocess
import sys
import tempfile
import termios
import tty
import unittest

import pyte

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testkit"))
import pty_run  # noqa: E402

RELINER = None


def header(number, offset, length, subject=b"Test subject", sender=b"Ann Walker"):
    h = bytearray(1024)
    h[0:len(sender)] = sender
    h[61:64] = b"All"
    h[122:122 + len(subject)] = subject
    h[264:278] = b"12/21/96 23:59"
    h[295:299] = struct.pack("<I", offset)
    h[299:303] = struct.pack("<I", length)
    h[303:307] = struct.pack("<i", number)
    return bytes(h)


def make_conference(root, texts, subjects=None):
    os.makedirs(os.path.join(root, "MWORK"))
    headers, offset = [], 0
    for i, t in enumerate(texts):
        subject = subjects[i] if subjects else b"Test subject"
        headers.append(header((i + 1) * 10, offset, len(t), subject))
        offset += len(t)
    with open(os.path.join(root, "MWORK", "M0001.HDR"), "wb") as f:
        f.write(b"".join(headers))
    with open(os.path.join(root, "MWORK", "M0001.TXT"), "wb") as f:
        f.write(b"".join(texts))
    cfg = os.path.join(root, "RELINER.CFG")
    with open(cfg, "w") as f:
        f.write("NODE1MAINDIRECTORY=%s\n" % root)
    return cfg


def run_on_pty(cfg, prepare=None):
    """Runs reliner on a pseudo-terminal; returns (exit code, output bytes,
    slave modes after exit)."""
    return pty_run.run_on_pty([RELINER, cfg, "1"], prepare=prepare)


def screen_of(out):
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    stream.feed(out)
    return screen


class StatusScreen(unittest.TestCase):
    def test_layout_colours_and_safe_fields(self):
        with tempfile.TemporaryDirectory() as root:
            texts = [b"Hello all\r\x00", b"x" * 80 + b"\r\x00", b"bye\x00"]
            # The last subject tries to clear the screen and carries a code
            # page 437 letter.
            subjects = [b"First", b"Second", b"\x1b[2JCaf\x82 talk"]
            cfg = make_conference(root, texts, subjects)
            code, out, modes = run_on_pty(cfg)
            self.assertEqual(code, 0, out)
            s = screen_of(out)
            rows = [line.rstrip() for line in s.display]
            self.assertEqual(rows[0], "")
            self.assertEqual(rows[1], "■ RELINER v1.1 for TriBBS 10.0 - Message Line Fixer")
            self.assertTrue(rows[2].startswith("■ Rewraps lines over 72 characters"))
            self.assertEqual(rows[4], "3 physical messages in conference 1.")
            self.assertEqual(rows[6:14], [
                "From: Ann Walker",
                "To: All",
                "Subject: ←[2JCafé talk",
                "Date and Time: 12/21/96 23:59",
                "Message Number in Conference: 30",
                "Physical Message Number: 3",
                "Message Length: 4",
                "Message Fixup : -> Line Length Fixup Not Needed",
            ])
            # Label yellow, ": " white, value light magenta, outcome light cyan.
            row = s.buffer[6]
            self.assertEqual((row[0].fg, row[0].bold), ("brown", True))
            self.assertEqual((row[4].fg, row[4].bold), ("white", True))
            self.assertEqual((row[6].fg, row[6].bold), ("magenta", True))
            fixup = s.buffer[13]
            self.assertEqual((fixup[19].fg, fixup[19].bold), ("cyan", True))
            self.assertEqual((s.buffer[1][0].fg, s.buffer[1][2].fg), ("magenta", "cyan"))
            # The only clear-screen is the program's own.
            self.assertEqual(out.count(b"\x1b[2J"), 1)
            # Key-at-a-time mode is undone at exit.
            self.assertTrue(modes[3] & termios.ICANON and modes[3] & termios.ECHO)

    def test_error_in_red_with_bell(self):
        with tempfile.TemporaryDirectory() as root:
            cfg = os.path.join(root, "NONE.CFG")
            code, out, _ = run_on_pty(cfg)
            self.assertEqual(code, 2)
            self.assertIn(b"\a", out)
            s = screen_of(out)
            rows = [line.rstrip() for line in s.display]
            self.assertIn('No "NODE1MAINDIRECTORY" in configuration file!', rows)
            r = rows.index('No "NODE1MAINDIRECTORY" in configuration file!')
            self.assertEqual(s.buffer[r][0].fg, "red")

    def test_large_conference_is_not_drawn_per_message(self):
        with tempfile.TemporaryDirectory() as root:
            count = 5000
            cfg = make_conference(root, [b"line %d\x00" % i for i in range(count)])
            code, out, _ = run_on_pty(cfg)
            self.assertEqual(code, 0)
            # One status block is some 700 bytes; drawn for every message it
            # would be megabytes.
            self.assertLess(len(out), count * 100)
            rows = [line.rstrip() for line in screen_of(out).display]
            self.assertIn("Physical Message Number: %d" % count, rows)


class ClosedOutput(unittest.TestCase):
    def test_reader_going_away_does_not_end_the_job(self):
        with tempfile.TemporaryDirectory() as root:
            count = 3000  # a log well past what a pipe holds
            texts = [b"x" * 80 + b"\x00"] + [b"line %d\x00" % i for i in range(count - 1)]
            cfg = make_conference(root, texts)
            read_end, write_end = os.pipe()
            os.close(read_end)  # nobody reads the log
            # subprocess puts SIGPIPE back to its default for the child.
            code = subprocess.call([RELINER, cfg, "1"], stdout=write_end,
                                   stdin=subprocess.DEVNULL)
            os.close(write_end)
            self.assertEqual(code, 0)
            with open(os.path.join(root, "MWORK", "M0001.TXT"), "rb") as f:
                self.assertTrue(f.read().startswith(b"x" * 72 + b"\r" + b"x" * 8 + b"\x00"))


class KeyStop(unittest.TestCase):
    def test_key_waiting_stops_the_walk_and_keeps_every_message(self):
        with tempfile.TemporaryDirectory() as root:
            texts = [b"needs " + b"x" * 80 + b"\x00", b"fine\x00", b"y" * 90 + b"\x00"]
            cfg = make_conference(root, texts)

            def key_waiting(master, slave):
                tty.setcbreak(slave)  # a key already typed, as at a DOS prompt
                os.write(master, b"q")

            code, out, _ = run_on_pty(cfg, key_waiting)
            self.assertEqual(code, 0, out)
            rows = [line.rstrip() for line in screen_of(out).display]
            self.assertIn("Walk stopped by a key after 0 messages; 3 copied unchanged.", rows)
            with open(os.path.join(root, "MWORK", "M0001.TXT"), "rb") as f:
                self.assertEqual(f.read(), b"".join(texts))
            with open(os.path.join(root, "MWORK", "M0001.BTX"), "rb") as f:
                self.assertEqual(f.read(), b"".join(texts))
            with open(os.path.join(root, "MWORK", "M0001.HDR"), "rb") as f:
                self.assertEqual(len(f.read()), 3 * 1024)


if __name__ == "__main__":
    RELINER = sys.argv.pop(1)
    unittest.main(verbosity=2)
