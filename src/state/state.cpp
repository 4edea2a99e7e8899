#include "state/state.h"

namespace core {
SessionState Session;
StartupState Startup;
} // namespace core
