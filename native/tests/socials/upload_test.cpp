// Uploads against two fakes on 127.0.0.1 with the test CA: the posting
// service answering the presign call, and a storage server that counts the
// streamed body, can cancel or touch the file once some bytes are in, and
// answers with the status it is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "fs/file_fixture.hpp"
#include "socials/fake_storage.hpp"
#include "socials/media_types.hpp"
#include "socials/media_upload.hpp"
#include "socials/upload_cancel.hpp"
#include "support/coroutine_frames.hpp"
#include "support/file_bytes.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUploadId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::uint64_t kMiB = 1'048'576;
const std::pair<std::string, std::string> kJsonType = {"Content-Type", "application/json"};

class SocialsUpload : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    api_client_.emplace(http());
    auto built = HttpClientBuilder(*tls_trusting_test_ca()).user_agent("Velmar/0.3.1").connect_timeout(Millis(5'000)).build();
    ASSERT_TRUE(built.ok());
    upload_client_.emplace(std::move(built).value());
    storage_ = std::make_unique<FakeStorage>(pki().server());
    registry_ = world_.load();
    ASSERT_TRUE(registry_->grant_trusted_selection(GrantRole::Workspace, world_.granted()).ok());
    states_.manage(registry_);
    root_ = fs::canonical(world_.granted());
  }

  static std::shared_ptr<boost::asio::ssl::context> tls_trusting_test_ca() {
    static auto tls = std::move(tls::client_config_trusting(pki().ca_pem())).value();
    return tls;
  }

  std::string upload_url() const { return "https://127.0.0.1:" + std::to_string(storage_->port()) + "/bucket/obj?sig=a%2Fb"; }
  void presign(const std::string& upload, const std::string& shown = "https://media.test/m/1.mp4", unsigned status = 200) {
    const nlohmann::json body = {{"uploadUrl", upload}, {"publicUrl", shown}};
    server().script({http_reply(status, {kJsonType}, body.dump())});
  }

  socials::UploadParts parts() {
    socials::UploadParts out;
    out.api.base_url = server().url("/api/v1");
    out.api.client = [this]() -> const HttpClient* { return &*api_client_; };
    out.api.require_key = []() -> boost::asio::awaitable<Result<std::string, NativeError>> { co_return std::string("sk_") + std::string(64, 'a'); };
    // The fake storage listens on 127.0.0.1, so its "domain" is the last labels of that address.
    out.hosts = socials::DocumentedHosts{".0.0.1", "media.test", storage_->port()};
    out.upload_client = [this]() -> const HttpClient* { return &*upload_client_; };
    out.progress = [this](Json event) {
      std::lock_guard hold(events_lock_);
      events_.push_back(std::move(event));
    };
    out.run_blocking = [](std::function<Result<socials::PreparedMedia, NativeError>()> job)
        -> boost::asio::awaitable<Result<socials::PreparedMedia, NativeError>> { co_return job(); };
    return out;
  }

  Result<Json, NativeError> upload(const fs::path& path, std::string id = kUploadId) {
    auto with = parts();
    auto answer = run_task<Result<Json, NativeError>>(
        [&]() { return socials::upload_media(with, states_, path.string(), id); }, std::chrono::seconds(120));
    if (!answer) return fail(NativeError::invalid("the upload did not end"));
    return std::move(*answer);
  }

  fs::path sparse(const std::string& name, std::uint64_t size) { return sparse_file(root_ / name, size); }

  std::vector<Json> events() {
    std::lock_guard hold(events_lock_);
    return events_;
  }

  std::optional<HttpClient> api_client_;
  std::optional<HttpClient> upload_client_;
  std::unique_ptr<FakeStorage> storage_;
  FileWorld world_;
  std::shared_ptr<GrantRegistry> registry_;
  StateRegistry states_;
  fs::path root_;
  std::mutex events_lock_;
  std::vector<Json> events_;
};

TEST_F(SocialsUpload, A200MiBFileStreamsWithProgressEveryFourMiBAndTheExactRequests) {
  const std::uint64_t size = 200 * kMiB;
  const fs::path file = sparse("clip.mp4", size);
  presign(upload_url());
  auto got = upload(file);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->at("publicUrl"), "https://media.test/m/1.mp4");
  EXPECT_EQ(got->at("bytes"), size);
  // The same fingerprint the page gets for the file on its own.
  EXPECT_EQ(got->at("fingerprint"), socials::fingerprint_media(states_, file.string())->at("fingerprint"));
  EXPECT_EQ(std::vector<std::string>({"publicUrl", "fingerprint", "bytes"}),
            [&] { std::vector<std::string> keys; for (auto& [k, v] : got->items()) keys.push_back(k); return keys; }());

  const auto presigned = seen_now();
  ASSERT_EQ(presigned.size(), 1u);
  EXPECT_EQ(presigned[0].target, "/api/v1/media/presign");
  EXPECT_EQ(presigned[0].body, R"({"contentType":"video/mp4","filename":"clip.mp4"})");

  auto stored = storage_->wait_for_upload(Millis(10'000));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->method, "PUT");
  EXPECT_EQ(stored->target, "/bucket/obj?sig=a%2Fb");
  EXPECT_TRUE(stored->complete);
  EXPECT_EQ(stored->body_bytes, size);
  EXPECT_EQ(stored->headers["content-type"], "video/mp4");
  EXPECT_EQ(stored->headers["content-length"], std::to_string(size));
  EXPECT_FALSE(stored->headers.contains("authorization"));

  const auto seen = events();
  ASSERT_GE(seen.size(), 40u);
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::string front = std::string(R"({"uploadId":")") + kUploadId + R"(","bytesSent":)";
    EXPECT_EQ(seen[i].dump().substr(0, front.size()), front);
    const auto sent = seen[i].at("bytesSent").get<std::uint64_t>();
    EXPECT_EQ(seen[i].at("bytesTotal"), size);
    // Each step is at least 4 MiB, the last one excepted, and the last is the whole file.
    if (i + 1 < seen.size()) {
      EXPECT_GE(sent - last, 4 * kMiB) << i;
    }
    EXPECT_LT(sent - last, 5 * kMiB) << i;
    last = sent;
  }
  EXPECT_EQ(last, size);
}

TEST_F(SocialsUpload, ACancelStopsTheTransferAndNoFurtherBytesArrive) {
  const std::uint64_t size = 200 * kMiB;
  const fs::path file = sparse("big.mov", size);
  presign(upload_url());
  std::atomic<int> answered{-1};
  storage_->at_bytes(8 * kMiB, [&] { answered = *socials::cancel_upload(kUploadId) ? 1 : 0; });
  auto got = upload(file);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code, NativeError::Code::Cancelled) << got.error().text();
  EXPECT_EQ(answered.load(), 1);

  // The storage side saw its connection end short of the body, with no answer asked of it:
  // closed by the client, well before the fake's own 30 s read limit would have ended it.
  auto stored = storage_->wait_for_upload(Millis(10'000));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->complete);
  EXPECT_LT(stored->body_bytes, size);
  // Past the cancel, only what was already in flight arrived: the client's send buffer,
  // the fake's receive buffer and one chunk of the body, never more of the file.
  EXPECT_LE(stored->body_bytes, 8 * kMiB + 65'536 + in_flight_bound());
  for (const auto& event : events()) EXPECT_LT(event.at("bytesSent").get<std::uint64_t>(), size);
  // The id is free once the upload has ended.
  EXPECT_FALSE(*socials::cancel_upload(kUploadId));
}

TEST_F(SocialsUpload, ACancelWhilePresigningDropsTheCallWithoutWaitingForTheService) {
  const fs::path file = sparse("wait.mp4", 1 * kMiB);
  server().script({kNeverAnswer});
  std::atomic<int> answered{-1};
  const std::size_t before = server().seen().size();
  std::thread canceller([&] {
    // Once the presign call is on the wire and the service sits on it.
    if (server().wait_for_requests(before + 1, Millis(10'000))) {
      answered = *socials::cancel_upload(kUploadId) ? 1 : 0;
    }
  });
  // Far below the presign call's own limit: a call that ignored the flag
  // would still be waiting when this bound runs out.
  auto with = parts();
  auto got = run_task<Result<Json, NativeError>>(
      [&]() { return socials::upload_media(with, states_, file.string(), kUploadId); }, std::chrono::seconds(20));
  canceller.join();
  EXPECT_EQ(answered.load(), 1);
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->ok());
  EXPECT_EQ(got->error().code, NativeError::Code::Cancelled) << got->error().text();
  EXPECT_FALSE(storage_->wait_for_upload(Millis(0)));
  EXPECT_FALSE(*socials::cancel_upload(kUploadId));
}

TEST_F(SocialsUpload, AFileTouchedDuringTheTransferIsAConflictAfterwards) {
  const fs::path file = sparse("photo.JPG", 32 * kMiB);
  presign(upload_url());
  storage_->at_bytes(8 * kMiB, [&] {
    const timespec times[2] = {{0, UTIME_OMIT}, {1'500'000'000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  });
  auto got = upload(file);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(got.error().text(), "The file changed outside Velmar: " + file.string());
  auto stored = storage_->wait_for_upload(Millis(10'000));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->complete);  // the object went up; the local change is what is reported
  EXPECT_EQ(stored->headers["content-type"], "image/jpeg");
}

TEST_F(SocialsUpload, PresignAndStorageAnswersThatEndTheUpload) {
  const fs::path file = sparse("a.png", 1 * kMiB);
  struct Case {
    std::string reply;
    unsigned storage_status;
    std::string text;
  };
  const std::string good = nlohmann::json{{"uploadUrl", upload_url()}, {"publicUrl", "https://media.test/x"}}.dump();
  const std::vector<Case> cases = {
      {http_reply(400, {kJsonType}, R"({"error": "bad type", "code": 7})"), 200,
       "Presign upload failed for " + file.string() + R"(: {"error":"bad type","code":7})"},
      {http_reply(500, {}, "down"), 200, "Presign upload failed for " + file.string() + R"(: "down")"},
      {http_reply(200, {kJsonType}, R"({"uploadUrl": 5, "publicUrl": "https://media.test/x"})"), 200,
       "Zernio did not return an upload URL"},
      {http_reply(200, {kJsonType}, R"(["not", "an", "object"])"), 200, "Zernio did not return an upload URL"},
      {http_reply(200, {kJsonType}, R"({"uploadUrl": ")" + upload_url() + R"("})"), 200,
       "Zernio did not return a public media URL"},
      {http_reply(201, {kJsonType}, good), 403,
       "Upload media failed for " + file.string() + ": Storage rejected the upload with HTTP 403 Forbidden"},
  };
  for (const auto& c : cases) {
    server().script({c.reply});
    storage_->answer(c.storage_status);
    auto got = upload(file);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().text(), c.text);
  }
  storage_->answer(200);
  server().script({http_reply(201, {kJsonType}, good)});
  {
    std::lock_guard hold(events_lock_);
    events_.clear();
  }
  auto fine = upload(file);
  ASSERT_TRUE(fine.ok()) << fine.error().text();
  // A 1 MiB file has a single event, at its end.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].dump(), std::string(R"({"uploadId":")") + kUploadId + R"(","bytesSent":1048576,"bytesTotal":1048576})");
}

TEST_F(SocialsUpload, RefusedAddressesAndLocalChecksSendNoByteToStorage) {
  const fs::path file = sparse("a.webm", 2 * kMiB);
  const std::string port = std::to_string(storage_->port());
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"https://user@127.0.0.1:" + port + "/k", "Zernio returned an unsafe upload URL"},
      {"https://127.0.0.1:" + std::to_string(storage_->port() == 65535 ? 1 : storage_->port() + 1) + "/k",
       "Zernio returned an unsafe upload URL"},
      {"http://127.0.0.1:" + port + "/k", "Zernio returned an unsafe upload URL"},
      {"https://127.0.0.1.evil.test:" + port + "/k", "Zernio returned an upload URL outside its documented storage host"},
      {"https://localhost:" + port + "/k", "Zernio returned an upload URL outside its documented storage host"},
  };
  for (const auto& [url, text] : refused) {
    presign(url);
    auto got = upload(file);
    ASSERT_FALSE(got.ok()) << url;
    EXPECT_EQ(got.error().text(), text) << url;
  }
  const std::vector<std::pair<std::string, std::string>> local = {
      {"", "Socials upload ID must be a canonical UUID"},
      {std::string(" ") + kUploadId, "Socials upload ID must be a canonical UUID"},
  };
  for (const auto& [id, text] : local) EXPECT_EQ(upload(file, id).error().text(), text);
  write_file(root_ / "notes.txt", "x");
  write_file(root_ / "empty.gif", "");
  const std::size_t presigns = seen_now().size();
  EXPECT_EQ(upload(root_ / "notes.txt").error().text(), "Zernio does not accept .txt files");
  EXPECT_EQ(upload(root_ / "empty.gif").error().text(), "That file is empty.");
  EXPECT_EQ(seen_now().size(), presigns);  // refused before the service was asked

  // A refused address never reached storage: had it connected, the fake would hold an upload now.
  EXPECT_FALSE(storage_->wait_for_upload(Millis(0)));
}

TEST_F(SocialsUpload, APathThatIsNotUtf8IsRefusedBeforeTheServiceIsAsked) {
  const fs::path file = sparse("\xff\xfe.PNG", 1 * kMiB);
  presign(upload_url());
  auto got = upload(file);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "Path must be valid UTF-8");
  EXPECT_TRUE(seen_now().empty());
}

TEST_F(SocialsUpload, ASecondUploadWithARunningIdIsBusyAndLeavesTheFirstRunning) {
  const fs::path file = sparse("a.avi", 16 * kMiB);
  presign(upload_url());
  std::optional<Result<Json, NativeError>> second;
  storage_->at_bytes(4 * kMiB, [&] {
    // From the storage thread, while the first is mid-transfer.
    auto with = parts();
    second = run_task<Result<Json, NativeError>>([&]() { return socials::upload_media(with, states_, file.string(), kUploadId); });
  });
  auto first = upload(file);
  ASSERT_TRUE(first.ok()) << first.error().text();
  ASSERT_TRUE(second);
  ASSERT_FALSE(second->ok());
  EXPECT_EQ(second->error().text(), "Socials media upload is already in progress");
}

}  // namespace
}  // namespace velmar::test
