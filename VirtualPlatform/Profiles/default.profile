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

[trace]
enabled = yes
kinds = io, mmio, pci, msr, smi, note
limit = 1M
