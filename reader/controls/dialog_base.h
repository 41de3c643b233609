// The base of the toolkit's dialogs: a QDialog that keeps its template
// number, runs OnInitDialog once before it is first shown, answers the
// toolkit's messages through WindowProc, and shows modally through DoModal,
// which headless runs answer by the template number (LECTAVO_ANSWERS).
#pragma once

#include <QDialog>

#include "reader/controls/ctl_defs.h"

class CDialogBase : public QDialog {
 public:
  CDialogBase(int templateId, QWidget* parent);

  int TemplateId() const { return templateId_; }
  // Runs OnInitDialog the first time it is called; false when it failed.
  bool EnsureInitialized();
  bool IsInitialized() const { return initialized_; }
  // Shows the dialog modally: plat::IDOK, plat::IDCANCEL or EndDialog's
  // code. A headless answer for the template number ("ok", "cancel" ...)
  // is returned without showing anything.
  virtual int DoModal();
  void EndDialog(int result) { done(result); }

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { done(1); }
  virtual void OnCancel() { done(2); }
  // Messages sent or posted to the dialog (MessageEvent); the default
  // answers 0 without handling them.
  virtual bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result);

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  int templateId_;
  bool initialized_ = false;
};
