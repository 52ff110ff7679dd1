// The largest site every bound allows: the most log file patterns, each at
// its width, the most target pages, every text at its width, every integer
// at its widest, and both log filters at their bound in whole lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/common/time_value.h"

namespace tf {
class CSite;
}

namespace tf::test {

void FillLargestSite(CSite& site);

// The site's target pages, names and dates, in the order of their names:
// what a record keeps of them whichever way round it lists them.
std::vector<std::pair<std::string, TimeValue>> SortedPages(const CSite& site);

}  // namespace tf::test
