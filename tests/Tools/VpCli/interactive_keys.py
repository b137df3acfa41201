#!/usr/bin/env python3
"""A person at a terminal answers vp's prompts: vp runs on a pseudo-terminal
with no --keys, sees the console as it is drawn, and reads the typed keys
(escape sequences of function keys included). The terminal's settings are
back as they were when vp ends.

    interactive_keys.py VP WORKDIR
"""
import os
import select
import shutil
import subprocess
import sys
import termios
import time

DEADLINE_S = 120


class Session:
    def __init__(self, args):
        self.master, self.slave = os.openpty()
        self.before = termios.tcgetattr(self.slave)
        self.proc = subprocess.Popen(args, stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                     close_fds=True)
        self.seen = b""
        self.start = time.monotonic()

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.seen += data
        return bool(data)

    def expect(self, text, after=0):
        """Waits until `text` shows after offset `after`; returns where it ends."""
        needle = text.encode()
        while True:
            at = self.seen.find(needle, after)
            if at >= 0:
                return at + len(needle)
            if time.monotonic() - self.start > DEADLINE_S:
                self.fail("never showed %r" % text)
            if not self.read(0.5) and self.proc.poll() is not None:
                self.fail("ended before showing %r" % text)

    def type(self, data):
        os.write(self.master, data)

    def finish(self):
        while self.proc.poll() is None:
            if time.monotonic() - self.start > DEADLINE_S:
                self.fail("did not end")
            self.read(0.2)
        while self.read(0.1):
            pass
        after = termios.tcgetattr(self.slave)
        os.close(self.slave)
        os.close(self.master)
        if after != self.before:
            self.fail("the terminal settings were not restored")
        return self.proc.returncode

    def fail(self, why):
        if self.proc.poll() is None:
            self.proc.kill()
        sys.stdout.write(self.seen.decode(errors="replace"))
        sys.exit("interactive_keys: " + why)


def check(condition, session, why):
    if not condition:
        session.fail(why)


def main():
    vp, work = sys.argv[1], sys.argv[2]
    esp = os.path.join(work, "esp")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(esp)
    with open(os.path.join(esp, "FLASH.EFI"), "wb") as stand_in:
        stand_in.write(b"M" * 512)
    subprocess.run([vp, "image", "build", "--out", os.path.join(esp, "demo.bin"), "--size", "0x1000000",
                    "--model", "KVO-DT1", "--version", "KVO.DT1.0103"], check=True, stdout=subprocess.DEVNULL)

    # Paging through the usage text, one key per page.
    s = Session([vp, "flash", "--volume", "FS0=" + esp, "--", "-h"])
    at = s.expect("Press a key to continue")
    pages = 0
    while s.seen.find(b"Questions and feedback", at) < 0:
        s.type(b" ")
        pages += 1
        check(pages < 20, s, "the usage text never ended")
        while s.read(0.3):
            pass
        next_prompt = s.seen.find(b"Press a key to continue", at)
        at = next_prompt + 1 if next_prompt >= 0 else at
    check(s.finish() == 0, s, "the usage run failed")
    check(b"give the keys with --keys" not in s.seen, s, "a typed key was not taken")

    # The confirmation answered at the terminal: the flash runs to its reboot.
    s = Session([vp, "flash", "--volume", "FS0=" + esp, "--summary", "--", "demo.bin", "-u"])
    s.expect("Do you want to flash BIOS? (Y/N)")
    s.type(b"y")
    s.expect("boot ended: cold reset (flash complete (16h): reboot)")
    check(s.finish() == 0, s, "the flash failed")
    check(b"part against demo.bin: equal outside the protected regions" in s.seen, s, "the image was not written")

    # A polled key, then a function key (an escape sequence) through the key event.
    s = Session([vp, "run", "KeyWaitDxe"])
    s.expect("Press a key (polled)")
    s.type(b"a")
    s.expect("Press a key (event)")
    s.type(b"\x1b[15~")
    s.expect("event: scan 15 char 0")
    check(s.finish() == 0, s, "the key driver failed")
    check(b"polled: scan 0 char 97" in s.seen, s, "the polled key was lost")

    # Nobody types: a wait on the key event and a polling loop each end with a message, never hang.
    for args, wait in (([vp, "flash", "--volume", "FS0=" + esp, "--", "-h"], "WaitForEvent on ConIn.WaitForKey"),
                       ([vp, "run", "KeyWaitDxe"], "ConIn.ReadKeyStroke")):
        s = Session(args)
        s.expect(wait + ": no key typed at the terminal for")
        check(s.finish() != 0, s, "a run that nobody answered reported success")
        check(b"none was typed" in s.seen, s, "vp did not say why the run ended")
    print("interactive_keys: all sessions passed")


if __name__ == "__main__":
    main()
