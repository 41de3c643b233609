/*
 * Builds the report sender's window and its about box, paints their pictures and turns button
 * clicks into calls on the report model. The constructor lays out the controls, and OnInitDialog
 * then fills them from the model. Sending takes three steps: SendReport prepares the body on the
 * window's thread, a detached thread runs the uploader, and OnUploadDone, back on the UI thread,
 * lets the model settle the outcome. An uploader must be set before sending does anything. The
 * pointer in self_ tells a late result whether the window still exists, and g_uploadsRunning lets
 * the program wait for threads that outlive it.
 */
#include "tools/report/report_dlg.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/ui_thread.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/core/prompter.h"

namespace report {
namespace {

// The shapes in ReportPicture use fixed coordinates for a 64 by 64 canvas, so another value here
// would crop or pad the drawing, not scale it. ReportIcon is the way to get other sizes.
constexpr int kPictureSize = 64;
constexpr int kReportLines = 9;
constexpr int kCommentLines = 4;
constexpr int kDialogWidth = 520;
constexpr int kDialogHeight = 600;

// Uploads still running on their threads (the program waits for them before
// it ends, so none is cut off in the middle of the process's exit).
std::atomic<int> g_uploadsRunning{0};

// Colours of the pictures: paper, its edge and lines, and the warning badge.
const QColor kPaper(250, 250, 246);
const QColor kPaperEdge(120, 128, 140);
const QColor kPaperLines(168, 176, 190);
const QColor kBadge(204, 42, 36);

// A label and an etched line beside it, as the templates separate their parts.
QWidget* SectionHeading(const std::u16string& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 0);
  auto* label = new QLabel(QString::fromStdU16String(text), row);
  label->setFont(ctl::MessageFont());
  layout->addWidget(label);
  auto* line = new QFrame(row);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // Stretch 1 gives the line all the width that the label, added without stretch, leaves over.
  layout->addWidget(line, 1);
  return row;
}

QPushButton* Button(const std::u16string& text, int id, QWidget* parent) {
  auto* b = new QPushButton(QString::fromStdU16String(text), parent);
  ctl::SetCtlId(b, id);
  b->setFont(ctl::MessageFont());
  b->setMinimumWidth(96);
  // In a QDialog a button with autoDefault takes over the Enter key while it has the focus. With
  // it off, Enter stays with the button on which the caller calls setDefault.
  b->setAutoDefault(false);
  return b;
}

QPlainTextEdit* Edit(int id, int lines, bool readOnly, QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  ctl::SetCtlId(e, id);
  e->setReadOnly(readOnly);
  e->setFont(ctl::MessageFont());
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The line height is taken after the font is set, since the minimum height depends on it: 9
  // lines with a spacing of 16 pixels give 9 * 16 + 10 = 154.
  const int lineHeight = e->fontMetrics().lineSpacing();
  e->setMinimumHeight(lines * lineHeight + 10);
  return e;
}

// The edit control's text as the comment is sent: CR LF line ends.
std::u16string EditText(const QPlainTextEdit* edit) {
  std::u16string text;
  // toPlainText ends lines with a bare line feed, so a carriage return goes in front of each:
  // "a\nb" becomes "a\r\nb".
  for (const char16_t c : edit->toPlainText().toStdU16String()) {
    if (c == u'\n') text += u'\r';
    text += c;
  }
  return text;
}

}  // namespace

// Blocks the calling thread and looks at the counter every 20 ms. An upload counts as ended once
// its result has been handed to RunOnUiThread, which may be before OnUploadDone has run.
void WaitForUploads() {
  while (g_uploadsRunning.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

QImage ReportPicture() {
  QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before painting; what the sheet and
  // badge leave uncovered stays transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet with a folded corner and lines of text.
  QPainterPath sheet;
  sheet.moveTo(10, 4);
  sheet.lineTo(40, 4);
  sheet.lineTo(52, 16);
  sheet.lineTo(52, 58);
  sheet.lineTo(10, 58);
  sheet.closeSubpath();
  p.setPen(QPen(kPaperEdge, 1.5));
  p.setBrush(kPaper);
  p.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(40, 4);
  fold.lineTo(40, 16);
  fold.lineTo(52, 16);
  // The fold still uses the edge pen set for the sheet. Its path is left open: filling closes it
  // by itself, and its slanted side is already drawn as the sheet's cut corner from (40,4) to
  // (52,16).
  p.setBrush(kPaperLines.lighter(125));
  p.drawPath(fold);
  p.setPen(QPen(kPaperLines, 2));
  // Gives five lines, at y = 22, 28, 34, 40 and 46; the first two end at x = 40 and the others at
  // x = 46.
  for (int y = 22; y <= 50; y += 6) p.drawLine(16, y, y < 30 ? 40 : 46, y);
  // The warning badge over the lower right corner.
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(kBadge);
  // Painted after the sheet so that it covers the corner. Centre 47 and radius 14 reach from 33 to
  // 61, which with half the 2-pixel pen still fits in the 64-pixel image.
  p.drawEllipse(QPointF(47, 47), 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(45, 37, 4, 12), 1.5, 1.5);
  p.drawEllipse(QPointF(47, 54), 2.2, 2.2);
  return image;
}

CAboutReportDlg::CAboutReportDlg(uint16_t language, QWidget* parent) : CGradDialog(kTemplateAbout, parent) {
  // The texts live only as long as this constructor; each is converted to a QString for its
  // widget, so nothing points into them later. The widgets have the dialog as parent, which
  // deletes them.
  const AboutTexts t = TextsOfAbout(language);
  setWindowTitle(QString::fromStdU16String(t.title));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(14);
  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap::fromImage(ReportIcon(32)));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  for (const std::u16string* line : {&t.version, &t.copyright}) {
    auto* label = new QLabel(QString::fromStdU16String(*line), this);
    label->setFont(ctl::MessageFont());
    texts->addWidget(label);
  }
  layout->addLayout(texts, 1);
  auto* ok = Button(t.ok, plat::IDOK, this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  layout->addWidget(ok, 0, Qt::AlignTop);
}

QImage ReportIcon(int size) {
  // Paints the full picture on every call and scales it smoothly, so a size above 64 would be
  // enlarged from 64 pixels and look soft.
  return ReportPicture().scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The model is held by reference and must outlive the window. upload_ starts empty, and until
// SetUploader is called SendReport returns at once. self_ is a shared cell holding this window's
// address, which upload threads keep after the window is gone.
CReportDlg::CReportDlg(LanguageChoice language, CReportModel& model, QWidget* parent)
    : CGradDialog(language.dialogTemplate, parent),
      language_(language),
      model_(model),
      upload_(),
      self_(std::make_shared<CReportDlg*>(this)),
      texts_(TextsOfLanguage(language.language)) {
  const DialogTexts& t = texts_;
  setWindowTitle(QString::fromStdU16String(t.title));
  // A main window without an owner: it has its own taskbar button.
  SetWindowStyle(ctl::WS_CAPTION | ctl::WS_SYSMENU | ctl::WS_MINIMIZEBOX);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  picture_ = new QLabel(this);
  ctl::SetCtlId(picture_, kIdPicture);
  picture_->setPixmap(QPixmap::fromImage(ReportPicture()));
  picture_->setFixedSize(kPictureSize, kPictureSize);
  top->addWidget(picture_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  // Creates the three labels in the order they appear from top to bottom. They stay empty here;
  // ShowWhatThereIsToSend gives them their texts.
  for (QLabel** line : {&intro_, &promise_, &howTo_}) {
    *line = new QLabel(this);
    (*line)->setFont(ctl::MessageFont());
    (*line)->setWordWrap(true);
    texts->addWidget(*line);
  }
  ctl::SetCtlId(intro_, kIdIntro);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  layout->addWidget(SectionHeading(t.reportLabel, this));
  report_ = Edit(kIdReport, kReportLines, true, this);
  // Stretch 3 here and 2 for the comment share the free height 3 to 2, as long as neither edit
  // falls below its minimum height.
  layout->addWidget(report_, 3);
  auto* fileButtons = new QHBoxLayout;
  fileButtons->addStretch();
  auto* save = Button(t.save, kIdSave, this);
  auto* load = Button(t.load, kIdLoad, this);
  fileButtons->addWidget(save);
  fileButtons->addWidget(load);
  layout->addLayout(fileButtons);

  layout->addWidget(SectionHeading(t.commentLabel, this));
  comment_ = Edit(kIdComment, kCommentLines, false, this);
  // The comment wraps at the window's width, unlike the report. Such wrapping is display only:
  // toPlainText returns no line ends for it, so it does not change what is sent.
  comment_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(comment_, 2);

  auto* bottom = new QHBoxLayout;
  auto* privacy = Button(t.privacy, kIdPrivacy, this);
  bottom->addWidget(privacy);
  status_ = new QLabel(this);
  status_->setFont(ctl::MessageFont());
  // The stretch lets the status text, even when empty, take the middle of the row, keeping the
  // privacy button at the left and Send and Cancel at the right.
  bottom->addWidget(status_, 1, Qt::AlignCenter);
  send_ = Button(t.send, kIdSend, this);
  send_->setDefault(true);
  cancel_ = Button(t.cancel, kIdCancel, this);
  bottom->addWidget(send_);
  bottom->addWidget(cancel_);
  layout->addLayout(bottom);

  connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
  connect(privacy, &QPushButton::clicked, this, [this] { ShowPrivacyPolicy(); });
  connect(send_, &QPushButton::clicked, this, [this] { SendReport(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });

  resize(kDialogWidth, kDialogHeight);
}

// Tells an upload still running that the window is gone. The result's callback reads this pointer
// on the UI thread, where the window is destroyed too, so no lock is needed.
CReportDlg::~CReportDlg() { *self_ = nullptr; }

bool CReportDlg::OnInitDialog() {
  CGradDialog::OnInitDialog();
  QIcon icon;
  // Several sizes are put in one icon so that the system can pick the nearest for the caption, the
  // taskbar and the like.
  for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(ReportIcon(size)));
  setWindowIcon(icon);
  report_->setPlainText(QString::fromStdU16String(model_.Text()));
  ShowWhatThereIsToSend();
  return true;
}

void CReportDlg::ShowWhatThereIsToSend() {
  // Started from the menu with no report in the folder, the window does not
  // speak of an error that was never reported.
  const bool none = model_.Reports().empty();
  intro_->setText(QString::fromStdU16String(none ? Text(kStrNoReports) : texts_.intro));
  promise_->setText(QString::fromStdU16String(texts_.promise));
  promise_->setVisible(!none);
  howTo_->setText(QString::fromStdU16String(none ? Text(kStrNoReportsHowTo) : texts_.howTo));
}

void CReportDlg::mousePressEvent(QMouseEvent* event) {
  // The caption's menu holds the about box, as the system menu did.
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton && HitTest(at.x(), at.y()) == ctl::HTCAPTION) {
    const std::u16string item = Text(kStrAboutItem);
    if (item.empty()) return;
    QMenu menu(this);
    QAction* about = menu.addAction(QString::fromStdU16String(item));
    // exec returns null when the menu is dismissed, which never equals `about`, so the box opens
    // only on a real choice. The press is used up here and does not reach the base class.
    if (menu.exec(event->globalPosition().toPoint()) == about) ShowAbout();
    return;
  }
  CGradDialog::mousePressEvent(event);
}

QString CReportDlg::FileFilter() const {
  // "Name (*.rpt)|*.rpt||": the first field of each pair names the files.
  const QStringList fields = QString::fromStdU16String(Text(kStrFileFilter)).split(u'|');
  QStringList filters;
  // Steps over pairs of name and pattern. "Report file (*.rpt)|*.rpt||" splits into four fields;
  // the first is kept, and the empty one at index 2 is skipped. Qt reads the pattern from the
  // parentheses in the name.
  for (int i = 0; i + 1 < fields.size(); i += 2)
    if (!fields[i].isEmpty()) filters << fields[i];
  return filters.join(QStringLiteral(";;"));
}

void CReportDlg::OnSave() {
  const QString target =
      QFileDialog::getSaveFileName(this, QString(), QStringLiteral("lectavo.rpt"), FileFilter());
  // An empty name means that the user cancelled the dialog.
  if (!target.isEmpty()) SaveReportsTo(target.toStdString());
}

void CReportDlg::OnLoad() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("*.rpt"), FileFilter(),
                                                    nullptr, QFileDialog::ReadOnly);
  if (!file.isEmpty()) LoadReportFrom(file.toStdString());
}

int CReportDlg::Tell(int textId, unsigned type, const std::u16string& value, int captionId) const {
  CPrompt prompt = CPrompt::Text(FillIn(Text(textId), value), type);
  prompt.captionId = 0;
  // Without a caption string of its own the message carries the window's title, so errors and
  // results appear under the same name as the window.
  prompt.caption = captionId ? Text(captionId) : windowTitle().toStdU16String();
  return Prompter().Show(prompt);
}

void CReportDlg::SaveReportsTo(const std::string& target) {
  std::string error;
  if (!model_.SaveReports(target, &error))
    Tell(kStrNotSaved, plat::MB_OK | plat::MB_ICONERROR, plat::Utf8ToU16(error));
}

void CReportDlg::LoadReportFrom(const std::string& file) {
  std::string error;
  if (!model_.LoadReport(file, &error)) {
    Tell(kStrNotLoaded, plat::MB_OK | plat::MB_ICONERROR, plat::Utf8ToU16(error));
    return;
  }
  // Reached only after a successful load; on failure the edit keeps the text it had.
  report_->setPlainText(QString::fromStdU16String(model_.Text()));
  ShowWhatThereIsToSend();
}

void CReportDlg::ShowPrivacyPolicy() { Tell(kStrPrivacyText, plat::MB_OK, {}, kStrPrivacyCaption); }

void CReportDlg::ShowAbout() {
  CAboutReportDlg about(language_.language, this);
  about.DoModal();
}

void CReportDlg::SendReport() {
  // The first test keeps a second upload from starting before the first has reported back. The
  // second avoids calling an empty std::function, which would throw.
  if (sending_ || !upload_) return;
  sending_ = true;
  send_->setEnabled(false);
  status_->setText(QString::fromStdU16String(Text(kStrSending)));
  // Cutting the milliseconds to 32 bits does no harm, as the number merely seeds the boundary.
  const auto seed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
  // Built here because it reads the comment edit and the model, which belong to this thread. The
  // shared pointer lets the worker and the later callback use the same body without copying it.
  auto prepared =
      std::make_shared<CReportModel::PreparedUpload>(model_.PrepareUpload(EditText(comment_), seed));
  // The worker owns copies of everything it needs; the result comes back to
  // this thread, and only while the window still exists.
  ++g_uploadsRunning;
  std::thread([upload = upload_, url = url_, prepared, self = self_] {
    UploadResult result = upload(url, prepared->contentType, prepared->body.bytes);
    plat::ui::RunOnUiThread(
        [self, prepared, result = std::move(result)] {
          // Runs on the UI thread. If the window was closed meanwhile, OnUploadDone is skipped,
          // FinishUpload with it, and so no report is deleted.
          if (*self) (*self)->OnUploadDone(*prepared, result);
        },
        false);
    --g_uploadsRunning;
  }).detach();
}

void CReportDlg::OnUploadDone(const CReportModel::PreparedUpload& upload, const UploadResult& result) {
  // The model settles the reports first, and the window can send again before any message is
  // shown. After a success the window closes through OnOK; after a failure it stays open with its
  // comment, ready for another try.
  model_.FinishUpload(upload, result, url_);
  sending_ = false;
  status_->clear();
  send_->setEnabled(true);
  if (result.Ok()) {
    Tell(kStrSent, plat::MB_OK | plat::MB_ICONINFORMATION);
    OnOK();
    return;
  }
  Tell(kStrNotSent, plat::MB_OK | plat::MB_ICONERROR, UploadFailureText(result, language_.language));
}

}  // namespace report
