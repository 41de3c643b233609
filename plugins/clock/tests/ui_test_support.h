// What the tests of the plug-in's windows share: pumping Qt's loop, saving a
// window's picture in build/shots/clock, a record of the task list's notices,
// and fixtures with an empty task list at a fixed moment (2026-03-14 10:00)
// and with a plug-in application whose settings the dialogs edit.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <memory>
#include <vector>

#include "clock_test_support.h"
#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/spoken_time.h"
#include "plugins/clock/task_list.h"

namespace clocktest {

using namespace chronotal;

inline void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Saves the window as build/shots/clock/<name>.png.
inline void Shot(QWidget* w, const char* name) {
  w->show();
  Drain();
  const QString dir = QStringLiteral(CLOCK_SHOTS_DIR "/clock");
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png")) << name;
}

// Records the task list's notices.
struct NoticeLog : Observer {
  NoticeLog() { CTaskList::Instance().Attach(this); }
  ~NoticeLog() override {
    if (CTaskList::HasInstance()) CTaskList::Instance().Detach(this);
  }
  void OnTaskListChanged(int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

class ClockUiTest : public ::testing::Test {
 protected:
  ClockUiTest() : clock_(At(2026, 3, 14, 10, 0, 0)) {
    CTaskList::DestroyInstance();
    CTaskList::Instance().SetPath(dir_ / "tasklist.xml");
    CTaskList::Instance().selectedDay = At(2026, 3, 14, 12);
  }
  ~ClockUiTest() override { CTaskList::DestroyInstance(); }

  TaskCategory* AddCategory(const char16_t* name, uint32_t colour, int kind = kUserCategory) {
    auto c = std::make_unique<TaskCategory>(name);
    c->color = colour;
    c->imported = kind;
    TaskCategory* raw = c.get();
    CTaskList::Instance().AddCategory(c);
    return raw;
  }
  Task* AddTask(TaskCategory* c, const char16_t* text, Time t, int preset = 0) {
    Task task;
    task.text = text;
    task.time = t;
    task.SetRecurrence(RRule::FromPreset(preset));
    return c->AddTask(task);
  }

  clocktest::ScopedZone zone_;
  clocktest::FixedClock clock_;
  plat::test::ScratchFolder dir_;
};

class ConfigTest : public ClockUiTest {
 protected:
  ConfigTest() : app_({}) {
    SetSpokenTimeLanguage(1033);
    app_.clock.timeText = u"Now is %T, %d.";
    app_.reminders.remindFormat = u"Alarm! %S";
    app_.reminders.userCategory = u"Work";
    AddCategory(u"Work", 0);
    AddCategory(u"Home", 0);
    AddCategory(u"Feed", 0, kInternetCategory);
  }
  CChronotalApp app_;
};

}  // namespace clocktest
