// SPDX-License-Identifier: GPL-3.0-or-later
// Console: the Screen model on a real terminal. Every screen operation changes the model, then
// the renderer's bytes for the change go out in one write; with writes gathered, the changes of
// all operations since the last flush go out in one write at the next. Keys are decoded on the
// terminal's reader thread as they arrive and wait in a fixed store until pollKey takes them.
// Three parts, along the two locks: the screen writer (model, renderer, output), the key side
// (decoder and store) and the failure latch that either of them fills and the next operation
// raises. Without a screen the writer counts as given back from the start and the key side is
// the stop signals' pipe.
#include "devices/console/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "devices/console/key_decoder.h"
#include "devices/console/renderer.h"
#include "devices/console/stop_signals.h"
#include "devices/console/terminal.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

// A pipe whose read end is readable while keys wait: one byte in it while the store holds any.
struct KeysWaitingPipe {
  KeysWaitingPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      readFd = fds[0];
      writeFd = fds[1];
    }
  }
  ~KeysWaitingPipe() {
    if (readFd >= 0) close(readFd);
    if (writeFd >= 0) close(writeFd);
  }
  KeysWaitingPipe(const KeysWaitingPipe&) = delete;
  KeysWaitingPipe& operator=(const KeysWaitingPipe&) = delete;

  void raise() const {
    const char byte = 'k';
    [[maybe_unused]] const ssize_t ignored = writeFd >= 0 ? ::write(writeFd, &byte, 1) : 0;
  }
  void lower() const {
    char byte;
    [[maybe_unused]] const ssize_t ignored = readFd >= 0 ? ::read(readFd, &byte, 1) : 0;
  }

  int readFd = -1;
  int writeFd = -1;
};

// A failure met without raising (on the reader thread, or by the output) is kept until a
// screen operation or pollKey raises it. The console raises one such failure in all: the
// program is ending then, and the error trap's own operations must get through. Safe from any
// thread.
class FailureLatch {
 public:
  // The error number for the exception being handled.
  static std::uint16_t failureNumber() noexcept {
    try {
      throw;
    } catch (const RunError& error) {
      return error.number();
    } catch (const std::bad_alloc&) {
      return kOutOfStringSpace;
    } catch (...) {
      return kDeviceIoError;
    }
  }

  void note(std::uint16_t number, bool byOutput = false) noexcept {
    std::uint32_t none = 0;
    const std::uint32_t noted = number | (byOutput ? kByOutput : 0);
    if (!raised_.load()) pending_.compare_exchange_strong(none, noted);
  }

  // Raises the failure kept, if any; one the output met says which output refused and why.
  void raise(const Terminal& terminal) {
    if (pending_.load() == 0) return;
    const std::uint32_t noted = pending_.exchange(0);
    if (noted == 0) return;
    raised_.store(true);
    const auto number = static_cast<std::uint16_t>(noted & 0xFFFF);
    if ((noted & kByOutput) == 0) throw RunError(number);
    DeviceFailure failure;
    failure.kind = DeviceFailure::Kind::outputRefused;
    failure.device = terminal.outputFd() == 1 ? "standard output"
                                              : "output fd " + std::to_string(terminal.outputFd());
    failure.osError = terminal.outputError();
    throw RunError(number, std::move(failure));
  }

 private:
  static constexpr std::uint32_t kByOutput = 0x10000;  // the output refused it
  std::atomic<std::uint32_t> pending_{0};              // an error number, and kByOutput
  std::atomic<bool> raised_{false};
};

// The screen side: the model, the renderer and the output, under one lock against the reader
// thread's repaints and bells.
struct ScreenWriter {
  ScreenWriter(Terminal& t, FailureLatch& l) : terminal(t), latch(l) {}

  // Runs one screen operation on the model and shows its effect; takes the terminal over first.
  template <typename Operation>
  void screenOperation(Operation operation) {
    std::lock_guard lock(mutex);
    bool takingOver = false;
    if (!givenBack && !terminal.active()) {
      terminal.takeOver();
      renderer.resize(terminal.size());
      takingOver = true;
    }
    operation(screen);
    bells += screen.takeBells();
    if (givenBack) return;
    if (gathering && !takingOver) {
      unshown = true;
    } else {
      show();
    }
    // The operation that takes the terminal over is the tracker's first, which comes before
    // its error trap: a failure it meets is raised by the next one.
    if (!takingOver) latch.raise(terminal);
  }

  // Brings the terminal up to date with the model, ringing the bells rung since. Called with
  // mutex held.
  void show() {
    unshown = false;
    try {
      terminal.write(renderer.render(screen, bells));
      bells = 0;
      terminal.setRestoreCursor(screen.row(), screen.column());
    } catch (const std::bad_alloc&) {
      renderer.invalidate();  // what the terminal shows is not known now
      latch.note(kOutOfStringSpace);
    }
    if (terminal.outputFailed()) latch.note(kDeviceIoError, true);
  }

  // After SIGWINCH or SIGCONT, on the reader thread: the whole screen again.
  void repaint(bool resumed) {
    try {
      std::lock_guard lock(mutex);
      if (givenBack || !terminal.active()) return;
      if (resumed) terminal.reapplyRawMode();
      renderer.resize(terminal.size());
      terminal.write(renderer.render(screen, 0));
    } catch (...) {
      latch.note(FailureLatch::failureNumber());
    }
  }

  void ringBell() {
    std::lock_guard lock(mutex);
    if (!givenBack && terminal.active()) terminal.write("\a");
  }

  Terminal& terminal;
  FailureLatch& latch;
  std::mutex mutex;
  Screen screen;
  Renderer renderer;
  bool givenBack = false;
  bool gathering = false;  // screen operations leave their output to the next flush
  bool unshown = false;    // the model has changed since the terminal was last brought up to date
  int bells = 0;           // bells rung on the model and not yet on the terminal
};

// The key side: the decoder with its key store, under one lock between the reader thread and
// pollKey, and the pipe that is readable while keys wait.
struct KeySide {
  KeySide(ScreenWriter& w, FailureLatch& l) : writer(w), latch(l) {}

  // On the reader thread: decodes the bytes into the key store; returns when the decoder wants
  // to be called again to resolve a sequence left unfinished (a lone ESC), -1 when it does not.
  Millis keysArrived(const unsigned char* bytes, std::size_t count, Millis now) {
    bool ring = false;
    Millis after = -1;
    try {
      std::lock_guard lock(mutex);
      if (count > 0) toLookAt.store(true);
      for (std::size_t index = 0; index < count; ++index) decoder.feed(bytes[index], now);
      decoder.advance(now);
      ring = noteDecodedKeys();
      if (const auto deadline = decoder.deadline()) after = std::max<Millis>(0, *deadline - now);
    } catch (...) {
      latch.note(FailureLatch::failureNumber());
    }
    if (ring) writer.ringBell();
    return after;
  }

  // After decoding: raises the keys-waiting pipe for the first waiting key, and says whether
  // a dropped key rings the bell. Called with mutex held.
  bool noteDecodedKeys() {
    if (decoder.hasKeys() && !waitingRaised) {
      waiting.raise();
      waitingRaised = true;
    }
    if (decoder.takeDropped() == 0 || bellRung) return false;
    bellRung = true;
    return true;
  }

  // The oldest waiting key, if any.
  std::optional<Text> takeKey() {
    if (!toLookAt.load()) return std::nullopt;
    bool ring = false;
    std::optional<Text> key;
    {
      std::lock_guard lock(mutex);
      decoder.advance(steadyMillis());
      ring = noteDecodedKeys();
      key = decoder.takeKey();
      if (key && !decoder.hasKeys()) {
        waiting.lower();
        waitingRaised = false;
        bellRung = false;
      }
      if (!decoder.hasKeys() && !decoder.deadline()) toLookAt.store(false);
    }
    if (ring) writer.ringBell();
    return key;
  }

  ScreenWriter& writer;
  FailureLatch& latch;
  std::mutex mutex;
  KeyDecoder decoder;
  bool bellRung = false;  // a dropped key has rung the bell since the store was last empty
  KeysWaitingPipe waiting;
  bool waitingRaised = false;
  // Bytes have come from the keyboard since pollKey last found nothing left to decode, take or
  // ring for; set under mutex, read without it so that a look finding nothing costs nothing.
  std::atomic<bool> toLookAt{false};
};

}  // namespace

struct Console::Impl {
  Impl(int inputFd, int outputFd)
      : terminal(
            inputFd, outputFd, [this](bool resumed) { writer.repaint(resumed); },
            [this](const unsigned char* bytes, std::size_t count, Millis now) {
              return keys.keysArrived(bytes, count, now);
            }) {}

  FailureLatch latch;
  ScreenWriter writer{terminal, latch};
  KeySide keys{writer, latch};
  std::unique_ptr<StopSignals> stops;  // without a screen: the stop signals, its one key
  Terminal terminal;                   // last: its reader thread stops before the rest goes
};

Console::Console(int inputFd, int outputFd) : impl_(std::make_unique<Impl>(inputFd, outputFd)) {}

Console::Console(NoScreen) : impl_(std::make_unique<Impl>(STDIN_FILENO, STDOUT_FILENO)) {
  // Given back from the start: the screen operations change the model and take nothing over.
  impl_->writer.givenBack = true;
  impl_->stops = std::make_unique<StopSignals>();
}

Console::~Console() {
  restoreConsole();
}

void Console::clearScreen() {
  impl_->writer.screenOperation([](Screen& screen) { screen.clearScreen(); });
}

void Console::moveCursor(int row, int column) {
  impl_->writer.screenOperation([row, column](Screen& screen) { screen.moveCursor(row, column); });
}

void Console::writeText(const Text& text) {
  impl_->writer.screenOperation([&text](Screen& screen) { screen.writeText(text); });
}

void Console::writeLine(const Text& text) {
  impl_->writer.screenOperation([&text](Screen& screen) { screen.writeLine(text); });
}

void Console::gatherWrites() {
  std::lock_guard lock(impl_->writer.mutex);
  impl_->writer.gathering = true;
}

void Console::flush() {
  ScreenWriter& writer = impl_->writer;
  if (!writer.unshown) return;
  {
    std::lock_guard lock(writer.mutex);
    if (writer.givenBack) return;
    writer.show();
  }
  impl_->latch.raise(impl_->terminal);
}

Text Console::pollKey() {
  Impl& impl = *impl_;
  if (impl.stops) {
    static const Text altX(std::string("\0-", 2));
    return impl.stops->caught() != 0 ? altX : Text();
  }
  impl.terminal.listen();
  impl.latch.raise(impl.terminal);
  std::optional<Text> key = impl.keys.takeKey();
  return key ? std::move(*key) : Text();
}

void Console::restoreConsole() {
  {
    ScreenWriter& writer = impl_->writer;
    std::lock_guard lock(writer.mutex);
    // The last frame stands after the run; a terminal too small for it gets what fits of it.
    if (!writer.givenBack && writer.terminal.active() && tooSmall(writer.renderer.size())) {
      writer.renderer.showWhatFits();
      writer.unshown = true;
    }
    if (!writer.givenBack && writer.unshown) writer.show();
    writer.givenBack = true;
  }
  impl_->terminal.restore();  // outside the lock: it waits for the reader thread
}

int Console::keysWaitingFd() const {
  return impl_->stops ? impl_->stops->fd() : impl_->keys.waiting.readFd;
}

int Console::stopSignal() const {
  return impl_->stops ? impl_->stops->caught() : 0;
}

int Console::inputFd() const {
  return impl_->terminal.inputFd();
}

int Console::outputFd() const {
  return impl_->terminal.outputFd();
}

const Screen& Console::screen() const {
  return impl_->writer.screen;
}

}  // namespace dorvane
