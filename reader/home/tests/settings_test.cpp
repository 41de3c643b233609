// The settings check's table of defaults and ranges, the main window's
// geometry, the reading font and the toolbar layout.
#include "home_fixture.h"
#include "reader/home/home_settings.h"

namespace {

// Runs the settings check on its own, mostly without starting the dialog, against the fixture's
// documents. The helpers read back what the check wrote, and the fixed screen makes the expected
// window geometry the same on every machine.
class SettingsTest : public HomeTest {
 protected:
  SettingsTest() {
    // The geometry rows are worked out from these two numbers, for example 1024 - 630 = 394 for a
    // window pushed back to the right edge, so another size here needs other expectations there.
    SetScreenSizeSource([] { return ScreenSize{1024, 768}; });
  }
  // The source is set through a free function and does not belong to the fixture, so it is cleared
  // here; otherwise the fixed size would carry over into later tests of the same process.
  ~SettingsTest() override { SetScreenSizeSource(nullptr); }

  // The start's settings check over the fixture's documents; the reading
  // font it hands back in `font` when asked.
  bool Check(LogFontRecord* font = nullptr) {
    // Takes the font when the caller did not ask for one, so the check has a record to fill in
    // either case.
    LogFontRecord panels;
    return CheckSettings(config_, {deps_.programDir, &road_, &memory_, font ? font : &panels});
  }

  // Creates the elements on the path when they are missing, so it serves for preparing a document
  // as well as for reading one. A test that an element is absent must call GetElement with false
  // instead.
  XmlConfigElement Element(const char16_t* path) { return config_.GetRoot().GetElement(path, true); }
  int Int(const char16_t* path, const char16_t* name) {
    // No table expects this number, so an attribute that the check did not write fails the
    // comparison instead of passing as 0.
    int v = -12345;
    Element(path).GetInt(name, &v);
    return v;
  }
  std::u16string String(const char16_t* path, const char16_t* name) {
    std::u16string v = u"(missing)";
    Element(path).GetString(name, &v);
    return v;
  }
};

}  // namespace

// Starts from a bare root element, so whatever is read back was put there by the check. The
// centred position comes to (1024 - 600) / 2 = 212 across and (768 - 690) / 2 = 39 down.
TEST_F(SettingsTest, ANewConfigurationGetsEveryDefault) {
  config_.Create(u"LECTAVO");
  ASSERT_TRUE(Check());
  const struct {
    const char16_t *path, *name;
    int value;
  } ints[] = {
      {u"home", u"visibleWindow", 0},
      {u"home", u"stayInTray", 1},
      {u"home", u"startPage", 1},
      {u"sounds", u"on", 1},
      {u"sounds\\breakNotify", u"on", 0},
      {u"synth", u"no", 0},
      {u"synth", u"volume", 100},
      {u"synth", u"speed", 0},
      {u"synth", u"silentMode", 1},
      {u"synth", u"silentShortTime", 500},
      {u"synth", u"silentLongTime", 1500},
      {u"synth\\speak2file", u"divMode", 1},
      {u"synth\\speak2file", u"divTime", 5},
      {u"synth\\speak2file", u"addITunes", 1},
      {u"synth\\speak2file", u"overwrite", 1},
      {u"home\\mainWindow", u"sizeX", 600},
      {u"home\\mainWindow", u"sizeY", 690},
      {u"home\\mainWindow", u"posX", (1024 - 600) / 2},
      {u"home\\mainWindow", u"posY", (768 - 690) / 2},
      {u"home\\mainWindow", u"posZ", 0},
      {u"clipboardMonitor", u"maxQueueLength", 20},
      {u"communication", u"socketPort", 17024},
      {u"bookmarks", u"view", 5},
      {u"font", u"height", -16},
  };
  for (const auto& c : ints)
    EXPECT_EQ(Int(c.path, c.name), c.value) << plat::U16ToUtf8(c.path) << " " << plat::U16ToUtf8(c.name);
  EXPECT_EQ(String(u"synth\\speak2file", u"dictMode"), u"radozo");
  EXPECT_EQ(String(u"communication", u"DDEServiceName"), u"lectavo");
  EXPECT_EQ(String(u"sounds\\infoWnd", u"file"), u"") << "no sound file installed: off, without a name";
  EXPECT_EQ(String(u"font", u"facename"), u"DejaVu Sans");
  const std::u16string dest = String(u"synth\\speak2file", u"destDir");
  EXPECT_EQ(dest, U(dir_ / "documents/Lectavo Podcasts/"));
  EXPECT_TRUE(std::filesystem::is_directory(plat::ToNativePath(dest))) << "the podcasts folder is made";
  EXPECT_TRUE(std::filesystem::is_empty(plat::ToNativePath(dest)))
      << "and nothing is written into the user's folder (no other system's desktop.ini)";
  EXPECT_EQ(road_.copied, 1) << "the speak-to-file settings go to the in-memory document";
}

// A value out of range is replaced by the default, not moved to the nearest limit: volume -1
// becomes 100 rather than 0, and speed 11 becomes 0 rather than 10. The rows sit on both sides of
// the limits, so volume 0 and speed -10 and 10 must survive.
TEST_F(SettingsTest, ValuesOutsideTheirRangesAreReplacedAndGoodOnesKept) {
  const struct {
    const char16_t *path, *name;
    int before, after;
  } cases[] = {
      {u"home", u"visibleWindow", 2, 0},
      {u"home", u"visibleWindow", 1, 1},
      {u"synth", u"volume", 101, 100},
      {u"synth", u"volume", -1, 100},
      {u"synth", u"volume", 0, 0},
      {u"synth", u"speed", -10, -10},
      {u"synth", u"speed", 10, 10},
      {u"synth", u"speed", 11, 0},
      {u"synth", u"no", -3, 0},
      {u"synth", u"no", 7, 7},
      {u"synth\\speak2file", u"divMode", 3, 1},
      {u"synth\\speak2file", u"divTime", -1, 5},
      {u"synth\\speak2file", u"quality", 4, 0},
      {u"synth\\speak2file", u"quality", 3, 3},
      {u"clipboardMonitor", u"maxQueueLength", -1, 20},
      {u"clipboardMonitor", u"maxQueueLength", 0, 0},
  };
  for (const auto& c : cases) {
    // A new document for each row keeps values repaired in one case from influencing the next.
    config_.Create(u"LECTAVO");
    Element(c.path).SetInt(c.name, c.before);
    Check();
    EXPECT_EQ(Int(c.path, c.name), c.after) << plat::U16ToUtf8(c.name) << " " << c.before;
  }
  // The speak-to-file voice follows the checked voice; dictMode keeps an exact spelling only.
  const struct {
    const char16_t* mode;
    const char16_t* after;
  } modes[] = {{u"exact", u"exact"}, {u"radozo", u"radozo"}, {u"Exact", u"radozo"}, {u"", u"radozo"}};
  for (const auto& m : modes) {
    config_.Create(u"LECTAVO");
    // The voice is set on the parent element only, so finding 3 under speak2file shows that the
    // check copied it there.
    Element(u"synth").SetInt(u"no", 3);
    Element(u"synth\\speak2file").SetString(u"dictMode", m.mode);
    Check();
    EXPECT_EQ(String(u"synth\\speak2file", u"dictMode"), m.after) << plat::U16ToUtf8(m.mode);
    EXPECT_EQ(Int(u"synth\\speak2file", u"no"), 3);
  }
  // A tray that is off alone stays off; off together with the taskbar both come back.
  for (const auto& [tray, taskbar, trayAfter, taskbarAfter] :
       {std::tuple{0, 1, 0, 1}, std::tuple{0, 0, 1, 1}}) {
    config_.Create(u"LECTAVO");
    Element(u"home").SetInt(u"stayInTray", tray);
    Element(u"home").SetInt(u"stayInTaskBar", taskbar);
    Check();
    EXPECT_EQ(Int(u"home", u"stayInTray"), trayAfter);
    EXPECT_EQ(Int(u"home", u"stayInTaskBar"), taskbarAfter);
  }
  // Without the root "LECTAVO" nothing is checked.
  config_.Create(u"OTHER");
  EXPECT_FALSE(Check());
  // Looks the element up without creating it; the Element helper would add the very element whose
  // absence is tested.
  EXPECT_FALSE(config_.GetRoot().GetElement(u"synth", false).IsValid());
}

// The sound file must be in place before the check runs, because the check turns the break sound
// on only when it finds the file. Four bytes are enough here: its presence counts, not its
// content.
TEST_F(SettingsTest, TheMainWindowIsKeptOnTheScreenAndSoundsFoundInstalled) {
  plat::MakeDirs(plat::JoinPath(deps_.programDir, "media"));
  plat::test::WriteFileBytes(plat::JoinPath(deps_.programDir, "media/knocking_6.wav"), "RIFF");
  const struct {
    int sizeX, posX;
    int sizeXAfter, posXAfter;
  } cases[] = {
      {500, 10, 630, 10},     // below the smallest width
      {630, 5000, 630, 394},  // right of the screen: at its right edge
      {2000, -5, 1024, 0},    // wider than the screen, left of it
  };
  // Width is settled before position: 5000 is brought back to 1024 - 630 = 394 using the corrected
  // width. The document of the last round stays in place, and the sound assertions after the loop
  // read that one.
  for (const auto& c : cases) {
    config_.Create(u"LECTAVO");
    Element(u"home\\mainWindow").SetInt(u"sizeX", c.sizeX);
    Element(u"home\\mainWindow").SetInt(u"posX", c.posX);
    Check();
    EXPECT_EQ(Int(u"home\\mainWindow", u"sizeX"), c.sizeXAfter) << c.sizeX;
    EXPECT_EQ(Int(u"home\\mainWindow", u"posX"), c.posXAfter) << c.posX;
  }
  EXPECT_EQ(Int(u"sounds\\breakNotify", u"on"), 1);
  EXPECT_EQ(String(u"sounds\\breakNotify", u"file"),
            U(plat::JoinPath(deps_.programDir, "media/knocking_6.wav")));
}

// The font is taken as a whole or not at all: a complete element reaches the panels unchanged,
// while a single missing attribute brings back the default record.
TEST_F(SettingsTest, ACompleteFontReachesThePanelsAndAnIncompleteOneIsRewritten) {
  config_.Create(u"LECTAVO");
  const XmlConfigElement font = Element(u"font");
  LogFontRecord serif;
  serif.facename = u"DejaVu Serif";
  serif.height = -20;
  serif.weight = 700;
  home::WriteFontElement(font, serif);
  LogFontRecord panels;
  Check(&panels);
  EXPECT_EQ(panels, serif);
  // The start hands it to the panels.
  Start();
  EXPECT_EQ(Tabs().GetPanelsFont(), serif);
  // The dialog goes before the element is damaged, so only the check called below works on it.
  dlg_.reset();

  // Only quality is missing, yet the height of -30 is given up as well, and both attributes are
  // written anew from the default record.
  font.RemoveAttribute(u"quality");
  font.SetInt(u"height", -30);
  LogFontRecord other;
  Check(&other);
  EXPECT_EQ(other, LogFontRecord());
  EXPECT_EQ(Int(u"font", u"height"), LogFontRecord().height);
  EXPECT_EQ(Int(u"font", u"quality"), 0);
}

// Widths belong to positions in the sequence, not to band numbers. In the first case band 2 comes
// first and gets 100, band 1 gets 0, band 4 gets 50, and band 3 has no width left and gets 0. A
// repeated band discards the saved widths along with the order.
TEST_F(SettingsTest, TheToolbarLayoutOrdersTheBandsAsSaved) {
  const struct {
    const char16_t *types, *widths;
    std::array<int, 4> ids, sizes;
  } cases[] = {
      {u"2;1;4;3", u"100;0;50", {2, 1, 4, 3}, {100, 0, 50, 0}},
      {u"1;1;2;3", u"1;2;3;4", {1, 2, 3, 4}, {300, 120, 120, 220}},  // a band twice: the default order
      {u"3", u"80", {3, 1, 2, 4}, {80, 0, 0, 0}},  // missing bands in ascending order, hidden
  };
  for (const auto& c : cases) {
    // These local dialogs are never started; the layout is applied straight from the
    // configuration.
    CKalemoHomeDlg dlg(deps_);
    const XmlConfigElement bar = Element(u"home\\mainWindow\\toolBar");
    bar.SetString(u"typeSequence", c.types);
    bar.SetString(u"widthSequence", c.widths);
    bar.SetInt(u"iconsPlusText", 0);
    dlg.Faces().ApplyToolbarLayout();
    std::array<int, 4> ids{}, sizes{};
    ASSERT_TRUE(dlg.Faces().Main().GetBarLayout(ids.data(), sizes.data()));
    EXPECT_EQ(ids, c.ids) << plat::U16ToUtf8(c.types);
    EXPECT_EQ(sizes, c.sizes) << plat::U16ToUtf8(c.types);
    EXPECT_EQ(dlg.Faces().Main().GetButtonsBarStyle(), 2) << "icons only";
    // What is saved is read back the same.
    dlg.Faces().SaveToolbarLayout();
    std::u16string saved;
    bar.GetString(u"typeSequence", &saved);
    // A second dialog knows only what the first one saved in the shared configuration, so equal
    // arrays show that order and widths, including the zeros of hidden bands, survive the round
    // trip.
    CKalemoHomeDlg again(deps_);
    again.Faces().ApplyToolbarLayout();
    std::array<int, 4> ids2{}, sizes2{};
    again.Faces().Main().GetBarLayout(ids2.data(), sizes2.data());
    EXPECT_EQ(ids2, ids);
    EXPECT_EQ(sizes2, sizes);
  }
}
