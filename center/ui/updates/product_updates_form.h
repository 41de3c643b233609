// The classic updates window: a plain dialog built from the language
// library's dialog 113 that offers the available updates as a list, asks
// for consent, shows the download progress and starts the installation. Only
// one exists at a time. Its steps are UpdatesWindowSteps; this is their
// window.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "center/app/forms.h"
#include "center/app/updates_window.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace center {

class ResourceModule;

// The control ids of dialog 113.
enum UpdatesDialogControl {
  kUpdatesMainButton = 1,
  kUpdatesCancelButton = 2,
  kUpdatesList = 108,
  kUpdatesProgress = 14000,
  kUpdatesStatus = 14001,
};
inline constexpr uint16_t kUpdatesDialogResource = 113;

class ProductUpdatesForm : public QDialog, public UIForm {
 public:
  struct Services {
    std::shared_ptr<IUpdatesSource> source;
    UpdatesWindowSteps::Translate translate;
    std::shared_ptr<ResourceModule> languageModule;
    std::shared_ptr<ResourceModule> neutralModule;
    // The list's lines, with or without the sizes.
    std::function<std::vector<std::u16string>(bool sizes)> offer;
  };

  // Throws std::runtime_error when another one exists (that one comes to
  // the front) or dialog 113 cannot be read.
  ProductUpdatesForm(UIManager& manager, Services services, std::function<void(bool approve)> decision);
  ~ProductUpdatesForm() override;

  // The one open now, or null.
  static ProductUpdatesForm* living();

  // UIForm: a language change closes the window instead.
  bool canChangeLanguage() const override { return false; }
  void destroyWindow() override;
  bool hasWindow() const override { return open_; }
  void bringToFront() override;

  const UpdatesWindowSteps& steps() const { return steps_; }
  QListWidget* list() const { return list_; }
  QLabel* status() const { return status_; }
  QProgressBar* progress() const { return progress_; }
  QPushButton* mainButton() const { return main_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void reject() override;  // Escape and the window's close button cancel

 private:
  void buildFromTemplate();
  void showView();
  void onMain();
  void onCancel();
  void onTick();
  void syncTimer();

  Services services_;
  UpdatesWindowSteps steps_;
  QListWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* main_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QString mainTemplateText_;
  QTimer* timer_ = nullptr;
  bool open_ = true;
};

// Makes the window and shows it in front, as the UIManager's factory for
// the updates window; null when one is open already.
std::shared_ptr<UIForm> OpenProductUpdatesForm(UIManager& manager, ProductUpdatesForm::Services services,
                                               std::function<void(bool approve)> decision);

}  // namespace center
