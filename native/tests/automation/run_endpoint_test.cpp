// Private endpoints of AI runs: their own folder and socket, requests that
// carry the run, and an end that cancels and cleans up.
#include "automation/bridge_fixture.hpp"
#include "automation/run_endpoint.hpp"

namespace velmar::automation::testing {
namespace {

using namespace std::chrono_literals;

const Json kOwner{{"conversationId", "c1"}, {"ownerPath", "/docs/a.md"}};

std::shared_ptr<std::atomic<bool>> flag() { return std::make_shared<std::atomic<bool>>(false); }

TEST_F(BridgeTest, TwoRunsGetTheirOwnFoldersBesideTheSharedSocket) {
  start();
  const auto epoch = state_->status()->epoch;
  auto a = RunEndpoint::open(*state_, "run-a", kOwner, epoch, flag());
  auto b = RunEndpoint::open(*state_, "run-b", kOwner, epoch, flag());
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)->directory(), (*b)->directory());
  for (const auto* e : {a->get(), b->get()}) {
    EXPECT_EQ(e->directory().parent_path(), socket_path().parent_path());
    EXPECT_EQ(e->directory().filename().string().size(), 20u);
    for (const char* name : {"bridge.sock", "bridge.lock", "desktop.json"})
      EXPECT_TRUE(fs::exists(e->directory() / name)) << name;
  }
}

TEST_F(BridgeTest, ARunsRequestCarriesItsOwnerAndRequestIdButNoClient) {
  start();
  answer_with(Json{{"ok", true}});
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, flag());
  ASSERT_TRUE(run);
  const auto line = Json{{"id", "x"}, {"tool", "velmar_get_workspace"}, {"arguments", Json::object()}, {"client", "me"}};
  EXPECT_EQ(parse_response(round_trip((*run)->socket_path(), line.dump() + "\n"))["result"]["ok"], true);
  const auto event = page_->events("mcp-request")[0].payload;
  EXPECT_EQ(event["owner"], kOwner);
  EXPECT_EQ(event["requestId"], "run-1");
  EXPECT_FALSE(event.contains("client"));
}

TEST_F(BridgeTest, EndingARunCancelsItsWaitingRequestAndRemovesItsFolder) {
  start();
  claim_only();
  auto stop = flag();
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, stop);
  ASSERT_TRUE(run);
  const auto dir = (*run)->directory();
  // A request of the shared socket stays.
  auto shared = connect_raw(socket_path());
  write_all(shared.get(), request_line("s", "velmar_get_workspace"));
  auto fd = connect_raw((*run)->socket_path());
  write_all(fd.get(), request_line("r", "velmar_get_workspace"));
  page_->wait_for("mcp-request", 2);
  run->reset();
  EXPECT_EQ(parse_response(read_to_end(fd.get()))["error"],
            (RpcError{"cancelled", "The originating AI run ended"}.to_json()));
  EXPECT_TRUE(stop->load());
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(page_->wait_for("mcp-cancel", 1).size(), 1u);
  EXPECT_EQ(state_->registry()->with([](Registry& r) { return r.pending.size(); }).value(), 1u);
}

TEST_F(BridgeTest, AStaleRunIsRefusedAndLeavesNoFolder) {
  start();
  const auto epoch = state_->status()->epoch;
  ASSERT_TRUE(state_->ready(true));  // the page reloaded meanwhile
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, epoch, flag());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, NativeError::Code::Cancelled);
  for (const auto& entry : fs::directory_iterator(socket_path().parent_path()))
    EXPECT_NE(entry.path().filename().string().rfind("run-", 0), 0u) << entry.path();
}

TEST_F(BridgeTest, AReplacedFolderIsNotRemovedAtTheEnd) {
  start();
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, flag());
  ASSERT_TRUE(run);
  const auto dir = (*run)->directory();
  fs::rename(dir, dir.string() + "-moved");
  fs::create_directory(dir);
  run->reset();
  EXPECT_TRUE(fs::exists(dir));
}

TEST_F(BridgeTest, ARunNoLongerCurrentIsRefusedAtAdmission) {
  start();
  auto stop = flag();
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, stop);
  ASSERT_TRUE(run);
  stop->store(true);
  EXPECT_EQ(parse_response(round_trip((*run)->socket_path(), request_line("a", "velmar_get_workspace")))["error"],
            (RpcError{"cancelled", "The originating AI run is no longer active"}.to_json()));
}

}  // namespace
}  // namespace velmar::automation::testing
