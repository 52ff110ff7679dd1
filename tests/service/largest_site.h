// The largest site every bound allows: the most log file patterns, each at
// its width, the most target pages, every text at its width, every integer
// at its widest, and both log filters at their bound in whole lines.
#pragma once

namespace tf {
class CSite;
}

namespace tf::test {

void FillLargestSite(CSite& site);

}  // namespace tf::test
