#include "reader/windows/dialogs/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/windows/reader_dialogs.h"

namespace {

// The folder the next file dialog starts in: where the user last chose a
// file, at first the documents folder.
QString& StartFolder() {
  static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return folder;
}

// The width the dialog opens with at least, so that its list of files
// shows every column of its details whole beside the name.
constexpr int kDialogMinWidth = 760;

// The details view shows its size, type and date columns whole, as wide as
// what they hold; the name takes what is left.
void ShowWholeColumns(QFileDialog* dialog) {
  dialog->resize(std::max(dialog->width(), kDialogMinWidth), dialog->height());
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// A file dialog over `owner`, starting in the last folder. It is made on the
// heap and watched: it runs a loop of its own, in which its owner may go
// and take it along.
QPointer<QFileDialog> MakeDialog(QWidget* owner) {
  QPointer<QFileDialog> dialog = new QFileDialog(owner);
  dialog->setDirectory(StartFolder());
  ShowWholeColumns(dialog);
  return dialog;
}

// Runs the dialog; true when a file was accepted (the dialog still exists then).
bool Accepted(const QPointer<QFileDialog>& dialog) {
  const int result = dialog->exec();
  if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  StartFolder() = dialog->directory().absolutePath();
  return true;
}

}  // namespace

QStringList QtNameFilters(const std::u16string& filter) {
  QStringList filters;
  for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
    QStringList patterns;
    for (const std::u16string& p : entry.patterns) patterns << QString::fromStdU16String(p);
    filters << QStringLiteral("%1 (%2)").arg(QString::fromStdU16String(entry.name), patterns.join(u' '));
  }
  return filters;
}

bool RunOpenFileDialog(QWidget* owner, const std::u16string& filter, bool multiple,
                       std::vector<std::u16string>& files) {
  files.clear();
  QPointer<QFileDialog> dialog = MakeDialog(owner);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setNameFilters(QtNameFilters(filter));
  plat::LogInfo("dialogs", "open-file dialog shown");
  if (Accepted(dialog))
    for (const QString& f : dialog->selectedFiles()) files.push_back(f.toStdU16String());
  delete dialog.data();
  plat::LogInfo("dialogs", "open-file dialog: %zu chosen", files.size());
  return !files.empty();
}

bool RunSaveFileDialog(QWidget* owner, const std::u16string& defaultName,
                       const std::u16string& defaultExtension, const std::u16string& filter,
                       std::u16string& path) {
  QPointer<QFileDialog> dialog = MakeDialog(owner);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(QtNameFilters(filter));
  dialog->setDefaultSuffix(QString::fromStdU16String(defaultExtension));
  dialog->selectFile(QString::fromStdU16String(defaultName));
  plat::LogInfo("dialogs", "save dialog shown for \"%s\"", plat::U16ToUtf8(defaultName).c_str());
  const bool accepted = Accepted(dialog);
  if (accepted) path = dialog->selectedFiles().front().toStdU16String();
  delete dialog.data();
  plat::LogInfo("dialogs", "save dialog: %s", accepted ? plat::U16ToUtf8(path).c_str() : "cancelled");
  return accepted;
}
