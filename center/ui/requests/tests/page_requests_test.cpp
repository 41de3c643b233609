// A form's submission sent to the local HTTPS server with the framework's download task; the
// server's HTML answer replaces the page.
#include "center/ui/requests/page_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "center/app/framework/file_download_task.h"
#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"
#include "platform/testing/handoff.h"
#include "platform/testing/local_https.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace {

using htmlayout::dom::element;

TEST(PageRequestsEncoding, NamesAndValuesArePercentEncodedFromUtf8) {
  const REQUEST_PARAM params[] = {{u"a b", u"x&y=z"}, {u"name", u"\u00e9t\u00e9 100%"}, {u"empty", u""}};
  // In UTF-8 U+00E9 is the two bytes C3 A9, hence "%C3%A9". The "&" and "=" inside a value become
  // "%26" and "%3D", so they cannot be taken for separators, and an empty value keeps its "=".
  EXPECT_EQ(center::PageRequests::encode(params, 3), "a+b=x%26y%3Dz&name=%C3%A9t%C3%A9+100%25&empty=");
  // With a count of 0 the loop never runs, so the null array is not read.
  EXPECT_EQ(center::PageRequests::encode(nullptr, 0), "");
}

using plat::test::Handoff;

// Connects a real view to the requests under test. Answers go into handoff_ from the transfer's
// thread, and the test runs them itself on the thread that owns the view.
class FormSubmission : public ::testing::Test {
 protected:
  void SetUp() override {
    center::DownloadSettings settings;
    // Downloads verify certificates, so the local server's own authority has to be known before a
    // request is made.
    settings.caFile = server_.CaFile();
    center::FileDownloadTask::setSettings(settings);
    view_ = HTMLayoutCreateView();
    HTMLayoutSetCallback(view_, &FormSubmission::on_notify, this);
  }
  void TearDown() override {
    HTMLayoutDestroyView(view_);
    // The settings are shared by all download tasks, so the defaults are put back for the tests
    // that follow.
    center::FileDownloadTask::setSettings(center::DownloadSettings());
    // requests_ still exists here, so an element it failed to release shows up in the count.
    EXPECT_EQ(HTMLayoutUsesHeld(), uses_before_);
  }
  static uintptr_t on_notify(NMHL_HEADER* rec, void* param) {
    auto* self = static_cast<FormSubmission*>(param);
    if (rec->code == HLN_ATTACH_BEHAVIOR)
      htmlayout::attach_behavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(rec));
    // Gets every record; handle() itself ignores those that are not HTTP requests.
    self->requests_.handle(rec);
    return 0;
  }
  void open(const std::string& method) {
    // The action already has a query, so a GET must append its fields with "&" rather than "?". It
    // is also relative and resolves against the base address given below.
    const std::string page =
        "<html><head><style>.f { behavior: form }</style></head><body>"
        "<div id=f class=f action=\"/form-echo?from=page\" method=" +
        method +
        "><input name=who value=\"Ann & Bob\"><input type=checkbox name=ok checked>"
        "<button id=go type=submit>send</button></div></body></html>";
    const std::u16string base = plat::U16(server_.Url("/pages/form.html"));
    ASSERT_TRUE(
        HTMLayoutLoadHtmlEx(view_, reinterpret_cast<const uint8_t*>(page.data()), page.size(), base.c_str()));
  }
  element find(const char* css) {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(view_, &root);
    return element(root).find_first("%s", css);
  }
  std::string text(const char* css) { return plat::U16ToUtf8(find(css).text()); }

  plat::test::ScratchFolder scratch_;
  plat::test::LocalHttpsServer server_{scratch_.path() + "/server"};
  Handoff handoff_;
  // Declared after handoff_ and therefore destroyed before it: a transfer that is still ending can
  // push into a live queue.
  center::PageRequests requests_{[this](std::function<void()> fn) { handoff_.push(std::move(fn)); }};
  HLVIEW view_ = nullptr;
  // Taken while the fixture is constructed, before SetUp creates the view.
  size_t uses_before_ = HTMLayoutUsesHeld();
};

TEST_F(FormSubmission, AGetCarriesTheFieldsInTheQueryAndTheAnswerReplacesThePage) {
  open("get");
  EXPECT_TRUE(find("#go").send_event(BUTTON_CLICK));
  // Waits for the answer's function and runs it on this thread; until then the page is unchanged.
  ASSERT_TRUE(handoff_.run_one(plat::test::kEventDeadline));
  EXPECT_EQ(text("#method"), "GET");
  EXPECT_EQ(text("#query"), "from=page&ok=true&who=Ann+%26+Bob");
  EXPECT_EQ(text("#body"), "");
  // The old button went with the page that the answer replaced.
  EXPECT_FALSE(find("#go").is_valid());
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(view_, &root);
  EXPECT_TRUE(element(root).get_state(STATE_FOCUS));
}

TEST_F(FormSubmission, APostCarriesTheFieldsInTheBody) {
  open("POST");
  EXPECT_TRUE(find("#go").send_event(BUTTON_CLICK));
  ASSERT_TRUE(handoff_.run_one(plat::test::kEventDeadline));
  EXPECT_EQ(text("#method"), "POST");
  // The action's own query stays in the address; only the fields move to the body.
  EXPECT_EQ(text("#query"), "from=page");
  EXPECT_EQ(text("#body"), "ok=true&who=Ann+%26+Bob");
}

TEST_F(FormSubmission, AFailedRequestLeavesThePageAsItWas) {
  open("get");
  find("#f").set_attribute("action", u"/status/500/x");
  EXPECT_TRUE(find("#go").send_event(BUTTON_CLICK));
  // A failed transfer delivers a function too: it logs a warning and releases the element without
  // passing any data on.
  ASSERT_TRUE(handoff_.run_one(plat::test::kEventDeadline));
  EXPECT_TRUE(find("#go").is_valid());
}

// A window closed while its page's request gets no answer (a server that stalls): closing cancels
// the transfer and waits for its thread, the element the request held is released, and nothing is
// handed to the closed window. The server stays silent, and the stall rule waits, for longer than
// the close waits for the transfer: only the cancel ends it in time.
TEST_F(FormSubmission, ClosingWhileARequestStallsCancelsItAndReleasesItsElement) {
  // Starts from the current settings to keep the authority file set in SetUp.
  center::DownloadSettings patient = center::FileDownloadTask::settings();
  patient.stallSeconds = 2 * plat::test::kEventDeadline.count();
  center::FileDownloadTask::setSettings(patient);
  open("get");
  { std::ofstream(server_.Root() + "/answer.html") << "<html><body>late</body></html>"; }
  // A separate object, so that the test can destroy it while the view lives on.
  auto requests = std::make_unique<center::PageRequests>(
      [this](std::function<void()> fn) { handoff_.push(fn); }, plat::test::kEventDeadline);
  const REQUEST_PARAM param{u"who", u"Ann"};
  const std::u16string uri = plat::U16(server_.Url("/stall/answer.html"));
  NMHL_HTTP_REQUEST request{};
  request.hdr.code = HLN_HTTP_REQUEST;
  request.uri = uri.c_str();
  request.requestType = GET_ASYNC;
  request.params = &param;
  request.paramCount = 1;
  // Without a principal, handle() would return true and send nothing.
  request.principal = find("#f");
  ASSERT_TRUE(requests->handle(&request.hdr));
  EXPECT_GT(HTMLayoutUsesHeld(), uses_before_) << "held while the answer is awaited";
  // The server has the request before the window closes.
  ASSERT_TRUE(
      plat::test::Until([&] { return server_.Requests().find("/stall/answer.html") != std::string::npos; }));
  // Must begin before the reset, since the destructor writes the warning looked for here.
  plat::test::LogCapture log;
  requests.reset();
  EXPECT_TRUE(log.Lines("page: a page's request still runs").empty())
      << "the stalled transfer was not cancelled";
  EXPECT_EQ(HTMLayoutUsesHeld(), uses_before_);
  // No wait is needed: the destructor has already waited for the transfer's thread, so nothing can
  // arrive later.
  EXPECT_FALSE(handoff_.run_one(std::chrono::seconds(0))) << "nothing reaches the closed window";
  EXPECT_EQ(text("body"), "send") << "the page is as it was";
}

}  // namespace
