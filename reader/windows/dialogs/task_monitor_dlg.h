// The task monitor window: the list of speak-to-file jobs (title, status, a
// progress bar and a folder icon per row), the tool buttons that add files,
// start or stop, remove and clear finished jobs and edit the default
// settings, the box that asks for the settings of every new job, and the
// list's context menu. The jobs themselves are CTaskListModel's; the window
// shows its rows and turns the user's commands into calls on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/controls/grad_dialog.h"
#include "reader/speech/tofile/task_monitor.h"

class CTaskMonitorSettingsDlg;
class CToolButton;
class CVoiceSource;
class IReaderDialogs;
class QCheckBox;
class QMenu;
class QTreeWidget;
class XmlConfig;

inline constexpr int kTemplateTaskMonitor = 489;

// The monitor's commands, as its menu and buttons number them.
namespace taskmon {
inline constexpr int kCmdAddFiles = 32964;
inline constexpr int kCmdToggle = 32968;
inline constexpr int kCmdRemove = 32969;
inline constexpr int kCmdRemoveFinished = 32965;
inline constexpr int kCmdRemoveFinishedRow = 32985;
inline constexpr int kCmdDefaults = 32966;
inline constexpr int kCmdTaskSettings = 32970;
inline constexpr int kCmdOpenDestination = 32975;
inline constexpr int kCmdOpenSource = 32980;
inline constexpr int kCmdShowText = 33006;
// Columns of the list.
inline constexpr int kColumnTitle = 0, kColumnStatus = 1, kColumnProgress = 2, kColumnFolder = 3;
}  // namespace taskmon

// What the monitor needs of the reader.
struct TaskMonitorServices {
  SpeakToFileServices speech;
  CTextConverter* converter = nullptr;
  XmlConfig* config = nullptr;        // the configuration document (defaults, the saved list)
  XmlConfig* memory = nullptr;        // the in-memory document (the session's settings)
  XmlConfig* dictionary = nullptr;    // the dictionary settings (the reader's dictionary mode)
  CVoiceSource* voices = nullptr;     // the speaking thread: the voice list of the settings
  IReaderDialogs* dialogs = nullptr;  // the open-file dialog; none: the windows' own
  // The open-file dialog's filter ("name|patterns|...||").
  std::u16string openFilter;
  // The reader's status-bar activity animation, on while jobs are active.
  std::function<void(bool on)> busy;
  // A finished job's popup markup, for the main window's popups.
  std::function<void(const std::u16string& markup)> popup;
  // Shows a job's document in the reader; fills in the title it was given.
  std::function<bool(const DocumentInfo& info, std::u16string& title)> showDocument;
  // Opens a folder or file with the desktop's program for it.
  std::function<void(const std::u16string& path)> open;
};

class CTaskMonitorDlg : public CGradDialog {
 public:
  // A monitor with a job list of its own (kept in the configuration).
  explicit CTaskMonitorDlg(TaskMonitorServices services, QWidget* parent = nullptr);
  // A monitor over the reader's job list (the speak-to-file road's), which
  // outlives the window and keeps itself; the list's owner reports each
  // row change through OnRowChanged.
  CTaskMonitorDlg(TaskMonitorServices services, CTaskListModel& shared, QWidget* parent = nullptr);
  ~CTaskMonitorDlg() override;
  // A job of the list changed (progress, state, or it left the list).
  void OnRowChanged(int row) { OnTaskChanged(row); }
  // The rows matched to the list again (jobs added while hidden).
  void Refresh() {
    Sync();
    UpdateBusy();
  }

  // A file (or a text with a name) to be spoken into sound files; asks for
  // its settings when the box says so or `alwaysAsk` is set.
  void AddFileTask(const std::u16string& path, const std::u16string* text, const std::u16string* title,
                   bool alwaysAsk);
  // Runs a command of the buttons, menu or keys; false when it is not one.
  bool OnCommand(int command);
  // The list kept in the configuration document (done when the window goes).
  void SaveTaskList();

  CTaskListModel& Model() { return *model_; }
  QTreeWidget* List() const { return list_; }
  QCheckBox* ShowSettingsBox() const { return showSettings_; }
  int SelectedRow() const;
  void SelectRow(int row);
  // The context menu as it would be shown now (sub-menu 0 without a selected
  // row, 1 with one), with its grayed items.
  std::unique_ptr<QMenu> BuildContextMenu();
  // Runs a settings dialog; tests drive it here in place of the user.
  std::function<int(CTaskMonitorSettingsDlg&)> runSettings;

 protected:
  bool OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The rows shown as the model has them.
  void Sync();
  void UpdateRow(int row);
  void UpdateButtons();
  void UpdateBusy();
  void AddFilesFromDialog();
  void EditTaskSettings(int row);
  void OnTaskChanged(int row);
  int RunSettings(CTaskMonitorSettingsDlg& dialog);
  bool ShowSettingsStored() const;

  void Build();

  TaskMonitorServices services_;
  std::unique_ptr<CTaskListModel> owned_;
  CTaskListModel* model_ = nullptr;
  QTreeWidget* list_;
  QCheckBox* showSettings_;
  std::vector<CToolButton*> buttons_;
  QImage strip_;
  bool asking_ = false;
};
