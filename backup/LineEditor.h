#pragma once
// One call of the Console's line input: the prompt, the line editor, the answer's
// parsing and "Redo from start". The keys go to a LineEditState; what they change is
// drawn through the Console's EditScreen.

#include <cstdint>

#include "backup/ConsoleStatus.h"
#include "backup/LineEditState.h"
#include "backup/Site.h"
#include "pc/Machine.h"

namespace backup {

class EditScreen;
class FatalReport;

class LineEditor {
 public:
  LineEditor(EditScreen& screen, pc::Machine& machine, FatalReport& fatal,
             const ConsoleStatus& status, const Site& site);
  pc::Bytes ask(pc::BytesView prompt);

 private:
  // Edits one answer until Enter; a break ends the program here.
  void edit();
  std::uint16_t nextKey();
  void show(const LineEditState::Change& change);
  [[noreturn]] void breakOut();
  // The screen cell of the answer's character at index; the window scrolls so that
  // it is visible. Never the pending column.
  pc::Position cellOf(std::size_t index);

  EditScreen& screen_;
  pc::Machine& machine_;
  FatalReport& fatal_;
  ConsoleStatus status_;
  Site site_;
  bool echo_;  // the answer is shown while it is typed
  LineEditState state_;
  int originRow_ = 1;
  int originColumn_ = 1;
};

}  // namespace backup
