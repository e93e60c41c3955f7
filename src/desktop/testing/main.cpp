// The test build of the window (lyrnox-e2e): the product with WebDriver automation for the
// end-to-end tests, or with LYRNOX_E2E_BENCH set the start-up probe of bench/desktop instead.

#include "desktop/run.hpp"
#include "desktop/testing/automation.hpp"
#include "desktop/testing/bench_probe.hpp"

int main() {
    using namespace lyrnox::desktop;
    RunOptions options;
    options.extra_commands = testing::register_test_commands;
    options.before_context = testing::fail_context_if_asked;
    if (testing::bench_probe_requested())
        options.hooks.view_created = testing::attach_bench_probe;
    else {
        options.hooks.web_context_created = testing::allow_automation;
        options.hooks.view_created = testing::offer_test_hook;
    }
    run(std::move(options));
    return 0;
}
