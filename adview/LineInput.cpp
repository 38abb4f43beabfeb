/*
 * Collects the answer key by key: read() waits for a key, take() edits the text and echoes the
 * change, and only then is a break polled for.
 */
#include "adview/LineInput.h"

#include "adview/AdScreen.h"
#include "adview/PollingPoint.h"
#include "pc/Keys.h"

namespace adview {

void LineInput::read() {
  length_ = 0;
  bool done = false;
  while (!done) {
    // The echo must be flushed before readKey() waits for the next key.
    screen_.flush();
    const std::uint16_t word = keyboard_.readKey();
    done = take(pc::characterOf(word));
    poll_.reached();
  }
}

void LineInput::takeBack() {
  --length_;
  screen_.write("\b \b");
}

bool LineInput::take(std::uint8_t character) {
  switch (character) {
    case pc::charcode::enter:
      screen_.lineEnd();
      return true;
    case pc::charcode::backspace:
      if (length_ > 0) takeBack();
      return false;
    case pc::charcode::esc:
      while (length_ > 0) takeBack();
      return false;
    default:
      // Enter, Backspace and Esc are matched above, so they still work when all 126 places are
      // taken.
      if (character < 0x20 || length_ == capacity) return false;
      text_[length_++] = static_cast<char>(character);
      screen_.write(pc::BytesView(&text_[length_ - 1], 1));
      return false;
  }
}

}  // namespace adview
