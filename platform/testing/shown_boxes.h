// Message boxes as the user sees them, in a test of windows: while a
// ShownBoxes lives, every box the program shows is recorded, shown with Qt
// as the programs show boxes, its picture saved (when a path is given) and
// closed with its default button. The presenter of the UI thread comes back
// when it goes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/testing/shots.h"
#include "platform/ui/ui_thread.h"

namespace plat::test {

class ShownBoxes {
 public:
  explicit ShownBoxes(std::string picture = {}) : picture_(std::move(picture)) {
    SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      QTimer::singleShot(0, [this] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr) << "the box is shown";
        if (!picture_.empty()) {
          EXPECT_TRUE(SavePicture(box->grab().toImage(), picture_));
        }
        box->close();
      });
      return ui::ShowQtMessageBoxHere(request);
    });
  }
  ~ShownBoxes() {
    if (ui::IsUiThread())
      SetMessageBoxPresenter(ui::ShowQtMessageBoxHere);
    else
      SetMessageBoxPresenter({});
  }
  ShownBoxes(const ShownBoxes&) = delete;
  ShownBoxes& operator=(const ShownBoxes&) = delete;

  const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }

 private:
  std::string picture_;
  std::vector<MessageBoxRequest> boxes_;
};

}  // namespace plat::test
