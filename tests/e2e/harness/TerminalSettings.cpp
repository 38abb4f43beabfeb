/*
 * Captures termios values, builds a fixed starting value and explains in words how two values
 * differ. Equality compares raw bytes, so objects start zero-filled and are filled in on top of
 * that. The difference report walks the flag words through the name tables, then the remaining
 * fields, and agrees with equality: it is empty only when the bytes match.
 */
#include "harness/TerminalSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <system_error>

namespace e2e {

namespace {

struct FlagName {
  tcflag_t bit;
  const char* name;
};

constexpr FlagName inputFlags[] = {
    {IGNBRK, "IGNBRK"},   {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},
    {INPCK, "INPCK"},     {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},
    {ICRNL, "ICRNL"},     {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},
    {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"},
};
constexpr FlagName outputFlags[] = {
    {OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"},
};
constexpr FlagName controlFlags[] = {
    {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"}, {PARENB, "PARENB"},
    {PARODD, "PARODD"}, {HUPCL, "HUPCL"}, {CLOCAL, "CLOCAL"},
};
constexpr FlagName localFlags[] = {
    {ISIG, "ISIG"},       {ICANON, "ICANON"},   {ECHO, "ECHO"},     {ECHOE, "ECHOE"},
    {ECHOK, "ECHOK"},     {ECHONL, "ECHONL"},   {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"},
    {ECHOCTL, "ECHOCTL"}, {ECHOPRT, "ECHOPRT"}, {ECHOKE, "ECHOKE"}, {IEXTEN, "IEXTEN"},
};

// The buffer fits the longest result: "0x", 16 digits of a 64-bit value and the terminating NUL
// make 19 characters.
std::string hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

// Names appear in table order, each with a leading space. Every named bit is struck off, and what
// remains is shown as one hex number, so bits without a table entry, such as the character size
// CS8, are still reported.
std::string namesOf(tcflag_t bits, std::span<const FlagName> names) {
  std::string out;
  for (const FlagName& flag : names) {
    if (bits & flag.bit) {
      out += ' ';
      out += flag.name;
      bits &= ~flag.bit;
    }
  }
  if (bits) out += " " + hex(bits);
  return out;
}

void compareFlags(std::string& out, const char* field, tcflag_t before, tcflag_t after,
                  std::span<const FlagName> names) {
  if (before == after) return;
  out += std::string(field) + ": " + hex(before) + " -> " + hex(after);
  // With before 0x5 and after 0x6, set is 0x2 and cleared is 0x1; the shared bit 0x4 appears in
  // neither.
  const tcflag_t set = after & ~before;
  const tcflag_t cleared = before & ~after;
  if (set) out += " (set" + namesOf(set, names) + ")";
  if (cleared) out += " (cleared" + namesOf(cleared, names) + ")";
  out += '\n';
}

}  // namespace

TerminalSettings::TerminalSettings() {
  // Clears the whole struct, padding included, because operator== compares every byte.
  std::memset(&settings_, 0, sizeof settings_);
}

TerminalSettings::TerminalSettings(const termios& settings) : TerminalSettings() {
  settings_ = settings;
}

TerminalSettings TerminalSettings::of(int fd) {
  TerminalSettings result;
  // Reads into the zero-filled struct, so bytes that tcgetattr leaves alone stay equal between two
  // readings.
  if (tcgetattr(fd, &result.settings_) != 0)
    throw std::system_error(errno, std::generic_category(), "tcgetattr");
  return result;
}

TerminalSettings TerminalSettings::shellDefault() {
  TerminalSettings result;
  termios& t = result.settings_;
  t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  // Control characters not assigned here stay 0 from the constructor, which on Linux means
  // disabled.
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1c;
  t.c_cc[VERASE] = 0x7f;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VTIME] = 0;
  // Once canonical mode is switched off, VMIN 1 with VTIME 0 makes a read wait for at least one
  // byte, without a timeout.
  t.c_cc[VMIN] = 1;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  t.c_cc[VSUSP] = 0x1a;
  t.c_cc[VREPRINT] = 0x12;
  t.c_cc[VDISCARD] = 0x0f;
  t.c_cc[VWERASE] = 0x17;
  t.c_cc[VLNEXT] = 0x16;
  // The speeds must be set after c_cflag is assigned: on Linux they are encoded in bits of that
  // word, and a later assignment would wipe them.
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return result;
}

std::string TerminalSettings::describeDifference(const TerminalSettings& before,
                                                 const TerminalSettings& after) {
  const termios& a = before.settings_;
  const termios& b = after.settings_;
  std::string out;
  compareFlags(out, "c_iflag", a.c_iflag, b.c_iflag, inputFlags);
  compareFlags(out, "c_oflag", a.c_oflag, b.c_oflag, outputFlags);
  compareFlags(out, "c_cflag", a.c_cflag, b.c_cflag, controlFlags);
  compareFlags(out, "c_lflag", a.c_lflag, b.c_lflag, localFlags);
  if (a.c_line != b.c_line)
    out += "c_line: " + std::to_string(a.c_line) + " -> " + std::to_string(b.c_line) + '\n';
  for (std::size_t i = 0; i < std::size(a.c_cc); ++i) {
    if (a.c_cc[i] != b.c_cc[i])
      out += "c_cc[" + std::to_string(i) + "]: " + hex(a.c_cc[i]) + " -> " + hex(b.c_cc[i]) + '\n';
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
    out += "speed: " + hex(cfgetispeed(&a)) + "/" + hex(cfgetospeed(&a)) + " -> " +
           hex(cfgetispeed(&b)) + "/" + hex(cfgetospeed(&b)) + '\n';
  // Catches a difference that no field above accounts for, so that unequal settings never produce
  // an empty report. It has to stay the last check.
  if (out.empty() && !(before == after)) out = "padding bytes differ\n";
  return out;
}

bool operator==(const TerminalSettings& a, const TerminalSettings& b) {
  return std::memcmp(&a.settings_, &b.settings_, sizeof(termios)) == 0;
}

// GoogleTest finds this by argument lookup when it prints a failed comparison. Only the four flag
// words are shown, so values differing just in control characters or speed can print alike;
// describeDifference tells them apart.
void PrintTo(const TerminalSettings& settings, std::ostream* os) {
  const termios& t = settings.raw();
  *os << "{iflag " << hex(t.c_iflag) << ", oflag " << hex(t.c_oflag) << ", cflag " << hex(t.c_cflag)
      << ", lflag " << hex(t.c_lflag) << "}";
}

}  // namespace e2e
