/*
 * Keeps the registry in text files and reads and changes them on behalf of Key. A path is checked
 * and case-folded by ParseKeyPath, and RegistryFileOf picks the user's file or the machine's.
 * LoadRegistry parses that file afresh into a KeyTree map, while EditRegistry takes an flock on a
 * sibling .lock file, reads and parses the file, runs the caller's edit, and writes the formatted
 * text to a temporary file that is renamed over the old one. AppendValue and ParseValueLine are
 * the two halves of one line format, and FormatRegistry and ParseRegistry are the two halves of
 * the file's. For root, the system's file is used only while Distrusted finds nothing that others
 * could have changed.
 */
#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tf::registry {
namespace {

constexpr std::string_view kDefaultFile = "/etc/tallyfox/registry";
// Beside the user's other settings: $XDG_CONFIG_HOME, else ~/.config.
constexpr std::string_view kUserFile = "tallyfox/registry";
// Counted in bytes for each name between backslashes; ParseKeyPath rejects a longer name.
constexpr std::size_t kMaxKeyNameLength = 255;

struct RootName {
  std::string_view name;
  std::string_view abbreviation;
};
// Searched by ParseKeyPath, which compares a path's root with both columns without regard to case,
// so "hkcu" and "HKEY_CURRENT_USER" name the same root. HKEY_CURRENT_CONFIG is accepted here
// though the header names no constant for it.
constexpr RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKCR"},
    {HKEY_CURRENT_USER, "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_USERS, "HKU"},
    {"HKEY_CURRENT_CONFIG", "HKCC"},
};

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return IsControlByte(c); });
}

// --- text format ---------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text) {
  // Each control byte without a named escape becomes \x and two lower-case digits: byte 0x1b gives
  // high digit kHex[1] and low digit kHex[11], written as \x1b.
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControlByte(c)) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the start of `in`, advancing past it.
std::optional<std::string> TakeQuoted(std::string_view& in) {
  // Returns nothing when there is no opening quote, no closing quote, a backslash at the very end,
  // an unknown escape, or a \x without two hex digits. Unescaped bytes, control bytes included,
  // are taken as they stand.
  if (in.empty() || in[0] != '"') return std::nullopt;
  std::string text;
  std::size_t i = 1;
  while (i < in.size() && in[i] != '"') {
    char c = in[i++];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i >= in.size()) return std::nullopt;
    char e = in[i++];
    switch (e) {
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'x': {
        if (i + 2 > in.size()) return std::nullopt;
        int high = HexDigit(in[i]), low = HexDigit(in[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  // The loop also ends when the input runs out, so this tells an unterminated text from a closed
  // one; only a closed text consumes its closing quote from `in`.
  if (i >= in.size()) return std::nullopt;
  in.remove_prefix(i + 1);
  return text;
}

void AppendHexBytes(std::string& out, std::string_view data) {
  char buffer[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The first byte has no leading comma, so the bytes 00,7f,ff give "00,7f,ff"; empty data
    // writes nothing at all.
    std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", static_cast<unsigned char>(data[i]));
    out += buffer;
  }
}

std::optional<std::string> ParseHexBytes(std::string_view text) {
  std::string data;
  while (!text.empty()) {
    // Each byte must be exactly two hex digits, and a comma must be followed by another byte, so
    // "0" and "00," both fail while empty text parses as empty data.
    if (text.size() < 2) return std::nullopt;
    int high = HexDigit(text[0]), low = HexDigit(text[1]);
    if (high < 0 || low < 0) return std::nullopt;
    data += static_cast<char>(high * 16 + low);
    text.remove_prefix(2);
    if (!text.empty()) {
      if (text[0] != ',' || text.size() == 1) return std::nullopt;
      text.remove_prefix(1);
    }
  }
  return data;
}

void AppendValue(std::string& out, const StoredValue& value) {
  // The empty name is written as '@' because ParseValueLine refuses an empty quoted name; this
  // keeps one spelling for the default value.
  if (value.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, value.name);
  }
  out += '=';
  if (value.type == REG_SZ) {
    out += "sz:";
    AppendQuoted(out, value.data);
  } else if (std::optional<std::uint32_t> n = DwordValue(value.data); value.type == REG_DWORD && n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "dword:%08x", *n);
    out += buffer;
  } else {
    // REG_BINARY gets plain "hex:", and any other type its decimal number, e.g. type 7 gives
    // "hex(7):"; REG_NONE is written as hex(0).
    out += value.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(value.type) + "):";
    AppendHexBytes(out, value.data);
  }
  out += '\n';
}

std::optional<StoredValue> ParseValueLine(std::string_view line) {
  StoredValue value;
  if (!line.empty() && line[0] == '@') {
    line.remove_prefix(1);
  } else {
    std::optional<std::string> name = TakeQuoted(line);
    if (!name || name->empty()) return std::nullopt;
    value.name = std::move(*name);
  }
  if (line.empty() || line[0] != '=') return std::nullopt;
  line.remove_prefix(1);

  if (line.starts_with("sz:")) {
    line.remove_prefix(3);
    std::optional<std::string> text = TakeQuoted(line);
    if (!text || !line.empty()) return std::nullopt;
    value.type = REG_SZ;
    value.data = std::move(*text);
  } else if (line.starts_with("dword:")) {
    line.remove_prefix(6);
    // Exactly eight hex digits are required; n is built from them most significant first, then
    // stored as little-endian bytes.
    if (line.size() != 8) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : line) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      n = n * 16 + static_cast<std::uint32_t>(digit);
    }
    value.type = REG_DWORD;
    value.data = DwordBytes(n);
  } else {
    if (line.starts_with("hex:")) {
      value.type = REG_BINARY;
      line.remove_prefix(4);
    } else if (line.starts_with("hex(")) {
      std::size_t close = line.find("):");
      // close == 4 means nothing stands between "hex(" and "):", so no type number was given.
      if (close == std::string_view::npos || close == 4) return std::nullopt;
      std::uint32_t type = 0;
      for (char c : line.substr(4, close - 4)) {
        // Refusing once type exceeds 0x0fffffff keeps the next step, type * 10 + 9, below 2^32, so
        // a long number fails instead of wrapping.
        if (c < '0' || c > '9' || type > 0x0fffffff) return std::nullopt;
        type = type * 10 + static_cast<std::uint32_t>(c - '0');
      }
      value.type = static_cast<ValueType>(type);
      line.remove_prefix(close + 2);
    } else {
      return std::nullopt;
    }
    std::optional<std::string> data = ParseHexBytes(line);
    if (!data) return std::nullopt;
    value.data = std::move(*data);
  }
  return value;
}

// --- the file ------------------------------------------------------------

std::string LockFilePath(const std::string& file) { return file + ".lock"; }

// Two stats name the same file when device and inode match, whatever paths were used.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The writers' lock: an flock on the lock file, released on destruction.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Loops until the file it has locked is the one now at `path`. Each failure returns false with
  // fd_ possibly still open, in which case the destructor closes it. O_NOFOLLOW makes the open
  // fail when the final component is a symbolic link.
  bool Acquire(const std::string& path) {
    for (;;) {
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) return false;
      // flock is retried when a signal interrupts the wait; any other error gives up.
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
      }
      // The file may have been removed while this writer waited (an upgrade
      // removes a lock file that others could open): lock the one there now.
      struct stat held, now;
      if (::fstat(fd_, &held) != 0) return false;
      // A missing or different file at `path` means the locked inode is no longer the lock, so its
      // descriptor is closed and the path is opened anew.
      if (::stat(path.c_str(), &now) == 0 && SameFile(held, now)) {
        // A lock file others may open is made the owner's alone.
        if ((held.st_mode & 077) != 0 && held.st_uid == ::geteuid()) ::fchmod(fd_, 0600);
        return true;
      }
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

// Reads the whole file. ERROR_FILE_NOT_FOUND when it does not exist.
Status ReadWholeFile(const std::string& path, std::string* text, mode_t* mode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file or folder counts as not found; any other failure to open, such as lacking
  // permission, is reported as ERROR_ACCESS_DENIED.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat info;
  // *mode is set only when fstat succeeds, so the caller's default survives a failed fstat.
  if (mode && ::fstat(fd, &info) == 0) *mode = info.st_mode & 07777;
  text->clear();
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ERROR_ACCESS_DENIED;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ERROR_SUCCESS;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes a new temporary file beside the target and renames it over the
// target, so that a reader sees either the old or the new file, never a part.
Status ReplaceFile(const std::string& path, std::string_view text, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  // mkostemp creates the file with mode 0600 and replaces the X's in `temp` with a unique suffix;
  // the fchmod that follows gives the replacement the old file's mode.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fdatasync(fd) == 0;
  // A failed close can report a failed write, so it counts toward success, and the close happens
  // even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  // The temporary file is removed on any failure, so an abandoned .XXXXXX file stays behind only
  // when unlink itself fails.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// The path's owner and mode when others than root may change it; nothing
// when it is missing, or is root's and no one else may write it.
std::optional<FileStatus> PathChangeableByOthers(std::string path) {
  struct stat info;
  // A missing path gives nothing, but any other stat failure gives a FileStatus with examined
  // false, and callers treat that as changeable.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return FileStatus{std::move(path), false, 0, 0};
  }
  // 022 tests the group and others' write bits: a path owned by root without those bits counts as
  // root's alone.
  if (info.st_uid == 0 && (info.st_mode & 022) == 0) return std::nullopt;
  return FileStatus{std::move(path), true, info.st_uid, info.st_mode & 07777u};
}

// The system's registry names the component libraries every program loads
// and the folders root's programs act on: root uses it only while no one
// else can have changed it. What others could change when root refuses it.
std::optional<FileStatus> Distrusted(const std::string& file) {
  // Only a process running with effective uid 0 on the system's file is checked; every other
  // process and file passes.
  if (::geteuid() != 0 || !IsSystemRegistryFile(file)) return std::nullopt;
  return ChangeableByOthers(file);
}

Status CheckTrusted(const std::string& file) {
  return Distrusted(file) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

}  // namespace

std::string RegistryFilePath() {
  const char* value = std::getenv("TALLYFOX_REGISTRY");
  return value && *value ? std::string(value) : std::string(kDefaultFile);
}

bool SystemRegistryInUse() { return IsSystemRegistryFile(RegistryFilePath()); }

RegistryFileCheck CheckRegistryFile() {
  RegistryFileCheck check;
  check.file = RegistryFilePath();
  // A refused file is reported before any read, since LoadRegistry would refuse it too.
  if (std::optional<FileStatus> changeable = Distrusted(check.file)) {
    check.condition = RegistryFileCheck::kRefused;
    check.changeable = std::move(*changeable);
    return check;
  }
  std::string text;
  KeyTree tree;
  const Status status = ReadWholeFile(check.file, &text, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) {
    check.condition = RegistryFileCheck::kMissing;
  } else if (status != ERROR_SUCCESS || ParseRegistry(text, &tree) != ERROR_SUCCESS) {
    check.condition = RegistryFileCheck::kUnreadable;
  }
  return check;
}

std::string UserRegistryFilePath() {
  namespace fs = std::filesystem;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored, falling back to the home folder.
  if (config != nullptr && fs::path(config).is_absolute()) {
    return (fs::path(config) / kUserFile).string();
  }
  std::string home;
  if (const char* value = std::getenv("HOME"); value != nullptr && *value) {
    home = value;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A home taken from the password database is used only when HOME is unset or empty; a
    // too-small buffer makes getpwuid_r fail, and home then stays empty.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  // An empty or relative home yields the empty path, which LoadRegistry reads as no keys and
  // EditRegistry refuses.
  if (!fs::path(home).is_absolute()) return {};
  return (fs::path(home) / ".config" / kUserFile).string();
}

std::string JoinKeyPath(std::string_view parent, std::string_view child) {
  std::string path(parent);
  // An empty child leaves the parent unchanged, and an empty parent gives the child alone; AddKey
  // relies on the latter for the root.
  if (!child.empty()) {
    if (!path.empty()) path += '\\';
    path += child;
  }
  return path;
}

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    // Only ASCII letters change, so bytes 0x80 and up compare exactly, and the length never
    // changes.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string DwordBytes(std::uint32_t value) {
  std::string bytes;
  // The least significant byte comes first: 5547 (0x15ab) gives the bytes ab, 15, 00, 00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

std::optional<std::uint32_t> DwordValue(std::string_view data) {
  if (data.size() != 4) return std::nullopt;
  std::uint32_t n = 0;
  // Reads from the last byte back so each shift moves earlier bytes up, undoing DwordBytes.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i]);
  return n;
}

StoredValue* FindValue(StoredKey& key, std::string_view name) {
  std::string folded = FoldCase(name);
  for (StoredValue& value : key.values) {
    if (FoldCase(value.name) == folded) return &value;
  }
  return nullptr;
}

bool EraseValue(StoredKey& key, std::string_view name) {
  std::string folded = FoldCase(name);
  return std::erase_if(key.values, [&](const StoredValue& v) { return FoldCase(v.name) == folded; }) > 0;
}

Status ParseKeyPath(std::string_view path, KeyPath* key_path) {
  // Without a backslash the whole path is the root, and is_root below becomes true.
  std::string_view root = path.substr(0, path.find('\\'));
  std::string folded_root = FoldCase(root);
  const RootName* match = nullptr;
  for (const RootName& candidate : kRoots) {
    if (folded_root == FoldCase(candidate.name) || folded_root == FoldCase(candidate.abbreviation)) {
      match = &candidate;
    }
  }
  if (match == nullptr) return ERROR_INVALID_PARAMETER;

  // The display form always carries the full root name: "hklm\Software" gives
  // "HKEY_LOCAL_MACHINE\Software", folded to "hkey_local_machine\software".
  key_path->display = std::string(match->name);
  key_path->current_user = match->name == HKEY_CURRENT_USER;
  key_path->is_root = root.size() == path.size();
  std::string_view rest = key_path->is_root ? std::string_view() : path.substr(root.size() + 1);
  // A trailing backslash, as in "HKLM\", leaves nothing after the root and is refused; the loop
  // below likewise refuses an empty name from a doubled backslash.
  if (!key_path->is_root && rest.empty()) return ERROR_INVALID_PARAMETER;
  while (!key_path->is_root) {
    std::string_view name = rest.substr(0, rest.find('\\'));
    if (name.empty() || name.size() > kMaxKeyNameLength || HasControlByte(name)) {
      return ERROR_INVALID_PARAMETER;
    }
    key_path->display += '\\';
    key_path->display += name;
    if (name.size() == rest.size()) break;
    rest.remove_prefix(name.size() + 1);
  }
  key_path->folded = FoldCase(key_path->display);
  return ERROR_SUCCESS;
}

// Adds the key and any missing parents below its root. A new name is
// joined to its parent's path as stored, so a path keeps one spelling.
StoredKey& AddKey(KeyTree& tree, const KeyPath& path) {
  // Walks the folded path one prefix at a time, from the root down to the key itself; operator[]
  // inserts any prefix the map lacks.
  std::size_t end = path.folded.find('\\');
  std::string parent;
  for (;;) {
    std::size_t start = parent.empty() ? 0 : parent.size() + 1;
    StoredKey& key = tree[path.folded.substr(0, end)];
    // Only a newly inserted key gets a path. start indexes display by the parent's stored length,
    // which equals the folded prefix's length because FoldCase keeps lengths. For example, adding
    // "HKEY_LOCAL_MACHINE\Software\New" beneath a stored "...\SOFTWARE" gives
    // "HKEY_LOCAL_MACHINE\SOFTWARE\New".
    if (key.path.empty()) key.path = JoinKeyPath(parent, path.display.substr(start, end - start));
    if (end == std::string::npos) return key;
    parent = key.path;
    end = path.folded.find('\\', end + 1);
  }
}

Status ParseRegistry(std::string_view text, KeyTree* tree) {
  tree->clear();
  StoredKey* current = nullptr;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Lines ending in CRLF parse like lines ending in LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;

    if (line[0] == '[') {
      KeyPath path;
      // A section line of just "[" has no closing bracket and "[]" has no root, so both fail here
      // as ERROR_BADDB.
      if (line.back() != ']' || ParseKeyPath(line.substr(1, line.size() - 2), &path) != ERROR_SUCCESS) {
        return ERROR_BADDB;
      }
      // A repeated section returns the same key, so its values merge with the earlier ones.
      current = &AddKey(*tree, path);
      continue;
    }
    std::optional<StoredValue> value = ParseValueLine(line);
    // A value line before any section has no key to belong to, and fails the whole parse.
    if (!value || current == nullptr) return ERROR_BADDB;
    // A repeated value name keeps the later line's value, placed last in the key's order.
    EraseValue(*current, value->name);
    current->values.push_back(std::move(*value));
  }
  return ERROR_SUCCESS;
}

std::string FormatRegistry(const KeyTree& tree, bool system_file) {
  std::string out =
      system_file
          ? "; Tallyfox registry. Only root changes it: root's programs under a lock, or root by\n"
            "; hand while none of them runs.\n"
          : "; Tallyfox registry. Changed by the programs under a lock; edit by hand only\n"
            "; while none of them runs.\n";
  // The map's order puts each parent before its children, since a prefix sorts first. A key
  // without values still gets a section, so empty keys survive a rewrite.
  for (const auto& [folded, key] : tree) {
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const StoredValue& value : key.values) AppendValue(out, value);
  }
  return out;
}

std::string RegistryFileOf(const KeyPath& path) {
  return path.current_user ? UserRegistryFilePath() : RegistryFilePath();
}

Status LoadRegistry(const std::string& file, KeyTree* tree) {
  tree->clear();
  // The empty name comes from UserRegistryFilePath for a user without a usable home.
  if (file.empty()) return ERROR_SUCCESS;  // a user without a home has no keys
  Status status = CheckTrusted(file);
  if (status != ERROR_SUCCESS) return status;
  std::string text;
  status = ReadWholeFile(file, &text, nullptr);
  // A missing file reads as an empty tree, not as an error.
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  return ParseRegistry(text, tree);
}

Status EditRegistry(const std::string& file, const std::function<Status(KeyTree&)>& edit) {
  if (file.empty()) return ERROR_ACCESS_DENIED;
  std::error_code error;
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // Folders are created before the trust check and the lock, because the lock file lives beside
  // the registry file.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) return ERROR_ACCESS_DENIED;
  Status status = CheckTrusted(file);
  if (status != ERROR_SUCCESS) return status;

  WriterLock lock;
  if (!lock.Acquire(LockFilePath(file))) return ERROR_ACCESS_DENIED;
  std::string old_text;
  // 0644 is the mode of a file created here; an existing file keeps its own mode, which
  // ReadWholeFile reports.
  mode_t mode = 0644;
  status = ReadWholeFile(file, &old_text, &mode);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
  KeyTree tree;
  if (status == ERROR_SUCCESS) {
    // A file that does not parse is left alone rather than rewritten without
    // the parts that could not be read.
    status = ParseRegistry(old_text, &tree);
    if (status != ERROR_SUCCESS) return status;
  }
  status = edit(tree);
  if (status != ERROR_SUCCESS) return status;
  std::string new_text = FormatRegistry(tree, IsSystemRegistryFile(file));
  // An unchanged text is not rewritten, but a hand-written file whose layout differs from
  // FormatRegistry's is rewritten in that layout even when the edit changed nothing.
  if (new_text == old_text) return ERROR_SUCCESS;
  return ReplaceFile(file, new_text, mode);
}

bool RegistryWritable(const std::string& file) {
  namespace fs = std::filesystem;
  if (file.empty() || CheckTrusted(file) != ERROR_SUCCESS) return false;
  fs::path path = file;
  std::error_code error;
  if (fs::exists(path, error)) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // Both the file and its folder must be writable, since the folder receives the temporary file
    // and the rename.
    return ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
  }
  // The nearest existing ancestor must be a folder we may create entries in.
  fs::path ancestor = path.parent_path();
  while (!ancestor.empty() && !fs::exists(ancestor, error)) {
    // Stops at the filesystem root, whose parent is itself, so the loop always ends.
    if (ancestor == ancestor.parent_path()) break;
    ancestor = ancestor.parent_path();
  }
  if (ancestor.empty()) ancestor = ".";
  return fs::is_directory(ancestor, error) && ::access(ancestor.c_str(), W_OK) == 0;
}

bool IsSystemRegistryFile(const std::string& file) {
  namespace fs = std::filesystem;
  // The lexical comparison matches even when the file does not exist; equivalent also matches
  // links to it, and any error there counts as no match.
  if (fs::path(file).lexically_normal() == kDefaultFile) return true;
  std::error_code error;
  return fs::equivalent(file, kDefaultFile, error);
}

std::optional<FileStatus> ChangeableByOthers(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // The folder is checked first, because whoever can change the folder can replace the file by
  // renaming.
  if (auto changeable = PathChangeableByOthers(folder.empty() ? "." : folder.string())) {
    return changeable;
  }
  return PathChangeableByOthers(file);
}

bool OnlyRootCanChange(const std::string& file) { return !ChangeableByOthers(file); }

}  // namespace tf::registry
