// The skinned bases of the main window's rebar and status bar. Both paint
// through a cached background picture and hand their background on to
// their child windows (message 1104), so that the main window's texture
// runs on under the bands and the bar's pattern under the panes.
//
// CSkinReBar: the background is the one its parent hands it (message
// 1104); each visible band gets a grip at its left edge; a band's child
// gets the background from where it stands. The rebar is as high as its
// bands' children reach, and 4 pixels more.
//
// CSkinStatusBar: its own pattern (picture 497), the bar's top-left corner
// as the pattern's origin; a child gets the pattern from its place in the
// bar. A resize drops the cached picture; pane texts are not drawn (the
// children in the panes show everything).
#pragma once

#include <QBrush>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <vector>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/png_resource.h"

// The rebar's notifications of a change of its bands.
inline constexpr int kRbnHeightChange = -831;
inline constexpr int kRbnAutoSize = -834;
inline constexpr int kRbnChildSize = -842;

class CSkinReBar : public QWidget {
 public:
  // A band as the rebar shows it: its rectangle (the grip's and the child's
  // room) and its child window.
  struct Band {
    QRect rect;
    QWidget* child = nullptr;
  };

  explicit CSkinReBar(QWidget* parent);

  // A change of the bands: RBN_AUTOSIZE drops the cached background;
  // RBN_HEIGHTCHANGE and RBN_CHILDSIZE drop it and fit the rebar's height to
  // the bands (FitHeightToBands), keeping its width and place. The answer
  // is 0 for each.
  int OnReBarNotify(int code);
  // The height the visible bands need: from the highest top to the lowest
  // bottom of their children, and 4 pixels more (4 without any band).
  int BandsHeight() const;
  void FitHeightToBands();

  const ctl::CParentBkgnd& ParentBackground() const { return parent_; }
  // A cached background of the rebar's present size is there.
  bool HasCachedBackground() const { return !cache_.isNull() && cache_.size() == size(); }

 protected:
  // The bands that show, in their order (the rebar that places them says).
  virtual std::vector<Band> VisibleBands() const = 0;
  // Gives each visible band's child the background from where it stands.
  void HandDownBackground();

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void MakeBackground();

  CPngResource grip_;
  ctl::CParentBkgnd parent_;
  QPixmap cache_;
};

class CSkinStatusBar : public QWidget {
 public:
  explicit CSkinStatusBar(QWidget* parent);

  // Takes the bar's client rectangle as the origin of its own background.
  void InitBrushOrigin();
  // Tells `child` its background: the bar's pattern from the child's place
  // in the bar, so that the pattern runs on under it.
  void HandBackgroundTo(QWidget* child);
  const QBrush& PatternBrush() const { return brush_; }
  // A cached background of the bar's present size is there.
  bool HasCachedBackground() const { return !cache_.isNull() && cache_.size() == size(); }

 protected:
  // Before the bar paints: the children may take their backgrounds again.
  virtual void DrawChildBackgrounds(QPainter&) {}

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  CPngResource pattern_;
  QBrush brush_;
  QPixmap cache_;
  ctl::CParentBkgnd own_;
};
