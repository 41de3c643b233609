// The configuration dialog: a frame with two tabs, the talking clock's page
// (interval, template with its preview, 12- or 24-hour, descriptive words)
// and the reminder's page (the popup's text, the snooze proposal, the
// clipboard monitor). The pages work on copies of the plug-in's settings and
// copy them back only when the frame is closed with OK.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <string>

#include "plugins/clock/settings.h"
#include "reader/controls/grad_dialog.h"

class QToolButton;

namespace chronotal {

class CChronotalApp;

// The examples of the talking clock's page: the current time and four fixed
// times of the current year, each "HH:MM -- <the words>", CR LF after each.
std::u16string BuildTimeExamples(Time now, const std::u16string& timeText, const TimeSwitches& switches,
                                 uint16_t language);
// The fixed example times: month, day, hour, minute.
struct ExampleTime {
  int month, day, hour, minute;
};
constexpr ExampleTime kExampleTimes[] = {{1, 1, 15, 0}, {2, 2, 15, 5}, {3, 3, 15, 30}, {4, 4, 15, 45}};

enum ConfigIds {
  kIdTabs = 3086,
  kIdTellTime = 3003,
  kIdIntervalName = 3009,
  kIdIntervalArrows = 3002,
  kIdTemplate = 3004,
  kIdDefaultTemplate = 3026,
  kIdTemplateHelp = 3010,
  kIdHours12 = 3007,
  kIdHours24 = 3008,
  kIdDescriptive = 3011,
  kIdUseMinutes = 3024,
  kIdExamples = 3013,
  kIdRemindFormat = 3087,
  kIdDefaultFormat = 3060,
  kIdSnooze = 3093,
  kIdMonitor = 3083,
  kIdWordLimit = 3061,
  kIdInCategory = 3084,
  kIdCategory = 3088,
  kIdAsk = 3089,
  kIdAutomatic = 3090,
};

class CClockCfgDlg : public QWidget {
 public:
  CClockCfgDlg(CChronotalApp& app, QWidget* parent);
  void UpdatePreview();
  void OnIntervalStep(int delta);
  void OnOK();
  QCheckBox* tellTime() const { return tellTime_; }
  QLineEdit* templateEdit() const { return template_; }
  QPlainTextEdit* examples() const { return examples_; }
  QCheckBox* descriptive() const { return descriptive_; }
  QCheckBox* useMinutes() const { return useMinutes_; }
  QLineEdit* intervalName() const { return intervalName_; }
  int intervalPosition() const { return position_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // Makes the examples' box wide enough for every line the language's own
  // template gives, whatever the switches.
  void FitExamples();

  CChronotalApp& app_;
  ClockSettings settings_;
  QStringList intervalNames_;
  int position_ = kDefaultIntervalIndex;
  QCheckBox* tellTime_;
  QLineEdit* intervalName_;
  QToolButton *up_, *down_;
  QLineEdit* template_;
  QRadioButton *hours12_, *hours24_;
  QCheckBox *descriptive_, *useMinutes_;
  QPlainTextEdit* examples_ = nullptr;
};

class CReminderCfgDlg : public QWidget {
 public:
  CReminderCfgDlg(CChronotalApp& app, QWidget* parent);
  void UpdateControls();
  void ReadControls();
  void OnOK();
  const ReminderSettings& settings() const { return settings_; }
  QComboBox* categoryList() const { return category_; }
  QCheckBox* inCategory() const { return inCategory_; }
  QLineEdit* wordLimit() const { return wordLimit_; }

 private:
  CChronotalApp& app_;
  ReminderSettings settings_;
  QLineEdit* format_;
  QComboBox* snooze_;
  QCheckBox *monitor_, *inCategory_;
  QLineEdit* wordLimit_;
  QComboBox* category_;
  QRadioButton *ask_, *automatic_;
};

class CCfgDlg : public CGradDialog {
 public:
  CCfgDlg(CChronotalApp& app, int page, QWidget* parent);
  CClockCfgDlg* clockPage() const { return clock_; }
  CReminderCfgDlg* reminderPage() const { return reminder_; }
  QTabWidget* tabs() const { return tabs_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int initialPage_;
  QTabWidget* tabs_;
  CClockCfgDlg* clock_;
  CReminderCfgDlg* reminder_;
};

}  // namespace chronotal
