// The vocabulary of a site's settings: every key that a load reads and a
// store writes, in their order, with the table, the field and its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/site/site_settings.h"

namespace tf {

class CSite;

// Where the stored values of one site are held: a site's own fields, or a
// copy of what its database held (see StoredSite).
struct SiteFields {
  SiteSettings* settings;
  RunHistory* history;
  std::uint32_t* address;  // the key IPaddress
};

enum class SettingType {
  kInteger,  // tblSettingsInteger
  kReal,     // tblSettingsReal
  kDate,     // tblSettingsDate
  kString,   // tblSettingsString, cut to the field's width when read
  kMemo,     // tblSettingsMemo: the log filters, each within kMaxLogFilterLength
  kAddress,  // tblSettingsString: an IPv4 address as dotted text
};

struct SettingKey {
  std::string_view name;
  SettingType type;
  // Keys of what the runs found: read only by a full load.
  bool run_group;
  // Width of a text field, terminator included.
  std::size_t size;
  std::int32_t* (*integer_at)(SiteFields);
  double* (*real_at)(SiteFields);       // reals and dates
  std::string* (*text_at)(SiteFields);  // strings and memos

  std::int32_t* integer(CSite& site) const;
  double* real(CSite& site) const;
  std::string* text(CSite& site) const;
  // Whether the key holds the same value in both.
  bool Same(SiteFields a, SiteFields b) const;
  // The key's value of `from` into `to`.
  void Copy(SiteFields from, SiteFields to) const;
};

// In load order: the settings, then the run group.
std::span<const SettingKey> SettingKeys();

}  // namespace tf
