/*
 * Runs the update engine on a dedicated thread and sends what it asks of the window back to the
 * window thread. The engine is given two wrappers, one for inputs and one for operator services,
 * whose methods block in WindowThread::runAndWait. startRun stores a job under mutex_ and signals
 * wake_; work takes the job, runs it unlocked and has its outcome posted to the window thread. The
 * destructor sets ending_ under the same mutex, and work returns once it is set and no job is
 * left.
 */
#include "frontend/EngineThread.h"

#include <string>
#include <type_traits>
#include <utility>

#include "engine/OperatorServices.h"
#include "engine/RunObserver.h"
#include "engine/UpdateEngine.h"
#include "engine/WindowInputs.h"

namespace frontend {

class EngineThread::HandedOffInputs final : public engine::WindowInputs {
 public:
  HandedOffInputs(WindowThread& window, engine::WindowInputs& inputs) : window_(window), inputs_(inputs) {}

  engine::InstallationType installationType() const override {
    return read([this] { return inputs_.installationType(); });
  }
  int stateIndex() const override {
    return read([this] { return inputs_.stateIndex(); });
  }
  std::string stateText() const override {
    return read([this] { return inputs_.stateText(); });
  }
  std::string serverAddress() const override {
    return read([this] { return inputs_.serverAddress(); });
  }

 private:
  // The lambda fills a local of this frame by reference, which works because runAndWait does not
  // return before a started call has ended. If the input throws or the call is refused, the
  // exception leaves from here and no value is returned.
  template <class Read>
  std::invoke_result_t<Read&> read(Read&& input) const {
    std::invoke_result_t<Read&> value{};
    window_.runAndWait([&] { value = input(); });
    return value;
  }

  WindowThread& window_;
  engine::WindowInputs& inputs_;
};

class EngineThread::HandedOffServices final : public engine::OperatorServices {
 public:
  HandedOffServices(WindowThread& window, engine::OperatorServices& services)
      : window_(window), services_(services) {}

  void showMessage(const std::string& text) override {
    window_.runAndWait([&] { services_.showMessage(text); });
  }
  void setBusyCursor(bool busy) override {
    window_.runAndWait([&] { services_.setBusyCursor(busy); });
  }
  void showWaitWindow() override {
    window_.runAndWait([&] { services_.showWaitWindow(); });
  }
  void destroyWaitWindow() override {
    window_.runAndWait([&] { services_.destroyWaitWindow(); });
  }
  void closeMainWindow() override {
    window_.runAndWait([&] { services_.closeMainWindow(); });
  }

 private:
  WindowThread& window_;
  engine::OperatorServices& services_;
};

EngineThread::EngineThread(WindowThread& window, engine::WindowInputs& inputs,
                           engine::OperatorServices& services, engine::EngineSettings settings)
    : window_(window),
      inputs_(std::make_unique<HandedOffInputs>(window, inputs)),
      services_(std::make_unique<HandedOffServices>(window, services)),
      thread_([this, settings = std::move(settings)]() mutable { work(std::move(settings)); }) {}

EngineThread::~EngineThread() {
  // Must come before the join: a run blocked in runAndWait would wait for this thread while this
  // thread waits for the run, and neither would go on.
  window_.refuseCalls();
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool EngineThread::startRun(std::function<void(std::exception_ptr error)> finished,
                            engine::RunObserver* observer) {
  const std::lock_guard lock(mutex_);
  if (running_ || ending_) {
    return false;
  }
  running_ = true;
  job_ = [this, finished = std::move(finished), observer](engine::UpdateEngine& engine) {
    std::exception_ptr error;
    engine.setObserver(observer);
    try {
      engine.Run();
    } catch (...) {
      error = std::current_exception();
    }
    engine.setObserver(nullptr);
    // Cleared before the post, so that finished can already start the next run; job_ is free by
    // then, because work emptied it before calling the job.
    running_ = false;
    window_.post([finished, error] { finished(error); });
  };
  wake_.notify_one();
  return true;
}

void EngineThread::work(engine::EngineSettings settings) {
  engine::UpdateEngine engine(*inputs_, *services_, std::move(settings));
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || job_ != nullptr; });
    // Tests job_ rather than ending_, so a job accepted just before the end is still run and its
    // finished still posted.
    if (job_ == nullptr) {
      return;
    }
    // Taken out and run without the lock, so that startRun can answer false and the destructor can
    // set ending_ during a run.
    auto job = std::exchange(job_, nullptr);
    lock.unlock();
    job(engine);
    lock.lock();
  }
}

}  // namespace frontend
