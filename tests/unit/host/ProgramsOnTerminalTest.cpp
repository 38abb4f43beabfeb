// Both programs over the simulated PC with every display call also played on the
// terminal display: what the terminal emulator shows at each command and at the end
// must be the simulated video memory, cell for cell, however few bytes the terminal
// display sends for it.

#include <gtest/gtest.h>

#include <string>

#include "../backup/SimInterpreter.h"
#include "TerminalEmulator.h"
#include "adview/Run.h"
#include "backup/Wizard.h"
#include "host/TerminalDisplay.h"
#include "pc/sim/SimMachine.h"

namespace pc::host {
namespace {

// The simulated display, with every change also made on a terminal display; reads
// come from the simulated one.
class MirrorDisplay : public Display {
 public:
  MirrorDisplay(Display& sim, TerminalDisplay& terminal) : sim_(sim), terminal_(terminal) {}
  int mode() const override { return sim_.mode(); }
  void setMode(int mode) override {
    sim_.setMode(mode);
    terminal_.setMode(mode);
  }
  int columns() const override { return sim_.columns(); }
  int rows() const override { return sim_.rows(); }
  Position cursor() const override { return sim_.cursor(); }
  void moveCursor(Position at) override {
    sim_.moveCursor(at);
    terminal_.moveCursor(at);
  }
  CursorShape cursorShape() const override { return sim_.cursorShape(); }
  void setCursorShape(CursorShape shape) override {
    sim_.setCursorShape(shape);
    terminal_.setCursorShape(shape);
  }
  Cell cellAt(Position at) const override { return sim_.cellAt(at); }
  void write(Position at, BytesView text, Attribute attribute) override {
    sim_.write(at, text, attribute);
    terminal_.write(at, text, attribute);
  }
  void fill(Position topLeft, Position bottomRight, std::uint8_t character,
            Attribute attribute) override {
    sim_.fill(topLeft, bottomRight, character, attribute);
    terminal_.fill(topLeft, bottomRight, character, attribute);
  }
  void scrollUp(int top, int bottom, Attribute fill) override {
    sim_.scrollUp(top, bottom, fill);
    terminal_.scrollUp(top, bottom, fill);
  }
  void beep() override {
    sim_.beep();
    terminal_.beep();
  }
  void flush() override { terminal_.flushOutput(); }

 private:
  Display& sim_;
  TerminalDisplay& terminal_;
};

class ProgramsOnTerminal : public ::testing::Test {
 protected:
  ProgramsOnTerminal() { m.dos.setConsole(mirror); }
  int run(const Program& program) {
    Machine machine{mirror, m.keyboard, m.dos, m.clock, m.printer};
    return runProgram(machine, program);
  }
  // The emulator against the simulated screen, and the cursor when it shows.
  void expectSameScreenNow(const std::string& step) {
    terminal.flushOutput();
    emulator.feed(sink.take());
    expectSameScreen(m.display, emulator, step);
    if (m.display.cursorShape() != CursorShape::Hidden) {
      EXPECT_EQ(emulator.cursor(), m.display.cursor()) << step;
    }
  }

  sim::SimMachine m;
  StringSink sink;
  TerminalDisplay terminal{sink, {80, 25}};
  MirrorDisplay mirror{m.display, terminal};
  Emulator emulator{25, 80};
};

TEST_F(ProgramsOnTerminal, WholeBackupWithCommandOutputAndScrolling) {
  backup::test::SimInterpreter shell(m);
  int checks = 0;
  shell.also = [&](const std::string& line) {
    expectSameScreenNow("before " + line);
    ++checks;
    // Output that reaches the bottom row, so that the wizard's window scrolls after it.
    auto say = [&](const std::string& text) {
      for (char c : text) m.dos.directConsoleOutput(static_cast<std::uint8_t>(c));
    };
    if (line.rfind("PKZIP", 0) == 0) {
      for (int i = 0; i < 6; ++i) say("  packing  FILE" + std::to_string(i) + ".DAT\r\n");
      say(line.substr(6) + ": 6 files packed");
    }
    if (line.rfind("MOVE", 0) == 0) say("Moved " + line.substr(5, 8) + "\r\n");
  };
  // The directory question with a typing error mended, the drive, the clearing pass
  // for three disks, the space bar and the three disk prompts.
  m.keyboard.type("CD\\KX\b\bKV\ra\ry\ry\ry\ry\r yyy");
  EXPECT_EQ(run(backup::run), 0);
  EXPECT_GT(checks, 30);
  expectSameScreenNow("at the end");
  EXPECT_NE(m.display.screenText().find("Kelvarin is now backed up"), std::string::npos)
      << m.display.screenText();
}

TEST_F(ProgramsOnTerminal, AdViewerScrollingTheWholeScreen) {
  std::string file;
  for (int i = 1; i <= 40; ++i) {
    file += "Line " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 3 % 81), '=');
    file += i % 7 == 0 ? "\x01\x02\t\x1b[31m\r\n" : "\r\n";
  }
  m.dos.files["BBS_AD.TXT"].bytes = file;
  m.keyboard.type("typed\r");
  EXPECT_EQ(run(adview::run), 0);
  expectSameScreenNow("at the end");
  EXPECT_EQ(m.display.trimmedRow(24), "typed");
}

}  // namespace
}  // namespace pc::host
