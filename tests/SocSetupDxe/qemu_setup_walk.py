#!/usr/bin/env python3
"""The processor setup page in the firmware's own setup browser, on QEMU with OVMF.

Boot 1: the shell loads the test platform driver and SocSetupDxe and leaves for
the front page; keys (QMP send-key) open the device manager, the "KVO ZYK" form
set, "CPU Common Options", then "Controller Hub Common Options" and its SATA
form, where "SATA Controller" is set to Enabled and saved with F10. The machine
is then reset. Boot 2: the shell dumps "KvoSetup" to the console and to a file
on the disk image, which is read back here: the byte at offset 226 must be the
saved one.

    qemu_setup_walk.py EFI_DIR OUT_DIR [--cpu CPU]

OUT_DIR keeps the artefacts: serial and debug logs of both boots, the screens
seen on the way (text) and the page's screenshot (page.png, or page.ppm).
Exit status: 0 pass, 1 fail, 77 when QEMU, OVMF, mtools or the build is missing.
"""
import argparse
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCH = os.path.join(HERE, "..", "qemu", "launch.sh")

VARIABLE_GUID = "3A997502-647A-4C82-998E-52EF9486A247"
SATA_CONTROLLER_OFFSET = 226
SATA_MODE_OFFSET = 228
SATA_MODE_AUTO = 15
SATA_ENABLED = 1
# Family 0x17, model 0x90 passes the page's processor gate. The emulated
# processor has no configuration-space window MSR (it reads 0), so the S3 save
# table's set-up reports an assertion, which returns only under a platform
# simulator (CPUID leaf 0xBACCD00B, subleaf 2, not empty). QEMU answers every
# leaf above its range with its highest basic leaf: for qemu64 that is leaf
# 0xD, empty without XSAVE, and the report would stop the boot. level=0xB
# makes it the topology leaf, whose subleaf 2 echoes the subleaf number: the
# machine then stands for the simulator.
DEFAULT_CPU = "qemu64,family=23,model=144,stepping=0,level=0xb"
BOOT_LIMIT = 240
KEY_QUIET = 0.6


class Screen:
    """Enough of a terminal to read what the firmware draws: text and, per
    cell, whether it has the black background the browser marks the selected
    line with (the rest of the page is drawn on grey)."""

    def __init__(self, rows=60, cols=200):
        self.rows, self.cols = rows, cols
        self.clear()
        self.row = self.col = 0
        self.bg = 0
        self.state = ""

    def clear(self):
        self.text = [[" "] * self.cols for _ in range(self.rows)]
        self.back = [[0] * self.cols for _ in range(self.rows)]

    def put(self, ch):
        if 0 <= self.row < self.rows and 0 <= self.col < self.cols:
            self.text[self.row][self.col] = ch
            self.back[self.row][self.col] = self.bg
        self.col += 1

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        if final == "H" or final == "f":
            self.row = (nums[0] if len(nums) > 0 and nums[0] else 1) - 1
            self.col = (nums[1] if len(nums) > 1 and nums[1] else 1) - 1
        elif final == "J":
            self.clear()
        elif final == "m":
            for n in nums or [0]:
                if n == 0:
                    self.bg = 0
                elif 40 <= n <= 47:
                    self.bg = n - 40

    def feed(self, data):
        for byte in data:
            ch = chr(byte)
            if self.state == "":
                if ch == "\x1b":
                    self.state = "esc"
                elif ch == "\r":
                    self.col = 0
                elif ch == "\n":
                    if self.row == self.rows - 1:
                        self.text = self.text[1:] + [[" "] * self.cols]
                        self.back = self.back[1:] + [[0] * self.cols]
                    else:
                        self.row += 1
                elif ch == "\b":
                    self.col = max(self.col - 1, 0)
                elif 32 <= byte < 127:
                    self.put(ch)
                elif byte >= 128:
                    self.put("#")
            elif self.state == "esc":
                self.state = "csi:" if ch == "[" else ("charset" if ch in "()" else "")
            elif self.state == "charset":
                self.state = ""
            else:
                if "@" <= ch <= "~":
                    self.csi(self.state[4:], ch)
                    self.state = ""
                else:
                    self.state += ch

    def lines(self):
        return ["".join(r).rstrip() for r in self.text]

    def dump(self):
        out = []
        for r, line in enumerate(self.lines()):
            if not line:
                continue
            selected = any(self.back[r][c] == 0 and self.text[r][c] != " " for c in range(self.cols))
            out.append(("> " if selected else "  ") + line)
        return "\n".join(out)

    def selected(self):
        """The selected line of the page's menu (the browser marks the
        prompt of a reference, the value of a question), without the
        reference's arrow, or ''."""
        for r in range(self.rows):
            if any(self.back[r][c] == 0 and self.text[r][c] != " " for c in range(self.cols)):
                return "".join(self.text[r]).strip().lstrip(">").strip()
        return ""

    def contains(self, text):
        return any(text in line for line in self.lines())


class Machine:
    """One QEMU run through launch.sh: its serial socket read into a Screen,
    its QMP socket for keys, screen dumps and reset."""

    def __init__(self, work, disk, vars_file, name, cpu, limit):
        self.work, self.name = work, name
        self.serial_path = os.path.join(work, name + ".sock")
        self.qmp_path = os.path.join(work, name + ".qmp")
        for p in (self.serial_path, self.qmp_path):
            if os.path.exists(p):
                os.unlink(p)
        args = ["bash", LAUNCH, "--disk", disk, "--vars", vars_file, "--limit", str(limit),
                "--serial", os.path.join(work, name + "-serial.log"),
                "--debugcon", os.path.join(work, name + "-debug.log"),
                "--qemu-log", os.path.join(work, name + "-qemu.log"),
                "--serial-socket", self.serial_path, "--qmp", self.qmp_path]
        if cpu:
            args += ["--qemu-arg", "-cpu", "--qemu-arg", cpu]
        self.launcher = subprocess.Popen(args)
        self.screen = Screen()
        self.lock = threading.Lock()
        self.last_output = time.monotonic()
        self.serial = self._connect(self.serial_path)
        threading.Thread(target=self._read, daemon=True).start()
        self.qmp = self._connect(self.qmp_path)
        self.qmp_file = self.qmp.makefile("rwb")
        self._qmp_read()  # greeting
        self.command("qmp_capabilities")

    def _connect(self, path):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.launcher.poll() is not None:
                raise RuntimeError("QEMU stopped before its sockets opened")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                return s
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("no socket " + path)

    def _read(self):
        while True:
            try:
                data = self.serial.recv(4096)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.screen.feed(data)
                self.last_output = time.monotonic()

    def _qmp_read(self):
        while True:
            line = self.qmp_file.readline()
            if not line:
                raise RuntimeError("QMP closed")
            reply = json.loads(line)
            if "event" not in reply:
                return reply

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.qmp_file.write(json.dumps(message).encode() + b"\n")
        self.qmp_file.flush()
        reply = self._qmp_read()
        if "error" in reply:
            raise RuntimeError("%s: %s" % (name, reply["error"]))
        return reply.get("return")

    def settle(self, limit=10.0):
        """Wait until the firmware has drawn nothing for a moment."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            with self.lock:
                quiet = time.monotonic() - self.last_output
            if quiet >= KEY_QUIET:
                return
            time.sleep(0.05)

    def key(self, qcode, expect=None, limit=60):
        """Press a key; with expect, wait until that text is on the screen
        (callbacks of the page run slowly on an emulated processor)."""
        if expect:
            with self.lock:
                self.screen.clear()
        self.command("send-key", keys=[{"type": "qcode", "data": qcode}])
        time.sleep(0.15)
        if expect:
            return self.wait_for(expect, limit)
        self.settle()
        return True

    def wait_for(self, text, limit):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            with self.lock:
                if self.screen.contains(text):
                    break
            if self.launcher.poll() is not None:
                return False
            time.sleep(0.1)
        else:
            return False
        self.settle()
        return True

    def snapshot(self):
        with self.lock:
            return self.screen.dump()

    def selected(self):
        with self.lock:
            return self.screen.selected()

    def finish(self, stopping, limit=30):
        """Let a stopping machine stop; any other is told to quit, so that
        the launcher still writes its logs."""
        try:
            self.launcher.wait(timeout=limit if stopping else 0.1)
        except subprocess.TimeoutExpired:
            try:
                self.command("quit")
            except (RuntimeError, OSError):
                pass
            try:
                self.launcher.wait(timeout=limit)
            except subprocess.TimeoutExpired:
                self.launcher.terminate()
                self.launcher.wait()
        for s in (self.serial, self.qmp):
            s.close()
        return self.launcher.returncode


class Walk:
    def __init__(self, out):
        self.out = out
        self.screens = open(os.path.join(out, "screens.txt"), "w")
        self.failures = []

    def record(self, machine, title):
        self.screens.write("==== %s\n%s\n" % (title, machine.snapshot()))
        self.screens.flush()

    def check(self, ok, what):
        print(("PASS: " if ok else "FAIL: ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def select(self, machine, prompt, limit=40):
        """Move the selection down until it is on the line that starts with prompt."""
        for _ in range(limit):
            if machine.selected().startswith(prompt):
                return True
            machine.key("down")
        if machine.selected().startswith(prompt):
            return True
        print("selected: %r" % machine.selected())
        self.record(machine, "looking for " + prompt)
        return False


def write_png(ppm_path, png_path):
    """PPM (P6, 8-bit) to PNG without outside tools."""
    with open(ppm_path, "rb") as f:
        data = f.read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    pixels = data[fields.end():]
    rows = b"".join(b"\x00" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def screenshot(machine, out, name):
    ppm = os.path.join(out, name + ".ppm")
    machine.command("screendump", filename=ppm)
    png = os.path.join(out, name + ".png")
    write_png(ppm, png)
    os.unlink(ppm)
    return png


def make_disk(path, files, startup):
    if os.path.exists(path):
        os.unlink(path)
    subprocess.run(["mkfs.fat", "-C", path, "16384"], check=True, stdout=subprocess.DEVNULL)
    folder = os.path.dirname(path)
    script = os.path.join(folder, "startup.nsh")
    with open(script, "w", newline="\r\n") as f:
        f.write(startup)
    for name in files + [script]:
        subprocess.run(["mcopy", "-o", "-i", path, name, "::/"], check=True)


def parse_dmpstore_file(data):
    """Records of the shell's dmpstore -s file: name size, data size, name, GUID, attributes, data, CRC."""
    records = {}
    while len(data) >= 8:
        name_size, data_size = struct.unpack_from("<II", data)
        name = data[8:8 + name_size].decode("utf-16-le").rstrip("\0")
        start = 8 + name_size + 16 + 4
        records[name] = data[start:start + data_size]
        data = data[start + data_size + 4:]
    return records


def first_boot(walk, out, disk, vars_file, cpu):
    machine = Machine(out, disk, vars_file, "boot1", cpu, BOOT_LIMIT)
    walked = False
    try:
        if not walk.check(machine.wait_for("Device Manager", 90), "the shell left for the front page"):
            walk.record(machine, "no front page")
            return False
        walk.record(machine, "front page")
        if not walk.check(walk.select(machine, "Device Manager", 10), "\"Device Manager\" selected"):
            return False
        machine.key("ret")
        walk.record(machine, "device manager")
        if not walk.check(machine.screen.contains("KVO ZYK"), "the device manager lists \"KVO ZYK\""):
            return False
        if not walk.check(walk.select(machine, "KVO ZYK"), "\"KVO ZYK\" selected"):
            return False
        machine.key("ret")
        walk.record(machine, "KVO ZYK")
        for title in ("CPU Common Options", "Controller Hub Common Options", "System Management Unit Common Options"):
            walk.check(machine.screen.contains(title), "the page shows \"%s\"" % title)
        walk.page_png = screenshot(machine, out, "page")

        walk.check(walk.select(machine, "CPU Common Options"), "\"CPU Common Options\" selected")
        walk.check(machine.key("ret", "Core Performance Boost"), "\"CPU Common Options\" shows its questions")
        walk.record(machine, "CPU Common Options")
        walk.check(machine.key("esc", "Soc Miscellaneous Control"), "back on the page")

        if not walk.check(walk.select(machine, "Controller Hub Common Options"), "controller hub form selected"):
            return False
        walk.check(machine.key("ret", "SATA Configuration Options"), "the controller hub form shows")
        walk.record(machine, "Controller Hub Common Options")
        if not walk.check(walk.select(machine, "SATA Configuration Options"), "SATA form selected"):
            return False
        walk.check(machine.key("ret", "SATA Auto Shutdown"), "the SATA form shows")
        walk.record(machine, "SATA Configuration Options")
        if not walk.check(walk.select(machine, "SATA Controller"), "\"SATA Controller\" selected"):
            return False
        walk.check("<Auto>" in machine.selected(), "\"SATA Controller\" shows its default Auto")
        walk.check(not machine.screen.contains("SATA Mode"), "\"SATA Mode\" hidden while the controller is Auto")
        machine.key("ret")  # the option list, on the current Auto
        walk.record(machine, "SATA Controller options")
        machine.key("up")  # Disabled, Enabled, Auto
        walk.check(machine.key("ret", "SATA Mode"), "\"SATA Mode\" shown once the controller is enabled")
        walk.record(machine, "SATA Controller changed")
        walk.select(machine, "SATA Controller")
        if not walk.check("<Enabled>" in machine.selected(), "\"SATA Controller\" now Enabled"):
            return False
        walk.sata_png = screenshot(machine, out, "sata")
        walk.check(machine.key("f10", "to confirm"), "F10 asks to confirm the save")
        walk.record(machine, "F10")
        # The form comes back whole once the browser has routed the change.
        walk.check(machine.key("y", "Sata RAS Support"), "the save is confirmed")
        walk.record(machine, "saved")
        machine.command("system_reset")
        walked = True
    finally:
        code = machine.finish(walked)
        if walked:
            walk.check(code == 0, "boot 1 ended by the reset (launch status %d)" % code)
    if walked:
        with open(os.path.join(out, "boot1-debug.log"), errors="replace") as f:
            debug = f.read()
        # At load the S3 save table is set up and the first push fills the
        # configuration block; the save pushes the token table again.
        walk.check("KvoS3LibTableHeader buffer size = 0x4000" in debug, "the S3 save table was set up at load")
        walk.check(debug.count("configuration block commit") == 2, "the block was pushed at load and at the save")
    return walked


def second_boot(walk, out, disk, vars_file):
    machine = Machine(out, disk, vars_file, "boot2", None, 90)
    ok = False
    try:
        ok = machine.wait_for("KVOSETUP DUMPED", 90)
        walk.record(machine, "dmpstore")
    finally:
        machine.finish(ok)
    with open(os.path.join(out, "boot2-serial.log"), errors="replace") as f:
        log = f.read()
    walk.check("KVOSETUP DUMPED" in log, "the shell dumped the variable")
    walk.check("Variable NV+RT+BS '%s:KvoSetup' DataSize = 0x5B4" % VARIABLE_GUID in log,
               "dmpstore lists \"KvoSetup\" non-volatile with runtime access and 1460 bytes")
    dump = os.path.join(out, "kvosetup.bin")
    subprocess.run(["mcopy", "-o", "-i", disk, "::/kvo.bin", dump], check=False)
    if not walk.check(os.path.exists(dump), "the dump file is on the disk"):
        return
    with open(dump, "rb") as f:
        records = parse_dmpstore_file(f.read())
    data = records.get("KvoSetup")
    if not walk.check(data is not None and len(data) == 1460, "\"KvoSetup\" read back with 1460 bytes"):
        return
    walk.check(data[SATA_CONTROLLER_OFFSET] == SATA_ENABLED,
               "byte %d is %d (Enabled) after the reset" % (SATA_CONTROLLER_OFFSET, data[SATA_CONTROLLER_OFFSET]))
    # This browser asks CHANGING before it stores the new value: the page must
    # judge the value it is handed, so leaving Auto for Enabled keeps the mode.
    walk.check(data[SATA_MODE_OFFSET] == SATA_MODE_AUTO,
               "byte %d (SATA Mode) is %d (Auto, its default)" % (SATA_MODE_OFFSET, data[SATA_MODE_OFFSET]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("efi_dir")
    parser.add_argument("out")
    parser.add_argument("--cpu", default=DEFAULT_CPU)
    args = parser.parse_args()

    if subprocess.run(["bash", LAUNCH, "--check"]).returncode != 0:
        return 77
    for tool in ("mkfs.fat", "mcopy"):
        if shutil.which(tool) is None:
            print("SKIP: %s not installed" % tool)
            return 77
    drivers = [os.path.join(args.efi_dir, n + ".efi") for n in ("SetupPlatformDxe", "SocSetupDxe")]
    if not all(os.path.exists(d) for d in drivers):
        print("SKIP: no UEFI build in %s (the qemu.smoke test makes it)" % args.efi_dir)
        return 77

    os.makedirs(args.out, exist_ok=True)
    disk = os.path.join(args.out, "disk.img")
    vars_file = os.path.join(args.out, "vars.fd")
    if os.path.exists(vars_file):
        os.unlink(vars_file)
    walk = Walk(args.out)
    make_disk(disk, drivers, "fs0:\nload SetupPlatformDxe.efi\nload SocSetupDxe.efi\nexit\n")
    try:
        walked = first_boot(walk, args.out, disk, vars_file, args.cpu)
    except (RuntimeError, OSError) as error:
        walk.check(False, "boot 1: %s" % error)
        walked = False
    if walked:
        make_disk(disk, [], "fs0:\ndmpstore KvoSetup -guid %s\ndmpstore KvoSetup -guid %s -s kvo.bin\n"
                  "echo KVOSETUP DUMPED\nreset -s\n" % (VARIABLE_GUID, VARIABLE_GUID))
        try:
            second_boot(walk, args.out, disk, vars_file)
        except (RuntimeError, OSError) as error:
            walk.check(False, "boot 2: %s" % error)
    if getattr(walk, "page_png", None):
        print("screenshot: %s" % walk.page_png)
    print("screens: %s" % os.path.join(args.out, "screens.txt"))
    return 1 if walk.failures else 0


if __name__ == "__main__":
    sys.exit(main())
