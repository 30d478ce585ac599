// Console: the Screen model on a real terminal. Every screen operation changes the model, then
// the renderer's bytes for the change go out in one write; keys come from the reader thread's
// stamped bytes through the decoder.
#include "devices/console/console.h"

#include <mutex>
#include <vector>

#include "devices/console/key_decoder.h"
#include "devices/console/renderer.h"
#include "devices/console/terminal.h"

namespace dorvane {

struct Console::Impl {
  Impl(int inputFd, int outputFd)
      : terminal(inputFd, outputFd, [this](bool resumed) { repaint(resumed); }) {}

  // Runs one screen operation on the model and shows its effect; takes the terminal over first.
  template <typename Operation>
  void screenOperation(Operation operation) {
    std::lock_guard lock(mutex);
    if (!givenBack && !terminal.active()) {
      terminal.takeOver();
      renderer.resize(terminal.size());
    }
    operation(screen);
    const int bells = screen.takeBells();
    if (givenBack) return;
    terminal.write(renderer.render(screen, bells));
    terminal.setRestoreCursor(screen.row(), screen.column());
  }

  // After SIGWINCH or SIGCONT, on the reader thread: the whole screen again.
  void repaint(bool resumed) {
    std::lock_guard lock(mutex);
    if (givenBack || !terminal.active()) return;
    if (resumed) terminal.reapplyRawMode();
    renderer.resize(terminal.size());
    terminal.write(renderer.render(screen, 0));
  }

  std::mutex mutex;  // the model, the renderer and the output, against the reader's repaints
  Screen screen;
  Renderer renderer;
  bool givenBack = false;
  KeyDecoder decoder;
  std::vector<StampedByte> arrived;
  Terminal terminal;  // last: its reader thread stops before the rest goes
};

Console::Console(int inputFd, int outputFd) : impl_(std::make_unique<Impl>(inputFd, outputFd)) {}

Console::~Console() {
  restoreConsole();
}

void Console::clearScreen() {
  impl_->screenOperation([](Screen& screen) { screen.clearScreen(); });
}

void Console::moveCursor(int row, int column) {
  impl_->screenOperation([row, column](Screen& screen) { screen.moveCursor(row, column); });
}

void Console::writeText(const Text& text) {
  impl_->screenOperation([&text](Screen& screen) { screen.writeText(text); });
}

void Console::writeLine(const Text& text) {
  impl_->screenOperation([&text](Screen& screen) { screen.writeLine(text); });
}

Text Console::pollKey() {
  Impl& impl = *impl_;
  const KeyDecoder::Millis now = impl.terminal.takeInput(impl.arrived);
  for (const StampedByte& stamped : impl.arrived) impl.decoder.feed(stamped.byte, stamped.arrival);
  impl.decoder.advance(now);
  if (auto key = impl.decoder.takeKey()) return std::move(*key);
  return Text();
}

void Console::restoreConsole() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->givenBack = true;
  }
  impl_->terminal.restore();  // outside the lock: it waits for the reader thread
}

const Screen& Console::screen() const {
  return impl_->screen;
}

}  // namespace dorvane
