// The hot-keys page of the options dialog and the dialog that edits one
// shortcut; their logic is CHotKeysPageModel (hot_keys_model.h).
#pragma once

#include <QLineEdit>
#include <functional>

#include "reader/controls/grad_dialog.h"
#include "reader/windows/options/hot_keys_model.h"
#include "reader/windows/options/options_dialog.h"

class CColorListCtrl;
class QCheckBox;
class QComboBox;
class QPushButton;

inline constexpr int kTemplateEditAccel = 543;
inline constexpr int kTemplateHotKeysPage = 1209;

// Takes a key combination as the user presses it, with the edit dialog's
// rules (ApplyKeyRules), and shows it as FormatHotKeyText does. Backspace
// alone clears it; Tab, Shift+Tab and Esc keep their usual meaning.
class CHotKeyEdit : public QLineEdit {
 public:
  explicit CHotKeyEdit(QWidget* parent);
  // Accelerator flags (FVIRTKEY set) and virtual key; 0 and 0 when empty.
  void SetKeys(uint8_t flags, uint16_t key);
  uint8_t Flags() const { return flags_; }
  uint16_t Key() const { return key_; }
  bool IsEmpty() const { return key_ == 0; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  static bool PassesOn(const QKeyEvent& k);
  uint8_t flags_ = 0;
  uint16_t key_ = 0;
};

class CEditAccelDlg : public CGradDialog {
 public:
  explicit CEditAccelDlg(QWidget* parent);
  bool editMode = false;
  HotKeyEntry entry;
  // Asked before the dialog closes with a new combination; a failure is
  // shown and the dialog stays open.
  std::function<COutcome(const HotKeyEntry&)> check;

  // The controls as the user sets them.
  void SelectCommand(int row);
  void SetKeys(uint8_t flags, uint16_t key) { keys_->SetKeys(flags, key); }
  void SetGlobal(bool on);
  void OnOK() override;

 protected:
  bool OnInitDialog() override;

 private:
  QComboBox* command_;
  CHotKeyEdit* keys_;
  QCheckBox* global_;
};

class CTCAccelDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCAccelDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  void ApplySettings() override;
  void OnOK() override;
  void OnCancel() override;
  CHotKeysPageModel& Model() { return model_; }

  // The list's row of an entry, -1 when none; selects a row as a click would.
  int RowOfEntry(int entry) const;
  void SelectRow(int row);
  // The buttons, as the user presses them.
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnRestoreDefaults();
  // Runs the edit dialog (default: modally); tests drive it instead.
  std::function<int(CEditAccelDlg&)> runEdit;

 private:
  void Fill();
  void UpdateButtons();
  int RunEdit(CEditAccelDlg& dialog);

  CHotKeysPageModel model_;
  std::vector<HotKeyListRow> rows_;
  CColorListCtrl* list_ = nullptr;
  QPushButton *add_ = nullptr, *edit_ = nullptr, *delete_ = nullptr, *restore_ = nullptr;
};
