#pragma once
// The order in which a program used the simulated machine's services, for tests
// that check "this before that".

#include <string>
#include <vector>

namespace pc::sim {

class EventLog {
 public:
  void add(std::string entry) { entries_.push_back(std::move(entry)); }
  const std::vector<std::string>& entries() const { return entries_; }
  void clear() { entries_.clear(); }
  // Index of the first entry equal to e at or after from, or -1.
  int find(const std::string& e, int from = 0) const;

 private:
  std::vector<std::string> entries_;
};

}  // namespace pc::sim
