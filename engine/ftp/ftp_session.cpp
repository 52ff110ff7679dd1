/*
 * Downloads a site's log files over FTP: connect, change to the remote folder, list the files
 * sorted by date, then skip or fetch each entry and report the counts. Every step reports through
 * Message, which trims and cuts the text before passing it to the caller's callback. A false
 * answer from the callback stops the loop over files, yet the counts are still reported and the
 * session quits. DownloadLogFiles sets site_, callback_ and context_, which the other methods
 * read, so it comes first. Each fetch moves the site's FtpLastDate forward, so a later only-new
 * run skips what was fetched.
 */
#include "engine/ftp/ftp_session.h"

#include "engine/common/path.h"
#include "engine/common/text.h"
#include "engine/ftp/file_macros.h"
#include "engine/ftp/remote_names.h"
#include "engine/site/site.h"
#include "platform/shell/shell.h"

namespace tf {
namespace {

// MessageText cuts each message to 200 bytes without splitting a UTF-8 character; the error and
// reply limits bound what the connection writes into those texts.
constexpr std::size_t kMessageSize = 200;
constexpr std::size_t kErrorSize = 200;
constexpr std::size_t kReplySize = 200;

std::string DateText(TimeValue date) { return FormatTime("%Z", date); }

// A message as it is passed on: without trailing line ends and blanks, cut.
std::string_view MessageText(std::string_view text) {
  // Trailing CR, LF and blanks go, so a reply "226 Done\r\n" is passed on as "226 Done".
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return CutUtf8(text, kMessageSize);
}

}  // namespace

CFtpSession::~CFtpSession() { connection_.Reset(); }

bool CFtpSession::Message(std::string_view text) {
  // With no callback every message answers "go on", so a session without one runs through every
  // file.
  if (!callback_) return true;
  return callback_(MessageText(text), 0, context_);
}

bool CFtpSession::Fail(std::string_view text, std::string_view detail) {
  const std::string detail_message = detail.empty() ? "" : "Error: " + std::string(detail);
  // Only the first failure is kept; later calls still report their texts but leave failure_ as it
  // is.
  if (failure_.empty()) {
    failure_ = MessageText(text);
    // Text and detail are cut separately, so failure_ can reach about 400 bytes, e.g. "Error
    // connecting: ... Error: ...".
    if (!detail.empty()) failure_ += " " + std::string(MessageText(detail_message));
  }
  // Only the answer to the main text counts; the answer to the detail message is ignored.
  const bool go_on = Message(text);
  if (!detail.empty()) Message(detail_message);
  return go_on;
}

void CFtpSession::ReportGreeting(std::string_view greeting) {
  std::size_t pos = 0;
  while (pos < greeting.size()) {
    while (pos < greeting.size() && (greeting[pos] == '\r' || greeting[pos] == '\n')) ++pos;
    // Lines end at LF; a CR before it is stripped by Message, so "220 a\r\n220 b" gives two
    // messages.
    std::size_t end = greeting.find('\n', pos);
    if (end == std::string_view::npos) end = greeting.size();
    std::string_view line = greeting.substr(pos, end - pos);
    if (!line.empty()) Message(CutUtf8(line, 499));
    pos = end;
  }
}

bool CFtpSession::ConnectToServer(const SiteSettings& settings) {
  Message("Connecting to " + settings.FtpAddress);
  std::string greeting, error;
  int status = connection_.Connect(settings.FtpAddress, settings.FtpName, settings.FtpPassword,
                                   settings.FtpPassive != 0, &greeting, {&error, kErrorSize});
  if (status != kFtpOk) {
    Fail("Error connecting: " + FtpErrorText(status, 101), error);
    return false;
  }
  Message("Tallyfox FTP has connected to " + settings.FtpAddress);
  ReportGreeting(greeting);
  return true;
}

bool CFtpSession::ChangeToFolders(const SiteSettings& settings) {
  if (!settings.FtpRemoteFolder.empty()) {
    Message("Setting remote directory to " + settings.FtpRemoteFolder);
    std::string reply;
    int status = connection_.ChangeDir(settings.FtpRemoteFolder, {&reply, kReplySize});
    if (status != kFtpOk) {
      Fail("Error: " + FtpErrorText(status), reply);
      return false;
    }
  }
  // The files go to this folder by their paths; the process's current
  // folder, which every thread shares, stays as it is.
  if (!settings.FtpLocalFolder.empty()) {
    Message("Setting local directory to " + settings.FtpLocalFolder);
  }
  return true;
}

std::unique_ptr<CRemoteFileList> CFtpSession::ListRemoteFiles(const SiteSettings& settings) {
  Message("Collecting list of files");
  std::unique_ptr<CRemoteFileList> list = connection_.List("", {});
  Message("There are a total of " + std::to_string(list->count()) + " files in the directory");
  Message("Determining which files should be downloaded");
  if (!settings.FtpFileName.empty()) {
    Message("FTP log file wildcard pattern: \"" + settings.FtpFileName + "\"");
  }
  if (settings.FtpOnlyGetNew != 0 && settings.FtpLastDate != 0) {
    Message("Getting new files since " + DateText(settings.FtpLastDate));
  }
  list->SortByDate();
  return list;
}

// One entry of the listing: skipped, or fetched. The callback's answer.
bool CFtpSession::ConsiderFile(const RemoteFileEntry& entry, DownloadCounts& counts) {
  const SiteSettings& settings = site_->settings;
  const std::string& name = entry.name;
  const bool only_new = settings.FtpOnlyGetNew != 0;
  // Directories count as not matching, as do unsafe names below.
  if (entry.is_directory || !MatchWildcard(settings.FtpFileName, name)) {
    ++counts.not_matching;
    return Message("Skipping file that does not match wildcard: " + name);
  }
  if (!IsSafeRemoteName(name)) {
    // A name with a path in it would be written outside the local folder.
    ++counts.not_matching;
    return Message("Skipping file with an unsafe name: " + name);
  }
  // Strictly newer only: a file dated exactly FtpLastDate counts as old, and with FtpLastDate 0
  // every positive date passes.
  if (only_new && !(entry.date > settings.FtpLastDate)) {
    ++counts.old;
    return Message("Skipping old file: " + name + " (" + DateText(entry.date) + ")");
  }
  // The callback can stop the run here, before anything is fetched.
  if (!Message(only_new ? "Downloading " + name + " (" + DateText(entry.date) + ")"
                        : "Downloading " + name)) {
    return false;
  }
  return FetchFile(entry, counts);
}

// Fetches one file, then deletes it on the server and runs the command
// after it when the settings ask for them. The callback's answer.
bool CFtpSession::FetchFile(const RemoteFileEntry& entry, DownloadCounts& counts) {
  CSite& site = *site_;
  SiteSettings& settings = site.settings;
  const std::string& name = entry.name;
  const std::string local_path = JoinPath(settings.FtpLocalFolder, name);
  std::string reply;
  int status = connection_.RetrieveFile(local_path, name, "I", {&reply, kReplySize});
  // A failed download returns the callback's answer, so one bad file need not end the loop.
  if (status != kFtpOk) return Fail("Error downloading file: " + FtpErrorText(status, 301), reply);
  bool go_on = Message("Successfully downloaded " + name + " (" + DateText(entry.date) + ")");
  ++counts.downloaded;
  counts.last_downloaded = entry.date;
  // FtpLastDate only moves forward, and settings_changed is set just when it does.
  if (entry.date > settings.FtpLastDate) {
    settings.FtpLastDate = entry.date;
    site.settings_changed = true;
  }
  // A failed delete or command is reported or ignored; neither changes the answer.
  if (settings.FtpDelete != 0) DeleteOnServer(name);
  if (!settings.FtpCommand.empty()) RunAfterDownload(site, settings.FtpCommand, local_path);
  return go_on;
}

void CFtpSession::DeleteOnServer(const std::string& name) {
  Message("Deleting " + name + " on FTP server");
  std::string reply;
  int status = connection_.DeleteRemoteFile(name, {&reply, kReplySize});
  if (status != kFtpOk) {
    Message("Error deleting file: " + FtpErrorText(status));
    if (!reply.empty()) Message("Error: " + reply);
  } else {
    Message("Successfully deleted " + name);
  }
}

void CFtpSession::ReportCounts(const DownloadCounts& counts) {
  Message("FTP log file download has completed");
  Message(std::to_string(counts.downloaded) + " files were downloaded");
  Message(std::to_string(counts.not_matching) + " files did not match the file name pattern");
  Message(std::to_string(counts.old) + " old files were skipped");
  // last_downloaded is the date of the last file fetched in listing order; it is shown only when
  // something was fetched.
  if (counts.downloaded > 0) {
    Message("Date of last file downloaded: " + DateText(counts.last_downloaded));
  }
}

bool CFtpSession::DownloadLogFiles(CSite& site, FtpMessageCallback callback, void* context,
                                   bool detailed) {
  site_ = &site;
  callback_ = std::move(callback);
  context_ = context;
  const SiteSettings& settings = site.settings;
  if (detailed && callback_) connection_.SetLogCallback(callback_, context_, true);

  // On failure this returns false without Quit; the destructor's Reset closes the connection.
  if (!ConnectToServer(settings) || !ChangeToFolders(settings)) return false;
  std::unique_ptr<CRemoteFileList> list = ListRemoteFiles(settings);
  DownloadCounts counts;
  for (const auto& entry : list->entries()) {
    if (!ConsiderFile(*entry, counts)) break;
  }
  ReportCounts(counts);
  Message("Disconnecting from FTP server");
  connection_.Quit();
  // True even when the callback stopped the loop or files failed; those appear in failure_ and the
  // messages.
  return true;
}

bool CFtpSession::RunAfterDownload(CSite& site, std::string_view command,
                                   const std::string& full_path) {
  Message("Execute: " + ExpandFileMacros(full_path, command));
  // The first word is the program and the rest are its arguments; an empty word list runs nothing.
  std::vector<std::string> words = SplitCommandArguments(full_path, command);
  if (words.empty()) return true;
  const std::string program = words.front();
  words.erase(words.begin());
  shell::StartOptions options;
  // The program starts in the local folder and is looked up along the search path; its result is
  // not checked.
  options.working_folder = site.settings.FtpLocalFolder;
  options.search_path = true;
  shell::StartProgram(program, words, options);
  return true;
}

}  // namespace tf
