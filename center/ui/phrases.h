// The phrase names the control center asks the translation dictionary for,
// in one place. Every selectable language of the resource libraries holds a
// text for each of them.
#pragma once

#include <array>

namespace center::phrases {

// The string is the key to look up; the constant's own name plays no part in it, so a changed
// string must also change in the dictionaries. Being inline constexpr, each pointer is a single
// object across all sources that include this header.
inline constexpr const char16_t* kCommonKalemo = u"Common.Kalemo";
inline constexpr const char16_t* kCommonKalemoCenter = u"Common.KalemoRerizadOdizuz";
// This name is also the beginning of the next one, "Links.Kalemo.Voices". They are two separate
// phrases, so names have to be compared whole and not by prefix.
inline constexpr const char16_t* kLinksKalemo = u"Links.Kalemo";
inline constexpr const char16_t* kLinksKalemoVoices = u"Links.Kalemo.Voices";
inline constexpr const char16_t* kLinksUpdateService = u"Links.UpdateService";
// The constant's prefix does not tell the group of the name: this one and the next two lie under
// "ProductUpdatesForm.", while kUpdatesInstallFailed, kUpdatesRetry and kUpdatesCancel lie under
// "RerizadOdizuzForm.Updates.".
inline constexpr const char16_t* kUpdatesFinish = u"ProductUpdatesForm.Finish";
inline constexpr const char16_t* kUpdatesInstall = u"ProductUpdatesForm.Install";
// Has an "UpdateStatus" part like the kStatus names, but under the other form, so a prefix search
// for "RerizadOdizuzForm.UpdateStatus." does not find it.
inline constexpr const char16_t* kUpdatesDone = u"ProductUpdatesForm.UpdateStatus.Done";
inline constexpr const char16_t* kStatusChecking = u"RerizadOdizuzForm.UpdateStatus.CheckingForTheUpdates";
inline constexpr const char16_t* kStatusClickToCheck = u"RerizadOdizuzForm.UpdateStatus.ClickToCheckUpdates";
inline constexpr const char16_t* kStatusClickToExecute =
    u"RerizadOdizuzForm.UpdateStatus.ClickToExecuteAgreement";
inline constexpr const char16_t* kStatusDownloading = u"RerizadOdizuzForm.UpdateStatus.Downloading";
inline constexpr const char16_t* kStatusExecuting = u"RerizadOdizuzForm.UpdateStatus.ExecutingBinaries";
// The general failure and the connection failure are separate phrases, here as well as in the
// tray's pair kTrayFailed and kTrayFailedConnection.
inline constexpr const char16_t* kStatusFailed = u"RerizadOdizuzForm.UpdateStatus.UpdateFailed";
inline constexpr const char16_t* kStatusFailedConnection =
    u"RerizadOdizuzForm.UpdateStatus.UpdateFailedDueToConnectionProblems";
inline constexpr const char16_t* kStatusAvailable = u"RerizadOdizuzForm.UpdateStatus.UpdatesAvailable";
inline constexpr const char16_t* kStatusUnavailable = u"RerizadOdizuzForm.UpdateStatus.UpdatesUnavailable";
// Three names end in "TooLarge": this one, kStatusInstallerTooLarge and kDownloadFailureTooLarge.
// Each is a key of its own, so a text changed for one leaves the others as they are.
inline constexpr const char16_t* kStatusReplyTooLarge = u"RerizadOdizuzForm.UpdateStatus.ReplyTooLarge";
inline constexpr const char16_t* kStatusTooSlow = u"RerizadOdizuzForm.UpdateStatus.TooSlow";
inline constexpr const char16_t* kStatusInsecureInstaller =
    u"RerizadOdizuzForm.UpdateStatus.InsecureInstaller";
inline constexpr const char16_t* kStatusInstallerTooLarge =
    u"RerizadOdizuzForm.UpdateStatus.InstallerTooLarge";
// "%1" stands for the product's name.
inline constexpr const char16_t* kStatusDownloadFailed = u"RerizadOdizuzForm.UpdateStatus.DownloadFailed";
// The names from here to kDownloadFailureFileError share the group "DownloadFailure", apart from
// the "UpdateStatus" group that holds kStatusDownloadFailed.
inline constexpr const char16_t* kDownloadFailureConnection = u"RerizadOdizuzForm.DownloadFailure.Connection";
inline constexpr const char16_t* kDownloadFailureTooLarge = u"RerizadOdizuzForm.DownloadFailure.TooLarge";
inline constexpr const char16_t* kDownloadFailureNoSpace = u"RerizadOdizuzForm.DownloadFailure.NoSpace";
inline constexpr const char16_t* kDownloadFailureNotSecure = u"RerizadOdizuzForm.DownloadFailure.NotSecure";
inline constexpr const char16_t* kDownloadFailureChecksum = u"RerizadOdizuzForm.DownloadFailure.Checksum";
inline constexpr const char16_t* kDownloadFailureFileError = u"RerizadOdizuzForm.DownloadFailure.FileError";
// "%1" stands for the product's name.
inline constexpr const char16_t* kUpdatesInstallFailed = u"RerizadOdizuzForm.Updates.InstallFailed";
inline constexpr const char16_t* kUpdatesRetry = u"RerizadOdizuzForm.Updates.Retry";
inline constexpr const char16_t* kUpdatesCancel = u"RerizadOdizuzForm.Updates.Cancel";
inline constexpr const char16_t* kVoicesNone = u"RerizadOdizuzForm.VoiceStatus.NoVoices";
inline constexpr const char16_t* kVoicesVisitMakerSite = u"RerizadOdizuzForm.VoiceStatus.VisitMakerSite";
inline constexpr const char16_t* kVoicesInstalled = u"RerizadOdizuzForm.VoiceStatus.VoicesInstalled";
inline constexpr const char16_t* kTrayQuitPrompt = u"Tray.Menu.QuitPrompt";
// Message and title are two keys, so a notice that shows both takes two lookups;
// kTrayAvailableMessage and kTrayAvailableTitle are split the same way.
inline constexpr const char16_t* kTrayNoUpdatesMessage = u"Tray.NoUpdatesAvailable.Message";
inline constexpr const char16_t* kTrayNoUpdatesTitle = u"Tray.NoUpdatesAvailable.Title";
inline constexpr const char16_t* kTrayTooltip = u"Tray.Tooltip";
// A single key without a message and title pair, unlike the names for available and missing
// updates.
inline constexpr const char16_t* kTrayFailed = u"Tray.UpdateFailed";
inline constexpr const char16_t* kTrayFailedConnection = u"Tray.UpdateFailedDueToConnectionProblems";
inline constexpr const char16_t* kTrayAvailableMessage = u"Tray.UpdatesAvailable.Message";
inline constexpr const char16_t* kTrayAvailableTitle = u"Tray.UpdatesAvailable.Title";

// The element type and the length are deduced from the list, so a further name needs no count
// changed, but a constant is part of the array only if it is listed here. The order is not that of
// the declarations: kStatusReplyTooLarge, for one, comes after the tray names. The elements are
// pointers, so == between them compares addresses; comparing texts needs a string view.
inline constexpr std::array kAll = {
    kCommonKalemo,
    kCommonKalemoCenter,
    kLinksKalemo,
    kLinksKalemoVoices,
    kLinksUpdateService,
    kUpdatesFinish,
    kUpdatesInstall,
    kUpdatesDone,
    kStatusChecking,
    kStatusClickToCheck,
    kStatusClickToExecute,
    kStatusDownloading,
    kStatusExecuting,
    kStatusFailed,
    kStatusFailedConnection,
    kStatusAvailable,
    kStatusUnavailable,
    kVoicesNone,
    kTrayQuitPrompt,
    kTrayNoUpdatesMessage,
    kTrayNoUpdatesTitle,
    kTrayTooltip,
    kTrayFailed,
    kTrayFailedConnection,
    kTrayAvailableMessage,
    kTrayAvailableTitle,
    kStatusReplyTooLarge,
    kStatusTooSlow,
    kStatusInsecureInstaller,
    kStatusInstallerTooLarge,
    kStatusDownloadFailed,
    kDownloadFailureConnection,
    kDownloadFailureTooLarge,
    kDownloadFailureNoSpace,
    kDownloadFailureNotSecure,
    kDownloadFailureChecksum,
    kDownloadFailureFileError,
    kUpdatesInstallFailed,
    kUpdatesRetry,
    kUpdatesCancel,
};

}  // namespace center::phrases
