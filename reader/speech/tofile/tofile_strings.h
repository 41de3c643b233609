// Language strings and dialog numbers of speak-to-file, by their numbers in
// the language packs.
#pragma once

namespace tofile {

// Status texts of a job.
constexpr int kStrLoadingVoice = 513;
constexpr int kStrVoiceFailed = 514;
constexpr int kStrSplitting = 515;
constexpr int kStrStopped = 516;
constexpr int kStrFinished = 517;
constexpr int kStrConverting = 518;
constexpr int kStrProgressPrefix = 519;
constexpr int kStrWaiting = 520;
constexpr int kStrOutputFailed = 543;
constexpr int kStrSourceFailed = 544;
constexpr int kStrSubfolderFailed = 545;
constexpr int kStrNoDestination = 560;
constexpr int kStrNoConverter = 566;
constexpr int kStrSentenceFailed = 568;
constexpr int kStrNothingSpoken = 862;
constexpr int kStrOutputNameTooLong = 869;
constexpr int kStrOutputNameSlash = 870;
constexpr int kStrOutputNameControl = 871;

// The description of a job (its row's tooltip) and its pieces.
constexpr int kStrDescription = 546;
constexpr int kStrDivNone = 547;
constexpr int kStrDivParagraphs = 548;
constexpr int kStrDivMinutes = 553;
constexpr int kStrQualityHigh = 554;
constexpr int kStrQualityMedium = 555;
constexpr int kStrQualityLow = 556;
constexpr int kStrPauseNone = 557;
constexpr int kStrPauseShort = 559;
constexpr int kStrPauseLong = 561;
constexpr int kStrDictRadozo = 562;
constexpr int kStrDictExact = 563;
constexpr int kStrYes = 564;
constexpr int kStrNo = 565;

// Questions and warnings.
constexpr int kStrWarningCaption = 279;
constexpr int kStrReplaceFile = 541;
constexpr int kStrReplaceTask = 572;
// The same question about a job that has already saved its files.
constexpr int kStrSaveTaskAgain = 575;
constexpr int kStrBadNameCaption = 534;
constexpr int kStrBadNameCharacter = 550;

// The finish popup.
constexpr int kStrPopupTitle = 551;
constexpr int kStrPopupContent = 552;
constexpr int kStrPopupReadText = 558;
constexpr int kStrMonitorTitle = 489;

// The settings dialog.
constexpr int kDlgSettings = 1248;
constexpr int kStrSettingsTitle = 567;

// The picture put into MP3 files (png/432.png of the language packs).
constexpr int kPngCoverPicture = 432;

}  // namespace tofile
