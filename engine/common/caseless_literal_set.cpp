#include "engine/common/caseless_literal_set.h"

#include <hs/hs.h>

#include <climits>

#include "engine/common/text.h"

namespace tf {
namespace {

// The first match answers the question: the scan stops there.
int StopAtFirstMatch(unsigned, unsigned long long, unsigned long long, unsigned, void*) { return 1; }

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
    literals_.emplace_back(literal);
  }
  if (search == Search::kOnePass && !has_empty_literal_ && !literals_.empty()) Prepare();
}

CaselessLiteralSet::~CaselessLiteralSet() = default;

void CaselessLiteralSet::Prepare() {
  if (hs_valid_platform() != HS_SUCCESS || literals_.size() > UINT_MAX) return;
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags(literals_.size(), HS_FLAG_CASELESS);
  // Literals that share one id make one pattern of many alternatives, which
  // the compiler takes far longer to prepare (minutes for 16,000 addresses
  // instead of a second): each gets its own.
  std::vector<unsigned> ids(literals_.size());
  texts.reserve(literals_.size());
  lengths.reserve(literals_.size());
  for (const std::string& literal : literals_) {
    ids[texts.size()] = static_cast<unsigned>(texts.size());
    texts.push_back(literal.data());
    lengths.push_back(literal.size());
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  hs_error_t compiled =
      hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(literals_.size()), HS_MODE_BLOCK, nullptr, &database, &error);
  std::unique_ptr<hs_compile_error_t, FreeCompileError> error_owner(error);
  std::unique_ptr<hs_database, FreeDatabase> database_owner(database);
  if (compiled != HS_SUCCESS) return;
  hs_scratch_t* scratch = nullptr;
  if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) return;
  scratch_.reset(scratch);
  database_ = std::move(database_owner);
}

bool CaselessLiteralSet::AnyOccursIn(std::string_view text) {
  if (has_empty_literal_) return true;
  if (database_ && text.size() <= UINT_MAX) {
    hs_error_t scanned = hs_scan(database_.get(), text.data(), static_cast<unsigned>(text.size()), 0,
                                 scratch_.get(), StopAtFirstMatch, nullptr);
    if (scanned == HS_SUCCESS) return false;
    if (scanned == HS_SCAN_TERMINATED) return true;
    // Any other failure: the plain search still answers.
  }
  return AnyOccursEachInTurn(text);
}

bool CaselessLiteralSet::AnyOccursEachInTurn(std::string_view text) const {
  for (const std::string& literal : literals_) {
    if (FindCaseless(text, literal) != std::string_view::npos) return true;
  }
  return false;
}

std::size_t CaselessLiteralSet::automaton_bytes() const {
  std::size_t bytes = 0;
  if (database_ && hs_database_size(database_.get(), &bytes) != HS_SUCCESS) return 0;
  return bytes;
}

std::size_t CaselessLiteralSet::scratch_bytes() const {
  std::size_t bytes = 0;
  if (scratch_ && hs_scratch_size(scratch_.get(), &bytes) != HS_SUCCESS) return 0;
  return bytes;
}

}  // namespace tf
