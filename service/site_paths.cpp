/*
 * Checks the paths of a site record: IsPlainFullPath tests one path, and RefusedPathText applies
 * it to three folder settings and each log stream's pattern, giving the text for the first that
 * fails.
 */
#include "service/site_paths.h"

#include <algorithm>

#include "engine/common/text.h"
#include "engine/site/site.h"

namespace tf::service {

namespace {

bool IsControlCharacter(char c) {
  // Bytes below 0x20 and DEL count; bytes from 0x80 up pass here, and their C1 range is left to
  // HasC1Control.
  constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7F;
  const auto byte = static_cast<unsigned char>(c);
  return byte < kFirstPrintable || byte == kDelete;
}

// In well-formed UTF-8 the controls U+0080 to U+009F are the byte 0xC2
// followed by 0x80 to 0x9F; a byte of that range elsewhere continues
// another character (the 0x82 of the euro sign, E2 82 AC).
bool HasC1Control(std::string_view text) {
  for (std::size_t at = text.find('\xC2'); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('\xC2', at + 1)) {
    if (static_cast<unsigned char>(text[at + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

bool IsPlainFullPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (std::any_of(path.begin(), path.end(), IsControlCharacter)) return false;
  // IsUtf8 runs first, so the byte after each 0xC2 is a continuation byte and HasC1Control's test
  // of at most 0x9F catches just 0x80 to 0x9F.
  if (!IsUtf8(path) || HasC1Control(path)) return false;
  std::size_t start = 0;
  // Segments lie between slashes, and the leading slash gives an empty first one: "/srv/../etc"
  // yields "", "srv", ".." and is refused, while "/a..b/" passes.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string RefusedPathText(const CSite& site) {
  auto refusal = [](std::string_view field, const std::string& path) {
    return std::string(field) + " must be a full path without \"..\" segments: " + path;
  };
  struct Field {
    std::string_view name;
    const std::string& path;
  } fields[] = {
      {"The report folder", site.settings.RepDirectory},
      {"The log file archive folder", site.settings.LogFileArchiveDirectory},
      {"The local folder for FTP downloads", site.settings.FtpLocalFolder},
  };
  for (const Field& field : fields) {
    if (!field.path.empty() && !IsPlainFullPath(field.path)) return refusal(field.name, field.path);
  }
  // Unlike the folders, patterns are checked even when empty, so an empty one is refused.
  for (const auto& stream : site.log_streams) {
    const std::string& pattern = stream->file_pattern();
    if (!IsPlainFullPath(pattern)) return refusal("The log file specification", pattern);
  }
  return {};
}

}  // namespace tf::service
