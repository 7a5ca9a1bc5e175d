#pragma once
// A test suite on one private X session of its own: the server and window
// manager start once for the suite and GTK opens their display. Each test
// is skipped, saying why, where either could not start.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/private_x_session.hpp"

namespace velmar::test {

template <int Width, int Height>
class PrivateXSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new PrivateXSession(std::to_string(Width) + "x" + std::to_string(Height) + "x24");
    if (session_->error().empty()) ready_ = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // A fixture's own set-up calls this first and returns if IsSkipped().
  void SetUp() override {
    if (!session_->error().empty()) GTEST_SKIP() << session_->error();
    if (!ready_) GTEST_SKIP() << "GTK could not open the private display";
  }

 private:
  static inline PrivateXSession* session_ = nullptr;
  static inline bool ready_ = false;
};

}  // namespace velmar::test
