/*
 * Maps a page to the ID of the site's target page with the same name, compared without case and
 * ignoring leading slashes. It returns 0 when there is no page, no targets or no match.
 */
#include "engine/recognise/target_page_check.h"

#include <algorithm>

#include "engine/common/ascii.h"
#include "engine/site/item_category.h"
#include "engine/site/site.h"
#include "engine/site/text_item.h"
#include "engine/stats/statistics_writer.h"

namespace tf {

std::int32_t CheckTargetPage(CSite& site, const CTextItem* page) {
  if (site.target_pages.empty() || page == nullptr) return 0;
  std::string_view name = page->name;
  // Strips leading slashes, so "/shop/cart.html" matches "shop/cart.html". An all-slash name gives
  // npos, which min clamps to the size, leaving it empty.
  name.remove_prefix(std::min(name.size(), name.find_first_not_of('/')));
  SiteLockGuard held(site);
  for (CTargetPage& target : site.target_pages) {
    if (!EqualsCaseless(name, target.Name)) continue;
    if (target.ItemID == 0) {
      CTextItem* item = FindTextItem(site, kCategoryTargetPage, target.Name, held);
      // The found ID is kept in the target for later calls; a miss stays 0, so the lookup is tried
      // again next time.
      target.ItemID = item != nullptr ? item->ItemID : 0;
    }
    return target.ItemID;
  }
  return 0;
}

}  // namespace tf
