#pragma once
// The client of the company routes of the cloud API. Every call is bound to
// one token lease: sent only while the lease stands, carrying its bearer
// token and session binding, and its reply kept only if, with the reply in
// hand, the lifetime still stands, the lease has not expired and the stored
// credential, loaded again, still matches the lease's binding. Directories
// come back verified; every other reply is read strictly and checked
// against what was asked. Reply bytes are wiped on every path.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/auth_wire.hpp"
#include "cloud/token_lease.hpp"
#include "cloud/wiped_text.hpp"
#include "cloud_session/session_credential.hpp"
#include "company/company_records.hpp"
#include "company_directory/verified_directory.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_directory {

using Lease = std::shared_ptr<const cloud::TokenLease>;
// Starts one load of the stored credential the lease was issued from, each
// time it is called; called before sending and again after the reply.
using LoadCredential =
    std::function<boost::asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>>()>;

// Reply limits of the routes, in bytes.
inline constexpr std::uint64_t kListLimit = 16'384;
inline constexpr std::uint64_t kDirectoryLimit = 65'536;
inline constexpr std::uint64_t kInvitationsLimit = 65'536;
inline constexpr std::uint64_t kInviteLimit = 2'048;
inline constexpr std::uint64_t kReceiptLimit = 1'024;
// The largest revision a change may quote: 2^53 - 1, exact in every JSON reader.
inline constexpr std::uint64_t kMaxRevision = 9'007'199'254'740'991;

class CompanyDirectoryClient {
 public:
  // `base` is the absolute address of the cloud API; routes are resolved
  // against it, so it ends with "/" for them to extend its path.
  CompanyDirectoryClient(std::string base, cloud::auth_wire::NativeHttp executor, DirectoryRules rules);

  // The client of this application's cloud service. No service is
  // configured in this build: always the unavailable error.
  static Result<CompanyDirectoryClient, NativeError> configured();

  // The company's directory, verified for it under `lease`.
  boost::asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> fetch(const trust::Uuid& company, Lease lease,
                                                                             LoadCredential load) const;

  // The reply bytes of one route after every check of the exchange: GET
  // without a body, POST with one. The caller parses and checks them.
  boost::asio::awaitable<Result<cloud::WipedText, NativeError>> json(std::string route, std::optional<Json> body,
                                                                    std::uint64_t limit, Lease lease,
                                                                    LoadCredential load) const;

  // Removes a member (`transfer` false) or hands the company to a member.
  boost::asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> change_member(
      std::string company, company::ChangeMember change, bool transfer, Lease lease, LoadCredential load) const;

  boost::asio::awaitable<Result<std::vector<company::CompanySummary>, NativeError>> list_companies(
      Lease lease, LoadCredential load) const;
  boost::asio::awaitable<Result<company::CompanyReceipt, NativeError>> create_company(company::CreateCompany create,
                                                                                      Lease lease,
                                                                                      LoadCredential load) const;
  // A company's invitations, or without one those addressed to the
  // signed-in user.
  boost::asio::awaitable<Result<std::vector<company::CompanyInvitation>, NativeError>> invitations(
      std::optional<std::string> company, Lease lease, LoadCredential load) const;
  boost::asio::awaitable<Result<company::CompanyInvitation, NativeError>> invite(std::string company,
                                                                                 company::InviteMember invite,
                                                                                 Lease lease,
                                                                                 LoadCredential load) const;
  boost::asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> accept_invitation(
      std::string company, std::string invitation, Lease lease, LoadCredential load) const;
  boost::asio::awaitable<Result<company::Receipt, NativeError>> decline_invitation(std::string company,
                                                                                   std::string invitation,
                                                                                   Lease lease,
                                                                                   LoadCredential load) const;
  boost::asio::awaitable<Result<company::Receipt, NativeError>> revoke_invitation(std::string company,
                                                                                  std::string invitation,
                                                                                  Lease lease,
                                                                                  LoadCredential load) const;

 private:
  // The lease's bearer token and binding secret may be sent as header
  // values; else the sign-in-again error.
  static Result<Ok, NativeError> sendable_credentials(const cloud::TokenLease& lease);
  // The request of `route` with the four headers, or its error.
  Result<HttpRequest, NativeError> request(const cloud::TokenLease& lease, std::string_view route,
                                           const std::optional<Json>& body, std::uint64_t limit) const;
  // Sends it and keeps the body of an acceptable reply.
  boost::asio::awaitable<Result<cloud::WipedText, NativeError>> exchange(HttpRequest request,
                                                                        std::uint64_t limit) const;
  // The lease and the freshly loaded credential still belong together.
  boost::asio::awaitable<Result<Ok, NativeError>> still_standing(const cloud::TokenLease& lease,
                                                                 const LoadCredential& load) const;
  boost::asio::awaitable<Result<company::Receipt, NativeError>> decide(std::string_view action, std::string company,
                                                                       std::string invitation, Lease lease,
                                                                       LoadCredential load) const;
  Result<VerifiedCompanyDirectory, NativeError> verified(const cloud::WipedText& reply, std::string_view company,
                                                         Lease lease) const;

  std::string base_;
  cloud::auth_wire::NativeHttp executor_;
  DirectoryRules rules_;
};

}  // namespace velmar::company_directory
