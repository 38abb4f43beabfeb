/*
 * Works on the text of paths alone, without asking the file system, so links are not resolved and
 * "/" needs its own case.
 */
#include "hostio/Path.h"

#include "contract/Expects.h"

namespace hostio {

std::string pathIn(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  KV_EXPECTS(slash != std::string::npos);
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isWithin(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path.front() == '/';
  // The prefix must end at a slash or at the path's end: /srv/bbs2 starts with /srv/bbs but is not
  // within it.
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::string normalJoin(const std::string& root, const std::string& rest) {
  if (rest.empty() || rest == "/") return root;
  return root == "/" ? rest : root + rest;
}

}  // namespace hostio
