// The browser's page view beside a bare WebKitGTK window, in alternating
// rounds of one run: a 1 MiB page served on 127.0.0.1 from navigation to
// load finished, then find in page on it beside the engine's own
// `window.find` (its first match, and every match up to find's cap).
// Both windows are the same size and stay on the screen throughout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_gtk.hpp"
#include "bench_peers.hpp"
#include "browser/page_find.hpp"
#include "browser/user_agent.hpp"
#include "platform/browser/page_view.hpp"

namespace {
using namespace velmar;
using Clock = std::chrono::steady_clock;

constexpr const char* kName = "velmar-browser-bench";
constexpr int kLoadRounds = 15;
constexpr int kFindRounds = 15;
// 1 << 20 is 1,048,576 bytes, the size of the whole document, markup included.
constexpr std::size_t kPageBytes = 1 << 20;
constexpr const char* kQuery = "harvest";
// Bounds each single wait, one load or one evaluation, not the whole run.
constexpr auto kBound = std::chrono::seconds(60);

[[noreturn]] void fail(const char* what) { bench::fail(kName, what); }

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Paragraphs of prose-like text, exactly 1 MiB with the markup.
std::string one_mebibyte_page() {
  std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bench page</title></head><body>\n";
  const std::string tail = "</body></html>\n";
  // Each paragraph adds 2008 bytes: 2000 of text and 8 of markup. The loop stops once the total
  // reaches the target, so the resize below can only shrink the page.
  for (std::uint64_t i = 0; page.size() + tail.size() < kPageBytes; ++i) page += "<p>" + bench::note(i, 2000) + "</p>\n";
  // With an 88-byte head and a 15-byte tail, the loop ends at 523 paragraphs. This cut leaves 297
  // bytes of the last one, the next line drops them back to its "<p>", and 297 spaces take their
  // place, so the size stays exact.
  page.resize(kPageBytes - tail.size());
  page.resize(page.rfind('<'));  // no cut tag
  page.append(kPageBytes - tail.size() - page.size(), ' ');
  return page + tail;
}

// Answers every request with the page, never to be cached, one connection
// each; the threads end with the process.
int serve(const std::string& page) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so bind picks a free one. getsockname then writes the chosen port back
  // into the same struct, and the return value is read from there.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("could not listen on 127.0.0.1");
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(page.size()) +
                               "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
  // The accept thread holds its own copies of the socket and the response, because serve returns
  // while it runs. The connection threads may refer to that copy since this loop has no exit.
  std::thread([listener, response] {
    for (;;) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::thread([client, &response] {
        // A connection that sends nothing for ten seconds ends its read with an error, so its
        // thread does not linger.
        timeval wait{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers, since one read may bring just part of
        // them. The size limit stops a request that has no such line.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
          const ssize_t got = ::read(client, buffer, sizeof buffer);
          if (got <= 0) break;
          request.append(buffer, static_cast<std::size_t>(got));
        }
        // A prefix test, so "/page?warm" and "/page?round=3" both get the page, while a request
        // such as "/favicon.ico" gets the empty 404.
        const bool page_asked = request.rfind("GET /page", 0) == 0;
        const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        const std::string& out = page_asked ? response : missing;
        for (std::size_t sent = 0; sent < out.size();) {
          // send may take less than it was given, hence the loop. MSG_NOSIGNAL turns a closed
          // connection into an error here instead of a signal that would end the bench.
          const ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        ::close(client);
      }).detach();
    }
  }).detach();
  return ntohs(address.sin_port);
}

GtkWidget* show_in_window(WebKitWebView* view, int x) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_move(GTK_WINDOW(window), x, 0);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  return window;
}

// A view and the last address it finished loading.
struct Side {
  WebKitWebView* view = nullptr;
  std::string finished;
  // Set by the load-failed handler and not reset between loads: one failure ends the bench at the
  // next check.
  bool failed = false;
};

double load_ms(Side& side, const std::string& url) {
  // Forgets the previous load, so the wait below can end only on a finish reported after this
  // point. Comparing the full address also ignores a finish for another page, such as the initial
  // about:blank.
  side.finished.clear();
  const auto start = Clock::now();
  webkit_web_view_load_uri(side.view, url.c_str());
  if (!bench::run_until([&] { return side.finished == url || side.failed; }, kBound) || side.failed)
    fail("a page did not finish loading");
  return since_ms(start);
}

// Evaluates `script` (in the page's world when asked) and waits for its
// answer as text; the time it took.
double evaluate_ms(WebKitWebView* view, const std::string& script, bool page_world, std::string* text = nullptr) {
  // Stays empty when the script fails, which tells a failed evaluation from one that answered with
  // empty text.
  std::optional<std::string> answer;
  bool done = false;
  const auto start = Clock::now();
  if (page_world) {
    platform::evaluate_in_page_world(view, script, [&](std::optional<std::string> t) {
      answer = std::move(t);
      done = true;
    });
  } else {
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // The pair is on the heap, but it points at locals of evaluate_ms. That holds because
          // evaluate_ms returns only after done is set, and a timeout exits the process.
          auto& out = *static_cast<std::pair<bool*, std::optional<std::string>*>*>(data);
          // Returns null when the script throws. The answer is then left empty, but done is still
          // set, so the wait ends at once rather than at the bound.
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value) {
            g_autofree char* s = jsc_value_to_string(value);
            *out.second = s ? s : "";
            g_object_unref(value);
          }
          *out.first = true;
          delete &out;
        },
        new std::pair<bool*, std::optional<std::string>*>(&done, &answer));
  }
  if (!bench::run_until([&] { return done; }, kBound)) fail("an evaluation did not answer");
  const double ms = since_ms(start);
  if (!answer) fail("an evaluation failed");
  if (text) *text = *answer;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before GTK starts, which is when the backend is chosen. FALSE keeps a value already
  // set in the environment.
  g_setenv("GDK_BACKEND", "x11", FALSE);
  if (!gtk_init_check(&argc, &argv)) fail("no display");
  g_autofree char* made = g_dir_make_tmp("velmar-browser-bench-XXXXXX", nullptr);
  if (!made) fail("no temporary folder");
  const std::filesystem::path dir = made;
  const int port = serve(one_mebibyte_page());
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/page";

  // The load hook and the signal handlers keep pointers or references to these two, so they must
  // outlive the loads.
  Side ours, bare;
  platform::PageViewSetup setup{(dir / "data").string(), (dir / "cache").string(),
                                browser::safari_user_agent()};
  browser::PageHooks hooks;
  hooks.navigation = [](const browser::NavigationRequest&) { return true; };
  hooks.load_changed = [&](browser::PageLoad load, const std::string& url) {
    if (load == browser::PageLoad::Finished) ours.finished = url;
  };
  ours.view = platform::new_page_view(setup, "about:blank", std::move(hooks));
  bare.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(bare.view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<Side*>(data)->finished = webkit_web_view_get_uri(view);
                   }),
                   &bare);
  for (Side* side : {&ours, &bare})
    g_signal_connect(side->view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
                       static_cast<Side*>(data)->failed = true;
                       // FALSE lets WebKit go on with its own handling of the failure.
                       return FALSE;
                     }),
                     side);
  show_in_window(ours.view, 0);
  show_in_window(bare.view, 0);

  // Each side's first load starts its web process: untimed.
  load_ms(ours, base + "?warm");
  load_ms(bare, base + "?warm");
  std::vector<double> a, b;
  for (int round = 0; round < kLoadRounds; ++round) {
    // A new address each round, shared by both sides, so a finish from an earlier round cannot
    // match.
    const std::string url = base + "?round=" + std::to_string(round);
    // Who goes first alternates, so neither always finds the machine rested.
    if (round % 2 == 0) {
      a.push_back(load_ms(ours, url));
      b.push_back(load_ms(bare, url));
    } else {
      b.push_back(load_ms(bare, url));
      a.push_back(load_ms(ours, url));
    }
  }
  // With 15 samples the median is the 8th fastest, and the 95th percentile is rank 15, the slowest
  // load.
  bench::report_spread("1 MiB page, navigate to loaded (page view)", a, "bare WebKitGTK window", b);

  // Both views now show the same page.
  const std::string search = browser::find_script(kQuery, "search", false);
  const std::string clear = browser::find_script("", "clear", false);
  // Without this, window.find would go on from the last match instead of the top of the page. The
  // trailing true gives the evaluation a plain value to return.
  const std::string reset = "window.getSelection().removeAllRanges(), true";
  // The three flags ask for a search that ignores case, runs forward and does not wrap around. Not
  // wrapping is what lets the counting loop below end after the last match, if it comes before
  // 1000.
  const std::string first = reset + ", window.find('" + kQuery + "', false, false, false)";
  const std::string every = "(() => { window.getSelection().removeAllRanges(); let n = 0; while (n < 1000 && "
                            "window.find('" + std::string(kQuery) + "', false, false, false)) ++n; return n; })()";
  std::string answer;
  // An untimed pass on each side: it checks that the query is on the page and prints both counts,
  // so a reader can see whether the two did comparable work.
  evaluate_ms(ours.view, search, true, &answer);
  const browser::FindResult found = browser::find_result(answer);
  if (found.total == 0) fail("find in page found nothing on the page");
  evaluate_ms(bare.view, every, false, &answer);
  std::printf("find \"%s\": %u matches%s in the page view; window.find loop: %s\n", kQuery, found.total,
              found.capped ? " (capped)" : "", answer.c_str());
  std::vector<double> f, w, e;
  for (int round = 0; round < kFindRounds; ++round) {
    // Drops the previous round's search, untimed, so that the timed one does not start with its
    // results in place.
    evaluate_ms(ours.view, clear, true);
    f.push_back(evaluate_ms(ours.view, search, true));
    evaluate_ms(bare.view, reset, false);
    w.push_back(evaluate_ms(bare.view, first, false));
    // The loop script clears the selection itself, so the match left by the previous line does not
    // shift its start.
    e.push_back(evaluate_ms(bare.view, every, false));
  }
  bench::report_spread("find in page (every match, up to 1000)", f, "window.find (first match)", w);
  bench::report_spread("find in page (every match, up to 1000)", f, "window.find loop (up to 1000)", e);
  std::filesystem::remove_all(dir);
  return 0;
}
