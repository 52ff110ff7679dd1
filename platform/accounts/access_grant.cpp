#include "platform/accounts/access_grant.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/accounts/accounts.h"
#include "platform/accounts/acl_ptr.h"

namespace tf::accounts {

namespace {

GrantResult Failed(GrantStep step) { return GrantResult{step, errno, {}}; }

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  bool is_open() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  // A name of the opened file itself that no link can redirect: the
  // default list has no call that takes a descriptor.
  std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

 private:
  int descriptor_;
};

// Opens a folder, never through a link. O_DIRECTORY refuses anything else
// before opening it, so a pipe put in the place cannot hold the grant.
int OpenFolderAt(int parent, const char* name) {
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Why the part could not be opened as a folder. The opening tells a link
// and a file alike (ENOTDIR), so the part is looked at again without
// following it; a swap since the opening changes only what is told.
GrantResult RefusedPart(int parent, const std::string& name, std::string_view path,
                        std::size_t part_end) {
  const int open_error = errno;
  GrantResult result{GrantStep::kReadAcl, open_error, {}};
  struct stat status;
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      result.failed_step = GrantStep::kIsLink;
    } else if (!S_ISDIR(status.st_mode)) {
      result.failed_step = GrantStep::kNotFolder;
    }
  }
  if (result.failed_step != GrantStep::kReadAcl) {
    result.refused_part = std::string(path.substr(0, part_end));
  }
  return result;
}

// Walks path from "/" (or the current folder) one part at a time; the open
// folder it ends on, or why it stopped.
std::variant<Descriptor, GrantResult> WalkToFolder(std::string_view path) {
  if (path.empty()) return GrantResult{GrantStep::kReadAcl, ENOENT, {}};
  Descriptor folder(OpenFolderAt(AT_FDCWD, path.front() == '/' ? "/" : "."));
  if (!folder.is_open()) return Failed(GrantStep::kReadAcl);
  std::size_t part_start = 0;
  while (part_start < path.size()) {
    std::size_t part_end = path.find('/', part_start);
    if (part_end == std::string_view::npos) part_end = path.size();
    const std::string name(path.substr(part_start, part_end - part_start));
    part_start = part_end + 1;
    if (name.empty()) continue;
    Descriptor next(OpenFolderAt(folder.get(), name.c_str()));
    if (!next.is_open()) return RefusedPart(folder.get(), name, path, part_end);
    folder = std::move(next);
  }
  return folder;
}

bool IsEntryOf(acl_entry_t entry, uid_t uid) {
  acl_tag_t tag;
  if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_USER) return false;
  std::unique_ptr<uid_t, AclFree> qualifier(static_cast<uid_t*>(acl_get_qualifier(entry)));
  return qualifier && *qualifier == uid;
}

// The first entry of the account, if any.
std::optional<acl_entry_t> FindEntryOf(acl_t acl, uid_t uid) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    if (IsEntryOf(entry, uid)) return entry;
  }
  return std::nullopt;
}

// Drops every entry of the account (a list may hold several when written by
// other tools), then adds one with rwx. The scan restarts after each
// deletion because a deletion invalidates the list's cursor.
bool ReplaceEntryOf(AclPtr& acl, uid_t uid) {
  while (std::optional<acl_entry_t> old = FindEntryOf(acl.get(), uid)) {
    if (acl_delete_entry(acl.get(), *old) != 0) return false;
  }
  acl_t raw = acl.release();
  acl_entry_t entry;
  const bool created = acl_create_entry(&raw, &entry) == 0;
  acl.reset(raw);
  if (!created) return false;
  acl_permset_t permissions;
  return acl_set_tag_type(entry, ACL_USER) == 0 && acl_set_qualifier(entry, &uid) == 0 &&
         acl_get_permset(entry, &permissions) == 0 && acl_clear_perms(permissions) == 0 &&
         acl_add_perm(permissions, ACL_READ) == 0 && acl_add_perm(permissions, ACL_WRITE) == 0 &&
         acl_add_perm(permissions, ACL_EXECUTE) == 0 && acl_set_permset(entry, permissions) == 0;
}

bool RecomputeMask(AclPtr& acl) {
  acl_t raw = acl.release();
  const bool computed = acl_calc_mask(&raw) == 0;
  acl.reset(raw);
  return computed && acl_valid(acl.get()) == 0;
}

// A folder without a default list starts one from the owner, group and
// others entries of its access list, as the kernel requires them.
AclPtr DefaultListToExtend(const std::string& folder, acl_t access) {
  AclPtr current(acl_get_file(folder.c_str(), ACL_TYPE_DEFAULT));
  if (!current || acl_entries(current.get()) > 0) return current;
  AclPtr base(acl_init(3));
  if (!base) return base;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(access, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) return nullptr;
    if (tag != ACL_USER_OBJ && tag != ACL_GROUP_OBJ && tag != ACL_OTHER) continue;
    acl_t raw = base.release();
    acl_entry_t copy;
    const bool created = acl_create_entry(&raw, &copy) == 0;
    base.reset(raw);
    if (!created || acl_copy_entry(copy, entry) != 0) return nullptr;
  }
  return base;
}

}  // namespace

bool GrantResult::lacked_privilege() const { return error == EPERM || error == EACCES; }

GrantResult GrantFullAccess(std::string_view account, std::string_view path) {
  const std::optional<uid_t> uid = FindAccount(account);
  if (!uid) return GrantResult{GrantStep::kFindAccount, 0, {}};

  std::variant<Descriptor, GrantResult> walked = WalkToFolder(path);
  if (GrantResult* refused = std::get_if<GrantResult>(&walked)) return std::move(*refused);
  const Descriptor& folder = std::get<Descriptor>(walked);

  AclPtr access(acl_get_fd(folder.get()));
  if (!access) return Failed(GrantStep::kReadAcl);
  AclPtr defaults = DefaultListToExtend(folder.ProcPath(), access.get());
  if (!defaults) return Failed(GrantStep::kReadAcl);
  if (!ReplaceEntryOf(defaults, *uid)) return Failed(GrantStep::kAddDefaultEntry);
  if (!RecomputeMask(defaults)) return Failed(GrantStep::kComputeMask);
  if (!ReplaceEntryOf(access, *uid)) return Failed(GrantStep::kAddEntry);
  if (!RecomputeMask(access)) return Failed(GrantStep::kComputeMask);

  if (acl_set_fd(folder.get(), access.get()) != 0) return Failed(GrantStep::kWriteAcl);
  if (acl_set_file(folder.ProcPath().c_str(), ACL_TYPE_DEFAULT, defaults.get()) != 0) {
    return Failed(GrantStep::kWriteAcl);
  }
  return GrantResult{};
}

}  // namespace tf::accounts
