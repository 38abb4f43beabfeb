/*
 * Turns drive files into drive requests. driveFilePaths names the candidates, readDriveFile loads
 * one and hands its text to parseDriveFile, which checks it line by line, and mergeDrives joins
 * the resulting lists. Order matters between lists, where a later one wins, while a letter
 * repeated within one file is an error. The errors thrown here start with the file's path,
 * followed by the line number once the text is being parsed.
 */
#include "kvdos/DriveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "hostio/Fd.h"
#include "hostio/ReadWrite.h"
#include "kvdos/LaunchError.h"

namespace kvdos {

namespace {

// A drive file is a few lines; anything much longer is not one.
constexpr std::size_t longestFile = 64 * 1024;

std::string_view trimmed(std::string_view text) {
  // The carriage return counts as a blank, so a file with CRLF line ends parses the same.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isFloppyKey(std::string_view key) {
  if (key.size() != 6) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so FLOPPY matches too.
    if ((key[i] | 0x20) != "floppy"[i]) return false;
  }
  return true;
}

DriveRequest parseLine(std::string_view line, const std::string& where) {
  const std::string text(line);
  const std::string option = where + text;
  // A path is cut at its first NUL byte: the folder checked would not be the one written.
  if (text.find('\0') != std::string::npos) throw LaunchError(where + "the line holds a NUL byte");
  // Splits at the first '=', so the folder may hold more of them: floppy=/mnt/a=b gives /mnt/a=b.
  const auto equals = text.find('=');
  DriveRequest drive;
  if (equals != std::string::npos && isFloppyKey(std::string_view(text).substr(0, equals))) {
    drive = {'A', text.substr(equals + 1), option, true};
    if (drive.directory.empty()) throw LaunchError(option + ": expected floppy=DIR");
  } else if (equals == 1 && text.size() > 2) {
    drive = parseDrive(text, option);  // refuses a letter out of range
  } else {
    throw LaunchError(option + ": expected LETTER=DIR or floppy=DIR");
  }
  // buildDriveMap words its advice by this: a line to write, not a --drive option to give.
  drive.fromFile = true;
  if (drive.directory.front() != '/') {
    throw LaunchError(option + ": the folder must be an absolute path");
  }
  return drive;
}

}  // namespace

std::vector<std::string> driveFilePaths() {
  std::vector<std::string> paths;
  const char* system = std::getenv("KVDOS_SYSCONFDIR");
  paths.push_back(std::string(system != nullptr && *system != '\0' ? system : "/etc/kvdos") +
                  "/drives");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over and HOME tried instead.
  if (config != nullptr && config[0] == '/') {
    paths.push_back(std::string(config) + "/kvdos/drives");
  } else if (home != nullptr && home[0] == '/') {
    paths.push_back(std::string(home) + "/.config/kvdos/drives");
  }
  return paths;
}

std::vector<DriveRequest> parseDriveFile(std::string_view text, const std::string& path) {
  std::vector<DriveRequest> drives;
  std::map<char, int> lineOf;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // At a last line without a newline, end is npos and substr takes all that is left.
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before the skip below, so blank and comment lines keep the numbers in messages true.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    DriveRequest drive = parseLine(line, where);
    if (const auto known = lineOf.find(drive.letter); known != lineOf.end()) {
      throw LaunchError(where + "drive " + std::string(1, drive.letter) +
                        ": is given twice (line " + std::to_string(known->second) +
                        " gave it; floppy=DIR is A=DIR)");
    }
    lineOf[drive.letter] = number;
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::vector<DriveRequest> readDriveFile(const std::string& path) {
  const hostio::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};
    throw LaunchError(path + ": cannot be read: " + std::strerror(error));
  }
  // The extra byte tells a file of exactly 65536 bytes, which is accepted, from a longer one,
  // which fills 65537.
  std::string text(longestFile + 1, '\0');
  int error = 0;
  const std::size_t filled = hostio::readUpTo(file.get(), text.data(), text.size(), error);
  if (error != 0) throw LaunchError(path + ": cannot be read: " + std::strerror(error));
  if (filled > longestFile) throw LaunchError(path + ": is longer than a drive file can be");
  text.resize(filled);
  return parseDriveFile(text, path);
}

std::vector<DriveRequest> mergeDrives(const std::vector<std::vector<DriveRequest>>& sources) {
  // Keyed by letter, which both replaces and sorts: C=/a and D=/b followed by C=/c give C=/c,
  // D=/b.
  std::map<char, DriveRequest> byLetter;
  for (const auto& source : sources) {
    for (const DriveRequest& drive : source) byLetter[drive.letter] = drive;
  }
  std::vector<DriveRequest> drives;
  for (auto& [letter, drive] : byLetter) drives.push_back(std::move(drive));
  return drives;
}

}  // namespace kvdos
