#pragma once
// Version 4 ids the company tests share.
namespace velmar::company::test {

inline constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline constexpr const char* kCompany = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
inline constexpr const char* kUser = "16fd2706-8baf-433b-82eb-8c7fada847da";

}  // namespace velmar::company::test
