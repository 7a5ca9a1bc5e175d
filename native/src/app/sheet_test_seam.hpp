#pragma once
// A sheet request the test hooks may make once setup is done, so the
// end-to-end tests meet the native sheet in the running app. The product
// leaves it empty: nothing there opens a sheet but the flows that ask.
namespace velmar::app {

class App;

using SheetRequestForTests = void (*)(App& app);
extern constinit SheetRequestForTests sheet_request_for_tests;

}  // namespace velmar::app
