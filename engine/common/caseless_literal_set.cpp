#include "engine/common/caseless_literal_set.h"

#include <hs/hs.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "engine/common/ascii.h"
#include "engine/common/parallel_parts.h"
#include "engine/common/text.h"

namespace tf {
namespace {

// The automaton tells literals apart by their last bytes, up to this many:
// literals that end alike (paths ending in one page name, host names in one
// domain) would each be tried at every place where that ending occurs, and
// make the automaton slow to prepare too. So it is given each literal only
// up to the end of its rarest window of this many bytes, and the rest is
// compared where that head was found.
constexpr std::size_t kWindow = 8;

std::uint64_t WindowKey(const std::string& literal, std::size_t end) {
  std::uint64_t key = 0;
  std::memcpy(&key, literal.data() + end - kWindow, kWindow);
  return key;
}

// How many literals hold each window.
std::unordered_map<std::uint64_t, std::uint32_t> CountWindows(const std::vector<std::string>& literals) {
  std::unordered_map<std::uint64_t, std::uint32_t> counts;
  std::vector<std::uint64_t> own;
  for (const std::string& literal : literals) {
    if (literal.size() <= kWindow) continue;
    own.clear();
    for (std::size_t end = kWindow; end <= literal.size(); ++end) own.push_back(WindowKey(literal, end));
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (std::uint64_t key : own) ++counts[key];
  }
  return counts;
}

// Where the literal's head ends: after its rarest window, the last of
// those equally rare (the longer the head, the fewer lines hold it without
// the literal); short literals are their own head.
std::size_t HeadLength(const std::string& literal,
                       const std::unordered_map<std::uint64_t, std::uint32_t>& counts) {
  if (literal.size() <= kWindow) return literal.size();
  std::size_t best = kWindow;
  std::uint32_t fewest = UINT32_MAX;
  for (std::size_t end = kWindow; end <= literal.size(); ++end) {
    std::uint32_t count = counts.at(WindowKey(literal, end));
    if (count <= fewest) {
      fewest = count;
      best = end;
    }
  }
  return best;
}

// Whether the text, folded, sorts before the folded rest, bytes compared
// as unsigned, as the rests were sorted.
bool FoldedBefore(std::string_view text, std::string_view rest) {
  const std::size_t common = std::min(text.size(), rest.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto t = static_cast<unsigned char>(ToLowerAscii(text[i]));
    const auto r = static_cast<unsigned char>(rest[i]);
    if (t != r) return t < r;
  }
  return text.size() < rest.size();
}

struct ScanContext {
  const CaselessLiteralSet* set;
  std::string_view text;
};

struct FreeCompileError {
  void operator()(hs_compile_error_t* error) const { hs_free_compile_error(error); }
};

}  // namespace

void CaselessLiteralSet::FreeDatabase::operator()(hs_database* database) const {
  hs_free_database(database);
}

void CaselessLiteralSet::FreeScratch::operator()(hs_scratch* scratch) const {
  hs_free_scratch(scratch);
}

CaselessLiteralSet::CaselessLiteralSet() = default;

CaselessLiteralSet::CaselessLiteralSet(const std::vector<std::string_view>& literals, Search search) {
  literals_.reserve(literals.size());
  for (std::string_view literal : literals) {
    if (literal.empty()) has_empty_literal_ = true;
    std::string& folded = literals_.emplace_back(literal);
    for (char& c : folded) c = ToLowerAscii(c);
  }
  std::sort(literals_.begin(), literals_.end());
  literals_.erase(std::unique(literals_.begin(), literals_.end()), literals_.end());
  if (search == Search::kOnePass && !has_empty_literal_ && !literals_.empty()) Prepare();
}

CaselessLiteralSet::~CaselessLiteralSet() = default;

namespace {

// Heads at which the preparing is shared between two threads. It grows
// faster than their number, and for a filter near its bound takes about
// half a second alone; two automata take about half that, but look at each
// line twice (about 80 ns more for a line of 250 bytes), which a run of a
// million lines repays.
constexpr std::size_t kHeadsForTwoAutomata = 8000;

}  // namespace

// Every `step`th head from `first` into one automaton, each by its number;
// none where the compiler fails.
CaselessLiteralSet::Database CaselessLiteralSet::CompileHeads(const std::vector<std::string_view>& heads,
                                                              std::size_t first, std::size_t step) {
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> ids;
  for (std::size_t i = first; i < heads.size(); i += step) {
    ids.push_back(static_cast<unsigned>(i));
    texts.push_back(heads[i].data());
    lengths.push_back(heads[i].size());
  }
  std::vector<unsigned> flags(ids.size(), HS_FLAG_CASELESS);
  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  const hs_error_t compiled = hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(),
                                                   static_cast<unsigned>(ids.size()), HS_MODE_BLOCK, nullptr,
                                                   &database, &error);
  std::unique_ptr<hs_compile_error_t, FreeCompileError> error_owner(error);
  return Database(compiled == HS_SUCCESS ? database : nullptr);
}

std::vector<std::string_view> CaselessLiteralSet::SplitAtHeads() {
  const auto counts = CountWindows(literals_);
  // One automaton literal per distinct head, numbered in order; each has
  // its own number, or the compiler takes minutes for thousands of them.
  std::unordered_map<std::string_view, unsigned> numbers;
  std::vector<std::string_view> heads;
  std::vector<std::vector<std::string_view>> rests;
  for (const std::string& literal : literals_) {
    const std::size_t head_length = HeadLength(literal, counts);
    const std::string_view head(literal.data(), head_length);
    auto [at, added] = numbers.try_emplace(head, static_cast<unsigned>(heads.size()));
    if (added) {
      heads.push_back(head);
      rests.emplace_back();
    }
    rests[at->second].push_back(std::string_view(literal).substr(head_length));
  }
  KeepRests(rests);
  return heads;
}

void CaselessLiteralSet::KeepRests(const std::vector<std::vector<std::string_view>>& rests_by_head) {
  rests_.clear();
  head_rests_.clear();
  for (const std::vector<std::string_view>& rests : rests_by_head) {
    // They come sorted, as the literals do, so those that start with
    // another follow it; they add nothing, as every text holding them
    // holds it.
    const std::size_t first = rests_.size();
    for (std::string_view rest : rests) {
      if (rests_.size() == first || !rest.starts_with(rests_.back())) rests_.push_back(rest);
    }
    // Sorted, all begin with what the first and the last begin with.
    const std::string_view front = rests_[first], back = rests_.back();
    const auto shared = std::mismatch(front.begin(), front.end(), back.begin(), back.end()).first - front.begin();
    head_rests_.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(shared)});
  }
  head_rests_.push_back({static_cast<std::uint32_t>(rests_.size()), 0});
}

void CaselessLiteralSet::Prepare() {
  if (hs_valid_platform() != HS_SUCCESS || literals_.size() > UINT_MAX) return;
  const std::vector<std::string_view> heads = SplitAtHeads();
  const std::size_t count =
      heads.size() >= kHeadsForTwoAutomata && std::thread::hardware_concurrency() > 1 ? 2 : 1;
  std::vector<Database> compiled(count);
  RunPartsInParallel(count, [&](std::size_t i) { compiled[i] = CompileHeads(heads, i, count); });
  std::vector<Automaton> automata(count);
  for (std::size_t i = 0; i < count; ++i) {
    hs_scratch_t* scratch = nullptr;
    if (!compiled[i] || hs_alloc_scratch(compiled[i].get(), &scratch) != HS_SUCCESS) return;
    automata[i].database = std::move(compiled[i]);
    automata[i].scratch.reset(scratch);
  }
  automata_ = std::move(automata);
}

bool CaselessLiteralSet::RestFollows(unsigned head, std::size_t end, std::string_view text) const {
  const RestsOfHead& own = head_rests_[head];
  const auto first = rests_.begin() + own.first;
  const auto last = rests_.begin() + head_rests_[head + 1].first;
  std::string_view after = text.substr(end);
  // What all of them begin with is compared once (most lines that hold a
  // crowded head part from its rests there): for a head of one rest, the
  // whole of it. Past it, none starts another, so only the last not after
  // the text can start it.
  if (!StartsWithCaseless(after, first->substr(0, own.shared))) return false;
  if (last - first == 1) return true;
  after.remove_prefix(own.shared);
  const auto above = std::upper_bound(first, last, after, [&own](std::string_view from, std::string_view rest) {
    return FoldedBefore(from, rest.substr(own.shared));
  });
  return above != first && StartsWithCaseless(after, above[-1].substr(own.shared));
}

bool CaselessLiteralSet::AnyOccursIn(std::string_view text) {
  if (has_empty_literal_) return true;
  if (automata_.empty() || text.size() > UINT_MAX) return AnyOccursEachInTurn(text);
  ScanContext context{this, text};
  // A scan stops at the first literal found whole.
  auto found = [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* data) {
    const ScanContext& s = *static_cast<const ScanContext*>(data);
    return s.set->RestFollows(id, static_cast<std::size_t>(to), s.text) ? 1 : 0;
  };
  for (Automaton& automaton : automata_) {
    hs_error_t scanned = hs_scan(automaton.database.get(), text.data(), static_cast<unsigned>(text.size()),
                                 0, automaton.scratch.get(), found, &context);
    if (scanned == HS_SCAN_TERMINATED) return true;
    // Any other failure: the plain search still answers.
    if (scanned != HS_SUCCESS) return AnyOccursEachInTurn(text);
  }
  return false;
}

bool CaselessLiteralSet::AnyOccursEachInTurn(std::string_view text) const {
  for (const std::string& literal : literals_) {
    if (FindCaseless(text, literal) != std::string_view::npos) return true;
  }
  return false;
}

std::size_t CaselessLiteralSet::automaton_bytes() const {
  std::size_t total = 0;
  for (const Automaton& automaton : automata_) {
    std::size_t bytes = 0;
    if (hs_database_size(automaton.database.get(), &bytes) == HS_SUCCESS) total += bytes;
  }
  return total;
}

std::size_t CaselessLiteralSet::scratch_bytes() const {
  std::size_t total = 0;
  for (const Automaton& automaton : automata_) {
    std::size_t bytes = 0;
    if (hs_scratch_size(automaton.scratch.get(), &bytes) == HS_SUCCESS) total += bytes;
  }
  return total;
}

}  // namespace tf
