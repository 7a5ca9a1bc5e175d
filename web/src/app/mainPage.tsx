// The main window's page: the frame inside its error boundary.
import { AppFrame } from "./AppFrame";
import { ErrorBoundary } from "./ErrorBoundary";
import { mountPage } from "./page";
// After the views' styles, as the page's own rules always came.
import "./mainPage.css";

export function mountMainPage(): void {
  mountPage(
    <ErrorBoundary>
      <AppFrame />
    </ErrorBoundary>,
  );
}
