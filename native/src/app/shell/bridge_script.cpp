/*
 * Builds the JavaScript that gives a page its command bridge, by filling a fixed script template
 * with a JSON object of settings. In the page, invoke turns its arguments into a body and sends it
 * as a script message or by fetch, and both ways yield the same triple of success, type and text.
 * That triple is decoded by its type, then returned or thrown. Two maps in the script's closure
 * hold the shared state: callbacks waiting for events, and fetches waiting for a scripted answer.
 * A fetch enters its resolver before it starts, so an answer cannot come ahead of it.
 */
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
  const PACKED_LISTING_TYPE = config.packedListingType;
  const SCRIPT_ANSWER_TYPE = config.scriptAnswerType;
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
  // A listing's nodes from its packed form: "n/prefix" (n the slashes in
  // the prefix), then for each entry its name and "d" or "f" with its token,
  // each item ending in "/", a folder's followed by its own list; a list
  // ends with an empty item. The items are read in place, from one "/" to
  // the next, which no name holds: splitting the text into an array first
  // took half as long again. Paths are made from each folder's prefix, keys
  // in the order and with the absences the listing's JSON has.
  function listingNodes(text) {
    // The end of the item at `from`; a text cut short ends every list.
    function end(from) {
      const slash = text.indexOf("/", from);
      return slash < 0 ? text.length : slash;
    }
    let at = end(0);
    const slashes = Number(text.slice(0, at));
    const start = at + 1;
    for (let i = 0; i < slashes; i++) at = end(at + 1);
    at += 1;
    function list(prefix) {
      const nodes = [];
      for (;;) {
        const nameEnd = end(at);
        if (nameEnd <= at) {
          at += 1;
          return nodes;
        }
        const name = text.slice(at, nameEnd);
        const kindEnd = end(nameEnd + 1);
        const folder = text.charCodeAt(nameEnd + 1) === 100;
        const path = prefix + name;
        at = kindEnd + 1;
        let node;
        if (kindEnd === nameEnd + 2) {
          node = folder ? { name, path, type: "folder", children: list(path + "/") } : { name, path, type: "file" };
        } else {
          const entryToken = text.slice(nameEnd + 2, kindEnd);
          node = folder ? { name, path, type: "folder", children: list(path + "/"), entryToken } : { name, path, type: "file", entryToken };
        }
        nodes.push(node);
      }
    }
    return list(text.slice(start, at));
  }
  function answerValue(type, text) {
    if (type.startsWith(RAW_TEXT_TYPE)) return rawTextValue(text);
    if (type.startsWith(PACKED_LISTING_TYPE)) return listingNodes(text);
    return text.length ? JSON.parse(text) : null;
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
  // Looked up at each call, as fetch is, so that tests may watch the calls.
  function messages() {
    return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[config.invokeHandler];
  }
  // A small JSON body goes as a script message, answered as "status \n type \n body"
  // in the one reply, however long; a text sent as its own bytes, and any
  // large body, by fetch, which streams it.
  function sendMessage(to, name, body) {
    return to.postMessage(key + "\n" + name + "\n" + body).then(function (reply) {
      const statusEnd = reply.indexOf("\n");
      const typeEnd = reply.indexOf("\n", statusEnd + 1);
      return [Number(reply.slice(0, statusEnd)) === 200, reply.slice(statusEnd + 1, typeEnd), reply.slice(typeEnd + 1)];
    });
  }
  // A fetch's large answers come as a script call's arguments (whether the
  // command succeeded, the type and the text), by the id its request named;
  // the request's own response is then empty. Ids this page did not name
  // are ignored, so nothing is kept for a page that was replaced.
  const answers = new Map();
  let nextAnswer = crypto.getRandomValues(new Uint32Array(1))[0] * 1024 + 1;
  function scriptAnswer(id, ok, type, text) {
    const resolve = answers.get(id);
    if (!resolve) return;
    answers.delete(id);
    resolve([ok === 1, type, text]);
  }
  function sendFetch(name, type, body) {
    const answerId = String(nextAnswer++);
    const scripted = new Promise(function (resolve) {
      answers.set(answerId, resolve);
    });
    const fetched = fetch("velmar-ipc://localhost/" + encodeURIComponent(name), {
      method: "POST",
      headers: { "Content-Type": type, "X-Velmar-Invoke-Key": key, "X-Velmar-Answer-Id": answerId },
      body: body,
    }).then(function (response) {
      const answerType = response.headers.get("Content-Type") || "";
      if (answerType.startsWith(SCRIPT_ANSWER_TYPE)) return scripted;
      answers.delete(answerId);
      return response.text().then(function (text) {
        return [response.status === 200, answerType, text];
      });
    }, function (error) {
      answers.delete(answerId);
      throw error;
    });
    // A script answer settles the call as soon as it comes, whether or not
    // its request's response has come yet.
    return Promise.race([scripted, fetched]);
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
    const sent = to ? sendMessage(to, name, body) : sendFetch(name, type, body);
    return sent.then(function (answer) {
      const value = answerValue(answer[1], answer[2]);
      if (answer[0]) return value;
      throw value;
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
      __answer: scriptAnswer,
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

// The result is a string of its own, so the three views need to stay valid only during the call.
// It holds the invoke key in plain text, so logging or storing the script would do the same to the
// key. Running it twice in one page is harmless: the second run returns at its first test, which
// keeps the registered callbacks and avoids redefining a property that is not configurable. Text
// that is not valid UTF-8 in an argument makes the JSON step throw instead of giving a broken
// script.
std::string bridge_script(std::string_view invoke_key, std::string_view window_label,
                          std::string_view webview_label) {
  // Pairs that start with a string make this a JSON object, and the template reads each entry by
  // name, so a key renamed here must be renamed there too. The mistake would be quiet: without
  // rawTextChars both length comparisons are false, and every command goes as JSON by fetch. The
  // limit is a byte count here, but the page compares it with a string length in UTF-16 units. A
  // unit takes at least one byte in UTF-8, so a text that reaches the limit has at least that many
  // bytes, while a shorter non-ASCII text may exceed it and still go as a message.
  nlohmann::json config{{"key", invoke_key},
                        {"window", window_label},
                        {"webview", webview_label},
                        {"rawTextType", bridge::kRawTextType},
                        {"rawTextChars", bridge::kRawTextBytes},
                        {"packedListingType", bridge::kPackedListingType},
                        {"scriptAnswerType", bridge::kScriptAnswerType},
                        {"invokeHandler", kInvokeMessageHandler}};
  // The template is a constant view, so the edit needs a copy. Its raw literal ends at the first
  // parenthesis followed by JS and a double quote, so the script must not contain that sequence.
  // The page picks a decoder by how the answer's type begins, raw text first, then packed listing,
  // so neither type may be a prefix of the other. A packed listing "2//a/b/f//" reads as two
  // slashes, prefix "/a/", then file b without a token, giving the path "/a/b"; the last empty
  // item ends the list.
  std::string script(kTemplate);
  // The 10 is the length of the placeholder and must change with it. Only the first occurrence is
  // replaced, so the name must not appear earlier in the template, even in a script comment; if it
  // is absent, replace throws std::out_of_range. JSON is also a valid JavaScript expression, and
  // dump escapes quotes and backslashes, so a label cannot end its string early. With the key "k1"
  // the line becomes const config = {"invokeHandler":"velmarInvoke","key":"k1", and so on, as the
  // library sorts the names.
  script.replace(script.find("__CONFIG__"), 10, config.dump());
  return script;
}

}  // namespace velmar::app
