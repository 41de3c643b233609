/*
 * Shows the updates window and carries its clicks and timer ticks to steps_, which holds the state
 * and decides what comes next. The constructor builds the controls from the language library's
 * dialog, opens the steps and fills the list. After that, a click or tick changes steps_, then
 * showView redraws from its view and syncTimer matches the timer to it. Closing runs through
 * destroyWindow, which reports the window gone once. gLiving keeps a second window from being made
 * while one exists.
 */
#include "center/ui/updates/product_updates_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "center/ui/menu_resource.h"
#include "center/ui/resource_library.h"

namespace center {

namespace {

// Does not own the form; the destructor clears it.
ProductUpdatesForm* gLiving = nullptr;

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

ProductUpdatesForm* ProductUpdatesForm::living() { return gLiving; }

// services.source must be set, as it is dereferenced here. steps_ is built from services_, not
// from the moved-from parameter, which relies on services_ being declared first.
ProductUpdatesForm::ProductUpdatesForm(UIManager& manager, Services services,
                                       std::function<void(bool)> decision)
    : UIForm(manager),
      services_(std::move(services)),
      steps_(*services_.source, services_.translate, std::move(decision)) {
  if (gLiving) {
    gLiving->bringToFront();
    throw std::runtime_error("The updates window is open already.");
  }
  // Leaves all five control pointers set, which the connections and showView need. gLiving is set
  // only afterwards: if the build throws, the destructor does not run and could not clear it.
  buildFromTemplate();
  gLiving = this;

  if (services_.neutralModule)
    if (auto bytes = services_.neutralModule->find(u"ICON", u"KalemoIcon")) {
      QPixmap icon;
      if (icon.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<uint>(bytes->size())))
        setWindowIcon(icon);
    }
  timer_ = new QTimer(this);
  timer_->setInterval(static_cast<int>(kUpdatesWindowTick.count()));
  connect(timer_, &QTimer::timeout, this, [this] { onTick(); });
  connect(main_, &QPushButton::clicked, this, [this] { onMain(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { onCancel(); });

  // The steps are opened before showsSizes() is asked. The list is filled only here; later ticks
  // leave it alone.
  steps_.open();
  if (services_.offer)
    for (const std::u16string& line : services_.offer(steps_.showsSizes())) list_->addItem(Q(line));
  showView();
  syncTimer();
  // Centred on the screen, as the main window is.
  adjustSize();
  // adjustSize() comes first so that rect() has its final size. On a 1920x1040 work area at 0,0 a
  // 400x300 window moves to (959,519) - (199,149) = (760,370).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

ProductUpdatesForm::~ProductUpdatesForm() {
  if (gLiving == this) gLiving = nullptr;
}

// Takes the order, kinds, ids and texts of the controls from the template, but lays them out in a
// column; the dialog's size serves as the minimum. Controls with other ids are shown but not
// remembered, and of two with the same id and kind the later one is used.
void ProductUpdatesForm::buildFromTemplate() {
  std::optional<DialogTemplate> dialog;
  if (services_.languageModule)
    if (auto bytes = services_.languageModule->find(kDialogResourceType, kUpdatesDialogResource))
      dialog = ReadDialogResource(*bytes);
  if (!dialog) throw std::runtime_error("The updates window's dialog cannot be read.");

  setWindowTitle(Q(dialog->caption));
  setMinimumSize(dialog->width, dialog->height);
  auto* column = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (const DialogControl& control : dialog->controls) {
    const QString text = Q(control.text);
    switch (control.kind) {
      case DialogControl::Kind::Label: {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        if (control.id == kUpdatesStatus) status_ = label;
        column->addWidget(label);
        break;
      }
      case DialogControl::Kind::List: {
        auto* list = new QListWidget(this);
        if (control.id == kUpdatesList) list_ = list;
        column->addWidget(list, 1);
        break;
      }
      case DialogControl::Kind::Progress: {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        if (control.id == kUpdatesProgress) progress_ = bar;
        column->addWidget(bar);
        break;
      }
      case DialogControl::Kind::Button: {
        auto* button = new QPushButton(text, this);
        // Buttons in a QDialog are auto-default, which would let Enter press one the template did
        // not mark.
        button->setAutoDefault(false);
        button->setDefault(control.isDefault);
        if (control.id == kUpdatesMainButton) {
          main_ = button;
          // Kept because showView overwrites the button's text and returns to this one when the
          // view names no phrase.
          mainTemplateText_ = text;
        } else if (control.id == kUpdatesCancelButton) {
          cancel_ = button;
        }
        buttons->addWidget(button);
        break;
      }
    }
  }
  // Added last, so the buttons sit at the bottom wherever the template lists them.
  column->addLayout(buttons);
  // A template without one of the addressed controls still gives a working
  // window: the missing ones are made, unseen.
  if (!list_) list_ = new QListWidget(this), list_->hide();
  if (!status_) status_ = new QLabel(this), status_->hide();
  if (!progress_) progress_ = new QProgressBar(this), progress_->hide();
  if (!main_) main_ = new QPushButton(this), main_->hide();
  if (!cancel_) cancel_ = new QPushButton(this), cancel_->hide();
}

void ProductUpdatesForm::showView() {
  const UpdatesWindowView& v = steps_.view();
  // Hiding the two rows lets the list reach down over them.
  status_->setVisible(v.statusShown);
  progress_->setVisible(v.progressShown);
  status_->setText(Q(v.status));
  main_->setEnabled(v.mainEnabled);
  main_->setText(v.mainPhrase ? Q(services_.translate(v.mainPhrase)) : mainTemplateText_);
  cancel_->setEnabled(v.cancelEnabled);
  if (v.marquee) {
    // Qt shows a range of 0 to 0 as a busy bar without a position.
    progress_->setRange(0, 0);
  } else {
    // The bar counts in kilobytes so that large totals fit its range.
    progress_->setRange(0, static_cast<int>(std::max<int64_t>(1, v.progressMax / 1024)));
    // With a total of 10485760 bytes the range is 10240, and 5242880 received bytes set 5120. A
    // total under 1024 still gives 0 to 1, since 0 to 0 would turn the bar busy.
    progress_->setValue(static_cast<int>(v.progressValue / 1024));
  }
}

void ProductUpdatesForm::syncTimer() {
  // start() on a running timer would begin its interval again, so an active one is left alone.
  if (steps_.timerRunning() && !timer_->isActive())
    timer_->start();
  else if (!steps_.timerRunning())
    timer_->stop();
}

void ProductUpdatesForm::onMain() {
  // True means the window is done. destroyWindow is the last step, since reporting the window gone
  // may let its owner release the form.
  if (steps_.mainButton()) {
    destroyWindow();
    return;
  }
  showView();
  syncTimer();
}

void ProductUpdatesForm::onCancel() {
  // The steps are cancelled while the window still counts as open; its end is reported after that.
  steps_.cancel();
  syncTimer();
  destroyWindow();
}

void ProductUpdatesForm::reject() {
  // QDialog calls this for Escape and the close button. While the steps keep Cancel disabled, the
  // window ignores both and stays.
  if (cancel_->isEnabled()) onCancel();
}

void ProductUpdatesForm::onTick() {
  // Drawn after the step, so the last state reaches the screen before syncTimer stops the timer.
  steps_.tick();
  showView();
  syncTimer();
}

void ProductUpdatesForm::destroyWindow() {
  // A repeated call does nothing, so the end is reported once. open_ drops before the report, and
  // hasWindow() is already false for whoever reacts to it.
  if (!open_) return;
  open_ = false;
  timer_->stop();
  hide();
  reportWindowGone();
}

// Also called on the existing window when a second one is attempted. Shown first, as a hidden
// window can't be activated.
void ProductUpdatesForm::bringToFront() {
  show();
  raise();
  activateWindow();
}

std::shared_ptr<UIForm> OpenProductUpdatesForm(UIManager& manager, ProductUpdatesForm::Services services,
                                               std::function<void(bool)> decision) {
  // The constructor reports failure by throwing; here that becomes a warning and null. The window
  // appears only after construction, already filled and centred.
  try {
    auto form = std::make_shared<ProductUpdatesForm>(manager, std::move(services), std::move(decision));
    form->bringToFront();
    return form;
  } catch (const std::exception& e) {
    qWarning("KalemoCenter: %s", e.what());
    return nullptr;
  }
}

}  // namespace center
