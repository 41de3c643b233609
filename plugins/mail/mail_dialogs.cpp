/*
 * Builds the mail monitor's Qt windows (settings, account, import and about) and runs the settings
 * and import ones for callers on other threads. Each of these two runs starts in QtDialogRunner,
 * which moves to the interface thread, makes sure a language pack is loaded, shows the dialog
 * modally and reports whether it was accepted. The settings, account and import dialogs hold a
 * reference to a model that must outlive them: the widgets only show and collect values, while the
 * rules stay in the model. List rows and model rows are matched by index alone, so the lists are
 * never sorted. Settings must be opened in the model before they are shown, and are applied only
 * after OK.
 */
#include "plugins/mail/mail_dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/ui_thread.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/notifications.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/hyperlink.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/prompter.h"

namespace postolan {
namespace {

// Column widths of the lists.
constexpr int kCheckColumnWidth = 20;
// Starting width of the settings list's text columns, and the least width StatusColumnWidth
// returns.
constexpr int kSettingsColumnWidth = 100;
// Least width of the client and name columns of the import list, which may grow; the e-mail column
// is counted at exactly this width.
constexpr int kImportColumnWidth = 150;
// Room beside a column's text: the item's padding and its grid line.
constexpr int kColumnTextMargin = 16;
// The lists' grid line, drawn inside each cell's right edge.
constexpr int kGridLineWidth = 1;
// Upper end of the account dialog's count field; a larger stored number is shown as this one,
// because the spin box clamps it.
constexpr int kMaxCount = 1000;
// Colours of the icon: paper, its edge, the flap's shade and the wave.
const QColor kEnvelope(250, 248, 240);
const QColor kEnvelopeEdge(70, 92, 130);
const QColor kFlap(214, 222, 236);
const QColor kWave(214, 72, 40);

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Auto-default is switched off because Qt dialogs otherwise let whichever push button has the
// focus answer Enter. With it off, Enter goes to the one button a dialog marks with setDefault.
QPushButton* Button(const std::u16string& text, int id, QWidget* parent) {
  auto* b = new QPushButton(Q(text), parent);
  ctl::SetCtlId(b, id);
  b->setFont(ctl::MessageFont());
  b->setMinimumWidth(88);
  b->setAutoDefault(false);
  return b;
}

QLabel* Label(const std::u16string& text, QWidget* parent, bool wrap = false) {
  auto* l = new QLabel(Q(text), parent);
  l->setFont(ctl::MessageFont());
  l->setWordWrap(wrap);
  return l;
}

QGroupBox* Group(const std::u16string& title, QWidget* parent) {
  auto* g = new QGroupBox(Q(title), parent);
  g->setFont(ctl::MessageFont());
  return g;
}

// A list view in report mode: full-row selection that stays visible, grid
// lines, check boxes in column 0 and the vertical scroll bar always shown.
QTreeWidget* ReportList(int id, const std::vector<std::pair<std::u16string, int>>& columns, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  ctl::SetCtlId(list, id);
  list->setFont(ctl::MessageFont());
  // Without the tree's expander indent the narrow first column has its whole width for the check
  // box.
  list->setRootIsDecorated(false);
  // Lets Qt measure one row and reuse its height, which holds only while every row is a single
  // line in the same font.
  list->setUniformRowHeights(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setAllColumnsShowFocus(true);
  // An item rule of a style sheet takes the items' painting over: the
  // selection needs its own rule, or a selected row is drawn as white text
  // on white.
  list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: %1px solid #d8d8d8; "
                                     "border-bottom: %1px solid #d8d8d8; }"
                                     "QTreeView::item:selected { background: palette(highlight); "
                                     "color: palette(highlighted-text); }")
                          .arg(kGridLineWidth));
  QStringList headings;
  for (const auto& c : columns) headings << Q(c.first);
  // The labels create the columns, so they have to be set before the widths below.
  list->setHeaderLabels(headings);
  for (int i = 0; i < int(columns.size()); ++i) list->setColumnWidth(i, columns[size_t(i)].second);
  list->header()->setStretchLastSection(true);
  list->header()->setSectionsMovable(false);
  return list;
}

// The width a status text of `language` needs in the list: the widest of
// the texts of the check results in the list's font, with the item view's
// text margin on either side and the cell's grid line; never narrower than
// the template's column.
int StatusColumnWidth(const QTreeWidget& list, uint16_t language) {
  // Measures with the font the list has now, so the list's font must be set before this is called.
  // ReportList does that.
  const QFontMetricsF metrics(list.font());
  qreal widest = 0;
  // The loop relies on the result codes being consecutive from kMailOk to kMailImported. A code
  // added outside that range would not be measured, and its text could be cut.
  for (int code = kMailOk; code <= kMailImported; ++code)
    widest = std::max(widest, metrics.horizontalAdvance(Q(LoadErrorText(code, language))));
  // Qt's common style pads an item's text by this metric plus one pixel on each side.
  const int textMargin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
  // Rounds up so that a fraction of a pixel never cuts the text. With a widest text of 130.2 and a
  // margin of 3 the result is 131 + 6 + 1 = 138; a widest text of 60 gives 67, so the minimum of
  // 100 is returned.
  return std::max(kSettingsColumnWidth, int(std::ceil(widest)) + 2 * textMargin + kGridLineWidth);
}

// Any language other than Polish and Romanian gets the English pack.
const char* PackName(uint16_t language) {
  return language == kLangPolish ? "polish" : language == kLangRomanian ? "romanian" : "english";
}

// The skins of the toolkit come from the process's language pack; in a host
// that has none yet the module opens the one beside the program, and takes it
// back when the module is unloaded.
class ModuleLanguagePack {
 public:
  // Takes the pack back only if it is still the current one, so a pack set by someone else in the
  // meantime stays. The reset comes before pack_ is destroyed, which keeps the process from
  // holding a dangling pointer.
  ~ModuleLanguagePack() {
    if (pack_ && CurrentLanguagePack() == pack_.get()) SetCurrentLanguagePack(nullptr);
  }
  // Does nothing once the process has a pack, so the first language asked for stays even if a
  // later call names another. If opening fails no pack is set, and the next call tries again.
  void Ensure(uint16_t language) {
    if (CurrentLanguagePack()) return;
    pack_ = LanguagePack::Open(plat::ProgramDir() + "/lang", PackName(language));
    if (pack_) SetCurrentLanguagePack(pack_.get());
  }

 private:
  // Owns the pack; the process-wide setting gets only the bare pointer.
  std::unique_ptr<LanguagePack> pack_;
} g_modulePack;

}  // namespace

QImage MailIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything below is drawn on a 32 by 32 grid and scaled to the size asked for, pen widths
  // included: at size 48 the factor is 1.5 and the 1.4 edge becomes 2.1 pixels.
  p.scale(size / 32.0, size / 32.0);
  const QRectF body(2.5, 8.5, 22, 16);
  p.setPen(QPen(kEnvelopeEdge, 1.4));
  p.setBrush(kEnvelope);
  p.drawRoundedRect(body, 1.5, 1.5);
  QPainterPath flap;
  // The flap runs from (2.5, 8.5) down to (13.5, 17.5) and up to (24.5, 8.5). The path is left
  // open: filling closes it by itself, while the stroke adds no second line over the envelope's
  // top edge.
  flap.moveTo(body.topLeft());
  flap.lineTo(body.center().x(), body.top() + 9);
  flap.lineTo(body.topRight());
  p.setBrush(kFlap);
  p.drawPath(flap);
  // The speech wave: three arcs growing to the right.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kWave, 2.0, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 3; ++i) {
    // The radii are 3, 6 and 9 around (22, 17). The largest arc reaches x = 31, and half the pen's
    // width brings it to 32, the edge of the grid, so a larger radius or pen would be clipped.
    const double r = 3.0 + 3.0 * i;
    // Qt counts arc angles in sixteenths of a degree: each arc starts 50 degrees below three
    // o'clock and spans 100, so it opens evenly to the right.
    p.drawArc(QRectF(22 - r, 17 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
  }
  return image;
}

// The picture is drawn and encoded on the first call only. Initialisation of a local static is
// thread-safe, and the returned reference stays valid until the program's statics are destroyed.
const std::string& MailIconPng() {
  static const std::string bytes = [] {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    MailIcon(32).save(&buffer, "PNG");
    return data.toStdString();
  }();
  return bytes;
}

// ---- Account dialog ----

CAddAccountDlg::CAddAccountDlg(AccountDialogModel& model, uint16_t language, QWidget* parent)
    : CGradDialog(SelectDialogTemplate(kDlgAccount, language), parent), model_(model), language_(language) {
  // The texts follow the template the base class was given, not the language directly, so the two
  // cannot disagree.
  const AccountDialogTexts t = AccountTexts(TemplateId());
  // A caption set in the model replaces the template's own; an empty one means the template's is
  // used.
  setWindowTitle(Q(model.Caption().empty() ? t.caption : model.Caption()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(10);
  // Lays out one grid row: label, field and, if there is an example, a grey hint in the third
  // column.
  auto edit = [&](int id, int row, const std::u16string& label, const std::u16string& example) {
    fields->addWidget(Label(label, this), row, 0);
    auto* e = new QLineEdit(this);
    ctl::SetCtlId(e, id);
    e->setFont(ctl::MessageFont());
    e->setMinimumWidth(190);
    fields->addWidget(e, row, 1);
    if (!example.empty()) {
      QLabel* hint = Label(example, this);
      hint->setStyleSheet(QStringLiteral("color: #5a6470;"));
      fields->addWidget(hint, row, 2);
    }
    return e;
  };
  name_ = edit(ids::kName, 0, t.nameLabel, t.nameExample);
  user_ = edit(ids::kUser, 1, t.userLabel, t.userExample);
  password_ = edit(ids::kPassword, 2, t.passwordLabel, {});
  password_->setEchoMode(QLineEdit::Password);
  server_ = edit(ids::kServer, 3, t.serverLabel, t.serverExample);
  layout->addLayout(fields);

  auto* row = new QHBoxLayout;
  QGroupBox* secure = Group(t.secureGroup, this);
  auto* secureLayout = new QHBoxLayout(secure);
  // The buttons share the group box as parent, and that is what makes Qt treat them as mutually
  // exclusive.
  auto radio = [&](int id, const std::u16string& text) {
    auto* r = new QRadioButton(Q(text), secure);
    ctl::SetCtlId(r, id);
    r->setFont(ctl::MessageFont());
    secureLayout->addWidget(r);
    return r;
  };
  none_ = radio(ids::kNone, t.none);
  ssl_ = radio(ids::kSsl, t.ssl);
  tls_ = radio(ids::kTls, t.tls);
  row->addWidget(secure, 1);
  QGroupBox* portGroup = Group(t.portGroup, this);
  auto* portLayout = new QHBoxLayout(portGroup);
  defaultPort_ = new QCheckBox(Q(t.defaultPort), portGroup);
  ctl::SetCtlId(defaultPort_, ids::kDefaultPort);
  defaultPort_->setFont(ctl::MessageFont());
  port_ = new QLineEdit(portGroup);
  ctl::SetCtlId(port_, ids::kPort);
  port_->setFont(ctl::MessageFont());
  // Limits typing to at most five digits. The empty text passes too, so the field can be cleared;
  // OnOK catches fields left empty.
  port_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), port_));
  port_->setMaximumWidth(64);
  portLayout->addWidget(defaultPort_);
  portLayout->addWidget(port_);
  row->addWidget(portGroup);
  layout->addLayout(row);

  auto* countRow = new QHBoxLayout;
  countRow->addWidget(Label(t.countLabel, this, true), 1);
  count_ = new QSpinBox(this);
  ctl::SetCtlId(count_, ids::kCount);
  count_->setFont(ctl::MessageFont());
  count_->setRange(0, kMaxCount);
  count_->setMinimumWidth(64);
  countRow->addWidget(count_);
  layout->addLayout(countRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = Button(t.ok, ids::kOk, this);
  ok->setDefault(true);
  QPushButton* cancel = Button(t.cancel, ids::kCancel, this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

  // The typed values are taken into the model first, or PutValues would overwrite them with older
  // ones. The clicked button is already checked at that point, so connType holds the new kind
  // before SelectKind runs. The signal is clicked, not toggled, because setChecked in PutValues
  // does not emit it and so cannot lead back here. The kind = kind capture is needed because C++17
  // does not let a lambda capture a structured binding directly.
  for (auto [button, kind] : {std::pair{none_, kConnPlain}, {ssl_, kConnSsl}, {tls_, kConnTls}}) {
    connect(button, &QRadioButton::clicked, this, [this, kind = kind] {
      TakeValues();
      model_.SelectKind(kind);
      PutValues();
    });
  }
  // Same order as for the connection kinds: save what was typed, let the model change the port
  // settings, then show the result.
  connect(defaultPort_, &QCheckBox::clicked, this, [this](bool on) {
    TakeValues();
    model_.SetDefaultPort(on);
    PutValues();
  });
  // Shows what the model already holds, which is how an account being edited appears filled in.
  PutValues();
}

// Copies the widgets into the model as they stand, without checking them. CConfigDialog calls it
// again after the dialog has run.
void CAddAccountDlg::TakeValues() {
  AccountFields& f = model_.Fields();
  f.name = name_->text().toStdU16String();
  f.user = user_->text().toStdU16String();
  f.password = password_->text().toStdU16String();
  f.server = server_->text().toStdU16String();
  f.port = port_->text().toStdU16String();
  // The text is read rather than value(), because a cleared spin box still has a number as its
  // value, and the check for empty fields needs to see that nothing was entered.
  f.count = count_->cleanText().toStdU16String();
  // TLS is the remaining case: it is stored whenever neither of the other two buttons is checked.
  f.connType = none_->isChecked() ? kConnPlain : ssl_->isChecked() ? kConnSsl : kConnTls;
  f.defaultPort = defaultPort_->isChecked();
}

void CAddAccountDlg::PutValues() {
  const AccountFields& f = model_.Fields();
  name_->setText(Q(f.name));
  user_->setText(Q(f.user));
  password_->setText(Q(f.password));
  server_->setText(Q(f.server));
  port_->setText(Q(f.port));
  // An empty count is shown as a blank field, not as 0. Otherwise text that is not a number
  // becomes 0, and the range limits the rest: "5000" is shown as 1000.
  if (f.count.empty())
    count_->clear();
  else
    count_->setValue(QString::fromStdU16String(f.count).toInt());
  none_->setChecked(f.connType == kConnPlain);
  ssl_->setChecked(f.connType == kConnSsl);
  tls_->setChecked(f.connType == kConnTls);
  defaultPort_->setChecked(f.defaultPort);
  // The model decides whether the port may be typed, so this has to be asked again after each
  // change of kind or of the default-port box.
  port_->setEnabled(model_.PortEditable());
}

// Closes only when the model finds no empty field. Otherwise it warns, leaves the dialog open and
// puts the focus on the first field to fill in.
void CAddAccountDlg::OnOK() {
  TakeValues();
  const std::optional<AccountField> empty = model_.FirstEmptyField();
  if (!empty) {
    done(plat::IDOK);
    return;
  }
  CPrompt prompt =
      CPrompt::Text(LoadStringForLanguage(kStrFillAllFields, language_), plat::MB_OK | plat::MB_ICONWARNING);
  prompt.captionId = 0;
  prompt.caption = LoadStringForLanguage(kStrPluginName, language_);
  Prompter().Show(prompt);
  PutValues();
  // Indexed by the AccountField value, so the order here must match that enumeration; a new field
  // has to be added in both places.
  QWidget* focus[] = {name_, user_, password_, server_, port_, count_};
  focus[*empty]->setFocus();
}

// ---- Import dialog ----

CImportAccDlg::CImportAccDlg(ImportDialogModel& model, uint16_t language, QWidget* parent)
    : CGradDialog(SelectDialogTemplate(kDlgImport, language), parent), model_(model) {
  const ImportDialogTexts t = ImportTexts(TemplateId());
  setWindowTitle(Q(t.caption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  list_ = ReportList(ids::kImportList,
                     {{u"", kCheckColumnWidth},
                      {LoadStringForLanguage(kStrImportColClient, language), kImportColumnWidth},
                      {LoadStringForLanguage(kStrImportColName, language), kImportColumnWidth},
                      {LoadStringForLanguage(kStrImportColEmail, language), kImportColumnWidth}},
                     this);
  // Row i of the list is row i of the model, and the check-box handler below relies on it.
  const std::vector<ImportDialogModel::Row> rows = model_.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* item =
        new QTreeWidgetItem(list_, {QString(), Q(rows[i].client), Q(rows[i].name), Q(rows[i].email)});
    // The check box appears only once a check state is set, so the next line is needed for
    // unchecked rows too.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, rows[i].checked ? Qt::Checked : Qt::Unchecked);
  }
  // The client and name columns grow to their longest text or heading (the
  // Romanian heading and the Windows Mail client's name are long), so that
  // nothing is cut; the list and the dialog widen with them.
  const QFontMetrics items(list_->font()), headings(list_->header()->font());
  // Begins with the check column, the e-mail column and some spare room, 20 + 150 + 24 = 194. The
  // loop adds the two measured columns, so the list is at least 194 + 300 = 494 pixels wide.
  int listWidth = kCheckColumnWidth + kImportColumnWidth + 24;
  for (int column : {1, 2}) {
    // Starts from the heading, then widens for each row's text. A heading of 170 pixels gives 186
    // with the margin, while one of 100 gives 116 and leaves the column at 150.
    int width = std::max(kImportColumnWidth,
                         headings.horizontalAdvance(list_->headerItem()->text(column)) + kColumnTextMargin);
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
      width =
          std::max(width, items.horizontalAdvance(list_->topLevelItem(i)->text(column)) + kColumnTextMargin);
    list_->setColumnWidth(column, width);
    listWidth += width;
  }
  list_->setMinimumSize(listWidth, 150);
  // Connected after the rows are filled, so writing the initial check states does not come back as
  // user changes. Each later tick goes straight into the model.
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0)
      model_.SetChecked(size_t(list_->indexOfTopLevelItem(item)), item->checkState(0) == Qt::Checked);
  });
  layout->addWidget(list_, 1);
  const std::u16string notes = model_.Notes();
  if (!notes.empty()) layout->addWidget(Label(notes, this, true));
  QLabel* note = Label(t.note, this, true);
  note->setStyleSheet(QStringLiteral("color: #a01818;"));
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* import = Button(t.import, ids::kOk, this);
  import->setDefault(true);
  QPushButton* cancel = Button(t.cancel, ids::kCancel, this);
  buttons->addWidget(import);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(import, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Nothing is collected here, because itemChanged has already passed every tick to the model.
void CImportAccDlg::OnOK() { done(plat::IDOK); }

// ---- About box ----

CMNAbout::CMNAbout(uint16_t language, QWidget* parent)
    : CGradDialog(SelectDialogTemplate(kDlgAbout, language), parent), texts_(AboutTexts(TemplateId())) {
  setWindowTitle(Q(texts_.caption));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(14);
  auto* icon = new QLabel(this);
  ctl::SetCtlId(icon, ids::kIcon);
  icon->setPixmap(QPixmap::fromImage(MailIcon(48)));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  QLabel* name = Label(LoadStringForLanguage(kStrPluginName, language) + u" 2.0", this);
  QFont bold = ctl::MessageFont();
  bold.setBold(true);
  name->setFont(bold);
  texts->addWidget(name);
  texts->addWidget(Label(LoadStringForLanguage(kStrDescription, language), this, true));
  QLabel* notice = Label(texts_.openSslNotice, this, true);
  notice->setMinimumWidth(360);
  texts->addWidget(notice);
  // Each link shows the address it opens. WindowProc reads the same strings later, which is why
  // the texts are kept in a member rather than a local.
  for (auto [id, text] :
       {std::pair{ids::kLinkOpenSsl, texts_.openSslLink}, {ids::kLinkLicence, texts_.licenceLink}}) {
    auto* link = new CHyperlinkStatic(this);
    ctl::SetCtlId(link, id);
    link->setFont(ctl::MessageFont());
    link->setText(Q(text));
    link->SetNotify(true);
    link->SetFit(true, 1);
    link->Init();
    texts->addWidget(link);
  }
  layout->addLayout(texts, 1);
  QPushButton* ok = Button(texts_.ok, ids::kOk, this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  layout->addWidget(ok, 0, Qt::AlignTop);
}

// Handles WM_COMMAND from the two links and passes every other message to the base class.
bool CMNAbout::WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) {
  if (message == ctl::WM_COMMAND) {
    // The low 16 bits of wParam carry the control's id; the high word of a WM_COMMAND holds the
    // notification code and is masked off.
    const int id = int(wParam & 0xFFFF);
    if (id == ids::kLinkOpenSsl || id == ids::kLinkLicence) {
      const std::string url =
          plat::U16ToUtf8(id == ids::kLinkOpenSsl ? texts_.openSslLink : texts_.licenceLink);
      std::string error;
      // A failure is only logged. The message counts as handled either way, so the base class does
      // not see it.
      if (!plat::OpenWithDesktop(url, &error))
        plat::LogWarning(kLog, "%s was not opened: %s", url.c_str(), error.c_str());
      *result = 0;
      return true;
    }
  }
  return CGradDialog::WindowProc(message, wParam, lParam, result);
}

// ---- Settings dialog ----

CConfigDialog::CConfigDialog(SettingsDialogModel& model, uint16_t language, QWidget* parent)
    : CGradDialog(SelectDialogTemplate(kDlgSettings, language), parent), model_(model), language_(language) {
  const SettingsDialogTexts t = SettingsTexts(TemplateId());
  setWindowTitle(Q(t.caption));
  // OnAdd and OnEdit run the account dialog through this callable; true means accepted. They take
  // the values and check them again themselves, so a replacement need not go through the dialog's
  // OnOK.
  runAccount = [](CAddAccountDlg& dialog) { return dialog.DoModal() == plat::IDOK; };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(10);

  QGroupBox* accounts = Group(t.accountsGroup, this);
  auto* accountsLayout = new QHBoxLayout(accounts);
  list_ = ReportList(ids::kAccountList,
                     {{u"", kCheckColumnWidth},
                      {LoadStringForLanguage(kStrColName, language), kSettingsColumnWidth},
                      {LoadStringForLanguage(kStrColServer, language), kSettingsColumnWidth},
                      {LoadStringForLanguage(kStrColStatus, language), kSettingsColumnWidth}},
                     accounts);
  // The status column is as wide as the language's longest status needs
  // (the template's 100 pixels cut the Polish and Romanian texts), and the
  // list shows all of its columns beside the scroll bar.
  const int statusWidth = StatusColumnWidth(*list_, language);
  list_->setColumnWidth(3, statusWidth);
  // Uses the header's total length, so it must come after the status column has been widened.
  list_->setMinimumSize(
      list_->header()->length() + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth(),
      170);
  accountsLayout->addWidget(list_, 1);
  auto* side = new QVBoxLayout;
  QPushButton* add = Button(t.add, ids::kAdd, accounts);
  QPushButton* edit = Button(t.edit, ids::kEdit, accounts);
  QPushButton* remove = Button(t.remove, ids::kDelete, accounts);
  QPushButton* import = Button(t.import, ids::kImport, accounts);
  for (QPushButton* b : {add, edit, remove, import}) side->addWidget(b);
  side->addStretch();
  accountsLayout->addLayout(side);
  layout->addWidget(accounts, 1);

  QGroupBox* settings = Group(t.settingsGroup, this);
  auto* settingsLayout = new QVBoxLayout(settings);
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(Label(t.periodLabel, settings));
  period_ = new QSpinBox(settings);
  ctl::SetCtlId(period_, ids::kPeriod);
  period_->setFont(ctl::MessageFont());
  // The range admits values the model may still refuse: whether a period is too short is decided
  // by AcceptPeriod in OnOK.
  period_->setRange(0, kMaxPeriodMinutes);
  period_->setMinimumWidth(80);
  periodRow->addWidget(period_);
  // The unit of the period follows the field.
  periodRow->addWidget(Label(t.periodUnit, settings));
  periodRow->addStretch();
  settingsLayout->addLayout(periodRow);
  reportErrors_ = new QCheckBox(Q(t.reportErrors), settings);
  ctl::SetCtlId(reportErrors_, ids::kReportErrors);
  reportErrors_->setFont(ctl::MessageFont());
  settingsLayout->addWidget(reportErrors_);
  layout->addWidget(settings);

  auto* bottom = new QHBoxLayout;
  QPushButton* about = Button(t.about, ids::kAbout, this);
  bottom->addWidget(about);
  bottom->addStretch();
  QPushButton* ok = Button(t.ok, ids::kOk, this);
  ok->setDefault(true);
  QPushButton* cancel = Button(t.cancel, ids::kCancel, this);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);

  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(edit, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(import, &QPushButton::clicked, this, [this] { OnImport(); });
  connect(about, &QPushButton::clicked, this, [this] { OnAbout(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // Edit and Delete work on the selected account: without one they are off.
  edit_ = edit;
  remove_ = remove;
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  // Sets the starting state. It must follow the assignments of edit_ and remove_, since
  // UpdateButtons uses both.
  UpdateButtons();
  // A user's tick reaches the model at once. Ticks written by RefreshAccountList do not arrive
  // here, because it blocks the list's signals.
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0)
      model_.OnCheckChanged(size_t(list_->indexOfTopLevelItem(item)), item->checkState(0) == Qt::Checked);
  });
  timer_.setInterval(kResultsTimerMs);
  // Lets the model take in new results, then rewrites the rows in place, which keeps the user's
  // selection. The timer is started in OnInitDialog, once the model is open.
  connect(&timer_, &QTimer::timeout, this, [this] {
    model_.OnTimer();
    RefreshAccountList(false);
  });
}

bool CConfigDialog::OnInitDialog() {
  CGradDialog::OnInitDialog();
  // Must come before the reads below, which show the period, the error setting and the rows of the
  // opened model.
  model_.Open();
  period_->setValue(model_.Period());
  reportErrors_->setChecked(model_.InformAboutErrors());
  RefreshAccountList(true);
  timer_.start();
  return true;
}

// With `full` the rows are rebuilt, as is needed after accounts are added, removed or imported,
// and the selection is lost. Without it only the contents of existing rows are rewritten.
void CConfigDialog::RefreshAccountList(bool full) {
  // Check-box changes while the rows are written are not the user's.
  const QSignalBlocker quiet(list_);
  const std::vector<SettingsDialogModel::Row>& rows = model_.Rows();
  if (full) {
    list_->clear();
    for (size_t i = 0; i < rows.size(); ++i) {
      auto* item = new QTreeWidgetItem(list_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
  }
  // Bounded by both counts: if the model and the list differ in length during a refresh in place,
  // the surplus rows on either side are left alone.
  for (size_t i = 0; i < rows.size() && int(i) < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(int(i));
    const SettingsDialogModel::Row& r = rows[i];
    item->setText(1, Q(r.name));
    item->setText(2, Q(r.server));
    item->setText(3, Q(r.status));
    item->setToolTip(3, Q(r.status));
    // Building a QColor from a QRgb ignores the alpha byte, so a colour given as plain 0xRRGGBB is
    // drawn opaque.
    const QColor colour(QRgb(r.colour));
    for (int c = 1; c < 4; ++c) item->setForeground(c, colour);
    item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
  }
  // Called directly because the blocked signals also hold back the selection change caused by
  // clearing the list.
  UpdateButtons();
}

void CConfigDialog::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  edit_->setEnabled(selected);
  remove_->setEnabled(selected);
}

// The list allows a single selection, so the first item is the only one; -1 means that none is
// selected.
int CConfigDialog::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

// Shows a message in the dialog's language and returns the prompt's answer, which OnDelete
// compares with IDYES.
int CConfigDialog::Tell(int textId, int captionId, unsigned type) const {
  CPrompt prompt = CPrompt::Text(LoadStringForLanguage(textId, language_), type);
  prompt.captionId = 0;
  prompt.caption = LoadStringForLanguage(captionId, language_);
  return Prompter().Show(prompt);
}

// The account is declared before the dialog because the dialog keeps a reference to it. It reaches
// the settings model only if it was accepted and has no empty field.
void CConfigDialog::OnAdd() {
  AccountDialogModel account;
  CAddAccountDlg dialog(account, language_, this);
  if (!runAccount(dialog)) return;
  dialog.TakeValues();
  if (account.FirstEmptyField()) return;
  model_.Add(account);
  RefreshAccountList(true);
}

void CConfigDialog::OnEdit() {
  const int row = SelectedRow();
  // BeginEdit is not called without a selection, and it may itself return nothing; in both cases
  // no dialog opens. The edit works on the returned object, so cancelling leaves the settings
  // model's account to ApplyEdit alone, which is then not reached.
  std::optional<AccountDialogModel> account = row < 0 ? std::nullopt : model_.BeginEdit(size_t(row));
  if (!account) return;
  CAddAccountDlg dialog(*account, language_, this);
  if (!runAccount(dialog)) return;
  dialog.TakeValues();
  if (account->FirstEmptyField()) return;
  model_.ApplyEdit(size_t(row), *account);
  RefreshAccountList(true);
  // The full refresh has replaced the items, so the edited row is selected again and Edit and
  // Delete stay usable.
  if (row < list_->topLevelItemCount()) list_->topLevelItem(row)->setSelected(true);
}

void CConfigDialog::OnDelete() {
  const int row = SelectedRow();
  if (row < 0) return;
  if (Tell(kStrDeleteQuestion, kStrDeleteCaption, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
    return;
  model_.Delete(size_t(row));
  RefreshAccountList(true);
}

void CConfigDialog::OnImport() {
  // The handler is optional. The list is rebuilt in either case, since the import may have added
  // accounts.
  if (model_.onImport) model_.onImport();
  RefreshAccountList(true);
}

void CConfigDialog::OnAbout() {
  CMNAbout about(language_, this);
  about.DoModal();
}

// Hands the ticks and the error setting to the model before the period is checked, so they are
// already there if the period is refused and the dialog stays open. Nothing is applied here:
// RunSettings calls Apply after the dialog has closed.
void CConfigDialog::OnOK() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    model_.OnCheckChanged(size_t(i), list_->topLevelItem(i)->checkState(0) == Qt::Checked);
  model_.SetInformAboutErrors(reportErrors_->isChecked());
  // The field's text is passed, so the model judges what is actually entered. On refusal the field
  // returns to the model's current period and gets the focus.
  if (!model_.AcceptPeriod(period_->text().toStdU16String())) {
    Tell(kStrPeriodTooShort, kStrPluginName, plat::MB_OK | plat::MB_ICONWARNING);
    period_->setValue(model_.Period());
    period_->setFocus();
    return;
  }
  period_->setValue(model_.Period());
  done(plat::IDOK);
}

// ---- Runner ----

bool QtDialogRunner::RunSettings(SettingsDialogModel& model) {
  bool ok = false;
  const uint16_t language = app_.Language();
  // The lambda captures locals by reference and `ok` is read right afterwards, so this relies on
  // the call returning only when the lambda has finished. A false result means there was no
  // interface thread to run it.
  const bool shown = plat::ui::RunOnUiThread([&] {
    // Must precede the dialog's construction, as the toolkit takes its skins from the current
    // pack.
    g_modulePack.Ensure(language);
    CConfigDialog dialog(model, language);
    ok = dialog.DoModal() == plat::IDOK;
    // A headless answer skips the window, and so its opening.
    if (!dialog.IsInitialized()) model.Open();
    // Runs after the model has been opened on both paths: by OnInitDialog when the window was
    // shown, or by the line above when it was not.
    if (ok) model.Apply();
  });
  if (!shown) plat::LogWarning(kLog, "the settings cannot be shown: no interface thread");
  return shown && ok;
}

bool QtDialogRunner::RunImport(ImportDialogModel& model) {
  bool ok = false;
  const uint16_t language = app_.Language();
  // Unlike the settings there is no apply step: on true the caller finds the chosen rows in the
  // model, which the ticks have kept up to date.
  const bool shown = plat::ui::RunOnUiThread([&] {
    g_modulePack.Ensure(language);
    CImportAccDlg dialog(model, language);
    ok = dialog.DoModal() == plat::IDOK;
  });
  if (!shown) plat::LogWarning(kLog, "the import cannot be shown: no interface thread");
  return shown && ok;
}

}  // namespace postolan
