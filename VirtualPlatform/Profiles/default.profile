# Built-in machine profile "default": a Kvo x86-64 desktop board with 1.5 GiB
# of RAM. Other components (firmware flash, SPI, I2C, ...) add their own
# sections. See README.md for the format.

[machine]
ram.base = 0x10000
ram.top = 0x60000000            # 1.5 GiB, below the sanitizer shadow
tsc.frequency = 1800000000      # 1.8 GHz
watchdog.seconds = 600
ecam.base = 0xF8000000
ecam.buses = 64                 # 64 MiB window, clear of 0xFEC00000 and up
cpu.vendor = "KvoGenuine!!"
cpu.family = 0x1F
cpu.model = 0x01
cpu.stepping = 0

[acpi]
region.base = 0x0FF00000
region.size = 64K
rsdp = both
rsdp2.xsdt = yes
fadt.position = 0
fadt.x_dsdt = yes
fadt.smi_cmd = 0xB2
fadt.acpi_enable = 0xA0
fadt.acpi_disable = 0xA1
fadt.pm1a_evt = 0x800
fadt.pm1a_cnt = 0x804
fadt.pm_tmr = 0x808
fadt.gpe0 = 0x820
legacy_rsdp = no
oem_id = "KVOPLT"
oem_table_id = "KVOVPLAT"

# Local APIC base: enabled, boot processor.
[msr]
name = "APIC_BASE"
address = 0x1B
value = 0xFEE00900

# Current P-state: P2.
[msr]
name = "PSTATE_STATUS"
address = 0xC0010063
value = 0x2

# P-state definitions: FID 200 MHz steps over DID; P2 (current) runs at the TSC's 1.8 GHz.
[msr]
name = "PSTATE_DEF0"
address = 0xC0010064
value = 0x8000000000000A7D     # FID 0x7D, DID 0x0A: 2500 MHz

[msr]
name = "PSTATE_DEF1"
address = 0xC0010065
value = 0x8000000000000A64     # FID 0x64, DID 0x0A: 2000 MHz

[msr]
name = "PSTATE_DEF2"
address = 0xC0010066
value = 0x8000000000000A5A     # FID 0x5A, DID 0x0A: 1800 MHz

# Host bridge.
[pci.function]
bdf = 00:00.0
vendor = 0xC0DE
device = 0x1000
class = 0x060000

# LPC/ISA bridge; 0xA0 holds the SPI controller base.
[pci.function]
bdf = 00:14.3
vendor = 0xC0DE
device = 0x1001
class = 0x060100
revision = 0x51
reg.0xA0 = 0xFE010000

# Card reader behind root port 00:01.3; PCI enumeration assigns the port's secondary bus.
[cardreader]
bridge = 00:01.3
vendor = 0x1217
device = 0x8621

# S3 sleep supported: the boot-script save-state service drivers record their
# resume writes with (replayed by `vp run ... @s3-resume`).
[s3]
save_state = yes

# SPI host controller (base from 00:14.3 register 0xA0) and the 32 MiB system flash.
[spi]
flash.size = 32M
four_byte = no
bank = 0

# Qelsa firmware (software SMIs on the FADT's SMI_CMD port): a Kvo desktop
# board with a 16 MiB ROM, sessions with security levels 10h and 04h, a 2 MiB
# command buffer and a 2 MiB image buffer from function 83h, and the
# "QelsaParamBuffer" parameter block.
[qelsa]
version = 0x1808
customer_id = 0x1F19
power.ac = 1
power.battery = 100
power.limit = 20
model = "KVO-DT1"
bios_version = "KVO.DT1.0102"
version_suffix = "A"
model_flags = 0x03              # platform and version checks requested
session = yes
levels = 0x14
cmdbuf.address = 0x0FA00000
cmdbuf.size = 2M
imgbuf.address = 0x0FC00000
imgbuf.size = 2M
param.address = 0x0FE00000

[qelsa.flash]
size = 16M
blocks = 64K*256

# Boot block and NVRAM stay; the EC firmware area is private.
[qelsa.region]
type = 0x00
start = 0xFFFF0000
size = 64K

[qelsa.region]
type = 0x02
start = 0xFF020000
size = 128K

[qelsa.region]
type = 0xFE
start = 0xFF000000
size = 64K
private = yes

# The same command buffer, for callers that find no function 83h.
[acpi.table]
signature = QELS
u32.40 = 0x200000
u32.48 = 0x0FA00000

# RTC: 2024-01-01 00:00:00, BCD, 24-hour; status A/B/D as after power-on.
[cmos]
0x00 = 0x00
0x02 = 0x00
0x04 = 0x00
0x06 = 0x02
0x07 = 0x01
0x08 = 0x01
0x09 = 0x24
0x0A = 0x26
0x0B = 0x02
0x0D = 0x80
0x32 = 0x20

# AT-p information (1Ch): no anti-theft service on this board (ECX bit 7 clear).
[qelsa.reply]
function = 0x1C
status = 0
ecx = 0

# PCI root bridge I/O and CPU I/O protocols of the platform firmware; board
# strap register at port 0xC0 (read by Multi-FD rules).
[platform.io]
strap.0xC0 = 0x5AABFE02

[trace]
enabled = yes
kinds = io, mmio, pci, msr, smi, note
limit = 1M

# HII: the firmware offers the database, string, routing and browser protocols.
[hii]
