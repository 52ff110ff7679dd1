// Resetting a site's statistics, as the console and the service offer it.
#pragma once

namespace tf {

class CSite;

// Deletes the statistics rows, forgets how far the site's logs were read,
// removes its saved sessions and the hour and day its last run ended in,
// and stores the cleared dates: the site's next run counts as a new
// site's first does. False, with the site's error text, while another
// program runs the site or its database cannot be opened.
bool ResetStatistics(CSite& site);

}  // namespace tf
