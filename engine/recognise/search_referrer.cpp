/*
 * Runs the shared referrer analysis with the site's daily statistics mask. On a search-engine
 * match it fills in the ID and category of that engine's text item. The hit time is not used.
 */
#include "engine/recognise/search_referrer.h"

#include <utility>

#include "engine/common/text.h"
#include "engine/recognise/referrer_analysis.h"
#include "engine/site/item_category.h"
#include "engine/site/site.h"
#include "engine/site/text_item.h"
#include "engine/stats/statistics_writer.h"
#include "engine/site/installation.h"

namespace tf {

bool AnalyzeReferrer(CSite& site, std::string& referrer, TimeValue, ReferrerInfo& info) {
  const auto stats = static_cast<std::uint32_t>(site.settings.DayStats);
  if (!AnalyzeReferrer(site.installation().SystemData, stats, referrer, info)) return false;
  const CTextItem* engine = FindTextItem(site, kCategorySearchEngine, info.referrer_name);
  info.referrer_item_id = engine->ItemID;
  info.referrer_category = engine->category;
  return true;
}

}  // namespace tf
