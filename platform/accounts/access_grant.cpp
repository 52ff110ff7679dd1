#include "platform/accounts/access_grant.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/accounts/accounts.h"
#include "platform/accounts/acl_ptr.h"

namespace tf::accounts {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

GrantResult Failed(GrantStep step) { return GrantResult{step, errno, {}}; }
GrantResult Refused(GrantStep step, std::string part) {
  return GrantResult{step, 0, std::move(part)};
}

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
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
  // A name of the opened file itself that no link can redirect: the walk's
  // descriptors only name a file, and the lists have no call that takes
  // such a descriptor.
  std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

 private:
  int descriptor_;
};

// Opens a part without following a link and without opening it for reading
// or writing, so that a pipe or a device put in the place is never opened.
int OpenPartAt(int folder, const char* name) {
  return openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

bool RootsAlone(const struct stat& status) {
  return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The text of the link the descriptor holds; nothing when it cannot be read.
std::optional<std::string> LinkTarget(int link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlinkat(link, "", target.data(), target.size());
  if (length < 0) return std::nullopt;
  if (static_cast<std::size_t>(length) == target.size()) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

std::string Child(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

// What the walk ended on.
struct Reached {
  Descriptor descriptor;
  bool is_folder = true;
};
using WalkResult = std::variant<Reached, GrantResult>;

// Walks a path one part at a time from "/" or the current folder, following
// only the links root alone could have made and redirected.
class PathWalk {
 public:
  WalkResult Run(std::string_view path) {
    if (path.empty()) return GrantResult{GrantStep::kReadAcl, ENOENT, {}};
    if (!Restart(path.front() == '/')) return Failed(GrantStep::kReadAcl);
    Push(path, false);
    while (!pending_.empty()) {
      const Part part = std::move(pending_.back());
      pending_.pop_back();
      // Root alone can have chosen where a link's target leads only when
      // every folder on the way to it is root's alone.
      if (part.ends_target && !roots_alone_) return Refused(GrantStep::kIsLink, followed_);
      std::optional<WalkResult> end = Take(part.name);
      if (end) return std::move(*end);
    }
    return Reached{std::move(folder_), true};
  }

 private:
  struct Part {
    std::string name;
    bool ends_target = false;  // the last part of a followed link's target
  };

  bool Restart(bool at_root) {
    folder_ = Descriptor(OpenPartAt(AT_FDCWD, at_root ? "/" : "."));
    walked_ = at_root ? "/" : "";
    // The way to the current folder is not the walk's to see.
    roots_alone_ = at_root && folder_.is_open() && FolderIsRootsAlone();
    return folder_.is_open();
  }

  bool FolderIsRootsAlone() const {
    struct stat status;
    return fstat(folder_.get(), &status) == 0 && RootsAlone(status);
  }

  // Puts the parts of text before those still to walk; "." and empty parts
  // name the folder they stand in and are left out.
  void Push(std::string_view text, bool is_target) {
    std::vector<Part> parts;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('/'), text.size());
      const std::string_view name = text.substr(0, end);
      if (!name.empty() && name != ".") parts.push_back(Part{std::string(name), false});
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (is_target && !parts.empty()) parts.back().ends_target = true;
    pending_.insert(pending_.end(), std::make_move_iterator(parts.rbegin()),
                    std::make_move_iterator(parts.rend()));
  }

  // Takes one part: enters a folder, follows a link, or ends the walk.
  std::optional<WalkResult> Take(const std::string& name) {
    Descriptor part(OpenPartAt(folder_.get(), name.c_str()));
    struct stat status;
    if (!part.is_open() || fstat(part.get(), &status) != 0) return Failed(GrantStep::kReadAcl);
    if (S_ISDIR(status.st_mode)) {
      folder_ = std::move(part);
      walked_ = Child(walked_, name);
      roots_alone_ = roots_alone_ && RootsAlone(status);
      return std::nullopt;
    }
    if (S_ISLNK(status.st_mode)) return Follow(part, status, name);
    const bool last = pending_.empty();
    if (!last) return Refused(GrantStep::kNotFolder, Child(walked_, name));
    if (!S_ISREG(status.st_mode)) return Refused(GrantStep::kSpecialFile, Child(walked_, name));
    // A second name could make a file of the system's stand in the folder.
    if (status.st_nlink != 1) return Refused(GrantStep::kHardLinked, Child(walked_, name));
    return Reached{std::move(part), false};
  }

  std::optional<WalkResult> Follow(const Descriptor& link, const struct stat& status,
                                   const std::string& name) {
    const std::string walked_link = Child(walked_, name);
    if (!roots_alone_ || status.st_uid != 0) return Refused(GrantStep::kIsLink, walked_link);
    if (++links_ > kMaxLinks) return Refused(GrantStep::kTooManyLinks, walked_link);
    std::optional<std::string> target = LinkTarget(link.get());
    if (!target) return Failed(GrantStep::kReadAcl);
    if (!target->empty() && target->front() == '/' && !Restart(true)) {
      return Failed(GrantStep::kReadAcl);
    }
    followed_ = walked_link;
    Push(*target, true);
    return std::nullopt;
  }

  Descriptor folder_;
  std::string walked_;         // the path of folder_ as walked
  bool roots_alone_ = false;   // root alone can change folder_ and every folder on its way
  std::vector<Part> pending_;  // the parts still to walk, the next at the back
  std::string followed_;       // the link followed last, as walked
  int links_ = 0;              // links followed
};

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

// Gives the account rwx in the access list of the file or folder at target
// and, on a folder, in its default list.
GrantResult WriteLists(const std::string& target, uid_t uid, bool is_folder) {
  AclPtr access(acl_get_file(target.c_str(), ACL_TYPE_ACCESS));
  if (!access) return Failed(GrantStep::kReadAcl);
  AclPtr defaults;
  if (is_folder) {
    defaults = DefaultListToExtend(target, access.get());
    if (!defaults) return Failed(GrantStep::kReadAcl);
    if (!ReplaceEntryOf(defaults, uid)) return Failed(GrantStep::kAddDefaultEntry);
    if (!RecomputeMask(defaults)) return Failed(GrantStep::kComputeMask);
  }
  if (!ReplaceEntryOf(access, uid)) return Failed(GrantStep::kAddEntry);
  if (!RecomputeMask(access)) return Failed(GrantStep::kComputeMask);

  if (acl_set_file(target.c_str(), ACL_TYPE_ACCESS, access.get()) != 0) {
    return Failed(GrantStep::kWriteAcl);
  }
  if (defaults && acl_set_file(target.c_str(), ACL_TYPE_DEFAULT, defaults.get()) != 0) {
    return Failed(GrantStep::kWriteAcl);
  }
  return GrantResult{};
}

}  // namespace

bool GrantResult::lacked_privilege() const { return error == EPERM || error == EACCES; }

GrantResult GrantFullAccess(std::string_view account, std::string_view path) {
  const std::optional<uid_t> uid = FindAccount(account);
  if (!uid) return GrantResult{GrantStep::kFindAccount, 0, {}};
  WalkResult walked = PathWalk().Run(path);
  if (GrantResult* refused = std::get_if<GrantResult>(&walked)) return std::move(*refused);
  const Reached& reached = std::get<Reached>(walked);
  return WriteLists(reached.descriptor.ProcPath(), *uid, reached.is_folder);
}

}  // namespace tf::accounts
