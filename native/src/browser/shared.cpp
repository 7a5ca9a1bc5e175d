#include "browser/shared.hpp"

namespace velmar::browser {

BrowserShared& SHARED() {
  static BrowserShared* shared = new BrowserShared();  // never dropped: hooks may run at exit
  return *shared;
}

}  // namespace velmar::browser
