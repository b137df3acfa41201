#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Profiles/Profile.h"

namespace vp {

class PhysicalMemory;

// Builds the ACPI tables into the profile's ACPI region of RAM (which the
// Machine reserves beforehand: the first page, holding the FACS, as ACPI NVS
// since the OS must keep it; the rest as ACPI reclaim):
//   FACS (64 bytes, at the region base), RSDP 1.0 (20 bytes, revision 0),
//   RSDP 2.0 (36 bytes, revision 2), RSDT, XSDT, FADT (revision 6, 276
//   bytes), DSDT (header only), then the profile's extra tables.
// RSDT/XSDT list the extra tables in profile order with the FADT inserted at
// AcpiConfig::fadtPosition. With legacy_rsdp, a copy of the newest RSDP also
// goes to the legacy area. Absent structures have address 0.
class AcpiTables {
public:
  static constexpr uint64_t nvsSize = layout::pageSize;

  // Throws ProfileError when the tables don't fit the region.
  AcpiTables(PhysicalMemory &memory, const AcpiConfig &config, std::span<const AcpiTableConfig> extra,
             const std::string &profileName);

  uint64_t rsdp1Address() const { return rsdp1_; }
  uint64_t rsdp2Address() const { return rsdp2_; }
  uint64_t legacyRsdpAddress() const { return legacyRsdp_; }
  uint64_t rsdtAddress() const { return rsdt_; }
  uint64_t xsdtAddress() const { return xsdt_; }
  uint64_t fadtAddress() const { return fadt_; }
  uint64_t facsAddress() const { return facs_; }
  uint64_t dsdtAddress() const { return dsdt_; }
  // Addresses listed in RSDT/XSDT, in order.
  const std::vector<uint64_t> &entries() const { return entries_; }
  // The n-th table in the list with this signature, or 0.
  uint64_t tableAddress(std::string_view signature, size_t nth = 0) const;
  uint64_t regionBase() const { return regionBase_; }
  uint64_t bytesUsed() const { return used_; }

private:
  PhysicalMemory &memory_;
  uint64_t regionBase_ = 0;
  uint64_t used_ = 0;
  uint64_t rsdp1_ = 0, rsdp2_ = 0, legacyRsdp_ = 0;
  uint64_t rsdt_ = 0, xsdt_ = 0, fadt_ = 0, facs_ = 0, dsdt_ = 0;
  std::vector<uint64_t> entries_;
};

} // namespace vp
