// The user-agent statistics of a run: the spider, or the language, browser,
// add-on and platform a visitor's user agent names, counted once per session.
//
// The session statistics call this on a session's first hit that carries a
// user agent. Each distinct agent text of a run is classified once, and the
// text items of each distinct class are looked up once, so that a session
// costs two hash lookups besides the counting.
#pragma once

#include <string_view>

#include "engine/common/time_value.h"
#include "engine/recognise/agent_class_cache.h"
#include "engine/recognise/agent_classifier.h"
#include "engine/store/system_data.h"

namespace tf {

class CSite;

// Counts one hit and one session, at `time`, on each item the agent names,
// in the periods whose statistics the site keeps for the item's category.
void ClassifyUserAgent(CSite& site, std::string_view agent, TimeValue time);

// Frees what the run remembered of its agents; the run's end calls it.
void ReleaseUserAgentStats(CSite& site);

// What a run classifies its agents with: the classifier of the
// installation's pattern lists, built at the run's first agent (a
// millisecond), and the classes of the agents met.
struct RunAgentClasses {
  explicit RunAgentClasses(const CSystemData& lists)
      : classifier(AgentPatternLists::From(lists)), cache(classifier) {}
  AgentClassifier classifier;
  AgentClassCache cache;
};

}  // namespace tf
