// The window that waits at shutdown for plug-ins that are slow to end: the
// names of those still running, a progress bar over the 20 seconds, the
// seconds left and a button that stops waiting. Its behaviour is
// CClosingPluginsModel's (plugin_manager.h); the window only shows it.
#pragma once

#include <QTimer>

#include "reader/controls/grad_dialog.h"
#include "reader/sources/plugin_manager.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The dialog template and its controls.
constexpr int kClosingPluginsTemplate = 185;
constexpr int kTimerClosingPlugins = 6342;

class CClosingPluginsDlg : public CGradDialog {
 public:
  CClosingPluginsDlg(CClosingPluginsModel& model, QWidget* parent = nullptr);

  // One tick of the countdown (timer 6342 calls it every second).
  void OnTick();
  // Shows the model's state.
  void Refresh();

 protected:
  bool OnInitDialog() override;

 private:
  CClosingPluginsModel& model_;
  QListWidget* list_;
  QProgressBar* progress_;
  QLabel* seconds_;
  QPushButton* close_;
  QTimer timer_;
};

// The manager's closing dialog when the reader has windows: runs the dialog
// modally until the plug-ins have ended, the time is up or the user closes it.
void RunClosingPluginsDialog(CClosingPluginsModel& model);
