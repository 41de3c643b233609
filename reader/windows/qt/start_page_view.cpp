/*
 * Shows the start page as rich text and keeps it in step with its model. The constructor picks a
 * template, gives the model its host and settings, starts the tips provider and draws the page for
 * the first time. From then on a clicked link or a finished download goes to the model, and if the
 * model reports a change, Refresh builds the whole page anew. The provider is shared through
 * GetTipsProvider, so set-up and tear-down each keep a fixed order around it.
 */
#include "reader/windows/qt/start_page_view.h"
#include "reader/core/reader_ids.h"

#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QUrl>

#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/sources/tips.h"
#include "reader/windows/qt/window_util.h"
#include "reader/windows/reading_panel.h"

namespace {

using plat::WM_COMMAND;
constexpr char kPageFile[] = "html/start.html";

// The check box's indicator as the widget's style draws it, checked or
// clear, at the screen's pixel ratio.
QImage CheckBoxPicture(QWidget* widget, bool checked) {
  QStyleOptionButton option;
  option.initFrom(widget);
  const QRect box = widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget);
  const qreal ratio = widget->devicePixelRatioF();
  // The image is sized in device pixels and then told its ratio, so painting still uses logical
  // units: a 13 x 13 box at ratio 2 gives a 26 x 26 image painted through a 13 x 13 rectangle.
  QImage image((box.size() * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, and the style paints only the indicator's own shape, so
  // the rest must be cleared first.
  image.fill(Qt::transparent);
  // subElementRect places the box inside the widget; the picture holds the box alone, so it is
  // drawn from the origin.
  option.rect = QRect(QPoint(0, 0), box.size());
  // This replaces the whole state taken by initFrom, so the browser's own focus or hover never
  // shows in the box.
  option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  QPainter painter(&image);
  widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
  return image;
}

}  // namespace

const char16_t kStartPageTemplate[] =
    u"<html><head><style>"
    u"body { font-family: 'DejaVu Sans'; font-size: 10pt; color: #202020; background: #ffffff; }"
    u"h2 { color: #2c4f7c; font-size: 12pt; margin-bottom: 4px; }"
    u"a { color: #1d4f91; text-decoration: none; }"
    u"td.icon { padding: 3px 6px 3px 0; } td.btn { padding: 3px 12px 3px 0; }"
    u".tip { background: #fff6d0; border: 1px solid #e0c060; padding: 6px; }"
    u"</style></head><body>"
    u"{{upgrade}}"
    u"<table width=\"100%\" cellspacing=\"0\"><tr>"
    u"<td valign=\"top\" width=\"50%\"><h2>Lectavo</h2><table>{{shortcuts}}</table></td>"
    u"<td valign=\"top\" width=\"50%\"><h2>&nbsp;</h2><table>{{howto}}</table></td>"
    u"</tr></table>"
    u"<h2>{{tiptitle}}</h2><table class=\"tip\" width=\"100%\"><tr><td>{{tip}}</td></tr></table>"
    u"<p>{{prevtip}} &nbsp; {{nexttip}}</p><p>{{dontshow}}</p>"
    u"</body></html>";

CStartPageView::CStartPageView(CReadingPanelModel* panel, const ReaderWindowsContext& context,
                               QWidget* parent)
    : QTextBrowser(parent), panel_(panel), context_(context) {
  setObjectName(QStringLiteral("startPage"));
  // Clicks must only raise anchorClicked. With link opening on, the browser would take an
  // "action:" address for a new document and leave the page.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  // The built-in template is set first, so having no pack, no path or a file that does not open
  // needs no further handling.
  template_ = kStartPageTemplate;
  if (const LanguagePack* pack = CurrentLanguagePack()) {
    const std::string path = pack->FilePath(kPageFile);
    QFile file(QString::fromStdString(path));
    if (!path.empty() && file.open(QIODevice::ReadOnly))
      template_ = QString::fromUtf8(file.readAll()).toStdU16String();
  }
  StartPageHost host;
  const plat::HWND dialog = context_.dialog;
  // The command is posted, not sent, so the click that caused it is finished before the dialog
  // acts. The lambda holds a copy of the handle and does not need this view.
  host.sendCommand = [dialog](unsigned command) { plat::PostMessage(dialog, WM_COMMAND, command, 0); };
  host.openUrl = [](const std::u16string& url) { OpenWithDesktopSoon(plat::U16ToUtf8(url), "start page"); };
  host.popupsDisabled = context_.popupsDisabled;
  model_.SetHost(std::move(host));
  model_.SetSettings(context_.config, context_.memory);
  CTipsProvider* tips = GetTipsProvider();
  std::u16string url;
  // The config may be null; the address then stays empty and is handed to the provider all the
  // same.
  if (context_.config) context_.config->GetRoot().GetElement(u"home", false).GetString(kTipsUrlSetting, &url);
  tips->SetUrl(plat::U16ToUtf8(url));
  tipsWindow_ = std::make_unique<plat::MsgWindow>(
      [this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
        if (m != kMsgTipsDownloaded) return plat::DefWindowProc(h, m, w, l);
        OnTipsDownloaded();
        return 0;
      });
  // The address and the window to notify are both set before Load, so a download it starts already
  // knows where to report.
  tips->SetNotifyWindow(tipsWindow_->hwnd());
  tips->Load();
  model_.LoadTips(context_.programDir, tips);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnLink(url); });
  // The tips were loaded just above, so the page is built without reading them again.
  Refresh(false);
}

CStartPageView::~CStartPageView() {
  model_.OnDestroy();
  // The window goes first, so a download ending now finds nobody to tell;
  // then the provider ends (a download still running is aborted).
  tipsWindow_.reset();
  GetTipsProvider(true);
}

void CStartPageView::OnTipsDownloaded() {
  // The model has already taken the new tips here; passing true would load them a second time.
  if (model_.OnTipsDownloaded(context_.programDir, GetTipsProvider())) Refresh(false);
}

void CStartPageView::Refresh(bool reloadTips) {
  if (reloadTips) model_.LoadTips(context_.programDir, GetTipsProvider());
  const LanguagePack* pack = CurrentLanguagePack();
  // The callback turns a picture number into a file address from the pack. Without a pack, or when
  // the pack has no such picture, it gives an empty address.
  const std::u16string page = model_.BuildPage(template_, [pack](int image) -> std::u16string {
    const std::string path = pack ? pack->AssetPath("png", image, ".png") : std::string();
    return path.empty() ? std::u16string()
                        : QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdU16String();
  });
  // setHtml sends the view back to the top, so the position is put back afterwards; a page that
  // became shorter limits it to its new range.
  const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
  setHtml(QString::fromStdU16String(page));
  if (verticalScrollBar()) verticalScrollBar()->setValue(scroll);
  // The play command reads the tip shown.
  if (panel_) panel_->SetEmbeddedTip(model_.ShownTip());
}

// Called by the document when it needs a picture. The two check box addresses name no file and are
// drawn on the spot; everything else takes the browser's usual way.
QVariant CStartPageView::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::ImageResource) {
    const std::u16string address = name.toString().toStdU16String();
    if (address == kDontShowCheckedImage || address == kDontShowClearImage)
      return CheckBoxPicture(this, address == kDontShowCheckedImage);
  }
  return QTextBrowser::loadResource(type, name);
}

void CStartPageView::OnLink(const QUrl& url) {
  const QString s = url.toString();
  // Links of any other kind are dropped. The prefix is seven characters long, so "action:abc"
  // reaches the model as "abc".
  if (!s.startsWith(QStringLiteral("action:"))) return;
  if (model_.OnClick(s.mid(7).toStdU16String())) Refresh(false);
}
