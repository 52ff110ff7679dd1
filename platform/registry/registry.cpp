/*
 * Implements registry key handles over the files that registry_store loads and edits. A Key holds
 * only its path and granted access. Each operation first checks the handle's rights, then reads
 * the key's registry file anew with LoadRegistry, or changes it through an EditRegistry callback,
 * so a handle sees changes made through other handles. KeyTree is keyed by case-folded path and
 * searched with lower_bound. This keeps a key's subkeys together right after "path\", so
 * enumeration and deletion walk them as one range.
 */
#include "platform/registry/registry.h"

#include "platform/registry/registry_store.h"

#include <functional>

namespace tf::registry {
namespace {

// Rights that change the registry; opening a key with any of them needs a
// writable registry file.
constexpr std::uint32_t kChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x10000 /* delete */ |
                                        0x40000 /* write DAC */ | 0x80000 /* write owner */;

// The stored key at `parsed` (an open key's path): ERROR_KEY_DELETED when it
// is gone. A root that was never stored is empty.
Status FindOpenKey(KeyTree& tree, const KeyPath& parsed, StoredKey** key) {
  // A root that was never stored is inserted with no values. In EditOpenKey this puts the root
  // into the edited tree, so setting a value on a root stores the root as well.
  auto it = tree.find(parsed.folded);
  if (it == tree.end()) {
    if (!parsed.is_root) return ERROR_KEY_DELETED;
    it = tree.emplace(parsed.folded, StoredKey{parsed.display, {}}).first;
  }
  *key = &it->second;
  return ERROR_SUCCESS;
}

// Loads the registry file of the open key's root and finds the key in it.
Status ReadOpenKey(const std::string& path, KeyTree* tree, StoredKey** key) {
  KeyPath parsed;
  Status status = ParseKeyPath(path, &parsed);
  if (status == ERROR_SUCCESS) status = LoadRegistry(RegistryFileOf(parsed), tree);
  if (status != ERROR_SUCCESS) return status;
  return FindOpenKey(*tree, parsed, key);
}

// Changes the stored key at `path` (an open key's path) under the lock.
Status EditOpenKey(const std::string& path, const std::function<Status(StoredKey&)>& edit) {
  KeyPath parsed;
  Status status = ParseKeyPath(path, &parsed);
  if (status != ERROR_SUCCESS) return status;
  return EditRegistry(RegistryFileOf(parsed), [&](KeyTree& tree) {
    StoredKey* key = nullptr;
    Status found = FindOpenKey(tree, parsed, &key);
    // A lookup failure such as ERROR_KEY_DELETED becomes the edit's status, and the edit is not
    // run.
    return found == ERROR_SUCCESS ? edit(*key) : found;
  });
}

Status CheckWritable(const KeyPath& path, Access access) {
  // For example, asking for KEY_SET_VALUE on a read-only registry file is denied before the key is
  // even looked up. Read-only rights always pass this check.
  if ((access & kChangeRights) != 0 && !RegistryWritable(RegistryFileOf(path))) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

}  // namespace

Status Key::Check(Access rights) const {
  if (!is_open()) return ERROR_INVALID_PARAMETER;
  // Every requested bit must have been granted. A handle opened with only KEY_QUERY_VALUE is
  // denied KEY_SET_VALUE.
  return (access_ & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

Status Key::Open(std::string_view path, Access access, Key* key) {
  KeyPath parsed;
  Status status = ParseKeyPath(path, &parsed);
  if (status == ERROR_SUCCESS) status = CheckWritable(parsed, access);
  if (status != ERROR_SUCCESS) return status;
  KeyTree tree;
  status = LoadRegistry(RegistryFileOf(parsed), &tree);
  if (status != ERROR_SUCCESS) return status;
  auto it = tree.find(parsed.folded);
  // A missing root still opens. A stored key gives the handle its stored spelling rather than the
  // spelling the caller typed.
  if (it == tree.end() && !parsed.is_root) return ERROR_FILE_NOT_FOUND;
  *key = Key(it == tree.end() ? parsed.display : it->second.path, access);
  return ERROR_SUCCESS;
}

Status Key::Create(std::string_view path, Access access, Key* key, bool* created) {
  KeyPath parsed;
  Status status = ParseKeyPath(path, &parsed);
  if (status == ERROR_SUCCESS) status = CheckWritable(parsed, access);
  if (status != ERROR_SUCCESS) return status;
  std::string stored_path;
  bool is_new = false;
  status = EditRegistry(RegistryFileOf(parsed), [&](KeyTree& tree) {
    // This is tested before AddKey, so `created` says whether the key existed beforehand.
    is_new = !tree.contains(parsed.folded);
    stored_path = AddKey(tree, parsed).path;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (created) *created = is_new;
  *key = Key(stored_path, access);
  return ERROR_SUCCESS;
}

Status Key::OpenSubKey(std::string_view subkey, Access access, Key* key) const {
  if (!is_open()) return ERROR_INVALID_PARAMETER;
  // Only an open handle is needed here: the new handle's access is checked by Open, not against
  // this handle's rights.
  return Open(JoinKeyPath(path_, subkey), access, key);
}

Status Key::CreateSubKey(std::string_view subkey, Access access, Key* key, bool* created) const {
  Status status = Check(KEY_CREATE_SUB_KEY);
  if (status != ERROR_SUCCESS) return status;
  return Create(JoinKeyPath(path_, subkey), access, key, created);
}

Status Key::QueryValue(std::string_view name, ValueType* type, std::string* data,
                       std::size_t max_bytes) const {
  KeyTree tree;
  StoredKey* key = nullptr;
  Status status = Check(KEY_QUERY_VALUE);
  if (status == ERROR_SUCCESS) status = ReadOpenKey(path_, &tree, &key);
  if (status != ERROR_SUCCESS) return status;
  StoredValue* value = FindValue(*key, name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  // `data` is cleared before the size check, so on ERROR_MORE_DATA it comes back empty while
  // `type` is already set. The value is moved out of the local tree copy, which is discarded.
  data->clear();
  if (value->data.size() > max_bytes) return ERROR_MORE_DATA;
  *data = std::move(value->data);
  return ERROR_SUCCESS;
}

Status Key::QueryString(std::string_view name, std::string* text, std::size_t max_bytes) const {
  return QueryValue(name, nullptr, text, max_bytes);
}

Status Key::QueryDword(std::string_view name, std::uint32_t* value) const {
  ValueType type = REG_NONE;
  std::string data;
  Status status = QueryValue(name, &type, &data);
  if (status != ERROR_SUCCESS) return status;
  std::optional<std::uint32_t> n = DwordValue(data);
  // Both the type and the data length, through DwordValue, must fit. Either failure gives
  // ERROR_UNSUPPORTED_TYPE.
  if (type != REG_DWORD || !n) return ERROR_UNSUPPORTED_TYPE;
  *value = *n;
  return ERROR_SUCCESS;
}

Status Key::SetValue(std::string_view name, ValueType type, std::string_view data) const {
  Status status = Check(KEY_SET_VALUE);
  if (status != ERROR_SUCCESS) return status;
  return EditOpenKey(path_, [&](StoredKey& key) {
    // An existing value is replaced where it stands, and a new value is appended, so EnumValues
    // lists values in the order they were first set.
    if (StoredValue* value = FindValue(key, name)) {
      value->type = type;
      value->data = std::string(data);
    } else {
      key.values.push_back(StoredValue{std::string(name), type, std::string(data)});
    }
    return ERROR_SUCCESS;
  });
}

Status Key::SetString(std::string_view name, std::string_view text) const {
  return SetValue(name, REG_SZ, text);
}

Status Key::SetDword(std::string_view name, std::uint32_t value) const {
  return SetValue(name, REG_DWORD, DwordBytes(value));
}

Status Key::DeleteValue(std::string_view name) const {
  Status status = Check(KEY_SET_VALUE);
  if (status != ERROR_SUCCESS) return status;
  return EditOpenKey(path_, [&](StoredKey& key) {
    return EraseValue(key, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

Status Key::DeleteSubKey(std::string_view subkey) const {
  // An empty subkey would name this key itself.
  if (subkey.empty()) return ERROR_INVALID_PARAMETER;
  KeyPath parsed;
  Status status = Check(KEY_SET_VALUE);
  if (status == ERROR_SUCCESS) status = ParseKeyPath(JoinKeyPath(path_, subkey), &parsed);
  if (status != ERROR_SUCCESS) return status;
  return EditRegistry(RegistryFileOf(parsed), [&](KeyTree& tree) {
    auto first = tree.find(parsed.folded);
    if (first == tree.end()) return ERROR_FILE_NOT_FOUND;
    // The subtree: every key whose path starts with the key's and a backslash.
    std::string prefix = parsed.folded + '\\';
    // The key is erased first, then every key whose path begins with its path and a backslash.
    // Deleting "a\b" removes "a\b\c" but not "a\bc".
    tree.erase(first);
    for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.starts_with(prefix);) {
      it = tree.erase(it);
    }
    return ERROR_SUCCESS;
  });
}

Status Key::EnumSubKeys(std::vector<std::string>* names) const {
  KeyTree tree;
  StoredKey* key = nullptr;
  Status status = Check(KEY_ENUMERATE_SUB_KEYS);
  if (status == ERROR_SUCCESS) status = ReadOpenKey(path_, &tree, &key);
  if (status != ERROR_SUCCESS) return status;
  names->clear();
  // The path is folded so that it matches the tree's folded keys.
  std::string prefix = FoldCase(path_) + '\\';
  for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.starts_with(prefix); ++it) {
    // Only direct children are listed: under "x", "x\y" is listed but "x\y\z" is not. Names keep
    // their stored spelling.
    if (it->first.find('\\', prefix.size()) == std::string::npos) {
      names->push_back(it->second.path.substr(prefix.size()));
    }
  }
  return ERROR_SUCCESS;
}

Status Key::EnumValues(std::vector<std::string>* names) const {
  KeyTree tree;
  StoredKey* key = nullptr;
  Status status = Check(KEY_QUERY_VALUE);
  if (status == ERROR_SUCCESS) status = ReadOpenKey(path_, &tree, &key);
  if (status != ERROR_SUCCESS) return status;
  names->clear();
  for (const StoredValue& value : key->values) names->push_back(value.name);
  return ERROR_SUCCESS;
}

}  // namespace tf::registry
