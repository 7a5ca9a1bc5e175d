// The one table of words that name this desktop's facilities in user texts:
// the keyring, the user's password asked by polkit's authentication agent,
// the file manager, this computer, the desktop's settings. Every text that
// names one builds it from here, so a word changes in one place and a scan
// can tell when a text spells one out by itself.

export const platformWords = {
  /** The desktop's file manager, where the user shows and moves files outside the app. */
  fileManager: "file manager",
  /** The machine the app runs on, as in "another computer". */
  computer: "computer",
  thisComputer: "this computer",
  thisComputerAtStart: "This computer",
  /** The user's own password, asked by the session's authentication agent. */
  yourPassword: "your password",
  passwordConfirmation: "Password confirmation",
  /** The Secret Service keyring that keeps the app's secrets. */
  keyring: "keyring",
  /** The app as it runs here, beside the desktop's services, where the Mac's texts name its system. */
  desktopApp: "desktop app",
  /** The desktop's own settings, and the desktop itself as what claims a shortcut. */
  systemSettings: "Settings",
  theDesktop: "The desktop",
  /** The system the app runs on, where the Mac's texts name theirs. */
  desktopSystem: "Linux",
  /** The desktop's speech voice that reads walkthrough steps aloud. */
  localVoice: "installed system voice",
  /** The application the desktop opens a file type with, as a choice beside the installed ones. */
  desktopDefaultApp: "Desktop default",
} as const;
