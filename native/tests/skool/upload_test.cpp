// skool_upload_media as the page's request reaches it: through the
// dispatcher, over a session on scripted secret items, a fake community API
// answering the file record and a storage server that keeps the PUT's head
// and front, both on 127.0.0.1 with a test CA. The progress events the
// command sends are recorded.
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <future>
#include <mutex>

#include "catalogue/dispatch_wait.hpp"
#include "catalogue/told.hpp"
#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "fs/file_fixture.hpp"
#include "skool/media_upload.hpp"
#include "skool/skool_commands.hpp"
#include "skool/skool_state.hpp"
#include "socials/fake_storage.hpp"
#include "socials/scripted_items.hpp"
#include "support/file_bytes.hpp"

namespace velmar::test::skool_upload {
namespace {

namespace fs = std::filesystem;
using skool::SkoolSession;

// Sent with the replies file_record() scripts, so their bodies arrive labelled as JSON.
const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json"};
// SetUp() saves this session, and its parts come back in what the tests expect: "tok", "cid" and
// the theme in kCookie, "u1" as the owner_id of the file record. Change one and the literals must
// follow.
const SkoolSession kSession{"tok", "cid", "u1", "Ada", {{"theme", "dark"}}};
const std::string kCookie = "auth_token=tok; client_id=cid; theme=dark";
constexpr std::uint64_t kMiB = 1'048'576;
// Goes in with the request and must come back in the progress events, where the expected texts
// spell it out again as "page-7".
constexpr const char* kUploadId = "page-7";

// A running context that keeps what was sent to the windows.
class RecordingContext : public RunningContext {
 public:
  // The target is dropped, so no test here says which windows an event would reach. The lock lets
  // a command send from another thread while the test reads.
  void emit(std::string_view event, Json payload, catalogue::EventTarget) override {
    std::lock_guard hold(lock_);
    events_.emplace_back(std::string(event), std::move(payload));
  }
  // Returns a copy made under the lock, so a caller can walk it while later events are still being
  // added.
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard hold(lock_);
    return events_;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Two client and server pairs stand side by side: api_client_ talks to server(), which answers the
// file record, and upload_client_ talks to storage_, which takes the bytes. Members are destroyed
// in reverse order, so ctx_, whose states hold lambdas that point back into the fixture, goes
// before both clients and the storage.
class SkoolUpload : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    api_client_.emplace(http());
    auto trusting = tls::client_config_trusting(pki().ca_pem());
    ASSERT_TRUE(trusting.ok());
    upload_tls_ = std::move(trusting).value();  // the client keeps a reference to it
    auto built = HttpClientBuilder(*upload_tls_).user_agent("Velmar/0.3.1").connect_timeout(Millis(5'000)).build();
    ASSERT_TRUE(built.ok());
    upload_client_.emplace(std::move(built).value());
    // Must exist before the states are built below: hosts() reads its port.
    storage_ = std::make_unique<FakeStorage>(pki().server());
    sessions_ = std::make_shared<skool::SessionStore>(items_);
    // The lambda hands out a pointer to the fixture's own client, so the state owns none. The
    // feeds part gets no client, as no test here asks for a feed.
    ctx_.states().manage(std::make_shared<skool::SkoolState>(skool::SkoolState{
        sessions_, skool::SkoolApi{server().url(""), [this]() -> const HttpClient* { return &*api_client_; }},
        skool::YouTubeFeeds{server().url(""), nullptr, std::make_shared<skool::ChannelIdCache>()}}));
    // The lambda looks at upload_client_ anew on each call. A test that resets the optional
    // therefore makes the command find a null client without building the state again.
    ctx_.states().manage(std::make_shared<skool::SkoolUploads>(skool::SkoolUploads{
        hosts(), [this]() -> const HttpClient* { return upload_client_ ? &*upload_client_ : nullptr; }}));
    registry_ = world_.load();
    // Only this folder is granted. Files under world_.outside() stay ungranted, which the
    // access_denied case relies on.
    ASSERT_TRUE(registry_->grant_trusted_selection(GrantRole::Workspace, world_.granted()).ok());
    ctx_.states().manage(registry_);
    // With its links resolved, a path built from root_ reads the same before and after the command
    // resolves it, so expected errors can name it directly. Only links that a test makes itself
    // still differ.
    root_ = fs::canonical(world_.granted());
    skool::register_skool_handlers(table_);
    // Written straight into the items the session store was given, so the command finds a saved
    // session without any connect step.
    items_->items["skool-session"] = skool::session_text(kSession);
  }

  // The fake storage listens on 127.0.0.1: its "domain" is that address's last labels.
  skool::StorageHosts hosts() const { return skool::StorageHosts{{".0.0.1"}, storage_->port()}; }
  // The default target carries an escaped slash in its query. The 10 MiB test expects the same
  // text on the PUT, which shows that the address is neither decoded nor encoded again on the way.
  std::string storage_url(const std::string& target = "/bucket/obj?sig=a%2Fb") const {
    return "https://127.0.0.1:" + std::to_string(storage_->port()) + target;
  }
  // Scripts a single reply, so a test calls it before each upload that is meant to get as far as
  // the API.
  void file_record(Json body, unsigned status = 200) { server().script({http_reply(status, {kJson}, body.dump())}); }
  // The path goes in with two blanks before it and a line break after it, so each successful
  // upload also shows that the command trims it. Errors that quote the path as given must repeat
  // those blanks, which is why some tests build a "given" string.
  Told upload(const fs::path& path) {
    const Json args = {{"path", "  " + path.string() + "\n"}, {"uploadId", kUploadId}};
    return told_of(dispatch_payload_and_wait(table_, ctx_, "skool_upload_media", catalogue::unparsed_payload(args.dump())));
  }

  fs::path sparse(const std::string& name, std::uint64_t size) { return sparse_file(root_ / name, size); }

  // Keeps the order of sending. Any event with another name fails the calling test here, so
  // callers need to look at the payloads only.
  std::vector<Json> progress() {
    std::vector<Json> out;
    for (auto& [name, payload] : ctx_.events()) {
      EXPECT_EQ(name, "skool-upload-progress");
      out.push_back(payload);
    }
    return out;
  }

  // Shared with the session store, so a test can change or erase the saved session after SetUp().
  std::shared_ptr<socials::ScriptedItems> items_ = std::make_shared<socials::ScriptedItems>();
  std::shared_ptr<skool::SessionStore> sessions_;
  std::optional<HttpClient> api_client_;
  // Declared before upload_client_ and so destroyed after it, as the client refers to this context
  // for as long as it lives.
  std::shared_ptr<boost::asio::ssl::context> upload_tls_;
  std::optional<HttpClient> upload_client_;
  std::unique_ptr<FakeStorage> storage_;
  FileWorld world_;
  std::shared_ptr<GrantRegistry> registry_;
  fs::path root_;
  RecordingContext ctx_;
  catalogue::HandlerTable table_;
};

// Parses the rest of the reply first and then sets write_url, which would replace one already in
// that text. The default id is a number; the command answers with it as text.
Json reply_with(const std::string& write_url, const char* rest = R"({"file":{"id":12345},"acl":"public-read"})") {
  Json out = Json::parse(rest);
  out["write_url"] = write_url;
  return out;
}

// Follows one upload from end to end. 10 * kMiB is 10'485'760 bytes, so progress is due at 4 MiB
// (4'194'304), at 8 MiB (8'388'608) and once more at the end, after the last 2 MiB that do not
// fill a step.
TEST_F(SkoolUpload, ATenMiBFileGoesAsARecordThenAStreamedPutWithProgressEveryFourMiB) {
  const std::uint64_t size = 10 * kMiB;
  const fs::path file = root_ / "Shot.JPG";
  std::string bytes(size, '\0');
  // The pattern starts 0, 131, 11 and repeats only after 251 bytes. As 251 is a prime and divides
  // no power of two, a block of such a size that was sent twice or left out would shift the bytes
  // and show in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 251);
  write_file(file, bytes);
  // The reply names a type other than the image/jpeg that follows from the file's name, so the
  // PUT's header shows which of the two was used.
  file_record(reply_with(storage_url(), R"({"file":{"id":12345},"acl":"public-read","content_type":"image/x-stored"})"));

  const Told told = upload(file);
  ASSERT_TRUE(told.ok) << described(told);
  EXPECT_EQ(told.value.dump(), R"({"fileId":"12345","bytes":10485760})");

  const auto seen = seen_now();
  // The API sees one request, the record. The file's bytes go to the storage alone.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/files");
  EXPECT_EQ(seen[0].headers.at("cookie"), kCookie);
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  // Compared as text, so the order of the keys counts too. The upper-case .JPG still gives
  // image/jpeg, while file_name keeps its spelling.
  EXPECT_EQ(seen[0].body,
            R"({"content_disposition":"","content_length":10485760,"content_type":"image/jpeg","file_name":"Shot.JPG",)"
            R"("large_thumbnail":false,"owner_id":"u1","ref":""})");

  auto stored = storage_->wait_for_upload(Millis(10'000));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->method, "PUT");
  EXPECT_EQ(stored->target, "/bucket/obj?sig=a%2Fb");
  EXPECT_TRUE(stored->complete);
  // The storage keeps only the front of the body. The content is therefore compared for the first
  // kKeptBody bytes, and the remainder by its count.
  EXPECT_EQ(stored->body_bytes, size);
  EXPECT_EQ(stored->body_front, bytes.substr(0, kKeptBody));
  // The reply's type and acl; the length from the file; never the session.
  EXPECT_EQ(stored->headers["content-type"], "image/x-stored");
  EXPECT_EQ(stored->headers["x-amz-acl"], "public-read");
  EXPECT_EQ(stored->headers["content-length"], "10485760");
  EXPECT_EQ(stored->headers["user-agent"], "Velmar/0.3.1");
  EXPECT_FALSE(stored->headers.contains("cookie"));
  EXPECT_FALSE(stored->headers.contains("authorization"));

  std::vector<std::string> events;
  for (const auto& event : progress()) events.push_back(event.dump());
  // The whole list is compared: no event at 0 bytes, none repeated, and the last one equal to the
  // total.
  EXPECT_EQ(events, (std::vector<std::string>{R"({"uploadId":"page-7","bytesSent":4194304,"bytesTotal":10485760})",
                                              R"({"uploadId":"page-7","bytesSent":8388608,"bytesTotal":10485760})",
                                              R"({"uploadId":"page-7","bytesSent":10485760,"bytesTotal":10485760})"}));
}

// Each row is one reply to the file record and what must follow from it. A type that is not text
// falls back to the one from the file's name, here image/png, and an acl that is empty or not text
// is left out. A line break in either refuses the upload, since it would end the header line and
// begin another. The 302 row is judged by its missing address, not by its status.
TEST_F(SkoolUpload, RecordRepliesDecideWhatTheStorageSees) {
  write_file(root_ / "a.png", std::string(1000, 'p'));
  // Failures name the path as it came, blanks and all.
  const std::string given = "  " + (root_ / "a.png").string() + "\n";
  const std::string no_url = "Skool did not return an upload URL";
  // Rows that succeed fill in acl and type; for the others these are not read. A row with an error
  // set is compared with that error, and answer is then ignored.
  const struct {
    const char* name;
    unsigned status;
    Json body;
    bool ok;
    std::string answer;  // the file id, or the invalid_argument's message
    const char* acl;     // the x-amz-acl sent; null: none
    const char* type;    // the content-type sent
    std::optional<NativeError> error = std::nullopt;  // when not invalid_argument
  } cases[] = {
      {"a created record with a string id", 201, reply_with(storage_url(), R"({"file":{"id":"f_9-x"},"acl":"private"})"),
       true, "f_9-x", "private", "image/png"},
      {"an empty acl sends none", 200, reply_with(storage_url(), R"({"file":{"id":1},"acl":""})"), true, "1", nullptr,
       "image/png"},
      {"an acl that is not text sends none", 200, reply_with(storage_url(), R"({"file":{"id":1},"acl":7,"content_type":3})"),
       true, "1", nullptr, "image/png"},
      {"a redirect without an address", 302, Json::parse(R"({"file":{"id":1}})"), false, no_url},
      {"an address that is not text", 200, Json::parse(R"({"write_url":5,"file":{"id":1}})"), false, no_url},
      {"a reply that is not an object", 200, Json("oops"), false, no_url},
      {"an id with a dot", 200, reply_with(storage_url(), R"({"file":{"id":"a.b"}})"), false, "Skool did not return a file id"},
      {"an id of 65 bytes", 200, reply_with(storage_url(), (R"({"file":{"id":")" + std::string(65, 'a') + R"("}})").c_str()),
       false, "Skool did not return a file id"},
      {"no file at all", 200, reply_with(storage_url(), "{}"), false, "Skool did not return a file id"},
      {"an acl with a line break", 200, reply_with(storage_url(), R"({"file":{"id":1},"acl":"x\r\nx-evil: 1"})"), false,
       "Skool returned an unsafe upload header"},
      {"a type with a line break", 200, reply_with(storage_url(), R"({"file":{"id":1},"content_type":"a\nb"})"), false,
       "Skool returned an unsafe upload header"},
      {"a refused session", 401, Json::parse(R"({"error":"no"})"), false, "", nullptr, nullptr,
       NativeError::io_message("Create Skool file record", given,
                               "Skool rejected the saved session. Reconnect your Skool community.")},
      {"a failure the service does not explain", 500, Json::parse(R"({"error":"boom","n":1})"), false, "", nullptr,
       nullptr, NativeError::io_message("Create Skool file record", given, R"({"error":"boom","n":1})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_record(c.body, c.status);
    const Told told = upload(root_ / "a.png");
    // The command has already answered here. A refused case therefore does not wait and only asks
    // whether anything reached the storage, while a good one allows time for the server to finish
    // its record.
    auto stored = storage_->wait_for_upload(Millis(c.ok ? 10'000 : 0));
    if (c.ok) {
      ASSERT_TRUE(told.ok) << described(told);
      EXPECT_EQ(told.value.at("fileId"), c.answer);
      EXPECT_EQ(told.value.at("bytes"), 1000);
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->body_front, std::string(1000, 'p'));
      EXPECT_EQ(stored->headers["content-type"], c.type);
      // A null acl means that the header must be missing altogether, not present and empty.
      EXPECT_EQ(stored->headers.contains("x-amz-acl"), c.acl != nullptr);
      if (c.acl) {
        EXPECT_EQ(stored->headers["x-amz-acl"], c.acl);
      }
    } else {
      // The two io_message rows name the step and the path as given. For the 500 the reply's body
      // becomes the message unchanged; for the 401 a text asking to reconnect takes its place.
      const Json want = (c.error ? *c.error : NativeError::invalid(c.answer)).to_json();
      EXPECT_TRUE(!told.ok && told.value == want) << described(told);
      EXPECT_FALSE(stored) << "the storage was sent " << stored->body_bytes << " bytes";
    }
  }
}

// The record itself succeeds in each row, and only the address in it is at fault. The allowed host
// suffix is ".0.0.1" with its leading dot: "evil0.0.1" lacks the dot, "0.0.1" has nothing in front
// of it, and "127.0.0.1.evil.test" has the suffix in the middle instead of at the end.
TEST_F(SkoolUpload, RefusedStorageAddressesSendNoByte) {
  write_file(root_ / "a.pdf", "%PDF-1.4");
  const std::string port = std::to_string(storage_->port());
  // The next port up, or 1 when the storage got 65535, because 65536 is not a port.
  const std::string other_port = std::to_string(storage_->port() == 65535 ? 1 : storage_->port() + 1);
  // Scheme, user info, port and fragment give this message, and a host that does not match gives
  // the one below. The backslash row has a third answer, as that text is not taken for a URL at
  // all.
  const std::string unsafe = "Skool returned an unsafe upload URL";
  const std::string outside = "Skool returned an upload URL outside its storage hosts";
  const struct {
    std::string url;
    std::string answer;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/k", unsafe},
      {"https://user@127.0.0.1:" + port + "/k", unsafe},
      {"https://user:pw@127.0.0.1:" + port + "/k", unsafe},
      {"https://127.0.0.1:" + other_port + "/k", unsafe},
      {"https://127.0.0.1/k", unsafe},  // the default port is not the storage's here
      {"https://127.0.0.1:" + port + "/k#f", unsafe},
      {"https://evil0.0.1:" + port + "/k", outside},
      {"https://0.0.1:" + port + "/k", outside},
      {"https://127.0.0.1.evil.test:" + port + "/k", outside},
      {"https://127.0.0.1:" + port + "\\k", "Skool returned an invalid upload URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    file_record(reply_with(c.url));
    const Told told = upload(root_ / "a.pdf");
    EXPECT_TRUE(!told.ok && told.value == NativeError::invalid(c.answer).to_json()) << described(told);
    EXPECT_FALSE(storage_->wait_for_upload(Millis(0)));
  }
  // Asked once for all the rows: a refused address must not even report the start of a transfer.
  EXPECT_TRUE(progress().empty());
}

// No reply is scripted, because none of these uploads may reach the API. Both servers are checked
// once at the end, for the table and the session cases together.
TEST_F(SkoolUpload, LocalChecksAndSessionRefuseBeforeAnyRequest) {
  write_file(root_ / "notes.txt", "x");
  write_file(root_ / "shot.jpg", "jpeg!");
  write_file(root_ / "empty.gif", "");
  // A directory whose name ends in an accepted extension, so the refusal has to come from the
  // check for a regular file.
  fs::create_directory(root_ / "photos.png");
  fs::create_symlink(root_ / "notes.txt", root_ / "photo.png");
  write_file(world_.outside() / "secret.png", "x");
  // 2^31 + 1 bytes, just past 2 GiB. The size alone must refuse it, as its extension is an
  // accepted one.
  const fs::path big = sparse("big.webp", 2'147'483'649);
  const struct {
    fs::path path;
    NativeError answer;
  } cases[] = {
      {root_ / "notes.txt", NativeError::invalid("Skool attachments do not accept .txt files")},
      // A link is judged by what it points to.
      {root_ / "photo.png", NativeError::invalid("Skool attachments do not accept .txt files")},
      {root_ / "missing.png", NativeError::not_found((root_ / "missing.png").string())},
      {root_ / "photos.png", NativeError::invalid("Skool media must be a regular file")},
      {root_ / "empty.gif", NativeError::invalid("That file is empty.")},
      {big, NativeError::limit_reached("Skool attachments are limited to 2 GB")},
      {world_.outside() / "secret.png", NativeError::access_denied(fs::canonical(world_.outside() / "secret.png").string())},
      {"relative.png", NativeError::invalid("Path must be absolute")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Told told = upload(c.path);
    EXPECT_TRUE(!told.ok && told.value == c.answer.to_json()) << described(told);
  }

  // The session comes first: without one, or without its account, not even the path is looked at.
  items_->items.erase("skool-session");
  // This is the state the command itself looks up, so replacing its sessions changes what the next
  // upload finds. A fresh store has read nothing yet, which lets the changed items decide.
  auto state = ctx_.states().try_get<skool::SkoolState>();
  state->sessions = std::make_shared<skool::SessionStore>(items_);
  // In the table above this same missing file gave not_found. Getting the session message instead
  // proves the order of the two checks.
  EXPECT_EQ(upload(root_ / "missing.png").value,
            NativeError::invalid("Connect a Skool community first (Velmar ▸ Connect Skool community…).").to_json());
  // The third field is the one that holds "u1" in kSession and fills owner_id. With it empty there
  // is no owner to put in the record.
  items_->items["skool-session"] = skool::session_text(SkoolSession{"tok", "cid", "", "", {}});
  state->sessions = std::make_shared<skool::SessionStore>(items_);
  EXPECT_EQ(upload(root_ / "missing.png").value,
            NativeError::invalid("The saved Skool session is incomplete. Reconnect your Skool community.").to_json());

  EXPECT_TRUE(seen_now().empty());
  EXPECT_FALSE(storage_->wait_for_upload(Millis(0)));
}

// Both names have accepted extensions but different types, so the record shows which one was used:
// the link would give image/png and photo.png, the target gives image/jpeg and shot.jpg.
TEST_F(SkoolUpload, ALinkToAnAcceptedFileIsSentUnderItsTargetsName) {
  write_file(root_ / "shot.jpg", "jpeg!");
  fs::create_symlink(root_ / "shot.jpg", root_ / "photo.png");
  file_record(reply_with(storage_url()));
  const Told told = upload(root_ / "photo.png");
  ASSERT_TRUE(told.ok) << described(told);
  const auto seen = seen_now();
  ASSERT_EQ(seen.size(), 1u);
  // The search text spans two keys and so relies on content_type coming directly before file_name
  // in the body.
  EXPECT_NE(seen[0].body.find(R"("content_type":"image/jpeg","file_name":"shot.jpg")"), std::string::npos) << seen[0].body;
  EXPECT_TRUE(storage_->wait_for_upload(Millis(10'000)));
}

// Three failures after a good record: a status with a standard phrase, one without, and no client
// to send with. The first two name the step and the path as given; the last is a plain
// invalid_argument.
TEST_F(SkoolUpload, StorageAndClientFailuresNameTheUpload) {
  write_file(root_ / "a.png", "png");
  const std::string given = "  " + (root_ / "a.png").string() + "\n";
  storage_->answer(403);
  file_record(reply_with(storage_url()));
  Told told = upload(root_ / "a.png");
  EXPECT_TRUE(!told.ok && told.value == NativeError::io_message("Upload Skool media", given,
                                                                "Storage rejected the upload with HTTP 403 Forbidden")
                                            .to_json())
      << described(told);
  // 490 has no registered reason phrase, so the message must carry the placeholder instead of an
  // empty end.
  storage_->answer(490);
  file_record(reply_with(storage_url()));
  told = upload(root_ / "a.png");
  EXPECT_TRUE(!told.ok && told.value == NativeError::io_message("Upload Skool media", given,
                                                                "Storage rejected the upload with HTTP 490 <unknown status code>")
                                            .to_json())
      << described(told);
  // Back to success, so that the missing client is the only thing left that can fail the next
  // upload.
  storage_->answer(200);

  upload_client_.reset();
  file_record(reply_with(storage_url()));
  told = upload(root_ / "a.png");
  EXPECT_TRUE(!told.ok && told.value == NativeError::invalid("Could not start the Skool upload client").to_json())
      << described(told);
}

// There is no cancel command for attachments, but a task the runtime drops
// (the app quitting) must take its transfer with it.
TEST_F(SkoolUpload, AnUploadDroppedMidwaySendsNoFurtherBytes) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  // Far more than the 8 MiB after which the storage stops reading, so the upload cannot end by
  // itself before it is dropped.
  const std::uint64_t size = 200 * kMiB;
  const fs::path file = sparse("big.png", size);
  file_record(reply_with(storage_url()));
  // Set in the storage's callback and polled by the coroutine below, which may run on different
  // threads.
  std::atomic<bool> drop{false};
  // The storage reads no further until the upload is dropped, so however late
  // the drop is seen, the sender is held by the full buffers meanwhile.
  std::promise<void> dropped;
  auto dropped_seen = dropped.get_future();
  // The flag must be set before the wait: the other way round, the upload would be dropped only
  // after the wait had run out. The 10 seconds keep the storage from hanging if the promise is
  // never fulfilled.
  storage_->at_bytes(8 * kMiB, [&] {
    drop = true;
    dropped_seen.wait_for(std::chrono::seconds(10));
  });

  auto state = ctx_.states().try_get<skool::SkoolState>();
  // Built by hand instead of going through the dispatcher, because the test needs the awaitable
  // itself in order to drop it. The two null entries are filled in just below.
  skool::SkoolUploadParts parts{state->api, *ctx_.states().try_get<skool::SkoolUploads>(), nullptr, nullptr};
  parts.progress = [this](Json event) { ctx_.emit("skool-upload-progress", std::move(event), catalogue::EventTarget::all()); };
  // Runs the job in place on the coroutine's own thread, which does no harm here as nothing else
  // needs that thread meanwhile.
  parts.run_blocking = [](std::function<Result<skool::PreparedAttachment, NativeError>()> job)
      -> asio::awaitable<Result<skool::PreparedAttachment, NativeError>> { co_return job(); };
  // Kept in a named variable because a coroutine lambda reads its captures through the closure
  // object. A temporary one would be gone by the time the loop looks at drop.
  const auto until_dropped = [&drop]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!drop) {
      timer.expires_after(std::chrono::milliseconds(5));
      co_await timer.async_wait(asio::use_awaitable);
    }
  };
  auto ended = run_task<bool>(
      [&]() -> asio::awaitable<bool> {
        // Asio awaitables start suspended, so neither this one nor the next runs before the
        // co_await below.
        auto sending = skool::upload_attachment(parts, state->sessions, ctx_.states(), file.string(), kUploadId);
        auto dropping = until_dropped();
        // The operator cancels the side that has not finished and waits for it to end. Index 1
        // means that the flag came first, index 0 that the upload ended by itself.
        auto first = co_await (std::move(sending) || std::move(dropping));
        // Only now may the storage read on. The upload's coroutine has ended, so whatever still
        // arrives was already on its way.
        dropped.set_value();
        co_return first.index() == 1;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended) << "the upload ended before it was dropped";

  // The storage saw the connection end short of the body, long before its own 30 s read limit.
  auto stored = storage_->wait_for_upload(Millis(10'000));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->complete);
  // The bound lies above 8 MiB because bytes already sent when the reading stopped may still be
  // counted.
  EXPECT_LE(stored->body_bytes, 8 * kMiB + 65'536 + in_flight_bound());
  // Strictly less: an event with the full size would claim a finished upload.
  for (const auto& event : progress()) EXPECT_LT(event.at("bytesSent").get<std::uint64_t>(), size);
}

// The handler table is the usual one, but this context has no states. The answer must be
// "unsupported" and not a complaint about the path, although /x.png is no granted file.
TEST_F(SkoolUpload, WithoutTheUploadStateTheCommandIsNotAvailable) {
  RunningContext bare;
  const Json args = {{"path", "/x.png"}, {"uploadId", kUploadId}};
  auto answer = dispatch_payload_and_wait(table_, bare, "skool_upload_media", catalogue::unparsed_payload(args.dump()));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), NativeError::unsupported("Skool posting is not available in this build").to_json());
}

}  // namespace
}  // namespace velmar::test::skool_upload
