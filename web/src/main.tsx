import { AppFrame } from "./app/AppFrame";
import { ErrorBoundary } from "./app/ErrorBoundary";
import { installRuntimeErrorReporting, renderThrewReport, reportRuntimeError } from "./app/runtimeErrorStrip";
import { cancelContextMenu, mountPage } from "./app/page";
import { nativeClient } from "./platform/native";
import { applyStoredTheme } from "./model/theme";
import "./main.css";

installRuntimeErrorReporting();
// Before anything renders, so the first paint already has the remembered theme.
applyStoredTheme();
cancelContextMenu();

// Lets a release check see that the packaged interface reached the native side;
// its answer does not matter to the page.
nativeClient.invoke("release_smoke_probe").catch((error: unknown) => console.error("Velmar release smoke probe failed", error));

try {
  mountPage(
    <ErrorBoundary>
      <AppFrame />
    </ErrorBoundary>,
  );
} catch (error) {
  reportRuntimeError(renderThrewReport(error));
}
