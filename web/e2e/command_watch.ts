// Watching the commands the page sends, as the bridge sends them: small ones
// as script messages ("key \n name \n body"), the rest by fetch. Each watcher
// hears the command's name, its arguments and whether it was answered with
// success. The watch lasts until the page reloads.
import type { AppSession } from "./app_session";

/**
 * Adds `watcher`, the source of a function `(name, args, succeeded) => void`
 * run in the page, where `succeeded` is a promise of a boolean.
 */
export async function watchCommands(session: AppSession, watcher: string): Promise<void> {
  await session.execute(
    `if (!window.__commandWatchers) {
       window.__commandWatchers = [];
       const notify = (name, body, succeeded) => {
         let args = null;
         try { args = JSON.parse(body); } catch {}
         for (const watch of window.__commandWatchers) watch(name, args, succeeded);
       };
       const send = window.fetch.bind(window);
       window.fetch = (url, init) => {
         const answer = send(url, init);
         const prefix = "velmar-ipc://localhost/";
         if (String(url).startsWith(prefix)) notify(decodeURIComponent(String(url).slice(prefix.length)), init && init.body, answer.then((r) => r.ok, () => false));
         return answer;
       };
       const handler = window.webkit.messageHandlers.velmarInvoke;
       const post = handler.postMessage.bind(handler);
       handler.postMessage = (message) => {
         const answer = post(message);
         const [, name, ...body] = String(message).split("\\n");
         notify(name, body.join("\\n"), answer.then((reply) => String(reply).startsWith("200\\n"), () => false));
         return answer;
       };
     }
     window.__commandWatchers.push(${watcher});`,
  );
}
