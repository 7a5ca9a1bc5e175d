#pragma once
// The hooks that only test executables carry. The library is linked into the
// test suites, the benchmarks and the test app, never into `velmar`; the
// product's seams stay empty there, so nothing at run time can enable a hook.
namespace velmar::test_hooks {

// Fills the app's seams: WebDriver automation on --automation, the
// benchmark scheme, the web inspector and scripted file dialogs. Call once
// at start, before any thread or main loop runs.
void install();

}  // namespace velmar::test_hooks
