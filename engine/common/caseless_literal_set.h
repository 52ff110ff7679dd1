// Whether any of a fixed set of literals occurs in a text, letters compared
// without regard to case as FindCaseless compares them (A-Z only; every
// other byte, NUL and bytes of 0x80 and above included, as itself).
//
// The set is prepared once into an automaton that looks at each byte of a
// text once, whatever the number of literals, and allocates nothing per
// search. Where that automaton cannot be prepared (a processor without the
// vector instructions it needs, or a failure of its compiler), the set
// searches for each literal in turn: slower, with the same answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hs_database;
struct hs_scratch;

namespace tf {

class CaselessLiteralSet {
 public:
  enum class Search { kOnePass, kEachInTurn };

  // The empty set, which occurs in no text.
  CaselessLiteralSet();
  // An empty literal occurs in every text. kEachInTurn skips the automaton.
  explicit CaselessLiteralSet(const std::vector<std::string_view>& literals,
                              Search search = Search::kOnePass);
  ~CaselessLiteralSet();
  CaselessLiteralSet(const CaselessLiteralSet&) = delete;
  CaselessLiteralSet& operator=(const CaselessLiteralSet&) = delete;

  // One thread at a time: a search works in the set's own scratch space.
  bool AnyOccursIn(std::string_view text);

  // The distinct literals, letter case aside.
  std::size_t size() const { return literals_.size(); }
  Search search() const { return automata_.empty() ? Search::kEachInTurn : Search::kOnePass; }
  // The heads the automaton looks for (0 without it): the literals of a
  // head are told apart after it.
  std::size_t heads() const { return automata_.empty() ? 0 : head_rests_.size() - 1; }
  // Bytes of the automaton and of the scratch space (0 without them).
  std::size_t automaton_bytes() const;
  std::size_t scratch_bytes() const;

 private:
  struct FreeDatabase {
    void operator()(hs_database* database) const;
  };
  struct FreeScratch {
    void operator()(hs_scratch* scratch) const;
  };

  using Database = std::unique_ptr<hs_database, FreeDatabase>;

  // The automaton, where it can be made.
  void Prepare();
  // Each literal's head, numbered as the automaton knows them; the rests
  // kept for each.
  std::vector<std::string_view> SplitAtHeads();
  void KeepRests(const std::vector<std::vector<std::string_view>>& rests_by_head);
  static Database CompileHeads(const std::vector<std::string_view>& heads, std::size_t first, std::size_t step);
  bool AnyOccursEachInTurn(std::string_view text) const;
  // Whether a literal of `head` ends at `end` of the text the automaton
  // found its head in.
  bool RestFollows(unsigned head, std::size_t end, std::string_view text) const;

  std::vector<std::string> literals_;  // folded to small letters, sorted, distinct
  bool has_empty_literal_ = false;
  // The automaton finds each literal by a head of it (see Prepare); the
  // rests of the literals of a head are then compared where it ends. Those
  // of head h are rests_ from head_rests_[h].first up to
  // head_rests_[h + 1].first, sorted, none the start of another, so that
  // one search finds the only one that may follow, however many share the
  // head; `shared` bytes begin all of them.
  struct RestsOfHead {
    std::uint32_t first;
    std::uint32_t shared;
  };
  std::vector<std::string_view> rests_;
  std::vector<RestsOfHead> head_rests_;
  // The heads in one automaton, or, for many, in two prepared side by side
  // (a line is then looked at twice; the preparing takes half the time).
  struct Automaton {
    Database database;
    std::unique_ptr<hs_scratch, FreeScratch> scratch;
  };
  std::vector<Automaton> automata_;
};

}  // namespace tf
