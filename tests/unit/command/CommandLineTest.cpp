// A command line taken apart: which row of the command table its word names (in
// either case, by any of the row's names, a dot ending the word), and what is left
// for the handler.

#include <gtest/gtest.h>

#include "command/Commands.h"

namespace {

using command::LineKind;

using Handler = int (*)(command::CommandContext&, pc::BytesView);

struct Case {
  const char* line;
  LineKind kind;
  const char* word;
  const char* arguments;
  Handler handler;  // Internal: the row's handler
};

TEST(CommandLineTest, EachWordFindsItsRowOrIsAProgram) {
  const Case cases[] = {
      {"CD\\KV", LineKind::Internal, "CD", "\\KV", command::changeDirectory},
      {"cd..", LineKind::Internal, "cd", "..", command::changeDirectory},
      {"ChDir  DATA \r\n", LineKind::Internal, "ChDir", "DATA", command::changeDirectory},
      {"DEL *.*", LineKind::Internal, "DEL", "*.*", command::deleteFiles},
      {"erase", LineKind::Internal, "erase", "", command::deleteFiles},
      {"MOVE MAIN.ZIP A:", LineKind::Internal, "MOVE", "MAIN.ZIP A:", command::moveFiles},
      {"DELTREE X", LineKind::Program, "DELTREE", "X", nullptr},
      {"CDX", LineKind::Program, "CDX", "", nullptr},
      {"PKZIP MAIN.ZIP", LineKind::Program, "PKZIP", "MAIN.ZIP", nullptr},
      {"b:", LineKind::DriveSwitch, "b:", "", nullptr},
      {" \t\r\n", LineKind::Empty, "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const command::ParsedLine parsed = command::parseLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.word, c.word);
    EXPECT_EQ(parsed.arguments, c.arguments);
    if (c.kind == LineKind::Internal) {
      ASSERT_NE(parsed.internal, nullptr);
      EXPECT_EQ(parsed.internal->run, c.handler);
    } else {
      EXPECT_EQ(parsed.internal, nullptr);
    }
  }
  EXPECT_EQ(command::parseLine("b:").drive, 'B');
}

}  // namespace
