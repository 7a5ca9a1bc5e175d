// Waits in the Canvas journeys: as `until` does, and a timeout also tells what the Canvas showed.
import { until, type AppSession } from "./app_session";

export async function waitCanvas(session: AppSession, probe: () => Promise<unknown>, what: string, ms = 30_000): Promise<void> {
  try {
    await until(probe, what, ms);
  } catch (error) {
    const shown = await session.execute(`return document.querySelector(".canvas-workspace, .canvas-pane-empty, .canvas-pane-loading")?.textContent ?? document.body.textContent.slice(0, 400);`).catch(() => "");
    throw new Error(`${(error as Error).message}; the Canvas showed: ${shown}`);
  }
}
