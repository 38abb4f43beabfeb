#pragma once
// A mount check that asks the test instead of the host's mount table, so that a
// medium can be taken out at an exact moment without mounting anything.

#include <functional>
#include <string>
#include <vector>

#include "dosfs/MountCheck.h"

namespace kvtest {

class FakeMounts : public dosfs::MountCheck {
 public:
  explicit FakeMounts(std::function<bool(const std::string& root)> mounted)
      : mounted_(std::move(mounted)) {}
  bool mounted(const std::string& root) const override {
    asked.push_back(root);
    return mounted_(root);
  }
  mutable std::vector<std::string> asked;  // the roots asked about, in order

 private:
  std::function<bool(const std::string&)> mounted_;
};

}  // namespace kvtest
