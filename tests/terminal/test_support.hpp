#pragma once

// Helpers shared by the terminal tests: temporary folders and environment variables.

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace lyrnox::terminal::testing {

using lyrnox::testing::ScopedEnv;
using lyrnox::testing::TempDir;

}  // namespace lyrnox::terminal::testing
