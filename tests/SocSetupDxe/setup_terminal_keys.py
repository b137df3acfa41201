#!/usr/bin/env python3
"""The setup page without --keys answers a person at the terminal: vp runs on
a pseudo-terminal, the page waits for the typed keys (well past a second),
follows them into a form and leaves on Esc.

    setup_terminal_keys.py VP SOURCE_DIR WORKDIR
"""
import os
import shutil
import sys
import time

SOURCE = sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tests", "Tools", "VpCli"))
from interactive_keys import Session, check  # noqa: E402

DOWN, ENTER, ESC = b"\x1b[B", b"\r", b"\x1b"


def setup_profile(work):
    """The README's board: the default profile on a processor the page runs on."""
    with open(os.path.join(SOURCE, "VirtualPlatform", "Profiles", "default.profile")) as default:
        text = default.read()
    text = text.replace("cpu.family = 0x1F\n", "cpu.family = 0x17\n").replace("cpu.model = 0x01\n", "cpu.model = 0x98\n")
    text += ("\n[soc_setup]\n\n[cpuid]\nleaf = 0xBACCD00B\nsubleaf = 2\nebx = 1\n"
             "\n[msr]\naddress = 0xC0010058\nvalue = 0xE0000021\n")
    path = os.path.join(work, "setup.profile")
    with open(path, "w") as out:
        out.write(text)
    return path


def main():
    vp, work = sys.argv[1], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    s = Session([vp, "run", "--profile", setup_profile(work), "SocSetupDxe", "@setup"])
    at = s.expect("Controller Hub Common Options")
    # A person takes a moment before the first key.
    pause = time.monotonic() + 2.5
    while time.monotonic() < pause:
        s.read(0.2)
    check(b"setup: left" not in s.seen, s, "the page left before a key was typed")
    s.type(DOWN * 4 + ENTER)
    s.expect("SATA Configuration Options", at)
    s.type(ESC)
    time.sleep(0.5)
    s.type(ESC)
    s.expect("setup: left")
    check(s.finish() == 0, s, "the setup run failed")
    check(b"no key typed at the terminal" not in s.seen, s, "the typed keys did not reach the page")
    print("setup_terminal_keys: the page answered the terminal")


if __name__ == "__main__":
    main()
