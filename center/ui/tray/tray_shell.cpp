/*
 * Puts the control center's tray icon, balloons and menu on the desktop and passes the user's
 * answers back to the manager. Requests arrive through the ITrayShell overrides; clicks, balloon
 * ends and menu choices leave as calls on manager_. A balloon goes to the session bus's
 * notification service first and falls back to the icon's own message with a timer when no id
 * comes back. Both routes end in finishBalloon, where balloonUp_ and balloonId_ let one end
 * through per balloon. The menu runs a nested event loop, so other events still arrive while
 * showMenu waits.
 */
#include "center/ui/tray/tray_shell.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "center/app/application.h"
#include "center/ui/menu_resource.h"
#include "center/ui/phrases.h"
#include "center/ui/resource_library.h"

namespace center {

namespace {

constexpr char kNotifyService[] = "org.freedesktop.Notifications";
constexpr char kNotifyPath[] = "/org/freedesktop/Notifications";
constexpr char kNotifyInterface[] = "org.freedesktop.Notifications";
// The action a click on a notification's body invokes: only that click
// counts as the user's answer; expiry and every other close end the balloon
// unanswered.
constexpr char kDefaultAction[] = "default";
constexpr char kApplicationName[] = "KalemoCenter";

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The freedesktop icon names of the balloon's icons.
QString NotificationIconName(BalloonIcon icon) {
  // An empty name goes out as Notify's icon argument for kinds not listed here, which asks for no
  // particular icon.
  switch (icon) {
    case BalloonIcon::Product:
    case BalloonIcon::Information:
      return QStringLiteral("dialog-information");
    case BalloonIcon::Warning:
      return QStringLiteral("dialog-warning");
    case BalloonIcon::Error:
      return QStringLiteral("dialog-error");
    default:
      return {};
  }
}

// The same grouping as NotificationIconName, for the fallback message.
QSystemTrayIcon::MessageIcon TrayMessageIcon(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::Product:
    case BalloonIcon::Information:
      return QSystemTrayIcon::Information;
    case BalloonIcon::Warning:
      return QSystemTrayIcon::Warning;
    case BalloonIcon::Error:
      return QSystemTrayIcon::Critical;
    default:
      return QSystemTrayIcon::NoIcon;
  }
}

// Asks for a service that is registered now: one the bus could start on demand but has not yet
// started counts as absent, and the balloon takes the fallback.
bool NotificationServiceRuns() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kNotifyService).value();
}

// The pointer's x kept inside the work area of the nearest screen when the
// pointer is on no screen at all.
QPoint MenuPosition(QPoint cursor) {
  // A pointer on a screen is returned untouched. Otherwise x is clamped and y stays: with a work
  // area 1920 wide from 0, x = 2500 becomes 1919, since QRect's right edge is inclusive.
  if (QGuiApplication::screenAt(cursor)) return cursor;
  QScreen* nearest = QGuiApplication::primaryScreen();
  if (!nearest) return cursor;
  const QRect area = nearest->availableGeometry();
  cursor.setX(std::clamp(cursor.x(), area.left(), area.right()));
  return cursor;
}

}  // namespace

std::u16string CutText(const std::u16string& text, size_t max) {
  if (text.size() <= max) return text;
  // For "ab" plus a surrogate pair (4 units) and max 3, the unit before the cut is the high half,
  // so the result is the 2 units "ab". The test for end > 0 keeps max = 0 from reading before the
  // text.
  size_t end = max;
  // A high surrogate at the cut would lose its partner.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return text.substr(0, end);
}

// Receives the notification service's signals (by name, as the bus calls
// slots).
class QtTrayShell::Listener : public QObject {
  Q_OBJECT
 public:
  // Q_OBJECT in a source file is why tray_shell.moc is included at the end. The shell owns its
  // listener, so the reference outlives it.
  explicit Listener(QtTrayShell& shell) : shell_(shell) {}

 public slots:
  void notificationClosed(uint id, uint /*reason*/) { shell_.finishBalloon(id, false); }
  void actionInvoked(uint id, const QString& action) {
    if (action == QLatin1String(kDefaultAction)) shell_.finishBalloon(id, true);
  }

 private:
  QtTrayShell& shell_;
};

QtTrayShell::QtTrayShell(TrayManager& manager, Resources resources)
    : manager_(manager),
      resources_(std::move(resources)),
      icon_(std::make_unique<QSystemTrayIcon>()),
      listener_(std::make_unique<Listener>(*this)),
      fallbackTimer_(std::make_unique<QTimer>()) {
  // Context is the right click; a single left click arrives as another reason and is ignored. The
  // manager decides whether showMenu follows.
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Context)
                       manager_.onMenuRequested();
                     else if (reason == QSystemTrayIcon::DoubleClick)
                       manager_.onActivated();
                   });
  // Without a notification service the tray's own message stands in; its
  // click is the answer, its time running out ends it.
  fallbackTimer_->setSingleShot(true);
  // The fallback balloon has id 0, so these two ends match while it is up. When the service shows
  // the balloon, balloonId_ is nonzero and a late timeout or message click is dropped.
  QObject::connect(fallbackTimer_.get(), &QTimer::timeout, [this] { finishBalloon(0, false); });
  QObject::connect(icon_.get(), &QSystemTrayIcon::messageClicked, [this] { finishBalloon(0, true); });
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    // The signal names and SLOT signatures are matched at run time: renaming a slot or changing
    // its parameters still compiles but stops the reports.
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("NotificationClosed"),
                listener_.get(), SLOT(notificationClosed(uint, uint)));
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, QStringLiteral("ActionInvoked"),
                listener_.get(), SLOT(actionInvoked(uint, QString)));
  }
  // Attached last, when the icon, timer and bus signals are already connected.
  manager_.setShell(this);
}

QtTrayShell::~QtTrayShell() {
  // Detached first, so that the manager holds no pointer to a shell being torn down.
  manager_.setShell(nullptr);
  if (menu_) menu_->close();
  if (balloonId_) {
    QDBusMessage close = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface,
                                                        QStringLiteral("CloseNotification"));
    // Takes the notification off the screen without waiting for a reply. No onBalloonFinished
    // follows from here.
    close << balloonId_;
    QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
  }
}

bool QtTrayShell::addIcon() {
  // Asked anew on each call, so a call that returned false can succeed once a tray has started.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  QIcon picture;
  if (auto neutral = resources_.neutralModule ? resources_.neutralModule() : nullptr) {
    if (auto bytes = neutral->find(u"ICON", kTrayIconResource)) {
      QPixmap pixmap;
      if (pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                              static_cast<uint>(bytes->size())))
        picture = QIcon(pixmap);
    }
  }
  // A library without the picture still leaves the program reachable.
  if (picture.isNull()) picture = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  // The picture must be set before show(), as Qt has nothing to display for an icon without one.
  icon_->setIcon(picture);
  if (resources_.translate)
    icon_->setToolTip(Q(CutText(resources_.translate(phrases::kTrayTooltip), kTrayTooltipMax)));
  icon_->show();
  return true;
}

// Hides the icon but keeps the object, so its connections last and addIcon can show it again.
bool QtTrayShell::removeIcon() {
  icon_->hide();
  return true;
}

void QtTrayShell::showBalloon(const TrayBaloon& balloon) {
  // Cut before escaping: the limits count the text as read, and a cut can't fall inside an entity
  // such as "&lt;".
  const QString title = Q(CutText(balloon.title, kBalloonTitleMax));
  const QString text = Q(CutText(balloon.text, kBalloonTextMax));
  const int timeout = static_cast<int>(balloon.timeout.count());
  // A balloon still up loses its id here and its end would go unreported, so the next one should
  // wait for onBalloonFinished.
  balloonUp_ = true;
  balloonId_ = 0;
  if (NotificationServiceRuns()) {
    // The argument types form the D-Bus signature, hence the explicit uint(0), which also means
    // "replace no earlier notification". Actions are pairs of key and label; the title serves as
    // the label.
    QDBusMessage notify = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface,
                                                         QStringLiteral("Notify"));
    // The body may be read as markup: the text is the user's or the
    // service's, never markup of ours.
    notify << QString::fromLatin1(kApplicationName) << uint(0) << NotificationIconName(balloon.icon) << title
           << text.toHtmlEscaped() << QStringList{QString::fromLatin1(kDefaultAction), title} << QVariantMap()
           << timeout;
    // Blocks until the reply, so balloonId_ is stored before the listener can handle a signal
    // about this notification.
    QDBusReply<uint> reply = QDBusConnection::sessionBus().call(notify);
    if (reply.isValid() && reply.value() != 0) {
      balloonId_ = reply.value();
      return;
    }
  }
  // Reached when the service is absent, fails or answers 0. The tray icon signals a click on its
  // message but not the message's end, so the timer supplies that.
  icon_->showMessage(title, text, TrayMessageIcon(balloon.icon), timeout);
  fallbackTimer_->start(timeout);
}

void QtTrayShell::finishBalloon(unsigned id, bool clicked) {
  // Reports of other programs' notifications, and the close that follows a
  // click, are not ours.
  if (!balloonUp_ || id != balloonId_) return;
  // Cleared before the manager is told, because it may show the next balloon from inside that
  // call; clearing afterwards would wipe the new balloon's id. If 7 is clicked and 8 follows, the
  // later close of 7 no longer matches.
  balloonUp_ = false;
  balloonId_ = 0;
  fallbackTimer_->stop();
  manager_.onBalloonFinished(clicked);
}

void QtTrayShell::showMenu(bool playerInstalled) {
  // A second right click can arrive while exec() below is running; it must not open another menu.
  if (menu_) return;
  // The module is held until the function returns, while its bytes are read. If the library, the
  // resource or a readable menu is lacking, no menu opens and no command is reported.
  auto module = resources_.languageModule ? resources_.languageModule() : nullptr;
  std::optional<MemoryView> bytes =
      module ? module->find(kMenuResourceType, kTrayMenuResource) : std::nullopt;
  std::optional<std::vector<MenuEntry>> entries = bytes ? ReadMenuResource(*bytes) : std::nullopt;
  if (!entries) return;
  QMenu menu;
  menu_ = &menu;
  for (const MenuEntry& entry : *entries) {
    if (entry.id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(Q(entry.text));
    // The command id travels with the action and is read back once it is chosen.
    action->setData(entry.id);
    if (entry.isDefault) menu.setDefaultAction(action);
    if (entry.id == kTrayStartPlayer && !playerInstalled) action->setEnabled(false);
  }
  // Returns null when the menu is dismissed. menu_ is cleared before the command runs, so the
  // handler sees no open menu; the chosen action stays valid because the local menu lives until
  // the function returns.
  QAction* chosen = menu.exec(MenuPosition(QCursor::pos()));
  menu_ = nullptr;
  if (chosen) manager_.onMenuCommand(chosen->data().toInt());
}

}  // namespace center

#include "tray_shell.moc"
