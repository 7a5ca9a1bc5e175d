#pragma once
// Certificates made at fixture start with the openssl command line: a test
// CA and a server certificate it issued for 127.0.0.1 and localhost, and an
// outsider CA with a server certificate of its own that no client is told
// about.
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace velmar::test {

struct ServerIdentity {
  std::filesystem::path cert;
  std::filesystem::path key;
};

class TestPki {
 public:
  TestPki();  // fails the current test (ADD_FAILURE) when openssl does
  bool ready() const { return ready_; }
  const std::string& ca_pem() const { return ca_pem_; }
  const std::string& outsider_ca_pem() const { return outsider_ca_pem_; }
  const ServerIdentity& server() const { return server_; }
  const ServerIdentity& outsider() const { return outsider_; }

 private:
  bool make_ca(const std::string& name);
  bool issue(const std::string& ca, const std::string& name);

  TempDir dir_;
  bool ready_ = false;
  std::string ca_pem_;
  std::string outsider_ca_pem_;
  ServerIdentity server_;
  ServerIdentity outsider_;
};

}  // namespace velmar::test
