/*
 * Draws the plug-in's pictures and runs its configuration window, a Qt dialog over a
 * ConfigDialogModel. The model holds the values: opening copies them into the controls, and each
 * change copies the controls back to decide whether Apply is enabled. While the window fills its
 * own controls, filling_ holds that copying back. Status reports arrive on the connection thread
 * and are posted to the interface thread before they touch the window. The registration for them
 * ends when the dialog is done or destroyed, whichever comes first.
 */
#include "plugins/skype/config_dialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/ui_thread.h"
#include "plugins/skype/skype_texts.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/core/prompter.h"

namespace callumo {
namespace {

constexpr int kColumnWidth = 330;

// The length is passed along, so the text need not end in a zero and an empty one gives an empty
// QString.
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The template cell's editor takes the editor's control id.
class EditorDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Qt makes a new editor each time a cell is opened, so the id has to be set here and not once in
  // the constructor. The base class may return null for a value it has no editor for.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor) ctl::SetCtlId(editor, ids::kEditor);
    return editor;
  }
};

// A square picture of `size` pixels drawn by `draw` on a grid of `grid`
// units, smoothed, on a transparent ground.
QImage Drawn(int size, double grid, const std::function<void(QPainter&)>& draw) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // grid is a double, so the division keeps its fraction: 48 pixels on a grid of 32 scale by 1.5.
  // Pen widths are in grid units too and grow with the picture.
  p.scale(size / grid, size / grid);
  draw(p);
  return image;
}

}  // namespace

QImage PluginIcon(int size) {
  return Drawn(size, 32, [](QPainter& p) {
    // A round speech bubble with its tail at the lower left.
    QPainterPath bubble;
    bubble.addEllipse(QRectF(3, 3, 26, 22));
    QPainterPath tail;
    tail.moveTo(7, 20);
    tail.lineTo(4, 29);
    tail.lineTo(13, 23.5);
    // United into one path, the ellipse and the tail get a single outline; drawn apart, the pen
    // would leave a line where they meet.
    bubble = bubble.united(tail);
    p.setPen(QPen(QColor(0x1d, 0x5f, 0x9e), 1.2));
    p.setBrush(QColor(0x3a, 0x9a, 0xe0));
    p.drawPath(bubble);
    // A white handset across it.
    QPainterPath handset;
    handset.moveTo(10, 10);
    handset.cubicTo(9, 17, 15, 22, 22, 20);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handset);
    // The thicker short strokes at both ends of the curve make the ear and mouth pieces.
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9), QPointF(11.5, 12));
    p.drawLine(QPointF(20, 20.5), QPointF(23, 18.5));
  });
}

QImage ButtonIcon(int size) {
  return Drawn(size, 16, [](QPainter& p) {
    // A dark blue handset lying across the lower left ...
    QPainterPath handset;
    handset.moveTo(2.5, 4.5);
    handset.cubicTo(2, 10, 6, 14, 11.5, 13.5);
    p.setPen(QPen(QColor(0x1d, 0x5f, 0x9e), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(handset);
    p.setPen(QPen(QColor(0x1d, 0x5f, 0x9e), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2.2, 3.2), QPointF(3.6, 5.6));
    p.drawLine(QPointF(10.4, 13.8), QPointF(12.8, 12.4));
    // ... and two sound waves at the upper right.
    p.setPen(QPen(QColor(0x3a, 0x9a, 0xe0), 1.3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: from
    // -10 degrees over 110 to 100. Both squares have their centre at (10.5, 3.5), with radii 5 and
    // 3, so the waves run parallel.
    p.drawArc(QRectF(5.5, -1.5, 10, 10), -10 * 16, 110 * 16);
    p.drawArc(QRectF(7.5, 0.5, 6, 6), -10 * 16, 110 * 16);
  });
}

const std::string& PluginIconPng() {
  // Encoded at the first call only. The static lives until the program ends, so the returned
  // reference stays good for callers that keep it.
  static const std::string bytes = [] {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    PluginIcon(32).save(&buffer, "PNG");
    return data.toStdString();
  }();
  return bytes;
}

// Only builds and connects the controls; their values come in OnInitDialog. The model and the app
// are kept by reference and must outlive the dialog.
CDlgConfig::CDlgConfig(ConfigDialogModel& model, CCallumoApp& app, QWidget* parent)
    : CGradDialog(SelectDialogTemplate(model.Language()), parent), model_(model), app_(app) {
  const ConfigDialogTexts t = DialogTexts(model.Language());
  setWindowTitle(Q(t.caption));
  setWindowIcon(QIcon(QPixmap::fromImage(PluginIcon(32))));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);

  list_ = new CMyListCtrl(0, 2, this);
  ctl::SetCtlId(list_, ids::kList);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setShowGrid(true);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setDefaultSectionSize(QFontMetrics(ctl::MessageFont()).height() + 6);
  list_->setWordWrap(false);
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->horizontalHeader()->setStretchLastSection(true);
  // The first click on a row selects it; a further click on its template opens the editor.
  list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  list_->setFont(ctl::MessageFont());
  // The list does not take ownership of a delegate, so the list is made its parent and deletes it.
  list_->setItemDelegate(new EditorDelegate(list_));
  // Two columns of 330 and 24 more make 684 pixels, which leaves some room beside the columns for
  // the frame and a scroll bar.
  list_->setMinimumSize(2 * kColumnWidth + 24, 260);
  // Scrolling while a cell is edited keeps the edited text: the list takes the focus first.
  for (QScrollBar* bar : {list_->horizontalScrollBar(), list_->verticalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      if (list_->IsEditing()) list_->setFocus();
    });
  layout->addWidget(list_, 1);

  auto check = [this](int id, const std::u16string& text, QWidget* parent) {
    auto* c = new QCheckBox(Q(text), parent);
    ctl::SetCtlId(c, id);
    c->setFont(ctl::MessageFont());
    return c;
  };
  auto button = [this](int id, const std::u16string& text) {
    auto* b = new QPushButton(Q(text), this);
    ctl::SetCtlId(b, id);
    b->setFont(ctl::MessageFont());
    // In a dialog Qt makes push buttons auto-default, so the one with the focus would take Enter.
    // Switched off here, Enter stays with OK, the default button set below.
    b->setAutoDefault(false);
    return b;
  };

  auto* groups = new QHBoxLayout;
  auto* announcement = new QGroupBox(Q(t.announcementGroup), this);
  announcement->setFont(ctl::MessageFont());
  auto* a = new QVBoxLayout(announcement);
  awayOnly_ = check(ids::kAwayOnly, t.awayOnly, announcement);
  shortMode_ = check(ids::kShortMode, t.shortMode, announcement);
  a->addWidget(awayOnly_);
  a->addWidget(shortMode_);
  groups->addWidget(announcement, 1);

  auto* connection = new QGroupBox(Q(t.connectionGroup), this);
  connection->setFont(ctl::MessageFont());
  auto* c = new QGridLayout(connection);
  startClient_ = check(ids::kStartClient, t.startClient, connection);
  c->addWidget(startClient_, 0, 0, 1, 3);
  auto* statusLabel = new QLabel(Q(t.statusLabel), connection);
  statusLabel->setFont(ctl::MessageFont());
  c->addWidget(statusLabel, 1, 0);
  status_ = new QLabel(QString(), connection);
  ctl::SetCtlId(status_, ids::kStatus);
  status_->setFont(ctl::MessageFont());
  status_->setMinimumWidth(170);
  c->addWidget(status_, 1, 1);
  connect_ = button(ids::kConnect, t.connect);
  // The helper makes the dialog the parent; this button belongs inside the connection group.
  connect_->setParent(connection);
  c->addWidget(connect_, 1, 2);
  groups->addWidget(connection, 1);
  layout->addLayout(groups);

  auto* buttons = new QHBoxLayout;
  QPushButton* help = button(ids::kHelp, t.help);
  QPushButton* defaults = button(ids::kDefaults, t.defaults);
  QPushButton* ok = button(ids::kOk, t.ok);
  ok->setDefault(true);
  QPushButton* cancel = button(ids::kCancel, t.cancel);
  apply_ = button(ids::kApply, t.apply);
  buttons->addWidget(help);
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(apply_);
  layout->addLayout(buttons);

  // The template's hidden controls: they keep their ids and pictures but are
  // never shown and have no handlers.
  auto* hiddenLabel = new QLabel(this);
  hiddenLabel->hide();
  iconButton_ = new CImageButtonWithStyle(this);
  ctl::SetCtlId(iconButton_, ids::kIconButton);
  iconButton_->SetIcon(QIcon(QPixmap::fromImage(ButtonIcon(16))));
  iconButton_->hide();
  auto* hiddenButton = new QPushButton(this);
  ctl::SetCtlId(hiddenButton, ids::kHiddenButton);
  hiddenButton->hide();
  auto* hiddenEdit = new QLineEdit(this);
  // The same id as the editor EditorDelegate opens in a cell, so while a cell is edited two
  // controls carry it.
  ctl::SetCtlId(hiddenEdit, ids::kEditor);
  hiddenEdit->hide();

  connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
  connect(defaults, &QPushButton::clicked, this, [this] { OnDefaultSettings(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(connect_, &QPushButton::clicked, this, [this] { OnConnect(); });
  // Every change of a value may enable Apply; putting a value back may disable it.
  for (QCheckBox* box : {awayOnly_, shortMode_, startClient_})
    connect(box, &QCheckBox::toggled, this, [this] { UpdateApply(); });
  // Sent for a tick in the first column as well as for a new template in the second.
  connect(list_, &QTableWidget::itemChanged, this, [this] { UpdateApply(); });
}

CDlgConfig::~CDlgConfig() { Unregister(); }

// Runs from done and again from the destructor; the flag makes the second call do nothing. The
// connection is asked for anew, as it is null once the plug-in has stopped.
void CDlgConfig::Unregister() {
  if (!registered_) return;
  registered_ = false;
  if (CSkypeConThread* connection = app_.Connection()) connection->ClearDialog();
}

bool CDlgConfig::OnInitDialog() {
  CGradDialog::OnInitDialog();
  model_.Open();
  // setChecked sends toggled when the value changes. Without filling_, ticking the first box would
  // run ReadControls and overwrite shortMode and startClient in the model with boxes not yet set.
  filling_ = true;
  awayOnly_->setChecked(model_.awayOnly);
  shortMode_->setChecked(model_.shortMode);
  startClient_->setChecked(model_.startClient);
  filling_ = false;
  // Every status the connection thread reports reaches the window on its own thread.
  if (CSkypeConThread* connection = app_.Connection()) {
    // The window may be gone when a posted call runs. The call goes to the application object,
    // which is still there, and the QPointer, null by then, is tested on the interface thread,
    // where the window is also destroyed.
    QPointer<CDlgConfig> self(this);
    connection->RegisterDialog([self](SkypeLinkStatus) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self] {
            if (!self) return;
            // The reported status is not carried along; the model is refreshed when the call runs.
            self->model_.RefreshLinkStatus();
            self->ShowLinkStatus();
          },
          Qt::QueuedConnection);
    });
    registered_ = true;
  }
  FillEventList();
  return true;
}

void CDlgConfig::FillEventList() {
  // Rows exist before their items do, and ReadControls uses both items of a row without a null
  // test, so UpdateApply must stay out until the list is full.
  filling_ = true;
  list_->clearContents();
  list_->setRowCount(0);
  list_->setHorizontalHeaderLabels({Q(model_.columnFunction), Q(model_.columnFormat)});
  list_->setColumnWidth(0, kColumnWidth);
  list_->setColumnWidth(1, kColumnWidth);
  list_->setRowCount(int(model_.rows.size()));
  for (int i = 0; i < int(model_.rows.size()); ++i) {
    const ConfigDialogModel::Row& r = model_.rows[size_t(i)];
    auto* function = new QTableWidgetItem(Q(r.description));
    // The first column can be ticked but not edited, the second edited but not ticked. The table
    // owns the items once they are set.
    function->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    function->setCheckState(r.on ? Qt::Checked : Qt::Unchecked);
    list_->setItem(i, 0, function);
    auto* format = new QTableWidgetItem(Q(r.text));
    format->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    list_->setItem(i, 1, format);
  }
  filling_ = false;
  ShowLinkStatus();
  // Comes after filling_ is cleared, or it would return at once and leave Apply as it was.
  UpdateApply();
}

void CDlgConfig::ShowLinkStatus() {
  status_->setText(Q(model_.statusText));
  // An empty text keeps the label the button has, at first the one from the dialog texts.
  if (!model_.buttonText.empty()) connect_->setText(Q(model_.buttonText));
  startClient_->setEnabled(model_.startClientEnabled);
  connect_->setEnabled(model_.connectEnabled);
  // A button that cannot work here says why.
  connect_->setToolTip(Q(model_.connectNote));
  status_->setToolTip(Q(model_.connectNote));
}

void CDlgConfig::TakeValues() {
  // An open editor's text counts.
  if (list_->IsEditing()) list_->setFocus();
  ReadControls();
}

void CDlgConfig::UpdateApply() {
  if (filling_) return;
  ReadControls();
  apply_->setEnabled(model_.Differs());
}

void CDlgConfig::ReadControls() {
  model_.awayOnly = awayOnly_->isChecked();
  model_.shortMode = shortMode_->isChecked();
  model_.startClient = startClient_->isChecked();
  // Bounded by both counts, so neither a missing table row nor a missing model row is touched.
  for (int i = 0; i < list_->rowCount() && i < int(model_.rows.size()); ++i) {
    model_.rows[size_t(i)].on = list_->item(i, 0)->checkState() == Qt::Checked;
    model_.rows[size_t(i)].text = U(list_->item(i, 1)->text());
  }
}

// Does not ask Differs first, so OK, which comes through here, applies even when nothing was
// changed.
void CDlgConfig::OnApply() {
  TakeValues();
  model_.Apply();
  apply_->setEnabled(false);
}

void CDlgConfig::OnOK() {
  OnApply();
  CGradDialog::OnOK();
}

// Qt ends a dialog through done whether it is accepted or rejected, so this one place stops the
// status reports before the window closes.
void CDlgConfig::done(int result) {
  Unregister();
  CGradDialog::done(result);
}

void CDlgConfig::OnDefaultSettings() {
  // The message has only an OK button: it informs and offers no way back. The refill then rebuilds
  // the rows but leaves the three check boxes alone.
  Prompter().Show(CPrompt::Text(model_.DefaultSettingsMessage(), plat::MB_OK | plat::MB_ICONINFORMATION));
  model_.RestoreDefaults();
  FillEventList();
}

void CDlgConfig::OnConnect() { model_.Connect(); }

void CDlgConfig::OnHelp() {
  Prompter().Show(
      CPrompt::Text(Text(kStrDescription, model_.Language()), plat::MB_OK | plat::MB_ICONINFORMATION));
}

bool QtConfigDialogRunner::Run(CCallumoApp& app, intptr_t) {
  bool ok = false;
  const bool shown = plat::ui::RunOnUiThread([&] {
    // The model is declared first and so destroyed last; the dialog's destructor still has it
    // while unregistering.
    ConfigDialogModel model(app);
    CDlgConfig dialog(model, app);
    ok = dialog.DoModal() == plat::IDOK;
  });
  if (!shown) plat::LogWarning(kLog, "the configuration cannot be shown: no interface thread");
  // ok counts only when the dialog really ran. The caller saves the settings on true, so a
  // cancelled dialog and a missing interface thread both give false.
  return shown && ok;
}

}  // namespace callumo
