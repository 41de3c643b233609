/*
 * Answers questions about what the program's windows show, over a Unix stream socket: a client
 * connects, sends one line and gets one line of compact JSON back before the connection is closed.
 * An environment variable names the socket's path; without it nothing is opened. A QSocketNotifier
 * brings a waiting connection into the Qt event loop, so the widgets are read between other
 * events. The snapshot goes from the top-level widgets down to their visible children and is built
 * afresh for each request. Places are given in screen coordinates, so those of different windows
 * can be compared.
 */
#include "reader/windows/qt/window_probe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cxxabi.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "platform/log.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/dialog_base.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/items_list.h"
#include "reader/controls/list_items.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/new_menu.h"
#include "reader/controls/skin_tabs.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/transp_text.h"
#include "reader/windows/qt/popup_windows.h"

namespace {

constexpr char kComponent[] = "probe";
// A text view's text is cut here: the tests look for words, not books.
constexpr int kMaxText = 20000;
// Rows of a list or items of a combo box reported.
constexpr int kMaxRows = 200;
// A request line longer than this is refused.
constexpr size_t kMaxRequest = 256;
// How long a connection may take to send its line.
constexpr int kRequestTimeoutMs = 2000;

// The widget's own C++ class: most of the reader's widgets add nothing to
// Qt's meta-object, whose class name would be their Qt base's.
QString ClassOf(const QObject* o) {
  // QObject is polymorphic, so typeid of the dereferenced pointer names the most derived class,
  // not QObject.
  const char* mangled = typeid(*o).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  const QString out = QString::fromLatin1(status == 0 && name ? name : mangled);
  // The demangled name is a malloc buffer that belongs to the caller. When demangling fails it is
  // null, which free accepts, and the mangled name is given instead.
  std::free(name);
  return out;
}

QJsonObject Rect(const QRect& r) {
  return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

// Only the corner is mapped; the size stays. `local` must be in the coordinates of `w` itself: a
// rectangle at (5, 3) sized 20 by 10, in a widget whose corner is at (100, 200) on the screen,
// gives (105, 203) with the same size. Contents of a scrolling view therefore have to be mapped
// from its viewport.
QRect ScreenRect(const QWidget* w, const QRect& local) {
  return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// The items of a menu or a menu bar, each with the command it sends.
QJsonArray MenuItems(const QWidget* owner, const QList<QAction*>& actions,
                     const std::function<QRect(QAction*)>& geometry) {
  QJsonArray items;
  for (QAction* a : actions) {
    // Hidden actions leave no gap, so an index in the answer need not be the action's index in the
    // menu.
    if (!a->isVisible()) continue;
    QJsonObject item{{"text", a->text()},
                     {"enabled", a->isEnabled()},
                     {"checked", a->isChecked()},
                     {"separator", a->isSeparator()},
                     {"submenu", a->menu() != nullptr},

                     {"rect", Rect(ScreenRect(owner, geometry(a)))}};
    // An item that opens a submenu, or has no record, gets neither "id" nor "icon"; a client has
    // to treat both as optional.
    if (const CNewMenuItemData* record = ctl::RecordOfAction(a); record && !a->menu()) {
      item["id"] = static_cast<qint64>(record->m_nID);
      // The skinned menus draw the icon of their own strip.
      item["icon"] = !a->icon().isNull() || (record->m_pMenuIcon && record->m_nMenuIconOffset >= 0);
    }
    items.append(item);
  }
  return items;
}

// The fields common to widgets come first, then the first branch that matches the type adds its
// own. The order counts: a class has to be asked for before any base of it that has a branch too,
// or the base's branch takes it. The toolkit's classes are found with dynamic_cast, which works
// without a meta-object of their own.
QJsonObject Widget(QWidget* w) {
  QJsonObject o{{"class", ClassOf(w)},
                {"qtClass", QString::fromLatin1(w->metaObject()->className())},
                {"rect", Rect(ScreenRect(w, w->rect()))},
                {"enabled", w->isEnabled()}};
  if (!w->objectName().isEmpty()) o["name"] = w->objectName();
  if (const int id = ctl::CtlId(w)) o["id"] = id;
  if (!w->toolTip().isEmpty()) o["tip"] = w->toolTip();
  if (w->hasFocus()) o["focus"] = true;
  if (auto* tool = dynamic_cast<CToolButton*>(w)) {
    // The toolkit's buttons keep their own check state.
    o["text"] = tool->text();
    // A negative state leaves "checked" out altogether; 1 gives true, and 0 or any higher state
    // gives false.
    if (tool->GetCheck() >= 0) o["checked"] = tool->GetCheck() == 1;
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    o["text"] = b->text();
    if (b->isCheckable()) o["checked"] = b->isChecked();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    o["text"] = l->text();
  } else if (auto* t = dynamic_cast<CTranspStaticText*>(w)) {
    // The toolkit's painted labels (the status bar's share read).
    o["text"] = t->Text();
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    o["text"] = e->text();
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    o["text"] = c->currentText();
    QJsonArray rows;
    for (int i = 0; i < c->count() && i < kMaxRows; ++i) rows.append(c->itemText(i));
    o["rows"] = rows;
  } else if (auto* popup = dynamic_cast<CPredefinedPopupDlg*>(w)) {
    // A popup's content paints its texts: the title as text, the rest, and
    // where its title, text and options link take their clicks.
    o["text"] = popup->TitleText();
    o["body"] = popup->BodyText();
    o["parts"] =
        QJsonArray{QJsonObject{{"name", "title"}, {"rect", Rect(ScreenRect(popup, popup->TitleRect()))}},
                   QJsonObject{{"name", "text"}, {"rect", Rect(ScreenRect(popup, popup->TextRect()))}},
                   QJsonObject{{"name", "options"}, {"rect", Rect(ScreenRect(popup, popup->OptionsRect()))}}};
  } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
    o["value"] = s->value();
    o["min"] = s->minimum();
    o["max"] = s->maximum();
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
    // Only the text is cut, at 20000 UTF-16 units. The cursor and highlight positions below count
    // in the whole document and may lie past the end of the text given.
    o["text"] = t->toPlainText().left(kMaxText);
    o["readOnly"] = t->isReadOnly();
    o["cursor"] = t->textCursor().position();
    QJsonArray marked;
    // Each pair is a start and an end just past the last character: a marked word of three letters
    // at position 4 gives [4, 7].
    for (const QTextEdit::ExtraSelection& s : t->extraSelections())
      marked.append(QJsonArray{s.cursor.selectionStart(), s.cursor.selectionEnd()});
    o["highlights"] = marked;
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    o["text"] = t->toPlainText().left(kMaxText);
    // Its links (a page such as the start page), each where its text shows.
    QJsonArray links;
    // The limit is looked at between paragraphs, so a paragraph once begun is finished: with 199
    // links found and 5 in the next one, 204 are reported.
    for (QTextBlock b = t->document()->begin(); b.isValid() && links.size() < kMaxRows; b = b.next())
      for (auto f = b.begin(); !f.atEnd(); ++f) {
        // A fragment is a run of one character format. A link whose format changes midway, say to
        // bold, gives several entries with the same address.
        const QTextFragment fragment = f.fragment();
        if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
        QTextCursor c(t->document());
        // cursorRect answers in viewport coordinates, which is why the result is mapped from the
        // viewport and not from the view.
        c.setPosition(fragment.position());
        const QRect first = t->cursorRect(c);
        c.setPosition(fragment.position() + fragment.length());
        const QRect last = t->cursorRect(c);
        // The height is that of the line the link starts on. When the link wraps, its end may lie
        // left of its start: with the start at x 300 and the end at 40, the right edge becomes
        // 301, so the rectangle is never empty and its left edge still lies at the link's start.
        const QRect r =
            QRect(first.topLeft(), QPoint(std::max(last.left(), first.left() + 1), first.bottom()));
        links.append(QJsonObject{{"text", fragment.text()},
                                 {"href", fragment.charFormat().anchorHref()},
                                 {"rect", Rect(ScreenRect(t->viewport(), r))}});
      }
    if (!links.isEmpty()) o["links"] = links;
  } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    QJsonArray rows;
    for (int i = 0; i < tabs->count(); ++i)
      rows.append(
          QJsonObject{{"text", tabs->tabText(i)}, {"rect", Rect(ScreenRect(tabs, tabs->tabRect(i)))}});
    o["tabs"] = rows;
    // This is -1 when the bar has no current tab.
    o["value"] = tabs->currentIndex();
  } else if (auto* slider = dynamic_cast<CClodSliderCtrl*>(w)) {
    int low = 0, high = 0;
    slider->GetRange(low, high);
    o["value"] = slider->GetValue();
    o["min"] = low;
    o["max"] = high;
  } else if (auto* skinTabs = dynamic_cast<CSkinTabCtrl*>(w)) {
    QJsonArray rows;
    for (int i = 0; i < skinTabs->GetItemCount(); ++i)
      rows.append(QJsonObject{{"text", skinTabs->ItemText(i)},
                              {"rect", Rect(ScreenRect(skinTabs, skinTabs->GetItemRect(i).ToQRect()))}});
    o["tabs"] = rows;
    o["value"] = skinTabs->GetCurSel();
  } else if (auto* items = dynamic_cast<CItemsListBox*>(w)) {
    // The toolkit's item lists: each row in view with its place and texts, and
    // its check box's state and whether it can change.
    QJsonArray rows;
    // The limit counts the rows reported, not those passed over, so a list scrolled far down still
    // reports what it shows. "row" keeps the index in the list.
    for (int r = 0; r < items->GetCount() && rows.size() < kMaxRows; ++r) {
      const int top = items->RowTop(r);
      const ItemsListRow* row = items->Row(r);
      // A row counts as in view by its top edge alone. In a viewport 100 high, a row starting at
      // 90 is reported with its full height, even if its lower part is cut off; one starting at -5
      // or at 100 is not.
      if (top < 0 || top >= items->viewport()->height() || !row || !row->visible) continue;
      // RowTop counts from the viewport, while this rectangle is mapped from the list itself, so
      // the viewport's offset inside the list is added. The check box and links below are mapped
      // from the viewport and need no offset.
      const QRect rowRect(items->viewport()->pos() + QPoint(0, top),
                          QSize(items->viewport()->width(), row->height));
      QJsonObject entry{{"row", r}, {"enabled", row->enabled}, {"rect", Rect(ScreenRect(items, rowRect))}};
      QJsonArray texts, links;
      for (const CILB_Control* item : row->items) {
        // A check box's own text is not added to "texts". A link with text appears in both "texts"
        // and "links".
        if (auto* box = dynamic_cast<const CILB_CheckBox*>(item)) {
          entry["checked"] = box->m_nCheck != 0;
          // A disabled row makes its check box and links count as disabled, whatever their own
          // flags say.
          entry["checkEnabled"] = box->m_bEnabled && row->enabled;
          // Where the list draws the box and takes its clicks; a "rect" of
          // its own, as every place in the answer, so that a test moves it
          // with its window to where the X server has the window.
          entry["checkBox"] = QJsonObject{
              {"rect", Rect(ScreenRect(items->viewport(), box->m_rc.ToQRect().translated(0, top)))}};
        } else if (!item->m_text.isEmpty()) {
          texts.append(item->m_text);
        }
        // Links, with where the list takes their clicks.
        if (dynamic_cast<const CILB_Hyperlink*>(item))
          links.append(QJsonObject{
              {"text", item->m_text},
              {"enabled", item->m_bEnabled && row->enabled},
              {"rect", Rect(ScreenRect(items->viewport(), item->m_rc.ToQRect().translated(0, top)))}});
      }
      entry["texts"] = texts;
      entry["links"] = links;
      rows.append(entry);
    }
    o["rows"] = rows;
  } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
    QJsonArray rows;
    const QAbstractItemModel* m = view->model();
    // Only rows directly under the view's root are listed, not the children of tree items. Unlike
    // the item lists above, rows scrolled out of view are included.
    for (int i = 0; i < m->rowCount(view->rootIndex()) && i < kMaxRows; ++i) {
      const QModelIndex index = m->index(i, 0, view->rootIndex());
      QJsonArray cells;
      for (int c = 0; c < m->columnCount(view->rootIndex()); ++c)
        cells.append(m->index(i, c, view->rootIndex()).data().toString());
      rows.append(QJsonObject{{"text", index.data().toString()},
                              {"cells", cells},
                              {"rect", Rect(ScreenRect(view->viewport(), view->visualRect(index)))}});
    }
    o["rows"] = rows;
    // A view with a header: each column's width and the width its contents need.
    if (auto* tree = qobject_cast<QTreeView*>(view); tree && !tree->isHeaderHidden()) {
      // The cast to the base is needed because QTreeView makes sizeHintForColumn protected, while
      // it is public in QAbstractItemView; the call is virtual and still runs the tree's version.
      // A width below "needed" means that contents are cut short.
      QJsonArray columns;
      for (int c = 0; c < tree->header()->count(); ++c)
        columns.append(QJsonObject{{"width", tree->header()->sectionSize(c)},
                                   {"needed", static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)},
                                   {"title", m->headerData(c, Qt::Horizontal).toString()}});
      o["columns"] = columns;
    }
  }
  if (auto* bar = qobject_cast<QMenuBar*>(w))
    o["items"] = MenuItems(bar, bar->actions(), [bar](QAction* a) { return bar->actionGeometry(a); });
  return o;
}

// The rectangle is the client area, without a frame the window manager adds. internalWinId gives 0
// for a window that has no native handle yet, where winId would create one, so asking does not
// change the window.
QJsonObject Window(QWidget* top) {
  QJsonObject o{{"class", ClassOf(top)},
                {"qtClass", QString::fromLatin1(top->metaObject()->className())},
                {"title", top->windowTitle()},
                {"rect", Rect(QRect(top->mapToGlobal(QPoint(0, 0)), top->size()))},
                {"active", top->isActiveWindow()},
                {"minimized", top->isMinimized()},
                {"modal", top->isModal()},
                {"enabled", top->isEnabled()},
                {"xid", static_cast<qint64>(top->internalWinId())},
                // Drawn without the window manager's frame (the toolkit's own caption).
                {"frameless", bool(top->windowFlags() & Qt::FramelessWindowHint)},
                {"skinned", dynamic_cast<CGradDialog*>(top) != nullptr || ctl::IsSkinnedAsGradDialog(top)}};
  if (!top->objectName().isEmpty()) o["name"] = top->objectName();
  if (auto* dialog = dynamic_cast<CDialogBase*>(top)) o["template"] = dialog->TemplateId();
  // A popup's caption is painted, not its window's title.
  if (auto* popup = dynamic_cast<CPopupWnd*>(top); popup && popup->Frame())
    o["caption"] = QString::fromStdU16String(popup->Frame()->Title());
  if (auto* menu = qobject_cast<QMenu*>(top))
    o["items"] = MenuItems(menu, menu->actions(), [menu](QAction* a) { return menu->actionGeometry(a); });
  QJsonArray widgets;
  // The search goes through all levels and the result is a flat list. A child that is itself a
  // window is left out here, as Snapshot meets it among the top-level widgets.
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisible()) continue;
    widgets.append(Widget(w));
  }
  o["widgets"] = widgets;
  return o;
}

QJsonDocument Snapshot() {
  QJsonArray windows, trays;
  // Tray icons are looked for under hidden windows too: a face that is hidden still owns its icon.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QSystemTrayIcon* tray : top->findChildren<QSystemTrayIcon*>())
      trays.append(QJsonObject{{"visible", tray->isVisible()},
                               {"tip", tray->toolTip()},
                               {"rect", Rect(tray->geometry())},
                               {"owner", top->objectName()}});
    if (top->isVisible()) windows.append(Window(top));
  }
  QJsonObject answer{
      {"windows", windows}, {"trays", trays}, {"trayAvailable", QSystemTrayIcon::isSystemTrayAvailable()}};
  // "focus" and "activeTitle" are missing when no widget or window of this program has the focus
  // or is active.
  if (QWidget* focus = QApplication::focusWidget()) answer["focus"] = Widget(focus);
  if (QWidget* active = QApplication::activeWindow()) answer["activeTitle"] = active->windowTitle();
  return QJsonDocument(answer);
}

}  // namespace

// Compact JSON holds no raw line breaks, since those inside strings are escaped, so the line feed
// OnConnection adds marks the end of the answer. Requests must match exactly: "windows" followed
// by a carriage return is unknown, as is an empty line.
std::string CWindowProbe::Answer(const std::string& request) {
  if (request == "windows") return Snapshot().toJson(QJsonDocument::Compact).toStdString();
  return QJsonDocument(QJsonObject{{"error", QString::fromStdString("unknown request: " + request)}})
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

// Gives null both when no socket is asked for and when it cannot be opened; only the second is
// logged as an error.
std::unique_ptr<CWindowProbe> CWindowProbe::StartIfAsked() {
  const char* path = std::getenv("LECTAVO_PROBE");
  if (!path || !*path) return nullptr;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero needs a place as well, so a path exactly as long as the array is refused.
  // The copy below relies on this check.
  if (std::strlen(path) >= sizeof address.sun_path) {
    plat::LogError(kComponent, "socket path too long: %s", path);
    return nullptr;
  }
  std::strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind creates the socket's file with the rights the umask leaves, so the mask is narrowed first
  // to keep other users out. It applies to the whole process and is put back right after bind,
  // whether or not that worked.
  const mode_t old = umask(077);
  // A socket file outlives the process that made it, and bind fails on a path that exists.
  unlink(path);
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(old);
  if (!bound || listen(fd, 4) != 0) {
    plat::LogError(kComponent, "cannot listen on %s: %s", path, std::strerror(errno));
    if (fd >= 0) close(fd);
    return nullptr;
  }
  plat::LogInfo(kComponent, "answering on %s", path);
  // From here the object owns the descriptor and the socket's file, and its destructor gives up
  // both.
  return std::unique_ptr<CWindowProbe>(new CWindowProbe(fd, path));
}

CWindowProbe::CWindowProbe(int listener, std::string path)
    : listener_(listener),
      path_(std::move(path)),
      notifier_(new QSocketNotifier(listener, QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnConnection(); });
}

CWindowProbe::~CWindowProbe() {
  // The notifier goes before the descriptor is closed, so Qt never watches a closed number or one
  // the system has handed out again.
  delete notifier_;
  close(listener_);
  unlink(path_.c_str());
}

void CWindowProbe::OnConnection() {
  // One connection is taken per activation. Others wait in the listen queue, and the notifier
  // fires again for them.
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // The request is one short line; a client that sends nothing holds the
  // windows up for a moment at most.
  timeval timeout{kRequestTimeoutMs / 1000, (kRequestTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // Reading stops at a line feed, at the end of the stream, on an error or timeout, or once 257
  // characters are held. Whatever was collected is then answered, so a client may close its
  // sending side instead of ending the line, and an overlong request gets the unknown-request
  // error.
  std::string request;
  char c;
  while (request.size() <= kMaxRequest && read(fd, &c, 1) == 1 && c != '\n') request.push_back(c);
  const std::string answer = Answer(request) + "\n";
  size_t done = 0;
  while (done < answer.size()) {
    // send may take only part of a long answer, so the loop goes on from what was taken. With
    // MSG_NOSIGNAL a client that has gone away gives an error here instead of a SIGPIPE, which by
    // default would end the program; the rest of the answer is then dropped.
    const ssize_t n = send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}
