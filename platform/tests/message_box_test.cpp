/*
 * Settles how a message box gets its result without a user: an answer from LECTAVO_ANSWERS comes
 * first, then the presenter, then the box's default button. Each test fixes the variable through
 * ScopedEnv and reads the captured stderr to see which of these decided. The presenter outlives a
 * single call, so a test that sets one clears it again.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch.h"

using namespace plat;
using plat::test::ScopedEnv;

TEST(MessageBoxPolicy, AnswersByIdWithWildcardAndLogsEachBox) {
  // The spaces around "300 : no ," must not matter. Box 12 has no entry of its own and falls to
  // the wildcard.
  ScopedEnv answers("LECTAVO_ANSWERS", "265:yes, 300 : no ,*:ok");
  SetMessageBoxPresenter([](const MessageBoxRequest&) -> int {
    ADD_FAILURE() << "the policy must answer before any presenter";
    return IDCANCEL;
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(u"Zapisać?", u"Lectavo", MB_YESNO | MB_ICONQUESTION, 265), IDYES);
  EXPECT_EQ(MessageBox(u"Usunąć?", u"Lectavo", MB_YESNOCANCEL, 300), IDNO);
  EXPECT_EQ(MessageBox(u"Błąd", u"Lectavo", MB_OK | MB_ICONERROR, 12), IDOK);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("message box 265 \"Lectavo\" \"Zapisać?\": yes"), std::string::npos) << log;
  EXPECT_NE(log.find("message box 300 \"Lectavo\" \"Usunąć?\": no"), std::string::npos) << log;
  EXPECT_NE(log.find("message box 12 \"Lectavo\" \"Błąd\": ok"), std::string::npos) << log;
  SetMessageBoxPresenter({});
}

TEST(MessageBoxPolicy, AnAnswerWithoutSuchAButtonTakesTheDefault) {
  ScopedEnv answers("LECTAVO_ANSWERS", "*:yes");
  testing::internal::CaptureStderr();
  // An OK/Cancel box cannot return yes, so the wildcard's answer is given up for the second
  // button, which MB_DEFBUTTON2 makes the default.
  EXPECT_EQ(MessageBox(u"x", u"c", MB_OKCANCEL | MB_DEFBUTTON2, 1), IDCANCEL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a button"), std::string::npos);
}

TEST(MessageBoxPolicy, WithoutPolicyThePresenterDecides) {
  ScopedEnv answers("LECTAVO_ANSWERS", nullptr);
  int seenId = 0;
  SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
    seenId = r.textId;
    return IDRETRY;
  });
  EXPECT_EQ(MessageBox(u"x", u"c", MB_RETRYCANCEL, 77), IDRETRY);
  EXPECT_EQ(seenId, 77);
  SetMessageBoxPresenter({});
  // With neither policy nor presenter left, the default button answers: the second of Yes and No.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(u"x", u"c", MB_YESNO | MB_DEFBUTTON2, 78), IDNO);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
}

TEST(MessageBoxPolicy, ButtonSets) {
  EXPECT_EQ(ButtonsOf(MB_ABORTRETRYIGNORE), (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));
  EXPECT_EQ(DefaultButtonOf(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  // A third default button does not exist in a box with one, so the choice falls back to OK.
  EXPECT_EQ(DefaultButtonOf(MB_OK | MB_DEFBUTTON3), IDOK);
  EXPECT_EQ(ResultOfAnswer("Yes"), IDYES);
  EXPECT_EQ(ResultOfAnswer("maybe"), 0);
  // The first of two entries for one id wins, and an id without entry or wildcard gives nullopt.
  ScopedEnv answers("LECTAVO_ANSWERS", "5:retry,5:ok");
  EXPECT_EQ(HeadlessAnswer(5), "retry");
  EXPECT_EQ(HeadlessAnswer(6), std::nullopt);
}
