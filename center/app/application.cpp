/*
 * Runs the desktop program as one instance, from its command line to its quit. The entry function
 * claims the instance or forwards the command line to the running one; the application then sets
 * up settings, texts, window, tray, products, update client and forms, carries out the requested
 * action and enters the message loop. Forwarded command lines go through the same dispatcher as
 * the first. Tokens of the task tracker keep the program running, and it quits once the requested
 * quit level reaches the highest level still held. Work arriving from other threads is posted to
 * the loop through the lifeline, which is cut first on destruction.
 */
#include "center/app/application.h"

#include <chrono>
#include <thread>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/message_loop.h"
#include "center/app/framework/one_instance.h"
#include "center/app/framework/path.h"
#include "center/app/framework/registry_watcher.h"
#include "center/app/framework/text.h"
#include "center/app/framework/timer.h"
#include "center/app/framework/xml_object.h"
#include "center/app/update/server_communicator.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/update_contract.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/win_constants.h"

namespace center {

namespace {

// Set by the constructor of the services base and cleared by its destructor, so it is null before
// the application is built and after it is gone. One pointer serves the process: only one such
// object may exist at a time.
IApplicationServices* g_instance = nullptr;

// How long a start waits while another instance starts (it loads the
// contract, the texts and the products first) or ends, before it gives up
// and says so: then it hands its command line over, or becomes the first.
constexpr std::chrono::seconds kInstanceStartPatience{30};

// Phrases of the translation dictionary.
constexpr char16_t kPhraseKalemo[] = u"Common.Kalemo";
constexpr char16_t kPhraseLink[] = u"Links.Kalemo";
constexpr char16_t kPhraseService[] = u"Links.UpdateService";
constexpr char16_t kPhraseQuitPrompt[] = u"Tray.Menu.QuitPrompt";
constexpr char16_t kPhraseConnection[] = u"Tray.UpdateFailedDueToConnectionProblems";
constexpr char16_t kPhraseFailed[] = u"Tray.UpdateFailed";
constexpr char16_t kPhraseNoUpdatesTitle[] = u"Tray.NoUpdatesAvailable.Title";
constexpr char16_t kPhraseNoUpdatesText[] = u"Tray.NoUpdatesAvailable.Message";
constexpr char16_t kPhraseUpdatesTitle[] = u"Tray.UpdatesAvailable.Title";
constexpr char16_t kPhraseUpdatesText[] = u"Tray.UpdatesAvailable.Message";
// Why a command line is refused: "%1" stands for the option as typed, "%2"
// for the action or the value.
constexpr char16_t kPhraseRefused[] = u"CommandLine.Refused";
constexpr char16_t kPhraseSeeHelp[] = u"CommandLine.SeeHelp";
constexpr char16_t kPhraseNotOfAction[] = u"CommandLine.NotAnOptionOfTheAction";
constexpr char16_t kPhraseMissing[] = u"CommandLine.OptionMissing";
constexpr char16_t kPhraseEmpty[] = u"CommandLine.OptionEmpty";
constexpr char16_t kPhraseValue[] = u"CommandLine.ValueNotAllowed";
constexpr char16_t kPhraseNoName[] = u"CommandLine.ArgumentWithoutName";
constexpr char16_t kPhraseNoValue[] = u"CommandLine.OptionWithoutValue";
constexpr char16_t kPhraseUnreadable[] = u"CommandLine.Unreadable";

// The dispatcher's option names, values and error codes.
constexpr char16_t kOptAction[] = u"action";
// These spellings are what callers type on the command line, so "baloon" is part of the interface
// and has to stay as it is.
constexpr char16_t kOptTitle[] = u"baloon-title";
constexpr char16_t kOptText[] = u"baloon-text";
constexpr char16_t kOptIcon[] = u"baloon-icon";
constexpr char16_t kOptClickAction[] = u"baloon-click-action";
constexpr char16_t kOptClickLink[] = u"baloon-click-link";
constexpr char16_t kOptFeedback[] = u"update-check-feedback-mode";

// Ties the word given for the balloon's icon option to the icon shown. The words are compared
// exactly, including case.
struct IconName {
  const char16_t* name;
  BalloonIcon icon;
};
constexpr IconName kIconNames[] = {
    {u"none", BalloonIcon::None},
    {u"kalemo", BalloonIcon::Product},
    {u"information", BalloonIcon::Information},
    {u"warning", BalloonIcon::Warning},
    {u"error", BalloonIcon::Error},
};

// `text` with "%1" and "%2" replaced.
std::u16string Filled(std::u16string text, const std::u16string& first, const std::u16string& second = {}) {
  // Only the first occurrence of each mark is replaced, and a phrase without a mark stays as it
  // is. "%1: %2" with "--a" and "b" becomes "--a: b"; an empty phrase stays empty.
  if (const size_t at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, first);
  if (const size_t at = text.find(u"%2"); at != std::u16string::npos) text.replace(at, 2, second);
  return text;
}

// The phrase that says in words what is wrong with an option, by the
// failure's code; null for a code no phrase covers.
const char16_t* RefusalPhrase(const std::string& code) {
  if (code == kPartialRead) return kPhraseNotOfAction;
  if (code == kPropertyNotFound) return kPhraseMissing;
  // The codes here and in the next test are the ones dispatchAction raises itself. A new code
  // raised there needs a place here, or the refusal names the option without saying what is wrong
  // with it.
  if (code == "InvalidBaloonTitle" || code == "InvalidBaloonText" || code == "InvalidBaloonClickLink")
    return kPhraseEmpty;
  if (code == "InvalidBaloonIcon" || code == "InvalidBaloonClickAction" ||
      code == "InvalidUpdateCheckFeedbackMode")
    return kPhraseValue;
  if (code == kParameterNameInvalid) return kPhraseNoName;
  if (code == kParameterValueInvalid) return kPhraseNoValue;
  if (code == kCommandLineInvalid) return kPhraseUnreadable;
  return nullptr;
}

bool IsWebLink(const std::u16string& link) {
  const std::u16string lower = ToLowerCopy(link);
  return lower.rfind(u"http://", 0) == 0 || lower.rfind(u"https://", 0) == 0;
}

}  // namespace

std::string ProgramFolder() {
  // Cuts at the last slash, without keeping it: "/opt/center/app" gives "/opt/center". Callers add
  // their own slash.
  const std::string program = plat::ToNativePath(GetProgramFileText());
  return program.substr(0, program.rfind('/'));
}

IApplicationServices* IApplicationServices::instance() { return g_instance; }
IApplicationServices::IApplicationServices() { g_instance = this; }
IApplicationServices::~IApplicationServices() { g_instance = nullptr; }

// The registry is taken from the stored setup, not from the parameter, which has been moved from
// by then. The setup member must therefore be declared before the registry member.
KalemoCenterApplication::KalemoCenterApplication(ApplicationSetup setup)
    : setup_(std::move(setup)), registry_(setup_.registry ? *setup_.registry : plat::Registry::Default()) {}

KalemoCenterApplication::~KalemoCenterApplication() {
  // From here on, callbacks bound to the lifeline and work posted through it do nothing, so the
  // releases below cannot lead back into a half-destroyed object.
  lifeline_.cut();
  // The update client's threads call back into this object and its loop:
  // they are ended first, while everything they may reach still exists. A
  // thread that keeps the client itself alive (a hand-off waiting for the
  // launcher) no longer calls out of it.
  if (communicator_) communicator_->close();
  // Users go before what they use. The timers and the watcher call this object with a plain
  // pointer, so they end while the products and forms still exist. The shell was built on the tray
  // manager and goes before it; tray and forms were given the task tracker and go before that; the
  // message loop stays almost to the end.
  quitRetryTimer_.reset();
  languageTimer_.reset();
  watcher_.reset();
  refreshTimer_.reset();
  keepAlive_.reset();
  levelDroppedConnection_.disconnect();
  targetWindow_.reset();
  uiManager_.reset();
  communicator_.reset();
  products_.reset();
  trayShell_.reset();
  tray_.reset();
  taskTracker_.reset();
  resources_.reset();
  locales_.reset();
  messageLoop_.reset();
  configuration_.reset();
}

bool KalemoCenterApplication::initialize() { return initialize(GetProcessCommandLine()); }

bool KalemoCenterApplication::initialize(const std::u16string& commandLine) {
  std::shared_ptr<ParseCommandLineResult> parsed;
  // On failure the options are null and the second result says why, with the error code, the
  // offending argument and its index.
  std::shared_ptr<ObjectNode> options = ParseCommandLine(commandLine, &parsed);
  if (!options) {
    // The texts are read first, so that the refusal says in the user's own
    // language what is wrong; nothing else is set up for a start that ends.
    try {
      locales_ = std::make_unique<LocaleRegistry>();
      loadResources(ReadLanguage(registry_), ReadProfile(registry_));
    } catch (const std::exception& e) {
      plat::LogError("KalemoCenter", "%s", e.what());
    }
    // An error code without a phrase still leaves the bare argument in the message. If the texts
    // could not be loaded, the translations are empty, and the code and index in brackets are what
    // remains.
    const char16_t* phrase = RefusalPhrase(parsed->errorCode);
    plat::LogError("KalemoCenter", "%s",
                   refusal(phrase ? Filled(translate(phrase), parsed->argument) : parsed->argument,
                           parsed->errorCode + " at argument " + std::to_string(parsed->index))
                       .c_str());
    throw ApplicationRunException();
  }

  configuration_ = ApplicationConfiguration::load(registry_);
  PublishInstallation(registry_, GetProgramFileText());
  // The start at logon is offered once, on the first start; later starts
  // only mend an entry that is not of this program's form, so an entry the
  // user removed stays removed.
  ApplyDefaultAutorun(configuration_->firstRun());

  messageLoop_ = std::make_unique<MessageLoop>();
  locales_ = std::make_unique<LocaleRegistry>();

  const uint16_t langId = ReadLanguage(registry_);
  const std::u16string profile = ReadProfile(registry_);
  try {
    loadResources(langId, profile);
  } catch (const std::exception& e) {
    plat::LogError("KalemoCenter", "%s", e.what());
    throw ApplicationRunException();
  }
  // The profile the resources report is used from here on, not the one read from the registry.
  profileName_ = resources_->profile();
  SetSelectedProfile(profileName_);
  // A secondary profile is one that is neither of the two named here, whatever their case. It
  // changes a good deal: the default action is "none", the tray menu is not allowed, run-silent
  // and run-full are not carried out, and updates appear in a form of their own instead of the
  // main window.
  isSecondaryProfile_ = !plat::EqualsNoCaseAscii(profileName_, kProfileKalemo) &&
                        !plat::EqualsNoCaseAscii(profileName_, kProfileOstrel);

  targetWindow_ = std::make_unique<ApplicationTargetWindow>();
  try {
    targetWindow_->create(kCenterBaseName);
  } catch (const std::exception& e) {
    plat::LogError("KalemoCenter", "%s", e.what());
    throw ApplicationRunException();
  }
  // A second start sends its command line to this base name and message name, so both must match
  // what RunKalemoCenter passes to ForwardCommandLine.
  targetWindow_->connectCommandLineHandler(kCenterCommandLine,
                                           [this](const std::u16string& text) { handleCommandLine(text); });
  SetTimerWindow(targetWindow_->hwnd());

  taskTracker_ = std::make_unique<TaskTracker>();
  // A token released on another thread (a finished check) moves the quit
  // test to the GUI thread.
  // Tokens released while the application is destroyed do nothing.
  levelDroppedConnection_ = taskTracker_->levelDropped.connect(lifeline_.bind([this] {
    if (!messageLoop_->isOtherThread()) {
      checkQuit();
      return;
    }
    lifeline_.post(*messageLoop_, [this] { checkQuit(); });
  }));

  if (setup_.trayShell) {
    TrayManager::Environment environment;
    environment.guiThread = messageLoop_.get();
    environment.menuAllowed = [this] { return !isSecondaryProfile_; };
    environment.refreshProducts = [this] { refreshProducts(); };
    environment.playerInstalled = [this] { return IsPlayerInstalled(registry_); };
    auto tray = std::make_unique<TrayManager>(*taskTracker_, std::move(environment));
    trayShell_ = setup_.trayShell(*resources_, *tray);
    // The shell already refers to this tray manager. Moving the pointer leaves the object where it
    // is, so the reference stays valid.
    tray_ = std::move(tray);
  } else if (setup_.headlessTray) {
    tray_ = setup_.headlessTray(*taskTracker_);
  } else {
    tray_ = std::make_unique<HeadlessTrayManager>(*taskTracker_);
  }
  tray_->activated.connect([this] { onTrayActivated(); });
  tray_->menuCommand.connect([this](int id) { onTrayCommand(id); });

  products_ = std::make_unique<InstalledProductList>(registry_);

  UpdateClientEnvironment environment;
  environment.serviceAddress = [this] {
    return setup_.serviceAddress.empty() ? translate(kPhraseService) : setup_.serviceAddress;
  };
  environment.userAgent = [] { return GetUserAgent(); };
  // The client's threads may ask for this while the GUI thread refreshes the list, so the codes
  // and versions are gathered under the lock.
  environment.installedProducts = [this] {
    std::lock_guard<std::mutex> guard(productsLock_);
    std::vector<InstalledProductVersion> installed;
    for (const InstalledProduct* product : products_->products())
      installed.push_back({product->code(), product->version()});
    return installed;
  };
  // The client gets a token at background level for its check. While it holds one, checkQuit finds
  // that level in use, and the release of the token leads to a new quit test.
  environment.trackCheck = [this]() -> std::shared_ptr<void> {
    return taskTracker_->track(kBackgroundLevel);
  };
  // The installers have changed what is installed: the list is read again
  // before the check that follows them, and the main window shows it.
  environment.installersEnded = lifeline_.bind([this] {
    {
      std::lock_guard<std::mutex> guard(productsLock_);
      products_->refresh();
    }
    lifeline_.post(*messageLoop_, [this] {
      if (uiManager_->hasRerizadOdizuzForm()) uiManager_->refreshRerizadOdizuzForm();
    });
  });
  environment.workFolder = setup_.updateWorkFolder;
  environment.launcherPath = setup_.launcherPath;
  environment.guiThread = messageLoop_.get();
  communicator_ = ServerCommunicator::create(std::move(environment));
  communicator_->checkFinished.connect(lifeline_.bind([this] { onUpdateStateChanged(); }));
  communicator_->stateChanged.connect(lifeline_.bind([this] { onServerStateChanged(); }));
  // Switched on only after both signals have their handlers, so no result goes unheard. The forms
  // do not exist yet at this point, but calls from other threads are posted to the loop, which
  // starts running only after initialize has created them.
  communicator_->setAutoCheckEnabled(configuration_->autoUpdateChecksEnabled());

  if (setup_.formFactories)
    uiManager_ = std::make_unique<UIManager>(*taskTracker_, *messageLoop_, setup_.formFactories(*this));
  else if (setup_.headlessForms)
    uiManager_ = setup_.headlessForms(*taskTracker_);
  else
    uiManager_ = std::make_unique<HeadlessUIManager>(*taskTracker_);
  uiManager_->setLanguage(langId);

  XmlObjectReader reader(options);
  try {
    // Comes after all of the setup because an action may use the tray, the forms or the update
    // client. False means there is nothing to stay for: the caller then skips run() and the
    // program ends with code 0.
    if (!dispatchAction(reader)) return false;
  } catch (const XmlException& e) {
    plat::LogError("KalemoCenter", "%s", refusal(e, commandLine).c_str());
    throw ApplicationRunException();
  }

  // The action may have taken no token at all, and then no release would ever start the quit test,
  // so it is made once by hand.
  checkQuit();
  if (setup_.watchRegistry) watchRegistry();

  refreshTimer_ = std::make_unique<Timer>();
  refreshTimer_->elapsed.connect([this] { refreshProducts(); });
  refreshTimer_->start(kProductRefreshMs);
  return true;
}

void KalemoCenterApplication::loadResources(uint16_t langId, const std::u16string& profile) {
  // The new resources are stored only after the profile has been selected. If that throws, the
  // member stays empty and translate() returns empty strings, which the callers have to bear.
  resources_.reset();
  std::unique_ptr<IResourceManager> resources =
      setup_.resourceManager
          ? setup_.resourceManager()
          : std::make_unique<FolderResources>(setup_.resourcesFolder.empty() ? ProgramFolder() + "/Resources"
                                                                             : setup_.resourcesFolder);
  resources->selectProfile(profile, langId);
  resources_ = std::move(resources);
}

std::string KalemoCenterApplication::refusal(const std::u16string& reason, const std::string& id) const {
  // With the texts "Refused" and "See help", the reason "--x" and the id "E at argument 2", the
  // result is "Refused: --x (E at argument 2) See help". Without texts it shrinks to "--x (E at
  // argument 2)", with no stray colon.
  std::u16string text = translate(kPhraseRefused);
  text += (text.empty() ? u"" : u": ") + reason + u" (" + plat::Utf8ToU16(id) + u")";
  if (const std::u16string help = translate(kPhraseSeeHelp); !help.empty()) text += u" " + help;
  return plat::U16ToUtf8(text);
}

std::string KalemoCenterApplication::refusal(const XmlException& e, const std::u16string& commandLine) const {
  const auto* object = dynamic_cast<const XmlObjectException*>(&e);
  // Without the name of an option there is nothing to fill into a phrase, so only the exception's
  // own words are given.
  if (!object || object->name().empty()) return refusal(u"", e.what());
  // The option as the user wrote it; one the command line lacks is named as
  // the usage writes options.
  std::u16string option = OptionAsTyped(commandLine, object->name());
  if (option.empty()) option = u"--" + object->name();
  std::u16string second = dispatchedAction_;
  // The second mark normally stands for the action, as in an option that the action does not know.
  // For a value that is not allowed it stands for the value instead: an icon named "blue" puts
  // "blue" there.
  if (RefusalPhrase(object->objectCode()) == kPhraseValue && object->node())
    object->node()->tryGetProperty(object->name(), second);
  const char16_t* phrase = RefusalPhrase(object->objectCode());
  return refusal(phrase ? Filled(translate(phrase), option, second) : option, e.what());
}

void KalemoCenterApplication::watchRegistry() {
  try {
    // The key is created if it is absent, so that there is something to watch.
    if (registry_.CreateKey(plat::RegRoot::LocalMachine, kFamilyKeyPath) != plat::ERROR_SUCCESS)
      throw std::runtime_error("CRegKey::Create() failed");
    // The timer exists before the watcher, because the handler of a change does nothing without
    // it.
    languageTimer_ = std::make_unique<Timer>();
    languageTimer_->elapsed.connect([this] { reloadLanguage(); });
    watcher_ = std::make_unique<RegistryChangeWatcher>(
        RegistryKey{&registry_, plat::RegRoot::LocalMachine, kFamilyKeyPath}, true, 3, true);
    watcher_->changed.connect([this] { onRegistryChanged(); });
  } catch (const std::exception& e) {
    // Runs on without: language changes by other programs wait for the next
    // start.
    plat::LogError("KalemoCenter", "the registry is not watched: %s", e.what());
    watcher_.reset();
  }
}

int KalemoCenterApplication::run() {
  // Setup is finished, so a second start that has been waiting for this state may go on and
  // forward its command line; the window that receives it already exists.
  if (OneInstanceGuardian* guardian = OneInstanceGuardian::current()) guardian->releaseVolatileState();
  return setup_.runLoop ? setup_.runLoop() : messageLoop_->run();
}

void KalemoCenterApplication::checkQuit() {
  // Keeps a token released during this test from calling checkQuit again from within itself.
  boost::signals2::shared_connection_block block(levelDroppedConnection_);
  // Stands before the level test on purpose: a strong enough request removes the icon at once,
  // even while a running task still holds the program open.
  if (quitLevel_ > 4) tray_->setIconVisible(false);
  // With a quit level of 3 and a task at level 5 the program stays. When the highest level falls
  // to 3 or below, the next test passes.
  if (quitLevel_ < taskTracker_->maxLevel()) return;
  OneInstanceGuardian* guardian = OneInstanceGuardian::current();
  // Once acquired, the state is not given back here. A start that comes now has to wait for the
  // end of this instance instead of forwarding its command line to a program that is leaving.
  if (!guardian || guardian->tryAcquireVolatileState()) {
    // The test can pass more than once before the loop ends, but the quit message is posted only
    // the first time.
    if (!quitPosted_) plat::PostQuitMessage(0);
    quitPosted_ = true;
    return;
  }
  // A second instance is starting or forwarding: try again shortly, after
  // the messages already waiting, so that its command line is still
  // received (a timer rather than the queue, so the wait does not spin).
  if (!quitRetryTimer_) {
    quitRetryTimer_ = std::make_unique<Timer>();
    quitRetryTimer_->elapsed.connect([this] { checkQuit(); });
  }
  quitRetryTimer_->startSingleShot(kQuitRetryMs);
}

void KalemoCenterApplication::requestQuit(int level) {
  // The level only rises, so a weaker request cannot undo a stronger one. A request that cannot be
  // met yet is remembered and takes effect when the tasks above it end.
  quitLevel_ = std::max(quitLevel_, level);
  checkQuit();
}

void KalemoCenterApplication::setLanguage(uint16_t langId) {
  resources_->setLanguage(langId);
  try {
    WriteLanguage(registry_, langId);
  } catch (const std::exception&) {
    // The language still changes for the rest of the run.
  }
  uiManager_->setLanguage(langId);
}

void KalemoCenterApplication::refreshProducts() {
  {
    // The lock covers the list alone and is released before the form is called. The mutex is not
    // recursive, so a form that led back here under the lock would block the GUI thread.
    std::lock_guard<std::mutex> guard(productsLock_);
    products_->refresh();
  }
  if (uiManager_->hasRerizadOdizuzForm()) uiManager_->refreshRerizadOdizuzForm();
}

void KalemoCenterApplication::openLink(const std::u16string& link) {
  // Only web pages are opened: a link comes from a command line anyone may
  // send, and a file or another scheme could start a program.
  if (!IsWebLink(link)) {
    plat::LogError("KalemoCenter", "not a web link, not opened: %s", plat::U16ToUtf8(link).c_str());
    return;
  }
  // The opener and the link are copied into the thread and this object is not, because the
  // detached thread may outlive the application.
  std::function<void(const std::u16string&)> opener = setup_.linkOpener;
  if (!opener) opener = [](const std::u16string& target) { plat::OpenWithDesktop(plat::U16ToUtf8(target)); };
  std::thread([opener, link] { opener(link); }).detach();
}

void KalemoCenterApplication::requestLanguage(uint16_t langId) {
  // Posted even from the GUI thread, so the handler that asks has returned before the windows
  // change their language.
  lifeline_.post(*messageLoop_, [this, langId] { setLanguage(langId); });
}

void KalemoCenterApplication::onServerStateChanged() {
  lifeline_.post(*messageLoop_, [this] { uiManager_->refreshRerizadOdizuzForm(); });
}

void KalemoCenterApplication::onRegistryChanged() {
  // A change only starts the timer, and the reading happens when it runs out. The destructor
  // releases the timer before the watcher, so a change in between finds it null.
  if (languageTimer_) languageTimer_->startSingleShot(kLanguageReloadMs);
}

void KalemoCenterApplication::reloadLanguage() {
  // Unlike setLanguage, this writes nothing back, so reading a watched change cannot cause another
  // one. The forms get the language the resources report after the switch, not the raw registry
  // value.
  resources_->setLanguage(ReadLanguage(registry_));
  uiManager_->setLanguage(resources_->language());
  refreshProducts();
}

std::u16string KalemoCenterApplication::translate(const char16_t* phrase) const {
  // Empty when no resources are loaded, which happens when a refused start could not read its
  // texts.
  return resources_ ? resources_->translate(phrase) : std::u16string();
}

void KalemoCenterApplication::onTrayCommand(int commandId) {
  switch (commandId) {
    case kTrayCheckForUpdates:
      // The user asked for this check, so failures and the absence of updates are reported too,
      // not only offers.
      communicator_->startCheck(UpdateCheckFeedbackMode::Invasive);
      break;
    case kTrayQuit:
      if (plat::MessageBox(translate(kPhraseQuitPrompt), translate(kPhraseKalemo),
                           plat::MB_YESNO | plat::MB_ICONWARNING) == plat::IDYES)
        requestQuit(kWindowLevel);
      break;
    case kTrayStartPlayer:
      StartPlayer(registry_);
      break;
    case kTrayShowMainWindow:
      uiManager_->showRerizadOdizuzForm();
      break;
    default:
      break;
  }
}

void KalemoCenterApplication::onTrayActivated() { uiManager_->showRerizadOdizuzForm(); }

// ---- Actions ---------------------------------------------------------------

bool KalemoCenterApplication::dispatchAction(XmlObjectReader& reader) {
  // Each branch that acts reads its options first, lets checkFullyRead refuse the ones left over,
  // and only then does its work, so a refused command line changes nothing. The result says
  // whether a starting program should go on running.
  const std::u16string action =
      reader.readPropertyOr(kOptAction, isSecondaryProfile_ ? u"none" : u"run-full");
  // Kept for the refusal text, which names the action. It is set before the options of the action
  // are read, since those reads may raise.
  dispatchedAction_ = action;
  if (action == u"none") return false;
  if (action == u"show-baloon") {
    const std::u16string title = reader.readPropertyOr(kOptTitle, translate(kPhraseKalemo));
    if (title.empty()) reader.raiseError("InvalidBaloonTitle", kOptTitle);
    const std::u16string text = reader.readProperty(kOptText);
    if (text.empty()) reader.raiseError("InvalidBaloonText", kOptText);
    const std::u16string iconName = reader.readPropertyOr(kOptIcon, u"kalemo");
    const IconName* icon = nullptr;
    for (const IconName& known : kIconNames)
      if (iconName == known.name) icon = &known;
    // raiseError must not return: the icon is dereferenced right below, and further down the
    // feedback mode would be used without a value.
    if (!icon) reader.raiseError("InvalidBaloonIcon", kOptIcon);
    auto balloon = std::make_shared<TrayBaloon>(title, text, icon->icon);
    const std::u16string click = reader.readPropertyOr(kOptClickAction, u"none");
    if (click == u"navigate") {
      const std::u16string link = reader.readPropertyOr(kOptClickLink, translate(kPhraseLink));
      if (link.empty()) reader.raiseError("InvalidBaloonClickLink", kOptClickLink);
      // The link is captured by value because the click comes after this call has ended.
      balloon->clicked.connect([this, link](bool clicked) { onBalloonLinkClicked(clicked, link); });
    } else if (click != u"none") {
      reader.raiseError("InvalidBaloonClickAction", kOptClickAction);
    }
    // The link option is read only when the click action is "navigate". Given together with "none"
    // it stays unread and is refused here.
    reader.checkFullyRead();
    tray_->showBalloon(balloon);
    return true;
  }
  if (action == u"run-stealth") {
    reader.checkFullyRead();
    // Without an icon or a window, nothing else would keep the program running. On a repeated
    // action the new token is taken before the old one is released, so the level does not drop in
    // between.
    keepAlive_ = taskTracker_->track(kBackgroundLevel);
    return true;
  }
  // The profile is part of the condition here and for run-full; under a secondary profile both
  // fall through to the end and return false.
  if (!isSecondaryProfile_ && action == u"run-silent") {
    reader.checkFullyRead();
    tray_->setIconVisible(true);
    return true;
  }
  if (!isSecondaryProfile_ && action == u"run-full") {
    reader.checkFullyRead();
    tray_->setIconVisible(true);
    uiManager_->showRerizadOdizuzForm();
    return true;
  }
  if (action == u"check-updates") {
    const std::u16string modeName = reader.readPropertyOr(kOptFeedback, u"invasive");
    UpdateCheckFeedbackMode mode;
    if (modeName == u"invasive")
      mode = UpdateCheckFeedbackMode::Invasive;
    else if (modeName == u"non-invasive")
      mode = UpdateCheckFeedbackMode::NonInvasive;
    else
      reader.raiseError("InvalidUpdateCheckFeedbackMode", kOptFeedback);
    reader.checkFullyRead();
    // Taken before the check starts, so the program is held open from the start of the check on,
    // whatever the client does with its own token.
    keepAlive_ = taskTracker_->track(kBackgroundLevel);
    communicator_->startCheck(mode);
    return true;
  }
  if (action == u"quit") {
    reader.checkFullyRead();
    // A running instance that receives this quits through the request, as the dispatcher's result
    // is ignored there. A program just starting with it ends because of the false.
    requestQuit(kWindowLevel);
    return false;
  }
  // Unknown actions end here without an error: a start stops quietly, and a forwarded command line
  // has no effect.
  return false;
}

void KalemoCenterApplication::handleCommandLine(const std::u16string& commandLine) {
  std::shared_ptr<ObjectNode> options = ParseCommandLine(commandLine);
  if (!options) return;
  XmlObjectReader reader(options);
  try {
    // The result is ignored and a refusal is only logged. What would end a start must not end an
    // instance that is already running.
    dispatchAction(reader);
  } catch (const XmlException& e) {
    plat::LogError("KalemoCenter", "a forwarded command line: %s", refusal(e, commandLine).c_str());
  }
}

void KalemoCenterApplication::onBalloonLinkClicked(bool clicked, const std::u16string& link) {
  if (clicked) openLink(link);
}

void KalemoCenterApplication::onUpdatesBalloonClicked(bool clicked) {
  if (clicked) showUpdates();
}

void KalemoCenterApplication::showBalloon(const std::u16string& title, const std::u16string& text,
                                          BalloonIcon icon) {
  tray_->showBalloon(std::make_shared<TrayBaloon>(title, text, icon));
}

void KalemoCenterApplication::onUpdateStateChanged() {
  if (messageLoop_->isOtherThread()) {
    lifeline_.post(*messageLoop_, [this] { onUpdateStateChanged(); });
    return;
  }
  int mode = 0;
  CheckResult result = CheckResult::None;
  std::shared_ptr<ServiceUpdate> reply;
  std::shared_ptr<TrayBaloon> balloon;
  {
    // Mode, result, reply and contract are read under the client's lock, so they belong to the
    // same check. The balloon is only prepared here; showing it and opening forms wait until the
    // lock is released.
    std::lock_guard<ServerCommunicator::Lock> guard(communicator_->lock());
    communicator_->lastCheck(mode, result, reply);
    if (mode == static_cast<int>(UpdateCheckFeedbackMode::Invasive)) {
      switch (result) {
        case CheckResult::ConnectionProblem:
          balloon = std::make_shared<TrayBaloon>(translate(kPhraseKalemo), translate(kPhraseConnection),
                                                 BalloonIcon::Warning);
          break;
        case CheckResult::Failed:
          balloon = std::make_shared<TrayBaloon>(translate(kPhraseKalemo), translate(kPhraseFailed),
                                                 BalloonIcon::Warning);
          break;
        case CheckResult::ServiceError:
          // A service error without a message still says that the check failed.
          balloon = std::make_shared<TrayBaloon>(
              translate(kPhraseKalemo),
              reply && !reply->errorMessage().empty() ? reply->errorMessage() : translate(kPhraseFailed),
              BalloonIcon::Error);
          break;
        case CheckResult::NoUpdates:
          balloon = std::make_shared<TrayBaloon>(translate(kPhraseNoUpdatesTitle),
                                                 translate(kPhraseNoUpdatesText), BalloonIcon::Information);
          break;
        case CheckResult::UpdatesAvailable:
          // Needs no balloon: the updates themselves are shown below, after the lock.
          break;
        default:
          return;
      }
    } else if (result == CheckResult::UpdatesAvailable && reply) {
      // Automatic: only news counts, an offer the user has not declined.
      std::shared_ptr<UpdateContract> contract = communicator_->contract();
      for (const auto& offered : reply->products()) {
        std::shared_ptr<UpdateContractProduct> entry = contract ? contract->find(offered->label()) : nullptr;
        // A product the contract does not know counts as news. With three offers, two declined and
        // the third unknown, one balloon appears; the first offer that counts ends the search.
        if (!entry || entry->isApprovedForDownload()) {
          balloon = std::make_shared<TrayBaloon>(translate(kPhraseUpdatesTitle),
                                                 translate(kPhraseUpdatesText), BalloonIcon::Information);
          balloon->clicked.connect(
              lifeline_.bind([this](bool clicked) { onUpdatesBalloonClicked(clicked); }));
          break;
        }
      }
    } else {
      // An automatic check that failed or found nothing stays silent.
      return;
    }
  }
  if (mode == static_cast<int>(UpdateCheckFeedbackMode::Invasive) &&
      result == CheckResult::UpdatesAvailable) {
    showUpdates();
    return;
  }
  if (balloon) tray_->showBalloon(balloon);
}

void KalemoCenterApplication::showUpdates() {
  if (messageLoop_->isOtherThread()) {
    lifeline_.post(*messageLoop_, [this] { showUpdates(); });
    return;
  }
  if (isSecondaryProfile_) {
    // The form may keep its callback longer than the client lives. The weak pointer neither
    // prolongs that life nor reaches a client that is gone; an answer given too late does nothing.
    std::weak_ptr<ServerCommunicator> communicator = communicator_;
    uiManager_->createProductUpdatesForm([communicator](bool approve) {
      if (auto held = communicator.lock()) held->approveAllUpdates(approve);
    });
    return;
  }
  // The main form is shown first, then refreshed, so that the panel opens on a form that exists
  // and holds the current offers.
  uiManager_->showRerizadOdizuzForm();
  uiManager_->refreshRerizadOdizuzForm();
  uiManager_->showUpdatesPanel();
}

// ---- Entry -----------------------------------------------------------------

int RunKalemoCenter(ApplicationSetup setup) {
  try {
    OneInstanceGuardian guardian(kCenterBaseName);
    // Taken before asking whether another instance runs. checkQuit needs the same state to end, so
    // a running instance found below cannot finish quitting before it has been sent the command
    // line.
    guardian.acquireVolatileState(kInstanceStartPatience);
    if (!guardian.tryAcquireInstance()) {
      ForwardCommandLine(kCenterBaseName, kCenterCommandLine);
      return 0;
    }
    // Declared after the guardian and so destroyed before it: the instance stays claimed until the
    // application has been taken down completely.
    KalemoCenterApplication application(std::move(setup));
    if (application.initialize()) application.run();
    return 0;
  } catch (const OneInstanceAcquirementException& e) {
    plat::LogError("KalemoCenter", "%s", e.reason().c_str());
    return -1;
  } catch (const ApplicationRunException&) {
    // Nothing is logged here because the places that throw this have already written the reason.
    return -2;
  }
}

}  // namespace center
