#include "cli/profile_section.h"

namespace dunel::cli {

std::vector<ProfileSection> profileSections() {
    std::vector<ProfileSection> all;
    for (auto make :
         {staticProfileSection, networkProfileSection, vpnProfileSection, radioProfileSection}) {
        ProfileSection s = make();
        // The radio's channel table and air rate are written behind the window's password.
        if (s.name == "radio") s.needsYes = true;
        if (!s.name.empty()) all.push_back(std::move(s));
    }
    return all;
}

}  // namespace dunel::cli
