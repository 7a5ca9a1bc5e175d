#include "app/shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace velmar::app {

namespace {
// The invoke key lives only in this closure, never on a property the page
// could enumerate. Answers: 200 carries the success value, 422 the error
// value (a NativeError object or a text), both as JSON.
constexpr std::string_view kTemplate = R"JS((function () {
  if (window.__VELMAR_INTERNALS__) return;
  const config = __CONFIG__;
  const key = config.key;
  const callbacks = new Map();
  let nextCallback = 1;
  function invoke(name, args) {
    let body;
    try {
      body = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return fetch("velmar-ipc://localhost/" + encodeURIComponent(name), {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Velmar-Invoke-Key": key },
      body: body,
    }).then(function (response) {
      return response.text().then(function (text) {
        const value = text.length ? JSON.parse(text) : null;
        if (response.status === 200) return value;
        throw value;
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
  nlohmann::json config{{"key", invoke_key}, {"window", window_label}, {"webview", webview_label}};
  std::string script(kTemplate);
  script.replace(script.find("__CONFIG__"), 10, config.dump());
  return script;
}

}  // namespace velmar::app
