// Children on the program's own terminal: what they write reaches the display's
// shadow and the real terminal through the screen model, keys typed meanwhile reach
// them, what they leave unread comes back as keys, and a Ctrl-Break during one is
// theirs and the system's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../support/TempTree.h"
#include "StringSink.h"
#include "TerminalEmulator.h"
#include "host/HostTerminal.h"
#include "host/InputPump.h"
#include "host/RunLog.h"
#include "host/ScreenModel.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalModes.h"
#include "hostio/Fd.h"
#include "pc/Keys.h"

namespace pc::host {
namespace {

using namespace std::chrono_literals;

std::string rowText(const Display& d, int row) {
  std::string text;
  for (int c = 1; c <= d.columns(); ++c) text += static_cast<char>(d.cellAt({row, c}).character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A program's terminal parts over pipes: keys come from keys_ (written by the test),
// the display's output collects in sink, the signal pipe is signals_.
class OwnTerminal : public ::testing::Test {
 protected:
  OwnTerminal() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    sysopMaster_ = hostio::Fd(master);
    sysopSlave_ = hostio::Fd(slave);
    int keyPipe[2];
    int signalPipe[2];
    if (::pipe2(keyPipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
      throw std::runtime_error("pipe");
    keysIn_ = hostio::Fd(keyPipe[0]);
    keysOut_ = hostio::Fd(keyPipe[1]);
    signalsIn_ = hostio::Fd(signalPipe[0]);
    signalsOut_ = hostio::Fd(signalPipe[1]);
    modes_.emplace(sysopSlave_.get());
    pump_.emplace(keysIn_.get(), signalsIn_.get(), 50ms);
    pump_->setKeySink([this](const KeyEvent& key) { keys.push_back(key); });
    terminal_.emplace(*modes_, display, *pump_, sink,
                      HostTerminal::Setup{keysIn_.get(), signalsIn_.get(), nullptr});
  }

  // Runs script through sh; its output goes to its controlling terminal.
  dosexec::ChildRun run(const std::string& script) {
    return terminal_->run({"/bin/sh", {"-c", script}, "/"});
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(keysOut_.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void typeLater(std::string bytes, std::chrono::milliseconds after) {
    typist_ = std::thread([this, bytes, after] {
      std::this_thread::sleep_for(after);
      [[maybe_unused]] ssize_t n = ::write(keysOut_.get(), bytes.data(), bytes.size());
    });
  }
  void signalLater(char what, std::chrono::milliseconds after) {
    typist_ = std::thread([this, what, after] {
      std::this_thread::sleep_for(after);
      [[maybe_unused]] ssize_t n = ::write(signalsOut_.get(), &what, 1);
    });
  }
  ~OwnTerminal() override {
    if (typist_.joinable()) typist_.join();
  }
  // The characters of the keys delivered (0 for keys without one).
  std::string typedCharacters() const {
    std::string s;
    for (const KeyEvent& k : keys) s += static_cast<char>(k.word.value_or(0) & 0xFF);
    return s;
  }

  hostio::Fd sysopMaster_, sysopSlave_, keysIn_, keysOut_, signalsIn_, signalsOut_;
  StringSink sink;
  TerminalDisplay display{sink, Geometry{80, 25}};
  std::optional<TerminalModes> modes_;
  std::optional<InputPump> pump_;
  std::optional<HostTerminal> terminal_;
  std::vector<KeyEvent> keys;
  std::thread typist_;
};

TEST_F(OwnTerminal, TheChildsOutputContinuesTheScreenAndTheRealTerminalShowsIt) {
  display.write({3, 1}, "Backing up MAIN, please wait...", 0x0E);
  display.moveCursor({3, 32});
  const dosexec::ChildRun ended =
      run("printf '  packing  A.TXT\\n\\033[1;31mred\\033[0m\\n' > /dev/tty; exit 3");
  EXPECT_EQ(ended.error, 0);
  EXPECT_EQ(ended.exitStatus, 3);
  EXPECT_EQ(rowText(display, 3), "Backing up MAIN, please wait...  packing  A.TXT");
  EXPECT_EQ(rowText(display, 4), "red");
  EXPECT_EQ(display.cellAt({4, 1}).attribute, 0x0C);  // bold red is bright red
  EXPECT_EQ(display.cellAt({3, 1}).attribute, 0x0E);  // the wizard's own cells kept
  EXPECT_EQ(display.cursor(), (Position{5, 1}));

  Emulator terminal(25, 80);
  terminal.feed(sink.take());
  expectSameScreen(display, terminal, "after the child");
}

TEST_F(OwnTerminal, AScrollingChildScrollsTheScreenAndRow25IsTheChilds) {
  for (int row = 1; row <= 23; ++row) display.write({row, 1}, "wizard " + std::to_string(row), 7);
  display.moveCursor({24, 1});
  run("i=1; while [ $i -le 5 ]; do printf 'line %d\\n' $i; i=$((i+1)); done > /dev/tty; "
      "printf 'last' > /dev/tty");
  // line 1 on row 24, line 2 on row 25, then four scrolls.
  EXPECT_EQ(rowText(display, 1), "wizard 5");
  EXPECT_EQ(rowText(display, 20), "line 1");
  EXPECT_EQ(rowText(display, 24), "line 5");
  EXPECT_EQ(rowText(display, 25), "last");
  EXPECT_EQ(display.cursor(), (Position{25, 5}));
  Emulator terminal(25, 80);
  terminal.feed(sink.take());
  expectSameScreen(display, terminal, "after the scroll");
}

// Lines that come and go within one read of the child's terminal still pass through
// the real terminal: its scrollback holds every one, in order, as a terminal's would
// had the child written on it.
TEST_F(OwnTerminal, EveryLineOfAFastChildReachesTheRealTerminalOnceInOrder) {
  display.write({1, 1}, "wizard", 7);
  display.moveCursor({2, 1});
  run("seq -f 'line %g' 200 | cat > /dev/tty");
  Emulator terminal(25, 80);
  terminal.feed(sink.take());
  std::vector<std::string> seen = terminal.scrollback();
  for (int row = 1; row <= 25; ++row) seen.push_back(terminal.rowText(row));
  std::vector<std::string> expected = {"wizard"};
  for (int i = 1; i <= 200; ++i) expected.push_back("line " + std::to_string(i));
  expected.push_back("");  // the cursor's row
  EXPECT_EQ(seen, expected);
  expectSameScreen(display, terminal, "after the lines");
}

// With a record of the run, what the child wrote reaches it as text lines, the
// lines of one fast burst each on its own, and the screen is drawn as without it.
TEST_F(OwnTerminal, TheRecordGetsEveryLineTheChildWroteAsText) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  RunLog log(path, "KVBACK10", TerminalCharset::utf8());
  terminal_.emplace(*modes_, display, *pump_, sink,
                    HostTerminal::Setup{keysIn_.get(), signalsIn_.get(), nullptr, &log});
  display.moveCursor({2, 1});
  const dosexec::ChildRun ended =
      run("printf '\\033[1;31mred\\033[0m\\n' > /dev/tty; seq -f 'line %g' 300 | cat > /dev/tty; "
          "printf 'cut short' > /dev/tty; kill -9 $$");
  EXPECT_EQ(ended.signal, SIGKILL);
  log.commandEnded(0, {0, ended.signal});
  std::vector<std::string> expected = {"| red"};
  for (int i = 1; i <= 300; ++i) expected.push_back("| line " + std::to_string(i));
  expected.emplace_back("| cut short");
  expected.emplace_back("ended by signal 9 (Killed)");
  std::vector<std::string> recorded;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    recorded.push_back(line.substr(line.find("] ") + 2));
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(rowText(display, 25), "cut short");
  Emulator terminal(25, 80);
  terminal.feed(sink.take());
  expectSameScreen(display, terminal, "after the child");
}

TEST_F(OwnTerminal, KeysTheChildDoesNotReadComeBackInOrderAndTheOnesItReadsDoNot) {
  // The first line is read by the child, the rest is left for the program.
  typeLater("first\rY\r\x1bOPab", 100ms);
  run("read line < /dev/tty; sleep 0.4");
  EXPECT_EQ(typedCharacters(), std::string("Y\r\0ab", 5));
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[2], keys::named(keys::Named::F1));
}

TEST_F(OwnTerminal, CtrlBreakDuringAChildEndsItAndEmptiesTheTypeAheadAfterIt) {
  const struct {
    const char* name;
    bool bySignal;  // SIGINT to the program, else the interrupt key typed
  } cases[] = {{"interrupt key", false}, {"SIGINT", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keys.clear();
    if (typist_.joinable()) typist_.join();
    if (c.bySignal) {
      signalLater('b', 150ms);
    } else {
      typeLater("\x03", 150ms);
    }
    const auto started = std::chrono::steady_clock::now();
    const dosexec::ChildRun ended = run("sleep 5");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_EQ(ended.signal, SIGINT);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), keys::named(keys::Named::Break));
  }
}

TEST_F(OwnTerminal, AnOwedCursorReportIsTakenOutOfTheKeysMeantForTheChild) {
  EXPECT_EQ(pump_->queryCursor(sink, 1ms), std::nullopt);
  ASSERT_TRUE(pump_->owesReport());
  typeLater("\x1b[12;3R\x1b[?1;2ca", 100ms);
  run("sleep 0.4");
  EXPECT_EQ(typedCharacters(), "a");
  EXPECT_FALSE(pump_->owesReport());
}

// Every cell the display can hold reads back from the model as it was seeded, so
// that only what a child changed is drawn again.
TEST(ScreenModelTest, ASeededScreenReadsBackCellForCell) {
  StringSink sink;
  TerminalDisplay display(sink, Geometry{80, 25});
  for (int i = 0; i < 256 * 8; ++i) {
    const int row = 1 + i / 80;
    const int column = 1 + i % 80;
    const auto character = static_cast<std::uint8_t>(i & 0xFF);
    const auto attribute = static_cast<Attribute>(((i >> 8) & 7) * 0x11 | (i & 0x80));
    display.write({row, column}, Bytes(1, static_cast<char>(character)), attribute);
  }
  display.moveCursor({12, 34});
  ScreenModel model(Geometry{80, 25}, nullptr);
  model.seed(display);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(model.cellAt({row, column}), model.asSeeded(display.cellAt({row, column})))
          << row << "," << column;
    }
  }
  EXPECT_EQ(model.cursor(), (Position{12, 34}));
  const ScreenModel::Changes none = model.takeChanges();
  EXPECT_TRUE(none.scrolls.empty());
  EXPECT_EQ(std::count(none.rows.begin(), none.rows.end(), true), 0);
}

// A later seed takes in what the program changed on the display since the model was
// drawn, and none of the last child's modes: colours, scroll region, insert mode and
// the hidden cursor are the terminal's initial ones again.
TEST(ScreenModelTest, ALaterSeedTakesTheProgramsChangesAndNotTheChildsModes) {
  StringSink sink;
  TerminalDisplay display(sink, Geometry{80, 25});
  display.write({2, 1}, "wizard before", 0x0E);
  ScreenModel model(Geometry{80, 25}, nullptr);
  model.seed(display);
  const std::string child = "\x1b[3;10r\x1b[1;31m\x1b[?25l\x1b[4h\x1b[5;1Hchild text";
  model.feed(child.data(), child.size());
  model.takeChanges();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = model.cellAt({row, column});
      display.write({row, column}, Bytes(1, static_cast<char>(cell.character)), cell.attribute);
    }
  }
  model.drawnOn(display);
  display.write({2, 1}, "wizard after", 0x1F);
  display.write({24, 70}, "corner", 0x47);
  display.moveCursor({25, 1});
  model.seed(display);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(model.cellAt({row, column}), model.asSeeded(display.cellAt({row, column})))
          << row << "," << column;
    }
  }
  EXPECT_EQ(model.cursor(), (Position{25, 1}));
  EXPECT_TRUE(model.cursorVisible());
  const std::string next = "x\n";
  model.feed(next.data(), next.size());
  EXPECT_EQ(model.cellAt({24, 1}), (Cell{'x', 0x07}));  // default colours, scrolled up by one
  EXPECT_EQ(model.cellAt({4, 1}), (Cell{'c', 0x0C}));   // the whole screen scrolled
  const ScreenModel::Changes changes = model.takeChanges();
  ASSERT_EQ(changes.scrolls.size(), 1u);
  EXPECT_EQ(changes.scrolls[0].top, 1);
  EXPECT_EQ(changes.scrolls[0].bottom, 25);
  ASSERT_EQ(changes.scrolls[0].pushedOff.size(), 1u);
  EXPECT_EQ(changes.scrolls[0].pushedOff[0][0], (Cell{' ', 0x07}));
}

}  // namespace
}  // namespace pc::host
