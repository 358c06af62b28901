// Not yet built: an empty section, left out of profiles.
#include "cli/profile_section.h"

namespace dunel::cli {

ProfileSection staticProfileSection() {
    return {};
}

}  // namespace dunel::cli
