#include "plugins/clock/main_thread.h"

#include <thread>

#include "platform/log.h"
#include "platform/thread.h"
#include "platform/ui/ui_thread.h"
#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/modal.h"

namespace chronotal {

namespace {

// While the main thread has no queue yet, posting is tried again this often.
constexpr unsigned kPostRetryMs = 10;

}  // namespace

struct CMainThread::EventRecord {
  int pluginNumber = 0;
  intptr_t parameter = 0;
  int event = 0;
  plat::Event done{plat::Event::Kind::ManualReset};
  std::atomic<bool> released{false};
};

CMainThread::CMainThread(CChronotalApp& app) : app_(app) {}

CMainThread::~CMainThread() {
  if (ownThread_) {
    const plat::ThreadId id = thread_.load();
    if (id) plat::PostThreadMessage(id, plat::WM_QUIT, 0, 0);
    ownThread_->Join(plat::INFINITE);
  }
}

bool CMainThread::Start() {
  if (plat::ui::UiThreadId() != 0) {
    ui_ = true;
    plat::ui::RunOnUiThread([this] { InstallOnThisThread(); }, false);
    return true;
  }
  plat::LogInfo(kComponent, "no user interface thread in this program: the plug-in runs without windows");
  ownThread_ = plat::Thread::CreateSuspended("chronotal-main", [this] {
    InstallOnThisThread();
    return plat::RunMessageLoop();
  });
  if (ownThread_) ownThread_->Resume();
  return false;
}

void CMainThread::InstallOnThisThread() {
  plat::EnsureMessageQueue();
  hook_ = plat::AddPreTranslateHook([this](plat::MSG& msg) { return Handle(msg); });
  ModalTracker::Instance().SetOnIdle([this] {
    if (pendingDestroy_) Repost(std::move(pendingDestroy_));
  });
  thread_.store(plat::CurrentThreadId());
}

void CMainThread::Repost(const std::shared_ptr<EventRecord>& record) {
  auto* heap = new std::shared_ptr<EventRecord>(record);
  plat::PostThreadMessage(thread_.load(), WM_CLOCK_HOST_EVENT, reinterpret_cast<plat::WPARAM>(heap), 0,
                          plat::DeleteWParam<std::shared_ptr<EventRecord>>());
}

void CMainThread::PostEvent(int pluginNumber, intptr_t parameter, int event) {
  auto record = std::make_shared<EventRecord>();
  record->pluginNumber = pluginNumber;
  record->parameter = parameter;
  record->event = event;
  for (;;) {
    const plat::ThreadId id = thread_.load();
    if (id) {
      auto* heap = new std::shared_ptr<EventRecord>(record);
      if (plat::PostThreadMessage(id, WM_CLOCK_HOST_EVENT, reinterpret_cast<plat::WPARAM>(heap), 0,
                                  plat::DeleteWParam<std::shared_ptr<EventRecord>>()))
        break;
    }
    // The main thread has not made its queue yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPostRetryMs));
  }
  record->done.Wait(plat::INFINITE);
  // The end was handled on the user-interface thread, which is still on its
  // way out of the plug-in's code; once it has run a call of the host's for
  // us, it has left it, and the host may unload the module.
  if (event == 0 && ui_) plat::ui::RunOnUiThread([] {});
}

void CMainThread::PostCategoryUpdated(uint64_t serial) {
  const plat::ThreadId id = thread_.load();
  if (id) plat::PostThreadMessage(id, WM_CLOCK_CATEGORY_UPDATED, 0, plat::LPARAM(serial));
}

void CMainThread::ReleaseCaller() {
  if (!current_) return;
  current_->released.store(true);
  current_->done.Set();
}

bool CMainThread::Handle(plat::MSG& msg) {
  if (msg.hwnd) return false;
  if (msg.message == WM_CLOCK_HOST_EVENT) {
    std::shared_ptr<EventRecord> record =
        std::move(*reinterpret_cast<std::shared_ptr<EventRecord>*>(msg.wParam));
    delete reinterpret_cast<std::shared_ptr<EventRecord>*>(msg.wParam);
    msg.onDrop = nullptr;
    Dispatch(record);
    return true;
  }
  if (msg.message == WM_CLOCK_CATEGORY_UPDATED) {
    app_.OnCategoryUpdated(uint64_t(msg.lParam));
    return true;
  }
  return false;
}

void CMainThread::Dispatch(const std::shared_ptr<EventRecord>& record) {
  if (record->event == 0 && ModalTracker::Instance().depth() > 0) {
    // A dialog runs: it ends first, and the end of the plug-in follows when
    // the last dialog has returned.
    pendingDestroy_ = record;
    ModalTracker::Instance().EndAll();
    return;
  }
  const std::shared_ptr<EventRecord> previous = current_;
  current_ = record;
  app_.DispatchEvent(record->pluginNumber, record->parameter, record->event);
  current_ = previous;
  if (record->event == 0) {
    FinishDestroy(record);
    return;
  }
  if (!record->released.load()) record->done.Set();
}

void CMainThread::FinishDestroy(const std::shared_ptr<EventRecord>& record) {
  plat::RemovePreTranslateHook(hook_);
  ModalTracker::Instance().SetOnIdle({});
  record->done.Set();
}

}  // namespace chronotal
