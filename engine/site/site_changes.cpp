/*
 * Collects what changed in a site since it was last stored, and turns those changes into bytes
 * that other programs can take over, and back again. Between compares the site with its StoredSite
 * and keeps each setting key that differs, along with the name, logon, pattern list and target
 * pages. Add lays later changes over earlier ones. ApplyTo and ApplyPatternsTo put the changes
 * into a site. NoteIn marks them as stored. Encode and Decode write and read the tagged record,
 * and Decode bounds every text and list the way a load does.
 */
#include "engine/site/site_changes.h"

#include <algorithm>

#include "engine/common/tagged_record.h"
#include "engine/common/text.h"
#include "engine/site/site_bounds.h"

namespace tf {

namespace {

// The fields of the handed-over bytes; a key's nested record holds its
// name and one value.
enum Tag : std::uint32_t {
  // Top-level tags. kKeyTag repeats, once for each key. Decode reads these same numbers, so the
  // bytes handed over depend on them.
  kKeyTag = 1,
  kNameTag = 2,
  kUserTag = 3,
  kPasswordTag = 4,
  kPatternsTag = 5,
  kTargetPagesTag = 6,
};
// Tags inside one key's nested record. Integers and addresses share kKeyInteger, reals and dates
// share kKeyReal, and strings and memos share kKeyText.
enum KeyTag : std::uint32_t { kKeyName = 1, kKeyInteger = 2, kKeyReal = 3, kKeyText = 4 };
// An item of a list (a pattern, a target page); a target page's name and date.
constexpr std::uint32_t kItemTag = 1;
// Tags belong to their own nested record, so kItemTag can mean a list item in the list and a
// page's name inside each page item.
constexpr std::uint32_t kPageDateTag = 2;

// `changed` is set only on a difference. An unchanged text stays empty and is never handed over.
void Note(const std::string& now, const std::string& stored, std::optional<std::string>& changed) {
  if (now != stored) changed = now;
}

// A linear search by exact name. A name that no key has gives nullptr, which Decode skips.
const SettingKey* FindKey(std::string_view name) {
  for (const SettingKey& key : SettingKeys()) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

void PutText(std::string& record, std::uint32_t tag, const std::optional<std::string>& text) {
  if (text) RecordPutString(record, tag, *text);
}

std::string EncodeKey(const SettingKey& key, SiteFields fields) {
  std::string record;
  RecordPutString(record, kKeyName, key.name);
  switch (key.type) {
    case SettingType::kInteger:
      // The signed value goes as its 32-bit pattern. For example, -1 goes as 0xFFFFFFFF, and
      // DecodeKey casts it back to -1.
      RecordPutInt(record, kKeyInteger, static_cast<std::uint32_t>(*key.integer_at(fields)));
      break;
    case SettingType::kReal:
    case SettingType::kDate: RecordPutDouble(record, kKeyReal, *key.real_at(fields)); break;
    case SettingType::kString:
    case SettingType::kMemo: RecordPutString(record, kKeyText, *key.text_at(fields)); break;
    case SettingType::kAddress: RecordPutInt(record, kKeyInteger, *fields.address); break;
  }
  RecordPutEnd(record);
  return record;
}

// The key's value from its nested record into `fields`; false when the
// value is missing or of another kind.
bool DecodeKey(const SettingKey& key, std::string_view record, SiteFields fields) {
  std::uint32_t integer = 0;
  switch (key.type) {
    case SettingType::kInteger:
      if (!RecordGetInt(record, kKeyInteger, integer)) return false;
      *key.integer_at(fields) = static_cast<std::int32_t>(integer);
      return true;
    case SettingType::kReal:
    case SettingType::kDate: return RecordGetDouble(record, kKeyReal, *key.real_at(fields));
    case SettingType::kString: return RecordGetString(record, kKeyText, *key.text_at(fields), key.size);
    case SettingType::kMemo: {
      std::string& text = *key.text_at(fields);
      if (!RecordGetText(record, kKeyText, text)) return false;
      // A memo is kept to the filter bound by whole lines, as a load keeps it. For example, 250010
      // bytes whose last newline within the bound is at index 249000 keep 249001 bytes.
      text.resize(FilterWithinBound(text).size());
      return true;
    }
    case SettingType::kAddress: return RecordGetInt(record, kKeyInteger, *fields.address);
  }
  // Reached only for a type value outside the enum.
  return false;
}

std::string EncodeList(const std::vector<std::string>& items) {
  std::string record;
  for (const std::string& item : items) RecordPutString(record, kItemTag, item);
  RecordPutEnd(record);
  return record;
}

// The patterns, up to the most a site has, each as a stream keeps it.
std::vector<std::string> DecodePatterns(std::string_view record) {
  std::vector<std::string> items;
  RecordForEachField(record, [&](std::uint32_t tag, std::string_view value) {
    // Tags other than items are skipped, and so is every item past kMaxLogFilePatterns.
    if (tag != kItemTag || items.size() == kMaxLogFilePatterns) return;
    items.emplace_back(CutUtf8(value, CLogStream::kMaxFilePatternLength));
  });
  return items;
}

}  // namespace

// Empty slots in the list are skipped, so they never count as a pattern change.
std::vector<std::string> PatternsOf(const LogStreamList& streams) {
  std::vector<std::string> patterns;
  for (const auto& stream : streams) {
    if (stream) patterns.push_back(stream->file_pattern());
  }
  return patterns;
}

SiteChanges SiteChanges::Between(CSite& site, StoredSite& stored, Owner owner) {
  SiteChanges changes;
  SiteFields now = site.fields();
  for (const SettingKey& key : SettingKeys()) {
    // For kUsers, keys of the run group are never taken, whether or not they differ.
    if ((key.run_group && owner == Owner::kUsers) || key.Same(now, stored.fields())) continue;
    key.Copy(now, changes.fields());
    changes.keys_.push_back(&key);
  }
  Note(site.ProjectName, stored.ProjectName, changes.name_);
  Note(site.UserName, stored.UserName, changes.user_);
  Note(site.UserPassword, stored.UserPassword, changes.password_);
  std::vector<std::string> patterns = PatternsOf(site.log_streams);
  // The vectors are compared in order, so the same patterns in another order count as a change.
  if (patterns != stored.patterns) changes.patterns_ = std::move(patterns);
  // The whole list is taken whenever the flag is set, without comparing it to what was stored.
  if (site.target_pages_changed) changes.target_pages_ = site.target_pages;
  return changes;
}

bool SiteChanges::any() const {
  return !keys_.empty() || name_ || user_ || password_ || patterns_ || target_pages_;
}

// The later value wins for each key. A key keeps its first place in keys_ and is never listed
// twice. For example, earlier A,B and later B,C give A,B,C with B's later value.
void SiteChanges::Add(SiteChanges later) {
  for (const SettingKey* key : later.keys_) {
    key->Copy(later.fields(), fields());
    if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
  }
  auto take = [](auto& mine, auto& theirs) {
    // An absent later value leaves the earlier one in place.
    if (theirs) mine = std::move(theirs);
  };
  take(name_, later.name_);
  take(user_, later.user_);
  take(password_, later.password_);
  take(patterns_, later.patterns_);
  take(target_pages_, later.target_pages_);
}

void SiteChanges::ApplyTo(CSite& site) {
  for (const SettingKey* key : keys_) key->Copy(fields(), site.fields());
  if (name_) site.ProjectName = *name_;
  if (user_) site.UserName = *user_;
  if (password_) site.UserPassword = *password_;
  if (target_pages_) {
    site.target_pages = *target_pages_;
    // Set so that the site's next store writes the pages. Patterns are left to ApplyPatternsTo.
    site.target_pages_changed = true;
  }
}

void SiteChanges::ApplyPatternsTo(LogStreamList& streams, LogStreamList* dropped) const {
  // Nothing happens when no pattern list was handed over, or when it equals the current one.
  if (!patterns_ || *patterns_ == PatternsOf(streams)) return;
  LogStreamList changed;
  for (const std::string& pattern : *patterns_) {
    std::unique_ptr<CLogStream> stream = TakeLogStream(
        streams, [&](const CLogStream& held) { return held.file_pattern() == pattern; });
    // The new list follows the handed-over order. Each pattern reuses the held stream with the
    // same pattern, so its reading place is kept, or gets a new stream.
    changed.push_back(stream ? std::move(stream) : std::make_unique<CLogStream>(pattern));
  }
  // Streams whose pattern left go to `dropped` when it is given. Otherwise they are destroyed with
  // the old list.
  if (dropped != nullptr) {
    for (auto& stream : streams) {
      if (stream) dropped->push_back(std::move(stream));
    }
  }
  streams = std::move(changed);
}

void SiteChanges::NoteIn(StoredSite& stored) {
  // Noting what was applied as stored keeps the next Between from finding these changes again.
  for (const SettingKey* key : keys_) key->Copy(fields(), stored.fields());
  if (name_) stored.ProjectName = *name_;
  if (user_) stored.UserName = *user_;
  if (password_) stored.UserPassword = *password_;
  if (patterns_) stored.patterns = *patterns_;
}

std::string SiteChanges::Encode() {
  std::string record;
  for (const SettingKey* key : keys_) {
    // Keys of the run group are left out even when keys_ holds them, so runs' findings are never
    // handed over.
    if (!key->run_group) RecordPutBlob(record, kKeyTag, EncodeKey(*key, fields()));
  }
  PutText(record, kNameTag, name_);
  PutText(record, kUserTag, user_);
  PutText(record, kPasswordTag, password_);
  if (patterns_) RecordPutBlob(record, kPatternsTag, EncodeList(*patterns_));
  if (target_pages_) {
    std::string pages;
    for (const CTargetPage& page : *target_pages_) {
      std::string item;
      RecordPutString(item, kItemTag, page.Name);
      RecordPutDouble(item, kPageDateTag, page.DateAdded);
      RecordPutEnd(item);
      RecordPutBlob(pages, kItemTag, item);
    }
    RecordPutEnd(pages);
    RecordPutBlob(record, kTargetPagesTag, pages);
  }
  RecordPutEnd(record);
  return record;
}

std::optional<SiteChanges> SiteChanges::Decode(std::string_view bytes) {
  // Empty bytes, or a size that does not match the record's own, reject the whole handover.
  if (bytes.empty() || RecordSize(bytes) != bytes.size()) return std::nullopt;
  SiteChanges changes;
  auto text = [&](std::uint32_t tag, std::size_t size, std::optional<std::string>& out) {
    std::string value;
    if (RecordGetString(bytes, tag, value, size)) out = std::move(value);
  };
  RecordForEachField(bytes, [&](std::uint32_t tag, std::string_view value) {
    if (tag != kKeyTag) return;
    std::string name;
    const SettingKey* key = RecordGetText(value, kKeyName, name) ? FindKey(name) : nullptr;
    // Unknown names, run-group keys and repeats are skipped, so the first entry for a key wins. A
    // key whose value fails to decode is dropped.
    if (key == nullptr || key->run_group ||
        std::find(changes.keys_.begin(), changes.keys_.end(), key) != changes.keys_.end()) {
      return;
    }
    if (DecodeKey(*key, value, changes.fields())) changes.keys_.push_back(key);
  });
  // Each text is read within the room the site gives that field.
  text(kNameTag, CSite::kProjectNameSize, changes.name_);
  text(kUserTag, CSite::kUserNameSize, changes.user_);
  text(kPasswordTag, CSite::kUserPasswordSize, changes.password_);
  std::string_view list;
  if (RecordFindField(bytes, kPatternsTag, list)) changes.patterns_ = DecodePatterns(list);
  if (RecordFindField(bytes, kTargetPagesTag, list)) {
    std::vector<CTargetPage> pages;
    RecordForEachField(list, [&](std::uint32_t tag, std::string_view item) {
      // At most kMaxTargetPages pages are kept. The results of the name and date reads are
      // ignored, so an item is kept whether or not they succeed.
      if (tag != kItemTag || pages.size() == kMaxTargetPages) return;
      CTargetPage page;
      RecordGetString(item, kItemTag, page.Name, CTargetPage::kNameSize);
      RecordGetDouble(item, kPageDateTag, page.DateAdded);
      pages.push_back(std::move(page));
    });
    changes.target_pages_ = std::move(pages);
  }
  return changes;
}

}  // namespace tf
