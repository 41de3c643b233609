/*
 * Builds the configuration dialog of the news channels and handles its buttons, list and check
 * boxes. Channel edits go to model_ first; FillChannelList then redraws the tree from the model's
 * rows, so a row number in the tree doubles as an index into the model. Refilling raises the same
 * item signals as a click, and filling_ tells the two apart. The popup check boxes bypass the
 * model and write straight into app_ as they are toggled.
 */
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/message_box.h"
#include "plugins/news/news_texts.h"
#include "plugins/news/news_window.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"

namespace radozo {
namespace {

constexpr int kCfgTemplate = 129;
// Starting widths. The first two are lower bounds that the constructor raises when a translated
// text needs more room.
constexpr int kNameColumnWidth = 200, kLanguageColumnWidth = 60, kAddressColumnWidth = 200;

// Auto-default is off so that a button does not become the dialog's default merely by taking the
// focus; Enter stays with the button explicitly marked as default.
QPushButton* Button(const QString& text, int id, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  ctl::SetCtlId(b, id);
  b->setFont(ctl::MessageFont());
  b->setAutoDefault(false);
  return b;
}

QCheckBox* Check(const std::u16string& text, int id, QWidget* parent) {
  auto* c = new QCheckBox(Q(text), parent);
  ctl::SetCtlId(c, id);
  c->setFont(ctl::MessageFont());
  return c;
}

}  // namespace

// The order matters: the check boxes get their stored values before any signal is connected, so
// loading them does not run the handlers. The list is filled after connecting, which filling_
// makes harmless. The model's callbacks hold app by reference, so app must outlive the dialog.
CCfgDlg::CCfgDlg(RadozoApp& app, uint16_t language, QWidget* parent)
    : CGradDialog(kCfgTemplate, parent),
      app_(app),
      language_(language),
      model_(
          app.Store(), language,
          [&app] {
            // The application may have no worker at this moment; then there is nothing to wake.
            if (app.Worker()) app.Worker()->Wake();
          },
          [&app](const std::u16string& address) { app.Refresh(address); }) {
  setWindowTitle(Q(Text(kStrConfigCaption, language)));
  setWindowIcon(QIcon(QPixmap::fromImage(NewsIcon(32))));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);

  auto* channels = new QGroupBox(Q(Text(kStrChannelsGroup, language)), this);
  channels->setFont(ctl::MessageFont());
  auto* grid = new QHBoxLayout(channels);
  auto* left = new QVBoxLayout;
  list_ = new QTreeWidget(channels);
  ctl::SetCtlId(list_, ids::kList);
  list_->setFont(ctl::MessageFont());
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels(
      {Q(Text(kStrChannelsColumn, language)), Q(Text(kStrLanguageColumn, language)), "URL"});
  // The name column holds "Load error" whole in every language.
  const int statusWidth = list_->fontMetrics().horizontalAdvance(Q(Text(kStrLoadError, language))) + 40;
  list_->setColumnWidth(0, std::max(kNameColumnWidth, statusWidth));
  // The language column as wide as its heading needs.
  const int headingWidth = list_->fontMetrics().horizontalAdvance(Q(Text(kStrLanguageColumn, language))) + 24;
  list_->setColumnWidth(1, std::max(kLanguageColumnWidth, headingWidth));
  list_->setColumnWidth(2, kAddressColumnWidth);
  // The header reports sectionClicked only for clickable sections, and the sort handler below
  // depends on that signal.
  list_->header()->setSectionsClickable(true);
  // The address column is not counted in full: with the smallest widths this gives 200 + 60 + 160
  // = 420, while the three columns take 460, so a narrow dialog cuts off or scrolls the addresses.
  list_->setMinimumSize(list_->columnWidth(0) + list_->columnWidth(1) + 160, 170);
  left->addWidget(list_, 1);
  edit_ = new QLineEdit(channels);
  ctl::SetCtlId(edit_, ids::kEdit);
  edit_->setFont(ctl::MessageFont());
  left->addWidget(edit_);
  auto* buttons = new QHBoxLayout;
  add_ = Button(Q(Text(kStrAdd, language)), ids::kAdd, channels);
  delete_ = Button(Q(Text(kStrDelete, language)), ids::kDelete, channels);
  change_ = Button(Q(Text(kStrChange, language)), ids::kChange, channels);
  buttons->addStretch();
  for (QPushButton* b : {add_, delete_, change_}) buttons->addWidget(b), buttons->addStretch();
  left->addLayout(buttons);
  grid->addLayout(left, 1);
  auto* side = new QVBoxLayout;
  up_ = Button(QString::fromUtf8("\u25B2"), ids::kUp, channels);
  down_ = Button(QString::fromUtf8("\u25BC"), ids::kDown, channels);
  for (QPushButton* b : {up_, down_}) b->setFixedWidth(28);
  side->addStretch();
  side->addWidget(up_);
  side->addWidget(down_);
  side->addStretch();
  grid->addLayout(side);
  layout->addWidget(channels, 1);

  auto* settings = new QGroupBox(Q(Text(kStrSettingsGroup, language)), this);
  settings->setFont(ctl::MessageFont());
  auto* checks = new QVBoxLayout(settings);
  popups_ = Check(Text(kStrShowPopups, language), ids::kPopups, settings);
  readTitle_ = Check(Text(kStrReadTitle, language), ids::kReadTitle, settings);
  readContent_ = Check(Text(kStrReadContent, language), ids::kReadContent, settings);
  checks->addWidget(popups_);
  readTitle_->setContentsMargins(20, 0, 0, 0);
  // Puts a widget in a row of its own behind a fixed gap. The growing gaps show the dependency:
  // content needs title, and title needs popups.
  auto indent = [&](QWidget* w, int by) {
    auto* row = new QHBoxLayout;
    row->addSpacing(by);
    row->addWidget(w, 1);
    checks->addLayout(row);
  };
  indent(readTitle_, 20);
  indent(readContent_, 40);
  layout->addWidget(settings);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  QPushButton* close = Button(Q(Text(kStrClose, language)), ids::kClose, this);
  close->setDefault(true);
  bottom->addWidget(close);
  layout->addLayout(bottom);

  popups_->setChecked(app_.popupOption.load() > 0);
  readTitle_->setChecked(app_.readTitle.load());
  readContent_->setChecked(app_.readContent.load());
  // Brings the enabled states in line with the loaded values and also writes back to app_: stored
  // reading options are cleared here if popups are off.
  ApplyPopupChecks();
  // Nothing is selected and the edit line is empty at this point. The handlers connected below
  // enable the buttons as that changes.
  for (QPushButton* b : {add_, delete_, change_, up_, down_}) b->setEnabled(false);

  // Selecting a row also copies its address into the edit line, so this enables Add too; adding
  // that address unchanged is left to the model's duplicate check.
  QObject::connect(edit_, &QLineEdit::textChanged, this,
                   [this] { add_->setEnabled(!edit_->text().isEmpty()); });
  QObject::connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  QObject::connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  QObject::connect(change_, &QPushButton::clicked, this, [this] { OnChange(); });
  QObject::connect(up_, &QPushButton::clicked, this, [this] { OnMove(true); });
  QObject::connect(down_, &QPushButton::clicked, this, [this] { OnMove(false); });
  for (QCheckBox* c : {popups_, readTitle_, readContent_})
    QObject::connect(c, &QCheckBox::toggled, this, [this] { ApplyPopupChecks(); });
  QObject::connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  // The signal also fires when the program changes an item, hence the filling_ test. Only column 0
  // carries a check box. The refill afterwards shows whatever state the model settled on.
  QObject::connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (filling_ || column != 0) return;
    model_.SetChecked(list_->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    FillChannelList(false);
  });
  // Sorting is done in the model and not by the tree, since a tree sorted on its own would no
  // longer have the model's row numbers.
  QObject::connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    model_.SortBy(column);
    FillChannelList(false);
  });
  FillChannelList(false);
  resize(sizeHint().expandedTo(QSize(560, 440)));
}

// Returns -1 when nothing is selected. The handlers pass the result on to the model as it is.
int CCfgDlg::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

// A row out of range is ignored, so callers may pass -1 or a row that a deletion has just removed.
void CCfgDlg::Select(int row) {
  if (row < 0 || row >= list_->topLevelItemCount()) return;
  QTreeWidgetItem* item = list_->topLevelItem(row);
  list_->setCurrentItem(item);
  item->setSelected(true);
  list_->scrollToItem(item);
}

// Keeps the selection by row number, not by channel, so a handler that moves a channel must select
// its new row afterwards. With reload the model reads its channels anew first.
void CCfgDlg::FillChannelList(bool reload) {
  const int selected = SelectedRow();
  if (reload) model_.Reload();
  filling_ = true;
  const std::vector<ConfigRow> rows = model_.Rows();
  // Surplus items are removed from the end and the others rewritten in place. The scroll position
  // and the selected item thus survive a refill where possible.
  while (list_->topLevelItemCount() > int(rows.size()))
    delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item =
        int(i) < list_->topLevelItemCount() ? list_->topLevelItem(int(i)) : new QTreeWidgetItem(list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setText(0, Q(rows[i].name));
    item->setText(1, Q(rows[i].language));
    item->setText(2, Q(rows[i].address));
    item->setCheckState(0, rows[i].checked ? Qt::Checked : Qt::Unchecked);
    // The empty brush is needed because items are reused: without it a row that once showed a
    // failed channel would stay red.
    item->setForeground(0, rows[i].failed ? QBrush(QColor(255, 0, 0)) : QBrush());
  }
  // Must be cleared before returning, or later clicks on the check boxes would be taken for
  // refilling and ignored.
  filling_ = false;
  Select(selected);
}

// Without a selection the edit line is left alone, so an address being typed is not lost. Up is
// off in the first row and Down in the last: with three rows, row 2 gives 2 + 1 < 3, which is
// false.
void CCfgDlg::UpdateButtons() {
  const int row = SelectedRow();
  const bool on = row >= 0;
  if (on) edit_->setText(list_->topLevelItem(row)->text(2));
  delete_->setEnabled(on);
  change_->setEnabled(on);
  up_->setEnabled(on && row > 0);
  down_->setEnabled(on && row + 1 < list_->topLevelItemCount());
}

void CCfgDlg::OnAdd() {
  const std::u16string address = edit_->text().toStdU16String();
  const ConfigModel::AddResult result = model_.Add(address);
  if (result == ConfigModel::AddResult::kDuplicate) {
    plat::MessageBox(Text(kStrChannelAdded, language_), u"", plat::MB_ICONINFORMATION);
    return;
  }
  // Other refusals pass without a message, leaving the typed text in place.
  if (result != ConfigModel::AddResult::kAdded) return;
  FillChannelList(false);
  // Relies on the model appending a new channel at the end.
  Select(list_->topLevelItemCount() - 1);
  UpdateButtons();
  list_->setFocus();
}

void CCfgDlg::OnDelete() {
  const int row = SelectedRow();
  if (!model_.Delete(row)) return;
  FillChannelList(false);
  const int count = list_->topLevelItemCount();
  if (count == 0) edit_->clear();
  // The same row number now holds the next channel. After deleting row 3 of four, count is 3 and
  // row 2 is selected; an emptied list gives -1, which Select ignores.
  Select(std::min(row, count - 1));
  // Called directly because rewriting items in place may leave the same row selected, and then no
  // selection signal refreshes the edit line.
  UpdateButtons();
  list_->setFocus();
}

void CCfgDlg::OnChange() {
  const int row = SelectedRow();
  if (!model_.Change(row, edit_->text().toStdU16String())) return;
  FillChannelList(false);
  Select(row);
  UpdateButtons();
  list_->setFocus();
}

void CCfgDlg::OnMove(bool up) {
  const int row = SelectedRow();
  // The model answers with the channel's new row, or a negative number when it did not move. The
  // refill keeps the old row selected, so the selection has to follow to the new one.
  const int to = up ? model_.MoveUp(row) : model_.MoveDown(row);
  if (to < 0) return;
  FillChannelList(false);
  Select(to);
  UpdateButtons();
}

// Enforces the chain popups, title, content: switching one off clears and disables those below it.
// Clearing a checked box emits toggled and runs this method again from within; the nested run
// takes the same branch and ends, as setting an unchecked box to unchecked emits nothing.
void CCfgDlg::ApplyPopupChecks() {
  if (popups_->isChecked()) {
    // Any positive option loaded by the constructor becomes 1 here.
    app_.popupOption = 1;
    readTitle_->setEnabled(true);
    if (readTitle_->isChecked()) {
      app_.readTitle = true;
      readContent_->setEnabled(true);
      app_.readContent = readContent_->isChecked();
    } else {
      app_.readTitle = app_.readContent = false;
      readContent_->setChecked(false);
      readContent_->setEnabled(false);
    }
  } else {
    app_.popupOption = 0;
    app_.readTitle = app_.readContent = false;
    for (QCheckBox* c : {readTitle_, readContent_}) {
      c->setChecked(false);
      c->setEnabled(false);
    }
  }
}

}  // namespace radozo
