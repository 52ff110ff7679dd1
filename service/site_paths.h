// The folders and log file patterns that a console sends in a site record
// name places the service reads and writes with its own rights, so it takes
// only full paths without ".." segments: a relative path would depend on
// the service's working folder, and ".." could lead out of any folder a
// rule names. Nor does it take a control character: a NUL would end the
// path where the system opens it, behind the check (".." then NUL reads as
// "..", the segment refused), and no folder name needs one, the C1
// controls (U+0080 to U+009F) included. A path is UTF-8 text, as every
// text the consoles send. An empty field stays allowed (the setting is not
// used).
#pragma once

#include <string>
#include <string_view>

namespace tf {
class CSite;
}

namespace tf::service {

// Whether a path is absolute UTF-8 text with no ".." segment and no
// control character.
bool IsPlainFullPath(std::string_view path);

// The refusal's text for the first field of the site that is not empty and
// not such a path, naming the field and the path; empty when all are.
std::string RefusedPathText(const CSite& site);

}  // namespace tf::service
