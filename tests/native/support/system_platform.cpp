/*
 * Defines SystemPlatform() to hand out the shared fake from SystemFake().
 */
#include "tests/native/support/fake_platform.h"

namespace orvel::platform {

Platform& SystemPlatform() {
  return testing::SystemFake();
}

}  // namespace orvel::platform
