// The comparison code two devices show for their cards, as upper-case hex:
// what the person at the other device reads out in the end-to-end tests.
// Usage: velmar-comparison-code CARD CARD
#include <cstdio>

#include "trust/verification_card.hpp"
#include "trust/verification_ceremony.hpp"

int main(int argc, char** argv) {
  using velmar::trust::VerificationCard;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CARD CARD\n", argv[0]);
    return 2;
  }
  auto a = VerificationCard::decode(argv[1]);
  auto b = VerificationCard::decode(argv[2]);
  if (!a || !b) {
    std::fprintf(stderr, "%s: a card does not decode\n", argv[0]);
    return 1;
  }
  for (const auto byte : velmar::trust::comparison_digest(*a, *b)) std::printf("%02X", static_cast<unsigned>(byte));
  std::printf("\n");
  return 0;
}
