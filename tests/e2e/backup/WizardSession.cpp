#include "WizardSession.h"

#include <algorithm>

namespace backup::e2e {

BackupSandbox::BackupSandbox() {
  box.write("c/KV/KV.EXE", std::string(3000, 'x') + "main program");
  box.write("c/KV/KV.CFG", "NODE=1\r\nSYSOP=Pat\r\n");
  box.write("c/KV/DATA/USERS.DAT", std::string(2000, 'u'));
  box.write("c/KV/DATA/FILES.DAT", "files\r\n");
  box.write("c/KV/LOGS/CALLERS.LOG", "caller 1\r\ncaller 2\r\n");
  box.write("c/KV/MENU/MAIN.MNU", "menu\r\n");
  box.write("c/KV/MISC/BULLET.TXT", "bulletin\r\n");
  box.write("c/KV/MSGS/GENERAL.MSG", std::string(5000, 'm'));
  box.write("a/OLD.TXT", "old floppy file");
  box.makeDirectory("c/TMP");
}

::e2e::SessionOptions BackupSandbox::options(bool withComspec) const {
  std::string bin = std::filesystem::path(::e2e::binaryPath("command")).parent_path().string();
  ::e2e::SessionOptions o;
  o.argv = {::e2e::binaryPath("KVBACK10")};
  o.workingDirectory = box.path("c");
  o.environment = {
      "KVDOS_DRIVES=A=" + box.path("a").string() + ";C=" + box.path("c").string() + ";D=" + bin,
      "PATH=D:\\"};
  if (withComspec) o.environment.push_back("COMSPEC=D:\\command");
  o.unsetEnvironment = {"KVDOS_STATE"};
  if (!withComspec) o.unsetEnvironment.push_back("COMSPEC");
  return o;
}

std::vector<std::string> BackupSandbox::filesOf(const std::string& set) const {
  std::filesystem::path dir = set == "MAIN" ? installation() : installation() / set;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace backup::e2e
