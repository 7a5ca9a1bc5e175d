#pragma once
// The one table of words that name this desktop's facilities in user texts:
// the keyring, the user's password asked by polkit's authentication agent,
// the file manager, this computer, the system itself, the desktop's calendars.
// Every text that names one builds it from here (the automation tool list's
// descriptions too, through its generator), so a word changes in one place
// and a scan can tell when a text spells one out by itself. The generator
// reads each word as quoted literals and names joined with `+`.
#include <string>

namespace velmar::platform_words {

// Strings, not views, so texts can be joined with `+`; texts defined after
// this header in the same file are initialised after these.
inline const std::string kFileManager = "file manager";
inline const std::string kComputer = "computer";
inline const std::string kThisComputer = "this " + kComputer;
inline const std::string kThisComputerAtStart = "This " + kComputer;
inline const std::string kYourPassword = "your password";
inline const std::string kPasswordConfirmation = "Password confirmation";
inline const std::string kTheSystem = "the system";
inline const std::string kTheSystemAtStart = "The system";
inline const std::string kKeyring = "keyring";
inline const std::string kKeyringServices = "a Secret Service such as GNOME Keyring or KWallet";
// The cloud status's name for the secret store a credential came from: a
// value of the answer's format, which the page reads, never shown as it is.
inline const std::string kCredentialStorageValue = "keychain";
// The desktop as the owner of the installed applications.
inline const std::string kTheDesktopAtStart = "The desktop";
// The calendars of the desktop's data server, which the Planner's own dates never touch.
inline const std::string kDesktopCalendar = "desktop calendar";
// Why the bubble's menu greys "Hide in Screen Recordings": X11 gives a
// window no way to stay out of another program's capture.
inline const std::string kRecordingsSeeEveryWindow =
    "This desktop lets screen recordings capture every window, so the bubble cannot be left out.";

}  // namespace velmar::platform_words
