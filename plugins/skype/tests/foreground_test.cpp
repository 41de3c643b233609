// The title of the window in front, read from a private X server whose root
// properties the test sets itself, and short mode reading it.
#include "plugins/skype/foreground_title.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>

#include "platform/testing/x_server.h"
#include "platform/text.h"
#include "plugins/skype/announcer.h"
#include "plugins/skype/tests/recording_host.h"

namespace callumo {
namespace {

// A client of the display that makes windows and sets the properties a
// window manager would.
class Desktop {
 public:
  Desktop() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Desktop() { xcb_disconnect(c_); }
  bool Ok() const { return !xcb_connection_has_error(c_); }

  xcb_window_t Window(const std::string& title) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                        uint32_t(title.size()), title.data());
    xcb_flush(c_);
    return w;
  }
  void Activate(xcb_window_t w) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &w);
    xcb_aux_sync();
  }
  void Destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_aux_sync();
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  // A round trip: everything sent before has been done.
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_window_t root_;
};

TEST(ForegroundTitle, ReadFromTheRootWindowsActiveWindow) {
  {
    plat::test::ScopedEnv none("DISPLAY", "");
    std::u16string title;
    EXPECT_FALSE(ReadForegroundTitle(&title)) << "no display";
  }
  if (!plat::test::XvfbServer::Available()) GTEST_SKIP() << "no Xvfb";
  plat::test::XvfbServer x;
  ASSERT_FALSE(x.display().empty());
  Desktop desktop;
  ASSERT_TRUE(desktop.Ok());
  std::u16string title;
  EXPECT_FALSE(ReadForegroundTitle(&title)) << "no active window yet";
  const xcb_window_t chat = desktop.Window("Łucja Żak - Skype™");
  desktop.Activate(chat);
  ASSERT_TRUE(ReadForegroundTitle(&title));
  EXPECT_EQ(plat::U16ToUtf8(title), "Łucja Żak - Skype™");
  const xcb_window_t other = desktop.Window("Notatki");
  desktop.Activate(other);
  ASSERT_TRUE(ReadForegroundTitle(&title));
  EXPECT_EQ(plat::U16ToUtf8(title), "Notatki");
  // A window gone while it is still named active: no title, no harm.
  desktop.Destroy(other);
  EXPECT_FALSE(ReadForegroundTitle(&title));

  // Short mode reads the chat window's title.
  desktop.Activate(chat);
  ConfigStore config;
  test::RecordingHost host;
  SpeechQueue queue(host);
  CallRegistry calls;
  CSkypeAnnouncer a(config, queue, calls, host, &ReadForegroundTitle, nullptr);
  a.OnMessageStatus({4, u"Cześć", {u"lucja", u"", u"Łucja Żak"}}, 2);
  a.OnMessageStatus({4, u"Hej", {u"ola", u"", u"Ola"}}, 2);
  EXPECT_EQ(host.Log("speak: "), (std::vector<std::string>{"speak: Cześć", "speak: Ola says: Hej"}));
}

}  // namespace
}  // namespace callumo
