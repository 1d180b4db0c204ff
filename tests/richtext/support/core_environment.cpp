#include "richtext/support/quor_test_util.h"

// The process-wide tables live for the whole test program, as they do for the library.
static ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QuorEnvironment);
