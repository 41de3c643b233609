// The update dialog's logic: the progress text and bar of a download (also
// of sizes past 2 GB and without a size), and what the dialog shows of the
// service's offer.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "reader/windows/autoupdate.h"

TEST(UpdateProgress, TextAndBarTable) {
  const std::u16string format = u"%d.%d%% (%d KB of %d KB)", unknown = u"%d KB";
  const struct {
    long long downloaded, size;
    const char16_t* text;
    int permille;
  } cases[] = {
      {0, 2048, u"0.0% (0 KB of 2 KB)", 0},
      {1023, 2048, u"49.9% (0 KB of 2 KB)", 499},
      {1024, 2048, u"50.0% (1 KB of 2 KB)", 500},
      {2048, 2048, u"100.0% (2 KB of 2 KB)", 1000},
      // Beyond 2 GB the shares are still right (64-bit arithmetic).
      {3000000000LL, 4000000000LL, u"75.0% (2929687 KB of 3906250 KB)", 750},
      {1, 3, u"33.3% (0 KB of 0 KB)", 333},
      // No size announced: no division, the bar stays at its start.
      {5120, 0, u"5 KB", 0},
      // More than announced (the download then fails): the bar stops at its end.
      {4096, 2048, u"200.0% (4 KB of 2 KB)", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.downloaded);
    EXPECT_EQ(UpdateProgressText(format, unknown, c.downloaded, c.size), c.text);
    EXPECT_EQ(UpdateProgressPermille(c.downloaded, c.size), c.permille);
  }
}

TEST(UpdateDialogModel, OfferedTextShowsTheReasonOnlyWhenForced) {
  const struct {
    const char* go;
    const char16_t* offered;
  } cases[] = {
      {"<goUpdate on=\"1\" reason=\"security fix\"/>", u"1.6.0 (security fix)"},
      {"<goUpdate on=\"0\" reason=\"security fix\"/>", u"1.6.0"},
      {"<goUpdate on=\"1\"/>", u"1.6.0"},
      {"", u"1.6.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    UpdateJob job;
    ASSERT_TRUE(job.ParseReply(std::string("<u><KALEMO_HOME><v ver=\"1.6.0\" size=\"900\"/>") + c.go +
                               "</KALEMO_HOME></u>"));
    CAutoupdateModel model(&job, "/nonexistent");
    EXPECT_EQ(model.OfferedText(), c.offered);
    EXPECT_EQ(model.InstalledVersion(), u"1.5.1");
    EXPECT_EQ(model.Poll(), 0) << "nothing ends before the download began";
  }
}

TEST(UpdateDialogModel, ADownloadThatCannotStartEndsTheDialogAsFailed) {
  UpdateJob job;
  ASSERT_TRUE(job.ParseReply("<u><KALEMO_HOME><v ver=\"1.6.0\" size=\"900\"/></KALEMO_HOME></u>"));
  CAutoupdateModel model(&job, "/nonexistent");
  model.StartDownload();
  EXPECT_TRUE(model.IsDownloading());
  EXPECT_EQ(model.SetupSize(), 900);
  EXPECT_EQ(model.Poll(), kUpdateDialogFailed) << "no address: the dialog does not wait for nothing";
  EXPECT_EQ(model.Cancel(), kUpdateDialogLater);
}
