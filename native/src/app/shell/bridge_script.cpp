#include "app/shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "bridge/answer_body.hpp"

namespace velmar::app {

namespace {
// The invoke key lives only in this closure, never on a property the page
// could enumerate. Answers: 200 carries the success value, 422 the error
// value (a NativeError object or a text), both as JSON.
constexpr std::string_view kTemplate = R"JS((function () {
  if (window.__VELMAR_INTERNALS__) return;
  const config = __CONFIG__;
  const key = config.key;
  const RAW_TEXT_TYPE = config.rawTextType;
  const RAW_TEXT_CHARS = config.rawTextChars;
  const callbacks = new Map();
  // Each page numbers its callbacks from a start of its own: a listener that
  // a page being replaced still registers after the next page began loading
  // must not call that page's callback of the same number.
  let nextCallback = crypto.getRandomValues(new Uint32Array(1))[0] * 1024 + 1;
  // "key \n header JSON \n text": a large text sent as its own bytes.
  function rawTextValue(text) {
    const keyEnd = text.indexOf("\n");
    const headerEnd = text.indexOf("\n", keyEnd + 1);
    const value = JSON.parse(text.slice(keyEnd + 1, headerEnd));
    value[text.slice(0, keyEnd)] = text.slice(headerEnd + 1);
    return value;
  }
  // The key of a large text in plain arguments, sent as its own bytes;
  // a text with a lone surrogate stays JSON, which refuses it as before.
  const LONE_SURROGATE = /(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])/;
  function wellFormed(text) {
    return typeof text.isWellFormed === "function" ? text.isWellFormed() : !LONE_SURROGATE.test(text);
  }
  function rawTextKey(args) {
    if (!args || typeof args !== "object" || Array.isArray(args) || typeof args.toJSON === "function") return undefined;
    for (const k of Object.keys(args)) {
      const v = args[k];
      if (typeof v === "string" && v.length >= RAW_TEXT_CHARS && k.indexOf("\n") < 0 && wellFormed(v)) return k;
    }
    return undefined;
  }
  // 200 carries the success value, anything else the error value.
  function answer(status, type, text) {
    const value = type.startsWith(RAW_TEXT_TYPE) ? rawTextValue(text) : text.length ? JSON.parse(text) : null;
    if (status === 200) return value;
    throw value;
  }
  // Looked up at each call, as fetch is, so that tests may watch the calls.
  function messages() {
    return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[config.invokeHandler];
  }
  // A small JSON body goes as a script message, answered as "status \n type \n body";
  // a text sent as its own bytes, and any large body, by fetch, which streams it.
  function sendMessage(to, name, body) {
    return to.postMessage(key + "\n" + name + "\n" + body).then(function (reply) {
      const statusEnd = reply.indexOf("\n");
      const typeEnd = reply.indexOf("\n", statusEnd + 1);
      return answer(Number(reply.slice(0, statusEnd)), reply.slice(statusEnd + 1, typeEnd), reply.slice(typeEnd + 1));
    });
  }
  function invoke(name, args) {
    let body;
    let type = "application/json";
    try {
      const raw = rawTextKey(args);
      if (raw === undefined) {
        body = JSON.stringify(args === undefined ? {} : args);
      } else {
        const header = Object.assign({}, args);
        header[raw] = "";
        body = raw + "\n" + JSON.stringify(header) + "\n" + args[raw];
        type = RAW_TEXT_TYPE;
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    const to = type === "application/json" && body.length < RAW_TEXT_CHARS && name.indexOf("\n") < 0 ? messages() : undefined;
    if (to) return sendMessage(to, name, body);
    return fetch("velmar-ipc://localhost/" + encodeURIComponent(name), {
      method: "POST",
      headers: { "Content-Type": type, "X-Velmar-Invoke-Key": key },
      body: body,
    }).then(function (response) {
      return response.text().then(function (text) {
        return answer(response.status, response.headers.get("Content-Type") || "", text);
      });
    });
  }
  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function deliver(calls) {
    for (const call of calls) {
      const entry = callbacks.get(call[0]);
      if (!entry) continue;
      if (entry.once) callbacks.delete(call[0]);
      try {
        entry.fn(call[1]);
      } catch (e) {
        console.error("Velmar event handler failed:", e);
      }
    }
  }
  function convertFileSrc(path) {
    return "velmar-asset://localhost/" + encodeURIComponent(path);
  }
  Object.defineProperty(window, "__VELMAR_INTERNALS__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      convertFileSrc: convertFileSrc,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label: config.window }),
        currentWebview: Object.freeze({ label: config.webview }),
      }),
      platform: "linux",
      __deliver: deliver,
    }),
    configurable: false,
    writable: false,
  });
  // At document start the root element may not exist yet.
  function markPlatform() {
    if (!document.documentElement) return false;
    document.documentElement.setAttribute("data-platform", "linux");
    return true;
  }
  if (!markPlatform()) document.addEventListener("readystatechange", markPlatform, { once: true });
})();
)JS";
}  // namespace

std::string bridge_script(std::string_view invoke_key, std::string_view window_label,
                          std::string_view webview_label) {
  nlohmann::json config{{"key", invoke_key},
                        {"window", window_label},
                        {"webview", webview_label},
                        {"rawTextType", bridge::kRawTextType},
                        {"rawTextChars", bridge::kRawTextBytes},
                        {"invokeHandler", kInvokeMessageHandler}};
  std::string script(kTemplate);
  script.replace(script.find("__CONFIG__"), 10, config.dump());
  return script;
}

}  // namespace velmar::app
