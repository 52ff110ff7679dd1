/*
 * Compares the pending and saved files' CRC with the check stored by the last committed run.
 * CheckPendingSessions records it before the commit, PublishPendingSessions moves the file after
 * it, and AdoptCommittedSessionFile finishes or undoes that move at the next run's start.
 */
#include "engine/visits/session_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/common/crc32.h"
#include "engine/site/site.h"

namespace tf {

namespace {

// The file's check, or kNoSessionFile when there is no readable file.
double FileCheck(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives the same value as no file, so it matches a stored kNoSessionFile.
  if (!in) return kNoSessionFile;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return kNoSessionFile;
  return static_cast<double>(Crc32(content));
}

}  // namespace

std::string PendingSessionsPath(const CSite& site) {
  std::string path = site.DatabasePathWithExtension();
  return path.empty() ? path : path + ".new";
}

void AdoptCommittedSessionFile(CSite& site) {
  std::string path = site.DatabasePathWithExtension();
  std::string pending = PendingSessionsPath(site);
  if (path.empty()) return;
  double committed = site.history.SavedSessionsCheck;
  if (committed != kUnknownSessionFile) {
    if (FileCheck(pending) == committed) {
      // The run committed but stopped before publishing, so the rename is done now.
      std::rename(pending.c_str(), path.c_str());
    } else if (FileCheck(path) != committed) {
      if (std::remove(path.c_str()) == 0) {
        site.Trace("Discarding saved sessions that belong to no finished run");
      }
    }
  }
  // After a rename it is already gone; otherwise it was never committed and is dropped.
  std::remove(pending.c_str());
}

void CheckPendingSessions(CSite& site) {
  std::string pending = PendingSessionsPath(site);
  site.history.SavedSessionsCheck = pending.empty() ? kNoSessionFile : FileCheck(pending);
}

void PublishPendingSessions(CSite& site) {
  std::string path = site.DatabasePathWithExtension();
  if (path.empty()) return;
  std::string pending = PendingSessionsPath(site);
  // When the move fails, the old saved file goes too, so sessions of an earlier run cannot stay in
  // place.
  if (std::rename(pending.c_str(), path.c_str()) != 0) std::remove(path.c_str());
}

void RemoveSavedSessions(CSite& site) {
  std::string path = site.DatabasePathWithExtension();
  if (!path.empty()) {
    std::remove(path.c_str());
    std::remove(PendingSessionsPath(site).c_str());
  }
  // A file that turns up all the same belongs to no run and is discarded.
  site.history.SavedSessionsCheck = kNoSessionFile;
}

}  // namespace tf
