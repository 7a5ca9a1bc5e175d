// The main window's entry: only what must come first, so the page reaches the
// core as soon as its script runs. The frame and its views (most of the
// interface's code) load meanwhile, preloaded by the page, and mount next.
import { cancelContextMenu } from "./app/contextMenu";
import { installRuntimeErrorReporting, renderThrewReport, reportRuntimeError } from "./app/runtimeErrorStrip";
import { beginStartupReads } from "./app/startupReads";
import { nativeClient } from "./platform/native";
// Not the theme barrel: the entry runs before React has loaded.
import { applyStoredTheme } from "./model/theme/storedTheme";

installRuntimeErrorReporting();
// Before anything renders, so the first paint already has the remembered theme.
applyStoredTheme();
cancelContextMenu();

// Lets a release check see that the packaged interface reached the native side;
// its answer does not matter to the page.
nativeClient.invoke("release_smoke_probe").catch((error: unknown) => console.error("Velmar release smoke probe failed", error));

// The saved state is read while the frame's code loads.
beginStartupReads(nativeClient);

import("./app/mainPage")
  .then(({ mountMainPage }) => mountMainPage())
  .catch((error: unknown) => reportRuntimeError(renderThrewReport(error)));
