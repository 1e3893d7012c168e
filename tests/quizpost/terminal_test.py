#!/usr/bin/python3
"""QUIZPOST on a terminal, as a terminal emulator (pyte) shows it: the
cleared screen with the title and the caller line, a caller name from the
user record that cannot act on the terminal, and a message with its bell.

Usage: terminal_test.py path/to/quizpost path/to/mkbbs"""
import os
import subprocess
import sys
import tempfile
import unittest

import pyte

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testkit"))
import pty_run  # noqa: E402

QUIZPOST = None
MKBBS = None
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"

FRAME = "■" * 62


def make_sample(root):
    subprocess.run([MKBBS, "--drive=D", "--now=2026-03-07T22:15", root], check=True,
                   env=dict(os.environ, TZ="UTC"), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def run_on_pty(root, config):
    env = dict(os.environ, TZ="UTC", DOS_DRIVE_D=root, LD_PRELOAD=FAKETIME,
               FAKETIME="@2026-03-07 22:20:00", NO_FAKE_STAT="1",
               ASAN_OPTIONS="verify_asan_link_order=0")
    code, out, _ = pty_run.run_on_pty([QUIZPOST, config], env=env)
    return code, out


def screen_of(out):
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    stream.feed(b"old text the clear must remove\r\n" * 10)
    stream.feed(out)
    return [line.rstrip() for line in screen.display]


def whoson_name(root, node):
    with open(os.path.join(root, "MWORK", "WHOSON.DAT"), "rb") as f:
        f.seek((node - 1) * 4096)
        return f.read(61).split(b"\0")[0]


class TerminalScreen(unittest.TestCase):
    def test_title_and_caller_line(self):
        with tempfile.TemporaryDirectory() as root:
            make_sample(root)
            name = whoson_name(root, 1).decode("latin-1")
            code, out = run_on_pty(root, os.path.join(root, "CFG", "QUIZPOST.CFG"))
            self.assertEqual(code, 0, out)
            rows = screen_of(out)
            self.assertEqual(rows[0], FRAME)
            self.assertEqual(rows[1], "■ QuizPost 3.0 for TriBBS 10.0" + " " * 31 + "■")
            self.assertEqual(rows[2], "■ Posts questionnaire answers to a message conference" +
                             " " * 8 + "■")
            self.assertEqual(rows[3], FRAME)
            self.assertEqual(rows[4], "")
            self.assertEqual(rows[5], name + " was on node #1.")
            self.assertEqual(rows[6:], [""] * 19)

    def test_name_from_the_user_record_cannot_act_on_the_terminal(self):
        with tempfile.TemporaryDirectory() as root:
            make_sample(root)
            name = whoson_name(root, 1)
            users = os.path.join(root, "MWORK", "USERS.DAT")
            with open(users, "r+b") as f:
                data = f.read()
                at = next(i for i in range(0, len(data), 1024)
                          if data[i:i + 61].split(b"\0")[0] == name)
                f.seek(at)
                f.write(b"\x1b[2J\x1b[31mCaf\x82 \x07Owner\0")
            code, out = run_on_pty(root, os.path.join(root, "CFG", "QUIZPOST.CFG"))
            self.assertEqual(code, 0, out)
            self.assertNotIn(b"\x1b[2J\x1b[31m", out.split(b"\x1b[2J", 1)[1])
            rows = screen_of(out)
            self.assertEqual(rows[5], "←[2J←[31mCafé •Owner was on node #1.")

    def test_message_rings_the_bell(self):
        with tempfile.TemporaryDirectory() as root:
            make_sample(root)
            config = os.path.join(root, "CFG", "NODE9.CFG")
            with open(config, "w") as f:
                f.write("NODE=9\r\nNODE1MAINDIRECTORY=D:\\\r\n")
            code, out = run_on_pty(root, config)
            self.assertEqual(code, 13)
            self.assertIn(b"\a", out)
            rows = screen_of(out)
            self.assertEqual(rows[6], "Node #9 has no record in WHOSON.DAT")


if __name__ == "__main__":
    QUIZPOST = sys.argv.pop(1)
    MKBBS = sys.argv.pop(1)
    unittest.main()
