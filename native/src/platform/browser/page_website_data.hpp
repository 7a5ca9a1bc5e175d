#pragma once
// The page views' website data store and the question asked before it is
// emptied, as WebKit and GTK provide them.
#include "browser/website_data.hpp"
#include "platform/browser/page_view.hpp"

namespace velmar::platform {

class DesktopPageWebsiteData final : public browser::PageWebsiteData {
 public:
  explicit DesktopPageWebsiteData(PageViewSetup setup) : setup_(std::move(setup)) {}
  std::vector<std::filesystem::path> cache_folders() const override;
  void clear_cache() override;
  void clear_all(std::function<void(std::optional<std::string> failure)> done) override;
  void confirm_clear(std::function<void(bool confirmed)> answered) override;

 private:
  PageViewSetup setup_;
};

}  // namespace velmar::platform
