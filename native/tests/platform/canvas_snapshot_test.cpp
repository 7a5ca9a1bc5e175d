// Canvas previews drawn by the real engine in an offscreen view on a private
// X server: the picture's size and pixels, scripts that never run, and a
// loopback listener that proves the page reached nothing outside.
#include <arpa/inet.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/canvas_snapshot.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/private_x_suite.hpp"

namespace velmar::platform {
namespace {

using test::pump_until;

// Accepts every connection on 127.0.0.1 and counts it.
class LoopbackRecorder {
 public:
  // The port in `at` stays zero, so the kernel picks a free one and getsockname reads it back. If
  // bind, listen or getsockname fails, port_ stays 0, which the test checks before it builds any
  // address from it.
  LoopbackRecorder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      return;
    port_ = ntohs(at.sin_port);
  }
  // Accepted sockets stay open until here, so a page that did connect would see a silent peer, not
  // a closed one.
  ~LoopbackRecorder() {
    for (int c : accepted_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }
  // Connections made so far.
  std::size_t count() {
    // The listening socket is non-blocking, so accept4 returns -1 once the queue is empty and the
    // loop ends. The kernel completes connections into the backlog by itself, so those made
    // between two calls are still counted at the next one.
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) accepted_.push_back(c);
    return accepted_.size();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Kept between calls so that count() is a running total, not the number of new connections.
  std::vector<int> accepted_;
};

// What one snapshot answered: `calls` counts every answer, and `jpeg` stays empty when the answer
// carried no bytes.
struct Answered {
  int calls = 0;
  std::optional<std::string> jpeg;
};

// `context` must point to an Answered that is still alive at the call. The bytes are copied, so
// nothing depends on the buffer once this returns.
void record(void* context, const std::uint8_t* bytes, std::size_t length) {
  auto* answered = static_cast<Answered*>(context);
  ++answered->calls;
  if (bytes) answered->jpeg.emplace(reinterpret_cast<const char*>(bytes), length);
}

// Returns null when the bytes give no picture, otherwise a reference that the caller must release
// with g_object_unref.
GdkPixbuf* decode(const std::string& jpeg) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* out = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf, so a reference of our own must be taken before the loader is
  // released.
  if (out) g_object_ref(out);
  g_object_unref(loader);
  return out;
}

// The pixel at (x, y) as 0xRRGGBB.
unsigned pixel(GdkPixbuf* image, int x, int y) {
  // Rows are stepped by the rowstride because they may be padded: at 642 pixels and 3 channels a
  // row holds 1926 bytes, which is no multiple of 4.
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

// Compares channel by channel, since JPEG is lossy and never promises exact colours. A red of 0xd0
// still matches 0xb8, 24 away, but not 0xb7.
bool near(unsigned a, unsigned b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 24) return false;
  return true;
}

class CanvasSnapshot : public test::PrivateXSuite<1280, 800> {
 protected:
  // Runs the main loop until the first answer arrives, because the snapshot reports through
  // `record` and not by returning. A test that needs to watch for a second answer must hold its
  // own Answered instead.
  Answered snap(const std::string& html, int width, int height,
                std::chrono::milliseconds limit = kSnapshotLimit) {
    Answered answered;
    start_canvas_snapshot(html, width, height, record, &answered, limit);
    EXPECT_TRUE(pump_until([&] { return answered.calls > 0; })) << "no answer within 10 s";
    return answered;
  }
};

TEST_F(CanvasSnapshot, DrawsThePageAtItsSizeWithoutItsScripts) {
  const struct {
    int width, height;
  } sizes[] = {{320, 240}, {642, 500}};
  // The blue box covers the left half. At 320 pixels wide the samples fall at x = 80 (blue) and x
  // = 240 (red), well away from the edge at 160, where compression blurs the colours.
  for (const auto& size : sizes) {
    auto answered = snap(
        "<style>html,body{margin:0;height:100%;background:#d02020}</style><div style='width:50%;height:100%;background:#2040e0'>"
        "</div><script>document.body.style.background='#20c020'</script>",
        size.width, size.height);
    ASSERT_TRUE(answered.jpeg) << "no picture";
    ASSERT_GE(answered.jpeg->size(), 3u);
    // FF D8 is the marker that starts every JPEG stream.
    EXPECT_EQ(answered.jpeg->substr(0, 2), "\xff\xd8");
    GdkPixbuf* image = decode(*answered.jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image), size.width);
    EXPECT_EQ(gdk_pixbuf_get_height(image), size.height);
    EXPECT_TRUE(near(pixel(image, size.width / 4, size.height / 2), 0x2040e0)) << std::hex << pixel(image, size.width / 4, size.height / 2);
    // Red, not the green the page's own script would have painted.
    EXPECT_TRUE(near(pixel(image, size.width * 3 / 4, size.height / 2), 0xd02020))
        << std::hex << pixel(image, size.width * 3 / 4, size.height / 2);
    g_object_unref(image);
  }
}

// The page asks for the listener's address in many ways at once: styles, fonts, images, frames,
// media, link hints and a refresh. A single connection from any of them fails the test.
TEST_F(CanvasSnapshot, NothingOutsideTheProcessIsReached) {
  LoopbackRecorder listener;
  ASSERT_NE(listener.port(), 0);
  const std::string origin = "http://127.0.0.1:" + std::to_string(listener.port());
  // The recorder counts TCP connections, not requests, so even a bare preconnect or a failed TLS
  // handshake would show. The last image is a data: URL, which needs no connection.
  const std::string html =
      "<link rel=stylesheet href='" + origin + "/s.css'><link rel=preconnect href='" + origin + "'>"
      "<link rel=prefetch href='" + origin + "/p'><link rel=icon href='" + origin + "/i.ico'>"
      "<style>@import url(" + origin + "/i.css); body{background:url(" + origin + "/b.png)}"
      "@font-face{font-family:f;src:url(" + origin + "/f.woff)} p{font-family:f}</style>"
      "<meta http-equiv=refresh content='0;url=" + origin + "/away'>"
      "<img src='" + origin + "/a.png'><iframe src='" + origin + "/frame'></iframe>"
      "<object data='" + origin + "/o'></object><video src='" + origin + "/v.mp4' autoplay></video>"
      "<form action='" + origin + "/post' method=post><input name=a value=b></form>"
      "<a id=l href='https://127.0.0.1:" + std::to_string(listener.port()) + "/'>link</a>"
      "<p style='color:#000'>still here</p>"
      "<img src='data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7'>";
  auto answered = snap(html, 320, 240);
  // Refused loads must not cost the picture: an empty answer would also leave the listener at zero
  // and prove nothing.
  EXPECT_TRUE(answered.jpeg) << "the page itself is drawn";
  // Give a late load (a refresh, a preconnect) time to show itself.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The condition serves as a timer. Pumping, unlike sleeping, keeps the main loop running, so a
  // delayed load gets its chance to start.
  pump_until([&] { return std::chrono::steady_clock::now() > end; });
  EXPECT_EQ(listener.count(), 0u) << "the page reached " << origin;

  // The recorder does see a connection when one is made.
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The blocking connect returns once the kernel has queued the connection, before anyone accepts
  // it, so this thread does not wait on itself.
  ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // Exactly one in the running total: the probe was seen, and nothing else arrived before it.
  EXPECT_TRUE(pump_until([&] { return listener.count() == 1; }));
  ::close(probe);
}

TEST_F(CanvasSnapshot, AnswersExactlyOnceWhicheverComesFirst) {
  // The limit first: nothing, once, even though the page could still load.
  auto early = snap("<p>slow enough</p>", 320, 240, std::chrono::milliseconds(1));
  EXPECT_EQ(early.calls, 1);
  EXPECT_FALSE(early.jpeg);
  // The picture first: the limit that runs out later calls no one again.
  Answered answered;
  // Started directly and not through snap(), so that `answered` stays in scope, and can be
  // checked, after the limit has run out.
  start_canvas_snapshot("<p>quick</p>", 320, 240, record, &answered, std::chrono::milliseconds(4000));
  ASSERT_TRUE(pump_until([&] { return answered.calls > 0; }));
  // The 4.5 s begin after the picture has arrived, so they end later than the 4 s limit, which has
  // been running since the start.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
  pump_until([&] { return std::chrono::steady_clock::now() > end; });
  EXPECT_EQ(answered.calls, 1);
  EXPECT_TRUE(answered.jpeg);
  EXPECT_EQ(early.calls, 1);
}

}  // namespace
}  // namespace velmar::platform
