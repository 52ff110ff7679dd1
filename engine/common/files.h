// Small file and folder services of the engine and the console.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>

#include "engine/common/time_value.h"

namespace tf {

// Opens the file for reading (the web server may go on writing it); size
// receives its length and time its creation time as local time (the birth
// time where the file system keeps one, else the last status change).
// Either output may be null. 1 on success; 0, with both outputs 0, when the
// file cannot be read or is a folder. Neither looks into the file (see
// IsFileReadable).
int GetFileInfo(const std::string& path, TimeValue* time, std::uint64_t* size);

// True when path names a file (not a folder) that this process may read. The
// file is not opened: closing a database file's descriptor would drop the
// locks the process's connections hold on it.
bool IsFileReadable(const std::string& path);
// True when something exists at path (a link counts as what it names).
bool PathExists(const std::string& path);

// What shows that a file was written: its identity, size and last write
// (all 0 when it does not exist).
struct FileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, written_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);
// False for a stamp of a file written within the last moments: a file
// system keeps write times in ticks (of milliseconds, or whole seconds), so
// a later write in the same tick that leaves the size as it was would give
// the same stamp.
bool StampSettled(const FileStamp& stamp);

// Who what a program makes is for. What goes into the data folder and the
// report folders is its group's as well: the service and every member's
// program open it and write over it, whatever the umask of the member whose
// program made it. Everything else is the user's, with the rights her umask
// leaves.
enum class MadeFor { kUser, kGroup };

// Copies the file `from` into a new file `to`, which must not exist yet. The
// copy gets the rights every new file of the process gets (its umask), and
// the group's with kGroup, not the mode of `from`: a database made from a
// read-only template stays writable. False when `to` exists or the copy
// fails; a copy begun is removed again.
bool CopyToNewFile(const std::string& from, const std::string& to, MadeFor made_for);

// Copies the file `from` to `to`, replacing a file there, with the rights
// CopyToNewFile gives: an installed read-only file copied into a folder the
// group shares is the group's to write, and a copy another member of the
// group made is replaced as well (the copy is made beside `to` and renamed
// over it, which asks for the folder's rights, not the file's). False when
// the copy fails; `to` is then as it was.
bool CopyOverFile(const std::string& from, const std::string& to, MadeFor made_for);

// Gives the group read and write on what `fd` has open, and search as well
// on a folder, whatever the umask left it; the other rights stay. Only on
// what this account owns: what another account made is as it was made.
void ShareWithGroup(int fd);
// The same for what `path` names, never through a link: a file that
// another component wrote, a socket.
void ShareWithGroup(const std::string& path);

// Opens the lock file at path (relative to the open folder `folder`, as
// openat takes it) for reading and writing, made when missing with the mode
// 0666 less the umask and the group's (every lock file is in the data
// folder). Never through a link: any member of the group may
// put one in the data folder, and the program would then make or lock the
// link's target wherever its own account may write. What stands in its
// place and no program can hold as a lock (a link, an empty folder, a pipe,
// a socket) is removed and the lock file made anew; a folder with files in
// it stays (EISDIR). Always a plain file, or -1 with errno: ELOOP when
// something is put back in its place each time it is removed.
int OpenLockFile(const std::string& path, int folder = AT_FDCWD);

// Creates every missing folder of path from the root down (one trailing
// separator is ignored). Levels that exist or cannot be made are passed over;
// whoever uses the folder finds out. Always true.
bool CreateDirectoryChain(const std::string& path);

// Makes the folder `path` (its parent must exist) for the group that owns
// `group_folder` (the data folder): that group's where this account may
// give it (a member gives what she makes to a group of hers), setgid so
// that what any member's program makes in it is that group's too, and the
// group's to read, write and search. A folder that is there is left as it
// is; whoever uses it finds out what fails.
void MakeGroupFolder(const std::string& path, const std::string& group_folder);
// Every missing folder of `path` from the root down, each as
// MakeGroupFolder makes it.
void CreateGroupFolderChain(const std::string& path, const std::string& group_folder);

// What keeps this account from making files in the folder `path`, or from
// making the folder where it is missing (its parent must exist).
enum class FolderFault {
  kNone,
  kParentMissing,
  kParentNotAFolder,
  kCannotMake,   // in its parent: `error` says why
  kNotAFolder,   // a file has its name
  kCannotWrite,  // into it, or reach it: `error` says why
};
struct FolderCheck {
  FolderFault fault = FolderFault::kNone;
  int error = 0;  // errno of kCannotMake and kCannotWrite
};
FolderCheck CheckWritableFolder(const std::string& path);

}  // namespace tf
