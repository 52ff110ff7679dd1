// The site sheet's General, Log files and Log filters pages.
#pragma once

namespace tf {
class CSite;
}

namespace tf::console {
class PageSheet;
class SiteSheetEdit;
void AddSiteInfoPages(PageSheet& sheet, SiteSheetEdit& edit, bool new_site);
}  // namespace tf::console
